// The link label: its presets, flashing, and what a click opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QHelpEvent>
#include <QToolTip>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include "data/qvdata.h"
#include "forms/linklabel_qt.h"
#include "support/qt_app.h"
#include "support/tempdir.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// What the recorder holds when nothing was opened since it was reset.
const QUrl kNothing("test:nothing");

// Sends what the label asks the desktop to open to a text browser instead, so a test reads the
// last address from opened.source(). Only the http, mailto and file schemes are caught; a test
// that opens another scheme has to add it to both lists, or the request goes to the real desktop.
class LinkLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    // The handler is named by a string and called with the URL, so a misspelt name would show only
    // at run time.
    for (const char* scheme : {"http", "mailto", "file"}) QDesktopServices::setUrlHandler(scheme, &opened, "setSource");
    label.resize(200, 30);
    label.show();
  }
  // URL handlers hold for the whole process, so they are removed before the recorder goes away
  // with the fixture.
  void TearDown() override {
    for (const char* scheme : {"http", "mailto", "file"}) QDesktopServices::unsetUrlHandler(scheme);
  }

  CLinkLabel label;
  QTextBrowser opened;  // records what the desktop was asked to open
};

TEST_F(LinkLabelTest, PresetsSetFontColoursAndFrame) {
  EXPECT_EQ(label.ApplyStyle(1), 1);
  // Heights are negative tenths of a point: -120 is the 12.0 points the font reports below.
  EXPECT_EQ(label.FontDescription().face, "Tahoma");
  EXPECT_EQ(label.FontDescription().height, -120);
  EXPECT_EQ(label.FontDescription().weight, 700);
  EXPECT_EQ(label.FontDescription().charset, 222);
  EXPECT_EQ(label.font().pointSizeF(), 12.0);
  EXPECT_EQ(label.TextColor(), QColor(200, 2, 22));
  EXPECT_EQ(label.BackgroundColor(), QColor(254, 226, 188));
  EXPECT_EQ(label.frameShape(), QFrame::NoFrame);

  // The second argument replaces the preset's size, in tenths of a point: 80 gives a height of
  // -80, or 8 points.
  EXPECT_EQ(label.ApplyStyle(2, 80), 1);
  EXPECT_EQ(label.FontDescription().height, -80);
  EXPECT_EQ(label.frameShape(), QFrame::Box);
  EXPECT_EQ(label.ApplyStyle(4), 1);
  EXPECT_EQ(label.TextColor(), QColor(255, 255, 255));
  EXPECT_EQ(label.frameShape(), QFrame::Panel);

  // An unknown preset returns 0 and changes nothing: the white text is still that of preset 4.
  EXPECT_EQ(label.ApplyStyle(5), 0);
  EXPECT_EQ(label.TextColor(), QColor(255, 255, 255));
  EXPECT_EQ(label.BackgroundColor(), QColor(163, 34, 12));

  // The label's own background shows when painted.
  label.SetBkColor(QColor(10, 20, 30));
  // No text was set, so the middle of the 200 by 30 label shows bare background.
  EXPECT_EQ(label.grab().toImage().pixelColor(100, 15), QColor(10, 20, 30));
}

TEST_F(LinkLabelTest, AFontFromOutsideIsTakenInTenthsOfAPoint) {
  QFont given("Tahoma");
  given.setPointSize(9);
  // Set through Qt rather than the label's own setters, the font must still reach the description:
  // 9 points become -90.
  label.setFont(given);
  EXPECT_EQ(label.FontDescription().height, -90);
  // Takes whole points, unlike the size passed to ApplyStyle.
  label.SetFontSize(11);
  EXPECT_EQ(label.font().pointSizeF(), 11.0);
  label.SetFontItalic(true);
  EXPECT_TRUE(label.font().italic());
}

// One stop is enough after two starts. The mode reads 1 for flashing text, 2 for flashing
// background and 0 for neither.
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
  // The mail address comes from the new text; the web target set earlier no longer counts.
  label.SetMailLink(true, false);
  QTest::mouseClick(&label, Qt::LeftButton);
  EXPECT_EQ(opened.source(), QUrl("mailto:sales@example.co.th"));

  // A label that notifies its parent opens nothing.
  opened.setSource(kNothing);
  QSignalSpy notified(&label, &CLinkLabel::Notify);
  // The second argument asks for a notification in place of opening the link.
  label.SetLink(true, true);
  QTest::mouseClick(&label, Qt::LeftButton);
  ASSERT_EQ(notified.count(), 1);
  EXPECT_EQ(notified.at(0).at(0).toInt(), kLinkLabelNotifyCode);
  EXPECT_EQ(opened.source(), kNothing);
}

TEST_F(LinkLabelTest, FieldTextsOpenLinksButNoPrograms) {
  EXPECT_EQ(LaunchFieldText("www.example.com and more"), LaunchKind::Url);
  EXPECT_EQ(opened.source(), QUrl("http://www.example.com"));
  // Cleared so that the last check can tell a refusal from the address opened just before.
  opened.setSource(kNothing);
  EXPECT_EQ(LaunchFieldText("tool.exe"), LaunchKind::Refused);
  // The recorder handles the file scheme too, so opening this would show there.
  EXPECT_EQ(LaunchFieldText("file:///bin/sh"), LaunchKind::Refused);
  EXPECT_EQ(LaunchFieldText("Nothing here"), LaunchKind::None);
  EXPECT_EQ(opened.source(), kNothing);
}

// Linking is decided by the first argument of SetLink: with it false the press reaches the parent
// even though notifying is on. With it true the label keeps the press.
TEST_F(LinkLabelTest, ALabelThatLinksNowhereLetsClicksThrough) {
  struct Parent : QWidget {
    int presses = 0;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
  } parent;
  parent.resize(200, 60);
  // Deleted by its parent, which lives on the stack.
  auto* child = new CLinkLabel(&parent);
  child->setGeometry(0, 0, 200, 30);
  child->SetText("www.example.com");
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  QSignalSpy notified(child, &CLinkLabel::Notify);

  // Clicked as the window system delivers it: to the widget under the mouse.
  child->SetLink(false, true);
  QTest::mouseClick(parent.windowHandle(), Qt::LeftButton, {}, QPoint(50, 15));
  EXPECT_EQ(notified.count(), 0);
  EXPECT_EQ(parent.presses, 1);

  child->SetLink(true, true);
  QTest::mouseClick(parent.windowHandle(), Qt::LeftButton, {}, QPoint(50, 15));
  EXPECT_EQ(notified.count(), 1);
  // Still the 1 from the first click; the count is not reset.
  EXPECT_EQ(parent.presses, 1);
}

// With both styles on, the border's box is what shows. Removing the border uncovers the sunken
// edge as a panel, so each style has to be remembered on its own.
TEST_F(LinkLabelTest, BorderEdgeAndFrameAreSeparateStyles) {
  label.SetBorder(true);
  label.SetSunken(true);
  EXPECT_EQ(label.frameShape(), QFrame::Box);
  label.SetBorder(false);
  EXPECT_EQ(label.frameShape(), QFrame::Panel);  // the edge stays
  label.SetSunken(false);
  EXPECT_EQ(label.frameShape(), QFrame::NoFrame);
  label.SetBorder(true);
  label.SetFrame(1);  // takes the border away
  EXPECT_EQ(label.Frame(), 1);
  // The sunken edge was switched off above, so this panel comes from SetFrame alone.
  EXPECT_EQ(label.frameShape(), QFrame::Panel);
}

TEST_F(LinkLabelTest, ALabelStartsFromItsWindowsFont) {
  QWidget window;
  QFont given("Tahoma");
  given.setPointSize(11);
  given.setBold(true);
  window.setFont(given);
  // Built after the window's font is set, since the description is expected to be filled from the
  // start: 11 points bold give -110 and 700. Declared after the window, it is also destroyed
  // first, so the window never deletes an object on the stack.
  CLinkLabel child(&window);
  EXPECT_EQ(child.FontDescription().height, -110);
  EXPECT_EQ(child.FontDescription().weight, 700);
}

TEST(LinkLabelTextTest, TextFlagsFollowTheLabelsAlignment) {
  // Expected for text that is centred vertically and has no line break. Wrapping is then ignored,
  // as in the second case; a tab only adds Qt::TextExpandTabs.
  const int single = Qt::AlignVCenter | Qt::TextSingleLine;
  const struct {
    Qt::Alignment alignment;
    bool wrap;
    const char* text;
    int flags;
  } cases[] = {
      {Qt::AlignLeft | Qt::AlignVCenter, false, "Total", Qt::AlignLeft | single},
      {Qt::AlignRight | Qt::AlignVCenter, true, "Total", Qt::AlignRight | single},
      {Qt::AlignCenter, false, "a\tb", Qt::AlignHCenter | single | Qt::TextExpandTabs},
      // A line break, or no vertical centring: from the top, wrapped when
      // the label wraps.
      {Qt::AlignLeft | Qt::AlignVCenter, true, "one\ntwo", Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap},
      {Qt::AlignLeft | Qt::AlignTop, false, "Total", Qt::AlignLeft | Qt::AlignTop},
      {Qt::AlignRight | Qt::AlignTop, true, "Total", Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LinkLabelTextFlags(c.alignment, c.wrap, QString::fromLatin1(c.text)), c.flags) << c.text;
}

TEST_F(LinkLabelTest, DocumentsLieUnderTheProgramsFolderAndProgramsStayShut) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir.file("DAT/Docs"));
  std::ofstream(dir.file("DAT/Docs/Scan.pdf")) << "%PDF-1.4";
  std::ofstream(dir.file("DAT/notes.txt")) << "#!/bin/sh\n";
  // The name notes.txt is not a protected one; the refusal below needs both the "#!" start and
  // this execute permission.
  chmod(dir.file("DAT/notes.txt").c_str(), 0755);
  char saved[kPathSize];
  // The program folder is global, so the whole buffer is kept and put back at the end. The checks
  // in between are EXPECTs, which let the test run on to the restore after a failure.
  std::memcpy(saved, prog_path, sizeof saved);
  std::snprintf(prog_path, kPathSize, "%s", dir.path().c_str());

  // The folders are found whatever their case on disk.
  EXPECT_EQ(LaunchFieldText("docs\\scan.pdf;page 2"), LaunchKind::File);
  // The part from ';' is dropped, the backslash becomes a slash, and the result carries the names
  // as they are on disk: docs\scan.pdf opens DAT/Docs/Scan.pdf.
  EXPECT_EQ(opened.source(), QUrl::fromLocalFile(QString::fromStdString(dir.file("DAT/Docs/Scan.pdf"))));
  opened.setSource(kNothing);
  EXPECT_EQ(LaunchFieldText("notes.txt"), LaunchKind::Refused);
  // A number in an amount field is no document either.
  EXPECT_EQ(LaunchFieldText("1234.50"), LaunchKind::File);
  // LaunchKind::File tells what the text looks like, not that anything opened: no file named
  // 1234.50 exists, so the recorder stays untouched.
  EXPECT_EQ(opened.source(), kNothing);

  std::memcpy(prog_path, saved, sizeof saved);
}

}  // namespace

namespace {

// A static field's value wider than its label: the label keeps the whole
// value as its text, paints its start with "…", and its tip shows the whole;
// a value that fits shows no tip.
TEST(ValueLabelTest, AValueWiderThanItsLabelShowsWholeInItsTip) {
  qvtest::app();
  CValueLabel label;
  label.resize(80, 20);
  label.show();
  const QString whole = QStringLiteral("Goods costed first in, first out");
  struct Case {
    QString text;
    bool elided;
  } cases[] = {{QStringLiteral("FIFO"), false}, {whole, true}};
  // The short value goes first, while no tip is up, so a tip left over from the long one cannot be
  // taken for its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    label.setText(c.text);
    EXPECT_EQ(label.text(), c.text);
    EXPECT_EQ(label.Elided(), c.elided);
    // Built and sent by hand, so the check needs neither a resting mouse nor the tip delay.
    QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&label, &tip);
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.elided ? whole : QString());
  }
  // Wide enough, the same value fits.
  label.setText(whole);
  // Measured in the label's own font, with 10 pixels to spare, so the result does not depend on
  // the fonts installed.
  label.resize(label.fontMetrics().horizontalAdvance(whole) + 10, 20);
  EXPECT_FALSE(label.Elided());
  // The tip is shared by the whole program and would otherwise stay up into later tests.
  QToolTip::hideText();
}

}  // namespace
