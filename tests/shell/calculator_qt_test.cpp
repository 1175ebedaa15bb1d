// The calculator program's window, worked by keyboard and mouse.
#include "shell/calculator_qt.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "support/qt_app.h"

namespace {

class CalculatorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    QObject::connect(&window, &CCalculatorWindow::resultReady,
                     [this](const std::string& text) { sent.push_back(text); });
    window.show();
    window.activateWindow();
    window.setFocus();
  }
  CCalculatorWindow window;
  std::vector<std::string> sent;
};

TEST_F(CalculatorWindowTest, TypedKeys) {
  QTest::keyClicks(&window, "12+3");
  EXPECT_EQ(window.DisplayText(), "3");
  EXPECT_TRUE(sent.empty());
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_EQ(window.DisplayText(), "15");
  EXPECT_EQ(sent, std::vector<std::string>{"15"});

  // x multiplies, the keypad's Enter and '=' finish, Esc clears.
  QTest::keyClicks(&window, "x2");
  QTest::keyClick(&window, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(window.DisplayText(), "30");
  QTest::keyClicks(&window, "/4=");
  EXPECT_EQ(sent, (std::vector<std::string>{"15", "30", "7.5"}));
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(window.DisplayText(), "0");

  // Backspace takes back a digit; F9 changes the sign; a value between -1
  // and 0 goes out with its sign.
  QTest::keyClicks(&window, "0.56");
  QTest::keyClick(&window, Qt::Key_Backspace);
  QTest::keyClick(&window, Qt::Key_F9);
  EXPECT_EQ(window.DisplayText(), "-0.5");
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_EQ(sent.back(), "-0.5");

  // Letters do nothing; a division by zero shows E and sends nothing.
  QTest::keyClicks(&window, "q5/0=");
  EXPECT_EQ(window.DisplayText(), "E");
  EXPECT_EQ(sent.size(), 4u);
  QTest::keyClick(&window, Qt::Key_Delete);
  EXPECT_EQ(window.DisplayText(), "0");
}

TEST_F(CalculatorWindowTest, ClickedKeys) {
  for (const char* face : {"2", "0", "0", "+", "1", "0", "%"}) {
    QPushButton* key = window.Key(QString::fromUtf8(face));
    ASSERT_NE(key, nullptr) << face;
    QTest::mouseClick(key, Qt::LeftButton);
  }
  EXPECT_EQ(window.DisplayText(), "20");
  QTest::mouseClick(window.Key("="), Qt::LeftButton);
  EXPECT_EQ(sent, std::vector<std::string>{"220"});

  for (const char* face : {"\u00D7", "3", "\u00F7", "4", "\u00B1", "="})
    QTest::mouseClick(window.Key(QString::fromUtf8(face)), Qt::LeftButton);
  EXPECT_EQ(sent.back(), "-165");
  QTest::mouseClick(window.Key("C"), Qt::LeftButton);
  QTest::mouseClick(window.Key("."), Qt::LeftButton);
  QTest::mouseClick(window.Key("5"), Qt::LeftButton);
  EXPECT_EQ(window.DisplayText(), "0.5");

  // After a click the keyboard still works the window (keys never take the
  // focus, so Enter is '=' and not the last clicked button).
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_EQ(sent.back(), "0.5");
  EXPECT_EQ(sent.size(), 3u);
}

}  // namespace
