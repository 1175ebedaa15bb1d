// The journal books driven as a user would: the books listed on opening,
// a new book with the code of an existing one refused, and a book a
// voucher uses kept on delete while another goes.
#include "setup/glbook_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/company.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "grid/tablegrid_qt.h"
#include "qvtables.h"
#include "report/rwtreport.h"
#include "setup/series.h"
#include "shell/messages.h"
#include "shell/resources_qt.h"
#include "shell/textutil.h"
#include "shell/uitext_qt.h"
#include "support/files.h"
#include "support/boxes.h"
#include "support/installation.h"
#include "frame_fixture.h"
#include "support/qt_app.h"
#include "support/tempdir.h"

namespace {

class GlbookTest : public qvtest::SetupFrameTest<CGlbookFrame> {
 protected:
  CGlbookForm* open() {
    frame = std::make_unique<CGlbookFrame>();
    showFrame();
    CGlbookForm* f = frame->BookForm();
    f->rights.fill(1);
    return f;
  }
  CGridCtrl* grid() {
    FormGrid* g = frame->BookForm()->Grid(0);
    return g != nullptr ? g->Ctrl() : nullptr;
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
  QTest::keyClick(g->EditorWindow(), Qt::Key_F9);
  Settle();
  EXPECT_TRUE(boxes.numbers.empty()) << boxes.numbers.front();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(g->GetEditState(), 0);
  // One book more, the user's, with what was typed; the list shows it.
  const std::vector<std::string> after = books();
  EXPECT_EQ(after.size(), before.size() + 1);
  EXPECT_NE(std::find(after.begin(), after.end(), "77/Y"), after.end());
  EXPECT_EQ(field("77", "POSDES2"), "English name");
  EXPECT_EQ(field("77", "PREFIX"), "ZV");
  EXPECT_TRUE(focusBook("77"));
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

}  // namespace
