// The calculator's result reaches the edit that last lost the focus, or
// waits for the next grid editor when that edit is gone.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "shell/calcresult_qt.h"
#include "support/qt_app.h"

namespace {

TEST(CalculatorResult, GoesToTheLastEditOrWaits) {
  qvtest::app();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* amount = new QLineEdit(&window);
  auto* other = new QLineEdit(&window);
  layout->addWidget(amount);
  layout->addWidget(other);
  window.show();
  TrackLastEditWindow();
  SetLastEditWindow(nullptr);
  amount->setFocus();
  QApplication::processEvents();
  other->setFocus();  // amount loses the focus: it is the last edit window
  QApplication::processEvents();
  EXPECT_EQ(LastEditWindow(), amount);
  PendingEditText() = "old";
  OnCalculatorResult("-0.5");
  EXPECT_EQ(amount->text(), QStringLiteral("-0.5"));
  EXPECT_EQ(LastEditWindow(), nullptr);  // typed once
  EXPECT_TRUE(PendingEditText().empty());

  SetLastEditWindow(other);
  delete other;
  OnCalculatorResult("12.05");
  EXPECT_EQ(PendingEditText(), "12.05");
}

}  // namespace
