// The message box on the offscreen platform: its rich text as Qt shows it,
// its buttons, keys and results, its layout in dialog units, and the
// presenter's modal run, focus and authorisation.
#include "shell/msgbox_qt.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <functional>

#include "support/qt_app.h"

namespace {

// The character format at the first occurrence of word in the document.
QTextCharFormat FormatOf(QTextDocument& document, const QString& word) {
  // A word that isn't found is reported with EXPECT because gtest's ASSERT macros return without a
  // value and this function must return a format.
  QTextCursor found = document.find(word);
  EXPECT_FALSE(found.isNull()) << word.toStdString();
  QTextCursor at(&document);
  // charFormat gives the format of the character before the cursor, so the cursor goes one past
  // the start of the word. "bold" starts at 6 after "Plain ", and from 7 its "b" is read; from 6
  // it would be the plain space.
  at.setPosition(found.selectionStart() + 1);
  return at.charFormat();
}

TEST(MessageRichText, TheMessagesSubsetBecomesFormattedText) {
  qvtest::app();
  // "กา" in code page 874, a colour, the escapes of an argument, a tab.
  const std::string rich = BuildRichText(
      "Plain \\b bold\\b0  \\i slant\\i0  \\ul under\\ul0  \\cf1 red\\cf0  \\cf3 blue\\cf0  C:\\\\QV4\\\\\\{DAT\\}\n"
      "\xA1\xD2\\tab end {\\b group} after \\'e0\\~x");
  QTextDocument document;
  document.setHtml(RichTextToHtml(rich));
  // toRawText is compared because toPlainText turns U+2028 into a newline and U+00A0 into an
  // ordinary space, which would hide both from the check. The first space after a control word
  // ends that word, so of the two spaces after \b0 one is left. The bytes A1 D2 and the escape e0
  // come out as U+0E01 U+0E32 and U+0E40.
  EXPECT_EQ(document.toRawText().toStdString(),
            "Plain bold slant under red blue C:\\QV4\\{DAT}\u2028"  // a line break
            "\u0E01\u0E32\tend group after \u0E40\u00A0x");
  EXPECT_TRUE(FormatOf(document, "bold").font().bold());
  EXPECT_FALSE(FormatOf(document, "Plain").font().bold());
  EXPECT_TRUE(FormatOf(document, "slant").font().italic());
  EXPECT_FALSE(FormatOf(document, "slant").font().bold());
  EXPECT_TRUE(FormatOf(document, "under").font().underline());
  EXPECT_EQ(FormatOf(document, "red").foreground().color(), QColor(200, 0, 0));
  EXPECT_EQ(FormatOf(document, "blue").foreground().color(), QColor(0, 0, 255));
  // After \cf0 the colour has to fall back, so the text behind "blue" must not stay blue.
  EXPECT_NE(FormatOf(document, "QV4").foreground().color(), QColor(0, 0, 255));
  EXPECT_TRUE(FormatOf(document, "group").font().bold());
  // The closing brace ends the bold of the group, with no \b0 in the text.
  EXPECT_FALSE(FormatOf(document, "after").font().bold());
  EXPECT_FALSE(document.toPlainText().contains("Tahoma"));
}

// default_button is an index into buttons, not an id: with {kButtonOk, kButtonCancel}, 1 means
// Cancel, and -1 means no default. The results that the tests compare are ids.
MessageBoxRequest Request(int icon, std::vector<int> buttons, int default_button, const std::string& text) {
  MessageBoxRequest request;
  request.icon = icon;
  request.buttons = std::move(buttons);
  request.defaultButton = default_button;
  request.number = 12;
  request.caption = "Message#. 12";
  request.text = text;
  request.rich = BuildRichText(text);
  return request;
}

class MessageBoxDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    SetMessageBoxEnglish(true);
  }
  // The language is a global setting that outlives the test, so it is put back here; left on, it
  // would change the button captions of later tests.
  void TearDown() override { SetMessageBoxEnglish(false); }
};

TEST_F(MessageBoxDialog, ShowsCaptionTextIconAndButtons) {
  CMsgBoxDlg box(Request(kIconQuestion, {kButtonOk, kButtonCancel}, 1, "Delete \\b IV0001\\b0 ?"));
  box.show();
  EXPECT_EQ(box.windowTitle(), "Message#. 12");
  EXPECT_EQ(box.textView()->toPlainText(), "Delete IV0001?");
  EXPECT_TRUE(box.textView()->isReadOnly());
  ASSERT_NE(box.iconLabel(), nullptr);
  EXPECT_FALSE(box.iconLabel()->pixmap().isNull());
  ASSERT_EQ(box.buttons().size(), 2u);
  EXPECT_EQ(box.buttons()[0]->text(), "OK");
  EXPECT_EQ(box.buttons()[1]->text(), "Cancel");
  EXPECT_EQ(box.defaultButton(), box.button(kButtonCancel));
  EXPECT_TRUE(box.button(kButtonCancel)->isDefault());
  EXPECT_EQ(box.focusWidget(), box.button(kButtonCancel));

  CMsgBoxDlg plain(Request(0, {kButtonOk}, 0, "Done"));
  EXPECT_EQ(plain.iconLabel(), nullptr);

  // The switch comes before the box is made, since the captions are checked on a box built under
  // the new language.
  SetMessageBoxEnglish(false);
  CMsgBoxDlg thai(Request(kIconQuestion, {kButtonYes, kButtonNo}, 0, "?"));
  EXPECT_EQ(thai.buttons()[0]->text(), QString::fromUtf8("ใช่ (&Y)"));
  EXPECT_EQ(thai.buttons()[1]->text(), QString::fromUtf8("ไม่ใช่ (&N)"));
}

void ClearFocus(CMsgBoxDlg& box) {
  if (box.focusWidget() != nullptr) box.focusWidget()->clearFocus();
  // This is the box's own focus child, not the application's. A failed ASSERT leaves just this
  // helper, and the calling case goes on.
  ASSERT_EQ(box.focusWidget(), nullptr);
}

TEST_F(MessageBoxDialog, KeysAndClicksGiveTheButtonIds) {
  struct Case {
    const char* what;
    int default_button;
    std::function<void(CMsgBoxDlg&)> act;
    int result;  // -1: the box stays open
  } cases[] = {
      {"Enter on the default", 1, [](CMsgBoxDlg& b) { QTest::keyClick(b.focusWidget(), Qt::Key_Return); },
       kButtonCancel},
      {"keypad Enter on the default", 0, [](CMsgBoxDlg& b) { QTest::keyClick(b.focusWidget(), Qt::Key_Enter); },
       kButtonOk},
      {"Enter on the focused button", 1,
       [](CMsgBoxDlg& b) {
         // The focus wins over the default: index 1 makes Cancel the default, yet Enter on the
         // focused OK gives kButtonOk.
         b.button(kButtonOk)->setFocus();
         QTest::keyClick(b.button(kButtonOk), Qt::Key_Return);
       },
       kButtonOk},
      {"Enter with the focus off the buttons", 1,
       [](CMsgBoxDlg& b) {
         ClearFocus(b);
         QTest::keyClick(&b, Qt::Key_Return);
       },
       kButtonCancel},
      {"Enter without a default or focus", -1,
       [](CMsgBoxDlg& b) {
         ClearFocus(b);
         QTest::keyClick(&b, Qt::Key_Return);
       },
       -1},
      {"Space on a button", 1, [](CMsgBoxDlg& b) { QTest::keyClick(b.button(kButtonCancel), Qt::Key_Space); },
       kButtonCancel},
      {"Esc", 0, [](CMsgBoxDlg& b) { QTest::keyClick(b.focusWidget(), Qt::Key_Escape); }, 0},
      {"Ctrl+Break", 0, [](CMsgBoxDlg& b) { QTest::keyClick(&b, Qt::Key_Pause, Qt::ControlModifier); }, 0},
      {"closing the window", 0, [](CMsgBoxDlg& b) { b.close(); }, 0},
      {"click", 0, [](CMsgBoxDlg& b) { QTest::mouseClick(b.button(kButtonCancel), Qt::LeftButton); },
       kButtonCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMsgBoxDlg box(Request(kIconQuestion, {kButtonOk, kButtonCancel}, c.default_button, "Sure?"));
    box.show();
    // Esc and closing give 0, which is also the result a new QDialog starts with. The mark -1
    // tells a box that was really closed from one that no key has ended.
    box.setResult(-1);
    c.act(box);
    EXPECT_EQ(box.result(), c.result);
    EXPECT_EQ(box.isVisible(), c.result == -1);
  }
}

TEST_F(MessageBoxDialog, LayoutFollowsTheSpacingInDialogUnits) {
  CMsgBoxDlg box(Request(kIconWarning, {kButtonYes, kButtonNo, kButtonCancel}, 0,
                         "A warning with a text long enough to be measured.\nSecond line"));
  box.show();
  const int left = box.unitsToPixelsX(10), right = box.unitsToPixelsX(10);
  const int top = box.unitsToPixelsY(15), bottom = box.unitsToPixelsY(7);
  ASSERT_GT(left, 0);
  ASSERT_GT(top, 0);
  const QRect icon = box.iconLabel()->geometry();
  EXPECT_EQ(icon.topLeft(), QPoint(left, top));
  const QRect text = box.textView()->geometry();
  EXPECT_EQ(text.top(), top);
  EXPECT_GE(text.left(), icon.right() + 1);
  // QRect::right() is left + width - 1, so right() + 1 is the edge just past the text. The last +
  // 1 allows one pixel of rounding.
  EXPECT_LE(text.right() + 1, box.width() - right + 1);
  // The whole text shows: no wrapping beyond the measured height.
  EXPECT_GE(text.height() + 1, static_cast<int>(box.textView()->document()->size().height()));

  const int button_top = box.height() - bottom - box.buttons()[0]->height();
  int x = box.buttons()[0]->x();
  // The row is centred: three equal buttons and two gaps of 3 units. With buttons 80 wide, gaps of
  // 5 and a box of 400, it would start at (400 - 250) / 2 = 75.
  EXPECT_EQ(x, (box.width() - (3 * box.buttons()[0]->width() + 2 * box.unitsToPixelsX(3))) / 2);
  for (QPushButton* button : box.buttons()) {
    EXPECT_EQ(button->y(), button_top);
    EXPECT_EQ(button->x(), x);
    EXPECT_EQ(button->width(), box.buttons()[0]->width());
    // The least width is 40 units plus 7 on either side, 54 in all; longer captions may widen the
    // whole row.
    EXPECT_GE(button->width(), box.unitsToPixelsX(40 + 2 * 7));
    x += button->width() + box.unitsToPixelsX(3);
  }
  EXPECT_GE(button_top, text.bottom() + 1 + box.unitsToPixelsY(7));
}

// ---------------------------------------------------------------------------
// The presenter.

// Runs act on the modal box once it is up.
void WhenBoxOpens(std::function<void(CMsgBoxDlg*)> act) {
  // Call this before showBox, which blocks: the zero timer fires once the box's modal loop handles
  // events. The lambda copies act because this function has returned by then. act must close the
  // box, or showBox keeps waiting.
  QTimer::singleShot(0, [act] {
    auto* box = qobject_cast<CMsgBoxDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    act(box);
  });
}

TEST_F(MessageBoxDialog, PresenterRunsTheBoxAndGivesTheFocusBack) {
  QtMessagePresenter presenter;
  QWidget window;
  auto* edit = new QLineEdit(&window);
  window.show();
  QApplication::setActiveWindow(&window);
  edit->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), edit);

  WhenBoxOpens([](CMsgBoxDlg* box) {
    box->button(kButtonNo)->setFocus();
    QTest::keyClick(box->button(kButtonNo), Qt::Key_Return);
  });
  EXPECT_EQ(presenter.showBox(Request(kIconQuestion, {kButtonYes, kButtonNo}, 0, "Go?")), kButtonNo);
  // The return of the focus may depend on window activation events still queued, so they are
  // handled before the check.
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), edit);

  WhenBoxOpens([](CMsgBoxDlg* box) { QTest::keyClick(box, Qt::Key_Escape); });
  EXPECT_EQ(presenter.showBox(Request(kIconQuestion, {kButtonYes, kButtonNo}, 0, "Go?")), 0);

  std::vector<std::string> shown;
  int drops = 0;
  presenter.setStatusCallback([&](const std::string& text) { shown.push_back(text); });
  presenter.setDropPendingSave([&] { ++drops; });
  presenter.setStatusText("Saving");
  presenter.dropPendingSave();
  EXPECT_EQ(shown, std::vector<std::string>{"Saving"});
  EXPECT_EQ(drops, 1);
}

TEST_F(MessageBoxDialog, AuthorisationBoxRunsItsCheckWhenItOpens) {
  QtMessagePresenter presenter;
  // A mark that no real position is expected to match; any other value shows that showLevelPassed
  // ran.
  int passed_top = -99;
  AuthorizationHooks hooks;
  // The hooks answer in place of a user, so no key is queued. Level 5 is reached and passes at
  // once; 7 is not, but authorizeApprove grants it; 8 is refused by both, and showBox gives 0.
  hooks.levelReached = [](int level) { return level <= 5; };
  hooks.showLevelPassed = [&](int, int top) { passed_top = top; };
  hooks.authorizeApprove = [](int level, int, int) { return level == 7 ? 1 : 0; };
  SetAuthorizationHooks(hooks);
  MessageBoxRequest request = Request(kIconAuthorization, {kButtonOk, kButtonCancel}, 0, "Approve?");

  request.requiredLevel = 5;
  EXPECT_EQ(presenter.showBox(request), 1);
  EXPECT_NE(passed_top, -99);
  request.requiredLevel = 7;
  EXPECT_EQ(presenter.showBox(request), 1);
  request.requiredLevel = 8;
  EXPECT_EQ(presenter.showBox(request), 0);
  // The hooks are global and one holds a reference to the local passed_top, so they are cleared
  // before it goes out of scope.
  SetAuthorizationHooks({});
}

}  // namespace
