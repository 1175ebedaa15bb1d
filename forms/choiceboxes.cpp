/*
 * Turns a decision with a fixed set of answers into a message box and a small number. The
 * functions at the end hold only a message number or text, pairs of button id and result, and the
 * default button. They hand these to RunChoiceBox, which builds the request, shows it and maps the
 * id that closed the box back to its result. No state is kept between calls.
 */
#include "forms/choiceboxes.h"

#include <initializer_list>
#include <string>

#include "base/messages.h"
#include "base/resources.h"

namespace {

struct Choice {
  int id;      // button and string id
  int result;  // what the box answers for it
};

// Tries the string resource first, then the stock message-box caption, then the id in digits, so a
// button that has no text anywhere still shows something, such as 28425.
std::string Caption(int id) {
  std::string text = LoadResourceString(id);
  if (text.empty()) {
    const char* own = MessageBoxString(id);
    text = own != nullptr ? own : std::to_string(id);
  }
  return text;
}

// Builds the box: no icon, the program's name as caption, the text as it
// stands, the buttons in order with defaultId (0: none) as the default.
int RunChoiceBox(const std::string& text, std::initializer_list<Choice> choices, int defaultId, int number = 0) {
  MessageBoxRequest request;
  request.number = number;
  for (const Choice& c : choices) request.AddButton(c.id, Caption(c.id), c.id == defaultId);
  request.text = text;
  // The text's own backslashes and braces are text, not rich-text codes.
  std::string body;
  // Each special character gets a backslash in front of it, so {5} goes into the rich text as
  // \{5\} and is read there as plain text.
  for (char c : text) {
    if (c == '\\' || c == '{' || c == '}') body += '\\';
    body += c;
  }
  request.rich = BuildRichText(body);
  const int closedBy = ShowBoxRequest(request);
  for (const Choice& c : choices)
    if (c.id == closedBy) return c.result;
  return 0;
}

int RunChoiceBox(int message, std::initializer_list<Choice> choices, int defaultId) {
  return RunChoiceBox(MessageText(MessageFileKind::Application, message), choices, defaultId, message);
}

// The id of the choice whose result is wanted; 0 when none has it.
int IdOfResult(std::initializer_list<Choice> choices, int result) {
  // With the list of AskZeroPriceLine, result 2 gives 28428, while result 7 gives 0, which matches
  // no button, so that box has no default.
  for (const Choice& c : choices)
    if (c.result == result) return c.id;
  return 0;
}

}  // namespace

int AskVatBasis(int n) { return RunChoiceBox(n, {{28425, 1}, {28426, 2}}, 28425); }

int AskCodeConflict(int n) { return RunChoiceBox(n, {{28432, 1}, {28433, 2}, {28434, 3}}, 28432); }

int AskManualEntry(int n) { return RunChoiceBox(n, {{28423, 1}, {28424, 2}}, 28423); }

int AskStockInfoOrPrices(int n) { return RunChoiceBox(n, {{28430, 1}, {28431, 2}}, 28430); }

int AskZeroPriceLine(int defaultChoice) {
  const std::initializer_list<Choice> choices = {{28427, 1}, {28428, 2}, {28429, 3}};
  return RunChoiceBox(4634, choices, IdOfResult(choices, defaultChoice));
}

int AskPrintOrTest(int testFlag) {
  // The flag adds a third button and also moves the default to it.
  if (testFlag != 0) return RunChoiceBox(668, {{28416, 1}, {28419, 2}, {kButtonTestPrint, 3}}, kButtonTestPrint);
  return RunChoiceBox(668, {{28416, 1}, {28419, 2}}, 28416);
}

int AskContinueOrReenter(int n) { return RunChoiceBox(n, {{28436, 2}, {28435, 1}}, 28436); }

int AskCreditNoteRefund(int n) { return RunChoiceBox(n, {{28437, 3}, {28438, 2}}, 28437); }

int AskAdvanceReceipt(int n) { return RunChoiceBox(n, {{28439, 3}, {28440, 2}}, 28439); }

int AskDebitNoteReceipt(int n) { return RunChoiceBox(n, {{28441, 3}, {28442, 2}}, 28441); }

int AskAdvancePayment(int n) { return RunChoiceBox(n, {{28443, 3}, {28444, 2}}, 28443); }

int AskChequeCancel(int n) { return RunChoiceBox(n, {{28445, 1}, {28446, 2}, {28447, 3}}, 28445); }

int AskReplaceRecord(int defaultChoice, const char* text) {
  const std::initializer_list<Choice> choices = {{28457, 1}, {28458, 2}, {28459, 3}, {28460, 4}, {28461, 5}};
  return RunChoiceBox(std::string(text != nullptr ? text : ""), choices, IdOfResult(choices, defaultChoice));
}

// Cancel carries the result 0, so a caller cannot tell it from a box closed without a button. It
// is also the default here.
int AskReplaceLinkFile(int n) { return RunChoiceBox(n, {{28527, 1}, {28529, 0}}, 28529); }

int AskOverwriteOrKeep(int n) { return RunChoiceBox(n, {{28600, 1}, {28601, 2}}, 28600); }
