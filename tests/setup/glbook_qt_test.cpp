// The journal books driven as a user would: the books listed on opening,
// a new book with the code of an existing one refused, and a book a
// voucher uses kept on delete while another goes.
#include "setup/glbook_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "frame_fixture.h"
#include "grid/tablegrid_qt.h"
#include "qvdef.h"
#include "report/rwtreport.h"
#include "setup/codetypes.h"
#include "setup/isacc_qt.h"
#include "setup/isprd_qt.h"
#include "setup/isrun_qt.h"
#include "setup/isset_qt.h"
#include "setup/istab_qt.h"
#include "setup/runax_qt.h"
#include "setup/series.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/uitext_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/files.h"
#include "support/installation.h"
#include "support/processes.h"
#include "support/qt_app.h"
#include "support/tempdir.h"

namespace {

class GlbookTest : public qvtest::SetupFrameTest<CGlbookFrame> {
 protected:
  CGlbookForm* open() {
    frame = std::make_unique<CGlbookFrame>();
    showFrame();
    CGlbookForm* f = frame->BookForm();
    return f;
  }
  CGridCtrl* grid() {
    return firstGrid(frame->BookForm());
  }
  // The books on file, code and voucher prefix.
  std::vector<std::string> books() {
    std::vector<std::string> out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/ISRUN").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && std::string(f4ptr(d4field(d, "DOCTYP")), 2) == "GL")
          out.push_back(std::string(f4ptr(d4field(d, "DOCCOD")), 2) + "/" + std::string(f4ptr(d4field(d, "STATUS")), 1));
    code4initUndo(&cb);
    return out;
  }
  // A field of a book on file, trimmed.
  std::string field(const char* code, const char* name) {
    std::string out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/ISRUN").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && std::string(f4ptr(d4field(d, "DOCTYP")), 2) == "GL" &&
            std::string(f4ptr(d4field(d, "DOCCOD")), 2) == code)
          out = TrimmedRight(f4str(d4field(d, name)));
    code4initUndo(&cb);
    return out;
  }
  bool hasBook(const char* code) {
    for (const std::string& b : books())
      if (b.compare(0, 2, code) == 0) return true;
    return false;
  }
  void addVoucher(const char* book) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/GLJNL").c_str());
    ASSERT_NE(d, nullptr);
    d4blank(d);
    f4assign(d4field(d, "JNLTYP"), book);
    f4assign(d4field(d, "VOUCHER"), "JV0001");
    ASSERT_EQ(d4append(d), 0);
    code4initUndo(&cb);
  }
  // A field of a table's record (1 the first), trimmed.
  std::string column(const char* table, const char* name, long rec = 1) {
    std::string out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str()))
      if (d4go(d, rec) == 0) out = TrimmedRight(f4str(d4field(d, name)));
    code4initUndo(&cb);
    return out;
  }
  // The book a series posts into.
  std::string seriesBook(const char* prefix) {
    std::string out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/ISRUN").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (std::string(f4ptr(d4field(d, "DOCTYP")), 2) != "GL" && std::string(f4ptr(d4field(d, "PREFIX")), 2) == prefix)
          out = TrimmedRight(f4str(d4field(d, "JNLTYP")));
    code4initUndo(&cb);
    return out;
  }
  // Runs Change Code with the user's steps in its sub-screen; false when
  // it did not open.
  bool changeCode(const std::function<void(CDataDlg&)>& user) {
    bool opened = false;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr) return;
      opened = true;
      user(*dlg);
    });
    QTimer guard;  // never left open, whatever happens
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
      while (QWidget* open = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "still open: " << open->metaObject()->className();
        if (auto* d = qobject_cast<QDialog*>(open)) d->done(2); else break;
      }
    });
    guard.start(5000);
    frame->OnFrameCommand(kCmdChangeCode);
    Settle();
    return opened;
  }
  static void typeNewCode(CDataDlg& dlg, const char* code) {
    auto* edit = dlg.findChild<CFieldEdit*>(QStringLiteral("ISFLD->BNKACC2"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromLatin1(code));
    dlg.OnOK();
  }
  // The whole stored record of a book.
  std::string record(const char* code) {
    std::string out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/ISRUN").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && std::string(f4ptr(d4field(d, "DOCTYP")), 2) == "GL" &&
            std::string(f4ptr(d4field(d, "DOCCOD")), 2) == code)
          out.assign(d4record(d), static_cast<size_t>(d4recWidth(d)));
    code4initUndo(&cb);
    return out;
  }
  // The user's steps in the book's extended-information sub-screen, when
  // it opens during what follows; opened tells whether it did.
  void onSubScreen(std::function<void(CDataDlg&)> user, bool* opened) {
    *opened = false;
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [this, poll, user, opened] {
      CDataDlg* dlg = frame ? OpenSubScreen(*frame->BookForm()) : nullptr;
      if (dlg == nullptr || !dlg->isVisible() || QApplication::activeModalWidget() != dlg) return;
      poll->stop();
      poll->deleteLater();
      *opened = true;
      QApplication::setActiveWindow(dlg);
      Settle();
      user(*dlg);
    });
    poll->start();
    // Never left open, whatever happens; the guard ends with the test, so
    // that it never closes a later test's dialog.
    QTimer::singleShot(5000, &thisTest_, [] {
      while (QWidget* open = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "still open: " << open->metaObject()->className();
        if (auto* d = qobject_cast<QDialog*>(open)) d->done(2); else break;
      }
    });
    QTimer::singleShot(5000, poll, [poll] { poll->deleteLater(); });
  }
  // The name field the sub-screen shows (the user's language).
  static CFieldEdit* nameEdit(CDataDlg& dlg) {
    for (const char* name : {"POSDES2", "POSDES"})
      if (auto* e = dlg.findChild<CFieldEdit*>(QString::fromLatin1(name))) return e;
    return nullptr;
  }
  // Adds book 77 through the grid and stores it with F9; the sub-screen
  // gets the user's steps.
  void addBook(CGlbookForm* form, const std::function<void(CDataDlg&)>& user, bool* opened) {
    form->RunCommand(kCmdAdd);
    Settle();
    CGridCtrl* g = grid();
    ASSERT_NE(g->EditorWindow(), nullptr);
    for (const char* text : {"77", "Thai name", "English name", "ZV"}) {
      ASSERT_NE(g->EditorWindow(), nullptr) << text;
      QTest::keyClicks(g->EditorWindow(), text);
      QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
      Settle();
    }
    ASSERT_NE(g->EditorWindow(), nullptr);
    onSubScreen(user, opened);
    QTest::keyClick(g->EditorWindow(), Qt::Key_F9);
    Settle();
  }

  // Focuses the grid row of a book.
  bool focusBook(const char* code) {
    CGridCtrl* g = grid();
    for (int row = g->GetFixedRowCount(); row < g->GetRowCount(); ++row)
      if (TrimmedRight(g->GetItemText(row, 1)) == code) {
        g->SetFocusCell(row, 1);
        g->SetSelectedRange(row, 0, row, g->GetColumnCount() - 1);
        g->setFocus();
        Settle();
        return true;
      }
    return false;
  }

  QObject thisTest_;  // what lives as long as the test
};

TEST_F(GlbookTest, OpensOnItsCommandWithTheBooksOnly) {
  CGlbookForm* form = open();
  ASSERT_NE(grid(), nullptr);
  EXPECT_TRUE(focusBook("00"));
  EXPECT_TRUE(focusBook("01"));
  // Document series and methods are not books.
  EXPECT_FALSE(focusBook("IV"));
  (void)form;
}

TEST_F(GlbookTest, AddingRefusesTheCodeOfAnExistingBook) {
  CGlbookForm* form = open();
  form->RunCommand(kCmdAdd);
  Settle();
  CGridCtrl* g = grid();
  ASSERT_NE(g->EditorWindow(), nullptr);
  const int row = g->GetFocusCell().row;
  QTest::keyClicks(g->EditorWindow(), "01");
  QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
  Settle();
  EXPECT_FALSE(boxes.numbers.empty()) << "the duplicate was not reported";
  // Still on the code; a fresh one moves on to the names.
  EXPECT_EQ(g->GetFocusCell().col, 1);
  ASSERT_NE(g->EditorWindow(), nullptr);
  QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(g->EditorWindow(), "77");
  QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
  Settle();
  EXPECT_EQ(g->GetFocusCell().row, row);
  EXPECT_EQ(g->GetFocusCell().col, 2);
  EXPECT_EQ(boxes.numbers.size(), 1u);
}

TEST_F(GlbookTest, ABookAVoucherUsesIsKeptOnDelete) {
  addVoucher("01");
  CGlbookForm* form = open();
  ASSERT_TRUE(focusBook("01"));
  form->RunCommand(kCmdDelete);
  Settle();
  EXPECT_TRUE(hasBook("01"));
  EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), kMsgBookInUse), boxes.numbers.end());
  // Another row, not used by any voucher, goes.
  ASSERT_TRUE(focusBook("02"));
  form->RunCommand(kCmdDelete);
  Settle();
  EXPECT_FALSE(hasBook("02"));
  EXPECT_TRUE(hasBook("01"));
}

// A new book typed into the grid and saved with F9 is on file, and the
// form is back in browse.
TEST_F(GlbookTest, ANewBookSavedWithF9IsWritten) {
  const std::vector<std::string> before = books();
  CGlbookForm* form = open();
  CGridCtrl* g = grid();
  // The extended information comes up on the way: the next number (a new
  // book has none yet), then OK lets the row go.
  bool opened = false;
  addBook(form, [](CDataDlg& dlg) {
    typeInto(dlg.findChild<CFieldEdit*>(QStringLiteral("DOCNUM")), "1");
    press(dlg, 1);
  }, &opened);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(boxes.numbers.empty()) << boxes.numbers.front();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(g->GetEditState(), 0);
  // The list stands on the new book, the form's record too.
  EXPECT_EQ(TrimmedRight(g->GetItemText(g->GetFocusCell().row, 1)), "77");
  EXPECT_EQ(std::string(f4ptr(d4field(form->currentTable, "DOCCOD")), 2), "77");
  // One book more, the user's, with what was typed; the list shows it.
  const std::vector<std::string> after = books();
  EXPECT_EQ(after.size(), before.size() + 1);
  EXPECT_NE(std::find(after.begin(), after.end(), "77/Y"), after.end());
  EXPECT_EQ(field("77", "POSDES2"), "English name");
  EXPECT_EQ(field("77", "PREFIX"), "ZV");
  EXPECT_TRUE(focusBook("77"));
}

// The extended information of a book as the grid stores it: Cancel there
// leaves no new book and an edited one as stored; OK stores what was
// typed in it.
TEST_F(GlbookTest, TheExtendedInformationDecidesTheRow) {
  const std::vector<std::string> before = books();
  CGlbookForm* form = open();
  bool opened = false;
  addBook(form, [](CDataDlg& dlg) { press(dlg, 2); }, &opened);
  EXPECT_TRUE(opened);
  EXPECT_EQ(books(), before);
  EXPECT_EQ(form->GetMode(), 0);

  // An edited book, cancelled in its sub-screen, stays as stored.
  const std::string stored = record("01");
  ASSERT_FALSE(stored.empty());
  form->RunCommand(kCmdFirst);
  Settle();
  ASSERT_TRUE(focusBook("01"));
  form->RunCommand(kCmdEdit);
  Settle();
  CGridCtrl* g = grid();
  ASSERT_NE(g->EditorWindow(), nullptr);
  QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(g->EditorWindow(), "Edited");
  QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
  Settle();
  ASSERT_NE(g->EditorWindow(), nullptr);
  onSubScreen([](CDataDlg& dlg) {
    typeInto(nameEdit(dlg), "Not kept");
    press(dlg, 2);
  }, &opened);
  QTest::keyClick(g->EditorWindow(), Qt::Key_F9);
  Settle();
  EXPECT_TRUE(opened);
  EXPECT_EQ(record("01"), stored);
  EXPECT_EQ(form->GetMode(), 0);

  // OK stores the name and the levels typed in the sub-screen.
  std::string nameField;
  addBook(form, [&nameField](CDataDlg& dlg) {
    CFieldEdit* name = nameEdit(dlg);
    ASSERT_NE(name, nullptr);
    nameField = name->objectName().toStdString();
    typeInto(name, "Petty cash");
    typeInto(dlg.findChild<CFieldEdit*>(QStringLiteral("APPROV_LEV")), "3");
    typeInto(dlg.findChild<CFieldEdit*>(QStringLiteral("REPRN_LEV")), "5");
    typeInto(dlg.findChild<CFieldEdit*>(QStringLiteral("DOCNUM")), "1");
    press(dlg, 1);
  }, &opened);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(boxes.numbers.empty()) << boxes.numbers.front();
  ASSERT_TRUE(hasBook("77"));
  EXPECT_EQ(field("77", nameField.c_str()), "Petty cash");
  EXPECT_EQ(field("77", "APPROV_LEV"), "3");
  EXPECT_EQ(field("77", "REPRN_LEV"), "5");
  EXPECT_EQ(field("77", "DOCNUM"), "0000001");
  EXPECT_EQ(field("77", "PREFIX"), "ZV");
}

// Print lists the books, not the series that share their table, from the
// template of the user's language.
TEST_F(GlbookTest, PrintListsTheBooksInEitherLanguage) {
  SetReportPathVariables(install.data(), install.secure());
  std::vector<std::string> printed;
  SetReportPreviewHook([&](const RwtPreviewRequest& r) { printed.push_back(qvtest::ReadFile(r.path)); });
  struct Case {
    const char* language;
    const char* title;
  } cases[] = {{"ENG", "Journal Books"}, {"THAI", "รายการสมุดรายวัน"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const std::string source = std::string(QV_SOURCE_DIR) + "/resources/lang/" + c.language + "/GLBOOK.RWT";
    qvtest::WriteFile(lang.file("GLBOOK.RWT"), ToCp874(QString::fromStdString(qvtest::ReadFile(source))));
    printed.clear();
    boxes.numbers.clear();
    CGlbookForm* form = open();
    form->RunCommand(kCmdPrint);
    Settle();
    ASSERT_EQ(printed.size(), 1u) << boxes.numbers.size();
    EXPECT_TRUE(boxes.numbers.empty());
    const std::string& list = printed[0];
    EXPECT_NE(list.find(ToCp874(QString::fromUtf8(c.title))), std::string::npos);
    for (const char* book : {"General Journal", "Cash Disbursements Journal", "Cash Receipts Journal"})
      EXPECT_NE(list.find(book), std::string::npos) << book;
    for (const char* series : {"Credit Sales", "Credit Purchases"}) EXPECT_EQ(list.find(series), std::string::npos);
    frame.reset();
  }
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

// Boxes whose texts are kept too.
class TextBoxes : public qvtest::ModalBoxes {
 public:
  int showBox(const MessageBoxRequest& r) override {
    texts.push_back(r.text);
    return ModalBoxes::showBox(r);
  }
  std::vector<std::string> texts;
};

// Change Code on a book's row renames it in the series that post into it
// and in the vouchers. Below level 9 a supervisor decides. A voucher that
// another program holds stops the change before the book is renamed, and
// the box names the vouchers' table; run again, the change ends.
TEST_F(GlbookTest, ChangeCodeThroughTheFrame) {
  append("ISRUN", {{"DOCTYP", "IV"}, {"PREFIX", "XI"}, {"JNLTYP", "03"}});
  addVoucher("03");
  TextBoxes texts;
  SetMessagePresenter(&texts);
  SetSessionUser("CLERK", 5, 'E');
  static int asked = 0;
  static int answer = -1;
  asked = 0;
  SetCodeChangeAuthorizer([](CQVData*) { return ++asked, answer; });
  open();
  ASSERT_TRUE(focusBook("03"));
  // Refused by the supervisor, asked before the new code: no sub-screen,
  // nothing changes.
  EXPECT_FALSE(changeCode([](CDataDlg& dlg) { typeNewCode(dlg, "33"); }));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(hasBook("03"));
  EXPECT_EQ(column("GLJNL", "JNLTYP"), "03");

  // Granted, while another program holds the voucher: the vouchers' table
  // is named, the book keeps its code.
  answer = 1;
  qvtest::RecordHolder holder(install.data() + "/GLJNL", 1);
  texts.texts.clear();
  ASSERT_TRUE(focusBook("03"));
  EXPECT_TRUE(changeCode([](CDataDlg& dlg) { typeNewCode(dlg, "33"); }));
  holder.letGo();
  ASSERT_FALSE(texts.texts.empty());
  EXPECT_NE(texts.texts.back().find("GLJNL"), std::string::npos) << texts.texts.back();
  EXPECT_TRUE(hasBook("03"));
  EXPECT_FALSE(hasBook("33"));
  EXPECT_EQ(column("GLJNL", "JNLTYP"), "03");

  // Run again, it ends: the book, its series and its voucher hold the new code.
  ASSERT_TRUE(focusBook("03"));
  EXPECT_TRUE(changeCode([](CDataDlg& dlg) { typeNewCode(dlg, "33"); }));
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(hasBook("03"));
  EXPECT_TRUE(hasBook("33"));
  EXPECT_EQ(column("GLJNL", "JNLTYP"), "33");
  EXPECT_EQ(seriesBook("XI"), "33");
  EXPECT_TRUE(focusBook("33"));
  SetCodeChangeAuthorizer(nullptr);
  SetMessagePresenter(&boxes);
}

// On a small screen the set-up's list windows fill the main window's area
// and its one-record settings come up centred in it.
TEST_F(GlbookTest, SetUpWindowsOpenAsTheirModulesAsk) {
  struct Case {
    const char* name;
    std::function<CDataFrame*()> make;
    bool fills;
  } cases[] = {
      {"journal books", [] { return new CGlbookFrame; }, true},
      {"running numbers", [] { return new CIsrunFrame; }, true},
      {"code table", [] { return new CIstabFrame(CodeTypes().front().command); }, true},
      {"code table with change code", [] { return new CIstabxFrame(CodeTypes().back().command); }, true},
      {"stock account sets", [] { return new CIsaccSFrame; }, true},
      {"asset account sets", [] { return new CIsaccFFrame; }, true},
      {"company settings", [] { return new CIsset1Frame; }, false},
      {"link accounts", [] { return new CLinkAccFrame; }, false},
      {"posting books", [] { return new CLinkGLFrame; }, false},
      {"collection methods", [] { return new CRunAxFrame(45375); }, false},
      {"periods", [] { return new CIsprdFrame; }, false},
      {"period locking", [] { return new CIsprdLockFrame; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMdiClient area;
    area.resize(1000, 700);
    area.SetSmallScreen(true);
    area.show();
    CDataFrame* f = c.make();
    f->resize(400, 300);
    area.addSubWindow(f);
    f->show();
    area.setActiveSubWindow(f);
    Settle();
    EXPECT_EQ(f->isMaximized(), c.fills);
    if (!c.fills) {
      const QSize room = area.viewport()->size();
      EXPECT_EQ(f->pos(), QPoint((room.width() - f->width()) / 2, (room.height() - f->height()) / 2));
    }
    QApplication::closeAllWindows();
    Settle();
  }
  boxes.numbers.clear();
}

}  // namespace
