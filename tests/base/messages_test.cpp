// Numbered messages: the message-file reader, bounded formatting and rich
// text, the routes of the flags, the box functions' buttons and results,
// the authorisation box, and the shipped message files.
#include "base/messages.h"
#include "base/typedmessage.h"

#include <iconv.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "support/files.h"
#include "support/tempdir.h"

using qvtest::ReadFile;
using qvtest::WriteFile;

namespace {

namespace fs = std::filesystem;
using qvtest::TempDir;

// A language folder of its own for each test.
class MessageFolder {
 public:
  // The body runs after dir_ has made its folder, and the destructor body runs before dir_ removes
  // it, so the language setting points at an existing folder for as long as this object lives.
  MessageFolder() { SetLanguageDir(dir_.path().c_str()); }
  ~MessageFolder() { SetLanguageDir(nullptr); }
  void Write(const char* name, const std::string& text) { WriteFile(dir_.file(name), text); }
  // Gives the full path of a file in the folder, which the tests need to build the expected text
  // of an error about a file that cannot be opened.
  std::string Path(const char* name) const { return dir_.file(name); }

 private:
  TempDir dir_;
};

// Turns a plain argument list into the va_list pointer that FormatMessageText takes. Without a
// third argument no rich text is asked for, so these checks see the shown text alone.
std::string Format(const char* text, ...) {
  va_list args;
  va_start(args, text);
  std::string plain = FormatMessageText(text, &args);
  va_end(args);
  return plain;
}

// As Format, but also hands over a string that receives the rich text. The return value stays the
// plain text, so one call lets a test compare both forms of the same arguments.
std::string FormatRich(std::string* rich, const char* text, ...) {
  va_list args;
  va_start(args, text);
  std::string plain = FormatMessageText(text, &args, rich);
  va_end(args);
  return plain;
}

// ---------------------------------------------------------------------------
// Reader.

TEST(MessageFile, FindsTextsByTheFileRules) {
  // Longer than one line may be. With "12\t" in front, 3 of the 511 characters are used up, which
  // leaves 508 x's as the text. In long_line the "; " and 509 y's fill exactly 511, so "77" would
  // start a line if the rest were taken for a new one.
  const std::string long_text(600, 'x');
  // The rest of a line past 511 characters is no line of its own.
  const std::string long_line = "; " + std::string(509, 'y') + "77\tHidden\n";
  // In the block cases the marker right after the tab is dropped and the closing one turns into a
  // blank: "end# tail" gives "end", the marker's blank and " tail". A line that starts with a
  // digit also ends the block but is kept, so "3 third" is shown and "fourth@" is not.
  struct Case {
    const char* what;
    std::string file;
    int number;
    // An empty text stands for the not-found answer, which the loop builds from the number. The
    // case "12\t" followed by "12\tSecond" belongs here too: the first matching line ends the
    // search even though it has no text.
    std::string text;  // empty: not found
  } cases[] = {
      {"tab", "12\tHello", 12, "Hello"},
      {"several tabs", "12\t\t\tHello\n", 12, "Hello"},
      {"blanks after the number", "12  Hello there\n", 12, "Hello there"},
      {"blanks then a tab", "12  \tHello\n", 12, "Hello"},
      {"blanks after the tab are text", "12\t  Hello\n", 12, "  Hello"},
      {"leading zeros", "012\tZero\n", 12, "Zero"},
      {"first line wins", "12\tFirst\n12\tSecond\n", 12, "First"},
      {"line starting with a blank", " 12\tNo\n12\tYes\n", 12, "Yes"},
      {"other numbers", "1\tOne\n120\tMore\n2\tTwo\n", 12, ""},
      {"no blank or tab after the number", "12x Hello\n", 12, ""},
      {"empty text counts as none", "12\t\n12\tSecond\n", 12, ""},
      {"CR LF", "11\tA\r\n12\tHello\r\n", 12, "Hello"},
      {"no line break at the end", "11\tA\n12\tLast", 12, "Last"},
      {"# block", "12\t#Line one\nLine two\nend# tail\n13\tNext\n", 12, "Line one\nLine two\nend  tail"},
      {"! block", "12\t!A\nB!\n", 12, "A\nB "},
      {"@ block", "12\t@A\nB@\n", 12, "A\nB "},
      {"& block", "12\t&A\nB&\n", 12, "A\nB "},
      {"block with CR LF", "12\t#A\r\nB#\r\n", 12, "A\nB "},
      {"the marker on the first line does not close", "12\t#A#B\nC#\n", 12, "A#B\nC "},
      {"other markers do not close", "12\t#A ! @\nB & C#\n", 12, "A ! @\nB & C "},
      {"a digit line closes and belongs to the text", "12\t@First\nsecond\n3 third\nfourth@\n", 12,
       "First\nsecond\n3 third"},
      {"end of file closes", "12\t&A\nB", 12, "A\nB"},
      {"a block's lines are lines of the file", "12\t#A\n13\tB\nC#\n", 13, "B"},
      {"511 characters of a line", "12\t" + long_text + "\n", 12, std::string(508, 'x')},
      {"rest of a long line", long_line + "78\tShown\n", 77, ""},
      {"after a long line", long_line + "78\tShown\n", 78, "Shown"},
      {"code page 874 bytes", "12\t\xA1\xD2 %s\n", 12, "\xA1\xD2 %s"},
  };
  MessageFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces the file of the previous case. This works within one folder because the reader
    // opens the file anew for each lookup.
    folder.Write("IS.TXT", c.file);
    std::string expected = c.text.empty() ? "(" + std::to_string(c.number) + ") no message found.." : c.text;
    // MessageText returns a string that is not cut to kMessageTextMax; the case with 508 x's
    // depends on that. The functions that fill a caller's buffer do cut, as the next test shows.
    EXPECT_EQ(MessageText(MessageFileKind::Application, c.number), expected);
  }
}

TEST(MessageFile, LookupsReadTheRightFileEachTimeAndStayBounded) {
  MessageFolder folder;
  // Number 5 stands in both files with different texts, so a lookup in the wrong file shows up.
  // Number 6 is longer than kMessageTextMax and exists here alone, which the last lookup in the
  // library file relies on.
  folder.Write("IS.TXT", "5\tApplication\n6\t" + std::string(400, 'a') + "\n");
  folder.Write("LIB.TXT", "5\tLibrary\n");
  // Larger than the kMessageTextMax + 1 characters a lookup may fill, so that the test can look at
  // the character just behind them.
  char buffer[320];
  GetMessageText(5, buffer);
  EXPECT_STREQ(buffer, "Application");
  GetLibMessageText(5, buffer);
  EXPECT_STREQ(buffer, "Library");

  // Fills the buffer with a known character first. After the lookup the text takes kMessageTextMax
  // characters and the terminating zero one more, so the next position must still hold '#'.
  std::memset(buffer, '#', sizeof buffer);
  GetMessageText(6, buffer);
  EXPECT_EQ(std::string(buffer), std::string(kMessageTextMax, 'a'));
  EXPECT_EQ(buffer[kMessageTextMax + 1], '#');

  // Read again at every lookup: a changed file is seen at once.
  folder.Write("IS.TXT", "5\tChanged\n");
  GetMessageText(5, buffer);
  EXPECT_STREQ(buffer, "Changed");
  GetLibMessageText(6, buffer);
  EXPECT_STREQ(buffer, "(6) no message found..");
}

TEST(MessageFile, MissingFileGivesTheCannotOpenText) {
  MessageFolder folder;
  // The smallest buffer a lookup needs: the text at its longest and the terminating zero. The
  // expected error text, with the folder's path in it, has to fit in it as well.
  char buffer[kMessageTextMax + 1];
  GetMessageText(5, buffer);
  // The error number appears twice in the brackets, so a file that does not exist gives the same
  // ENOENT value on both sides of the slash.
  EXPECT_EQ(std::string(buffer), "Cannot open '" + folder.Path("IS.TXT") + "' (" + std::to_string(ENOENT) + "/" +
                                     std::to_string(ENOENT) + ")");
}

// ---------------------------------------------------------------------------
// Formatting and rich text.

TEST(MessageFormat, FillsConversionsWithinTheBound) {
  EXPECT_EQ(Format("%s has %d lines", "IV01", 12), "IV01 has 12 lines");
  // Widths, padding and precision work as in printf: 3.14159 with "%5.2f" is rounded to 3.14 and
  // padded to five characters, which gives the blank after the bracket.
  EXPECT_EQ(Format("[%5.2f|%-4s|%03d|%x|%c]", 3.14159, "ab", 7, 255, 'Z'), "[ 3.14|ab  |007|ff|Z]");
  // A star takes its value from the arguments, ahead of the value it applies to: 4 is the width
  // for 42, and 2 is the number of characters taken from "abcdef".
  EXPECT_EQ(Format("%*d|%.*s", 4, 42, 2, "abcdef"), "  42|ab");
  EXPECT_EQ(Format("%ld %lld %zu", 5L, 6LL, static_cast<size_t>(7)), "5 6 7");
  EXPECT_EQ(Format("100%% done"), "100% done");
  EXPECT_EQ(Format("%.2f %.2f", 1.22, 1.23), "1.22 1.23");
  // The cast makes the argument a character pointer, as %s expects in a variable argument list. A
  // null pointer is shown as "(null)" and is not followed.
  EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "(null)");
  // Nothing is written through %n; an unknown conversion stays as it is.
  int written = -5;
  // A working %n would store 2, the number of characters before it. The start value of -5 cannot
  // come from such a count, so finding it unchanged proves that nothing was written.
  EXPECT_EQ(Format("ab%ncd", &written), "abcd");
  EXPECT_EQ(written, -5);
  EXPECT_EQ(Format("50%k"), "50%k");
  // A percent sign with nothing behind it is kept as text, and the scan must not run past the end
  // of the format.
  EXPECT_EQ(Format("end %"), "end %");

  // Far past the bound, so the cut falls inside the argument. "Code " takes 5 characters of the
  // bound, the z's take the rest, and the "!" after the argument is lost.
  const std::string long_argument(5000, 'z');
  std::string plain = Format("Code %s!", long_argument.c_str());
  EXPECT_EQ(plain.size(), static_cast<size_t>(kMessageTextMax));
  EXPECT_EQ(plain, "Code " + std::string(kMessageTextMax - 5, 'z'));
  // Pins the bound to its exact value: 298 a's and the bar make 299 characters, and the "b" of the
  // second argument no longer fits.
  EXPECT_EQ(Format("%s|%s", std::string(298, 'a').c_str(), "b"), std::string(298, 'a') + "|");

  // Without arguments the conversions stay.
  EXPECT_EQ(FormatMessageText("%s and %d", nullptr), "%s and %d");
}

// Arguments given as texts: every conversion takes the next text, a
// number's conversion reads it as a number, a missing one is empty, and
// nothing is read past the texts given.
TEST(MessageFormat, TextArgumentsFillEveryConversion) {
  // Each star takes a text of its own, so "%*d|%.*s" uses up four. A %n also uses one but shows
  // nothing, which is why "x" vanishes and "done" is shown. The unknown "%k" uses none, so "left"
  // is still there for the %s after it.
  struct Case {
    const char* text;
    std::vector<std::string> args;
    // The expected text. "2.25" with "%.1f" gives 2.2 and not 2.3, because 2.25 lies exactly
    // halfway and is rounded to the even digit. For "%c" just the first character of "Zed" counts.
    const char* shown;
  } cases[] = {
      {"'%s' holds '%s' and '%s'.", {"/data/DAT", "ARMAS.DBF", "armas.dbf"}, "'/data/DAT' holds 'ARMAS.DBF' and 'armas.dbf'."},
      {"[%5s|%-4s|%03d|%ld|%.1f|%x|%c]", {"ab", "cd", "7", "12", "2.25", "255", "Zed"}, "[   ab|cd  |007|12|2.2|ff|Z]"},
      {"%s of %s", {"one"}, "one of "},
      {"%*d|%.*s", {"4", "42", "2", "abcdef"}, "  42|ab"},
      {"100%% %n%s", {"x", "done"}, "100% done"},
      {"50%k %s", {"left"}, "50%k left"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatMessageTexts(c.text, c.args), c.shown) << c.text;
  // The texts stay data in the rich text.
  std::string rich;
  // The format's own \b stays a control word. In the argument the backslash is doubled and both
  // braces get a backslash in front, while the plain text shows the argument unchanged.
  EXPECT_EQ(FormatMessageTexts("\\b %s", {"C:\\{X}"}, &rich), "\\b C:\\{X}");
  EXPECT_EQ(rich, "\\b C:\\\\\\{X\\}");
  // A message counted when it is compiled carries exactly its texts.
  constexpr TypedMessage<3> kThree{9981};
  // Literals and a std::string can be mixed as arguments; the result holds them as strings, in the
  // order given, next to the message number.
  const MessageArgs m = With(kThree, "a", std::string("b"), "c");
  EXPECT_EQ(m.number, 9981);
  EXPECT_EQ(m.args, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(MessageFormat, ArgumentsNeverBecomeRichText) {
  std::string rich;
  // The braces around %d belong to the format and stay bare in the rich text, while those around
  // DAT come from the argument and are escaped. If arguments were not escaped, a folder name could
  // switch formatting or close a group.
  std::string plain = FormatRich(&rich, "\\b Folder\\b0  %s {%d}", "C:\\QV4\\{DAT}", 3);
  EXPECT_EQ(plain, "\\b Folder\\b0  C:\\QV4\\{DAT} {3}");
  EXPECT_EQ(rich, "\\b Folder\\b0  C:\\\\QV4\\\\\\{DAT\\} {3}");
  // A backtick of an argument stays a backtick.
  FormatRich(&rich, "%s", "a`b");
  EXPECT_EQ(rich, "a`b");
  // The cut applies to the shown text; the escapes add to the rich text only.
  FormatRich(&rich, "%s", std::string(400, '\\').c_str());
  // Of the 400 backslashes 299 are shown, and each is doubled in the rich text, which makes 598. A
  // caller must therefore not expect the rich text to keep within kMessageTextMax.
  EXPECT_EQ(rich, std::string(2 * kMessageTextMax, '\\'));
}

TEST(MessageFormat, RichTextHasTheHeaderAndParagraphs) {
  // The header ends with a blank after \sl-270. The blank closes that control word; without it the
  // "10" that starts the text below would be read as further digits of the number.
  const std::string header =
      "{\\rtf1\\ansi\\ansicpg874\\deff0\\deflang1054{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset222 Tahoma;}}"
      "{\\colortbl ;\\red200\\green0\\blue0;\\red0\\green180\\blue0;\\red0\\green0\\blue255;\\red0\\green255\\blue255;"
      "\\red192\\green192\\blue192;}\\viewkind4\\uc1\\pard\\keepn\\tx500\\tx1000\\tx1500\\tx2000\\tx2500\\tx3000"
      "\\tx3500\\f0\\fs20\\sl-270 ";
  // A line feed becomes "\par " and a carriage return is dropped, so CR LF gives one paragraph and
  // not two. The last brace closes the group that the header opens.
  EXPECT_EQ(BuildRichText("10 lines\nsecond \\b bold\\b0\r\n"), header + "10 lines\\par second \\b bold\\b0\\par }");
}

// ---------------------------------------------------------------------------
// Presenter routes.

// Records what the program asks and answers from a script (0 is Esc).
class ScriptedPresenter : public MessagePresenter {
 public:
  // Registers itself for as long as it lives. The destructor leaves no presenter at all, not the
  // previous one, so two of these must not overlap: the end of one would also unregister the
  // other.
  ScriptedPresenter() { SetMessagePresenter(this); }
  ~ScriptedPresenter() override { SetMessagePresenter(nullptr); }

  // Keeps the request before answering, so it can be checked whatever the answer is. The answer
  // comes from onBox if that is set, otherwise from the next scripted answer.
  int showBox(const MessageBoxRequest& request) override {
    boxes.push_back(request);
    events.push_back("box " + std::to_string(request.icon));
    if (onBox) return onBox(request);
    // With no answers left the box counts as closed with Esc. The check must come before front(),
    // which may not be called on an empty queue.
    if (answers.empty()) return 0;
    int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void setStatusText(const std::string& text) override {
    status.push_back(text);
    events.push_back("status");
  }
  void beep() override { events.push_back("beep"); }
  void dropPendingSave() override { events.push_back("drop"); }

  std::vector<MessageBoxRequest> boxes;
  std::vector<std::string> status;
  // One list for the calls of different kinds, because their order is part of what is tested, such
  // as a beep before its box. The separate lists could not show that.
  std::vector<std::string> events;
  std::deque<int> answers;
  // When set, it replaces the scripted answers and sees the request, so a test can do work while
  // the box counts as open.
  std::function<int(const MessageBoxRequest&)> onBox;
};

// Joins the entries with ", " so that a whole sequence is compared as one string. No entries give
// an empty string.
std::string Events(const std::vector<std::string>& events) {
  std::string all;
  for (const std::string& e : events) all += (all.empty() ? "" : ", ") + e;
  return all;
}

TEST(MessageRoutes, FlagsChooseTheBoxTheBeepAndTheStatusText) {
  MessageFolder folder;
  folder.Write("IS.TXT", "7\tIS %s\n");
  folder.Write("LIB.TXT", "7\tLIB %s\n");
  // The expected entries have the form that showBox records, "box " and the icon number, so the
  // event string alone tells which icon was chosen.
  const std::string error = "box " + std::to_string(kIconError);
  const std::string warning = "box " + std::to_string(kIconWarning);
  const std::string info = "box " + std::to_string(kIconInformation);
  struct Case {
    const char* what;
    // Held as a function so that the call runs inside the loop, after that case's presenter has
    // been registered.
    std::function<void()> call;
    std::string events;
  } cases[] = {
      {"0: information", [] { ShowMessage(0, 7, "x"); }, info},
      {"1: error, the Save dropped, a beep", [] { ShowMessage(1, 7, "x"); }, "drop, beep, " + error},
      {"2: warning", [] { ShowMessage(2, 7, "x"); }, warning},
      {"16: status text", [] { ShowMessage(16, 7, "x"); }, "status"},
      {"1 before 16", [] { ShowMessage(kMsgError | kMsgStatus, 7, "x"); }, "drop, beep, " + error},
      {"1 before 2", [] { ShowMessage(kMsgError | kMsgWarning, 7, "x"); }, "drop, beep, " + error},
      {"2 before 16", [] { ShowMessage(kMsgWarning | kMsgStatus, 7, "x"); }, warning},
      {"4: beep first", [] { ShowMessage(kMsgBeep, 7, "x"); }, "beep, " + info},
      {"4 with 16", [] { ShowMessage(kMsgBeep | kMsgStatus, 7, "x"); }, "beep, status"},
      {"4 with 1: one beep", [] { ShowMessage(kMsgBeep | kMsgError, 7, "x"); }, "drop, beep, " + error},
      {"library error drops without a beep", [] { ShowLibMessage(1, 7, "x"); }, "drop, " + error},
      {"library 4 does not beep", [] { ShowLibMessage(kMsgBeep, 7, "x"); }, info},
      {"library warning", [] { ShowLibMessage(2, 7, "x"); }, warning},
      {"library status", [] { ShowLibMessage(16, 7, "x"); }, "status"},
      {"ShowMessageV neither beeps nor drops",
       [] {
         // ShowMessageV wants a ready va_list, and a lambda with a variable argument list is a
         // short way to get one. It goes by value here, unlike the pointer that
         // ShowAuthorizationBoxV takes.
         auto call = [](int flags, int number, ...) {
           va_list args;
           va_start(args, number);
           ShowMessageV(flags, number, args);
           va_end(args);
         };
         // Error and beep together would drop the Save and beep when sent through ShowMessage.
         // Here the error box is the sole event, so a caller of ShowMessageV has to do the other
         // steps itself.
         call(kMsgError | kMsgBeep, 7, "x");
       },
       error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New for each case, so the events start empty and nothing of the case before is counted.
    ScriptedPresenter presenter;
    c.call();
    EXPECT_EQ(Events(presenter.events), c.events);
  }
}

TEST(MessageRoutes, StatusTextIsFormattedKeptAndCleared) {
  MessageFolder folder;
  folder.Write("IS.TXT", "7\tSaving %s (%d)\n");
  folder.Write("LIB.TXT", "8\tLibrary %s\n");
  ScriptedPresenter presenter;
  ShowMessage(kMsgStatus, 7, "IV0001", 3);
  EXPECT_EQ(StatusMessage(), "Saving IV0001 (3)");
  ShowLibMessage(kMsgStatus, 8, "x");
  EXPECT_EQ(StatusMessage(), "Library x");
  // Number 9 is not in the file. The not-found text takes the same route as a found one and
  // replaces the status text.
  ShowMessage(kMsgStatus, 9);
  EXPECT_EQ(StatusMessage(), "(9) no message found..");
  ClearStatusMessage();
  EXPECT_EQ(StatusMessage(), "");
  // The presenter hears of each change, also of the clearing, which arrives as an empty text in
  // fourth place.
  EXPECT_EQ(presenter.status,
            (std::vector<std::string>{"Saving IV0001 (3)", "Library x", "(9) no message found..", ""}));
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST(MessageBoxes, NumberedBoxCarriesCaptionTextAndEscapedRichText) {
  MessageFolder folder;
  folder.Write("IS.TXT", "630\tFolder \\b %s\\b0  is missing.\n");
  ScriptedPresenter presenter;
  ShowErrorBox(630, "C:\\QV4\\{X}");
  // An ASSERT and not an EXPECT, because the next line would read past the end of an empty list.
  ASSERT_EQ(presenter.boxes.size(), 1u);
  const MessageBoxRequest& box = presenter.boxes[0];
  EXPECT_EQ(box.icon, kIconError);
  EXPECT_EQ(box.number, 630);
  EXPECT_EQ(box.caption, "Message#. 630");
  // The plain text still holds the control words of the message file, such as \b, and the argument
  // unescaped. The rich text below differs in the escaped argument and in the header around it.
  EXPECT_EQ(box.text, "Folder \\b C:\\QV4\\{X}\\b0  is missing.");
  EXPECT_EQ(box.rich, BuildRichText("Folder \\b C:\\\\QV4\\\\\\{X\\}\\b0  is missing."));
  // -1 marks a box that asks for no authorisation; the authorisation box puts the level here
  // instead.
  EXPECT_EQ(box.requiredLevel, -1);
}

TEST(MessageBoxes, EveryBoxFunctionHasItsButtonsAndResults) {
  MessageFolder folder;
  folder.Write("IS.TXT", "5\tIS %s\n");
  folder.Write("LIB.TXT", "5\tLIB %s\n");
  const int ok = kButtonOk, cancel = kButtonCancel, yes = kButtonYes, no = kButtonNo;
  struct Case {
    const char* what;
    // The functions without a result return a fixed 0 in their lambda, so for them the result
    // check says nothing and the request is what counts. Those that take a number alone show "%s"
    // as it stands, since they fill no conversions.
    std::function<int()> call;  // the result as an int
    int icon;
    std::vector<int> buttons;
    // A position in the list of buttons and not a button number: 1 means the second one, which is
    // Cancel for the Confirm functions. AskText's last argument moves the default there too, but
    // with a single OK button it stays 0.
    int default_button;
    std::string text;
    // Esc, answer 0, counts as Cancel or No in the asking functions. ShowTextBox and
    // ShowTextMessage return 1 for it as well, since they have nothing to refuse.
    std::vector<std::pair<int, int>> results;  // answer -> result
  } cases[] = {
      {"ShowErrorBox", [] { ShowErrorBox(5, "a"); return 0; }, kIconError, {ok}, 0, "IS a", {{ok, 0}, {0, 0}}},
      {"ShowLibErrorBox", [] { ShowLibErrorBox(5, "a"); return 0; }, kIconError, {ok}, 0, "LIB a", {{ok, 0}}},
      {"ShowWarningBox", [] { ShowWarningBox(5, "a"); return 0; }, kIconWarning, {ok}, 0, "IS a", {{ok, 0}}},
      {"ShowLibWarningBox", [] { ShowLibWarningBox(5, "a"); return 0; }, kIconWarning, {ok}, 0, "LIB a", {{ok, 0}}},
      {"ShowInfoBox", [] { ShowInfoBox(5, "a"); return 0; }, kIconInformation, {ok}, 0, "IS a", {{ok, 0}}},
      {"ShowLibInfoBox", [] { ShowLibInfoBox(5, "a"); return 0; }, kIconInformation, {ok}, 0, "LIB a", {{ok, 0}}},
      {"AskMessageBox", [] { return int{AskMessageBox(5, "a")}; }, kIconQuestion, {ok, cancel}, 0, "IS a",
       {{ok, 1}, {cancel, 0}, {0, 0}}},
      {"AskMessage", [] { return int{AskMessage(5)}; }, kIconQuestion, {ok, cancel}, 0, "IS %s",
       {{ok, 1}, {cancel, 0}, {0, 0}}},
      {"AskLibMessage", [] { return int{AskLibMessage(5, "a")}; }, kIconQuestion, {ok, cancel}, 0, "LIB a",
       {{ok, 1}, {cancel, 0}, {0, 0}}},
      {"ConfirmLibMessage", [] { return int{ConfirmLibMessage(5, "a")}; }, kIconQuestion, {ok, cancel}, 1, "LIB a",
       {{ok, 1}, {cancel, 0}, {0, 0}}},
      {"AskYesNoMessage", [] { return int{AskYesNoMessage(5, "a")}; }, kIconQuestion, {yes, no}, 0, "IS a",
       {{yes, 1}, {no, 0}, {0, 0}}},
      {"ConfirmMessage", [] { return int{ConfirmMessage(5)}; }, kIconQuestion, {ok, cancel}, 1, "IS %s",
       {{ok, 1}, {cancel, 0}, {0, 0}}},
      {"AskMessageDefault OK", [] { return AskMessageDefault(5, false); }, kIconQuestion, {ok, cancel}, 0, "IS %s",
       {{ok, 1}, {cancel, 0}, {0, 0}}},
      {"AskMessageDefault Cancel", [] { return AskMessageDefault(5, true); }, kIconQuestion, {ok, cancel}, 1,
       "IS %s", {{ok, 1}, {cancel, 0}, {0, 0}}},
      {"AskMessageText", [] { return AskMessageText(5); }, kIconQuestion, {ok, cancel}, 0, "IS %s",
       {{ok, 1}, {cancel, 0}, {0, 0}}},
      {"ConfirmMessageF", [] { return ConfirmMessageF(5, "a"); }, kIconQuestion, {ok, cancel}, 1, "IS a",
       {{ok, 1}, {cancel, 0}, {0, 0}}},
      {"AskMessageF", [] { return AskMessageF(5, "a"); }, kIconQuestion, {ok, cancel}, 0, "IS a",
       {{ok, 1}, {cancel, 0}, {0, 0}}},
      {"AskText", [] { return AskText("Go on?", false, false); }, kIconQuestion, {ok, cancel}, 0, "Go on?",
       {{ok, 1}, {cancel, 0}, {0, 0}}},
      {"AskText OK only", [] { return AskText("Go on?", true, true); }, kIconQuestion, {ok}, 0, "Go on?",
       {{ok, 1}, {0, 0}}},
      {"AskText Cancel default", [] { return AskText("Go on?", false, true); }, kIconQuestion, {ok, cancel}, 1,
       "Go on?", {{ok, 1}, {cancel, 0}}},
      {"ConfirmText", [] { return int{ConfirmText("Sure?")}; }, kIconQuestion, {ok, cancel}, 1, "Sure?",
       {{ok, 1}, {cancel, 0}, {0, 0}}},
      {"ShowTextBox", [] { return ShowTextBox("Done"); }, 0, {ok}, 0, "Done", {{ok, 1}, {0, 1}}},
      {"ShowTextMessage", [] { return ShowTextMessage(99, "Done"); }, 0, {ok}, 0, "Done", {{ok, 1}, {0, 1}}},
  };
  for (const Case& c : cases) {
    for (const auto& [answer, result] : c.results) {
      SCOPED_TRACE(std::string(c.what) + " answered " + std::to_string(answer));
      // Each answer gets its own presenter, so exactly one box is expected per call, and the
      // request is checked again for each answer.
      ScriptedPresenter presenter;
      presenter.answers = {answer};
      EXPECT_EQ(c.call(), result);
      ASSERT_EQ(presenter.boxes.size(), 1u);
      const MessageBoxRequest& box = presenter.boxes[0];
      EXPECT_EQ(box.icon, c.icon);
      EXPECT_EQ(box.buttons, c.buttons);
      EXPECT_EQ(box.defaultButton, c.default_button);
      EXPECT_EQ(box.text, c.text);
      EXPECT_EQ(box.requiredLevel, -1);
    }
  }
}

TEST(MessageBoxes, WithoutPresenterTheDefaultButtonAnswers) {
  MessageFolder folder;
  folder.Write("IS.TXT", "5\tQuestion\n");
  // With nobody to ask, the button at the default position decides: OK for AskMessage, Cancel for
  // ConfirmMessage, Yes for AskYesNoMessage. A question that must not go ahead unseen therefore
  // needs the Confirm form.
  EXPECT_TRUE(AskMessage(5));
  EXPECT_FALSE(ConfirmMessage(5));
  EXPECT_TRUE(AskYesNoMessage(5));
  EXPECT_EQ(ShowTextBox("x"), 1);
}

TEST(MessageBoxes, MissingFileAndMissingNumber) {
  MessageFolder folder;
  // This setting is shared by the whole program, so it is switched back below before the second
  // half of the test runs.
  SetMessageBoxEnglish(true);
  {
    ScriptedPresenter presenter;
    // The message file has not been written yet. One call shows two boxes: first an error box that
    // names the file, then the question itself with a not-found text. No answers are scripted, so
    // both are left with Esc and the result is false.
    EXPECT_FALSE(AskYesNoMessage(12, "a"));
    ASSERT_EQ(presenter.boxes.size(), 2u);
    EXPECT_EQ(presenter.boxes[0].icon, kIconError);
    EXPECT_EQ(presenter.boxes[0].buttons, std::vector<int>{kButtonOk});
    EXPECT_EQ(presenter.boxes[0].text, "Can't open file:  " + folder.Path("IS.TXT"));
    EXPECT_EQ(presenter.boxes[0].caption, program_invocation_short_name);  // the program's name
    EXPECT_EQ(presenter.boxes[1].text, "Message No. 12 not found");
    EXPECT_EQ(presenter.boxes[1].caption, "Message#. 12");
    EXPECT_EQ(presenter.boxes[1].buttons, (std::vector<int>{kButtonYes, kButtonNo}));
  }
  SetMessageBoxEnglish(false);
  // Now the file exists and just the number is missing, so there is no error box about the file,
  // and the single box carries the reader's own not-found text.
  folder.Write("LIB.TXT", "1\tOther\n");
  // Made after the block above has ended, so the first presenter's destructor cannot unregister
  // this one.
  ScriptedPresenter presenter;
  ShowLibErrorBox(12, "a");
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_EQ(presenter.boxes[0].text, "(12) no message found..");
}

TEST(MessageBoxes, ResourceStringsInBothLanguages) {
  SetMessageBoxEnglish(true);
  EXPECT_STREQ(MessageBoxString(kButtonOk), "OK");
  EXPECT_STREQ(MessageBoxString(kButtonYes), "&Yes");
  EXPECT_STREQ(MessageBoxString(kButtonNo), "&No");
  EXPECT_STREQ(MessageBoxString(kButtonCancel), "Cancel");
  EXPECT_STREQ(MessageBoxString(kStringCannotOpenFile), "Can't open file:  %s");
  SetMessageBoxEnglish(false);
  EXPECT_STREQ(MessageBoxString(kButtonOk), "\xB5\xA1\xC5\xA7");  // ตกลง
  // The Thai button texts keep the Latin access keys, so the same keys, Y and N, work in both
  // languages.
  EXPECT_NE(std::string(MessageBoxString(kButtonYes)).find("&Y"), std::string::npos);
  EXPECT_NE(std::string(MessageBoxString(kButtonNo)).find("&N"), std::string::npos);
  // A number without a string gives a null pointer, so a caller has to check the result before
  // using it as text.
  EXPECT_EQ(MessageBoxString(1), nullptr);
}

// ---------------------------------------------------------------------------
// Authorisation.

class AuthorizationTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_.Write("IS.TXT", "4089\tLimit %s to %s\n"); }
  // The hooks are shared by the whole program, and those of the tests below refer to local
  // variables of a test. Left in place, they could be called after those variables are gone.
  void TearDown() override { SetAuthorizationHooks({}); }
  MessageFolder folder_;
};

// Passes the address of its va_list, as ShowAuthorizationBoxV expects, and ends the list only
// after the box has returned.
int AskBox(int level, int number, ...) {
  va_list args;
  va_start(args, number);
  int result = ShowAuthorizationBoxV(level, number, &args);
  va_end(args);
  return result;
}

TEST_F(AuthorizationTest, BoxAsksForTheLevel) {
  struct Case {
    int answer;
    // 0 means granted and -1 refused. Only the answer 1 grants: the number of the OK button is a
    // different value, so pressing OK is not enough by itself.
    int result;
  } cases[] = {{1, 0}, {kButtonOk, -1}, {kButtonCancel, -1}, {0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ScriptedPresenter presenter;
    presenter.answers = {c.answer};
    EXPECT_EQ(AskBox(7, 4089, "1,000.00", "2,000.00"), c.result);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    const MessageBoxRequest& box = presenter.boxes[0];
    EXPECT_EQ(box.icon, kIconAuthorization);
    EXPECT_EQ(box.buttons, (std::vector<int>{kButtonOk, kButtonCancel}));
    EXPECT_EQ(box.defaultButton, 0);
    EXPECT_EQ(box.requiredLevel, 7);
    EXPECT_EQ(box.text, "Limit 1,000.00 to 2,000.00");
  }
}

TEST_F(AuthorizationTest, TheOpenBoxGrantsByLevelOrApproval) {
  std::vector<std::string> calls;
  // Makes a set of hooks that log their calls. The list is captured by reference and the two
  // answers by value, because reached and approval are gone once this function returns.
  auto hooks = [&](bool reached, int approval) {
    AuthorizationHooks h;
    h.levelReached = [&calls, reached](int level) {
      calls.push_back("level " + std::to_string(level));
      return reached;
    };
    h.showLevelPassed = [&calls](int level, int top) {
      calls.push_back("passed " + std::to_string(level) + " at " + std::to_string(top));
    };
    // The log includes the parameter, which the cases expect to be 0, and top, which must arrive
    // as the 240 given to RunBoxAuthorization.
    h.authorizeApprove = [&calls, approval](int level, int parameter, int top) {
      calls.push_back("approve " + std::to_string(level) + " " + std::to_string(parameter) + " at " +
                      std::to_string(top));
      return approval;
    };
    return h;
  };
  // When the level is reached, approval is not asked for and the passed notice is shown. Otherwise
  // the approval decides: 1 and 2 grant, 0 and -1 refuse, so anything but a positive answer must
  // not count as consent.
  struct Case {
    bool reached;
    int approval;
    int result;
    std::string calls;
  } cases[] = {
      {true, 0, 1, "level 5, passed 5 at 240"},
      {false, 1, 1, "level 5, approve 5 0 at 240"},
      {false, 2, 1, "level 5, approve 5 0 at 240"},
      {false, 0, 0, "level 5, approve 5 0 at 240"},
      {false, -1, 0, "level 5, approve 5 0 at 240"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls + " " + std::to_string(c.approval));
    calls.clear();
    SetAuthorizationHooks(hooks(c.reached, c.approval));
    EXPECT_EQ(RunBoxAuthorization(5, 240), c.result);
    EXPECT_EQ(Events(calls), c.calls);
  }
  SetAuthorizationHooks({});
  // Without hooks nothing can confirm the level, and the answer is a refusal.
  EXPECT_EQ(RunBoxAuthorization(5, 240), 0);

  // Through the box: the presenter runs the check when the box opens.
  SetAuthorizationHooks(hooks(false, 1));
  ScriptedPresenter presenter;
  presenter.onBox = [](const MessageBoxRequest& r) { return RunBoxAuthorization(r.requiredLevel, 0); };
  // The two results run opposite ways: the approval of 1 makes RunBoxAuthorization return 1, the
  // presenter gives that as the box's answer, and the box function turns it into 0 for granted.
  EXPECT_EQ(AskBox(3, 4089, "a", "b"), 0);
}

// ---------------------------------------------------------------------------
// The shipped message files.

// Every message number the program uses, with the conversions its callers
// fill (s text, d integer, f double; "" none).
struct UsedMessage {
  // The letters stand in the order of the arguments, because both languages are filled from the
  // same list: "ddss" means two integers and then two texts. A translation that swaps a %d and a
  // %s would read an argument as the wrong type.
  MessageFileKind file;
  int number;
  const char* conversions;
};
constexpr MessageFileKind IS = MessageFileKind::Application;
constexpr MessageFileKind LIB = MessageFileKind::Library;
// A new message number, or a change in the arguments of an old one, needs its entry here, or the
// shipped texts are not checked for it. The order of the entries does not matter.
const UsedMessage kUsedMessages[] = {
    {IS, 1, "s"},      {IS, 4, "s"},       {IS, 6, ""},        {IS, 7, ""},        {IS, 13, ""},
    {IS, 16, "s"},     {IS, 21, "s"},      {IS, 23, ""},       {IS, 25, ""},       {IS, 32, ""},
    {IS, 34, ""},      {IS, 35, ""},       {IS, 36, ""},       {IS, 40, ""},       {IS, 41, ""},
    {IS, 42, ""},      {IS, 50, "ss"},     {IS, 53, "ss"},     {IS, 54, "ss"},     {IS, 55, "ss"},
    {IS, 56, "ss"},    {IS, 57, "ss"},     {IS, 58, "ss"},     {IS, 59, "ss"},     {IS, 60, "ss"},
    {IS, 61, "ss"},    {IS, 62, "ss"},     {IS, 63, "ss"},     {IS, 64, "ss"},     {IS, 65, ""},
    {IS, 70, "ss"},    {IS, 75, "ss"},     {IS, 77, ""},       {IS, 78, ""},       {IS, 79, "ss"},
    {IS, 80, ""},      {IS, 97, ""},       {IS, 99, ""},       {IS, 104, "d"},     {IS, 302, ""},      {IS, 305, ""},
    {IS, 310, "d"},    {IS, 313, "s"},     {IS, 316, ""},      {IS, 509, ""},      {IS, 530, "ss"},
    {IS, 557, "sd"},   {IS, 559, "ss"},    {IS, 560, "s"},     {IS, 561, "s"},     {IS, 562, "s"},
    {IS, 563, "s"},    {IS, 564, ""},      {IS, 573, ""},      {IS, 601, "s"},     {IS, 630, "s"},
    {IS, 633, ""},     {IS, 636, ""},      {IS, 637, ""},      {IS, 638, ""},      {IS, 650, ""},
    {IS, 580, "s"},    {IS, 639, "ss"},    {IS, 641, "s"},     {IS, 642, "s"},     {IS, 643, "ss"},
    {IS, 644, "ss"},   {IS, 645, "ss"},    {IS, 646, "ss"},    {IS, 647, "ss"},    {IS, 648, ""},
    {IS, 649, ""},
    {IS, 651, ""},     {IS, 652, ""},      {IS, 664, ""},      {IS, 665, ""},      {IS, 668, ""},
    {IS, 690, ""},     {IS, 691, ""},      {IS, 710, ""},      {IS, 763, "ff"},    {IS, 1015, ""},
    {IS, 1021, ""},    {IS, 1030, "s"},    {IS, 2105, "s"},    {IS, 2109, "ss"},   {IS, 2162, ""},
    {IS, 2642, ""},    {IS, 2809, "ss"},   {IS, 2810, "s"},    {IS, 4003, "sssss"}, {IS, 4014, ""},
    {IS, 4055, "ssss"}, {IS, 4084, "sssss"}, {IS, 4089, "ss"}, {IS, 4216, "d"},    {IS, 4218, "s"},
    {IS, 4219, "s"},   {IS, 4235, ""},     {IS, 4236, ""},     {IS, 4256, "s"},    {IS, 4257, "s"},
    {IS, 4303, ""},    {IS, 4314, "ss"},   {IS, 4317, ""},     {IS, 4621, ""},     {IS, 4634, ""},
    {IS, 4659, ""},    {LIB, 1018, "ss"},  {LIB, 1020, "ss"},  {LIB, 1021, "ss"},  {LIB, 1022, "ss"},
    {LIB, 1023, "ss"}, {LIB, 1029, "s"},   {LIB, 1031, "s"},   {LIB, 1032, ""},    {LIB, 1038, "s"},
    {LIB, 1040, "s"},  {LIB, 1041, ""},    {LIB, 1311, ""},    {LIB, 1312, ""},    {LIB, 1313, ""},
    {LIB, 1633, ""},   {LIB, 4002, "s"},   {LIB, 5001, "s"},   {LIB, 5015, "s"},   {LIB, 5016, "s"},
    {LIB, 5601, ""},   {LIB, 5639, ""},    {LIB, 9112, "s"},   {LIB, 9116, "d"},
    {IS, 37, ""},      {IS, 38, ""},       {IS, 39, "s"},      {IS, 69, "ddss"},   {IS, 98, "s"},
    {IS, 101, ""},     {IS, 102, "s"},     {IS, 106, ""},      {IS, 679, "s"},     {IS, 683, ""},
    {LIB, 9115, "s"},
    {IS, 1002, ""},    {IS, 4012, ""},     {IS, 4034, ""},     {IS, 4035, ""},     {IS, 4053, "s"},
    {IS, 4054, ""},    {IS, 4304, "sss"},  {IS, 4601, ""},     {IS, 4602, ""},     {IS, 4650, ""},
    {IS, 7003, "s"},   {IS, 7004, "s"},    {IS, 7006, "s"},    {IS, 7010, ""},     {IS, 7037, "s"},
    {IS, 7048, "s"},   {IS, 7049, "s"},    {IS, 7054, ""},     {IS, 4508, ""},     {IS, 4520, ""},
    {IS, 351, "ss"},   {IS, 352, ""},      {IS, 353, ""},      {IS, 354, ""},      {IS, 355, ""},
    {IS, 356, ""},     {IS, 357, ""},      {IS, 358, ""},      {IS, 359, ""},      {IS, 360, ""},
    {IS, 361, ""},     {IS, 363, ""},      {IS, 364, ""},      {IS, 634, ""},      {IS, 1190, ""},
    {IS, 1191, "ss"},  {IS, 2950, ""},     {IS, 2956, ""},
    {IS, 1012, ""},     {IS, 1192, ""},     {IS, 1308, "s"},    {IS, 1607, ""},
    {IS, 4060, ""},    {IS, 4065, "f"},    {IS, 4110, "f"},    {IS, 4127, "ff"},   {IS, 4128, "ff"},
    {IS, 4129, "ff"},  {IS, 4234, ""},     {IS, 4305, ""},     {IS, 4312, "sssfffff"}, {IS, 4613, ""},
    {IS, 4643, ""},    {IS, 4649, ""},     {IS, 4657, ""},
    // Receivables: balances, amounts and the customer file.
    {IS, 4094, "ss"},  {IS, 4225, ""},     {IS, 4603, ""},     {IS, 4614, ""},     {IS, 4655, "s"},
    {IS, 4037, ""},    {IS, 4070, "s"},    {IS, 4075, "s"},    {IS, 4150, "s"},    {IS, 4151, "ss"},
    {IS, 4316, "s"},   {IS, 4604, ""},
    {IS, 95, ""},      {IS, 2017, "ss"},   {IS, 2018, "ss"},   {IS, 2113, "ss"},   {IS, 2152, "ss"},
    {IS, 2166, ""},    {IS, 2601, "ss"},   {IS, 2603, "s"},    {IS, 2637, "ss"},   {IS, 2648, "s"},
    {IS, 2649, ""},    {IS, 2650, "ss"},   {IS, 2657, "s"},    {IS, 2658, "ss"},   {IS, 2659, "s"},
    {IS, 2680, "ss"},  {IS, 2681, ""},     {IS, 2682, "ss"},   {IS, 4100, "s"},    {IS, 4104, ""},
    // Set-up: companies, users, groups, the log and the system information.
    {IS, 19, ""},      {IS, 31, ""},       {IS, 45, ""},       {IS, 309, "s"},     {IS, 531, "ss"},
    {IS, 532, "ss"},   {IS, 533, "ss"},    {IS, 534, ""},      {IS, 535, ""},      {IS, 536, ""},
    {IS, 537, "ss"},   {IS, 599, ""},      {IS, 619, "s"},     {IS, 622, ""},      {IS, 624, "s"},
    {IS, 625, "ss"},   {IS, 631, ""},      {IS, 663, ""},      {IS, 666, ""},      {IS, 682, "d"},
    {IS, 2740, "s"},   {IS, 2803, ""},     {IS, 2804, ""},     {IS, 2807, ""},     {IS, 2808, ""},
    {IS, 8900, "s"},   {IS, 8901, ""},     {IS, 8902, ""},     {LIB, 4203, ""},
    // Backup and restore.
    {IS, 9981, "sss"}, {IS, 9995, "s"}, {IS, 9996, "s"},
};

std::string Cp874(const std::string& utf8) {
  iconv_t cd = iconv_open("CP874", "UTF-8");
  // Code page 874 uses one byte for a character and UTF-8 at least one, so the result is never
  // longer than the input and this size is enough.
  std::string out(utf8.size(), '\0');
  // iconv wants a pointer to non-const input although it does not change the bytes, hence the
  // cast.
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* to = out.data();
  size_t to_left = out.size();
  size_t done = iconv(cd, &in, &in_left, &to, &to_left);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return "";
  // iconv counts to_left down as it writes, so the difference is the number of bytes produced.
  // Without this the text would end in zero bytes, since a Thai letter shrinks from three bytes to
  // one.
  out.resize(out.size() - to_left);
  return out;
}

// The conversion letters of a text, "%%" left out.
std::string Conversions(const std::string& text) {
  std::string letters;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // Skips flags, width, precision and length letters to reach the conversion letter: in "%5.2f"
    // that is the f, in "%ld" the d. A star is skipped too and does not count as an argument.
    // Since a blank is also a flag, a literal percent sign must be written "%%" in the files.
    size_t end = text.find_first_not_of("-+ #0'*.0123456789hljztLq", i + 1);
    if (end == std::string::npos) break;
    // For "%%" the search stops at the second sign, which adds no letter. %i and %d take the same
    // argument, so both count as d.
    if (text[end] != '%') letters += text[end] == 'i' ? 'd' : text[end];
    // Goes on behind the letter found, so the second sign of "%%" is not taken for the start of
    // another conversion.
    i = end;
  }
  return letters;
}

class ShippedMessagesTest : public ::testing::Test {
 protected:
  // The shipped files are kept as UTF-8, while the reader works on the bytes of code page 874. So
  // converted copies are made in a temporary folder, with one subfolder for each language.
  void SetUp() override {
    const fs::path source = fs::path(QV_TEST_HELPERS_DIR) / ".." / ".." / "resources" / "lang";
    for (const char* language : {"THAI", "ENG"}) {
      fs::create_directories(fs::path(dir_.path()) / language);
      for (const char* file : {"IS.TXT", "LIB.TXT"}) {
        std::string text = Cp874(ReadFile((source / language / file).string()));
        // Cp874 returns an empty text when the conversion fails, so a character that the code page
        // lacks stops the test here, with the file named.
        ASSERT_FALSE(text.empty()) << language << "/" << file;
        WriteFile((fs::path(dir_.path()) / language / file).string(), text);
      }
    }
  }
  void TearDown() override { SetLanguageDir(nullptr); }

  // Sets the language folder anew for each lookup, so calls for the two languages can alternate in
  // any order.
  std::string Text(const char* language, MessageFileKind file, int number) {
    SetLanguageDir((fs::path(dir_.path()) / language).c_str());
    return MessageText(file, number);
  }

  TempDir dir_;
};

TEST_F(ShippedMessagesTest, EveryUsedNumberHasMatchingTextsInBothLanguages) {
  for (const UsedMessage& m : kUsedMessages) {
    SCOPED_TRACE((m.file == IS ? "IS " : "LIB ") + std::to_string(m.number));
    std::string thai = Text("THAI", m.file, m.number);
    std::string english = Text("ENG", m.file, m.number);
    EXPECT_EQ(thai.find("no message found"), std::string::npos) << thai;
    EXPECT_EQ(english.find("no message found"), std::string::npos) << english;
    // Compares the letters in sequence and not just their number, so a text with the right
    // conversions in the wrong order fails.
    EXPECT_EQ(Conversions(thai), m.conversions);
    EXPECT_EQ(Conversions(english), m.conversions);
    // A box of 2000 to 2999 is written to the run log with the text 1000 higher.
    if (m.file == IS && m.number >= 2000 && m.number <= 2999) {
      // For example, 2109 with "ss" also needs a text 3109 with "ss" in both languages, although
      // 3109 has no entry of its own in the table.
      EXPECT_EQ(Conversions(Text("THAI", IS, m.number + 1000)), m.conversions);
      EXPECT_EQ(Conversions(Text("ENG", IS, m.number + 1000)), m.conversions);
    }
  }
}

TEST_F(ShippedMessagesTest, LinesFitTheReaderAndTheEnglishStatusTextsAreSevenTokens) {
  for (const char* language : {"THAI", "ENG"}) {
    for (const char* file : {"IS.TXT", "LIB.TXT"}) {
      // Reads the converted copies, so line.size() counts bytes as the reader meets them. In the
      // UTF-8 source a Thai letter takes three bytes, and lines that fit would seem too long.
      std::istringstream in(ReadFile((fs::path(dir_.path()) / language / file).string()));
      int line_number = 0;
      for (std::string line; std::getline(in, line);) {
        ++line_number;
        // The reader ignores what comes after 511 characters of a line, so a longer message would
        // lose its end without any error.
        EXPECT_LE(line.size(), 511u) << language << "/" << file << ":" << line_number;
      }
    }
  }
  // The English document status texts: seven tokens of 21 characters.
  std::string tokens = Text("ENG", IS, 710);
  std::vector<std::string> list;
  for (size_t start = 0; start < tokens.size();) {
    size_t end = tokens.find(';', start);
    if (end == std::string::npos) end = tokens.size();
    // Two semicolons in a row or one at the end give an empty piece, which is left out. A token of
    // blanks is not empty and stays in the list.
    if (end > start) list.push_back(tokens.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(list.size(), 7u);
  for (const std::string& token : list) EXPECT_EQ(token.size(), 21u) << "'" << token << "'";
  // The second status has no visible text but keeps its 21 blanks. If they were trimmed from the
  // file, the token would vanish and those after it would move up one place.
  EXPECT_EQ(list[1], std::string(21, ' '));
}

}  // namespace
