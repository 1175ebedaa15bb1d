// The program's data font, made from the user's choice, reaches the grid of
// a set-up frame (its cells and its measure) and the edits of the small
// dialogs; a form grid caps it at 14 pixels. Before the fonts are made the
// windows keep their own.
#include "setup/fonts_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <memory>

#include "base/resources.h"
#include "base/textutil.h"
#include "forms/fieldedit_qt.h"
#include "forms/smalldlg_qt.h"
#include "frame_fixture.h"
#include "grid/findbox_qt.h"
#include "grid/gridbound.h"
#include "grid/gridctrl_qt.h"
#include "setup/fonts.h"
#include "setup/glbook_qt.h"
#include "shell/programfonts_qt.h"
#include "shell/rights.h"
#include "shell/textdlg_qt.h"
#include "qvtable_scuser.h"

namespace {

class ProgramFontsTest : public qvtest::SetupFrameTest<CGlbookFrame> {
 protected:
  void TearDown() override {
    SetUserFontsHook(nullptr);
    ResetUserProfile();
    SetProgramFontSources(nullptr, nullptr);
    ProgramFontChoices() = saved_;
    SetupFrameTest::TearDown();
  }
  // The fonts of the choices, as the program makes them at start-up.
  void makeFonts(int menu, int data) {
    ProgramFontChoices().menu = menu;
    ProgramFontChoices().data = data;
    ApplyFontSettings(nullptr);
  }
  CGridCtrl* openBooks() {
    frame = std::make_unique<CGlbookFrame>();
    showFrame();
    return frame->BookForm()->Grid(0)->Ctrl();
  }
  FontChoices saved_ = ProgramFontChoices();
};

TEST_F(ProgramFontsTest, TheGridAndTheSmallDialogsTakeTheDataFont) {
  EXPECT_EQ(ProgramDataFontIfSet(), nullptr);
  makeFonts(4, 2);  // data: 9 points bold
  ASSERT_NE(ProgramDataFontIfSet(), nullptr);
  ASSERT_NE(ProgramListFontIfSet(), nullptr);
  EXPECT_TRUE(ProgramDataFontIfSet()->bold());
  EXPECT_EQ(ProgramListFontIfSet()->pointSize(), 10);

  CGridCtrl* grid = openBooks();
  ASSERT_NE(grid, nullptr);
  // The cells draw with it, the grid measures with it.
  const LOGFONT* cells = grid->GetDefaultCell(false, false)->GetFont();
  ASSERT_NE(cells, nullptr);
  EXPECT_GT(cells->lfWeight, 400);
  EXPECT_TRUE(grid->font().bold());
  EXPECT_EQ(QFontInfo(grid->font()).pixelSize(), QFontInfo(*ProgramDataFontIfSet()).pixelSize());

  EXPECT_EQ(cells->lfHeight, QFontInfo(*ProgramDataFontIfSet()).pixelSize());

  // A key typed on the list opens its find box, which writes in the cells' font.
  RegisterGridFindBox();
  bool boxBold = false, boxOpened = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<CInputBoxDlg*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    poll.stop();
    boxOpened = true;
    boxBold = box->Editor() != nullptr && box->Editor()->font().bold();
    box->done(2);
  });
  poll.start(10);
  QTimer guard;  // never left open, whatever happens
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->done(2);
  });
  guard.start(5000);
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_0);
  Settle();
  poll.stop();
  EXPECT_TRUE(boxOpened);
  EXPECT_TRUE(boxBold);
  SetGridFindBoxHook(nullptr);

  // The search box of the forms.
  CTextInputDlg search("Code");
  search.show();
  QCoreApplication::processEvents();
  auto* searchEdit = search.findChild<QLineEdit*>();
  ASSERT_NE(searchEdit, nullptr);
  EXPECT_TRUE(searchEdit->font().bold());
  search.hide();

  // The inquiry box of the form.
  CInquiryDlg inquiry;
  inquiry.show();
  QCoreApplication::processEvents();
  ASSERT_NE(inquiry.Editor(), nullptr);
  EXPECT_TRUE(inquiry.Editor()->font().bold());
  inquiry.hide();
}

TEST_F(ProgramFontsTest, AFormGridDrawsAtMostFourteenPixelsHigh) {
  makeFonts(4, 4);
  QFont big = *ProgramDataFontIfSet();
  big.setPixelSize(20);
  static QFont large;
  large = big;
  SetProgramFontSources([]() -> const QFont* { return &large; }, nullptr);
  CGridCtrl* grid = openBooks();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(QFontInfo(grid->font()).pixelSize(), 14);
  EXPECT_EQ(std::abs(grid->GetDefaultCell(false, false)->GetFont()->lfHeight), 14);
}

// The user who logs in brings the two digits of his record: the program's
// fonts are made again from them.
TEST_F(ProgramFontsTest, TheUserLoggingInBringsHisChoices) {
  makeFonts(4, 1);
  EXPECT_FALSE(ProgramDataFontIfSet()->bold());
  RegisterUserFontChoices();
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.secure() + "/SCUSER").c_str());
    ASSERT_NE(d, nullptr);
    d4tagSelect(d, d4tagDefault(d));
    ASSERT_EQ(d4seek(d, "UADMIN"), 0);
    FIELD4* report = d4field(d, "LASREPORT");
    ASSERT_GE(f4len(report), 102);
    f4ptr(report)[100] = '1';
    f4ptr(report)[101] = '4';
    ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
    code4initUndo(&cb);
  }
  DATA4* users = UseSCUSER(qv);
  ASSERT_NE(users, nullptr);
  ASSERT_EQ(d4seek(users, "UADMIN"), 0);
  ASSERT_EQ(LoadUserProfile(nullptr), 1);
  EXPECT_EQ(ProgramFontChoices().menu, 1);
  EXPECT_EQ(ProgramFontChoices().data, 4);
  ASSERT_NE(ProgramDataFontIfSet(), nullptr);
  EXPECT_TRUE(ProgramDataFontIfSet()->bold());
  EXPECT_EQ(ProgramDataFontIfSet()->pointSize(), 10);
  EXPECT_EQ(ProgramListFontIfSet()->pointSize(), 9);
  EXPECT_FALSE(ProgramListFontIfSet()->bold());
}

}  // namespace
