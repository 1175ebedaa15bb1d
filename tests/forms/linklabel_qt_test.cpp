// The link label: its presets, flashing, and what a click opens.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include "forms/linklabel_qt.h"
#include "support/qt_app.h"

namespace {

// What the recorder holds when nothing was opened since it was reset.
const QUrl kNothing("test:nothing");

class LinkLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    for (const char* scheme : {"http", "mailto", "file"}) QDesktopServices::setUrlHandler(scheme, &opened, "setSource");
    label.resize(200, 30);
    label.show();
  }
  void TearDown() override {
    for (const char* scheme : {"http", "mailto", "file"}) QDesktopServices::unsetUrlHandler(scheme);
  }

  CLinkLabel label;
  QTextBrowser opened;  // records what the desktop was asked to open
};

TEST_F(LinkLabelTest, PresetsSetFontColoursAndFrame) {
  EXPECT_EQ(label.ApplyStyle(1), 1);
  EXPECT_EQ(label.FontDescription().face, "Tahoma");
  EXPECT_EQ(label.FontDescription().height, -120);
  EXPECT_EQ(label.FontDescription().weight, 700);
  EXPECT_EQ(label.FontDescription().charset, 222);
  EXPECT_EQ(label.font().pointSizeF(), 12.0);
  EXPECT_EQ(label.TextColor(), QColor(200, 2, 22));
  EXPECT_EQ(label.BackgroundColor(), QColor(254, 226, 188));
  EXPECT_EQ(label.frameShape(), QFrame::NoFrame);

  EXPECT_EQ(label.ApplyStyle(2, 80), 1);
  EXPECT_EQ(label.FontDescription().height, -80);
  EXPECT_EQ(label.frameShape(), QFrame::Box);
  EXPECT_EQ(label.ApplyStyle(4), 1);
  EXPECT_EQ(label.TextColor(), QColor(255, 255, 255));
  EXPECT_EQ(label.frameShape(), QFrame::Panel);

  EXPECT_EQ(label.ApplyStyle(5), 0);
  EXPECT_EQ(label.TextColor(), QColor(255, 255, 255));
  EXPECT_EQ(label.BackgroundColor(), QColor(163, 34, 12));

  // The label's own background shows when painted.
  label.SetBkColor(QColor(10, 20, 30));
  EXPECT_EQ(label.grab().toImage().pixelColor(100, 15), QColor(10, 20, 30));
}

TEST_F(LinkLabelTest, AFontFromOutsideIsTakenInTenthsOfAPoint) {
  QFont given("Tahoma");
  given.setPointSize(9);
  label.setFont(given);
  EXPECT_EQ(label.FontDescription().height, -90);
  label.SetFontSize(11);
  EXPECT_EQ(label.font().pointSizeF(), 11.0);
  label.SetFontItalic(true);
  EXPECT_TRUE(label.font().italic());
}

TEST_F(LinkLabelTest, FlashingStartedTwiceRunsOneTimer) {
  label.FlashText(true);
  label.FlashText(true);
  EXPECT_TRUE(label.Flashing());
  EXPECT_EQ(label.FlashMode(), 1);
  label.FlashText(false);
  EXPECT_FALSE(label.Flashing());
  EXPECT_EQ(label.FlashMode(), 0);
  label.FlashBackground(true);
  EXPECT_EQ(label.FlashMode(), 2);
  label.FlashBackground(false);
  EXPECT_FALSE(label.Flashing());
}

TEST_F(LinkLabelTest, AClickOpensTheWebOrMailAddress) {
  label.SetText("www.example.com");
  label.SetLink(true, false);
  EXPECT_EQ(label.LinkKind(), 1);
  QTest::mouseClick(&label, Qt::LeftButton);
  EXPECT_EQ(opened.source(), QUrl("http://www.example.com"));

  label.SetLinkTarget("http://example.com/help");
  QTest::mouseClick(&label, Qt::LeftButton);
  EXPECT_EQ(opened.source(), QUrl("http://example.com/help"));

  label.SetText("sales@example.co.th");
  label.SetMailLink(true, false);
  QTest::mouseClick(&label, Qt::LeftButton);
  EXPECT_EQ(opened.source(), QUrl("mailto:sales@example.co.th"));

  // A label that notifies its parent opens nothing.
  opened.setSource(kNothing);
  QSignalSpy notified(&label, &CLinkLabel::Notify);
  label.SetLink(true, true);
  QTest::mouseClick(&label, Qt::LeftButton);
  ASSERT_EQ(notified.count(), 1);
  EXPECT_EQ(notified.at(0).at(0).toInt(), kLinkLabelNotifyCode);
  EXPECT_EQ(opened.source(), kNothing);
}

TEST_F(LinkLabelTest, FieldTextsOpenDocumentsButNoPrograms) {
  EXPECT_EQ(LaunchFieldText("scan.pdf"), LaunchKind::File);
  EXPECT_EQ(opened.source(), QUrl::fromLocalFile(QDir::current().absoluteFilePath("dat/scan.pdf")));
  opened.setSource(kNothing);
  EXPECT_EQ(LaunchFieldText("tool.exe"), LaunchKind::Refused);
  EXPECT_EQ(LaunchFieldText("file:///bin/sh"), LaunchKind::Refused);
  EXPECT_EQ(LaunchFieldText("Nothing here"), LaunchKind::None);
  EXPECT_EQ(opened.source(), kNothing);
}

}  // namespace
