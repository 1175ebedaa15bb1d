// The DOS 4.x conversion over a synthetic DOS folder made here from the
// field names the steps read: the report script's commands, the FIFO lots
// spread over an item's locations, whole runs checked record by record and
// against partner and ledger totals worked out here, a cancel and a missing
// DOS table stopping at their row, and a target holding documents asked
// about before anything is emptied.
#include "maintenance/dosconv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "data/company.h"
#include "data/periods.h"
#include "base/messages.h"
#include "base/progress.h"
#include "maintenance/yearrun.h"
#include "payables/ap_fixture.h"
#include "qvdef.h"
#include "support/installation.h"
#include "qvtable_isfld.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Runs the DOS conversion without a window and compares the converted tables with values worked
// out in the tests. TestHost takes the window's place: it accepts the confirmation, answers the
// question about existing records, keeps the progress lines and can cancel at a chosen check.
// DosConvertTest writes the DOS tables into a folder of its own, run() converts them into the
// fixture's company, and records() or foundByTag() read the result from disk. A DOS table that
// needs a special layout has to be made before dosCompany, which adds just the tables still
// missing.
class TestHost : public DosRunHost {
 public:
  explicit TestHost(CQVData* db) : db_(db) {}
  // A cancel confirmed after that many checks (-1 never).
  int cancelAfter = -1;
  // The shared flag counts as the window's check counts it.
  bool Cancelled() override { return (cancelAfter >= 0 && cancelAfter-- == 0) || ProgressCancelFlag() != 0; }
  // The folder typed in the confirmation, when not empty.
  std::string typed;
  // The folder goes into the field TXT3 of the ISFLD record, where the run picks up what a user
  // would have typed. With typed left empty the field keeps the proposed folder. The confirmation
  // is accepted either way.
  bool Confirm() override {
    if (!typed.empty()) f4assign(d4field(UseISFLD(*db_), "TXT3"), typed.c_str());
    return true;
  }
  // Any question other than the one about a target holding records fails the test. The texts are
  // kept so that a test can check what was asked, or that nothing was asked. The default answer is
  // yes, which lets a test convert into the same company twice.
  bool Ask(int number, const std::string& text) override {
    EXPECT_EQ(number, kMsgTargetHoldsRecords);
    questions.push_back(text);
    return answer;
  }
  void line(const std::string& text) override {
    // The line is stored before the hook is called, so a hook that stops the run still leaves the
    // line that triggered it in the list.
    lines.push_back(text);
    if (onLine) onLine(text);
  }
  std::function<void(const std::string&)> onLine;
  // The rebuild runs; its answer is as the window's would be after a
  // cancel or a failed table when rebuildFinishes is false.
  bool RebuildIndexes() override {
    ++rebuilds;
    // The tables are really reindexed even when rebuildFinishes is false. What changes is the
    // answer, so a test of the unfinished case looks at how the run reacts to it and not at
    // damaged indexes.
    return ReindexAllTables(db_, nullptr) == 0 && rebuildFinishes;
  }

  bool answer = true;
  bool rebuildFinishes = true;
  int rebuilds = 0;
  std::vector<std::string> questions, lines;

 private:
  // Not owned; it is the fixture's company and has to outlive the host.
  CQVData* db_;
};

using Row = std::map<std::string, std::string>;

class DosConvertTest : public ApFixture {
 public:
  void SetUp() override {
    ApFixture::SetUp();
    setUpLedgerCompany(false, false);
    dos = dir.path() + "/QV4/DAT";
    fs::create_directories(dos);
    // The tests add records to the files directly and the run opens the tables itself, so the
    // company's own handles are closed first.
    CloseAllTables(&db);
    messages.boxes.clear();
  }

  // A DOS table: the program's layout of like (its field names are the
  // DOS ones), with extra fields of the DOS layout, and its rows.
  void dosTable(const std::string& name, const std::string& like, std::vector<FIELD4INFO> extra,
                const std::vector<Row>& rows) {
    // The DOS tables are made in a separate database session, so its settings do not reach the
    // company's. With safety at 0 a file of the same name may be replaced, and with autoOpen at 0
    // the model is opened without its index.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.safety = 0;
    cb.autoOpen = 0;
    std::vector<std::string> names;
    std::vector<FIELD4INFO> fields;
    DATA4* model = like.empty() ? nullptr : d4open(&cb, (program + "/" + like + ".DBF").c_str());
    ASSERT_TRUE(like.empty() || model != nullptr) << like;
    // The names are copied into strings because the model is closed before d4create reads them.
    // The list is filled completely before the next loop takes c_str() pointers into it, since a
    // growing vector would move the strings and leave those pointers dangling.
    for (int j = 1; model != nullptr && j <= d4numFields(model); ++j) names.emplace_back(f4name(d4fieldJ(model, j)));
    for (int j = 1; model != nullptr && j <= d4numFields(model); ++j) {
      FIELD4* f = d4fieldJ(model, j);
      bool replaced = false;
      // A field named in both places takes its definition from extra. The model's version is
      // skipped here and the other one is added after the model's fields, so the new table never
      // has the same name twice.
      for (const FIELD4INFO& e : extra) replaced = replaced || names[static_cast<size_t>(j - 1)] == e.name;
      if (!replaced)
        fields.push_back({names[static_cast<size_t>(j - 1)].c_str(), f4type(f), static_cast<unsigned short>(f4len(f)),
                          static_cast<unsigned short>(f4decimals(f)), 0});
    }
    if (model != nullptr) d4close(model);
    for (const FIELD4INFO& e : extra) fields.push_back(e);
    // d4create has no count parameter; it reads the field list up to the entry with a null name.
    fields.push_back({nullptr, 0, 0, 0, 0});
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    DATA4* d = d4create(&cb, (dos + "/" + lower + ".dbf").c_str(), fields.data(), nullptr);
    ASSERT_NE(d, nullptr) << name;
    for (const Row& r : rows) {
      // The record is blanked before each row, so a field the row does not name is stored blank
      // and does not carry over the value of the row before.
      d4blank(d);
      for (const auto& [field, value] : r) {
        FIELD4* f = d4field(d, field.c_str());
        // A misspelt field name fails the test here, where otherwise the value would be lost and a
        // later check would fail for no visible reason.
        ASSERT_NE(f, nullptr) << name << "." << field;
        f4assign(f, value.c_str());
      }
      d4append(d);
    }
    // Ends the session and closes its files, so that the conversion finds complete tables it can
    // open.
    code4initUndo(&cb);
  }

  // Every DOS table of the conversion, empty but for the rows given.
  void dosCompany(std::map<std::string, std::vector<Row>> rows) {
    // Fields the DOS tables have with a layout of their own. Where the program's table has a field
    // of the same name, dosTable uses the definition given here.
    const std::map<std::string, std::vector<FIELD4INFO>> extra = {
        {"ISINFO", {{"COSMTD", 'C', 1, 0, 0}}},
        {"APMAS", {{"BEGBAL", 'N', 15, 2, 0}, {"CONTRACT", 'C', 30, 0, 0}}},
        {"ARMAS", {{"BEGBAL", 'N', 15, 2, 0}, {"CONTRACT", 'C', 30, 0, 0}}},
        {"STMAS", {{"REOPNT", 'N', 12, 2, 0}, {"ACCNUM", 'C', 15, 0, 0}}},
        {"APBIL", {{"DOCSTAT", 'C', 1, 0, 0}}},
        {"APTRN", {{"DOCSTAT", 'C', 1, 0, 0}}},
        {"ARTRN", {{"DOCSTAT", 'C', 1, 0, 0}}},
        {"STTRN", {{"DOCSTAT", 'C', 1, 0, 0}}},
        {"ISVAT", {{"DOCSTAT", 'C', 1, 0, 0}, {"AMT02", 'N', 15, 2, 0}}},
        {"GLJNL", {{"JNLTYP", 'C', 2, 0, 0}, {"STATUS", 'C', 1, 0, 0}}},
        {"GLACC", {{"NATURE", 'C', 1, 0, 0}, {"BEGCUR", 'N', 15, 2, 0}}},
        {"ISREP", {}},
        {"FAMAS", {{"ACCNUM", 'C', 15, 0, 0}, {"ACCNUMDP", 'C', 15, 0, 0}, {"ACCNUMAC", 'C', 15, 0, 0}}},
    };
    // Walks the conversion's own list up to its closing row without a table name. A row added to
    // that list therefore gets an empty DOS table without a change here, and a run does not stop
    // for want of one.
    for (const ConvertRow* row = kDosConvertTable; row->table != nullptr; ++row) {
      const std::string name = row->table;
      // A table already in the folder is left alone. This is how a test provides its own layout
      // for GLACC or STTRN beforehand, and rows passed here for such a table are not used. It also
      // means that a table the list names more than once is created once.
      if (fs::exists(dos + "/" + [&] {
            std::string l = name;
            std::transform(l.begin(), l.end(), l.begin(), ::tolower);
            return l;
          }() + ".dbf"))
        continue;
      const auto e = extra.find(name);
      // The DOS journal holds voucher lines, so it is modelled on the line table GLJNLIT and not
      // on the header table that shares its name.
      dosTable(name, name == "GLJNL" ? "GLJNLIT" : name, e != extra.end() ? e->second : std::vector<FIELD4INFO>{},
               rows[name]);
    }
  }

  // Returns the undeleted records in the order they lie in the file, read without the index.
  // Trailing blanks are removed but leading ones stay, because right-aligned keys such as "  1"
  // are part of what the tests check. A table that cannot be opened gives an empty list.
  std::vector<Row> records(const std::string& table, std::initializer_list<const char*> fields) {
    Writer w;
    w.cb.autoOpen = 0;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    std::vector<Row> out;
    if (d == nullptr) return out;
    for (long r = 1; r <= d4recCount(d); ++r) {
      if (d4go(d, r) != 0 || d4deleted(d)) continue;
      Row row;
      for (const char* f : fields) {
        std::string v = f4str(d4field(d, f));
        while (!v.empty() && v.back() == ' ') v.pop_back();
        row[f] = v;
      }
      out.push_back(row);
    }
    return out;
  }

  // Read in binary so that line breaks compare byte for byte. A file that does not exist reads as
  // an empty string.
  std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Converts with the complete list of rows. The result is 0 for a finished run, -1 when it was
  // declined or refused before it began, and otherwise the number of the message it stopped with.
  int run(TestHost& host) { return RunDos4Conversion(&db, data(), dos, kDosConvertTable, &host); }

  // The program folder's dictionary as an installation writes it, so the
  // run's index rebuild has every table's tags.
  void installDictionary() {
    Installation install;
    ASSERT_TRUE(install.ok());
    fs::copy_file(install.program() + "/DBINF.DBF", program + "/DBINF.DBF", fs::copy_options::overwrite_existing);
  }

  // The record of table whose key field holds code, found through the
  // table's first tag as the program finds it.
  bool foundByTag(const char* table, const char* code) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    if (d == nullptr) return false;
    // The tag's name is the table's name with a 1 behind it, as in APMAS1. The seek goes through
    // the index, so a record that is in the table but was left out of the index counts as not
    // found.
    d4tagSelect(d, d4tag(d, (std::string(table) + "1").c_str()));
    return d4seek(d, code) == 0;
  }

  std::string dos;
};

// A blank and '0' both give 'N', and the digits 1 to 6 each have a letter. A character outside
// these passes through unchanged, which '7' and '@' show.
TEST(DocumentStatus, TranslatesTheDosDigits) {
  const std::pair<char, char> cases[] = {{' ', 'N'}, {'0', 'N'}, {'1', 'M'}, {'2', 'C'}, {'3', 'I'},
                                         {'4', 'E'}, {'5', 'R'}, {'6', 'O'}, {'7', '7'}, {'@', '@'}};
  for (const auto& [dos, windows] : cases) EXPECT_EQ(TranslateDocStatus(dos), windows) << dos;
}

// Runs one script line at a time on a small folder and compares the files left behind. In the case
// for r, the character after the dot of "x.Q" replaces the one after the dot of the file's name,
// so ABC.rf becomes ABC.Qf. The lines a case reports are compared too, so a command that should
// stay silent is caught if it writes something.
TEST_F(DosConvertTest, ScriptLinesDoWhatTheirCommandNames) {
  const std::string work = data() + "/RW";
  struct Case {
    const char* name;
    std::map<std::string, std::string> dataFiles, dosFiles;
    std::string line;
    // An empty text means that the file must not exist, so a case cannot use it to ask for an
    // existing file without content.
    std::map<std::string, std::string> expected;  // files of the work folder afterwards ("" gone)
    std::vector<std::string> lines;
  } cases[] = {
      {"M adds its text", {}, {}, "M \"Converting forms\"", {}, {"Converting forms"}},
      {"a line that begins with a blank does nothing", {{"A.rf", "x"}}, {}, " D \"*.rf\"", {{"A.rf", "x"}}, {}},
      {"an unknown command does nothing", {{"A.rf", "x"}}, {}, "X \"*.rf\"", {{"A.rf", "x"}}, {}},
      {"S replaces in every matching file, a file without it untouched",
       {{"A.rf", "OLDNAME and OLDNAME\nkeep\n"}, {"B.rf", "nothing here\n"}, {"C.txt", "OLDNAME\n"}},
       {},
       "S \"*.rf\" \"OLDNAME\" \"NEWNAME\"",
       {{"A.rf", "NEWNAME and NEWNAME\nkeep\n"}, {"B.rf", "nothing here\n"}, {"C.txt", "OLDNAME\n"}},
       {}},
      {"S: 0x04 a line break, 0x13 quotes", {{"A.rf", "X\n"}}, {}, "S \"*.rf\" \"X\" \"a\x04\x13q\x13\"",
       {{"A.rf", "a\n\"q\"\n"}}, {}},
      {"r replaces the first character after the dot", {{"ABC.rf", "x"}}, {}, "r \"*.rf\" \"x.Q\"",
       {{"ABC.rf", ""}, {"ABC.Qf", "x"}}, {}},
      {"R renames", {{"A.rf", "x"}}, {}, "R \"A.rf\" \"B.rf\"", {{"A.rf", ""}, {"B.rf", "x"}}, {}},
      {"R into another folder is refused", {{"A.rf", "x"}}, {}, "R \"A.rf\" \"../B.rf\"", {{"A.rf", "x"}}, {}},
      {"C copies from the DOS folder", {}, {{"F1.rwt", "dos"}, {"F2.txt", "no"}}, "C \"*.rwt\"",
       {{"F1.rwt", "dos"}, {"F2.txt", ""}}, {}},
      {"c with a star keeps the name, takes the extension", {{"A.rf", "x"}}, {}, "c \"*.rf\" \"any.bak\"",
       {{"A.rf", "x"}, {"A.bak", "x"}}, {}},
      {"c without a star copies to the name", {{"A.rf", "x"}}, {}, "c \"A.rf\" \"Z.rf\"", {{"Z.rf", "x"}}, {}},
      {"D deletes the matching files", {{"A.$", "x"}, {"B.rf", "y"}}, {}, "D \"*.$\"", {{"A.$", ""}, {"B.rf", "y"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders are emptied for each case, because the cases reuse names such as A.rf and a
    // file left from the case before would change the result.
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string dosWork = dir.path() + "/DOSRW";
    fs::remove_all(dosWork);
    fs::create_directories(dosWork);
    for (const auto& [n, t] : c.dataFiles) std::ofstream(work + "/" + n, std::ios::binary) << t;
    for (const auto& [n, t] : c.dosFiles) std::ofstream(dosWork + "/" + n, std::ios::binary) << t;
    // Collects the texts the line reports, in order. In these cases that is the text of the M
    // command.
    struct Lines : ConvertProgress {
      void line(const std::string& t) override { got.push_back(t); }
      std::vector<std::string> got;
    } progress;
    RunScriptLine(c.line, work, dosWork, &progress);
    for (const auto& [n, t] : c.expected) {
      if (t.empty()) EXPECT_FALSE(fs::exists(work + "/" + n)) << n;
      else EXPECT_EQ(read(work + "/" + n), t) << n;
    }
    EXPECT_EQ(progress.got, c.lines);
    EXPECT_FALSE(fs::exists(dir.path() + "/B.rf"));
  }
}

TEST_F(DosConvertTest, TheScriptBringsTheUsersFormsAndSkipsNamesWithFolders) {
  // Of the three reports, the first is marked as modified and has a plain file name. The second is
  // not modified and the third names a folder above the data folder, so neither of those may be
  // copied. The table names .FRM files, while the forms that are brought over have the same name
  // with .RWT.
  dosTable("ISREP", "ISREP", {{"ISMODIFY", 'L', 1, 0, 0}, {"FNAME", 'C', 30, 0, 0}},
           {{{"ISMODIFY", "T"}, {"FNAME", "MYREP.FRM"}},
            {{"ISMODIFY", "F"}, {"FNAME", "OLDREP.FRM"}},
            {{"ISMODIFY", "T"}, {"FNAME", "../ESCAPE.FRM"}}});
  std::ofstream(dos + "/MYREP.RWT") << "mine";
  std::ofstream(dos + "/OLDREP.RWT") << "old";
  // The same form exists twice: the company's own in the DOS data folder, and the standard one in
  // the folder thai beside it. Both must arrive under separate names, the standard form as INV.rf1
  // and the company's as INV.rf2, so that neither replaces the other.
  std::ofstream(dos + "/INV.rf") << "company form";
  fs::create_directories(dir.path() + "/QV4/thai");
  std::ofstream(dir.path() + "/QV4/thai/INV.rf") << "standard form";
  const std::string script = dir.path() + "/CHGRWT.TXT";
  // The script's own message has to be the first of the two lines reported, ahead of the one that
  // follows it.
  std::ofstream(script) << "M \"Forms\"\nZ\n";
  TestHost host(&db);
  ASSERT_EQ(RunReportScript(script, data(), dos, &host), 0);
  EXPECT_EQ(read(data() + "/MYREP.RWT"), "mine");
  EXPECT_FALSE(fs::exists(data() + "/OLDREP.RWT"));
  EXPECT_EQ(read(data() + "/INV.rf1"), "standard form");
  EXPECT_EQ(read(data() + "/INV.rf2"), "company form");
  ASSERT_EQ(host.lines.size(), 2u);
  EXPECT_EQ(host.lines[0], "Forms");
  EXPECT_FALSE(fs::exists(data() + "/../ESCAPE.RWT"));
  EXPECT_EQ(RunReportScript(dir.path() + "/NONE.TXT", data(), dos, &host), 0) << "no script, nothing to do";
}

// A lot of 10 for an item whose only location with stock holds 4: 4 there,
// the 6 left at location "01", the lot's letter moving to 'A'.
TEST_F(DosConvertTest, AFifoLotFillsTheLocationsWithStockThenLocationOne) {
  appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "ITEM1"}, {"STKTYP", "1"}});
  appendRecord(data() + "/STLOC.DBF", {{"STKCOD", "ITEM1"}, {"LOCCOD", "02"}, {"OPNBAL", "4"}});
  // Location 01 opens with nothing, so it is not one of the locations with stock, yet it has a
  // record to take what the others cannot hold.
  appendRecord(data() + "/STLOC.DBF", {{"STKCOD", "ITEM1"}, {"LOCCOD", "01"}, {"OPNBAL", "0"}});
  // The first lot is dated before the company's first period and belongs to the opening stock. The
  // second, of 5 January 2026, falls inside period 1, so no card may come from it.
  dosTable("STLOT", "STLOT", {},
           {{{"STKCOD", "ITEM1"}, {"DOCNUM", "RR0001"}, {"SEQNUM", "001"}, {"DOCDAT", "20251215"},
             {"UNITPR", "5"}, {"REMQTY", "10"}, {"REMVAL", "50"}},
            {{"STKCOD", "ITEM1"}, {"DOCNUM", "RR0009"}, {"SEQNUM", "001"}, {"DOCDAT", "20260105"},
             {"UNITPR", "5"}, {"REMQTY", "3"}, {"REMVAL", "15"}}});
  // Whether a lot belongs to the opening stock depends on the date period 1 begins, so the period
  // table is loaded before the lots are built.
  ReloadPeriodTable(&qv);
  ASSERT_EQ(BuildFifoLots(&db, dos), 0);
  const std::vector<Row> cards = records("STCRD", {"STKCOD", "LOCCOD", "DOCNUM", "SEQNUM", "XTRNQTY", "XTRNVAL", "POSOPR"});
  ASSERT_EQ(cards.size(), 2u) << "the lot dated in period 1 stays out";
  auto number = [](const std::string& s) { return std::stod(s); };
  // The lot of 10 at 5 each is cut in two. Location 02 takes its 4 units, worth 20, and the
  // remaining 6 units, worth 30, go to location 01, so the two cards add up to the lot's 50.
  EXPECT_EQ(cards[0].at("LOCCOD"), "02");
  EXPECT_DOUBLE_EQ(number(cards[0].at("XTRNQTY")), 4);
  EXPECT_DOUBLE_EQ(number(cards[0].at("XTRNVAL")), 20);
  // The lot's line number 001 keeps its first two characters. The third is blank on the first card
  // and 'A' on the second, which keeps the two cards of one lot apart. The blank is trimmed by
  // records(), hence "00".
  EXPECT_EQ(cards[0].at("SEQNUM"), "00");
  EXPECT_EQ(cards[1].at("LOCCOD"), "01");
  EXPECT_DOUBLE_EQ(number(cards[1].at("XTRNQTY")), 6);
  EXPECT_DOUBLE_EQ(number(cards[1].at("XTRNVAL")), 30);
  EXPECT_EQ(cards[1].at("SEQNUM"), "00A");
  EXPECT_EQ(cards[1].at("POSOPR"), "1");
  const std::vector<Row> locations = records("STLOC", {"LOCCOD", "OPNVAL"});
  // Each location's opening value has to equal the value of the card written for it, 20 at
  // location 02 and 30 at location 01.
  for (const Row& l : locations)
    EXPECT_DOUBLE_EQ(number(l.at("OPNVAL")), l.at("LOCCOD") == "02" ? 20 : 30) << l.at("LOCCOD");

  // Without the DOS lot table the step fails with -1 and its message. The box list is cleared
  // first so that this message is the only one compared.
  fs::remove(dos + "/stlot.dbf");
  messages.boxes.clear();
  EXPECT_EQ(BuildFifoLots(&db, dos), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgOldTableMissing});
}

TEST_F(DosConvertTest, AWholeRunAppliesEachRowsRules) {
  std::vector<Row> sets;
  // Ten items with ten different accounts, 131 to 1310, need ten account sets. That takes the
  // numbering past one digit, up to ST10.
  for (int k = 1; k <= 10; ++k)
    sets.push_back({{"STKCOD", "I" + std::to_string(k)}, {"STKTYP", "1"}, {"ACCNUM", "13" + std::to_string(k)}});
  // The service item differs in type from the ten others and is the one item with a reorder point.
  // It must get a set of its own, and the single STMIN record expected below comes from it.
  sets.push_back({{"STKCOD", "SVC"}, {"STKTYP", "5"}, {"ACCNUM", "4100"}, {"REOPNT", "3"}});
  std::vector<Row> assets;
  for (int k = 1; k <= 10; ++k)
    assets.push_back({{"FASCOD", "A" + std::to_string(k)}, {"METHOD", "1"}, {"ACCNUM", "12" + std::to_string(k)},
                      {"ACCNUMDP", "52" + std::to_string(k)}, {"ACCNUMAC", "13" + std::to_string(k)}});
  // A11 repeats the three accounts of A1, so it must be given the set A1 already has and not an
  // eleventh one.
  assets.push_back({{"FASCOD", "A11"}, {"METHOD", "1"}, {"ACCNUM", "121"}, {"ACCNUMDP", "521"}, {"ACCNUMAC", "131"}});
  dosCompany({
      {"ISINFO", {{{"THINAM", "DOS Co"}, {"COSMTD", "A"}, {"ONLINE", "Y"}}}},
      {"ISTAB",
       {{{"TABTYP", "00"}, {"TYPCOD", "3"}, {"TYPDES", "20030301 20030331 0"}},
        {{"TABTYP", "00"}, {"TYPCOD", "12"}, {"TYPDES", "20031201 20031231 0"}},
        {{"TABTYP", "50"}, {"SHORTNAM", "D1"}, {"TYPDES", "Sales department"}},
        {{"TABTYP", "22"}, {"TYPCOD", "AB"}, {"SHORTNAM", "Group"}, {"TYPDES", "Group AB"}}}},
      {"STMAS", sets},
      {"APBIL", {{{"BILNUM", "B1"}, {"DOCSTAT", "5"}}, {{"BILNUM", "B2"}, {"DOCSTAT", "0"}},
                 {{"BILNUM", "B3"}, {"DOCSTAT", " "}}, {{"BILNUM", "B4"}, {"DOCSTAT", "7"}}}},
      {"APMAS", {{{"SUPCOD", "S1"}, {"ADDR02", "Bangkok 10110 Thailand"}, {"BEGBAL", "100"}}}},
      {"FAMAS", assets},
      {"ARTRNRM", {{{"DOCNUM", "I1"}, {"KEYTAIL", "@1"}, {"REMARK", "item remark"}},
                   {{"DOCNUM", "IV0001"}, {"KEYTAIL", "@1"}, {"REMARK", "kept"}},
                   {{"DOCNUM", "IV0002"}, {"KEYTAIL", "AB9"}, {"REMARK", "moved"}}}},
      {"ISREP", {{{"REPID", "st_repcrd8"}, {"ISMODIFY", "T"}}, {{"REPID", "ar_mas_01"}, {"ISMODIFY", "T"}},
                 {{"REPID", "gl_trial"}, {"ISMODIFY", "T"}}, {{"REPID", "ap_list"}, {"ISMODIFY", "F"}}}},
  });
  TestHost host(&db);
  const int rc = run(host);
  ASSERT_EQ(rc, 0) << ::testing::PrintToString(host.lines) << ::testing::PrintToString(messages.numbers());
  EXPECT_TRUE(host.questions.empty());

  const std::vector<Row> bills = records("APBIL", {"BILNUM", "DOCSTAT"});
  // The four bills are read in record order, so the letters line up with the DOS values '5', '0',
  // blank and '7': R, N, N, and 7 kept because it has no translation.
  std::string statuses;
  for (const Row& b : bills) statuses += b.at("DOCSTAT");
  EXPECT_EQ(statuses, "RNN7");

  char beg[9] = {}, end[9] = {};
  // The run rewrote the periods in the company's file, so the table in memory is loaded again
  // before the dates are asked for.
  ReloadPeriodTable(&qv);
  ASSERT_EQ(GetPeriodDates(3, beg, end), 0);
  EXPECT_EQ(std::string(beg, 8) + "-" + std::string(end, 8), "20030301-20030331");
  // The DOS table gives dates for periods 3 and 12 alone. Period 13 is worked out: period 12 ends
  // on 31 December 2003, so it covers January 2004, and the following periods go on month by
  // month.
  ASSERT_EQ(GetPeriodDates(13, beg, end), 0);
  EXPECT_EQ(std::string(beg, 8) + "-" + std::string(end, 8), "20040101-20040131");
  ASSERT_EQ(GetPeriodDates(24, beg, end), 0);
  EXPECT_EQ(std::string(beg, 8) + "-" + std::string(end, 8), "20041201-20270131")
      << "period 24 keeps the later end period 13 had before";
  // The last figure of a DOS period row tells whether the period is open. Periods 3 and 12 have 0
  // there and become locked, while the first period of the next year has no such row and stays
  // open.
  const std::vector<Row> locks = records("ISPRD", {"LOCK3", "LOCK12", "LOCK1NY"});
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0].at("LOCK3") + locks[0].at("LOCK12") + locks[0].at("LOCK1NY"), "YYN");

  const std::vector<Row> accountSets = records("ISACC", {"SETTYP", "ACCCOD", "ACCNUM01", "METHOD"});
  std::vector<std::string> codes;
  for (const Row& s : accountSets) codes.push_back(s.at("ACCCOD"));
  EXPECT_NE(std::find(codes.begin(), codes.end(), "ST10"), codes.end()) << ::testing::PrintToString(codes);
  EXPECT_NE(std::find(codes.begin(), codes.end(), "0001"), codes.end()) << "the service item's own set";
  EXPECT_EQ(records("STMIN", {"STKCOD"}).size(), 1u);

  // The postal code is taken out of the middle of the address line: 10110 moves to its own field
  // and must no longer appear in ADDR02.
  const std::vector<Row> suppliers = records("APMAS", {"SUPCOD", "ADDR02", "ZIPCOD"});
  ASSERT_EQ(suppliers.size(), 1u);
  EXPECT_EQ(suppliers[0].at("ZIPCOD"), "10110");
  EXPECT_EQ(suppliers[0].at("ADDR02").find("10110"), std::string::npos);
  // Collected by asset code, so the check does not depend on record order. A10 shows the numbering
  // reaching two digits and A11 shows a set being shared.
  std::map<std::string, std::string> assetSets;
  for (const Row& a : records("FAMAS", {"FASCOD", "ACCCOD"})) assetSets[a.at("FASCOD")] = a.at("ACCCOD");
  EXPECT_EQ(assetSets["A10"], "FA10");
  EXPECT_EQ(assetSets["A11"], "FA01") << "the same three accounts share a set";

  std::vector<std::string> remarks;
  for (const Row& r : records("ARTRNRM", {"DOCNUM", "KEYTAIL"})) remarks.push_back(r.at("DOCNUM") + "|" + r.at("KEYTAIL"));
  // I1 is also the code of an item above, and its tail "@1" moves into the document field behind
  // ten places for the code, which leaves the tail field empty. IV0001 keeps its "@1" where it
  // was. For IV0002 the tail "AB9" ends up as " AB", right-aligned in three places.
  EXPECT_EQ(remarks, (std::vector<std::string>{"I1        @1|", "IV0001|@1", "IV0002| AB"}));

  // Two modified reports come over under the program's present names, st_repcrd8 as st_crdl and
  // ar_mas_01 as ar_mas. The modified gl_trial and the unmodified ap_list are both left out.
  std::vector<std::string> reports;
  for (const Row& r : records("ISREP", {"REPID"})) reports.push_back(r.at("REPID"));
  EXPECT_EQ(reports, (std::vector<std::string>{"st_crdl", "ar_mas"}));
}

// The chart's row: last year's balances by period and the opening balance
// from the DOS account, signs by its nature; a department's account marks
// the account already written.
TEST_F(DosConvertTest, TheChartRowBuildsLastYearsBalancesFromTheDosAccount) {
  std::vector<std::string> names;
  std::vector<FIELD4INFO> fields = {{"ACCNUM", 'C', 15, 0, 0}, {"DEPCOD", 'C', 4, 0, 0}, {"ACCNAM", 'C', 50, 0, 0},
                                    {"GROUP", 'C', 1, 0, 0},   {"ACCTYP", 'C', 1, 0, 0}, {"NATURE", 'C', 1, 0, 0},
                                    {"BEGCUR", 'N', 15, 2, 0}};
  // Gives BAL1LY to BAL12LY and BUD1CY to BUD12CY, 24 names in all.
  for (const char* kind : {"BAL%dLY", "BUD%dCY"})
    for (int k = 1; k <= 12; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, kind, k);
      names.emplace_back(name);
    }
  // A second loop, because the field list keeps bare pointers into names. They may be taken only
  // after the last name is added, as adding one can move the strings.
  for (const std::string& n : names) fields.push_back({n.c_str(), 'N', 15, 2, 0});
  dosTable("GLACC", "", fields,
           {{{"ACCNUM", "1100"}, {"GROUP", "1"}, {"ACCTYP", "0"}, {"NATURE", "0"}, {"BEGCUR", "500"},
             {"BAL1LY", "100"}, {"BAL2LY", "-30"}, {"BUD3CY", "75"}},
            {{"ACCNUM", "4100"}, {"GROUP", "4"}, {"ACCTYP", "0"}, {"NATURE", "1"}, {"BEGCUR", "80"}, {"BAL1LY", "50"}},
            {{"ACCNUM", "1100"}, {"DEPCOD", "D1"}, {"GROUP", "1"}, {"ACCTYP", "0"}, {"NATURE", "0"}, {"BEGCUR", "0"}},
            {{"ACCNUM", "1000"}, {"GROUP", "1"}, {"ACCTYP", "1"}}});
  // Converting one row by itself skips the start of a whole run, so what earlier rows may have
  // left in the run's state is cleared here. The argument false stands for a run outside audit
  // mode.
  ResetDosRun(false);
  // The chart's row is picked by its position in the list. A row inserted ahead of it would make
  // this convert a different table, so the index has to move with the list.
  ASSERT_EQ(ConvertTable(&db, kDosConvertTable[23], dos, nullptr), 0);
  CloseAllTables(&db);
  auto n = [](const std::string& s) { return s.empty() ? 0.0 : std::stod(s); };
  std::map<std::string, Row> balances;
  for (const Row& b : records("GLBAL", {"ACCNUM", "DEPCOD", "BEGLY", "DEBIT1LY", "CREDIT1LY", "CREDIT2LY", "CREDITCLS"}))
    balances[b.at("ACCNUM") + "/" + b.at("DEPCOD")] = b;
  // Account 1100, its department D1 and account 4100 have one balance record each. Account 1000
  // has the type '1' and gets none.
  ASSERT_EQ(balances.size(), 3u);
  const Row& cash = balances["1100/"];
  // Last year's movements are split by sign: 100 becomes a debit in period 1 and -30 a credit of
  // 30 in period 2. The DOS opening balance of 500 is this year's, so last year's opening is 500
  // less the net movement of 70, which is 430.
  EXPECT_DOUBLE_EQ(n(cash.at("DEBIT1LY")), 100);
  EXPECT_DOUBLE_EQ(n(cash.at("CREDIT2LY")), 30);
  EXPECT_DOUBLE_EQ(n(cash.at("BEGLY")), 500 - (100 - 30));
  const Row& sales = balances["4100/"];
  EXPECT_DOUBLE_EQ(n(sales.at("CREDIT1LY")), 50) << "a credit account's balance reversed";
  // Sales opened this year with 80 and moved by 50 last year. The difference of 30 goes to the
  // closing credit, and the opening balance stays at zero.
  EXPECT_DOUBLE_EQ(n(sales.at("CREDITCLS")), 30) << "a revenue account's opening goes to the closing entries";
  EXPECT_DOUBLE_EQ(n(sales.at("BEGLY")), 0);
  // One budget figure was given, 75 for period 3 of account 1100, so the accounts and the
  // department without a budget must not leave empty records behind.
  EXPECT_EQ(records("GLBUD", {"ACCNUM"}).size(), 1u);

  std::vector<std::string> accounts;
  for (const Row& a : records("GLACC", {"ACCNUM", "ACCTYP", "USEDEP", "STATUS"}))
    accounts.push_back(a.at("ACCNUM") + "|" + a.at("ACCTYP") + "|" + a.at("USEDEP") + "|" + a.at("STATUS"));
  EXPECT_EQ(accounts, (std::vector<std::string>{"1100|0|Y|A", "4100|0||A", "1000|1||A"}))
      << "the department's line marks its account and is not added";
}

// A DOS bill counter "BI" for the document type "BR" without a "BR" row of
// its own: the counter goes to the "BR" running number and the bills are
// renamed "BR".
TEST_F(DosConvertTest, BillsOfTheBiCounterBecomeBr) {
  // The target already counts BR documents and stands at 1, so the DOS counter has an existing row
  // to go to.
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "BR"}, {"PREFIX", "BR"}, {"DOCNUM", "0000001"}});
  dosCompany({{"ISINFO", {{{"THINAM", "DOS Co"}, {"COSMTD", "A"}, {"ONLINE", "Y"}}}},
              {"ISRUN", {{{"PREFIX", "BI"}, {"DOCTYP", "BR"}, {"DOCNUM", "0000123"}}}},
              {"APBIL", {{{"BILNUM", "BI0001"}, {"DOCSTAT", "1"}}}}});
  TestHost host(&db);
  ASSERT_EQ(run(host), 0) << ::testing::PrintToString(host.lines);
  std::vector<std::string> runs;
  // Other document types may have rows of their own, so just the BR ones are compared. The one row
  // keeps its prefix and moves from 0000001 to 0000123; a second row for the type would show up
  // here.
  for (const Row& r : records("ISRUN", {"DOCTYP", "PREFIX", "DOCNUM"}))
    if (r.at("DOCTYP") == "BR") runs.push_back(r.at("PREFIX") + "|" + r.at("DOCNUM"));
  EXPECT_EQ(runs, std::vector<std::string>{"BR|0000123"}) << "the counter, no row of its own";
  const std::vector<Row> bills = records("APBIL", {"BILNUM", "DOCSTAT"});
  ASSERT_EQ(bills.size(), 1u);
  // The prefix changes while the figures stay, BI0001 to BR0001, and the status is translated in
  // the same row, '1' to 'M'.
  EXPECT_EQ(bills[0].at("BILNUM") + "|" + bills[0].at("DOCSTAT"), "BR0001|M");
}

// The DOS folder proposed in the confirmation's field: as it stands while
// it fits, else relative to the data folder; what is typed relative is
// taken from the data folder, a full path or a drive as it stands.
TEST(DosFolderField, AFolderTooLongForTheFieldIsProposedRelativeToTheDataFolder) {
  // This folder is 56 characters long by itself, already more than the 50 the field holds. With
  // both folders under it, the relative form "../../QV4/DAT" fits. In the third case the data
  // folder lies elsewhere, so a relative path would have to repeat the long part and be longer
  // still; the full path is proposed as it stands.
  const std::string deep = "/home/" + std::string(50, 'q');
  const struct {
    std::string dos, folder, proposed;
  } proposals[] = {
      {"/srv/QV4/DAT", "/srv/qv/DATA", "/srv/QV4/DAT"},
      {deep + "/QV4/DAT", deep + "/qv/DATA", "../../QV4/DAT"},
      {deep + "/QV4/DAT", "/srv/" + std::string(60, 'r'), deep + "/QV4/DAT"},
  };
  for (const auto& c : proposals) EXPECT_EQ(ProposedDosFolder(c.dos, c.folder, 50), c.proposed) << c.dos;
  // Backslashes turn into slashes, and a relative text is joined to the data folder without
  // resolving its "..". The drive letter marks a full path on any platform.
  const std::pair<const char*, const char*> typed[] = {{"../../QV4/DAT", "/d/qv/DATA/../../QV4/DAT"},
                                                       {"..\\OLD", "/d/qv/DATA/../OLD"},
                                                       {"/srv/QV4/DAT", "/srv/QV4/DAT"},
                                                       {"C:\\QV4\\DAT", "C:/QV4/DAT"}};
  for (const auto& [text, folder] : typed) EXPECT_EQ(TypedDosFolder(text, "/d/qv/DATA"), folder) << text;
}

// The DOS folder typed relative to the data folder (as one too long for
// the field is proposed) is converted from, whatever the working folder.
TEST_F(DosConvertTest, ADosFolderTypedRelativeIsTakenFromTheDataFolder) {
  dosCompany({{"ISINFO", {{{"THINAM", "DOS Co"}, {"COSMTD", "A"}, {"ONLINE", "Y"}}}},
              {"APMAS", {{{"SUPCOD", "S1"}}}}});
  TestHost host(&db);
  host.typed = fs::path(dos).lexically_relative(data()).generic_string();
  // Makes sure the path really leads upwards out of the data folder. Otherwise the test would pass
  // without a relative folder having been tried.
  ASSERT_EQ(host.typed.compare(0, 3, "../"), 0) << host.typed;
  // The count goes down by one with each check, so the first eight checks say no and the ninth
  // says yes. It then stands at -1, which means no further cancel. Stopping here is enough, since
  // the supplier can only have come from the folder typed.
  host.cancelAfter = 8;  // after the ninth row, the suppliers
  EXPECT_EQ(run(host), kMsgConversionStopped) << ::testing::PrintToString(messages.numbers());
  EXPECT_EQ(records("APMAS", {"SUPCOD"}).size(), 1u);
}

// Cancel confirmed between rows: 2723, the rows before it converted, the
// rest not.
TEST_F(DosConvertTest, ACancelBetweenRowsStopsTheRun) {
  dosCompany({{"ISINFO", {{{"THINAM", "DOS Co"}, {"COSMTD", "A"}, {"ONLINE", "Y"}}}},
              {"APMAS", {{{"SUPCOD", "S1"}}}},
              {"ARMAS", {{{"CUSCOD", "C1"}}}}});
  TestHost host(&db);
  host.cancelAfter = 8;  // after the ninth row, the suppliers
  EXPECT_EQ(run(host), kMsgConversionStopped);
  EXPECT_EQ(records("APMAS", {"SUPCOD"}).size(), 1u);
  // The customers' row comes after the suppliers', and although its DOS table holds C1, nothing of
  // it may have arrived.
  EXPECT_TRUE(records("ARMAS", {"CUSCOD"}).empty());
  EXPECT_EQ(messages.numbers().back(), kMsgConversionStopped);
}

TEST_F(DosConvertTest, AMissingDosTableStopsTheRunAtItsRow) {
  dosCompany({{"ISINFO", {{{"THINAM", "DOS Co"}, {"COSMTD", "A"}, {"ONLINE", "Y"}}}},
              {"OESO", {{{"SONUM", "SO1"}}}}});
  // Removed after dosCompany has made the full set, so this is the one table the run cannot find.
  // The sales order given above belongs to a later row and shows that the run did not carry on
  // past the gap.
  fs::remove(dos + "/gltpl.dbf");
  TestHost host(&db);
  EXPECT_EQ(run(host), kMsgOldTableMissing);
  EXPECT_EQ(messages.numbers().back(), kMsgOldTableMissing);
  EXPECT_TRUE(records("OESO", {"SONUM"}).empty()) << "rows after the missing one stay unconverted";
}

TEST_F(DosConvertTest, ATargetHoldingDocumentsIsAskedFirstWithCancelChangingNothing) {
  dosCompany({{"ISINFO", {{{"THINAM", "DOS Co"}, {"COSMTD", "A"}, {"ONLINE", "Y"}}}}});
  // One document in the target is enough for the run to ask before it empties anything.
  appendRecord(data() + "/APTRN.DBF", {{"RECTYP", "1"}, {"DOCNUM", "RR0001"}});
  // Taken after the record is added, so the comparisons below cover the complete contents of the
  // data folder and notice a change in any file.
  const auto files = snapshot(data());
  TestHost host(&db);
  host.answer = false;
  EXPECT_EQ(run(host), -1);
  ASSERT_EQ(host.questions.size(), 1u);
  // The question has to name the table that holds records, so that the user knows what would be
  // lost.
  EXPECT_NE(host.questions[0].find("APTRN"), std::string::npos) << host.questions[0];
  EXPECT_EQ(snapshot(data()), files);

  // The company's own folder typed as the DOS one: refused before anything.
  host.questions.clear();
  messages.boxes.clear();
  // The folders are compared before the target is looked through. The APTRN record is still there,
  // yet no question may be asked, because a yes would empty the very tables to be read.
  EXPECT_EQ(RunDos4Conversion(&db, data(), data(), kDosConvertTable, &host), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgDosFolderIsTarget});
  EXPECT_TRUE(host.questions.empty());
  EXPECT_EQ(snapshot(data()), files);
}


// The twelve months of 2026 as the DOS code table's period rows, open.
std::vector<Row> Periods2026() {
  // February has 28 days, as 2026 is not a leap year.
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::vector<Row> rows;
  for (int m = 1; m <= 12; ++m) {
    char text[32];
    // A period row holds the first day, the last day and the mark for an open period, separated by
    // blanks. February becomes "20260201 20260228 1".
    std::snprintf(text, sizeof text, "2026%02d01 2026%02d%02d 1", m, m, days[m - 1]);
    rows.push_back({{"TABTYP", "00"}, {"TYPCOD", std::to_string(m)}, {"TYPDES", text}});
  }
  return rows;
}

// One converted record's field after a whole run: the record found by the
// value of its key field.
struct FieldAfterRun {
  const char* table;
  const char* keyField;
  const char* key;
  const char* field;
  // Compared without trailing blanks. Leading blanks count in text fields, so "  1" and "1" differ
  // there, while they are dropped from numeric fields.
  const char* expected;
  const char* why;
};

TEST_F(DosConvertTest, AWholeRunConvertsTheDocumentAndStockRowsFieldByField) {
  // The whole run rebuilds the indexes and then recalculates balances through them, so the
  // dictionary has to be in the program folder before it starts.
  installDictionary();
  // Made ahead of dosCompany because the DOS field NXTSEQ is text of three characters. The values
  // "007" and "12" must both arrive as plain numbers, without the leading zeros.
  dosTable("STTRN", "STTRN", {{"NXTSEQ", 'C', 3, 0, 0}},
           {{{"DOCNUM", "TF0001"}, {"NXTSEQ", "007"}, {"DOCSTAT", "3"}},
            {{"DOCNUM", "TF0002"}, {"NXTSEQ", "12"}, {"DOCSTAT", " "}}});
  std::vector<Row> codes = Periods2026();
  codes.push_back({{"TABTYP", "22"}, {"TYPCOD", "I1"}, {"SHORTNAM", "Goods"}, {"TYPDES", "Goods"}});
  // Most rules have a row they change beside one they leave alone. Of the three returns, SR0001
  // has a location and a quantity, SR0002 lacks the location and SR0003 the quantity, so the first
  // alone is marked as returned to stock. The number series work the same way: XR belongs to the
  // type DR and changes its card's POSOPR, QQ does not. The main location 02 differs from the 07
  // and 09 on the order lines, so a location that was merely copied would show.
  dosCompany({
      {"ISINFO", {{{"THINAM", "DOS Co"}, {"COSMTD", "A"}, {"ONLINE", "Y"}, {"MAINLOC", "02"}}}},
      {"ISTAB", codes},
      {"ISRUN", {{{"PREFIX", "XR"}, {"DOCTYP", "DR"}, {"DOCNUM", "0000005"}},
                 {{"PREFIX", "QQ"}, {"DOCTYP", "QQ"}, {"DOCNUM", "0000009"}}}},
      {"STMAS", {{{"STKCOD", "I1"}, {"STKTYP", "1"}, {"ACCNUM", "1300"}}}},
      {"ISVAT",
       {{{"VATTYP", "S"}, {"SPARE1", "X"}, {"DOCNUM", "IV0001"}, {"VATPRD", "20260315"}, {"VATDAT", "20260310"},
         {"DOCDAT", "20260312"}, {"AMT02", "70"}, {"DOCSTAT", "5"}},
        {{"VATTYP", "P"}, {"DOCNUM", "RR0001"}, {"VATPRD", "20260420"}, {"VATDAT", "20260401"},
         {"DOCDAT", "20260405"}, {"AMT02", "30"}, {"DEDUCT", "5"}, {"DOCSTAT", " "}}}},
      {"STCRD",
       {{{"STKCOD", "I1"}, {"LOCCOD", "02"}, {"DOCNUM", "SR0001"}, {"SEQNUM", "1"}, {"DOCDAT", "20260105"},
         {"REFKEY", "ABCDEFGHIJKL"}, {"POSOPR", "7"}, {"XTRNQTY", "5"}},
        {{"STKCOD", "I1"}, {"DOCNUM", "SR0002"}, {"SEQNUM", "12"}, {"DOCDAT", "20260105"}, {"POSOPR", "2"},
         {"XTRNQTY", "5"}},
        {{"STKCOD", "I1"}, {"LOCCOD", "03"}, {"DOCNUM", "SR0003"}, {"SEQNUM", "1"}, {"DOCDAT", "20260105"},
         {"POSOPR", "2"}},
        {{"STKCOD", "I1"}, {"LOCCOD", "02"}, {"DOCNUM", "XR0001"}, {"SEQNUM", "1"}, {"DOCDAT", "20260106"},
         {"POSOPR", " "}},
        {{"STKCOD", "I1"}, {"LOCCOD", "02"}, {"DOCNUM", "QQ0001"}, {"SEQNUM", "1"}, {"DOCDAT", "20260106"},
         {"POSOPR", " "}},
        {{"STKCOD", "I1"}, {"DOCNUM", "RR0003"}, {"SEQNUM", "3"}, {"DOCDAT", "20260107"}, {"POSOPR", "1"},
         {"XTRNQTY", "2"}}}},
      {"STTAK",
       {{{"LOCCOD", "01"}, {"STKCOD", "T1"}, {"SEQNUM", "4"}, {"TAKQTY", "1"}, {"TOTQTY", "9"}, {"TAKFLG", " "}},
        {{"LOCCOD", "01"}, {"STKCOD", "T2"}, {"SEQNUM", "15"}, {"TOTQTY", "2"}, {"TAKFLG", "2"}},
        {{"LOCCOD", "01"}, {"STKCOD", "T3"}, {"TAKFLG", "4"}},
        {{"LOCCOD", "01"}, {"STKCOD", "T4"}, {"TAKFLG", "3"}}}},
      // Orders with a completion date and a quotation with its days, so
      // that the order quantities' recalculation keeps their statuses.
      {"OESO", {{{"RECTYP", "0"}, {"SONUM", "SO0001"}, {"AREACOD", "BKK"}, {"DOCSTAT", "1"}},
                {{"RECTYP", "5"}, {"SONUM", "QT0001"}, {"AREACOD", "NE"}, {"DLVBY", "XX"}, {"PAYTRM", "30"},
                 {"DOCSTAT", "6"}}}},
      {"OESOIT", {{{"RECTYP", "0"}, {"SONUM", "SO0001"}, {"SEQNUM", "1"}, {"STKCOD", "I1"}, {"LOCCOD", "09"}},
                  {{"RECTYP", "0"}, {"SONUM", "SO0001"}, {"SEQNUM", "10"}, {"STKCOD", "SV"}}}},
      {"POPR", {{{"RECTYP", "1"}, {"PONUM", "PO0001"}, {"CMPDAT", "20260120"}, {"DOCSTAT", "2"}},
                {{"RECTYP", "0"}, {"PONUM", "PO0002"}, {"CMPDAT", "20260120"}, {"DOCSTAT", "4"}}}},
      {"POPRIT", {{{"RECTYP", "1"}, {"PONUM", "PO0001"}, {"SEQNUM", "2"}, {"STKCOD", "I1"}, {"LOCCOD", "07"}}}},
      {"ARMAS", {{{"CUSCOD", "C1"}}}},
      {"ARTRN", {{{"RECTYP", "3"}, {"DOCNUM", "IV0009"}, {"DOCDAT", "20251215"}, {"CUSCOD", "C1"}, {"NXTSEQ", "-1"},
                  {"BILREF", "-"}, {"DOCSTAT", "4"}},
                 {{"RECTYP", "3"}, {"DOCNUM", "IV0010"}, {"DOCDAT", "20260115"}, {"CUSCOD", "C1"}, {"NXTSEQ", "5"},
                  {"BILREF", "BL0001"}}}},
  });
  // Tax slips of the target go with the VAT entries they belonged to.
  appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", "OLD"}});
  TestHost host(&db);
  ASSERT_EQ(run(host), 0) << ::testing::PrintToString(host.lines) << ::testing::PrintToString(messages.numbers());

  // In REFKEY the first ten characters stay in place, three blanks follow and the last two close
  // the key, so ABCDEFGHIJKL becomes "ABCDEFGHIJ   KL". VAT periods are cut to the month's first
  // day, 20260315 to 20260301. A sale's deduction comes from the DOS AMT02, 70, while the purchase
  // keeps its own 5 beside an AMT02 of 30.
  const FieldAfterRun cases[] = {
      {"ISVAT", "DOCNUM", "IV0001", "SPARE1", "0", "the spare mark"},
      {"ISVAT", "DOCNUM", "IV0001", "DOCSTAT", "R", "status '5'"},
      {"ISVAT", "DOCNUM", "IV0001", "DEDUCT", "70.00", "a sale's deduction from the DOS AMT02"},
      {"ISVAT", "DOCNUM", "IV0001", "VATDAT", "20260312", "the tax-invoice date is the document's"},
      {"ISVAT", "DOCNUM", "IV0001", "VATPRD", "20260301", "the month's first day"},
      {"ISVAT", "DOCNUM", "RR0001", "SPARE1", "0", "the spare mark"},
      {"ISVAT", "DOCNUM", "RR0001", "DOCSTAT", "N", "a blank status"},
      {"ISVAT", "DOCNUM", "RR0001", "DEDUCT", "5.00", "a purchase keeps its own deduction"},
      {"ISVAT", "DOCNUM", "RR0001", "AMT02", "30.00", "copied by name"},
      {"ISVAT", "DOCNUM", "RR0001", "VATDAT", "20260405", "the tax-invoice date is the document's"},
      {"ISVAT", "DOCNUM", "RR0001", "VATPRD", "20260401", "the month's first day"},
      {"STCRD", "DOCNUM", "SR0001", "SEQNUM", "  1", "the line key as a whole number"},
      {"STCRD", "DOCNUM", "SR0001", "REFKEY", "ABCDEFGHIJ   KL", "the DOS line key moved to the wider key"},
      {"STCRD", "DOCNUM", "SR0001", "RETSTK", "Y", "a return with a location and a quantity"},
      {"STCRD", "DOCNUM", "SR0002", "SEQNUM", " 12", "the line key as a whole number"},
      {"STCRD", "DOCNUM", "SR0002", "RETSTK", "", "a return without a location"},
      {"STCRD", "DOCNUM", "SR0002", "LOCCOD", "", "a return keeps its blank location"},
      {"STCRD", "DOCNUM", "SR0003", "RETSTK", "", "a return without a quantity"},
      {"STCRD", "DOCNUM", "XR0001", "POSOPR", "=", "the prefix of a DR series"},
      {"STCRD", "DOCNUM", "QQ0001", "POSOPR", "", "the prefix of another series"},
      {"STCRD", "DOCNUM", "RR0003", "LOCCOD", "01", "average costing: a blank location is 01"},
      {"STCRD", "DOCNUM", "RR0003", "SEQNUM", "  3", "the line key as a whole number"},
      {"STTAK", "STKCOD", "T1", "SEQNUM", "  4", "the line key as a whole number"},
      {"STTAK", "STKCOD", "T1", "TAKQTY", "9.000000", "the total counted"},
      {"STTAK", "STKCOD", "T1", "TAKFLG", "1", "blank: generated"},
      {"STTAK", "STKCOD", "T2", "SEQNUM", " 15", "the line key as a whole number"},
      {"STTAK", "STKCOD", "T2", "TAKFLG", "3", "'2': counted"},
      {"STTAK", "STKCOD", "T3", "TAKFLG", "6", "'4': posted"},
      {"STTAK", "STKCOD", "T4", "TAKFLG", "3", "any other stays"},
      {"STTRN", "DOCNUM", "TF0001", "NXTSEQ", "7", "a whole number"},
      {"STTRN", "DOCNUM", "TF0001", "DOCSTAT", "I", "status '3'"},
      {"STTRN", "DOCNUM", "TF0002", "NXTSEQ", "12", "a whole number"},
      {"STTRN", "DOCNUM", "TF0002", "DOCSTAT", "N", "a blank status"},
      {"OESO", "SONUM", "SO0001", "DOCSTAT", "M", "status '1'"},
      {"OESO", "SONUM", "SO0001", "AREACOD", "BKK", "an order keeps its territory"},
      {"OESO", "SONUM", "QT0001", "DOCSTAT", "O", "status '6'"},
      {"OESO", "SONUM", "QT0001", "DLVBY", "NE", "a quotation's territory moves"},
      {"OESO", "SONUM", "QT0001", "AREACOD", "", "a quotation's territory moves"},
      {"OESOIT", "STKCOD", "I1", "LOCCOD", "02", "the company's main location"},
      {"OESOIT", "STKCOD", "I1", "SEQNUM", "  1", "the line number as a whole number"},
      {"OESOIT", "STKCOD", "SV", "LOCCOD", "02", "the company's main location"},
      {"OESOIT", "STKCOD", "SV", "SEQNUM", " 10", "the line number as a whole number"},
      {"POPR", "PONUM", "PO0001", "RECTYP", "0", "a purchase order"},
      {"POPR", "PONUM", "PO0001", "DOCSTAT", "C", "status '2'"},
      {"POPR", "PONUM", "PO0002", "DOCSTAT", "E", "status '4'"},
      {"POPRIT", "PONUM", "PO0001", "RECTYP", "0", "a purchase order's line"},
      {"POPRIT", "PONUM", "PO0001", "SEQNUM", "  2", "the line number as a whole number"},
      {"POPRIT", "PONUM", "PO0001", "LOCCOD", "02", "the company's main location"},
      {"ARTRN", "DOCNUM", "IV0009", "NXTSEQ", " -1", "the brought-forward mark as the program writes it"},
      {"ARTRN", "DOCNUM", "IV0009", "DOCSTAT", "E", "status '4'"},
      {"ARTRN", "DOCNUM", "IV0009", "BILREF", "~", "an open billing mark"},
      {"ARTRN", "DOCNUM", "IV0010", "NXTSEQ", "  5", "the last line as the lines number it"},
      {"ARTRN", "DOCNUM", "IV0010", "BILREF", "BL0001", "a slip's number stays"},
  };
  std::map<std::string, std::map<std::string, Row>> tables;
  for (const FieldAfterRun& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.key + " " + c.field + ": " + c.why);
    Writer w;
    // Read by record number without the index, so a fault in an index cannot hide a converted
    // record from these checks.
    w.cb.autoOpen = 0;
    DATA4* d = w.open(data() + "/" + c.table + ".DBF");
    ASSERT_NE(d, nullptr);
    std::vector<std::string> found;
    for (long r = 1; r <= d4recCount(d); ++r) {
      if (d4go(d, r) != 0 || d4deleted(d)) continue;
      std::string key = f4str(d4field(d, c.keyField));
      // For a blank value find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
      // string is erased and compares equal to "".
      key.erase(key.find_last_not_of(' ') + 1);
      if (key != c.key) continue;
      FIELD4* f = d4field(d, c.field);
      std::string value = f4str(f);
      value.erase(value.find_last_not_of(' ') + 1);
      // Numeric fields are right-aligned, so their leading blanks are only padding. In a text
      // field they belong to the value and are kept.
      if (f4type(f) == 'N') value.erase(0, value.find_first_not_of(' '));
      found.push_back(value);
    }
    // Asking for exactly one match catches a record converted twice as well as one that was lost.
    ASSERT_EQ(found.size(), 1u) << "one converted record";
    EXPECT_EQ(found[0], c.expected);
  }
  EXPECT_TRUE(records("ISTAX", {"REFNUM"}).empty());
  // The six DOS cards and no more: with average costing, the run must not add opening cards made
  // from lots.
  EXPECT_EQ(records("STCRD", {"DOCNUM"}).size(), 6u);
  EXPECT_EQ(records("STTAK", {"STKCOD"}).size(), 4u);
}

// The DOS journal's lines become voucher lines; each voucher gets one
// header from its first line, its state from the DOS status and the mode.
TEST_F(DosConvertTest, TheJournalRowBuildsOneHeaderPerVoucherInEitherMode) {
  // The two lines of JV0001 are separated by one of JV0002. A header written whenever the voucher
  // number changes would give JV0001 two of them. The second line also has another text and user,
  // which shows that the header is taken from the first.
  dosTable("GLJNL", "GLJNLIT", {{"JNLTYP", 'C', 2, 0, 0}, {"STATUS", 'C', 1, 0, 0}, {"USERID", 'C', 8, 0, 0}},
           {{{"VOUCHER", "JV0001"}, {"LINSEQ", "1"}, {"VOUDAT", "20260110"}, {"ACCNUM", "1100"},
             {"DESCRP", "Opening cash"}, {"CHGDAT", "20260111"}, {"JNLTYP", "03"}, {"STATUS", "2"},
             {"USERID", "SOMSAK"}},
            {{"VOUCHER", "JV0002"}, {"LINSEQ", "1"}, {"VOUDAT", "20260112"}, {"DESCRP", "Not posted"},
             {"JNLTYP", "01"}, {"STATUS", "0"}},
            {{"VOUCHER", "JV0001"}, {"LINSEQ", "2"}, {"VOUDAT", "20260110"}, {"ACCNUM", "3100"},
             {"DESCRP", "second line"}, {"JNLTYP", "03"}, {"STATUS", "2"}, {"USERID", "OTHER"}},
            {{"VOUCHER", "JV0003"}, {"LINSEQ", "1"}, {"JNLTYP", "02"}, {"STATUS", "3"}},
            {{"VOUCHER", "JV0004"}, {"LINSEQ", "1"}, {"JNLTYP", "02"}, {"STATUS", "6"}}});
  const ConvertRow* journal = nullptr;
  // The row is looked up by its table name, so the test does not depend on its place in the list.
  for (const ConvertRow* row = kDosConvertTable; row->table != nullptr; ++row)
    if (std::string(row->table) == "GLJNL") journal = row;
  ASSERT_NE(journal, nullptr);
  // DOS status '2' gives a cancelled, posted voucher in both modes. '0' and '3' arrive posted
  // outside audit mode and unposted within it, with '3' cancelled either way. '6' is posted in
  // both, and its line is marked as an adjustment in audit mode alone.
  const struct {
    bool audit;
    std::vector<std::string> headers;  // voucher|book|date|state|status|text|user|changed
    std::vector<std::string> lines;    // voucher|line|adjustment
  } cases[] = {
      {false,
       {"JV0001|03|20260110|C|P|Opening cash|SOMSAK|20260111", "JV0002|01|20260112|N|P|Not posted||",
        "JV0003|02||C|P|||", "JV0004|02||N|P|||"},
       {"JV0001|1|", "JV0002|1|", "JV0001|2|", "JV0003|1|", "JV0004|1|"}},
      {true,
       {"JV0001|03|20260110|C|P|Opening cash|SOMSAK|20260111", "JV0002|01|20260112|N|U|Not posted||",
        "JV0003|02||C|U|||", "JV0004|02||N|P|||"},
       {"JV0001|1|", "JV0002|1|", "JV0001|2|", "JV0003|1|", "JV0004|1|Y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.audit ? "audit mode" : "outside audit mode");
    // Sets the mode for the row and clears what the case before left. Both cases write to the same
    // target, so the exact lists expected also show that the second conversion replaces the
    // records of the first.
    ResetDosRun(c.audit);
    // As the run's end does: the journal's own tags back after the row's.
    installDictionary();
    ReindexAllTables(&db, nullptr);
    ASSERT_EQ(ConvertTable(&db, *journal, dos, nullptr), 0);
    CloseAllTables(&db);
    std::vector<std::string> headers, lines;
    for (const Row& h : records("GLJNL", {"VOUCHER", "JNLTYP", "VOUDAT", "DOCSTAT", "TRNSTAT", "DESCRP", "USERID",
                                          "CHGDAT"}))
      headers.push_back(h.at("VOUCHER") + "|" + h.at("JNLTYP") + "|" + h.at("VOUDAT") + "|" + h.at("DOCSTAT") + "|" +
                        h.at("TRNSTAT") + "|" + h.at("DESCRP") + "|" + h.at("USERID") + "|" + h.at("CHGDAT"));
    for (const Row& l : records("GLJNLIT", {"VOUCHER", "LINSEQ", "ADJFLAG"}))
      lines.push_back(l.at("VOUCHER") + "|" + l.at("LINSEQ") + "|" + l.at("ADJFLAG"));
    // Compared in record order, which must be the order in which the vouchers first appear in the
    // DOS journal.
    EXPECT_EQ(headers, c.headers);
    EXPECT_EQ(lines, c.lines);
  }
}

// Suppliers' and customers' balances after a run: the DOS opening balance
// and the documents of the year in the periods the DOS code table gives,
// cancelled documents left out, summed here by hand.
TEST_F(DosConvertTest, PartnerBalancesAfterARunAreTheSumsOfTheirDosRecords) {
  installDictionary();
  // Some documents are there to be left out of the balances: the cancelled RR0002 and IV0002, the
  // supplier note CN0002 of type 3, HP0001 with the record type 1, and RR0003 dated before the
  // year. RE0001 is dated last year too, but its other date lies in March 2026, so it counts once
  // the two are exchanged.
  dosCompany({
      {"ISINFO", {{{"THINAM", "DOS Co"}, {"COSMTD", "A"}, {"ONLINE", "Y"}}}},
      {"ISTAB", Periods2026()},
      {"APMAS", {{{"SUPCOD", "S1"}, {"BEGBAL", "100"}}, {{"SUPCOD", "S2"}}, {{"SUPCOD", "S3"}, {"BEGBAL", "40.25"}}}},
      {"APTRN",
       {{{"RECTYP", "3"}, {"DOCNUM", "RR0001"}, {"DOCDAT", "20260205"}, {"SUPCOD", "S1"}, {"NETAMT", "500"},
         {"TAX", "10"}, {"DOCSTAT", "0"}},
        {{"RECTYP", "3"}, {"DOCNUM", "RR0002"}, {"DOCDAT", "20260206"}, {"SUPCOD", "S1"}, {"NETAMT", "999"},
         {"DOCSTAT", "2"}},
        {{"RECTYP", "4"}, {"DOCNUM", "DN0001"}, {"DOCDAT", "20260301"}, {"SUPCOD", "S1"}, {"NETAMT", "50"},
         {"DNTYP", "1"}, {"DOCSTAT", "1"}},
        {{"RECTYP", "5"}, {"DOCNUM", "CN0001"}, {"DOCDAT", "20260302"}, {"SUPCOD", "S1"}, {"NETAMT", "30"},
         {"DNTYP", "1"}},
        {{"RECTYP", "5"}, {"DOCNUM", "CN0002"}, {"DOCDAT", "20260302"}, {"SUPCOD", "S1"}, {"NETAMT", "15"},
         {"DNTYP", "3"}},
        {{"RECTYP", "1"}, {"DOCNUM", "HP0001"}, {"DOCDAT", "20260303"}, {"SUPCOD", "S1"}, {"NETAMT", "70"}},
        {{"RECTYP", "9"}, {"DOCNUM", "PS0001"}, {"DOCDAT", "20260310"}, {"SUPCOD", "S1"}, {"NETAMT", "200"}},
        {{"RECTYP", "3"}, {"DOCNUM", "RR0003"}, {"DOCDAT", "20251220"}, {"SUPCOD", "S3"}, {"NETAMT", "60"}}}},
      {"ARMAS", {{{"CUSCOD", "C1"}, {"BEGBAL", "250.50"}}, {{"CUSCOD", "C2"}, {"BEGBAL", "-12"}}}},
      {"ARTRN",
       {{{"RECTYP", "3"}, {"DOCNUM", "IV0001"}, {"DOCDAT", "20260115"}, {"CUSCOD", "C1"}, {"NETAMT", "1000"},
         {"TAX", "20"}, {"DOCSTAT", "1"}},
        {{"RECTYP", "3"}, {"DOCNUM", "IV0002"}, {"DOCDAT", "20260116"}, {"CUSCOD", "C1"}, {"NETAMT", "400"},
         {"DOCSTAT", "2"}},
        {{"RECTYP", "5"}, {"DOCNUM", "SR0001"}, {"DOCDAT", "20260120"}, {"CUSCOD", "C1"}, {"NETAMT", "100"},
         {"DNTYP", "2"}},
        {{"RECTYP", "9"}, {"DOCNUM", "RE0001"}, {"DOCDAT", "20251231"}, {"DUEDAT", "20260315"}, {"CUSCOD", "C1"},
         {"NETAMT", "300"}, {"ADVAMT", "5"}},
        {{"RECTYP", "4"}, {"DOCNUM", "DR0001"}, {"DOCDAT", "20260401"}, {"CUSCOD", "C2"}, {"NETAMT", "12"},
         {"DNTYP", "1"}}}},
  });
  TestHost host(&db);
  ASSERT_EQ(run(host), 0) << ::testing::PrintToString(host.lines) << ::testing::PrintToString(messages.numbers());
  // S1 comes to 100 + 490 + 50 - 30 - 200 = 410. The tax of 10 is taken off the supplier's
  // document, while the 20 on the customer's IV0001 is not: C1 comes to 250.50 + 1000 - 100 - 305
  // = 845.50. The balances of S2 and C2 are both 0, one because nothing happened and the other
  // because -12 and 12 cancel out.
  const struct {
    const char* table;
    const char* key;
    const char* code;
    double balance;
    const char* sum;
  } cases[] = {
      {"APMAS", "SUPCOD", "S1", 100 + (500 - 10) + 50 - 30 - 200, "opening, credit less tax, notes, payment"},
      {"APMAS", "SUPCOD", "S2", 0, "nothing"},
      {"APMAS", "SUPCOD", "S3", 40.25, "a document of last year is in the opening"},
      {"ARMAS", "CUSCOD", "C1", 250.50 + 1000 - 100 - (300 + 5), "opening, credit sale, note, receipt with deposit"},
      {"ARMAS", "CUSCOD", "C2", -12 + 12, "a debit note over a credit opening"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + ": " + c.sum);
    // Starts at a value no case expects, so a partner missing from the table cannot pass for one
    // with a balance of zero.
    double balance = -1;
    int found = 0;
    for (const Row& r : records(c.table, {c.key, "BALANCE"}))
      if (r.at(c.key) == c.code) {
        balance = r.at("BALANCE").empty() ? 0.0 : std::stod(r.at("BALANCE"));
        ++found;
      }
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(balance, c.balance, 0.005);
  }
  // The receipt's dates trade places: the date received becomes its date.
  for (const Row& r : records("ARTRN", {"DOCNUM", "DOCDAT", "DUEDAT"}))
    if (r.at("DOCNUM") == "RE0001") EXPECT_EQ(r.at("DOCDAT") + "|" + r.at("DUEDAT"), "20260315|20251231");
}


// Cancel pressed while a row is being converted: the row is finished, the
// run stops before the next with 2723, the tables already converted are
// whole and found through their indexes, the later ones untouched.
TEST_F(DosConvertTest, ACancelDuringARowFinishesItAndLeavesEveryTableWholeAndIndexed) {
  installDictionary();
  dosCompany({{"ISINFO", {{{"THINAM", "DOS Co"}, {"COSMTD", "A"}, {"ONLINE", "Y"}}}},
              {"ISTAB", Periods2026()},
              {"APMAS", {{{"SUPCOD", "S1"}, {"BEGBAL", "10"}}, {{"SUPCOD", "S2"}}}},
              {"ARMAS", {{{"CUSCOD", "C1"}, {"BEGBAL", "20"}}, {{"CUSCOD", "C2"}}, {{"CUSCOD", "C3"}}}},
              {"STMAS", {{{"STKCOD", "DOSITEM"}, {"STKTYP", "1"}}}}});
  appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "KEPT"}, {"STKTYP", "1"}});
  // Records added by the setup are brought into the indexes first, so the searches at the end
  // start from a target that was in order.
  ASSERT_EQ(ReindexAllTables(&db, nullptr), 0);
  TestHost host(&db);
  // The shared flag the progress window's check reads, set as the
  // customers' row starts on its records.
  host.onLine = [](const std::string& text) {
    // The customers' row announces its DOS file when it starts, and the flag set at that moment is
    // seen at the next check for a cancel. The row is therefore already under way when the cancel
    // arrives.
    if (text.find("armas.dbf") != std::string::npos) SetProgressCancelFlag(1);
  };
  EXPECT_EQ(run(host), kMsgConversionStopped);
  // The flag is shared by the whole process and would stop the next test's run if it stayed set.
  SetProgressCancelFlag(0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgConversionStopped});

  // The balance tables APBAL and ARBAL are filled along with their partners' rows, so they must be
  // complete and indexed as well. KEPT still being there and DOSITEM missing shows that the stock
  // row had not started.
  const struct {
    const char* table;
    const char* code;
    bool found;
  } cases[] = {{"APMAS", "S1", true},  {"APMAS", "S2", true},      {"APBAL", "S1", true}, {"ARMAS", "C1", true},
               {"ARMAS", "C3", true},  {"ARBAL", "C3", true},      {"STMAS", "KEPT", true},
               {"STMAS", "DOSITEM", false}};
  for (const auto& c : cases)
    EXPECT_EQ(foundByTag(c.table, c.code), c.found) << c.table << " " << c.code;
  EXPECT_EQ(records("ARMAS", {"CUSCOD"}).size(), 3u) << "the row in progress finished";
  EXPECT_EQ(records("ARBAL", {"CUSCOD"}).size(), 3u);
  EXPECT_EQ(records("STMAS", {"STKCOD"}).size(), 1u) << "the next row not begun";
}

// The index rebuild after the rows did not finish (cancelled, a table
// failed): the run stops there with its message, the balances, stock and
// ledger are not recalculated over stale indexes, and the rebuild is not
// asked for a second time.
TEST_F(DosConvertTest, AnUnfinishedIndexRebuildStopsTheRunBeforeTheRecalculations) {
  installDictionary();
  dosCompany({{"ISINFO", {{{"THINAM", "DOS Co"}, {"COSMTD", "A"}, {"ONLINE", "Y"}}}},
              {"ISTAB", Periods2026()},
              {"APMAS", {{{"SUPCOD", "S1"}, {"BEGBAL", "100"}}}},
              {"ARMAS", {{{"CUSCOD", "C1"}, {"BEGBAL", "20"}}}}});
  const struct {
    const char* name;
    bool finishes;
    int rc;
  } cases[] = {{"rebuild finished", true, 0}, {"rebuild cancelled or failed", false, kMsgDosNotReindexed}};
  // Both cases run on the same company, one after the other. Messages are cleared and the host is
  // new each time, so the lines and the count of rebuilds belong to one run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.boxes.clear();
    TestHost host(&db);
    host.rebuildFinishes = c.finishes;
    ASSERT_EQ(run(host), c.rc) << ::testing::PrintToString(host.lines);
    // One rebuild in either case: a refusal is not followed by a second attempt.
    EXPECT_EQ(host.rebuilds, 1);
    ASSERT_FALSE(messages.numbers().empty());
    EXPECT_EQ(messages.numbers().back(), c.finishes ? kMsgConversionFinished : kMsgDosNotReindexed);
    // Each recalculation announces itself with its message's text, so the progress lines show
    // which of them ran. All five must appear after a finished rebuild, and none of them after an
    // unfinished one.
    for (int step : {kMsgApRecalc, kMsgArRecalc, kMsgStockRecalc, kMsgDepreciationRepost, kMsgLedgerRebuild}) {
      const std::string text = MessageText(MessageFileKind::Application, step);
      const bool shown = std::find(host.lines.begin(), host.lines.end(), text) != host.lines.end();
      EXPECT_EQ(shown, c.finishes) << step;
    }
    EXPECT_TRUE(foundByTag("APMAS", "S1")) << "the rows stay converted";
  }
}

// The ledger's period totals after a run: the DOS journal's lines summed
// here per account, side and month, over the vouchers that count (posted,
// not cancelled; in audit mode a DOS status '0' arrives unposted).
TEST_F(DosConvertTest, LedgerTotalsAfterARunAreTheSumsOfTheDosJournal) {
  installDictionary();
  // Made before dosCompany, which would otherwise create GLACC from the program's layout with the
  // extra fields. This one has no columns for last year's balances, so the totals checked below
  // come from the journal.
  dosTable("GLACC", "",
           {{"ACCNUM", 'C', 15, 0, 0}, {"DEPCOD", 'C', 4, 0, 0}, {"ACCNAM", 'C', 50, 0, 0}, {"GROUP", 'C', 1, 0, 0},
            {"ACCTYP", 'C', 1, 0, 0}, {"NATURE", 'C', 1, 0, 0}, {"BEGCUR", 'N', 15, 2, 0}},
           {{{"ACCNUM", "1100"}, {"ACCNAM", "Cash"}, {"GROUP", "1"}, {"ACCTYP", "0"}, {"NATURE", "0"}},
            {{"ACCNUM", "4100"}, {"ACCNAM", "Sales"}, {"GROUP", "4"}, {"ACCTYP", "0"}, {"NATURE", "1"}}});
  struct Line {
    const char* voucher;
    const char* date;
    const char* status;
    const char* account;
    char side;
    double amount;
  };
  // Each voucher has a debit line ('0') and a credit line ('1') of the same amount. JV0003 is
  // cancelled, JV0002 counts outside audit mode alone, and JV0004 books the other way round in
  // May, so a mix-up of sides or periods changes the totals.
  const Line journal[] = {
      {"JV0001", "20260210", "1", "1100", '0', 300},   {"JV0001", "20260210", "1", "4100", '1', 300},
      {"JV0002", "20260220", "0", "1100", '0', 45.5},  {"JV0002", "20260220", "0", "4100", '1', 45.5},
      {"JV0003", "20260225", "2", "1100", '0', 1000},  {"JV0003", "20260225", "2", "4100", '1', 1000},
      {"JV0004", "20260503", "1", "4100", '0', 20},    {"JV0004", "20260503", "1", "1100", '1', 20},
  };
  std::vector<Row> lines;
  int seq = 0;
  for (const Line& l : journal) {
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.2f", l.amount);
    // The remainder makes the line number alternate between 2 and 1, which gives the two lines of
    // a voucher different keys.
    lines.push_back({{"VOUCHER", l.voucher}, {"LINSEQ", std::to_string(++seq % 2 + 1)}, {"VOUDAT", l.date},
                     {"ACCNUM", l.account}, {"SIDE", std::string(1, l.side)}, {"AMOUNT", amount},
                     {"JNLTYP", "01"}, {"STATUS", l.status}});
  }
  dosCompany({{"ISINFO", {{{"THINAM", "DOS Co"}, {"COSMTD", "A"}, {"ONLINE", "Y"}}}},
              {"ISTAB", Periods2026()},
              {"GLJNL", lines}});

  // The second run converts into the company the first one filled, and the host agrees to empty
  // it. Totals left over from the first run would show up as sums that are too high.
  for (const bool audit : {false, true}) {
    SCOPED_TRACE(audit ? "audit mode" : "outside audit mode");
    SetAuditMode(audit);
    TestHost host(&db);
    const int rc = run(host);
    // The mode is global, so it is switched back before the assertion, which leaves the test at
    // once when it fails.
    SetAuditMode(false);
    ASSERT_EQ(rc, 0) << ::testing::PrintToString(host.lines) << ::testing::PrintToString(messages.numbers());
    // The test's own sums: account -> "D" or "C" + period -> total.
    std::map<std::string, std::map<std::string, double>> want;
    for (const Line& l : journal) {
      const char s = l.status[0];
      // Cancelled vouchers, '2' and '3', never count, and those with '0' do not count in audit
      // mode. For account 1100 the February debit is 300 + 45.50 = 345.50 outside audit mode and
      // 300 within it.
      if (s == '2' || s == '3' || (audit && s == '0')) continue;
      // The month is taken from the fifth and sixth characters of the date, and serves as the
      // period number because the periods above are the calendar months of 2026.
      const int month = std::atoi(std::string(l.date + 4, 2).c_str());
      want[l.account][(l.side == '0' ? "DEBIT" : "CREDIT") + std::to_string(month)] += l.amount;
    }
    Writer w;
    w.cb.autoOpen = 0;
    DATA4* bal = w.open(data() + "/GLBAL.DBF");
    ASSERT_NE(bal, nullptr);
    int accounts = 0;
    for (long r = 1; r <= d4recCount(bal); ++r) {
      if (d4go(bal, r) != 0 || d4deleted(bal)) continue;
      std::string account = f4str(d4field(bal, "ACCNUM"));
      account.erase(account.find_last_not_of(' ') + 1);
      SCOPED_TRACE(account);
      ++accounts;
      for (int period = 1; period <= 12; ++period)
        for (const char* side : {"DEBIT", "CREDIT"}) {
          const std::string field = side + std::to_string(period);
          // Looking up a total that was never summed creates it as 0, so all 24 fields of an
          // account are compared and an amount in the wrong period or on the wrong side is found
          // too.
          EXPECT_NEAR(f4double(d4field(bal, field.c_str())), want[account][field], 0.005) << field;
        }
    }
    // Makes sure both accounts had a balance record; without this, an empty table would pass the
    // loop above unchecked.
    EXPECT_EQ(accounts, 2);
  }
}

}  // namespace
}  // namespace qvtest
