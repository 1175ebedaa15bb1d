// User reports made, renamed, edited and deleted over a small company: a
// standard report with its shipped template, a user report with both its
// files and rights records of its own and of another module. Failures
// (refused codes, a rename onto a file, a read-only folder, a write that
// fails part-way, two users adding one code) leave files and records as
// they were or as the whole change makes them.
#include "report/userreports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <csignal>
#include <sys/wait.h>
#include <memory>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "data/company.h"
#include "data/company_fixture.h"
#include "data/writescope.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/templatedoors.h"
#include "qvtable_isrep.h"
#include "report/rwtreport.h"
#include "support/callback_names.h"
#include "support/processes.h"

namespace {

using qvtest::CompanyFixture;

// Menu keys in code page 874, as the tables hold them. kReportModule is the row of the user
// reports and also the FILENAME of their rights records; kSalesRow is the row of a standard
// report.
const char* const kReportModule = QV_CP874("ร/ง91");
const char* const kSalesRow = QV_CP874("ร/ง111");

// Runs the user-report commands over real files and compares what is on disk before and after.
// typing plays the dialog, messages holds the boxes shown and the answers given, and state gathers
// records, rights and report files into one value. The readers open the tables through a Writer of
// their own and not through db, so they show what was written and not what a command left in its
// buffers.
class UserReportsTest : public CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    std::ofstream(program + "/THAI/IS.TXT", std::ios::app)
        << "37\tbad character\n38\tinner blank\n39\tno source %s\n69\trename %d %d %s %s\n98\tno script %s\n"
           "101\ttax\n106\tstatement\n679\tdelete %s?\n682\tchange code?\n";
    std::ofstream(program + "/THAI/LIB.TXT", std::ios::app) << "9115\tcannot delete: %s\n";
    // New and edited reports take this user as their USERID. MYREP is written below without one,
    // so ADMIN in its record shows that an edit was saved.
    SetSessionUser("ADMIN", 9, 'T');
    writeCompany();
    ASSERT_EQ(OpenCompanyData(&db), 0);
    appendRecord(program + "/ISREPORT.DBF",
                 {{"FNAME", "ARTRN1"}, {"DESC", "Sales list"}, {"REPID", "ar_trnai"}, {"PARAM", "P1"}});
    std::ofstream(program + "/THAI/ARTRN1.RWT") << "standard template";
    appendRecord(data() + "/ISREP.DBF", {{"FNAME", "MYREP"}, {"DESC", "Mine"}, {"REPID", "gl_ledgerx"},
                                         {"PARAM", "P2"}, {"ISMODIFY", "T"}, {"STDSCP", "Y"}});
    std::ofstream(data() + "/MYREP.RWT") << "my template";
    std::ofstream(data() + "/MYREP.RWX") << "my companion";
    // Rights: two of this report, one of another report, and a sales
    // document prefix that happens to read the same.
    for (const auto& [module, user, sub] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {kReportModule, "U1", "MYREP"},
             {kReportModule, "U2", "MYREP"},
             {kReportModule, "U1", "OTHER"},
             {QV_CP874("ขาย"), "U1", "MYREP"}})
      appendRecord(program + "/SECURE/SCACCLV.DBF", {{"FILENAME", module}, {"ACCESSID", user}, {"SUBMOD", sub}});
  }
  void TearDown() override {
    // The hooks and the edit code are set through free functions and outlive the test object, so
    // they are cleared here and do not reach the next test.
    SetWriteScopeTestHook(nullptr);
    SetTemplateEditorHooks({});
    SetUserReportEditCode(nullptr, "");
    CompanyFixture::TearDown();
  }

  // The dialog as the user fills it: the code (checked by v_fname as the
  // screen checks it) and the description; false when v_fname refuses.
  UserReportDialog typing(std::string code, std::string description = "", std::string source = "") {
    // The values are captured by copy because the command calls this after typing has returned.
    // The source and the description go into the ISREP fields before the code is checked, so a
    // refused code leaves them in the record buffer, and the command must not save them.
    return [this, code, description, source](const char* screen, int dialog) {
      screens.emplace_back(screen);
      dialogs.push_back(dialog);
      ISREP_FLD* f = GetFldISREP(db);
      if (!source.empty()) f4assign(f->repid, source.c_str());
      if (!description.empty()) f4assign(f->desc, description.c_str());
      std::string text = code;
      CallbackCall call;
      call.text = &text;
      call.field = f->fname;
      // The user confirms a new code when asked.
      const size_t waiting = messages.answers.size();
      // The OK goes to the front, so it answers the question of the code check and not a later
      // box.
      messages.answers.push_front(kButtonOk);
      const int accepted = v_fname(call);
      // If the check asked nothing, the OK is still in the queue and is taken back, or it would
      // answer some later question.
      if (messages.answers.size() > waiting) messages.answers.pop_front();
      if (accepted != 1) return false;
      // The check works on text through a pointer, so the field gets the code as the check left
      // it.
      f4assign(f->fname, text.c_str());
      return true;
    };
  }

  // Every user report as "code|desc|repid|param|ismodify|stdscp|userid".
  std::vector<std::string> reports() {
    Writer w;
    DATA4* d = w.open(data() + "/ISREP.DBF");
    std::vector<std::string> out;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      // A deleted DBF record stays in the file with a mark until the table is packed, so it has to
      // be passed over here.
      if (d4deleted(d)) continue;
      std::string row;
      for (const char* name : {"FNAME", "DESC", "REPID", "PARAM", "ISMODIFY", "STDSCP", "USERID"}) {
        std::string v = f4str(d4field(d, name));
        while (!v.empty() && v.back() == ' ') v.pop_back();
        row += (row.empty() ? "" : "|") + v;
      }
      out.push_back(row);
    }
    return out;
  }
  // Every rights record as "module|user|submod".
  std::vector<std::string> rights() {
    // The records come in the order SetUp appended them, and the expected lists rely on that
    // order.
    Writer w;
    DATA4* d = w.open(program + "/SECURE/SCACCLV.DBF");
    std::vector<std::string> out;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      std::string row;
      for (const char* name : {"FILENAME", "ACCESSID", "SUBMOD"}) {
        std::string v = f4str(d4field(d, name));
        while (!v.empty() && v.back() == ' ') v.pop_back();
        row += (row.empty() ? "" : "|") + v;
      }
      out.push_back(row);
    }
    return out;
  }
  // The report files of the data folder (templates, companions, leftovers).
  std::map<std::string, std::string> files() {
    // The part ".RW" matches templates (.RWT) as well as companions (.RWX).
    std::map<std::string, std::string> out;
    for (const auto& [name, bytes] : snapshot(data()))
      if (name.find(".RW") != std::string::npos) out[name] = bytes;
    return out;
  }
  // What a user-report command can change, as one value. The defaulted comparison covers all three
  // members, so equal states mean that records, rights and files all match.
  struct State {
    std::vector<std::string> reports, rights;
    std::map<std::string, std::string> files;
    bool operator==(const State&) const = default;
  };
  State state() { return {reports(), rights(), files()}; }

  std::vector<std::string> screens;
  std::vector<int> dialogs;
};

// The expected text of one rights record. The report code comes first in the arguments but last in
// the text: Module("RENAMED", "U1") ends in "|U1|RENAMED".
std::string Module(const char* sub, const char* user) { return std::string(kReportModule) + "|" + user + "|" + sub; }

TEST_F(UserReportsTest, AddingCopiesTheSourceTemplateAndTakesItsValues) {
  // One source is a standard report, given in small letters though its record says ARTRN1, and the
  // other is a user report. REPID and PARAM come from the source, the description from the dialog.
  struct Case {
    const char* source;
    const char* code;
    const char* template_;
    const char* record;
  } cases[] = {
      {"artrn1", "NEW_1", "standard template", "NEW_1|New one|ar_trnai|P1|T|Y|ADMIN"},
      {"MYREP", "NEW-2", "my template", "NEW-2|New one|gl_ledgerx|P2|T|Y|ADMIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::string made;
    ASSERT_EQ(AddUserReport(db, kSalesRow, c.source, typing(c.code, "New one"), &made), 1);
    EXPECT_EQ(made, c.code);
    // The new record is appended, so it is the last one read.
    EXPECT_EQ(reports().back(), c.record);
    EXPECT_EQ(files()[std::string(c.code) + ".RWT"], c.template_);
    EXPECT_FALSE(UserReportLockHeld());
  }
  EXPECT_EQ(screens, (std::vector<std::string>{"ISREPAD.G", "ISREPAD.G"}));
  EXPECT_EQ(dialogs, (std::vector<int>{6604, 6604}));
  EXPECT_EQ(files().size(), 4u);  // MYREP's two files and the two new templates
  EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(UserReportsTest, RefusedRowsAndCodesAddNothing) {
  const State before = state();
  // The tax and statement rows are refused whatever code is typed, while the cases on kSalesRow
  // get as far as the code check. Row 613, allowed at the end, begins with 6 like the tax rows, so
  // the refusal cannot go by the first digit alone.
  struct Case {
    const char* row;
    const char* code;
    int message;  // 1029 is the library's duplicate
  } cases[] = {
      {QV_CP874("ร/ง621"), "TAX", kMsgNoCopyOfTaxReport},
      {QV_CP874("ร/ง6"), "TAX", kMsgNoCopyOfTaxReport},
      // The VAT registers by invoice date print only through the register run.
      {QV_CP874("ร/ง6114"), "VATP", kMsgNoCopyOfTaxReport},
      {QV_CP874("ร/ง6124"), "VATS", kMsgNoCopyOfTaxReport},
      {QV_CP874("ร/ง591"), "STAT", kMsgNoCopyOfStatement},
      {kSalesRow, "A B", kMsgReportCodeInnerBlank},
      {kSalesRow, "A#", kMsgReportCodeCharacter},
      {kSalesRow, "../ETC", kMsgReportCodeCharacter},
      {kSalesRow, "   ", 2642},
      {kSalesRow, "myrep", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    messages.boxes.clear();
    std::string code = c.code;
    if (code == "myrep") code = "MYREP";
    EXPECT_EQ(AddUserReport(db, c.row, "ARTRN1", typing(code), nullptr), 0);
    ASSERT_EQ(messages.boxes.size(), 1u);
    // A message of 0 in the table stands for the duplicate code, which is expected as 1029.
    if (c.message != 0) EXPECT_EQ(messages.boxes[0].number, c.message);
    if (c.message == 0) EXPECT_EQ(messages.boxes[0].number, 1029);
    EXPECT_EQ(state(), before);
  }
  // The sales for tax is an ordinary report: allowed.
  EXPECT_EQ(UserReportCopyRefusal(QV_CP874("ร/ง613")), 0);
}

TEST_F(UserReportsTest, AMissingSourceTemplateAddsNothing) {
  // Only the file goes; the record of ARTRN1 stays. The add must then leave neither an ISREP
  // record nor a NEW1.RWT behind.
  std::filesystem::remove(program + "/THAI/ARTRN1.RWT");
  const State before = state();
  EXPECT_EQ(AddUserReport(db, kSalesRow, "ARTRN1", typing("NEW1"), nullptr), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNoSourceTemplate});
  EXPECT_EQ(state(), before);
}

TEST_F(UserReportsTest, ANewCodeTakesBothFilesAndTheReportsRights) {
  UserReportEdit edit;
  ASSERT_EQ(EditUserReport(db, "MYREP", typing("RENAMED", "Renamed"), &edit), 1);
  EXPECT_EQ(screens, std::vector<std::string>{"ISREPED.G"});
  EXPECT_EQ(dialogs, std::vector<int>{6605});
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgChangeReportCode});
  EXPECT_EQ(edit.code, "RENAMED");
  EXPECT_TRUE(edit.codeChanged && edit.descriptionChanged && !edit.sourceChanged);
  // REPID and PARAM are those of the old record, since the dialog changed only the code and the
  // description.
  EXPECT_EQ(reports(), std::vector<std::string>{"RENAMED|Renamed|gl_ledgerx|P2|T|Y|ADMIN"});
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"RENAMED.RWT", "my template"},
                                                          {"RENAMED.RWX", "my companion"}}));
  // A rights record follows the rename only when both its module and its SUBMOD match: the sales
  // record with SUBMOD MYREP keeps its value.
  EXPECT_EQ(rights(), (std::vector<std::string>{Module("RENAMED", "U1"), Module("RENAMED", "U2"),
                                                Module("OTHER", "U1"),
                                                std::string(QV_CP874("ขาย")) + "|U1|MYREP"}));
  EXPECT_FALSE(UserReportLockHeld());
}

TEST_F(UserReportsTest, OnlyTheSourceChangedKeepsFilesAndRights) {
  const auto filesBefore = files();
  const auto rightsBefore = rights();
  UserReportEdit edit;
  // The code is typed unchanged, so no question comes up and typing takes its OK back.
  ASSERT_EQ(EditUserReport(db, "MYREP", typing("MYREP", "", "ar_trnai"), &edit), 1);
  EXPECT_TRUE(!edit.codeChanged && !edit.descriptionChanged && edit.sourceChanged);
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_EQ(reports(), std::vector<std::string>{"MYREP|Mine|ar_trnai|P2|T|Y|ADMIN"});
  EXPECT_EQ(files(), filesBefore);
  EXPECT_EQ(rights(), rightsBefore);
}

// Sets a folder read-only for everyone, root included, while it lives.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::string& path) : path_(path) {
    // Mode bits stop an ordinary user but not root, so the immutable flag is tried as well.
    chmod(path.c_str(), 0555);
    // The flags are read and set through an open descriptor, which is kept so that the destructor
    // can clear the flag again.
    fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      // Setting the flag needs a privilege and a file system that knows it. The result is kept, so
      // the destructor only clears a flag that was set here.
      immutable_ = ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
  }
  // The flag is cleared before the mode is put back, because chmod fails on an immutable folder.
  ~ReadOnlyFolder() {
    if (immutable_) {
      int flags = 0;
      ioctl(fd_, FS_IOC_GETFLAGS, &flags);
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) close(fd_);
    chmod(path_.c_str(), 0755);
  }
  // Tries to create a file, since neither chmod nor the flag is certain to work on every system; a
  // test can then skip itself where the folder still takes new files.
  bool writable() const {
    const std::string probe = path_ + "/probe";
    const int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool immutable_ = false;
};

TEST_F(UserReportsTest, ARenameThatCannotBeMadeChangesNothing) {
  // The clash with RENAMED.RWX is a case of its own: there the template's new name is free, but
  // the pair cannot be moved, so the template must still be under its old name afterwards.
  struct Case {
    const char* name;
    const char* existing;  // a file already under the new name
    bool readOnly;
  } cases[] = {
      {"onto a template", "RENAMED.RWT", false},
      {"onto a companion", "RENAMED.RWX", false},
      {"in a read-only folder", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.existing != nullptr) std::ofstream(data() + "/" + c.existing) << "someone else's";
    // Taken after the other file is written, so the comparison also proves that this file was not
    // overwritten.
    const State before = state();
    messages.boxes.clear();
    {
      // Lives in the inner block, so the folder is writable again before the state is read and the
      // other file removed.
      std::unique_ptr<ReadOnlyFolder> readOnly;
      if (c.readOnly) {
        // The data folder's tables stay writable; the folder itself not.
        readOnly = std::make_unique<ReadOnlyFolder>(data());
        if (readOnly->writable()) GTEST_SKIP() << "cannot make a folder read-only here";
      }
      EXPECT_EQ(EditUserReport(db, "MYREP", typing("RENAMED", "Renamed"), nullptr), 0);
    }
    // The question about the new code comes first and is answered with OK; the failure shows only
    // when the files are to be moved.
    EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgChangeReportCode, kMsgRenameFailed}));
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(UserReportLockHeld());
    if (c.existing != nullptr) std::filesystem::remove(data() + "/" + c.existing);
  }
}

TEST_F(UserReportsTest, TheRightsLockGoesOnEveryWayOut) {
  // Cancelled after the code check took the lock, and refused by the check.
  auto thenCancel = [this](const char* screen, int dialog) { return typing("RENAMED")(screen, dialog) && false; };
  EXPECT_EQ(EditUserReport(db, "MYREP", thenCancel, nullptr), 0);
  EXPECT_FALSE(UserReportLockHeld());
  EXPECT_EQ(EditUserReport(db, "MYREP", typing("BAD#"), nullptr), 0);
  EXPECT_FALSE(UserReportLockHeld());
  // The lock is really gone: another process can take SCACCLV whole.
  CloseAllTables(&db);
  pid_t pid = fork();
  // The child uses a CODE4 of its own and a single lock attempt, so a lock still held makes it
  // fail at once and not wait. _exit ends it without running the test's teardown in the copied
  // process.
  if (pid == 0) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.lockAttempts = 1;
    DATA4* d = d4open(&cb, (program + "/SECURE/SCACCLV.DBF").c_str());
    _exit(d != nullptr && d4lockAll(d) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(UserReportsTest, ARenameWhileAnotherUserHoldsARightsRecordIsRefused) {
  const State before = state();
  // Record 1 is U1's right to MYREP, one of the two records that the rename must change.
  qvtest::RecordHolder holder(program + "/SECURE/SCACCLV.DBF", 1);
  // Gives up the wait for the lock, as a user pressing Cancel would. By then the code has been
  // confirmed, so box 601 comes after the question.
  lockWait.cancel = true;
  EXPECT_EQ(EditUserReport(db, "MYREP", typing("RENAMED"), nullptr), 0);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgChangeReportCode, 601}));
  holder.letGo();
  EXPECT_EQ(state(), before);
}

// The hook is a plain function pointer and cannot carry a value, so the number of the write to
// fail is held here.
int g_failAt = 0;
// Writes count from 1. A nonzero result makes the write fail before anything is changed.
int FailNthWrite(int write, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange && write == g_failAt; }

TEST_F(UserReportsTest, AFailedWriteLeavesTheRenameAndTheAddUndone) {
  // A rename writes ISREP, then MYREP's two rights records: 3 writes.
  const State before = state();
  // With g_failAt = 3, ISREP and the first rights record are already changed when the second
  // fails, so both must go back, and the two files must be under their old names.
  for (g_failAt = 1; g_failAt <= 3; ++g_failAt) {
    SCOPED_TRACE(g_failAt);
    SetWriteScopeTestHook(&FailNthWrite);
    EXPECT_EQ(EditUserReport(db, "MYREP", typing("RENAMED", "Renamed"), nullptr), 0);
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(UserReportLockHeld());
  }
  // An add appends once.
  g_failAt = 1;
  SetWriteScopeTestHook(&FailNthWrite);
  EXPECT_EQ(AddUserReport(db, kSalesRow, "ARTRN1", typing("NEW1"), nullptr), 0);
  SetWriteScopeTestHook(nullptr);
  EXPECT_EQ(state(), before);
  // With no write failing both go through.
  g_failAt = 4;
  SetWriteScopeTestHook(&FailNthWrite);
  EXPECT_EQ(EditUserReport(db, "MYREP", typing("RENAMED"), nullptr), 1);
  EXPECT_EQ(AddUserReport(db, kSalesRow, "ARTRN1", typing("NEW1"), nullptr), 1);
  // RENAMED.RWT, RENAMED.RWX and NEW1.RWT.
  EXPECT_EQ(files().size(), 3u);
}

// Kills the program running op at write n of its save (before or after
// that change); the wait status.
int g_killAt = 0;
// Held at file scope like g_killAt, because the hook lambda must be free of captures to become a
// function pointer.
WriteScopeStage g_killStage = WriteScopeStage::BeforeChange;
// Runs op in a forked child, so the kill ends only the child while its changes stay on disk for
// the parent to inspect. With n = 0 no write matches, and op runs to its end with exit status 0.
// Returns -1 when the fork or the wait fails.
int RunKilledAt(int n, WriteScopeStage stage, const std::function<void()>& op) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    g_killAt = n;
    g_killStage = stage;
    SetWriteScopeTestHook([](int write, WriteScopeStage s) -> int {
      // SIGKILL cannot be caught, so no destructor or rollback runs in the child, just as in a
      // real crash.
      if (write == g_killAt && s == g_killStage) kill(getpid(), SIGKILL);
      return 0;
    });
    op();
    _exit(0);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid ? status : -1;
}

TEST_F(UserReportsTest, AProgramKilledInARenameOrAnAddLeavesFilesAndRecordsBeforeOrAfter) {
  namespace fs = std::filesystem;
  // writes must be the true number of writes of op. The loop below kills each one before and after
  // its change, which makes 6 runs for the rename, 2 for the add and 6 for the delete.
  struct Case {
    const char* name;
    int writes;
    std::function<void()> op;
  } cases[] = {
      {"rename", 3, [this] { EditUserReport(db, "MYREP", typing("RENAMED", "Renamed"), nullptr); }},
      {"add", 1, [this] { AddUserReport(db, kSalesRow, "ARTRN1", typing("NEW1", "New"), nullptr); }},
      {"delete", 3, [this] {
         // Set inside op and so in the child only; each run starts with a fresh answer.
         messages.answers = {kButtonOk};
         DeleteUserReport(db, "MYREP", "MYREP.RWT  Mine", nullptr);
       }},
  };
  const std::string saved = program + ".saved";
  // Closes and opens the tables as a newly started program would, since the opening is what puts
  // an interrupted save back.
  auto reopen = [&] {
    CloseAllTables(&db);
    CloseAllTables(&qv);
    ASSERT_EQ(OpenCompanyData(&db), 0);
  };
  // Puts the whole program folder back from the saved copy. The tables are closed first, so no
  // open handle is left on files that are being replaced.
  auto restore = [&] {
    CloseAllTables(&db);
    CloseAllTables(&qv);
    fs::remove_all(program);
    fs::copy(saved, program, fs::copy_options::recursive);
    ASSERT_EQ(OpenCompanyData(&db), 0);
  };
  // The tables are closed before the copy, so that the saved folder is complete on disk.
  CloseAllTables(&db);
  CloseAllTables(&qv);
  fs::copy(program, saved, fs::copy_options::recursive);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  const State before = state();
  for (const Case& c : cases) {
    // The whole command once, unharmed.
    ASSERT_EQ(RunKilledAt(0, WriteScopeStage::BeforeChange, c.op), 0) << c.name;
    reopen();
    // The finished state is read from an undisturbed run, so the test need not spell it out for
    // each command.
    const State after = state();
    ASSERT_NE(after, before) << c.name;
    for (int n = 1; n <= c.writes; ++n) {
      for (WriteScopeStage stage : {WriteScopeStage::BeforeChange, WriteScopeStage::AfterChange}) {
        SCOPED_TRACE(std::string(c.name) + ", killed at write " + std::to_string(n) +
                     (stage == WriteScopeStage::BeforeChange ? " before" : " after") + " the change");
        restore();
        const int status = RunKilledAt(n, stage, c.op);
        // Proves that the kill took place: with fewer writes than the table says, the child would
        // end normally and the case would check nothing.
        ASSERT_TRUE(WIFSIGNALED(status));
        // The next program: its opening puts the save back, its next
        // user-report command the files.
        reopen();
        RecoverUserReportFiles(db);
        const State now = state();
        // Both outcomes are allowed, since a kill late in the save may leave the change complete;
        // a mixture of the two is not.
        EXPECT_TRUE(now == before || now == after);
        // No file whose name starts with RWJ_ may be left after the recovery. rfind with position
        // 0 looks only at the start of the name.
        for (const auto& entry : fs::directory_iterator(data()))
          EXPECT_NE(entry.path().filename().string().rfind("RWJ_", 0), 0u) << entry.path();
      }
    }
    restore();
  }
  fs::remove_all(saved);
}

TEST_F(UserReportsTest, DeletingTheLastReportTakesItsFilesAndRights) {
  // Starts as true, so the false checked below must have been written by the command.
  bool anyLeft = true;
  messages.answers = {kButtonOk};
  ASSERT_EQ(DeleteUserReport(db, "MYREP", "MYREP.RWT  Mine", &anyLeft), 1);
  EXPECT_FALSE(anyLeft);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgDeleteUserReport});
  EXPECT_TRUE(reports().empty());
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(rights(), (std::vector<std::string>{Module("OTHER", "U1"), std::string(QV_CP874("ขาย")) + "|U1|MYREP"}));
  // A new report of that code starts without rights.
  ASSERT_EQ(AddUserReport(db, kSalesRow, "ARTRN1", typing("MYREP"), nullptr), 1);
  // The two records that remain are those of OTHER and of the sales module, so the new MYREP has
  // not taken over the rights of the deleted one.
  EXPECT_EQ(rights().size(), 2u);
}

TEST_F(UserReportsTest, ADeleteRefusedOrFailingKeepsTheReport) {
  const State before = state();
  messages.answers = {kButtonCancel};
  EXPECT_EQ(DeleteUserReport(db, "MYREP", "MYREP.RWT  Mine", nullptr), 0);
  EXPECT_EQ(state(), before);
  // A delete makes three writes, like a rename: the ISREP record and the two rights records. The
  // files must still be there after each failure.
  for (g_failAt = 1; g_failAt <= 3; ++g_failAt) {
    SCOPED_TRACE(g_failAt);
    SetWriteScopeTestHook(&FailNthWrite);
    // Each round uses up its answer, so it is given again.
    messages.answers = {kButtonOk};
    EXPECT_EQ(DeleteUserReport(db, "MYREP", "MYREP.RWT  Mine", nullptr), 0);
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(state(), before);
  }
}

TEST_F(UserReportsTest, TwoUsersAddingOneCodeMakeOneReport) {
  // The tables are closed before the fork, so the children do not share open handles and each
  // opens its own.
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  // Both children wait on the pipe and are let go together, so their adds overlap. Their return
  // value says nothing about the add; the result is read from the records and files afterwards.
  auto children = qvtest::ForkWaiting(go, 2, [&](int) {
    AddUserReport(db, kSalesRow, "ARTRN1", typing("SAME", "Same"), nullptr);
    return 0;
  });
  qvtest::ReleaseAndWait(go, children);
  int same = 0;
  for (const std::string& r : reports()) same += r.rfind("SAME|", 0) == 0;
  // One child wins and the other must be refused without harming the winner's template, which the
  // file list below checks.
  EXPECT_EQ(same, 1);
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"MYREP.RWT", "my template"},
                                                          {"MYREP.RWX", "my companion"},
                                                          {"SAME.RWT", "standard template"}}));
}

TEST_F(UserReportsTest, TheScriptOpensInTheEditorWithThePrintCommand) {
  std::string opened;
  int command = 0;
  void* window = nullptr;
  TemplateEditorHooks hooks;
  // No document is open, so the command has no window to go back to and must call open.
  hooks.openDocuments = [] { return std::vector<OpenDocumentWindow>{}; };
  hooks.open = [&](const std::string& path, void*, void* returnWindow, int returnCommand) {
    opened = path, window = returnWindow, command = returnCommand;
    return true;
  };
  SetTemplateEditorHooks(hooks);
  // Only the address matters: it serves as the window that must reach the editor unchanged.
  int form = 0;
  EXPECT_EQ(EditUserReportScript("MYREP", nullptr, &form), 1);
  EXPECT_EQ(opened, data() + "/MYREP.RWT");
  EXPECT_EQ(window, &form);
  EXPECT_EQ(command, kCmdPrintUserReport);
  EXPECT_EQ(EditUserReportScript("GONE", nullptr, &form), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNoReportScript});
}

TEST_F(UserReportsTest, OnlyAcceptedCodesBecomePaths) {
  char path[kPathSize];
  // With 1 the path is that of a user report in the data folder, with .RWT added, and the length
  // is returned. With 0 the name is taken with its own extension from the language folder, and the
  // result is 0 although the path is filled in.
  const int length = MakeTemplatePath(path, "MYREP", 1);
  EXPECT_EQ(length, static_cast<int>(std::strlen(path)));
  EXPECT_EQ(std::string(path), data() + "/MYREP.RWT");
  EXPECT_EQ(MakeTemplatePath(path, "ARTRN1.TXT", 0), 0);
  EXPECT_EQ(std::string(path), program + "/THAI/ARTRN1.TXT");
  // A code read from a DBF field comes padded with blanks, so trailing ones are cut, while a blank
  // inside the code refuses it.
  EXPECT_EQ(UserReportFilePath("MYREP   "), data() + "/MYREP.RWT");
  for (const char* refused : {"../ETC", "/ETC", "A B", "", "A.B"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(UserReportFilePath(refused), "");
    // The refusal comes before the question, so no answer is queued and no box may appear.
    EXPECT_EQ(DeleteUserReport(db, refused, "", nullptr), 0);
  }
  EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(UserReportsTest, AUserReportRunsItsOwnTemplateOverDataFolderTablesOnly) {
  std::ofstream(data() + "/SECRET.RWT") << "[print options]\nOutput=File\nFile Name=U,TXT\n[master file]\n"
                                            "File=SCUSER\nSystem=SECURE_PATH\n[report frame]\nBo:x\n[end frame]\n";
  // SECURE_PATH gets a real folder, so the failure expected below cannot come from an unset
  // variable.
  SetReportPathVariables(data(), program + "/SECURE");
  const unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  CRwtReport report(&db, rights, nullptr, nullptr);
  EXPECT_EQ(RunUserReport(report, "SECRET"), kRwtTableFailed);
  messages.boxes.clear();
  // A template that exists outside the data folder, so the refusal of "../EVIL" has a file it
  // could otherwise have reached.
  std::ofstream(program + "/EVIL.RWT") << "[print options]\nOutput=File\nFile Name=E,TXT\n";
  for (const char* refused : {"../EVIL", "/ETC/X", "A B"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(RunUserReport(report, refused), -1);
  }
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_FALSE(std::filesystem::exists(data() + "/E"));
}

TEST(UserReportCommands, AUserReportRowEnablesAllFourAnotherRowOnlyAdding) {
  const char* userRow = QV_CP874("ร/ง91");
  // children tells a node from a report row: with the same key, the node offers only the add.
  // others is the expected answer for the edit, both script commands and the delete alike.
  struct Case {
    const char* key;
    bool children;
    bool right;
    bool add, others;
  } cases[] = {
      {userRow, false, true, true, true},        // a user report
      {userRow, true, true, true, false},        // the user-report node itself
      {kSalesRow, false, true, true, false},     // a standard report
      {"", false, true, false, false},           // a separator
      {userRow, false, false, false, false},     // without the right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.children ? " node" : "") + (c.right ? "" : " no right"));
    EXPECT_EQ(UserReportCommandEnabled(kCmdAddUserReport, c.key, c.children, c.right), c.add);
    for (int command : {kCmdEditUserReport, kCmdEditUserReportScript, kCmdEditUserReportScriptKey,
                        kCmdDeleteUserReport})
      EXPECT_EQ(UserReportCommandEnabled(command, c.key, c.children, c.right), c.others) << command;
  }
}

TEST(UserReportScreens, EveryNameOfBothSubScreensResolves) {
  // The callback table is shared by the whole program, so the old one is kept and put back at the
  // end.
  const CallbackEntry* previous = GetScreenCallbackTable();
  InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks});
  int files = 0;
  for (const char* language : {"THAI", "ENG"})
    for (const char* name : {"ISREPAD.G", "ISREPED.G"}) {
      const auto path = std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / language / name;
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      ++files;
      for (const qvtest::NameUse& use : qvtest::CallbackNames(path)) {
        ScreenCallback f = ResolveCallback(UserReportScreenCallbacks(), use.name);
        EXPECT_NE(f, nullptr) << use.where << " " << use.name;
        // A name may resolve and still lead to the entry for unavailable callbacks, which counts
        // as a failure too. A null result has been reported just above and is not counted twice.
        EXPECT_FALSE(f != nullptr && IsUnavailableScreenCallback(f)) << use.where << " " << use.name;
      }
    }
  // Two languages with two screens each, so the loops cannot pass without having looked at all
  // four.
  EXPECT_EQ(files, 4);
  SetScreenCallbackTable(previous);
}

}  // namespace
