/*
 * Drives the printer output code with short byte strings and compares the exact bytes that reach a
 * sink installed by the test. Composer puts the module's global settings into a known state, feeds
 * the writes and ends the output; Lines spells out the three-pass form expected for type 3. The
 * table of cases covers Thai marks, box codes and split commands for types 3, 2 and 0. Further
 * tests take up long lines, code translation, failed writes, the rewrite for downloaded fonts and
 * the character classes.
 */
#include "report/rwtprinter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared by every Composer, because the capture-less sink can only reach a global. Building a new
// Composer empties it.
std::string g_out;

// The printer settings outlive a test, so the constructor sets each one it relies on again, while
// the destructor only takes the sink away.
struct Composer {
  explicit Composer(int type, bool glyphs = true) {
    g_out.clear();
    SetPrinterByteSink([](const char* b, size_t n) {
      g_out.append(b, n);
      return true;
    });
    ResetPrinterWriteError();
    ParsePrinterInitCodes("");
    SetLineDrawing(glyphs);
    ResetPrinterCodeTable();
    // The first 256 entries map each byte to itself, so expected strings show the composer's own
    // choices. Entry 256 is no translation: nonzero here, it lets a leading vowel such as 0xE2
    // split into a part above and a blank on the line; with 0 the vowel stays whole.
    unsigned char identity[kPrinterTableSize];
    for (int i = 0; i < 256; ++i) identity[i] = static_cast<unsigned char>(i);
    identity[256] = 0x3F;
    InstallPrinterCodeTable(identity);
    SetPrinterType(type);
    // These must agree with Lines, which writes 19 as \x13 and 7 as \x07 after ESC J.
    SetLineFeedAmounts(19, 19, 7);
    ResetPrinterLines();
  }
  ~Composer() { SetPrinterByteSink(nullptr); }
  std::string run(const std::vector<std::string>& writes) {
    // Each string is a separate write, so a command may break between two of them. Ending the
    // output sends what is still held, such as text without a line feed or a lone ESC.
    for (const std::string& w : writes) WritePrinterBytes(w.data(), w.size());
    EndPrinterOutput();
    return g_out;
  }
};

// The three passes of one composed line.
std::string Lines(const std::string& upper, const std::string& base, const std::string& lower) {
  // Each pass ends in a carriage return and a feed, so the next one prints over the same columns
  // further down. An empty pass still sends both.
  return upper + "\r\x1bJ\x13" + base + "\r\x1bJ\x13" + lower + "\r\x1bJ\x07";
}

struct Case {
  const char* what;
  int type;
  bool glyphs;
  std::vector<std::string> writes;
  std::string expected;
};

TEST(PrinterComposition, InputBytesToPrinterBytes) {
  const std::string kik = "\xA1\xD4\xE8\xA7";  // a consonant, sara i, mai ek, a consonant
  // In the first row the two marks leave the base line and merge into one glyph, 0x84, above. The
  // blank then becomes three, one plus two for the marks, which puts x at column 5, its byte
  // position in the input.
  const Case cases[] = {
      {"sara i with mai ek combines above the first consonant; two blank columns before the blank", 3, true,
       {kik + " x\n"}, Lines("\x84", "\xA1\xA7   x", "")},
      {"consonant with upper vowel and tone: the combined glyph of sara ue and mai tho", 3, true,
       {"\xA1\xD7\xE9\n"}, Lines(std::string(1, static_cast<char>(0xE9 - 87)), "\xA1", "")},
      {"a tone without an upper vowel sits above its consonant", 3, true, {"\xA1\xE8\xA2\n"},
       Lines("\xE8", "\xA1\xA2", "")},
      {"sara am after a tone: tone and nikhahit combined, sara aa on the line", 3, true, {"\xB9\xE9\xD3\n"},
       Lines(std::string(1, static_cast<char>(0xE9 - 83)), "\xB9\xD2", "")},
      {"sara am alone: nikhahit above the consonant", 3, true, {"\xA1\xD3\n"}, Lines("\xED", "\xA1\xD2", "")},
      {"thanthakhat after sara i", 3, true, {"\xA1\xD4\xEC\n"}, Lines("\x88", "\xA1", "")},
      {"a lower vowel goes below its consonant", 3, true, {"\xA1\xD8\n"}, Lines("", "\xA1", "\xD8")},
      {"a split leading vowel: its glyph above, a blank on the line", 3, true, {"\xE2\xA1\n"},
       Lines("\xFC", " \xA1", "")},
      {"the vertical rule runs through all three lines", 3, true, {"\x84\n"}, Lines("\x9D", "\x9D", "\x9D")},
      {"a top corner runs only downward", 3, true, {"\x80\x85\x81\n"}, Lines("", "\x99\xDB\x9A", "\x9D\x20\x9D")},
      {"without line-drawing glyphs the rule is |", 3, false, {"\x84\x85\x80\n"}, Lines("|", "|-+", "| |")},
      {"no-break space prints as a blank", 3, true, {"a\xA0" "b\n"}, Lines("", "a b", "")},
      {"a carriage return goes into all three lines", 3, true, {kik + "\r\n"},
       "\x84 \r\x1bJ\x13" "\xA1\xA7\r\x1bJ\x13" "  \r\x1bJ\x07"},
      {"an escape split across writes stays one command", 3, true, {"\x1b", "E", "\xA1\n"},
       Lines("\x1b" "E", "\x1b" "E\xA1", "\x1b" "E")},
      {"a line feed command goes to the prefix", 3, true, {"\x1bJ", "\x05\xA1\n"},
       "\x1bJ\x05" + Lines("", "\xA1", "")},
      {"underline only on the base line", 3, true, {"\x1b-\x01" "a\n"}, Lines("", "\x1b-\x01" "a", "")},
      {"form feed prints the lines, then feeds", 3, true, {"a\f"}, Lines("", "a", "") + "\f"},
      {"type 2 pads a blank by the marks before it", 2, true, {kik + " x"}, kik + "   x"},
      {"type 2 pads a box code too, and prints its glyph", 2, true, {"\xA1\xE8\x84"}, "\xA1\xE8 \x9D"},
      {"type 2 forgets the marks at a line feed", 2, true, {"\xA1\xE8\n "}, "\xA1\xE8\n "},
      {"type 0 sends marks without padding", 0, true, {kik + " x"}, kik + " x"},
      {"type 0: no-break space as a blank, box code as its glyph", 0, true, {"\xA0\x8A"}, " \xDE"},
      {"type 0: an escape split across writes", 0, true, {"\x1b", "W", "\x01" "a"}, "\x1bW\x01" "a"},
      {"type 0: an escape that is no command is text", 0, true, {"\x1b(X"}, "\x1b(X"},
      {"type 0: a command at the very end is sent at the end", 0, true, {"a\x1b"}, "a\x1b"},
  };
  for (const Case& c : cases) {
    // A fresh Composer for each row keeps marks or half a command from reaching the next one.
    Composer composer(c.type, c.glyphs);
    EXPECT_EQ(composer.run(c.writes), c.expected) << c.what;
  }
}

TEST(PrinterComposition, LongLinesAreFlushedBeforeTheyOverflow) {
  Composer composer(3);
  std::string text(500, 'a');
  std::string out = composer.run({text});
  // A base line goes out after 398 characters; the other 102 of the 500 follow when the output
  // ends.
  std::string expected = Lines("", std::string(398, 'a'), "") + Lines("", std::string(102, 'a'), "");
  EXPECT_EQ(out, expected);

  // Marks on a long line: every byte of the upper line fits too.
  Composer marks(3);
  std::string thai;
  for (int i = 0; i < 300; ++i) thai += "\xA1\xE8";
  out = marks.run({thai + "\n"});
  size_t tones = 0;
  // Counting the tones instead of comparing the whole output leaves the line breaks free while
  // still catching a lost mark. The cast matters where char is signed, since 0xE8 would then be
  // negative.
  for (char ch : out) tones += static_cast<unsigned char>(ch) == 0xE8;
  EXPECT_EQ(tones, 300u);

  // Many commands before any text: the prefix goes out first, in order.
  Composer prefix(3);
  std::string feeds;
  for (int i = 0; i < 30; ++i) feeds += "\x1bJ\x01";
  out = prefix.run({feeds + "a\n"});
  EXPECT_EQ(out, feeds + Lines("", "a", ""));
}

TEST(PrinterComposition, CodeTableTranslatesAndInitCodesGoFirst) {
  Composer composer(3);
  unsigned char table[kPrinterTableSize];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  // 0x84 is never in the input: it is the glyph made from 0xD4 and 0xE8. Finding 0x7B in the
  // output shows that translation comes after the marks are combined.
  table[0x84] = 0x7B;
  table[0xA1] = 0xC1;
  table[256] = 0;  // no splitting
  InstallPrinterCodeTable(table);
  // Numbers are decimal after a backslash or a colon, and the blank between them is dropped: 27,
  // 64 and 15 give ESC, @ and 0x0F. This must follow the Composer, whose constructor clears the
  // codes.
  ParsePrinterInitCodes("\\27\\64 :15");
  std::string out = composer.run({"\xA1\xD4\xE8\xE2\n"});
  EXPECT_EQ(out, "\x1b@\x0f" + Lines("\x7B", "\xC1\xE2", ""));
  EXPECT_EQ(PrinterInitBytes("\\27E:27\\71"), "\x1b" "E\x1bG");
}

TEST(PrinterComposition, FailedWriteIsKept) {
  Composer composer(0);
  // Replaces the sink the Composer has just installed. The 5000 bytes make the write itself reach
  // the sink, so the failure is known before the flush.
  SetPrinterByteSink([](const char*, size_t) { return false; });
  std::string text(5000, 'a');
  WritePrinterBytes(text.data(), text.size());
  EXPECT_TRUE(PrinterWriteFailed());
  EXPECT_FALSE(FlushPrinterBytes());
}

TEST(PrinterComposition, LaserRewriteOfEscpCommands) {
  ResetFontsDownloaded();
  struct Rewrite {
    std::vector<std::string> in;
    std::string out;
  } cases[] = {
      {{"\x1b-\x01", "\x1b-", std::string(1, '\0')}, "\x1b&d0D\x1b&d@"},
      {{"\x1b", "J", "\x05"}, "\x1b&a+20V"},
      {{"\x1b" "E"}, "\x1b(3X"},
      {{"\x1b" "F\x0f"}, "\x1b(2X\x1b(4X"},
      {{"\x12\x1bM\x1bg\x1bP"}, "\x1b(2X\x1b(0X\x1b(7X\x1b(2X"},
      {{"\x1b!\x20" "a"}, "\x1b(6Xa"},
      {{"\x1b!", std::string(1, '\0')}, "\x1b(2X"},
      {{"\x1b" "4\x1b" "5\x1bS\x01\x1bT\x1b" "C\x42\x1b" "C", std::string(1, '\0') + "\x0b"}, ""},
      {{std::string("\x1b(C\x02\x00\x10\x0e", 7)}, ""},
      {{"x\x1b@y"}, "x\x1b@y"},
  };
  // Pieces go in one by one, since an unfinished command has to wait for its rest: ESC, J and 5
  // give a move of +20, four for each unit. The state is not reset between rows, so their order
  // counts.
  for (const Rewrite& r : cases) {
    std::string out;
    for (const std::string& piece : r.in) out += RewriteForDownloadedFonts(piece);
    EXPECT_EQ(out, r.out) << r.in.front();
  }
  ResetFontsDownloaded();
}

TEST(PrinterComposition, CharacterClasses) {
  EXPECT_EQ(ThaiCharClass(0xA1), 0x41);
  EXPECT_EQ(ThaiCharClass(0xD3), 0x42);
  EXPECT_EQ(ThaiCharClass(0xE8), 0x24);
  EXPECT_EQ(ThaiCharClass(0xD8), 0x82);
  EXPECT_EQ(ThaiCharClass(0xF3), 0x48);
  EXPECT_EQ(ThaiCharClass(0xDB), 0x40);
  EXPECT_TRUE(IsThaiMark(0xD1));
  // 0xD2, SARA AA, stands on the line in a column of its own, unlike 0xD1, which sits above its
  // consonant.
  EXPECT_FALSE(IsThaiMark(0xD2));
  EXPECT_EQ(BoxJoints(0x84), 3);
}

}  // namespace
