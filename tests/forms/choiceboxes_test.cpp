// The choice boxes: buttons and captions in their order, the default, what
// each button answers, 0 for a box closed without a button, and the text
// shown as it stands.
#include "forms/choiceboxes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "support/files.h"

namespace {

// Answers each box with the button at a given position (-1: closed
// without one) and keeps the request.
class ChoicePresenter : public MessagePresenter {
 public:
  // Keeps a copy of the request before answering, so a test can inspect the box after the ask call
  // has returned. The answer is the button's id, not its position: with buttons 28600 and 28601,
  // press 1 returns 28601, which the ask function then turns into its own result.
  int showBox(const MessageBoxRequest& request) override {
    last = request;
    // A position outside the buttons answers 0, the same as a box closed without one.
    if (press < 0 || press >= static_cast<int>(request.buttons.size())) return 0;
    return request.buttons[static_cast<size_t>(press)];
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  MessageBoxRequest last;
  int press = -1;
};

class ChoiceBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string eng = std::string(QV_SOURCE_DIR) + "/lngpack/ENG/";
    for (const char* name : {"strings.txt", "strings-questions.txt"})
      english.Parse(ResourceKind::Strings, qvtest::ReadFile(eng + name), name);
    // A parse error stops the test here, before it can show up as a wrong caption in one of the
    // boxes.
    ASSERT_TRUE(english.Errors().empty());
    SetActiveResources(&english);
    SetLanguageDir(QV_SOURCE_DIR "/resources/lang/ENG");
    SetMessagePresenter(&boxes);
  }
  void TearDown() override {
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
    SetActiveResources(nullptr);
  }
  ResourceSet english;
  ChoicePresenter boxes;
};

struct BoxCase {
  const char* name;
  std::function<int()> ask;
  std::vector<std::string> captions;
  // Results follow the button order and need not ascend: the first button of AskContinueOrReenter
  // answers 2 and the second 1.
  std::vector<int> results;  // per button
  int defaultIndex;          // -1 none
  // Zero skips the text comparison, as for AskReplaceRecord, whose text comes from the caller
  // instead of a message number.
  int message;               // whose text the box shows
};

TEST_F(ChoiceBoxTest, EveryBoxHasItsButtonsInOrderItsDefaultAndItsAnswers) {
  const BoxCase cases[] = {
      {"AskVatBasis", [] { return AskVatBasis(25); }, {"Acquisition Basis", "Cash Basis"}, {1, 2}, 0, 25},
      {"AskCodeConflict", [] { return AskCodeConflict(25); },
       {"Re-select", "Continue Old Code", "New Code Replace"}, {1, 2, 3}, 0, 25},
      {"AskManualEntry", [] { return AskManualEntry(25); }, {"No, manual entry", "Yes"}, {1, 2}, 0, 25},
      {"AskStockInfoOrPrices", [] { return AskStockInfoOrPrices(25); },
       {"Stock Information", "Option Price List"}, {1, 2}, 0, 25},
      {"AskZeroPriceLine(2)", [] { return AskZeroPriceLine(2); }, {"Re-entry", "Free item", "&No"}, {1, 2, 3}, 1,
       4634},
      {"AskZeroPriceLine(0)", [] { return AskZeroPriceLine(0); }, {"Re-entry", "Free item", "&No"}, {1, 2, 3}, -1,
       4634},
      {"AskPrintOrTest(0)", [] { return AskPrintOrTest(0); }, {"OK", "Cancel"}, {1, 2}, 0, 668},
      {"AskPrintOrTest(1)", [] { return AskPrintOrTest(1); }, {"OK", "Cancel", "Test print 1 page"}, {1, 2, 3}, 2,
       668},
      {"AskContinueOrReenter", [] { return AskContinueOrReenter(25); }, {"Re-entry", "Continue"}, {2, 1}, 0, 25},
      {"AskCreditNoteRefund", [] { return AskCreditNoteRefund(25); }, {"Cash Refund", "Deduct when Paid"}, {3, 2},
       0, 25},
      {"AskAdvanceReceipt", [] { return AskAdvanceReceipt(25); },
       {"Cash Receive", "Apply when customer payment"}, {3, 2}, 0, 25},
      {"AskDebitNoteReceipt", [] { return AskDebitNoteReceipt(25); }, {"Cash Receive", "Apply when Payment"},
       {3, 2}, 0, 25},
      {"AskAdvancePayment", [] { return AskAdvancePayment(25); }, {"Cash payment", "for Future Payment"}, {3, 2},
       0, 25},
      {"AskChequeCancel", [] { return AskChequeCancel(25); },
       {"Void Cheque", "Return Cheque", "Cancel Operation"}, {1, 2, 3}, 0, 25},
      {"AskReplaceRecord(4)", [] { return AskReplaceRecord(4, "ARMAS C001"); },
       {"Reject", "Replace", "Overwrite all", "Reject All", "Cancel"}, {1, 2, 3, 4, 5}, 3, 0},
      {"AskReplaceLinkFile", [] { return AskReplaceLinkFile(25); },
       {"Replace (Don't delete old link file)", "Cancel"}, {1, 0}, 1, 25},
      {"AskOverwriteOrKeep", [] { return AskOverwriteOrKeep(25); }, {"Overwrite it", "Let it be, that correct!"},
       {1, 2}, 0, 25},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Asks once per expected result, pressing the button at that position. A result without a
    // button would be answered as a closed box, and the caption comparison below also catches a
    // differing count.
    for (size_t press = 0; press < c.results.size(); ++press) {
      boxes.press = static_cast<int>(press);
      EXPECT_EQ(c.ask(), c.results[press]) << "button " << press;
    }
    boxes.press = -1;
    // For AskReplaceLinkFile this equals the Cancel answer, so its caller sees no difference
    // between Cancel and closing the box.
    EXPECT_EQ(c.ask(), 0) << "closed without a button";
    // This refers to the presenter's stored request and not to a copy, so it holds the box just
    // closed until the next ask overwrites it.
    const MessageBoxRequest& r = boxes.last;
    EXPECT_EQ(r.buttonTexts, c.captions);
    EXPECT_EQ(r.defaultButton, c.defaultIndex);
    EXPECT_EQ(r.icon, 0);
    EXPECT_FALSE(r.caption.empty());
    if (c.message != 0) { EXPECT_EQ(r.text, MessageText(MessageFileKind::Application, c.message)); }
  }
  // Checks the ids of the box shown last, which is AskOverwriteOrKeep with its two buttons. A case
  // added after it in the table changes what is compared here.
  EXPECT_EQ(boxes.last.buttons, (std::vector<int>{28600, 28601}));
}

TEST_F(ChoiceBoxTest, TheTextIsShownAsItStands) {
  // The text holds a percent sign, braces, a backslash and %s, which would come out changed if it
  // were used as a format or as raw rich text.
  AskReplaceRecord(1, "100% {kept} C:\\DATA %s");
  EXPECT_EQ(boxes.last.text, "100% {kept} C:\\DATA %s");
  // In the rich form a brace gets a backslash before it and a backslash is doubled, while the
  // percent signs stay as they are.
  EXPECT_NE(boxes.last.rich.find("100% \\{kept\\} C:\\\\DATA %s"), std::string::npos);
}

}  // namespace
