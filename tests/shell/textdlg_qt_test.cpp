// The text input dialog, typed into as a user would.
#include "shell/textdlg_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include "base/cp874literal.h"
#include "support/qt_app.h"

namespace {

// Thai typed from a Thai keyboard layout: key events that carry the text.
void typeText(QWidget* target, const QString& text) {
  for (const QChar c : text) {
    // The key code is 0, so the character reaches the editor only through the event's text.
    // sendEvent delivers before it returns and does not take the event over, so events on the
    // stack will do.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &release);
  }
}

class TextInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    main.setGeometry(100, 80, 640, 400);
    main.show();
  }
  // The factory is shared by all dialogs, and the one InstalledEditors sets refers to local
  // variables of that test. Left in place, it would be called by a later test after those are
  // gone.
  void TearDown() override { SetTextInputEditorFactory(nullptr); }

  // Opens the dialog without waiting, as exec() would show it.
  static void open(CTextInputDlg& dlg) {
    // Value, picture and upper case are set before this call, and the editor is asked for only
    // after it. A failed ASSERT here leaves just this helper; the test body goes on.
    dlg.show();
    ASSERT_NE(dlg.Editor(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  }
  // The template holds dialog units. Converting them with the dialog's own base units keeps the
  // expected pixels right whatever font is in use.
  QRect placePixels(const CTextInputDlg& dlg) const {
    const DialogControl* place = dlg.Template().FindControl(kTextInputPlace);
    return DialogUnitsToPixels(QRect(place->x, place->y, place->width, place->height), dlg.BaseUnits());
  }

  QMainWindow main;
};

TEST_F(TextInputTest, TypedValueConfirmedByEnter) {
  CTextInputDlg dlg(QV_CP874("รหัสลูกค้า"), &main);
  dlg.SetValue("AB");
  open(dlg);
  EXPECT_EQ(dlg.Template().id, kTextInputDialog);
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("ป้อนข้อมูลที่ต้องการค้นหา"));
  EXPECT_EQ(dlg.ControlAs<QLabel>(kTextInputPrompt)->text(), QString::fromUtf8("รหัสลูกค้า"));
  QLineEdit* editor = dlg.Editor();
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(editor->text(), "AB");
  EXPECT_EQ(editor->geometry(), placePixels(dlg));
  // The editor stands in for the template's place control and carries its control id.
  EXPECT_EQ(editor->property(kControlIdProperty).toInt(), kTextInputPlace);
  EXPECT_EQ(editor->textMargins(), QMargins(3, 0, 3, 0));
  // Centred on the main window.
  EXPECT_LE((dlg.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 2);

  // The old value is selected: typing replaces it; Thai goes in as code
  // page 874.
  typeText(editor, QString::fromUtf8("ก1"));
  // The key is handled before keyClick returns, so the result and the value can be read at once.
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Value(), QV_CP874("ก1"));
  EXPECT_EQ(dlg.Prompt(), QV_CP874("รหัสลูกค้า"));
}

TEST_F(TextInputTest, TabConfirmsEscCancels) {
  struct Case {
    Qt::Key key;
    bool onCancelButton;
    QDialog::DialogCode result;
  } cases[] = {
      {Qt::Key_Tab, false, QDialog::Accepted},    {Qt::Key_Backtab, false, QDialog::Accepted},
      {Qt::Key_Enter, false, QDialog::Accepted},  {Qt::Key_Tab, true, QDialog::Accepted},  // anywhere in the dialog
      {Qt::Key_Escape, false, QDialog::Rejected},
  };
  for (const Case& c : cases) {
    // A new dialog for each key, so no result or text carries over from the case before.
    CTextInputDlg dlg("Code", &main);
    dlg.SetValue("OLD");
    open(dlg);
    QTest::keyClicks(dlg.Editor(), "NEW");
    QWidget* target = dlg.Editor();
    if (c.onCancelButton) {
      // With the focus on the Cancel button, Tab still accepts: the dialog takes the key before it
      // can move the focus.
      target = dlg.Control(2);
      target->setFocus();
    }
    QTest::keyClick(target, c.key);
    EXPECT_EQ(dlg.result(), c.result) << c.key;
    EXPECT_FALSE(dlg.isVisible());
    // Typed text becomes the value only on confirmation. After Escape the value is still OLD,
    // although the editor held NEW.
    EXPECT_EQ(dlg.Value(), c.result == QDialog::Accepted ? "NEW" : "OLD") << c.key;
  }
  // The buttons.
  CTextInputDlg dlg("Code", &main);
  open(dlg);
  QTest::keyClicks(dlg.Editor(), "X1");
  QTest::mouseClick(static_cast<QPushButton*>(dlg.Control(1)), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Value(), "X1");
}

TEST_F(TextInputTest, MaskedEditLengthAndCase) {
  // The picture limits the length and nothing else: "!!-9999" has 7 characters, so "ab12345678"
  // ends as "AB12345", with no hyphen put in or asked for. A picture of 25 characters does not
  // lift the limit of 20.
  struct Case {
    std::string picture;
    bool upper;
    const char* typed;
    const char* value;
  } cases[] = {
      {"", false, "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"},  // at most 20
      {"", true, "iv-001a", "IV-001A"},
      {"!!-9999", true, "ab12345678", "AB12345"},  // the mask's length
      {"XXXXXXXXXXXXXXXXXXXXXXXXX", false, "1234567890123456789012345", "12345678901234567890"},
  };
  for (const Case& c : cases) {
    CTextInputDlg dlg("Code", &main);
    dlg.SetPicture(c.picture);
    dlg.SetUpperCase(c.upper);
    open(dlg);
    // The picture is not handed to Qt as an input mask; only the date editor has one.
    EXPECT_TRUE(dlg.Editor()->inputMask().isEmpty());
    QTest::keyClicks(dlg.Editor(), c.typed);
    QTest::keyClick(dlg.Editor(), Qt::Key_Return);
    EXPECT_EQ(dlg.Value(), c.value) << c.picture << " " << c.typed;
  }
}

TEST_F(TextInputTest, DatePictureGivesADateEditor) {
  CTextInputDlg dlg("Date", &main);
  dlg.SetPicture(kTextInputDatePicture);
  dlg.SetValue("15/03/67");
  open(dlg);
  QLineEdit* editor = dlg.Editor();
  EXPECT_FALSE(editor->inputMask().isEmpty());
  // The date editor sits 5 pixels lower than the place and is 75 pixels wider, with the same
  // height.
  EXPECT_EQ(editor->geometry(), placePixels(dlg).adjusted(0, 5, 75, 5));
  // Enter confirms at once.
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Value(), "15/03/67");

  CTextInputDlg typed("Date", &main);
  typed.SetPicture(kTextInputDatePicture);
  open(typed);
  // In a masked editor typing goes in at the cursor, so it is first put at the start, with nothing
  // selected.
  typed.Editor()->home(false);
  // The mask supplies the slashes and refuses the x, so these keys give 01/04/68.
  QTest::keyClicks(typed.Editor(), "0104x68");
  QTest::keyClick(typed.Editor(), Qt::Key_Tab);
  EXPECT_EQ(typed.Value(), "01/04/68");
}

TEST_F(TextInputTest, InstalledEditors) {
  std::vector<TextInputEditorRequest> asked;
  std::string given;
  SetTextInputEditorFactory([&](QWidget* parent, const TextInputEditorRequest& request) {
    asked.push_back(request);
    // The parent owns the editor. The two functions below keep a plain pointer to it, so they may
    // be called only while the dialog lives.
    auto* edit = new QLineEdit(parent);
    edit->setProperty("installed", true);
    // The editor's own conversions: here, brackets around the value.
    return TextInputEditor{edit,
                           [edit, &given](const std::string& value) {
                             given = value;
                             edit->setText(QString::fromStdString("[" + value + "]"));
                           },
                           [edit] { return "<" + edit->text().toStdString() + ">"; }};
  });
  // An installed factory is asked for both kinds of picture, so it also replaces the built-in date
  // editor.
  for (const char* picture : {"DD/MM/YY", "!!-9999"}) {
    CTextInputDlg dlg("Key", &main);
    dlg.SetPicture(picture);
    dlg.SetUpperCase(true);
    dlg.SetValue("V");
    open(dlg);
    EXPECT_TRUE(dlg.Editor()->property("installed").toBool());
    EXPECT_EQ(given, "V");
    EXPECT_EQ(dlg.Editor()->text(), "[V]");
    QTest::keyClick(dlg.Editor(), Qt::Key_Return);
    // The value passes through both conversions: V is shown as [V] and read back as <[V]>.
    EXPECT_EQ(dlg.Value(), "<[V]>");
  }
  // One request for each dialog; the count is checked first because the lines below index the
  // list.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_TRUE(asked[0].date);
  EXPECT_FALSE(asked[1].date);
  EXPECT_EQ(asked[1].picture, "!!-9999");
  EXPECT_TRUE(asked[1].upperCase);
  // The request carries the general limit of 20, not the 7 characters of the picture.
  EXPECT_EQ(asked[1].maxLength, 20);
}

}  // namespace
