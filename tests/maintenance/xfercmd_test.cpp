// The branch transfer's text files: the command file's records as the
// parser keeps them, a configuration written and read back into the
// parameter record, and the names a configuration may take.
#include "maintenance/xfercmd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/company_fixture.h"
#include "qvtable_isfld.h"
namespace qvtest {
namespace {

// Each case parses a small file of its own and compares one string built from the first record,
// plus the section's record count. A record at the first column still counts as one, but its
// fields stay empty and its numbers 0. After the unknown [NOTHING] the B line still lands in the
// items, which is why that case expects 2. A 20-letter table name comes back as its first 15
// letters.
TEST(TransferCommandFile, RecordsAreKeptAsTheParserReadsThem) {
  struct Case {
    const char* name;
    // One text below splits its literal right after \xA0, because a hex escape swallows the hex
    // digits that follow it and the A of APHP is one.
    std::string text;
    // What the first record of the section holds (section: s select,
    // h header, i items, r relate, m master options), and the count.
    char section;
    size_t count;
    std::string first;  // "table|tag|driver|key|once|option|counted" or "code|text|table|filter"
  } cases[] = {
      {"a record at the first column is empty", "[DOC_ITEMS]\nSTCRD;STCRD3;APTRN;DOCNUM\n", 'i', 1, "||||0||0"},
      {"comments, empty lines and lines before any section are passed over",
       "  APTRN;X;Y\n* note\n\n[DESCRIPTN]\n  text; of; the description\n[DOC_HEADER]\n*  skipped\n"
       "  APTRN ; APTRN5 ; DOCDAT ; N ; APTRN1 ; ab\n",
       'h', 1, "APTRN|APTRN5|DOCDAT|N|APTRN1|ab"},
      {"an unknown section leaves the current one", "[DOC_ITEMS]\n  A;A1;H;K;1\n[NOTHING]\n  B;B1;H;K;0\n", 'i', 2,
       "A|A1|H|K|1||0"},
      {"section names are compared without case", "[doc_relate]\n  ARMAS;ARMAS1;ARTRN;CUSCOD;1;CUS;1\n", 'r', 1,
       "ARMAS|ARMAS1|ARTRN|CUSCOD|1|CUS|1"},
      {"quotes, TABs and no-break spaces are trimmed",
       "[DOC_SELECT]\n\t\"\xA0" "APHP Cash purchase\"  \t;\t APTRN\t;  \"RECTYP='1'\"\t\n", 's', 1,
       "APHP|APHP Cash purchase|APTRN|RECTYP='1'"},
      {"the kind's code drops blanks inside its first characters", "[DOC_MAS_OPTN]\n  GL 01 text;ACC;note\n", 'm', 1,
       "GL01|GL 01 text|ACC|note"},
      {"long fields are cut", "[DOC_HEADER]\n  ABCDEFGHIJKLMNOPQRST;T;K\n", 'h', 1, "ABCDEFGHIJKLMNO|T|K|||"},
  };
  // Flattens the chosen section into one string, so a single comparison covers every listed field
  // and a mismatch prints them together. Only the first record is shown; the others are covered by
  // the count alone. An empty section gives an empty string and a count of 0.
  auto describe = [](const TransferCommands& c, char section, size_t* count) {
    std::ostringstream s;
    // Items and related tables share one record type, so one formatter serves both. The numbers
    // once and counted are printed even when the line leaves them out, hence the trailing 0 in
    // several expectations.
    auto line = [&](const std::vector<TransferLine>& v) {
      *count = v.size();
      if (!v.empty())
        s << v[0].table << '|' << v[0].tag << '|' << v[0].driver << '|' << v[0].key << '|' << v[0].once << '|'
          << v[0].option << '|' << v[0].counted;
    };
    auto kind = [&](const std::vector<TransferKind>& v) {
      *count = v.size();
      if (!v.empty()) s << v[0].code << '|' << v[0].text << '|' << v[0].table << '|' << v[0].filter;
    };
    switch (section) {
      case 's': kind(c.select); break;
      case 'm': kind(c.masterOptions); break;
      case 'i': line(c.items); break;
      case 'r': line(c.related); break;
      // Headers have a record type of their own, with a merge tag and an extra field instead of a
      // driving table, so they are formatted here.
      case 'h':
        *count = c.headers.size();
        if (!c.headers.empty()) {
          const TransferHeader& h = c.headers[0];
          s << h.table << '|' << h.tag << '|' << h.key << '|' << h.flag << '|' << h.mergeTag << '|' << h.extra;
        }
        break;
    }
    return s.str();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferCommands commands;
    ParseTransferCommands(c.text, &commands);
    size_t count = 0;
    // This call also fills count, so it has to stay ahead of the comparison of count below.
    EXPECT_EQ(describe(commands, c.section, &count), c.first);
    EXPECT_EQ(count, c.count);
  }
}

// The limit applies to each section by itself, and surplus records are dropped without disturbing
// what follows.
TEST(TransferCommandFile, EachSectionHoldsAtMostFortyNineRecords) {
  std::string text = "[DOC_ITEMS]\n";
  // Writes T0 to T59. With 49 kept from the front the last survivor is T48, which shows that the
  // late records are dropped and not the early ones.
  for (int i = 0; i < 60; ++i) text += "  T" + std::to_string(i) + ";TAG;H;KEY\n";
  text += "[DOC_RELATE]\n  R;R1;T0;KEY;1;ALWAYS;0\n";
  TransferCommands commands;
  ParseTransferCommands(text, &commands);
  // Fatal on purpose: back() on an empty vector would be undefined.
  ASSERT_EQ(commands.items.size(), 49u);
  EXPECT_EQ(commands.items.back().table, "T48");
  ASSERT_EQ(commands.related.size(), 1u) << "the next section starts its own count";
}

// The shipped command files: both languages list the same records, every
// switch is a field of the parameter record, and every table, tag and key
// they name exists in the schema's tables.
class ShippedCommandFile : public CompanyFixture {};

TEST_F(ShippedCommandFile, BothLanguagesNameTheSameTablesTagsAndSwitches) {
  TransferCommands eng, thai;
  for (auto [lang, out] : {std::pair{"ENG", &eng}, std::pair{"THAI", &thai}}) {
    // Opened in binary so that the parser sees the file's own bytes and line ends on every
    // platform.
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/" + lang + "/XFERCMD.G", std::ios::binary);
    ASSERT_TRUE(in) << lang;
    std::stringstream s;
    s << in.rdbuf();
    ParseTransferCommands(s.str(), out);
  }
  // The loop below indexes both lists by the same i, so unequal sizes must stop the test here.
  ASSERT_EQ(eng.select.size(), thai.select.size());
  ASSERT_EQ(eng.masterOptions.size(), 6u);
  ASSERT_EQ(thai.masterOptions.size(), 6u);
  for (size_t i = 0; i < eng.select.size(); ++i) {
    // Code and filter steer the transfer and must agree between the languages; the text is left
    // out of the comparison because it is translated.
    EXPECT_EQ(eng.select[i].code, thai.select[i].code);
    EXPECT_EQ(eng.select[i].filter, thai.select[i].filter);
  }
  DATA4* isfld = UseISFLD(db);
  ASSERT_NE(isfld, nullptr);
  // A kind's code doubles as the name of its switch field in the parameter record, so a code
  // without such a field could never be turned on or off.
  for (const auto* list : {&eng.select, &eng.masterOptions})
    for (const TransferKind& k : *list) EXPECT_NE(d4field(isfld, k.code.c_str()), nullptr) << k.code;
  // A field name that is not found can leave an error code in the CODE4, and CodeBase calls made
  // while one is set may refuse to work.
  error4set(&db.cb4, 0);
  Writer w;
  // Lets this CODE4 open a table that is already open, since the same table may be named by
  // several records.
  w.cb.singleOpen = 0;
  // "" when table exists, has tag (none asked when empty) and expr parses
  // on it.
  auto tableHas = [&](const std::string& table, const std::string& tag, const std::string& expr) {
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    if (d == nullptr) return std::string("no table ") + table;
    std::string problem;
    // Only the last problem found is returned: when both the tag and the expression fail, the
    // message names the expression.
    if (!tag.empty() && d4tag(d, tag.c_str()) == nullptr) problem = "no tag " + tag;
    EXPR4* e = expr.empty() ? nullptr : expr4parse(d, expr.c_str());
    if (!expr.empty() && e == nullptr) problem = "no key " + expr + " on " + table;
    // The parsed expression refers to the table's fields, so it is freed before the table is
    // closed.
    if (e != nullptr) expr4free(e);
    // A failed tag lookup or parse leaves its error code behind; without this reset one bad record
    // could make the checks of the following ones fail too.
    error4set(&w.cb, 0);
    d4close(d);
    return problem;
  };
  // A header's key is evaluated on the header table itself, unlike the keys of the item and
  // related lines below.
  for (const TransferHeader& h : eng.headers) {
    EXPECT_EQ(tableHas(h.table, h.tag, h.key), "");
    // An empty merge tag asks for no tag, so the check then comes down to the table being there.
    EXPECT_EQ(tableHas(h.table, h.mergeTag, ""), "");
  }
  for (const auto* list : {&eng.items, &eng.related})
    for (const TransferLine& l : *list) {
      EXPECT_EQ(tableHas(l.table, l.tag, ""), "");
      EXPECT_EQ(tableHas(l.driver, "", l.key), "") << "the key is taken on the driving table";
    }
  for (const TransferKind& k : eng.select) {
    std::string filter = k.filter;
    // The question mark stands for a journal book and is filled in before parsing: VOUCHER='?' is
    // tried as VOUCHER='JV'. Only the first one is replaced, and a kind without a filter has
    // nothing to parse.
    if (filter.find('?') != std::string::npos) filter.replace(filter.find('?'), 1, "JV");
    EXPECT_EQ(tableHas(k.table, "", filter), "") << k.code;
  }
}

// A configuration written from the parameter record and read back.
class TransferConfig : public CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    isfld = UseISFLD(db);
    ASSERT_NE(isfld, nullptr);
    // The tests assign and read fields of the current record, so the table needs at least one
    // record and must be positioned on it.
    if (d4recCount(isfld) == 0) d4appendBlank(isfld);
    d4top(isfld);
    // The kinds cover three shapes: a fixed filter (APHP, ARIV), a filter waiting for a book
    // (GL00, GL01) and no filter at all (GL02). The two master options allow one to be left on and
    // one switched off.
    ParseTransferCommands(
        "[DOC_SELECT]\n  APHP Cash purchase;APTRN;RECTYP='1'\n  ARIV Credit sale;ARTRN;RECTYP='3'\n"
        "  GL00 Book 1;GLJNL;VOUCHER='?'\n  GL01 Book 2;GLJNL;VOUCHER='?'\n  GL02 Book 3;GLJNL;\n"
        "[DOC_MAS_OPTN]\n  MCUS Customers;CUS;x\n  MSUP Suppliers;SUP;x\n",
        &commands);
  }
  // Character fields come back padded to their full width, so the padding is removed before
  // comparing.
  std::string field(const char* name) { return TrimmedRight(f4str(d4field(isfld, name))); }
  void set(const char* name, const char* value) { f4assign(d4field(isfld, name), value); }

  DATA4* isfld = nullptr;
  TransferCommands commands;
};

TEST_F(TransferConfig, AWrittenConfigurationReadsBackIntoTheParameterRecord) {
  SetSessionUser("CLERK", 5, 'E');
  // Fills the whole record first; the assignments after it then change single values and would be
  // lost if the order were reversed.
  SetNewTransferDefaults(isfld, commands);
  set("DESC", "Branch north - March");
  set("DATE1", "20260301");
  set("DATE2", "20260331");
  set("GL01STR", "PV");
  set("ARIV", "N");
  set("MSUP", "N");
  // The number of records carried lives in the command list and not in the parameter record. It
  // shows up as "12 items" on the APHP line, while GL01, left alone, gets 0.
  commands.select[0].count = 12;
  const std::string path = data() + "/NORTH.cfg";
  ASSERT_EQ(WriteTransferConfig(isfld, commands, path.c_str()), 0);
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  // The record holds dates as year, month, day, while the file shows them day first: 20260301
  // becomes 01/03/2026. An empty line closes the section.
  EXPECT_NE(text.find("Date=01/03/2026-31/03/2026\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("APHP Cash purchase                                12 items\n"), std::string::npos) << text;
  // A kind with a book is listed as code, dot and book in place of its text, which is how the book
  // finds its way back into GL01STR when the file is read.
  EXPECT_NE(text.find("GL01.PV                                            0 items\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("ARIV"), std::string::npos) << "an unselected kind is not listed";
  EXPECT_NE(text.find("*MSUP Suppliers\xA0("), std::string::npos) << "an unselected option is a comment";
  EXPECT_NE(text.find("*  Transfer by\xA0 CLERK"), std::string::npos) << text;

  // Empties the record, so that whatever is found below must have come from the file.
  d4blank(isfld);
  std::vector<std::string> selected;
  ASSERT_EQ(ReadTransferConfig(isfld, path.c_str(), &selected), 0);
  // Reading only collects the selected codes; this second step turns them into switches. It also
  // has to write N for kinds the file does not select, as ARIV and MSUP show.
  ApplyTransferSelection(isfld, commands, selected);
  EXPECT_EQ(field("DESC"), "Branch north - March");
  // The path as written, or its end when the field is narrower than it.
  const std::string shown = field("CONFIGNAME");
  // The data folder's length varies from run to run, so both outcomes are allowed. For a shortened
  // value the three dots are skipped and the rest must equal the same number of characters at the
  // end of the path: a shown value of 25 characters is checked against the path's last 22.
  EXPECT_TRUE(shown == path || (shown.compare(0, 3, "...") == 0 && path.size() > shown.size() &&
                                path.compare(path.size() - (shown.size() - 3), std::string::npos, shown, 3) == 0))
      << shown;
  EXPECT_EQ(field("DATE1"), "20260301");
  EXPECT_EQ(field("DATE2"), "20260331");
  EXPECT_EQ(field("GL01STR"), "PV");
  for (auto [name, value] : {std::pair{"APHP", "Y"}, {"ARIV", "N"}, {"GL00", "Y"}, {"GL01", "Y"}, {"MCUS", "Y"},
                             {"MSUP", "N"}})
    EXPECT_EQ(field(name), value) << name;
  // JV and PV are the books of GL00 and GL01, in the order of the command file. GL02 has no
  // question mark in its filter and so adds nothing.
  EXPECT_EQ(ActiveJournalBooks(isfld, commands), (std::vector<std::string>{"JV", "PV"}))
      << "a book's kind is active only with '?' in its filter";
}

// The configuration's path and the sending folder read into fields of 80
// characters: one that fits as written; a longer one gives up its leading
// folders, never its end, so the file and its folder are still named.
TEST_F(TransferConfig, APathLongerThanItsFieldKeepsItsEnd) {
  // 5 + 70 + 12 = 87 characters, already beyond the field before a file name is added. Dropping
  // whole leading folders removes /srv and the long one together, leaving .../branch/DATA.
  const std::string deep = "/srv/" + std::string(70, 'b') + "/branch/DATA";
  const struct {
    const char* key;
    const char* field;
    std::string path, shown;
  } cases[] = {
      {"ConfigName", "CONFIGNAME", "/srv/qv/DATA/NORTH.cfg", "/srv/qv/DATA/NORTH.cfg"},
      {"ConfigName", "CONFIGNAME", deep + "/NORTH.cfg", ".../branch/DATA/NORTH.cfg"},
      {"DataDir", "DATADIR", deep, ".../branch/DATA"},
      {"DataDir", "DATADIR", "C:\\" + std::string(80, 'c') + "\\QV\\DATA", "...\\QV\\DATA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    d4blank(isfld);
    // The section line is needed because a data line ahead of any section is an error. The null
    // list means the caller does not want the selected codes.
    ASSERT_EQ(ReadTransferConfigText(isfld, "[DESCRIPTN]\n" + std::string(c.key) + "=" + c.path + "\n", nullptr), 0);
    EXPECT_EQ(field(c.field), c.shown);
    EXPECT_LE(field(c.field).size(), 80u);
  }
}

TEST_F(TransferConfig, ThePeriodLineAndTheSectionsAreReadAsWritten) {
  struct Case {
    const char* name;
    const char* text;
    int result;
    const char *date1, *date2, *book;
  } cases[] = {
      {"blanks around the dash", "[DESCRIPTN]\nDate= 01/02/2026 - 28/02/2026\n[DOC_SELECT]\nGL00.SV   3 items\n", 0,
       "20260201", "20260228", "SV"},
      {"comments between the sections", "* made by hand\n[DESCRIPTN]\r\nDate=01/01/2026-31/01/2026\r\n*\n", 0, "20260101",
       "20260131", "JV"},
      {"a data line before any section", "Desc=x\n[DESCRIPTN]\nDate=01/01/2026-31/01/2026\n", -1, "", "", "JV"},
  };
  // The record is blanked and GL00STR set to JV before each read, so the book tells whether the
  // text touched it: SV replaces it in the first case, while the other two name no book and leave
  // JV. The failing case stops at its first line, so the valid Date line after it is not taken and
  // both dates stay blank.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d4blank(isfld);
    set("GL00STR", "JV");
    EXPECT_EQ(ReadTransferConfigText(isfld, c.text, nullptr), c.result);
    EXPECT_EQ(field("DATE1"), c.date1);
    EXPECT_EQ(field("DATE2"), c.date2);
    EXPECT_EQ(field("GL00STR"), c.book);
  }
}

TEST_F(TransferConfig, SavedAfterAnExportBesideTheArchiveAndInTheDataFolder) {
  SetNewTransferDefaults(isfld, commands);
  const std::string out = dir.path() + "/out";
  std::filesystem::create_directories(out);
  // One call writes two files from the archive's path: NORTH.5 gains the ending BR beside the
  // archive, and the data folder gets the base name with .CFG.
  ASSERT_EQ(SaveTransferDescription(isfld, commands, out + "/NORTH.5"), 0);
  EXPECT_TRUE(std::filesystem::exists(out + "/NORTH.5BR"));
  EXPECT_TRUE(std::filesystem::exists(data() + "/NORTH.CFG"));
  // Names are listed without their extension, in the form a user would type.
  EXPECT_EQ(ListTransferConfigs(data()), std::vector<std::string>{"NORTH"});
  EXPECT_EQ(TransferConfigPath(data(), "north"), data() + "/NORTH.CFG") << "found without regard to case";
}

TEST(TransferConfigNames, ANameIsAPlainFileNameOfAtMostEightCharacters) {
  for (const char* good : {"BRANCH1", "north", "A_1"}) EXPECT_TRUE(IsValidTransferName(good)) << good;
  // BRANCH123 fails by one character. Separators, dots that climb a folder, a drive colon and a
  // wildcard are refused because the name becomes part of a path in the data folder.
  for (const char* bad : {"", "BRANCH123", "../x", "a/b", "a\\b", "..", "c:x", "a*"})
    EXPECT_FALSE(IsValidTransferName(bad)) << bad;
  EXPECT_EQ(ProposeTransferName({}), "BRANCH1");
  EXPECT_EQ(ProposeTransferName({"BRANCH1", "branch2"}), "BRANCH3");
  // The lowest free number is proposed, not one above the highest. Names in use are compared
  // without case, so branch2 above blocks BRANCH2.
  EXPECT_EQ(ProposeTransferName({"BRANCH2"}), "BRANCH1");
  std::vector<std::string> all;
  // BRANCH99 has exactly eight characters, so taking 1 to 99 uses up every name that fits.
  for (int i = 1; i <= 99; ++i) all.push_back("BRANCH" + std::to_string(i));
  EXPECT_EQ(ProposeTransferName(all), "") << "BRANCH100 is longer than a name may be";
}

}  // namespace
}  // namespace qvtest
