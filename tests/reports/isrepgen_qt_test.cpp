// The user report generator opened by its command (45365, as the report
// window's tree sends it to the main window) and driven by clicks and keys:
// its layout, a report created in the sub-screen from a standard report, a
// code changed on the form that takes the template and the rights along,
// and a deletion that keeps the template.
#include "reports/isrepgen_qt.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/cp874literal.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "forms/templatedoors.h"
#include "ledger/ledger_fixture.h"
#include "qvtable_scuser.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "shell/uitext_qt.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/qt_app.h"
#include "support/supervisor.h"

namespace qvtest {
namespace {

// The tests work on a small company holding one standard report (ARTRN1), one user report (MYREP)
// and one rights record for MYREP. They steer the window through its widgets and read results back
// from the files on disk, so a value that only reached the form's buffer does not pass.
class UserReportWindowTest : public LedgerFixture {
 public:
  void SetUp() override {
    app();
    LedgerFixture::SetUp();
    // The source tree keeps these screens in UTF-8, while the program folder needs them in code
    // page 874, so they are converted on the way.
    for (const char* name : {"ISREPGEN.SCN", "ISREPADD.G"}) {
      std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/THAI/" + name, std::ios::binary);
      const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ofstream(program + "/THAI/" + name, std::ios::binary) << ToCp874(QString::fromUtf8(utf8.c_str()));
    }
    appendRecord(program + "/ISFLD.DBF", {});
    appendRecord(program + "/ISREPORT.DBF",
                 {{"FNAME", "ARTRN1"}, {"DESC", "Sales list"}, {"REPID", "ar_trnai"}, {"PARAM", "P1"}});
    std::ofstream(program + "/THAI/ARTRN1.RWT") << "standard template";
    // The REPID differs from ARTRN1's, so a REPID read back later tells which source a report was
    // made from.
    appendRecord(data() + "/ISREP.DBF", {{"FNAME", "MYREP"}, {"DESC", "Mine"}, {"REPID", "gl_ledgerx"},
                                         {"PARAM", "P2"}, {"ISMODIFY", "T"}, {"STDSCP", "Y"}});
    std::ofstream(data() + "/MYREP.RWT") << "my template";
    // The right is tied to the report only by SUBMOD. rightsSubKey() looks at the top record, so
    // this one has to come first in the table.
    appendRecord(program + "/SECURE/SCACCLV.DBF",
                 {{"FILENAME", QV_CP874("ร/ง91")}, {"ACCESSID", "U1"}, {"SUBMOD", "MYREP"}});
    ASSERT_EQ(OpenCompanyData(&db), 0);
    // The callback table is shared by the process; the old one is kept before the install so that
    // TearDown can put it back.
    previous_ = GetScreenCallbackTable();
    InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks, kSharedListCallbacks});
    RegisterUserReportGenerator();
  }
  void TearDown() override {
    // The window goes first, while the callback table and the fixture's database are still there
    // for the forms it closes.
    main.reset();
    ResetUserProfile();
    SetScreenCallbackTable(previous_);
    LedgerFixture::TearDown();
  }

  void open() {
    AddAndLogInSupervisor();
    main = ShowMainWindow();
    main->OnCommand(kCmdUserReportGenerator);
    // Lets the queued window events run, as the active subwindow is asked for next.
    QCoreApplication::processEvents();
    frame = qobject_cast<CIsrepFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr) << ::testing::PrintToString(messages.numbers());
    form = frame->Form();
    ASSERT_TRUE(form->warnings.empty()) << form->warnings[0];
  }
  void click(int command) {
    QToolButton* b = frame->ToolBar()->Button(command);
    ASSERT_NE(b, nullptr) << command;
    // The buttons follow the form's state while the program is idle.
    WaitFor([&] { return b->isEnabled(); }, 2);
    // A disabled button ignores the mouse, hence the wait above. Its result is not checked here,
    // so a caller judges the click by what it changed.
    QTest::mouseClick(b, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  // Reads the text in the widget, not the record. A missing field or another kind of control gives
  // an empty string, which fails the comparison instead of crashing.
  QString shown(const char* name) {
    FieldDesc* d = form->FindField(name);
    auto* edit = d != nullptr ? qobject_cast<QLineEdit*>(d->control) : nullptr;
    return edit != nullptr ? edit->text().trimmed() : QString();
  }
  // Opens the table through its own Writer and so sees what is stored, not what the form holds.
  // FNAME is padded with blanks, so the code is matched as a prefix: "MINE2" finds "MINE2   ", but
  // "MINE" would find it too.
  std::string field(const std::string& path, const char* code, const char* name) {
    Writer w;
    DATA4* d = w.open(path);
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4str(d4field(d, "FNAME"))).rfind(code, 0) == 0) {
        // CodeBase's f4str returns a buffer that its next call reuses, so the value is copied
        // before it is trimmed.
        std::string v = f4str(d4field(d, name));
        while (!v.empty() && v.back() == ' ') v.pop_back();
        return v;
      }
    return "<none>";
  }
  // Reads the first record even when it is marked deleted, which lets a test tell a right that
  // moved to a new code from one that was removed.
  std::string rightsSubKey() {
    Writer w;
    DATA4* d = w.open(program + "/SECURE/SCACCLV.DBF");
    d4top(d);
    std::string v = f4str(d4field(d, "SUBMOD"));
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return d4deleted(d) ? "<deleted>" : v;
  }

  // Owns the window; frame and form point into it and are valid only while it lives.
  std::unique_ptr<CMainFrame> main;
  CIsrepFrame* frame = nullptr;
  CIsrepForm* form = nullptr;
  const CallbackEntry* previous_ = nullptr;
};

TEST_F(UserReportWindowTest, OpensTitledWithItsFieldsInsideTheWindow) {
  open();
  EXPECT_FALSE(frame->windowTitle().isEmpty());
  EXPECT_EQ(shown("FNAME"), "MYREP");
  EXPECT_EQ(shown("DESC"), "Mine");
  EXPECT_EQ(shown("REPID"), "gl_ledgerx");
  const QRect room = form->rect();
  for (const char* name : {"FNAME", "DESC", "REPID", "PARAM", "STDSCP"}) {
    SCOPED_TRACE(name);
    FieldDesc* d = form->FindField(name);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->control, nullptr);
    EXPECT_TRUE(d->control->isVisible());
    // Mapped to the form's coordinates, since a control's own position is relative to its direct
    // parent.
    const QRect at(d->control->mapTo(form, QPoint(0, 0)), d->control->size());
    EXPECT_TRUE(room.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    // A control lower than one line of its font would cut the text off.
    EXPECT_GE(d->control->height(), d->control->fontMetrics().height());
  }
  for (int command : {kCmdAdd, kCmdEdit, kCmdEditUserReportScript, kCmdDelete, kCmdFindKey, kCmdPrintUserReportList})
    EXPECT_NE(frame->ToolBar()->Button(command), nullptr) << command;

  // The script button opens the report's own template in the editor.
  std::string opened;
  TemplateEditorHooks hooks;
  // No document counts as open, so the template has to go through the open hook, which only notes
  // the path.
  hooks.openDocuments = [] { return std::vector<OpenDocumentWindow>{}; };
  hooks.open = [&](const std::string& path, void*, void*, int) {
    opened = path;
    return true;
  };
  SetTemplateEditorHooks(hooks);
  click(kCmdEditUserReportScript);
  // The hook refers to the local variable opened, so it is removed before the test returns.
  SetTemplateEditorHooks({});
  EXPECT_EQ(opened, data() + "/MYREP.RWT") << ::testing::PrintToString(messages.numbers());
}

TEST_F(UserReportWindowTest, CreatedInTheSubScreenRenamedAndDeleted) {
  open();
  {
    // The script must stand ready before the click, because the sub-screen is modal. USERID takes
    // the code of the source report, FNAME the new code.
    ModalScript script({Fill({{"USERID", "ARTRN1"}, {"FNAME", "NEW1"}, {"DESC", "New one"}})});
    click(kCmdAdd);
    ASSERT_TRUE(WaitFor([&] { return script.done(); })) << ::testing::PrintToString(messages.numbers());
    ASSERT_TRUE(WaitFor([&] { return shown("FNAME") == "NEW1"; })) << ::testing::PrintToString(messages.numbers());
  }
  // Mode 0 is the form at rest; the edit below brings it to 2, and the save back to 0.
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(field(data() + "/ISREP.DBF", "NEW1", "REPID"), "ar_trnai");
  EXPECT_TRUE(std::filesystem::exists(data() + "/NEW1.RWT"));

  // Back to MYREP, a new code typed on the form and saved with F9.
  click(kCmdFirst);
  ASSERT_TRUE(WaitFor([&] { return shown("FNAME") == "MYREP"; }));
  click(kCmdEdit);
  ASSERT_TRUE(WaitFor([&] { return form->GetMode() == 2; }));
  auto* code = qobject_cast<CFieldEdit*>(form->FindField("FNAME")->control);
  ASSERT_NE(code, nullptr);
  // Queued ahead, as the question comes up while the keys below are being handled.
  messages.answers.push_back(kButtonOk);  // the code changes
  QTest::mouseClick(code, Qt::LeftButton);
  code->setFocus();
  // With the old code selected, the typing replaces it instead of adding to it.
  code->selectAll();
  QTest::keyClicks(code, "MINE2");
  QTest::keyClick(code, Qt::Key_Tab);
  QCoreApplication::processEvents();
  // The key goes to the top window, not to the field, and finds its way as a user's key press
  // would.
  QTest::keyClick(main->windowHandle(), Qt::Key_F9);
  ASSERT_TRUE(WaitFor([&] { return form->GetMode() == 0; }))
      << ::testing::PrintToString(messages.numbers()) << " mode " << form->GetMode() << " buffer "
      << f4str(d4field(form->currentTable, "FNAME"));
  // The old description under the new code shows that the record was renamed, not made anew.
  EXPECT_EQ(field(data() + "/ISREP.DBF", "MINE2", "DESC"), "Mine");
  EXPECT_TRUE(std::filesystem::exists(data() + "/MINE2.RWT"));
  EXPECT_FALSE(std::filesystem::exists(data() + "/MYREP.RWT"));
  EXPECT_EQ(rightsSubKey(), "MINE2");

  // Deleted: the record and its rights go, the template stays.
  ASSERT_EQ(shown("FNAME"), "MINE2");
  messages.answers.push_back(kButtonOk);
  click(kCmdDelete);
  ASSERT_TRUE(WaitFor([&] { return field(data() + "/ISREP.DBF", "MINE2", "DESC") == "<none>"; }))
      << ::testing::PrintToString(messages.numbers());
  EXPECT_TRUE(std::filesystem::exists(data() + "/MINE2.RWT"));
  EXPECT_EQ(rightsSubKey(), "<deleted>");
}

}  // namespace
}  // namespace qvtest
