// The printer set-ups typed into as a user would: a new printer starts from
// the one on show and is stored under its own code, a code on file refused,
// the test print asked first and sent to the queue, and the small test
// window of the two test buttons.
#include "setup/isprn_qt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "forms/fieldedit_qt.h"
#include "frame_fixture.h"
#include "qvdef.h"
#include "report/rwtprnsetup.h"
#include "setup/printertest.h"

namespace {

// Swaps the spooler for hooks that collect the printed bytes, then works the printer form and the
// small test window and checks the message boxes, the SCPRN file and the collected output. The
// write hook captures nothing and reaches the buffer of the running test through this pointer,
// which SetUp() sets before installing the hooks and TearDown() clears after removing them. Tests
// on the main frame call open() first; the last test builds a window of its own.
std::string* g_printed = nullptr;

class PrinterSetupTest : public qvtest::SetupFrameTest<CIsprnFrame> {
 protected:
  void SetUp() override {
    qvtest::SetupFrameTest<CIsprnFrame>::SetUp();
    g_printed = &printed;
    SpoolerHooks h;
    // The only queue is also the default, so the outcome does not depend on the printers of the
    // machine.
    h.defaultQueue = [] { return std::string("dotmatrix"); };
    h.queues = [] { return std::vector<std::string>{"dotmatrix"}; };
    // Starting, finishing and running a program all report success, so a job gets as far as the
    // write hook.
    h.start = [](const std::string&, const std::string&, std::string*) { return true; };
    h.write = [](const char* b, size_t n) {
      // Output may come in pieces, and joining them lets a search match text split between two.
      // Passing the length keeps zero bytes, which would end a plain C string.
      g_printed->append(b, n);
      return true;
    };
    h.finish = [](std::string*) { return true; };
    h.runProgram = [](const std::vector<std::string>&) { return 0; };
    SetSpoolerHooks(h);
    // Reset once the hooks are in place, so that no printer chosen earlier is carried into the
    // test.
    ResetPrinterSelection();
  }
  void TearDown() override {
    ResetPrinterSelection();
    SetSpoolerHooks({});
    // Cleared only after the hooks are gone, since the write hook uses the pointer without a
    // check.
    g_printed = nullptr;
    qvtest::SetupFrameTest<CIsprnFrame>::TearDown();
  }
  CIsprnForm* open() {
    frame = std::make_unique<CIsprnFrame>();
    showFrame();
    return frame->PrinterForm();
  }
  static void type(CDataForm& f, const char* name, const char* text) {
    auto* e = qobject_cast<CFieldEdit*>(f.FindField(name)->control);
    // Only text fields can be typed into here; for another control the helper stops, while the
    // calling test goes on with the failure recorded.
    ASSERT_NE(e, nullptr) << name;
    e->setFocus();
    Settle();
    e->selectAll();
    QTest::keyClicks(e, QString::fromLatin1(text));
    // Leaving the field is what brings up the check of a code, so messages are expected after this
    // Tab.
    QTest::keyClick(e, Qt::Key_Tab);
    Settle();
  }
  // The printers on disk: code, name, lines per page.
  std::vector<std::string> stored() {
    // Filled in file order without sorting, so a printer added last is expected last. Deleted
    // records are passed over.
    std::vector<std::string> out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.secure() + "/SCPRN").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d))
          out.push_back(TrimmedRight(f4str(d4field(d, "PRNNUM"))) + "|" + TrimmedRight(f4str(d4field(d, "THICOD"))) +
                        "|" + Trimmed(f4str(d4field(d, "LPP"))));
    code4initUndo(&cb);
    return out;
  }

  std::string printed;
};

TEST_F(PrinterSetupTest, TheScreenLoadsWithoutAWarningOnTheFirstPrinter) {
  CIsprnForm* form = open();
  EXPECT_TRUE(form->warnings.empty()) << form->warnings[0];
  EXPECT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "PRNNUM"))), "1");
}

TEST_F(PrinterSetupTest, ANewPrinterStartsFromTheOneOnShowAndTakesOnlyAFreeCode) {
  CIsprnForm* form = open();
  form->RunCommand(kCmdNext);
  // Moves on to printer 2, whose name "EP" differs from the "__" of printer 1, so the values
  // offered on adding show which printer was copied.
  Settle();
  ASSERT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "PRNNUM"))), "2");
  form->RunCommand(kCmdAdd);
  Settle();
  ASSERT_EQ(form->GetMode(), 1);
  // The values of printer 2 are offered.
  EXPECT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "THICOD"))), "EP");
  boxes.numbers.clear();
  type(*form, "PRNNUM", "2");
  EXPECT_EQ(boxes.numbers, std::vector<int>{1029});
  // A refused code keeps the focus in its field, so the next code can be typed at once.
  EXPECT_EQ(QApplication::focusWidget(), form->FindField("PRNNUM")->control);
  boxes.numbers.clear();
  type(*form, "PRNNUM", "3");
  EXPECT_TRUE(boxes.numbers.empty());
  boxes.numbers.clear();
  form->RecordSave();
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_TRUE(boxes.numbers.empty());
  // Printer 3 has the name and the 66 lines of printer 2, and printer 2 itself is still there
  // unchanged.
  EXPECT_EQ(stored(), (std::vector<std::string>{"1|__|66", "2|EP|66", "3|EP|66"}));
}

TEST_F(PrinterSetupTest, TheTestPrintIsAskedFirstAndSentToTheQueue) {
  open();
  // Cancel at the question prints nothing.
  boxes.answers[kMsgAskTestPrint] = kButtonCancel;
  frame->OnFrameCommand(kCmdTestPrintThai);
  Settle();
  // The cancelled print has to come first: nothing empties printed between the two parts, so
  // output of a confirmed print would hide a failure here.
  EXPECT_TRUE(printed.empty());
  boxes.answers[kMsgAskTestPrint] = kButtonOk;
  boxes.numbers.clear();
  frame->OnFrameCommand(kCmdTestPrintAllCodes);
  Settle();
  // One box and no other: the question itself, with no error message after it.
  EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgAskTestPrint});
  for (const char* head : {"(11)", "(22)", "(40)", "(43)"}) EXPECT_NE(printed.find(head), std::string::npos) << head;
}

TEST_F(PrinterSetupTest, TheTestWindowIsSmallFixedAndPrintsFromItsButtons) {
  // Held in a local variable and not in frame, so it is destroyed when the test body ends, while
  // the spooler hooks are still installed.
  auto window = std::make_unique<CIsprnXFrame>();
  window->show();
  Settle();
  EXPECT_TRUE(window->PrinterForm()->warnings.empty()) << window->PrinterForm()->warnings[0];
  EXPECT_EQ(window->ToolBar(), nullptr);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  // Equal minimum and maximum sizes keep the user from resizing the window.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  // Set before the click, because the question comes up while the click is being handled.
  boxes.answers[kMsgAskTestPrint] = kButtonOk;
  auto* button = qobject_cast<QAbstractButton*>(FindTemplateControl(window->PrinterForm(), kCmdTestPrintThaiButton));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  Settle();
  EXPECT_FALSE(printed.empty());
  // "(11)" is a heading of the print of all codes, so its absence shows that the button did not
  // start that one.
  EXPECT_EQ(printed.find("(11)"), std::string::npos);
}

}  // namespace
