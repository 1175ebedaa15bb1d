// The user report generator over a small company: creation from a source
// typed in its sub-screen (a standard report, a user report, a register
// report whose template the data folder holds under its identifier), the
// save of an edit that renames the template and moves the rights, the
// deletion that keeps the template, the source check and select lists, the
// standard reports' own index, and two users creating one code.
#include "reports/isrepgen.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/cp874literal.h"
#include "data/company.h"
#include "data/company_fixture.h"
#include "data/recordlock.h"
#include "forms/screendef.h"
#include "forms/sharedlists.h"
#include "qvtable_isrep.h"
#include "qvtable_isreport.h"
#include "reports/catalogue_runner.h"
#include "support/processes.h"

namespace {

using qvtest::CompanyFixture;

// The FILENAME under which the rights to user reports are stored; SUBMOD then names the single
// report. Rights with another FILENAME belong elsewhere, even when SUBMOD is the same.
const char* const kReportModule = QV_CP874("ร/ง91");

// A form that tells the last key the user pressed, over the fixture's db.
class KeyForm : public FormScreen {
 public:
  // The list callbacks ask the form which key called them, so a test sets key before it calls one.
  int GetLastKey() const override { return key; }
  int key = 0;
};

// What the list "picks": the record of code in the listed table.
std::string g_pick;
// Notes the lookup names asked for, so that a test can check which list was opened.
std::vector<std::string> g_lists;
// Stands in for the list window. Answer 1 means picked and leaves the table on the chosen record,
// where the caller reads it; 0 means cancelled, which is what an empty g_pick gives. ISREPSLX
// picks from the standard reports, any other lookup from the user reports.
int PickingList(const char* lookup, CallbackCall& call) {
  g_lists.emplace_back(lookup);
  if (g_pick.empty()) return 0;
  DATA4* table = std::string(lookup) == "ISREPSLX" ? UseISREPORT(*call.form->db) : UseISREP(*call.form->db);
  d4tagSelect(table, d4tag(table, std::string(lookup) == "ISREPSLX" ? "ISREPORT1" : "ISREP1"));
  // The key is filled to the 8 characters of the code, because CodeBase takes a shorter key as a
  // match on its beginning: "VATSALE" becomes "VATSALE ".
  std::string key = g_pick;
  key.resize(8, ' ');
  return d4seek(table, key.c_str()) == 0 ? 1 : 0;
}

// Calls the generator's functions without a window: creating() plays the sub-screen, PickingList
// the selection list, and KeyForm the form. Results are read back through rows() and files(),
// which look at the disk, so the tests compare what was stored and not what the open tables hold
// in memory.
class UserReportGeneratorTest : public CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    // Added to the end of the fixture's own message texts, each line a number, a tab and the text.
    std::ofstream(program + "/THAI/IS.TXT", std::ios::app)
        << "37\tbad character\n38\tinner blank\n39\tno source %s\n69\trename %d %d %s %s\n683\tchange code?\n"
           "2960\tcannot lock\n2961\tcloses\n";
    // The last argument is the session's language. 'T' makes a picked standard report give its
    // DESC, 'E' its DESCENG.
    SetSessionUser("ADMIN", 9, 'T');
    writeCompany();
    ASSERT_EQ(OpenCompanyData(&db), 0);
    appendRecord(program + "/ISREPORT.DBF", {{"FNAME", "ARTRN1"}, {"DESC", QV_CP874("รายการขาย")},
                                             {"DESCENG", "Sales list"}, {"REPID", "ar_trnai"}, {"PARAM", "P1"}});
    appendRecord(program + "/ISREPORT.DBF", {{"FNAME", "VATSALE"}, {"DESC", "VAT"}, {"DESCENG", "Sales VAT"},
                                             {"REPID", "isvats"}, {"PARAM", "S"}});
    std::ofstream(program + "/THAI/ARTRN1.RWT") << "standard template";
    // Named after VATSALE's REPID, while ARTRN1's template is named after its FNAME and lies in
    // the program's language folder. A creation has to look in both places.
    std::ofstream(data() + "/isvats.RWT") << "register template";
    appendRecord(data() + "/ISREP.DBF", {{"FNAME", "MYREP"}, {"DESC", "Mine"}, {"REPID", "gl_ledgerx"},
                                         {"PARAM", "P2"}, {"ISMODIFY", "T"}, {"STDSCP", "Y"}});
    std::ofstream(data() + "/MYREP.RWT") << "my template";
    // The first two rights belong to MYREP and must follow a rename or a deletion. The other two
    // must stay: one is for another report in the same module, one has the same SUBMOD under
    // another module.
    for (const auto& [module, user, sub] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {kReportModule, "U1", "MYREP"},
             {kReportModule, "U2", "MYREP"},
             {kReportModule, "U1", "OTHER"},
             {QV_CP874("ขาย"), "U1", "MYREP"}})
      appendRecord(program + "/SECURE/SCACCLV.DBF", {{"FILENAME", module}, {"ACCESSID", user}, {"SUBMOD", sub}});
    form.db = &db;
    // These are globals and would carry a pick over from the test before.
    g_pick.clear();
    g_lists.clear();
    SetLookupListRunner(&PickingList);
  }
  void TearDown() override {
    SetLookupListRunner(nullptr);
    // beginEdit hands over the address of this fixture's db, so the edit code is cleared before
    // the db goes.
    SetUserReportEditCode(nullptr, "");
    CompanyFixture::TearDown();
  }

  // The creation sub-screen as the user fills it: the source through
  // v_copyFrom, the code through v_fname; false when either refuses.
  UserReportDialog creating(std::string source, std::string code, std::string name) {
    // The strings are captured by value, so they outlive the call to creating(); the fixture is
    // captured by pointer and must still exist when the sub-screen is run.
    return [this, source, code, name](const char* screen, int dialog) {
      screens.emplace_back(screen);
      dialogs.push_back(dialog);
      ISREP_FLD* f = GetFldISREP(db);
      std::string text = source;
      CallbackCall call;
      call.form = &form;
      call.text = &text;
      call.field = f->userid;
      if (v_copyFrom(call) != 1) return false;
      // Takes text and not source, because v_copyFrom may have put a picked code there: NOSUCH
      // with VATSALE picked gives VATSALE.
      f4assign(f->userid, text.c_str());
      text = code;
      call.field = f->fname;
      if (v_fname(call) != 1) return false;
      f4assign(f->fname, text.c_str());
      // Written last, as a pick from the list leaves the source's description in DESC.
      f4assign(f->desc, name.c_str());
      return true;
    };
  }

  // Joins the fields with bars and without their padding, so that a whole record compares as one
  // string, such as "MYREP|Mine|gl_ledgerx|P2|T|Y".
  static std::string Row(DATA4* d, std::initializer_list<const char*> names) {
    std::string row;
    for (const char* name : names) {
      std::string v = f4str(d4field(d, name));
      while (!v.empty() && v.back() == ' ') v.pop_back();
      row += (row.empty() ? "" : "|") + v;
    }
    return row;
  }
  // Opens the file through its own Writer and selects no tag, so the records come in the order
  // they were added: back() is the newest. Deleted ones are skipped, since deletion only marks
  // them.
  std::vector<std::string> rows(const std::string& path, std::initializer_list<const char*> names) {
    Writer w;
    DATA4* d = w.open(path);
    std::vector<std::string> out;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) out.push_back(Row(d, names));
    return out;
  }
  std::vector<std::string> reports() {
    return rows(data() + "/ISREP.DBF", {"FNAME", "DESC", "REPID", "PARAM", "ISMODIFY", "STDSCP"});
  }
  std::vector<std::string> rights() {
    return rows(program + "/SECURE/SCACCLV.DBF", {"FILENAME", "ACCESSID", "SUBMOD"});
  }
  // Maps each template in the data folder to its content, so a comparison shows a lost, added,
  // renamed or overwritten file at once. The standard templates lie in the program folder and are
  // read by standardTemplate().
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> out;
    for (const auto& [name, bytes] : snapshot(data()))
      if (name.find(".RW") != std::string::npos) out[name] = bytes;
    return out;
  }
  std::string standardTemplate() {
    std::ifstream in(program + "/THAI/ARTRN1.RWT");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Puts ISREP on the code's record with the edit begun, as the form does.
  long beginEdit(const char* code) {
    // Leaves ISREP on the record, so that a test can type into its buffer with f4assign. The
    // returned record number is what SaveUserReportEdit needs to find the record again.
    DATA4* reports = UseISREP(db);
    d4tagSelect(reports, d4tag(reports, "ISREP1"));
    std::string key = code;
    key.resize(8, ' ');
    EXPECT_EQ(d4seek(reports, key.c_str()), 0);
    SetUserReportEditCode(&db, code);
    return d4recNo(reports);
  }

  KeyForm form;
  std::vector<std::string> screens;
  std::vector<int> dialogs;
};

TEST_F(UserReportGeneratorTest, CreatedFromAStandardAUserAndARegisterReport) {
  struct Case {
    const char* source;
    const char* code;
    // The whole record as reports() gives it. REPID and PARAM come from the source, while the code
    // and name are those typed: VATSALE made into NEW3 gives "NEW3|From register|isvats|S|T|Y".
    const char* record;
    const char* copied;
  } cases[] = {
      {"ARTRN1", "NEW_1", "NEW_1|From standard|ar_trnai|P1|T|Y", "standard template"},
      {"MYREP", "NEW-2", "NEW-2|From user|gl_ledgerx|P2|T|Y", "my template"},
      {"VATSALE", "NEW3", "NEW3|From register|isvats|S|T|Y", "register template"},
  };
  const char* names[] = {"From standard", "From user", "From register"};
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::string made;
    ASSERT_EQ(CreateUserReport(db, creating(c.source, c.code, names[i++]), &made), 1);
    EXPECT_EQ(made, c.code);
    // A new report is added at the end of the table, so it is the last row.
    EXPECT_EQ(reports().back(), c.record);
    EXPECT_EQ(files()[std::string(c.code) + ".RWT"], c.copied);
  }
  // The sub-screen came up exactly once for each of the three creations.
  EXPECT_EQ(screens, (std::vector<std::string>(3, "ISREPADD.G")));
  EXPECT_EQ(dialogs, (std::vector<int>(3, 6604)));
  // The sources stay as they were.
  EXPECT_EQ(standardTemplate(), "standard template");
  EXPECT_EQ(reports().front(), "MYREP|Mine|gl_ledgerx|P2|T|Y");
  EXPECT_EQ(files()["MYREP.RWT"], "my template");
  EXPECT_EQ(files()["isvats.RWT"], "register template");
  EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(UserReportGeneratorTest, RefusedCodesAndSourcesStoreNothing) {
  struct Case {
    const char* source;
    const char* code;
    // The message numbers expected in order. An empty list means that the refusal shows no box, as
    // when the user cancels the source list himself.
    std::vector<int> messages;
  } cases[] = {
      {"ARTRN1", "A B", {38}},
      {"ARTRN1", "A#", {37}},
      {"ARTRN1", "        ", {2642}},
      {"ARTRN1", "MYREP", {1029}},     // another report's code
      {"NOSUCH", "NEW1", {}},          // unknown source, list cancelled
  };
  // Records, rights and templates are compared together after each case, so a refusal that stored
  // only one of them is caught too.
  const auto before = std::make_tuple(reports(), rights(), files());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    messages.boxes.clear();
    EXPECT_EQ(CreateUserReport(db, creating(c.source, c.code, "x"), nullptr), 0);
    EXPECT_EQ(messages.numbers(), c.messages);
    EXPECT_EQ(std::make_tuple(reports(), rights(), files()), before);
  }
  // A code with blanks only at its end is a code.
  std::string made;
  EXPECT_EQ(CreateUserReport(db, creating("ARTRN1", "AB      ", "x"), &made), 1);
  EXPECT_EQ(made, "AB");
}

TEST_F(UserReportGeneratorTest, AMissingSourceTemplateLeavesNothingBehind) {
  // The record of ARTRN1 stays, so the source check still accepts the code and the failure comes
  // later, when the template is wanted. No ISREP record may remain without its template.
  std::filesystem::remove(program + "/THAI/ARTRN1.RWT");
  const auto before = std::make_tuple(reports(), files());
  EXPECT_EQ(CreateUserReport(db, creating("ARTRN1", "NEW1", "x"), nullptr), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{39});
  EXPECT_EQ(std::make_tuple(reports(), files()), before);
}

TEST_F(UserReportGeneratorTest, ARenamedReportTakesItsTemplateAndRights) {
  const long rec = beginEdit("MYREP");
  // Changes only the record buffer. The save gets the old code as an argument and finds the new
  // one here, and the difference between them makes it a rename.
  f4assign(d4field(db.ISREP_data, "FNAME"), "RENAMED");
  f4assign(d4field(db.ISREP_data, "DESC"), "Renamed");
  ASSERT_EQ(SaveUserReportEdit(db, rec, "MYREP"), 1);
  EXPECT_EQ(reports(), std::vector<std::string>{"RENAMED|Renamed|gl_ledgerx|P2|T|Y"});
  // The old content under the new name, with MYREP.RWT gone, shows a move and not a copy.
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"RENAMED.RWT", "my template"},
                                                          {"isvats.RWT", "register template"}}));
  const std::string mod(kReportModule);
  // Both users' rights now name the new code and keep their places; the other two are as before.
  EXPECT_EQ(rights(), (std::vector<std::string>{mod + "|U1|RENAMED", mod + "|U2|RENAMED", mod + "|U1|OTHER",
                                                std::string(QV_CP874("ขาย")) + "|U1|MYREP"}));
}

TEST_F(UserReportGeneratorTest, ARenameThatCannotMoveTheTemplateChangesNothing) {
  // No ISREP record uses the code TAKEN, so only the file stands in the way. It must not be
  // overwritten, and since the template cannot move, the record and the rights must keep the old
  // code as well.
  std::ofstream(data() + "/TAKEN.RWT") << "someone else's";
  const auto before = std::make_tuple(reports(), rights(), files());
  const long rec = beginEdit("MYREP");
  f4assign(d4field(db.ISREP_data, "FNAME"), "TAKEN");
  // -1 is the failed save, as against 1 for a stored one.
  EXPECT_EQ(SaveUserReportEdit(db, rec, "MYREP"), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{69});
  EXPECT_EQ(std::make_tuple(reports(), rights(), files()), before);
}

TEST_F(UserReportGeneratorTest, DeletingTakesTheRightsAndKeepsTheTemplate) {
  ASSERT_EQ(DeleteUserReportRecord(db, "MYREP"), 1);
  EXPECT_TRUE(reports().empty());
  const std::string mod(kReportModule);
  EXPECT_EQ(rights(), (std::vector<std::string>{mod + "|U1|OTHER", std::string(QV_CP874("ขาย")) + "|U1|MYREP"}));
  EXPECT_EQ(files()["MYREP.RWT"], "my template");
  // A report made again under the code starts without the old rights.
  ASSERT_EQ(CreateUserReport(db, creating("ARTRN1", "MYREP", "Again"), nullptr), 1);
  // Only the two rights that never belonged to MYREP are left.
  EXPECT_EQ(rights().size(), 2u);
  // The template kept by the deletion does not block the code; the new report's template replaces
  // it.
  EXPECT_EQ(files()["MYREP.RWT"], "standard template");
}

TEST_F(UserReportGeneratorTest, TwoProcessesCreatingOneCodeStoreOne) {
  // Forked processes share the file positions of descriptors that were open before, so the tables
  // are closed and each child opens its own.
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  // Both children wait on the pipe and are released together, which makes their creations overlap.
  // Which one wins is open, so their answers are not looked at.
  auto children = qvtest::ForkWaiting(go, 2, [&](int) {
    CreateUserReport(db, creating("ARTRN1", "SAME", "Same"), nullptr);
    return 0;
  });
  qvtest::ReleaseAndWait(go, children);
  int same = 0;
  // The bar belongs to the prefix, so only the exact code SAME counts; each match adds 1.
  for (const std::string& r : reports()) same += r.rfind("SAME|", 0) == 0;
  EXPECT_EQ(same, 1);
  EXPECT_EQ(files()["SAME.RWT"], "standard template");
  // MYREP.RWT, isvats.RWT and SAME.RWT: the loser leaves no second template behind.
  EXPECT_EQ(files().size(), 3u);
}

TEST_F(UserReportGeneratorTest, TheSourceCheckAndListsKeepTheEditedRecord) {
  const long rec = beginEdit("MYREP");
  // beginEdit serves here only to seek the record and give its number, so the edit code is cleared
  // again.
  SetUserReportEditCode(nullptr, "");
  f4assign(d4field(db.ISREP_data, "DESC"), "typed");
  // Runs one callback and returns everything it may touch: its answer, the typed text, the unsaved
  // DESC and the record number. PickingList seeks in the same ISREP table that the edit stands on,
  // so the callback has to keep both the record and its buffer.
  auto run = [&](ScreenCallback f, const char* typed, int key, const char* pick) {
    std::string text = typed;
    CallbackCall call;
    call.form = &form;
    call.text = &text;
    form.key = key;
    g_pick = pick;
    const int answer = f(call);
    return std::make_tuple(answer, text, Row(db.ISREP_data, {"DESC"}), d4recNo(db.ISREP_data));
  };
  struct Case {
    const char* what;
    ScreenCallback f;
    const char* typed;
    int key;
    const char* pick;
    int answer;
    const char* text;
    // A pick fills in the description of the picked report; a known code that was typed leaves the
    // user's own text alone.
    const char* desc;
  } cases[] = {
      {"a standard code", &v_copyFrom, "ARTRN1", 0, "", 1, "ARTRN1", "typed"},
      {"a user code", &v_copyFrom, "MYREP", 0, "", 1, "MYREP", "typed"},
      {"unknown, picked", &v_copyFrom, "NOSUCH", 0, "VATSALE", 1, "VATSALE", "VAT"},
      {"unknown, cancelled", &v_copyFrom, "NOSUCH", 0, "", 0, "NOSUCH", "typed"},
      {"F6", &isrepsl, "", kKeyF6, "ARTRN1", 1, "ARTRN1", QV_CP874("รายการขาย")},
      {"Ctrl+F6", &isrepsl, "", 0x1000 + kKeyF6, "MYREP", 1, "MYREP", "Mine"},
      {"F6 cancelled", &isrepsl, "x", kKeyF6, "", 0, "x", "typed"},
      {"another key", &isrepsl, "x", 0, "ARTRN1", 0, "x", "typed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again for each case, because a pick in the case before has replaced it.
    f4assign(d4field(db.ISREP_data, "DESC"), "typed");
    EXPECT_EQ(run(c.f, c.typed, c.key, c.pick), std::make_tuple(c.answer, std::string(c.text), std::string(c.desc), rec));
  }
  // The English session names standard reports in English.
  SetSessionUser("ADMIN", 9, 'E');
  f4assign(d4field(db.ISREP_data, "DESC"), "typed");
  EXPECT_EQ(std::get<2>(run(&isrepsl, "", kKeyF6, "ARTRN1")), "Sales list");
}

TEST_F(UserReportGeneratorTest, TheUserReportListGivesThePickedCode) {
  std::string text;
  CallbackCall call;
  call.form = &form;
  call.text = &text;
  g_pick = "MYREP";
  EXPECT_EQ(ShowUserReportList(call), 1);
  // The code arrives without the padding it has in the table. On a cancel, below, the text stays
  // untouched.
  EXPECT_EQ(text, "MYREP");
  g_pick.clear();
  text = "kept";
  EXPECT_EQ(ShowUserReportList(call), 0);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(g_lists, (std::vector<std::string>{"ISREPSLY", "ISREPSLY"}));
}

TEST_F(UserReportGeneratorTest, TheStandardReportsGetTheirIndexOnceUnderALock) {
  // Every table is closed first, so that no open handle still holds the index that is removed
  // next.
  CloseAllTables(&db);
  const std::string index = program + "/ISREPORT.CDX";
  std::filesystem::remove(index);
  // Another user holds the table locked: 2960, and the module closes.
  {
    // The child tells over held that it has the lock; the parent tells over done that it may let
    // go.
    int held[2], done[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    if (child == 0) {
      Writer w;
      // Stops CodeBase from opening the table's own index along with it, since that file has just
      // been removed.
      w.cb.autoOpen = 0;
      DATA4* d = w.open(program + "/ISREPORT");
      const int locked = d != nullptr && d4lockAll(d) == 0;
      char b = locked ? 'y' : 'n';
      (void)!write(held[1], &b, 1);
      (void)!read(done[0], &b, 1);
      // Ends the child at once, without running the test framework's or the fixture's clean-up a
      // second time. Its lock ends with the process.
      _exit(0);
    }
    char b = 0;
    // Waits for the child's answer, so the call below surely meets a locked table.
    ASSERT_EQ(read(held[0], &b, 1), 1);
    ASSERT_EQ(b, 'y');
    // Two numbers are involved: the user sees the one for the lock, while the caller gets the one
    // for the missing index.
    EXPECT_EQ(EnsureStandardReportIndex(db), kMsgStandardIndexMissing);
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgStandardIndexLocked});
    EXPECT_FALSE(std::filesystem::exists(index));
    (void)!write(done[1], "g", 1);
    // The lock must be gone before the next attempt, so the child's end is awaited.
    waitpid(child, nullptr, 0);
  }
  messages.boxes.clear();
  EXPECT_EQ(EnsureStandardReportIndex(db), 0);
  ASSERT_TRUE(std::filesystem::exists(index));
  const auto made = std::filesystem::last_write_time(index);
  EXPECT_EQ(EnsureStandardReportIndex(db), 0);
  // An unchanged file time shows that the second call found the index and did not build it again.
  EXPECT_EQ(std::filesystem::last_write_time(index), made);
  EXPECT_TRUE(messages.boxes.empty());
  // Both tags work: by code and by name.
  Writer w;
  DATA4* d = w.open(program + "/ISREPORT");
  ASSERT_NE(d, nullptr);
  d4tagSelect(d, d4tag(d, "ISREPORT1"));
  EXPECT_EQ(d4seek(d, "VATSALE "), 0);
  d4tagSelect(d, d4tag(d, "ISREPORT2"));
  // A key shorter than the field matches on its beginning. Only VATSALE has a DESC starting with
  // "VAT"; its DESCENG starts with "Sales", so the tag goes by DESC.
  EXPECT_EQ(d4seek(d, "VAT"), 0);
  EXPECT_EQ(Row(d, {"FNAME"}), "VATSALE");
}

TEST_F(UserReportGeneratorTest, TheSalesmanCheckKnowsOnlyFiledSalesmen) {
  appendRecord(data() + "/OESLM.DBF", {{"SLMCOD", "S01"}, {"SLMNAM", "Somchai"}});
  struct Case {
    const char* typed;
    int answer;
    // An unknown code brings message 4, while a blank one is refused without a box.
    std::vector<int> messages;
  } cases[] = {{"S01", 1, {}}, {"S99", 0, {4}}, {"   ", 0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    messages.boxes.clear();
    std::string text = c.typed;
    CallbackCall call;
    call.form = &form;
    call.text = &text;
    EXPECT_EQ(v_slmcod_x(call), c.answer);
    EXPECT_EQ(messages.numbers(), c.messages);
  }
}

// The printed lists in code order (ISREP) and in name order (ISREP_N), in
// both languages: every user report once, in its order.
TEST_F(UserReportGeneratorTest, TheListsPrintEveryReportInCodeOrNameOrder) {
  // Chosen so that the two orders are opposite: AAA comes before MYREP by code, but "Zeta list"
  // comes after "Mine" by name. A list in the wrong order cannot pass.
  appendRecord(data() + "/ISREP.DBF", {{"FNAME", "AAA"}, {"DESC", "Zeta list"}, {"REPID", "ar_trnai"},
                                       {"ISMODIFY", "T"}, {"STDSCP", "Y"}});
  // The runner gets only the data folder's path and opens the tables for itself.
  CloseAllTables(&db);
  qvtest::InstallLanguage("THAI", program + "/LANG/THAI");
  qvtest::InstallLanguage("ENG", program + "/LANG/ENG");
  struct Case {
    const char* language;
    const char* name;
    const char* first;
    const char* second;
  } cases[] = {
      {"ENG", "ISREP", "AAA", "MYREP"},
      {"ENG", "ISREP_N", "MYREP", "AAA"},
      {"THAI", "ISREP", "AAA", "MYREP"},
      {"THAI", "ISREP_N", "MYREP", "AAA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.name);
    const std::string out = program + "/LIST.TXT";
    const std::string lang = program + "/LANG/" + c.language;
    const std::string path = lang + "/" + c.name + ".RWT";
    std::vector<std::string> args = {"rwtrun", "--lang", lang, "--lines", "0", path, data(), out};
    // The pointers lead into the strings of args, which therefore must not change until the run is
    // over.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream err;
    ASSERT_EQ(RwtRunMain(static_cast<int>(argv.size()), argv.data(), err), 0) << err.str();
    const std::string text = qvtest::ReadFile(out);
    // The line break before and the blank after tie the match to a code at the start of a line, so
    // the same letters within a title or a name do not count.
    const size_t first = text.find(std::string("\n") + c.first + " ");
    const size_t second = text.find(std::string("\n") + c.second + " ");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second) << text;
    EXPECT_NE(text.find("gl_ledgerx"), std::string::npos);
  }
}

}  // namespace
