// Field texts, the tokeniser, paths, the retrying file open and expression
// evaluation by text. Questions and boxes are scripted through the hooks.
#include "base/textutil.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/amountwords.h"
#include "base/picture.h"
#include "support/engine_fixture.h"
#include "support/files.h"
#include "support/tempdir.h"

using qvtest::ReadFile;
using qvtest::WriteFile;

namespace {

using qvtest::EngineTest;
using qvtest::TempDir;

// ---------------------------------------------------------------------------
// Fixed-width texts.

TEST(FieldText, CopyPaddedFillsWithoutZeroByte) {
  struct Case {
    const char* src;
    int n;
    std::string expected;  // the 8 bytes of the destination afterwards
  } cases[] = {
      {"AB", 5, "AB   ###"},
      {"ABCDEFG", 5, "ABCDE###"},
      {"", 3, "   #####"},
      {nullptr, 2, "  ######"},
      {"AB", 0, "########"},
      {"AB", -1, "########"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    char dst[8];
    std::memset(dst, '#', sizeof dst);
    // The comparison takes in all eight bytes, so it shows both the blanks filled in and that
    // nothing is written past n: no closing zero, and no byte at all when n is 0 or negative.
    CopyPadded(dst, c.src, c.n);
    EXPECT_EQ(std::string(dst, sizeof dst), c.expected);
  }
}

// The test ends at n characters or at a zero byte, whichever comes first, so the x in the third
// row is out of reach at n 2. A null text counts as blank.
TEST(FieldText, BlankTests) {
  struct Case {
    std::string text;
    int n;
    int expected;
  } cases[] = {
      {"   ", 10, 1},                        // shorter than n: its end counts
      {"  x", 10, 0},
      {"  x", 2, 1},
      {"", 5, 1},
      {std::string(" \0x", 3), 5, 1},       // a zero byte ends the test
      {"\t", 1, 0},                         // only the blank is blank
      {"\xa0", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + "/" + std::to_string(c.n));
    EXPECT_EQ(IsBlankText(c.text.c_str(), c.n), c.expected);
  }
  EXPECT_EQ(IsBlankText(nullptr, 4), 1);
  EXPECT_EQ(IsBlankString("    "), 1);
  EXPECT_EQ(IsBlankString("   a"), 0);
  EXPECT_EQ(IsBlankString(""), 1);
}

// These forms go by the string's own length, not by a zero byte. That is the difference from
// IsBlankText above, which calls a blank followed by a zero byte and an x blank.
TEST(FieldText, BlankAndPaddedTexts) {
  struct BlankCase {
    std::string text;
    bool expected;
  } blanks[] = {
      {"", true},
      {"     ", true},
      {"  x ", false},
      {std::string(" \0 ", 3), false},  // a zero byte is not a blank, wherever it stands
      {std::string("\0", 1), false},
      {"\t", false},
      {"\xa0", false},
  };
  for (const BlankCase& c : blanks) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsBlank(c.text), c.expected);
  }

  struct PadCase {
    std::string text;
    size_t width;
    std::string expected;
  } pads[] = {
      {"AB", 5, "AB   "},
      {"ABCDEFG", 5, "ABCDE"},
      {"", 3, "   "},
      {"AB", 0, ""},
      {std::string("A\0B", 3), 4, std::string("A\0B ", 4)},  // a text's own bytes are kept
      {"\xa1\xa2", 3, "\xa1\xa2 "},
  };
  for (const PadCase& c : pads) {
    SCOPED_TRACE(c.text + "/" + std::to_string(c.width));
    EXPECT_EQ(PadText(c.text, c.width), c.expected);
  }
  // A character pointer: null is empty, and a field's unterminated bytes
  // are read no further than the width.
  const char field[4] = {'C', '0', '0', '1'};
  // The cast picks the character pointer form.
  EXPECT_EQ(PadText(static_cast<const char*>(nullptr), 3), "   ");
  EXPECT_EQ(PadText(field, 2), "C0");
  // Through a pointer the zero byte ends the text and blanks fill the rest, whereas the string
  // form above keeps a zero byte inside the text.
  EXPECT_EQ(PadText("C1\0XYZ", 5), "C1   ");
}

// A position is blank if it holds a blank where data goes, or the picture's own literal where one
// stands. An empty date with its slashes is therefore blank, and one typed digit makes it not so.
// With a null or empty picture the plain blank test is left.
TEST(FieldText, BlankUnderPicture) {
  struct Case {
    const char* text;
    const char* picture;
    int n;
    int expected;
  } cases[] = {
      {"  /  /  ", "99/99/99", 8, 1},
      {"01/  /  ", "99/99/99", 8, 0},
      {"  -  /  ", "99/99/99", 8, 0},   // not the picture's literal
      {"  /  /  x", "99/99/99", 9, 0},  // beyond the picture
      {"  /  /  x", "99/99/99", 8, 1},
      {"A ", "A9", 2, 0},               // a data position holds a typed character
      {"  ", "XX", 2, 1},
      {"   ", nullptr, 3, 1},
      {" a ", nullptr, 3, 0},
      {" a ", "", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + (c.picture ? c.picture : "(none)"));
    EXPECT_EQ(IsBlankMasked(c.text, c.picture, c.n), c.expected);
  }
}

TEST(FieldText, TrimsAndQuotes) {
  struct Case {
    // The three functions share one signature and work in place, so a single table can drive them.
    void (*trim)(char*);
    const char* text;
    const char* expected;
  } cases[] = {
      {TrimString, "  ab c \t\n", "ab c"},
      {TrimString, "\x01x\x1f", "x"},
      {TrimString, "\xa0x\xa0", "\xa0x\xa0"},  // no-break space is text here
      {TrimString, "   ", ""},
      {TrimRight, "  ab  \r\n", "  ab"},
      {StripQuotes, "\"abc\"  \n", "abc"},
      {StripQuotes, "\t \xa0\"x y\" ", "x y"},
      {StripQuotes, "ab\xa0", "ab\xa0"},          // 0xA0 goes only at the front
      {StripQuotes, "\"\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    c.trim(text.data());
    // Trimming moves the closing zero but not the length the string knows, so the text is compared
    // up to its zero byte.
    EXPECT_STREQ(text.c_str(), c.expected);
  }
}

// A text that may be null keeps its leading blanks and loses the trailing
// ones; null is an empty text, not a fault.
TEST(FieldText, TrimmedRightTextOfANullableText) {
  // Only blanks are taken off: in the last row the tab stops the trimming, while TrimRight above
  // also removes line ends.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {{nullptr, ""}, {"", ""}, {"   ", ""}, {" ab c  ", " ab c"}, {"ab\t ", "ab\t"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
    EXPECT_EQ(TrimmedRightText(c.text), c.expected);
  }
}

// Code page 874 text as a terminal of another character set shows it; a
// letter the set lacks, or a byte the code page leaves undefined, is '?'.
TEST(FieldText, Cp874ToATerminalsCharset) {
  // A charset name that is not known gives plain text back as it is. The literal with DB is
  // written in two pieces because a hex escape takes in the hex digits that follow it, and b is
  // one.
  const struct {
    std::string text;
    const char* charset;
    std::string shown;
  } cases[] = {
      {"\xA2\xE9\xD2\xC7 rice", "UTF-8", "\u0e02\u0e49\u0e32\u0e27 rice"},
      {"\xA2\xE9\xD2\xC7 rice", "TIS-620", "\xA2\xE9\xD2\xC7 rice"},
      {"\xA2x", "ASCII", "?x"},
      {"a\xDB" "b", "UTF-8", "a?b"},
      {"plain", "NO-SUCH-CHARSET", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp874ToCharset(c.text, c.charset), c.shown) << c.charset;
}

// The calls form one sequence and cannot be reordered. Each returns the date kept before it, and a
// text that is not blank then takes its place: second is handed in while first comes back, and the
// next call returns second. The pointers themselves are compared, not the characters, and the
// static arrays keep what was remembered valid after the test ends.
TEST(FieldText, RememberDateKeepsThePreviousOne) {
  static const char first[] = "01/02/2567";
  static const char second[] = "15/03/2567";
  EXPECT_EQ(RememberDate(nullptr), nullptr);  // nothing kept at program start
  EXPECT_EQ(RememberDate("          "), nullptr);
  EXPECT_EQ(RememberDate(first), first);      // none before: the new one
  EXPECT_EQ(RememberDate(nullptr), first);
  EXPECT_EQ(RememberDate(second), first);
  EXPECT_EQ(RememberDate("          x"), second);  // blank within 10 characters
  EXPECT_EQ(RememberDate(""), second);
}

// ---------------------------------------------------------------------------
// Tokeniser.

TEST(Tokeniser, ReadTokenSplitsCommaLines) {
  // Blanks before a token are skipped and those after it stay, so the middle of the second row is
  // 3.5 with its blank. An empty place between two commas is a token, but nothing follows a comma
  // at the very end. A line of blanks gives one empty token, an empty line none.
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"\"A,B\",C", {"A,B", "C"}},
      {"12, 3.5 ,abc", {"12", "3.5 ", "abc"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a"}},
      {"\"x\"junk,y", {"x", "y"}},  // after the closing quote up to the comma is skipped
      {"\"unclosed", {"unclosed"}},
      {"  ", {""}},
      {"", {}},
      {std::string(600, 'a') + ",b", {std::string(500, 'a'), "b"}},
      // An over-long quoted token is dropped whole, comma and all.
      {"\"" + std::string(550, 'a') + ",zz\",b", {std::string(500, 'a'), "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    const char* cursor = c.text.c_str();
    // One byte more than the longest token leaves room for the closing zero.
    char token[kTokenMax + 1];
    std::vector<std::string> got;
    while (ReadToken(token, &cursor)) got.push_back(token);
    EXPECT_EQ(got, c.tokens);
    // The call that finds nothing more also empties the buffer, so a caller does not see the last
    // token again.
    EXPECT_STREQ(token, "");
  }
}

// Each letter of the second argument takes one token and says how to store it, and the result
// counts the tokens taken. The position in the text outlives the call, which is what a null text
// relies on, so these calls depend on their order.
TEST(Tokeniser, ScanFieldsStoresByLetter) {
  int i = 0;
  double f = 0;
  std::string s;
  EXPECT_EQ(ScanFields("12,3.5,abc", "IFS", &i, &f, &s), 3);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(f, 3.5);
  EXPECT_EQ(s, "abc");
  // The first call used up its text, so going on finds nothing.
  EXPECT_EQ(ScanFields(nullptr, "I", &i), 0);

  // A null text goes on; letters are case-insensitive.
  EXPECT_EQ(ScanFields("1,2,3", "i", &i), 1);
  EXPECT_EQ(i, 1);
  int j = 0;
  // The call before took only the 1 from 1,2,3, so this one goes on with 2 and 3.
  EXPECT_EQ(ScanFields(nullptr, "iI", &i, &j), 2);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(j, 3);

  // Another letter counts a token but takes no target.
  EXPECT_EQ(ScanFields("x,7", "?I", &i), 2);
  EXPECT_EQ(i, 7);

  // Fewer tokens than letters: what is there is stored.
  i = j = -1;
  EXPECT_EQ(ScanFields("4", "II", &i, &j), 1);
  EXPECT_EQ(i, 4);
  EXPECT_EQ(j, -1);

  // A target of another kind than its letter is left alone.
  f = -1;
  // The letter asks for a whole number but the target is a double: the token counts, and f keeps
  // its -1.
  EXPECT_EQ(ScanFields("5", "I", &f), 1);
  EXPECT_EQ(f, -1);

  std::string a, b;
  EXPECT_EQ(ScanFields("\"a,b\", c", "SS", &a, &b), 2);
  EXPECT_EQ(a, "a,b");
  EXPECT_EQ(b, "c");
}

// Numbers are read as far as they go: -42abc gives -42, 3.9 as a whole number gives 3, and a text
// without digits gives 0. One too large for its type stops at the type's limit. An empty token
// stored as a character gives the zero character.
TEST(Tokeniser, ScanFieldsConversions) {
  char c = 0;
  long l = 0;
  int i = 0;
  double f = 0;
  struct Case {
    const char* text;
    const char* types;
    char c;
    long l;
    int i;
    double f;
  } cases[] = {
      {"Yes,  -42abc,99999999999,1e3", "CLIF", 'Y', -42, INT_MAX, 1000.0},
      {",+7,-99999999999,+2.5", "CLIF", '\0', 7, INT_MIN, 2.5},
      {"x,abc,3.9,abc", "CLIF", 'x', 0, 3, 0.0},
      {"x,99999999999999999999,0,-.5", "CLIF", 'x', LONG_MAX, 0, -0.5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    // The four targets are shared by all rows, so abc must store a 0; left alone, the targets
    // would still show the 7 and 2.5 of the row before.
    EXPECT_EQ(ScanFields(k.text, k.types, &c, &l, &i, &f), 4);
    EXPECT_EQ(c, k.c);
    EXPECT_EQ(l, k.l);
    EXPECT_EQ(i, k.i);
    EXPECT_EQ(f, k.f);
  }
}

// ---------------------------------------------------------------------------
// Paths and files.

TEST(Paths, MakePath) {
  // Just the folder written as a single point is left out; with a slash after it, it goes in front
  // as it stands. Backslashes become slashes, and a folder that already ends in a slash gets no
  // second one.
  struct Case {
    const char* dir;
    const char* name;
    const char* expected;
  } cases[] = {
      {".", "IS.TXT", "IS.TXT"},
      {"THAI", "IS.TXT", "THAI/IS.TXT"},
      {"C:\\QV\\THAI", "IS.TXT", "C:/QV/THAI/IS.TXT"},
      {"THAI/", "IS.TXT", "THAI/IS.TXT"},
      {"./", "IS.TXT", "./IS.TXT"},
      {"", "IS.TXT", "IS.TXT"},  // never the root folder
      {nullptr, "IS.TXT", "IS.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_STREQ(MakePath(c.dir, c.name), c.expected);
  }
}

TEST(Paths, LanguagePathFindsTheFileWhateverItsCase) {
  TempDir dir;
  // The folder and the file are made in small letters and asked for in capitals, so on a file
  // system that tells case apart the plain path would not be found.
  std::filesystem::create_directory(dir.file("thai"));
  WriteFile(dir.file("thai/is.txt"), "x");
  EXPECT_STREQ(MakeLanguagePath("IS.TXT"), "IS.TXT");  // the folder is "." at start
  SetLanguageDir((dir.path() + "\\THAI").c_str());
  EXPECT_EQ(std::string(MakeLanguagePath("IS.TXT")), dir.file("thai/is.txt"));
  // For a file that does not exist there is no name to match, so the path comes back as asked,
  // only with slashes.
  EXPECT_EQ(std::string(MakeLanguagePath("NEW.SCN")), dir.file("THAI/NEW.SCN"));
  // The language folder is kept for the whole program; a null sets it back to the starting value,
  // which later tests count on.
  SetLanguageDir(nullptr);
  EXPECT_STREQ(MakeLanguagePath("IS.TXT"), "IS.TXT");
}

// The extension is added only if the name has none, and a point in the folder, as in DAT.V1, does
// not count. Blanks after the name are cut only when an extension is given. A name that starts at
// a drive or at the root leaves the folder out, and a bare drive gets no slash. The size includes
// the closing zero: 8 leaves seven characters, DATA/AB.
TEST(Paths, MakeFileName) {
  struct Case {
    const char* dir;
    const char* name;
    const char* ext;
    int size;
    const char* expected;
  } cases[] = {
      {"DAT", "ARTRN", ".DBF", 64, "DAT/ARTRN.DBF"},
      {"DAT\\", "ARTRN", "DBF", 64, "DAT/ARTRN.DBF"},
      {"DAT.V1", "X", ".DBF", 64, "DAT.V1/X.DBF"},
      {"DAT", "REPORT  ", ".TXT", 64, "DAT/REPORT.TXT"},
      {"DAT", "REPORT.PRN", ".TXT", 64, "DAT/REPORT.PRN"},
      {"DAT", "REPORT  ", nullptr, 64, "DAT/REPORT  "},
      {"C:", "X", nullptr, 64, "C:X"},
      {"DAT", "D:\\OTHER\\X", nullptr, 64, "D:/OTHER/X"},
      {"DAT", "/srv/x", nullptr, 64, "/srv/x"},
      {nullptr, "ARTRN", nullptr, 64, "ARTRN"},
      {"", "ARTRN", nullptr, 64, "ARTRN"},
      {"DATA", "ABCDEFGH", nullptr, 8, "DATA/AB"},
      {"DATA", "ABCDEFGH", ".DBF", 8, "DATA/AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    char dst[80];
    std::memset(dst, '#', sizeof dst);
    MakeFileName(dst, c.size, c.dir, c.name, c.ext);
    EXPECT_STREQ(dst, c.expected);
    // The byte just past the given size must still hold its mark. The buffer has 80 bytes and the
    // largest size is 64, so the index stays inside.
    EXPECT_EQ(dst[c.size], '#');
  }
}

TEST(Paths, FileExists) {
  TempDir dir;
  WriteFile(dir.file("ISINFO.DBF"), "x");
  std::filesystem::create_directory(dir.file("SUB"));
  EXPECT_EQ(FileExists(dir.file("ISINFO.DBF").c_str()), 1);
  EXPECT_EQ(FileExists(dir.file("isinfo.dbf").c_str()), 1);
  EXPECT_EQ(FileExists((dir.path() + "\\isinfo.dbf").c_str()), 1);
  EXPECT_EQ(FileExists(dir.file("MISSING.DBF").c_str()), 0);
  // A folder of that name does not count as a file.
  EXPECT_EQ(FileExists(dir.file("SUB").c_str()), 0);
  EXPECT_EQ(FileExists(""), 0);
  EXPECT_EQ(FileExists(nullptr), 0);
}

class OpenFileRetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook stands in for the question box: it notes each question and answers from the script.
    // It holds a pointer to this fixture, so TearDown has to take it out before the fixture goes.
    SetRetryQuestion([this](int message, const char* path) {
      asked.push_back(std::to_string(message) + " " + path);
      // With no answer left the hook says Cancel, so a test that scripts too few ends instead of
      // asking without end.
      bool ok = answers.empty() ? false : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      // This runs after the question has been noted, so a test can tell from the size of asked
      // which question is being answered.
      if (before_answer) before_answer();
      return ok;
    });
  }
  void TearDown() override { SetRetryQuestion(nullptr); }

  TempDir dir;
  std::vector<std::string> asked;
  std::vector<bool> answers;
  std::function<void()> before_answer;
};

TEST_F(OpenFileRetryTest, CreatesOrEmptiesTheFileFoundWhateverItsCase) {
  WriteFile(dir.file("OUT.TXT"), "old contents");
  // The path differs from the file in the slash and in case. It must lead to the existing OUT.TXT,
  // whose longer text is emptied first, and no second file may appear beside it.
  std::string path = dir.path() + "\\out.txt";
  int fd = OpenFileRetry(path.c_str(), 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "new", 3), 3);
  close(fd);
  EXPECT_EQ(ReadFile(dir.file("OUT.TXT")), "new");
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));

  fd = OpenFileRetry(dir.file("FRESH.TXT").c_str(), O_APPEND);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(std::filesystem::exists(dir.file("FRESH.TXT")));
  EXPECT_TRUE(asked.empty());
}

// The holder keeps its descriptor open, and that alone makes the other opens fail. The checks on
// the text show that a refused attempt does not empty the file: that may happen only once the file
// has been obtained.
TEST_F(OpenFileRetryTest, AsksWhileAnotherWriterHoldsTheFile) {
  std::string path = dir.file("REPORT.TXT");
  int holder = OpenFileRetry(path.c_str(), 0);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(write(holder, "keep", 4), 4);

  // Cancel: given up, and the holder's text is untouched.
  answers = {false};
  EXPECT_EQ(OpenFileRetry(path.c_str(), 0), -1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::to_string(kMsgRetryOpenFile) + " " + path);
  EXPECT_EQ(ReadFile(path), "keep");

  // OK twice; the holder lets go before the second answer.
  asked.clear();
  answers = {true, true};
  // Two attempts fail and each asks; the second question closes the holder, so the third attempt
  // gets the file. The text is still there at both questions and is gone only after the success.
  before_answer = [&] {
    EXPECT_EQ(ReadFile(path), "keep");
    if (asked.size() == 2) close(holder);
  };
  int fd = OpenFileRetry(path.c_str(), 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(ReadFile(path), "");
  close(fd);
}

TEST_F(OpenFileRetryTest, GivesUpWithoutAskingOrWithoutAnyoneToAsk) {
  EXPECT_EQ(OpenFileRetry("", 0), -1);
  EXPECT_EQ(OpenFileRetry(nullptr, 0), -1);
  EXPECT_TRUE(asked.empty());

  // A missing folder is a failure that could be put right, so it is asked about once. No answer is
  // scripted, so the hook cancels. An empty or null path is given up without a question.
  std::string missing = dir.file("NOFOLDER/OUT.TXT");
  EXPECT_EQ(OpenFileRetry(missing.c_str(), 0), -1);
  EXPECT_EQ(asked.size(), 1u);

  SetRetryQuestion(nullptr);  // nobody to ask: Cancel
  EXPECT_EQ(OpenFileRetry(missing.c_str(), 0), -1);
}

// ---------------------------------------------------------------------------
// Expressions.

const FIELD4INFO kFields[] = {{"NAME", 'C', 10, 0, 0},    {"AMT", 'N', 10, 2, 0}, {"DOCDAT", 'D', 8, 0, 0},
                              {"PAID", 'L', 1, 0, 0},     {"LONGTXT", 'C', 200, 0, 0},
                              {nullptr, 0, 0, 0, 0}};

class EvalExpressionTest : public EngineTest {
 protected:
  void SetUp() override {
    // The base comes first: the engine in cb and the folder used below belong to it.
    EngineTest::SetUp();
    SetErrorBox([this](int message, const char* text) { boxes.push_back(std::to_string(message) + " " + text); });
    d = d4create(&cb, dir.file("EVAL").c_str(), kFields, nullptr);
    ASSERT_NE(d, nullptr);
    // Expressions read the fields of the current record, so the table needs one to stand on. It is
    // left blank; tests that want values call Fill.
    ASSERT_EQ(d4appendBlank(d), 0);
  }
  void TearDown() override {
    // The hook points to this fixture and must not outlast it.
    SetErrorBox(nullptr);
    EngineTest::TearDown();
  }
  void Fill() {
    f4assign(d4field(d, "NAME"), "ABC");
    f4assignDouble(d4field(d, "AMT"), 12.5);
    f4assign(d4field(d, "DOCDAT"), "20240315");
    f4assign(d4field(d, "PAID"), "T");
    f4assign(d4field(d, "LONGTXT"), std::string(200, 'x').c_str());
  }
  // For a numeric expression the returned pointer leads to the bytes of a double, not to text.
  // They are copied out because a character buffer need not be aligned for a double. A null result
  // shows as -1.
  double Number(const char* text) {
    const char* value = EvalExpression(d, text);
    double v = -1;
    if (value) std::memcpy(&v, value, sizeof v);
    return v;
  }

  DATA4* d = nullptr;
  std::vector<std::string> boxes;
};

TEST_F(EvalExpressionTest, ValuesByType) {
  Fill();
  EXPECT_EQ(Number("AMT * 2"), 25.0);
  // The name and 253 blanks fill the 256 characters exactly, so the + 1 is not seen and the value
  // is that of AMT alone.
  EXPECT_EQ(Number(("AMT" + std::string(253, ' ') + "+ 1").c_str()), 12.5);  // only 256 characters are read
  // Other values come as text: a character field at its full width with its blanks, a date as
  // eight digits, a logical value as T or F. The last row joins 400 characters and is cut to what
  // the value buffer holds beside its closing zero.
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"DOCDAT", "20240315"},
      {"NAME   ", "ABC       "},
      {"PAID", "T"},
      {"AMT > 100", "F"},
      {"LONGTXT + LONGTXT", std::string(kEvalValueSize - 1, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* value = EvalExpression(d, c.text);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(value), c.expected);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(EvalExpressionTest, EmptyAndBadTexts) {
  EXPECT_EQ(EvalExpression(d, ""), nullptr);
  EXPECT_EQ(EvalExpression(d, "    "), nullptr);
  EXPECT_EQ(EvalExpression(d, nullptr), nullptr);
  EXPECT_TRUE(boxes.empty());

  // Nothing to evaluate gives null, but a faulty expression gives an empty text and one box. The
  // box shows the expression without its trailing blanks.
  const char* value = EvalExpression(d, "AMT +   ");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(boxes, std::vector<std::string>{std::to_string(kMsgBadExpression) + " AMT +"});
  // The box was the report; the engine goes on working.
  EXPECT_EQ(error4code(&cb), 0);
  Fill();
  EXPECT_EQ(Number("AMT"), 12.5);
}

// Fill is not called, so NAME starts out blank from the record SetUp appended. Assigning an empty
// text makes it blank again, and a null field counts as blank too.
TEST_F(EvalExpressionTest, BlankField) {
  FIELD4* name = d4field(d, "NAME");
  EXPECT_EQ(IsBlankField(name), 1);
  f4assign(name, "A");
  EXPECT_EQ(IsBlankField(name), 0);
  f4assign(name, "");
  EXPECT_EQ(IsBlankField(name), 1);
  EXPECT_EQ(IsBlankField(nullptr), 1);
}

// ---------------------------------------------------------------------------
// Fields of a table that may stand on no record.

class RecordFieldTest : public EngineTest {
 protected:
  // No record is added here, unlike in the fixture above: the first test needs to see the table
  // while it is empty.
  void SetUp() override {
    EngineTest::SetUp();
    d = d4create(&cb, dir.file("ONREC").c_str(), kFields, nullptr);
    ASSERT_NE(d, nullptr);
  }
  void Add(const char* name, double amount) {
    // Clearing the buffer first keeps the fields not assigned here from carrying over values of
    // the record before.
    d4blank(d);
    f4assign(d4field(d, "NAME"), name);
    f4assignDouble(d4field(d, "AMT"), amount);
    ASSERT_EQ(d4append(d), 0);
  }

  DATA4* d = nullptr;
};

TEST_F(RecordFieldTest, ATableOnNoRecordReadsBlank) {
  FIELD4* name = d4field(d, "NAME");
  FIELD4* amount = d4field(d, "AMT");
  // Ten blanks are the full width of NAME, which is what a table on no record must give.
  const std::string blanks(10, ' ');
  EXPECT_EQ(IsOnRecord(d), 0);
  EXPECT_EQ(RecordFieldBytes(name), blanks);
  Add("FIRST", 1.25);
  Add("SECOND", 2.5);
  // The steps build on each other: the skip back by one leaves the first record because the step
  // before went to the top. Rows must not be moved or taken out singly.
  struct Case {
    const char* step;
    std::function<void()> move;
    int onRecord;
    std::string name;
    double amount;
  } cases[] = {
      {"top", [&] { d4top(d); }, 1, "FIRST     ", 1.25},
      // The buffer still holds the first record, yet the table stands before it.
      {"before the first", [&] { d4skip(d, -1); }, 0, blanks, 0},
      {"bottom", [&] { d4bottom(d); }, 1, "SECOND    ", 2.5},
      {"past the last", [&] { d4skip(d, 1); }, 0, blanks, 0},
      {"record 1 by number", [&] { d4go(d, 1); }, 1, "FIRST     ", 1.25},
      {"end of file", [&] { d4goEof(d); }, 0, blanks, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    c.move();
    EXPECT_EQ(IsOnRecord(d), c.onRecord);
    EXPECT_EQ(RecordFieldBytes(name), c.name);
    EXPECT_EQ(RecordFieldDouble(amount), c.amount);
  }
  // No table or no such field gives nothing, not blanks.
  EXPECT_EQ(IsOnRecord(nullptr), 0);
  EXPECT_EQ(RecordFieldBytes(nullptr), "");
  EXPECT_EQ(RecordFieldDouble(nullptr), 0.0);
}

// A field that only some layouts hold is looked up without leaving an engine
// error behind: a pending one would refuse every later call on the table.
TEST_F(RecordFieldTest, FieldNamedFindsAnyCaseAndLeavesNoErrorForAnAbsentOne) {
  // d4fieldJ counts fields from 1, so NAME is 1 and AMT is 2. The expected value is the same field
  // pointer, not just one of equal name. NAM shows that the beginning of a name is no match.
  struct Case {
    const char* name;
    FIELD4* expected;
  } cases[] = {
      {"NAME", d4fieldJ(d, 1)},
      {"amt", d4fieldJ(d, 2)},
      {"Amt", d4fieldJ(d, 2)},
      {"PRNCNT", nullptr},
      {"NAM", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FieldNamed(d, c.name), c.expected);
    EXPECT_EQ(error4code(&cb), 0);
  }
  // Adding a record after the failed lookups proves the point in practice, since the engine has to
  // accept the write.
  Add("AFTER", 3.0);
  EXPECT_EQ(d4recCount(d), 1);
  EXPECT_EQ(FieldNamed(nullptr, "NAME"), nullptr);
  EXPECT_EQ(FieldNamed(d, nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// A locale with a decimal comma must not reach numbers read or written here.

TEST(Locale, NumbersIgnoreADecimalComma) {
  // The name is copied because the setlocale calls below may overwrite the text returned here.
  std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  TempDir dir;
  const char* name = nullptr;
  for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, candidate)) {
      name = candidate;
      break;
    }
  if (name == nullptr) {
    // glibc reads LOCPATH at every setlocale.
    std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir.file("de_DE.UTF-8") + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
      setenv("LOCPATH", dir.path().c_str(), 1);
      if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) name = "de_DE.UTF-8";
    }
  }
  if (name == nullptr) GTEST_SKIP() << "no locale with a decimal comma could be had";

  double f = 0;
  // Under a comma locale the C library's own reading would stop at the point and give 3.
  EXPECT_EQ(ScanFields("3.5", "F", &f), 1);
  EXPECT_EQ(f, 3.5);
  char out[kAmountWordsSize];
  EXPECT_STREQ(FormatNumber(out, 1234567.891, "9,999,999.99", 0, 0), "1,234,567.89");
  // Without a picture the width and the decimals decide: six places, of which two are decimals,
  // set to the right.
  EXPECT_STREQ(FormatNumber(out, 2.5, nullptr, 6, 2), "  2.50");
  EXPECT_STREQ(FormatAmountWords(out, 12.05, "BAHT", "/100"), "TWELVE BAHT AND 05/100");

  std::setlocale(LC_NUMERIC, saved.c_str());
  unsetenv("LOCPATH");
}

}  // namespace

namespace {

// Table and index get separate folders, so the test can tell that the index goes to the folder
// named in the call and not beside the table.
TEST(CreateTempIndexTest, BuildsAndSelectsOneTagInTheFolderGiven) {
  qvtest::TempDir dir, work;
  CODE4 cb{};
  ASSERT_EQ(code4init(&cb, nullptr, kEngineVersion, kCode4Size), 0);
  cb.safety = 0;
  const FIELD4INFO fields[] = {{"CODE", 'C', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
  DATA4* d = d4create(&cb, dir.file("T").c_str(), fields, nullptr);
  ASSERT_NE(d, nullptr);
  for (const char* code : {"B", "A", "C", "A"}) {
    d4blank(d);
    f4assign(d4field(d, "CODE"), code);
    ASSERT_EQ(d4write(d, 0, 0), 0);
  }
  // Record 2 is the first A. Deleting it only marks it, so without the filter the order would be
  // AABC.
  ASSERT_EQ(d4go(d, 2), 0);
  ASSERT_EQ(d4delete(d), 0);
  // An empty key expression and a folder that does not exist both give null. The good call comes
  // after them, so it also shows that a failure does not block the next attempt.
  EXPECT_EQ(CreateTempIndex(d, work.path().c_str(), "TMPCDX.TMP", nullptr, "", nullptr, 0, 0), nullptr);
  EXPECT_EQ(CreateTempIndex(d, "/no/such/folder", "TMPCDX.TMP", nullptr, "CODE", nullptr, 0, 0), nullptr);
  INDEX4* index = CreateTempIndex(d, work.path().c_str(), "TMPCDX.TMP", nullptr, "CODE", ".NOT.DELETED()", 0, 0);
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(std::filesystem::exists(work.file("TMPCDX.TMP")));
  // The tag takes its name from the index file without the extension, and it is selected without a
  // further call.
  EXPECT_STREQ(t4alias(d4tagSelected(d)), "TMPCDX");
  std::string order;
  // The walk follows the selected tag and ends when d4skip reports the end of the file; the first
  // letter of each code is enough to show the order.
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) order += f4str(d4field(d, "CODE"))[0];
  EXPECT_EQ(order, "ABC");  // the deleted A is left out
  // This closes the table and the index with the engine, so neither is closed on its own before
  // the folders go.
  code4initUndo(&cb);
}

}  // namespace
