// The date edit as a widget: keys typed as a person would, the era, the
// month calendar opened by F24 or by the drop button beside the field.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QTimer>

#include "forms/dateedit_qt.h"
#include "forms/field_window.h"
#include "forms/inplace_qt.h"

using fieldtest::FieldWindow;

namespace {

// Answers the calendar as soon as one is open: the keys go to its day view,
// and the date it showed is noted. Looks every few milliseconds until
// stopped, so a calendar that opens late is still answered.
class PickerAnswer {
 public:
  explicit PickerAnswer(std::vector<Qt::Key> keys) : keys_(std::move(keys)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* picker = qobject_cast<CDatePickerDlg*>(QApplication::activePopupWidget());
      if (picker == nullptr) return;
      ++opened;
      shown = picker->Calendar()->selectedDate();
      QWidget* view = picker->Calendar()->findChild<QAbstractItemView*>();
      for (Qt::Key key : keys_) QTest::keyClick(view != nullptr ? view : picker->Calendar(), key);
    });
    timer_.start();
  }

  QDate shown;
  int opened = 0;

 private:
  std::vector<Qt::Key> keys_;
  QTimer timer_;
};

class DateEditWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    edit = new CDateEdit("dd/mm/yy");
    SetDateEditEra(true);
    w.Put(edit);
  }
  void TearDown() override { SetDateEditEra(false); }

  FieldWindow w;
  CDateEdit* edit = nullptr;
};

TEST_F(DateEditWidgetTest, TypingADateInTheBuddhistEra) {
  w.TabIn();
  EXPECT_EQ(edit->text(), "  /  /  ");
  EXPECT_EQ(edit->GetWindowText(), "");
  QTest::keyClicks(edit, "15x0347");
  EXPECT_EQ(edit->text(), "15/03/47");
  EXPECT_EQ(edit->GetWindowText(), "20040315");
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_FALSE(edit->hasFocus());
  EXPECT_EQ(edit->text(), "15/03/47");
  EXPECT_EQ(edit->GetWindowText(), "20040315");
}

TEST_F(DateEditWidgetTest, ATypedYearIsCompletedWhenLeaving) {
  SetDateEditEra(false);
  w.TabIn();
  QTest::keyClicks(edit, "5");
  QTest::keyClick(edit, Qt::Key_Right);
  QTest::keyClicks(edit, "3");
  QTest::keyClick(edit, Qt::Key_Right);
  QTest::keyClicks(edit, "47");
  EXPECT_EQ(edit->text(), "5 /3 /47");
  w.before->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(edit->text(), "05/03/04");
  EXPECT_EQ(edit->GetWindowText(), "20040305");

  // Backspace and Delete empty places and keep the separators.
  w.TabIn();
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClick(edit, Qt::Key_Home);
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(edit->text(), "5 /03/0 ");
}

// A text replaced past the control (the calculator's result) is read as the
// form's CCYYMMDD.
TEST_F(DateEditWidgetTest, ATextReplacedFromOutsideIsReadAsTheFormsText) {
  w.TabIn();
  edit->setText("20040315");
  EXPECT_EQ(edit->text(), "15/03/47");
  edit->setText("12.05");
  EXPECT_EQ(edit->text(), "**/**/**");
  EXPECT_EQ(edit->GetWindowText(), "");
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text(), "  /  /  ");
  EXPECT_EQ(edit->GetWindowText(), "");
}

TEST_F(DateEditWidgetTest, F24OpensTheCalendarOnTheShownDate) {
  edit->SetWindowText("20040315");
  w.TabIn();
  {
    PickerAnswer answer({Qt::Key_Right, Qt::Key_Return});  // the next day
    QTest::keyClick(edit, Qt::Key_F24);
    EXPECT_EQ(answer.opened, 1);
    EXPECT_EQ(answer.shown, QDate(2004, 3, 15));
    EXPECT_EQ(edit->GetWindowText(), "20040316");
    EXPECT_EQ(edit->text(), "16/03/47");
  }

  // The offscreen platform may leave no window active once the calendar
  // has closed; a desktop gives the activation back.
  QApplication::setActiveWindow(&w.window);
  edit->setFocus();
  PickerAnswer cancel({Qt::Key_Escape});
  QTest::keyClick(edit, Qt::Key_F6);
  EXPECT_EQ(cancel.opened, 1);
  EXPECT_EQ(edit->GetWindowText(), "20040316");
}

TEST_F(DateEditWidgetTest, TheDropButtonSendsF24WithoutTakingTheFocus) {
  auto* button = new CDropButton(0, &w.window);
  button->setGeometry(215, 50, 19, 24);
  button->SetTarget(edit);
  button->show();
  edit->SetWindowText("20040315");
  w.TabIn();

  {
    // Released outside: nothing is sent.
    PickerAnswer none({Qt::Key_Escape});
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(button->isDown());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-20, 5));
    QTest::qWait(20);
    EXPECT_EQ(none.opened, 0);
    EXPECT_FALSE(button->isDown());
  }

  PickerAnswer answer({Qt::Key_Return});
  w.before->setFocus();
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(QApplication::focusWidget(), edit);
  QCoreApplication::processEvents();
  EXPECT_EQ(answer.opened, 1);
  EXPECT_EQ(edit->GetWindowText(), "20040315");
}

// As a form enters a field: focus, the whole text selected, the keys typed.
TEST(DateEditEraTest, TypingOverTheSelectedText) {
  const struct {
    const char* picture;
    bool era;
    const char* keys;
    const char* stored;
    const char* left;
  } cases[] = {
      {"DD/MM/YY", true, "010167", "20240101", "01/01/67"},
      {"DD/MM/YY", false, "010124", "20240101", "01/01/24"},
      {"DD/MM/CCYY", true, "01012567", "20240101", "01/01/2567"},
      {"DD/MM/CCYY", false, "01012024", "20240101", "01/01/2024"},
  };
  for (const auto& c : cases) {
    for (const char* before : {"", "20230615"}) {
      SCOPED_TRACE(std::string(c.picture) + (c.era ? " era " : " ") + c.keys + " over '" + before + "'");
      FieldWindow w;
      auto* edit = new CDateEdit(c.picture);
      SetDateEditEra(c.era);
      w.Put(edit);
      edit->SetWindowText(before);
      w.TabIn();
      edit->selectAll();
      QTest::keyClicks(edit, c.keys);
      EXPECT_EQ(edit->GetWindowText(), c.stored);
      w.before->setFocus(Qt::TabFocusReason);
      EXPECT_EQ(edit->text(), c.left);
      EXPECT_EQ(edit->GetWindowText(), c.stored);
    }
  }
  SetDateEditEra(false);
}

TEST(DatePickerTest, OpensOnTheDateAndPlacesItselfAtTheCorner) {
  qvtest::app();
  CDatePickerDlg picker(40, 60, "20040315");
  EXPECT_EQ(picker.Calendar()->selectedDate(), QDate(2004, 3, 15));
  EXPECT_EQ(picker.Calendar()->monthShown(), 3);
  EXPECT_EQ(picker.Calendar()->yearShown(), 2004);
  EXPECT_EQ(picker.Calendar()->firstDayOfWeek(), Qt::Sunday);
  EXPECT_EQ(picker.pos(), QPoint(40, 60));
  // A text that is no date leaves the calendar on its own day.
  CDatePickerDlg other(0, 0, "20041345");
  EXPECT_EQ(other.Calendar()->selectedDate(), QDate::currentDate());
}

}  // namespace
