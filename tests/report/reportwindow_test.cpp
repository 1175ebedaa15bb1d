// The report window's rules without its window: family and scope screen by
// report id, the title of a row, how a row prints, the register file
// names, the run object's hooks and the files a run removes.
#include "report/reportwindow.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <set>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/cp874literal.h"
#include "report/scopereport.h"
#include "report/standardreports.h"
#include "base/resources.h"
#include "report/scopecallbacks.h"
#include "support/callback_names.h"
#include "support/tempdir.h"

namespace {

// Walks the report table up to its end mark, a row with a negative level, and returns the first
// row with this key. An unknown key gives null, so check the result before dereferencing it.
const ReportRow* Row(const char* key) {
  // A row may have no key, and strcmp must not be handed a null pointer, hence the test in front
  // of it.
  for (ReportRow* r = ReportTableRows(); r->level >= 0; ++r)
    if (r->key != nullptr && std::strcmp(r->key, key) == 0) return r;
  return nullptr;
}

// The ids sit on both edges of each range, so a boundary moved by one fails here: 6199 is still
// payables with APREP, 6200 is already receivables with ARREP.
TEST(ReportWindowRules, FamilyAndScreenFollowTheReportId) {
  struct Case {
    int id;
    ReportFamily family;
    const char* screen;
  } cases[] = {
      {6100, ReportFamily::kPayables, "APREP"},    {6199, ReportFamily::kPayables, "APREP"},
      {6200, ReportFamily::kReceivables, "ARREP"}, {6399, ReportFamily::kReceivables, "ARREP"},
      {6400, ReportFamily::kStock, "STREP"},       {6499, ReportFamily::kStock, "STREP"},
      {6500, ReportFamily::kLedger, "GLRP"},       {6549, ReportFamily::kLedger, "GLRP"},
      // The first fixed-asset id shares the ledger's screen.
      {6550, ReportFamily::kFixedAssets, "GLRP"},  {6551, ReportFamily::kFixedAssets, "FAREP"},
      {6599, ReportFamily::kFixedAssets, "FAREP"}, {6600, ReportFamily::kReceivables, "ISREP"},
      {6699, ReportFamily::kReceivables, "ISREP"}, {6700, ReportFamily::kReceivables, "NONE.scn"},
      {9999, ReportFamily::kReceivables, "NONE.scn"},
  };
  // Family and screen are checked apart because neither follows from the other: 6600 is in the
  // receivables family like 6399, yet it loads ISREP and not ARREP.
  for (const Case& c : cases) {
    EXPECT_EQ(ReportFamilyOf(c.id), c.family) << c.id;
    EXPECT_STREQ(ScopeScreenName(c.id), c.screen) << c.id;
  }
}

// A joined title carries one number, the row's own: 111 stands in front of the group's words, then
// a slash and the row's words. The last argument picks the English captions when true and the Thai
// ones when false.
TEST(ReportWindowRules, TitleJoinsTheGroupAndTheRowUnlessTheRowIsHighOrUnderANineGroup) {
  const ReportRow* sortByNumber = Row(QV_CP874("ร/ง111"));
  const ReportRow* deposits = Row(QV_CP874("ร/ง11"));
  ASSERT_NE(sortByNumber, nullptr);
  ASSERT_NE(deposits, nullptr);
  EXPECT_EQ(ScopeReportTitle(*sortByNumber, deposits, true), "111. Deposit Receipts / Sort by Number");
  EXPECT_EQ(ScopeReportTitle(*sortByNumber, deposits, false),
            std::string(QV_CP874("111. ใบรับเงินมัดจำ / เรียงตามเลขที่เอกสาร")));
  // Level 1: the row's own caption only.
  const ReportRow* statements = Row(QV_CP874("ร/ง59"));
  ASSERT_NE(statements, nullptr);
  EXPECT_EQ(ScopeReportTitle(*statements, Row(QV_CP874("ร/ง5")), true), "59. Financial Statements");
  // Under a group whose English caption begins with "9".
  ReportRow nine = *deposits;
  // The group is a copy, so changing its caption leaves the shared report table as it was for the
  // other tests. With the "9" in front the group's words drop out and the row's caption stands
  // alone.
  nine.english = "9. Others";
  EXPECT_EQ(ScopeReportTitle(*sortByNumber, &nine, true), "111. Sort by Number");
}

// The printer belongs to the single row and not to its group: key 59 prints as a statement, while
// 5A41, which also begins with 5, goes through a template.
TEST(ReportWindowRules, RowsPrintThroughTheirOwnPrinters) {
  struct Case {
    const char* key;
    RowPrint print;
  } cases[] = {
      {QV_CP874("ร/ง111"), RowPrint::kTemplate},     {QV_CP874("ร/ง59"), RowPrint::kStatement},
      {QV_CP874("ร/ง6114"), RowPrint::kVatRegister}, {QV_CP874("ร/ง621"), RowPrint::kWhtRegister},
      {QV_CP874("ร/ง5A41"), RowPrint::kTemplate},
  };
  for (const Case& c : cases) {
    const ReportRow* row = Row(c.key);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(RowPrintOf(*row), c.print);
  }
  // Built by hand, as this row is not looked up in the table. Its report id 6230 lies in the
  // receivables range, but the row must still be taken for a user report.
  ReportRow user{QV_CP874("ร/ง91MYREP"), 3, "MYREP", "MYREP", 6230, "ar_trnai", "MYREP", nullptr, nullptr, {}};
  EXPECT_EQ(RowPrintOf(user), RowPrint::kUserReport);
  // The whole key decides: 6114 clears the month and its neighbour 6113 does not, so a test on the
  // prefix 611 would be too wide.
  EXPECT_TRUE(ClearsVatMonth(QV_CP874("ร/ง6114")));
  EXPECT_TRUE(ClearsVatMonth(QV_CP874("ร/ง6124")));
  EXPECT_FALSE(ClearsVatMonth(QV_CP874("ร/ง6113")));
}

// The name ends at the first comma or blank and the number after it is the variant, 0 when there
// is none. The side is the character in front of the dot: "P" for ISVATP.RF?, a blank when the dot
// comes first, and an empty string when there is no dot at all.
TEST(ReportWindowRules, RegisterTemplateificationsGiveNameVariantSideAndFile) {
  struct Case {
    const char* entry;
    const char* name;
    int variant;
    const char* side;
  } cases[] = {
      {"ISVATP.RF?, 4", "ISVATP.RF?", 4, "P"},
      {"ISVATS.RF? 2", "ISVATS.RF?", 2, "S"},
      {"ISVATS.RF?", "ISVATS.RF?", 0, "S"},
      {".RF?, 1", ".RF?", 1, " "},
      {"ISV", "ISV", 0, ""},
  };
  for (const Case& c : cases) {
    const RegisterTemplate entry = ParseRegisterTemplate(c.entry);
    EXPECT_EQ(entry.name, c.name) << c.entry;
    EXPECT_EQ(entry.variant, c.variant) << c.entry;
    // The side is asked of the raw entry and not of the parsed name, so the function has to cope
    // with the variant behind the name itself.
    EXPECT_EQ(VatRegisterSide(c.entry), c.side) << c.entry;
  }
  // Only the first word of the code enters the file name. Blanks, a carriage return and whatever
  // follows them are cut, so "S53 XYZ" and "S53 " give the same file.
  EXPECT_EQ(WhtRegisterFileName("S53 ", ".RF?"), "ISTXS53.RF?");
  EXPECT_EQ(WhtRegisterFileName("S3\r ", ".RF?"), "ISTXS3.RF?");
  EXPECT_EQ(WhtRegisterFileName("S53 XYZ", ".RF?"), "ISTXS53.RF?");
}

TEST(ReportWindowRules, StandardReportsTakeTheirRightsByTemplate) {
  const ReportRow* row = Row(QV_CP874("ร/ง111"));
  ASSERT_NE(row, nullptr);
  // The rights name is in lower case here, while the standard report table further down holds the
  // same template as ARTRNAIN.
  EXPECT_EQ(ReportRightsName(*row), "artrnain");
}

// Counts its destructions in a static member, because the count has to be read after the object is
// gone. The inherited constructors let the factory pass its four arguments straight on.
class CountingReport : public CScopeReport {
 public:
  using CScopeReport::CScopeReport;
  // With override the compiler refuses this class unless the base destructor is virtual, which
  // deletion through a CScopeReport pointer depends on.
  ~CountingReport() override { ++destroyed; }
  static int destroyed;
};
int CountingReport::destroyed = 0;

// The order matters: the plain object is checked before a factory is set, and what the test
// registers is taken back before it ends, since these hooks outlive it.
TEST(ScopeReportHooks, TheFactoryMakesTheRunObjectAndTheDefaultIsPlain) {
  auto plain = MakeScopeReport(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->reportWindow, 0);
  EXPECT_GT(plain->ageDay, 0);
  EXPECT_EQ(plain->stockAgeDay, plain->ageDay);
  SetScopeReportFactory([](CQVData* db, const unsigned char* rights, void* owner, const RwtCallback* callbacks) {
    return std::make_unique<CountingReport>(db, rights, owner, callbacks);
  });
  // Starts from zero again, so the count also holds when the test is repeated in one process.
  CountingReport::destroyed = 0;
  {
    // The inner block ends the object's life, so the destructor has run by the time the counter is
    // read.
    std::unique_ptr<CScopeReport> made = MakeScopeReport(nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(dynamic_cast<CountingReport*>(made.get()), nullptr);
  }
  // Destroyed through the window's pointer as the catalogue's own class.
  EXPECT_EQ(CountingReport::destroyed, 1);
  SetScopeReportFactory(nullptr);

  // Static, because the registry hands back this very address and not a copy; the table must live
  // as long as it is registered.
  static const RwtCallback table[] = {{nullptr, nullptr}};
  RegisterReportFamilyTable(ReportFamily::kStock, table);
  EXPECT_EQ(ReportFamilyTable(ReportFamily::kStock), table);
  EXPECT_EQ(ReportFamilyTable(ReportFamily::kLedger), nullptr);
  RegisterReportFamilyTable(ReportFamily::kStock, nullptr);
  // These are the values with nothing installed: form number 1 for both registers and no printers.
  // A test that sets one of them has to put it back, or this one fails.
  EXPECT_EQ(VatRegisterFormNumber(), 1);
  EXPECT_EQ(WhtRegisterFormNumber(), 1);
  EXPECT_FALSE(GlStatementPrinter());
  EXPECT_FALSE(VatRegisterPrinter());
  EXPECT_FALSE(WhtRegisterPrinter());
}

TEST(ScopeReportHooks, ARunRemovesOnlyTheFilesItMade) {
  qvtest::TempDir dir;
  const std::string base = dir.path() + "/TMP12";
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // on disk before the run removes them.
  for (const char* name : {"TMP12.DBF", "TMP12.CDX", "TMP123.DBF", "TMP12A.TXT", "TMP12.OUT"})
    std::ofstream(dir.path() + "/" + name) << "x";
  CScopeReport report(nullptr, nullptr, nullptr, nullptr);
  report.SetOutputFile(base);
  report.AddRunFile(dir.path() + "/TMP12.OUT");
  // Three are counted: the .DBF and .CDX with exactly the base name, and the .OUT file that was
  // added by hand. The base is compared as a whole name, so TMP123 and TMP12A do not match TMP12.
  EXPECT_EQ(report.RemoveRunFiles(), 3);
  EXPECT_TRUE(report.OutputFile().empty());
  for (const char* gone : {"TMP12.DBF", "TMP12.CDX", "TMP12.OUT"})
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/" + gone)) << gone;
  // Another user's table of a longer name and other files stay.
  for (const char* kept : {"TMP123.DBF", "TMP12A.TXT"})
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/" + kept)) << kept;
  // The first call also cleared the output name, so a second call finds nothing to do.
  EXPECT_EQ(report.RemoveRunFiles(), 0);
}

// Field names of a screen file's [Field] lines.
std::set<std::string> ScreenFields(const std::filesystem::path& path) {
  std::set<std::string> names;
  // A file that cannot be opened gives an empty set and no error.
  std::ifstream in(path);
  std::string line;
  bool fields = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '*') continue;
    if (line[0] == '[') {
      // Matches only at the start of the line. Any other bracketed heading switches collecting off
      // until the next [Field].
      fields = line.rfind("[Field]", 0) == 0;
      continue;
    }
    // The name is the text before the first comma; without a comma find gives npos and the whole
    // line is taken.
    if (fields) names.insert(line.substr(0, line.find(',')));
  }
  return names;
}

// NONE.scn keeps the spelling that ScopeScreenName returns, which counts where file names are case
// sensitive.
const char* const kScopeScreens[] = {"APREP.SCN", "ARREP.SCN", "STREP.SCN", "GLRP.SCN",
                                     "FAREP.SCN", "ISREP.SCN", "NONE.scn"};

TEST(ScopeContent, EveryCallbackOfTheScopeScreensIsInTheScopeTable) {
  const std::set<std::string> table(std::begin(kScopeCallbackNames), std::end(kScopeCallbackNames));
  for (const char* language : {"THAI", "ENG"})
    for (const char* screen : kScopeScreens) {
      const auto path = std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / language / screen;
      // Checked first, because two missing files would both give empty field sets and compare as
      // equal.
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      for (const qvtest::NameUse& use : qvtest::CallbackNames(path))
        EXPECT_EQ(table.count(use.name), 1u) << language << "/" << use.where << " " << use.name;
      // Both languages give the same fields.
      EXPECT_EQ(ScreenFields(path),
                ScreenFields(std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / "ENG" / screen))
          << language << "/" << screen;
    }
}

TEST(ScopeContent, EveryScopeDialogPlacesOnlyFieldsOfTheScreenItsReportLoads) {
  // The flag says whether the dialog carries all four common fields, PAGE1, PAGE2, LINE and TXT7.
  struct Dialog {
    int id;
    bool commonBlock;
  } dialogs[] = {{6100, false}, {6201, true}, {6230, true}, {6405, true}, {6514, true},
                 {6515, false}, {6551, true}, {6552, true}, {6553, true}, {6554, true}, {6555, true},
                 {6556, true},  {6601, true}, {6602, true}, {6501, true}, {6502, true}, {6503, true},
                 {6504, true},  {6505, true}, {6506, true}, {6507, true}, {6508, true}, {6510, true},
                 {6511, true},  {6512, true}, {6513, true}, {6401, true}, {6402, true}, {6403, true},
                 {6404, true},  {6406, true}, {6407, true}, {6408, true}, {6409, true}, {6410, true},
                 {6411, true},  {6412, true}, {6413, true}, {6414, true}, {6416, true}, {6417, true},
                 {6418, true},  {6421, true}, {6422, true}, {6423, true}, {6424, true}, {6425, true},
                 {6426, true},  {6427, true}, {6433, true}, {6415, true}, {6419, true}, {6420, true},
                 {6428, true},  {6429, true}, {6430, true}, {6431, true}, {6432, true}};
  for (const char* folder : {"/resources/ui/THAI", "/lngpack/ENG"}) {
    ResourceSet set;
    ASSERT_TRUE(set.LoadFolder(std::string(QV_SOURCE_DIR) + folder));
    for (const Dialog& d : dialogs) {
      const DialogTemplate* dialog = set.FindDialog(d.id);
      ASSERT_NE(dialog, nullptr) << folder << " " << d.id;
      std::string screen = ScopeScreenName(d.id);
      // ScopeScreenName gives most screens without an extension: APREP becomes APREP.SCN, while
      // NONE.scn already has its dot and stays.
      if (screen.find('.') == std::string::npos) screen += ".SCN";
      const std::set<std::string> fields =
          ScreenFields(std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / "ENG" / screen);
      std::set<std::string> placed;
      for (const DialogControl& c : dialog->controls) {
        // Only controls the user can tab to, other than buttons, stand for screen fields; labels
        // and the like are passed over.
        if (!c.HasStyle("tabstop") || c.kind == ControlKind::Button) continue;
        // The field name follows the first comma of the control's text. Without a comma the whole
        // text is the name.
        std::string name = c.text.substr(c.text.find(',') == std::string::npos ? 0 : c.text.find(',') + 1);
        placed.insert(name);
        EXPECT_EQ(fields.count(name), 1u) << folder << " " << d.id << " " << name << " not in " << screen;
      }
      // Dialog 6515 is the exception: it has no common block but does carry TXT7, so there the
      // count is 1 for TXT7 and 0 for the other three.
      for (const char* common : {"PAGE1", "PAGE2", "LINE", "TXT7"})
        EXPECT_EQ(placed.count(common), d.commonBlock ? 1u : (d.id == 6515 && std::string(common) == "TXT7" ? 1u : 0u))
            << folder << " " << d.id << " " << common;
    }
  }
}

// Every receivables report row has its scope form in both languages, inside
// its size, with the fields of the receivables screen only and the common
// block.
TEST(ScopeContent, EveryReceivablesRowHasItsScopeDialog) {
  const std::set<std::string> fields =
      ScreenFields(std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / "ENG" / "ARREP.SCN");
  for (const char* folder : {"/resources/ui/THAI", "/lngpack/ENG"}) {
    ResourceSet set;
    ASSERT_TRUE(set.LoadFolder(std::string(QV_SOURCE_DIR) + folder));
    for (const ReportRow* r = ReportTableRows(); r->level >= 0; ++r) {
      // Group rows and ids outside 6201 to 6299 are skipped. The report id is also the id of the
      // dialog looked up next.
      if (!r->isReport() || r->type < 6201 || r->type > 6299) continue;
      const DialogTemplate* dialog = set.FindDialog(r->type);
      ASSERT_NE(dialog, nullptr) << folder << " " << r->type;
      std::set<std::string> placed;
      for (const DialogControl& c : dialog->controls) {
        // Inside the form, so nothing is cut off.
        EXPECT_LE(c.x + c.width, dialog->width) << folder << " " << r->type << " " << c.text;
        EXPECT_LE(c.y + c.height, dialog->height) << folder << " " << r->type << " " << c.text;
        // This filter comes after the size checks, so labels and buttons must fit inside the form
        // too.
        if (!c.HasStyle("tabstop") || c.kind == ControlKind::Button) continue;
        const std::string name = c.text.substr(c.text.find(',') == std::string::npos ? 0 : c.text.find(',') + 1);
        placed.insert(name);
        EXPECT_EQ(fields.count(name), 1u) << folder << " " << r->type << " " << name;
      }
      for (const char* common : {"PAGE1", "PAGE2", "LINE", "TXT7"})
        EXPECT_EQ(placed.count(common), 1u) << folder << " " << r->type << " " << common;
    }
  }
}

}  // namespace

namespace {

TEST(StandardReportTable, HoldsOneRecordPerTemplateOfTheReportTableAfterInstallation) {
  qvtest::TempDir dir;
  // The installation writes into a copy, so the built table stays unchanged for other users. The
  // index file has to come along with its table.
  std::filesystem::copy_file(std::string(QV_BINARY_DIR) + "/schema-tables/ISREPORT.DBF", dir.file("ISREPORT.DBF"));
  std::filesystem::copy_file(std::string(QV_BINARY_DIR) + "/schema-tables/ISREPORT.CDX", dir.file("ISREPORT.CDX"));
  // argv needs writable characters, so the path is kept in a string that outlives both calls.
  std::string program = dir.path();
  char name[] = "qvreptab";
  char* argv[] = {name, program.data()};
  ASSERT_EQ(StandardReportTableMain(2, argv), 0);
  // Again: nothing doubles.
  ASSERT_EQ(StandardReportTableMain(2, argv), 0);

  std::set<std::string> templates;
  for (const ReportRow* r = ReportTableRows(); r->level >= 0; ++r) {
    // Names with a question mark, comma or dot are register entries such as "ISVATP.RF?, 4" and
    // not single templates. The null test must come before strpbrk.
    if (!r->isReport() || r->templateName == nullptr || std::strpbrk(r->templateName, "?,.") != nullptr) continue;
    std::string code = r->templateName;
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    templates.insert(code);
  }
  // Guards the comparisons below, which would also pass if both sides were empty.
  ASSERT_GT(templates.size(), 250u);

  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, dir.file("ISREPORT").c_str());
  ASSERT_NE(d, nullptr);
  std::set<std::string> codes;
  long records = 0;
  std::string sortByNumber;
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    // Records are counted apart from the set of codes, since a set would hide a doubled record.
    ++records;
    std::string code = f4str(d4field(d, "FNAME"));
    // Character fields are padded with blanks. For an all blank field find_last_not_of gives npos,
    // npos + 1 is 0, and the whole string is erased.
    code.erase(code.find_last_not_of(' ') + 1);
    codes.insert(code);
    if (code == "ARTRNAIN") {
      sortByNumber = f4str(d4field(d, "DESCENG"));
      sortByNumber.erase(sortByNumber.find_last_not_of(' ') + 1);
      std::string name = f4str(d4field(d, "REPID"));
      EXPECT_EQ(name.substr(0, name.find(' ')), "ar_trnai");
      std::string thai = f4str(d4field(d, "DESC"));
      EXPECT_EQ(thai.substr(0, thai.find_last_not_of(' ') + 1), QV_CP874("ใบรับเงินมัดจำ / เรียงตามเลขที่เอกสาร"));
    }
  }
  d4close(d);
  code4initUndo(&cb);
  EXPECT_EQ(records, static_cast<long>(templates.size()));
  EXPECT_EQ(codes, templates);
  // The description is the joined title without its leading number "111. ".
  EXPECT_EQ(sortByNumber, "Deposit Receipts / Sort by Number");
  EXPECT_EQ(StandardReports().size(), templates.size());
}

}  // namespace
