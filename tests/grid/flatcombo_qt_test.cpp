// The flat combo box of form fields: its frame, its dropped list, and the
// form's entry logic.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QImage>
#include <memory>

#include "forms/field_window.h"
#include "forms/formcombo_qt.h"
#include "grid/flatcombo_qt.h"

using fieldtest::FieldWindow;
using fieldtest::RecordingForm;

namespace {

class FlatComboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    combo = w.Put(new CFlatComboBox);
    combo->addItems({"Cash", "Credit"});
    combo->SetOwnerForm(&form, 500);
  }

  FieldWindow w;
  RecordingForm form;
  CFlatComboBox* combo = nullptr;
};

TEST_F(FlatComboTest, ADoubleClickInBrowseModeStartsEditingOnTheField) {
  QTest::mouseDClick(combo, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(form.focusOnEdit, 500);
  EXPECT_EQ(form.commands, std::vector<int>{kCmdEdit});
  EXPECT_FALSE(combo->view()->isVisible());
}

TEST_F(FlatComboTest, ADoubleClickThatStartsNothing) {
  const struct {
    int mode, grid, editState, focusOnEdit;
  } cases[] = {
      {0, -1, 0, 0},    // read-only field: the remembered control is cleared
      {2, -1, 1, 0},    // editing already
      {0, 1, 1, 500},   // a form grid is active: only remembered
  };
  for (const auto& c : cases) {
    form.mode = c.mode;
    form.grid = c.grid;
    form.editState = c.editState;
    form.commands.clear();
    QTest::mouseDClick(combo, Qt::LeftButton, {}, QPoint(20, 10));
    combo->hidePopup();
    EXPECT_EQ(form.focusOnEdit, c.focusOnEdit);
    EXPECT_TRUE(form.commands.empty());
  }
}

TEST_F(FlatComboTest, GettingTheFocusTellsTheForm) {
  w.TabIn();
  ASSERT_TRUE(combo->hasFocus());
  EXPECT_EQ(form.entered, std::vector<int>{500});
  EXPECT_TRUE(combo->FocusFlag());
  w.before->setFocus();
  EXPECT_FALSE(combo->FocusFlag());
}

TEST_F(FlatComboTest, TheFrameIsBlackAndWhiteWithOrWithoutTheFocus) {
  for (bool focused : {false, true}) {
    if (focused) w.TabIn();
    const QImage picture = combo->grab().toImage();
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(combo->width() - 1, combo->height() / 2), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(1, 1), QColor(Qt::white));
  }
  // A change of the system colours leaves the frame as it was.
  QPalette changed = combo->palette();
  changed.setColor(QPalette::Window, QColor(40, 40, 40));
  changed.setColor(QPalette::Base, QColor(10, 10, 60));
  changed.setColor(QPalette::Light, QColor(90, 90, 90));
  combo->setPalette(changed);
  const QImage recoloured = combo->grab().toImage();
  EXPECT_EQ(recoloured.pixelColor(0, 0), QColor(Qt::black));
  EXPECT_EQ(recoloured.pixelColor(1, 1), QColor(Qt::white));
  EXPECT_EQ(combo->view()->palette().color(QPalette::Base), QColor(100, 241, 249));
}

TEST(FormComboMakerTest, FormsGetFlatComboBoxesOnceTheGridRegistersThem) {
  FieldWindow w;
  RecordingForm form;
  std::unique_ptr<QComboBox> plain(CreateFormComboBox(nullptr, &form, 500));
  EXPECT_EQ(qobject_cast<CFlatComboBox*>(plain.get()), nullptr);

  RegisterFlatComboBox();
  auto* combo = w.Put(CreateFormComboBox(nullptr, &form, 500));
  SetFormComboMaker(nullptr);
  ASSERT_NE(qobject_cast<CFlatComboBox*>(combo), nullptr);
  // It carries the form and the field's id: a double click in browse mode
  // starts editing on that field.
  combo->addItem("Cash");
  QTest::mouseDClick(combo, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(form.focusOnEdit, 500);
  EXPECT_EQ(form.commands, std::vector<int>{kCmdEdit});
}

}  // namespace
