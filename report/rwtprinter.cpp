/*
 * Turns Thai report text mixed with printer commands into bytes for a sink. Bytes from
 * WritePrinterBytes pass through FilterPrinterByte, which tells command sequences from text.
 * Printer types 0 to 2 get the text almost directly; type 3 has it composed into an upper, a base
 * and a lower line, which FlushThaiLine prints as three passes. Both routes end in emit, which may
 * rewrite commands for downloaded fonts before the bytes are buffered. All calls share one State
 * without a lock, and a job must end with EndPrinterOutput so that held bytes are sent.
 */
#include "report/rwtprinter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "base/messages.h"

namespace {

// Later assignments overwrite earlier ones, so the 0x40 default must come first. Bits combine:
// 0xD1, 0xD4..0xD7 and 0xE8..0xEB share 0x20, while 0xD8..0xDA carry 0x80.
std::array<unsigned char, 256> MakeClasses() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = 0x40;  // control codes, Latin, 0x7F..0x9F, 0xDB, 0xFF
  auto set = [&](int from, int to, unsigned char v) {
    for (int c = from; c <= to; ++c) t[c] = v;
  };
  set(0xA1, 0xCF, 0x41);
  set(0xD0, 0xD0, 0x42);
  set(0xD2, 0xD3, 0x42);
  set(0xE0, 0xE5, 0x42);
  set(0xF0, 0xF9, 0x48);
  for (int c : {0x20, 0xA0, 0xDF, 0xE6, 0xEE, 0xEF}) t[c] = 0x50;
  set(0x5B, 0x60, 0x50);
  set(0x7B, 0x7E, 0x50);
  set(0xFA, 0xFE, 0x50);
  set(0xDC, 0xDE, 0x20);
  for (int c : {0xE7, 0xEC, 0xED}) t[c] = 0x20;
  t[0xD1] = 0x22;
  set(0xD4, 0xD7, 0x22);
  set(0xE8, 0xEB, 0x24);
  set(0xD8, 0xDA, 0x82);
  return t;
}
const std::array<unsigned char, 256> kClasses = MakeClasses();

// Indexed by box code minus kFirstBoxCode. The results are input codes for the translation table,
// not final printer bytes: 0x84 gives 0x9D, which tr then maps.
constexpr unsigned char kBoxGlyphs[11] = {0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0xDB, 0x9E, 0x9F, 0xDC, 0xDD, 0xDE};
// 0x84 is the vertical rule: it runs both ways, so a ruled column stays
// unbroken across the three passes.
constexpr unsigned char kBoxJoints[11] = {1, 1, 2, 2, 3, 0, 3, 3, 2, 1, 3};

constexpr unsigned char ESC = 0x1B;
// Which of the three lines receives a copy of a command. 0 means none of them: the command goes
// into the prefix, ahead of the whole line.
constexpr unsigned char kLineUpper = 0x80, kLineBase = 0x40, kLineLower = 0x20;
constexpr unsigned char kAllLines = kLineUpper | kLineBase | kLineLower;

// seq is matched byte for byte; the params bytes after it are passed on unread, by the same route
// as the command.
struct Command {
  unsigned char lines;
  int params;
  std::string seq;
};

std::vector<Command> MakeCommands() {
  std::vector<Command> t;
  auto esc = [](const char* s) { return std::string(1, static_cast<char>(ESC)) + s; };
  t.push_back({0, 0, esc("@")});
  for (char c : {'\r', '\t', '\x0F', '\x12', '\x0E', '\x14'}) t.push_back({kAllLines, 0, std::string(1, c)});
  for (const char* s : {"E", "F", "G", "H", "4", "5", "P", "M", "g", "T"}) t.push_back({kAllLines, 0, esc(s)});
  t.push_back({0, 1, esc("J")});
  for (const char* s : {"W", "!", "x", "k", "S"}) t.push_back({kAllLines, 1, esc(s)});
  t.push_back({kLineBase, 1, esc("-")});
  // The NUL belongs to the sequence, but the helper takes a C string and would stop at it, so it
  // is appended as a one-byte string.
  t.push_back({0, 1, esc("C") + std::string(1, '\0')});
  t.push_back({0, 4, esc("(C")});
  t.push_back({0, 0, esc("o")});
  t.push_back({0, 1, esc("=")});
  t.push_back({0, 1, esc("z")});
  for (const char* s : {"c0", "c1", "c3", "c4"}) t.push_back({0, 1, esc(s)});
  t.push_back({0, 1, esc("(p\x01\x03")});
  t.push_back({0, 0, esc("&aZP")});
  return t;
}
const std::vector<Command> kCommands = MakeCommands();

// Columns and command bytes share the buffer, so pos is not a column number, and the same column
// can sit at different indexes in the three lines. Each line therefore keeps its own lastCol;
// SIZE_MAX means no column yet.
struct Line {
  std::array<unsigned char, kThaiLineSize> bytes;
  size_t pos = 0;
  size_t lastCol = SIZE_MAX;  // index of the last column written
};

struct State {
  std::array<unsigned char, 256> table;
  unsigned char flags = 0x3F;
  bool lineDrawing = true;
  int type = 0;
  bool fontDownload = false;
  bool fontsDownloaded = false;
  bool downloadTried = false;
  int feedUpper = 19, feedBase = 19, feedLower = 7;
  std::string initCodes;

  // Command filter.
  std::string collected;
  int paramsLeft = 0;
  unsigned char paramLines = 0;
  // Marks above or below since the last padding. Each took a byte in the file but normally no
  // column on paper, so the next space or box code is preceded by that many blanks to bring the
  // columns back in line.
  int markCount = 0;

  // Three-level lines.
  Line upper, base, lower;
  std::array<unsigned char, kPrefixSize> prefix;
  size_t prefixLen = 0;
  unsigned char lastBase = ' ', lastUpper = ' ', lastLower = ' ';

  // Output.
  PrinterByteSink sink;
  std::vector<char> out;
  bool failed = false;
  std::string rewrite;  // bytes held by the laser rewrite
  // Style bits laid out as in the ESC ! parameter, plus 0x40 for ESC g; fontForMode turns them
  // into a font number.
  int rewriteMode = 0;

  State() {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
    out.reserve(4096);
    clearLines();
  }
  void clearLines() {
    for (Line* l : {&upper, &base, &lower}) {
      l->bytes.fill(' ');
      l->pos = 0;
      l->lastCol = SIZE_MAX;
    }
    prefixLen = 0;
    lastBase = lastUpper = lastLower = ' ';
  }
};

// Built on first use and kept for the whole run, so settings and half-collected input last from
// one call to the next until they are reset.
State& S() {
  static State s;
  return s;
}

unsigned char tr(unsigned char c) { return S().table[c]; }

void emit(unsigned char b);

void emitRaw(unsigned char b) {
  State& s = S();
  s.out.push_back(static_cast<char>(b));
  if (s.out.size() >= 4096) FlushPrinterBytes();
}

// With the fonts loaded, a byte joins the held ones and whatever is complete comes back rewritten.
// ESC J 19 yields nothing for its first two bytes and the whole replacement on the third. The
// result goes to emitRaw, or it would be rewritten again.
void emit(unsigned char b) {
  State& s = S();
  if (s.fontDownload && s.fontsDownloaded) {
    s.rewrite.push_back(static_cast<char>(b));
    std::string done = RewriteForDownloadedFonts(std::string());
    for (char c : done) emitRaw(static_cast<unsigned char>(c));
    return;
  }
  emitRaw(b);
}

// The swap empties the stored codes first, so they go out once, ahead of the next data. They
// bypass the command filter and are neither translated nor composed.
void sendInitCodes() {
  State& s = S();
  if (s.initCodes.empty()) return;
  std::string codes;
  codes.swap(s.initCodes);
  for (char c : codes) emit(static_cast<unsigned char>(c));
}

// Lines whose next write would not fit are printed first.
void ensureRoom(Line& line, size_t need) {
  if (line.pos + need > kThaiLineSize) FlushThaiLine();
}

void putLine(Line& line, unsigned char b) {
  ensureRoom(line, 1);
  line.bytes[line.pos++] = b;
}

void putPrefix(unsigned char b) {
  State& s = S();
  // Commands that belong to no line go out ahead of the lines anyway, so a
  // full prefix is sent as it is.
  if (s.prefixLen == kPrefixSize) {
    for (size_t i = 0; i < s.prefixLen; ++i) emit(s.prefix[i]);
    s.prefixLen = 0;
  }
  s.prefix[s.prefixLen++] = b;
}

// Style commands are copied to each line named, because the three lines print as separate passes
// and each must switch the style for itself.
void putCommandByte(unsigned char lines, unsigned char b) {
  State& s = S();
  if (lines == 0) {
    putPrefix(b);
    return;
  }
  if (lines & kLineUpper) putLine(s.upper, b);
  if (lines & kLineBase) putLine(s.base, b);
  if (lines & kLineLower) putLine(s.lower, b);
}

// A new column on all three lines, blank but for what the caller puts in.
void newColumn() {
  State& s = S();
  size_t most = std::max({s.upper.pos, s.base.pos, s.lower.pos});
  (void)most;
  // When one line is full all three are flushed together, which keeps their columns in step. The
  // base line stops two bytes early.
  if (s.upper.pos + 1 > kThaiLineSize || s.base.pos + 1 > kThaiLineSize - 2 || s.lower.pos + 1 > kThaiLineSize)
    FlushThaiLine();
  for (Line* l : {&s.upper, &s.base, &s.lower}) {
    l->bytes[l->pos] = ' ';
    l->lastCol = l->pos++;
  }
}

void advanceBlanks(int count) {
  for (int i = 0; i < count; ++i) newColumn();
}

void handleText(unsigned char b);

// Command bytes are never translated. Setting paramsLeft makes FilterPrinterByte send the
// parameters after them down the same route.
void handleCommand(const Command& c) {
  State& s = S();
  if (s.type < 3) {
    for (char ch : c.seq) emit(static_cast<unsigned char>(ch));
  } else {
    for (char ch : c.seq) putCommandByte(c.lines, static_cast<unsigned char>(ch));
  }
  s.paramsLeft = c.params;
  s.paramLines = c.lines;
}

// Returns the command equal to the bytes, or null; isPrefix tells whether a longer command begins
// with them. ESC c gives null and true, ESC c0 gives the command and false.
const Command* findCommand(const std::string& bytes, bool* isPrefix) {
  const Command* exact = nullptr;
  *isPrefix = false;
  for (const Command& c : kCommands) {
    if (c.seq.size() >= bytes.size() && c.seq.compare(0, bytes.size(), bytes) == 0) {
      if (c.seq.size() == bytes.size()) exact = &c;
      else *isPrefix = true;
    }
  }
  return exact;
}

void directText(unsigned char b) {
  State& s = S();
  int cls = ThaiCharClass(b);
  if (cls & (kThaiUpper | kThaiLower)) {
    emit(tr(b));
    ++s.markCount;
    return;
  }
  // Only type 2 pads for the marks. The test comes before 0xA0 becomes a space, so a 0xA0 triggers
  // no padding.
  if (s.type == 2 && (b == ' ' || IsBoxCode(b))) {
    for (int i = 0; i < s.markCount; ++i) emit(' ');
    s.markCount = 0;
  }
  // A new line or page starts again at the first column, so nothing is left to make up.
  if (b == '\n' || b == '\f') s.markCount = 0;
  if (b == 0xA0) b = ' ';
  else if (IsBoxCode(b)) b = BoxGlyphCode(b);
  emit(tr(b));
}

void handleText(unsigned char b) {
  if (S().type < 3) directText(b);
  else ComposeThaiByte(b);
}

}  // namespace

unsigned char ThaiCharClass(unsigned char c) { return kClasses[c]; }
// No range check: the byte must be a box code, so callers test IsBoxCode first. The same holds for
// BoxJoints.
unsigned char BoxGlyphCode(unsigned char boxCode) { return kBoxGlyphs[boxCode - kFirstBoxCode]; }
int BoxJoints(unsigned char boxCode) { return kBoxJoints[boxCode - kFirstBoxCode]; }

void SetPrinterByteSink(PrinterByteSink sink) { S().sink = std::move(sink); }

// The buffer is emptied even when the sink fails or none is set. After a failure later bytes are
// dropped until ResetPrinterWriteError; without a sink they are discarded and the result is still
// true.
bool FlushPrinterBytes() {
  State& s = S();
  if (!s.out.empty()) {
    if (!s.failed && s.sink && !s.sink(s.out.data(), s.out.size())) s.failed = true;
    s.out.clear();
  }
  return !s.failed;
}

bool PrinterWriteFailed() { return S().failed; }
void ResetPrinterWriteError() { S().failed = false; }

// Skips the command filter and the pending init codes. With type 3 the byte therefore overtakes
// text still held in the three lines.
void WritePrinterByte(unsigned char byte) { emit(byte); }

void WritePrinterBytes(const char* bytes, size_t count) {
  sendInitCodes();
  for (size_t i = 0; i < count; ++i) FilterPrinterByte(static_cast<unsigned char>(bytes[i]));
}

void WriteRepeatedPrinterByte(unsigned char byte, size_t count) {
  sendInitCodes();
  for (size_t i = 0; i < count; ++i) FilterPrinterByte(byte);
}

// Throws away the composed lines and any half-read command without printing them; bytes already in
// the output buffer stay.
void ResetPrinterLines() {
  State& s = S();
  s.clearLines();
  s.collected.clear();
  s.paramsLeft = 0;
  s.markCount = 0;
}

// A command cut short at the end, such as a lone ESC, is handled as text first, since that may add
// to the lines flushed next. The flush result is not returned; PrinterWriteFailed tells it.
void EndPrinterOutput() {
  State& s = S();
  std::string left;
  left.swap(s.collected);
  for (char c : left) handleText(static_cast<unsigned char>(c));
  if (s.type >= 3 && (s.base.pos > 0 || s.upper.pos > 0 || s.lower.pos > 0 || s.prefixLen > 0)) FlushThaiLine();
  s.paramsLeft = 0;
  FlushPrinterBytes();
}

// The table holds 256 translations followed by the flag byte at index 256. The plain +, | and -
// replacements are laid over it here only, so SetLineDrawing must be called before the table is
// installed.
void InstallPrinterCodeTable(const unsigned char table[kPrinterTableSize]) {
  State& s = S();
  std::memcpy(s.table.data(), table, 256);
  s.flags = table[256];
  if (!s.lineDrawing) {
    for (int c : {0x99, 0x9A, 0x9B, 0x9C, 0xDC, 0xDD, 0xDE}) s.table[c] = '+';
    for (int c : {0x9D, 0x9E, 0x9F}) s.table[c] = '|';
    s.table[0xDB] = '-';
  }
}

void ResetPrinterCodeTable() {
  State& s = S();
  for (int i = 0; i < 256; ++i) s.table[i] = static_cast<unsigned char>(i);
  s.flags = 0x3F;
}

unsigned char PrinterTranslation(unsigned char c) { return tr(c); }
unsigned char PrinterTableFlags() { return S().flags; }
void SetLineDrawing(bool glyphs) { S().lineDrawing = glyphs; }
bool LineDrawing() { return S().lineDrawing; }
// A type outside 0..3 is ignored and the old one stays.
void SetPrinterType(int type) {
  if (type >= 0 && type <= 3) S().type = type;
}
int PrinterType() { return S().type; }
void SetFontDownload(bool on) { S().fontDownload = on; }
bool FontDownload() { return S().fontDownload; }

// Each amount goes out as a single byte after ESC J, so only its low eight bits count. The
// defaults add up to 19 + 19 + 7 = 45 for one text line.
void SetLineFeedAmounts(int upper, int base, int lower) {
  State& s = S();
  s.feedUpper = upper;
  s.feedBase = base;
  s.feedLower = lower;
}

void GetLineFeedAmounts(int* upper, int* base, int* lower) {
  const State& s = S();
  if (upper) *upper = s.feedUpper;
  if (base) *base = s.feedBase;
  if (lower) *lower = s.feedLower;
}

// A backslash or colon starts a decimal byte value, other characters stand for themselves and
// spaces are skipped: "\27@:15" gives 0x1B, '@', 0x0F. A space ends a number, so "\27 4" is ESC
// and '4', while "\274" is 274 & 0xFF = 18. A backslash or colon without digits after it is
// dropped.
std::string PrinterInitBytes(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\' || c == ':') {
      ++i;
      if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        int v = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) v = v * 10 + (text[i++] - '0');
        out += static_cast<char>(v & 0xFF);
      }
    } else if (c == ' ') {
      ++i;
    } else {
      out += text[i++];
    }
  }
  return out;
}

void ParsePrinterInitCodes(const std::string& text) { S().initCodes = PrinterInitBytes(text); }

void FilterPrinterByte(unsigned char byte) {
  State& s = S();
  // Parameters come before any matching, since they may have any value: in ESC J 10 the 10 is an
  // amount, not a line end.
  if (s.paramsLeft > 0) {
    --s.paramsLeft;
    if (s.type < 3) emit(byte);
    else putCommandByte(s.paramLines, byte);
    return;
  }
  std::string candidate = s.collected;
  candidate.push_back(static_cast<char>(byte));
  bool longer = false;
  const Command* exact = findCommand(candidate, &longer);
  // Held back until the next byte decides; EndPrinterOutput releases it if none comes.
  if (longer) {
    s.collected = candidate;
    return;
  }
  if (exact) {
    // Nothing longer begins this way: it is complete now.
    s.collected.clear();
    handleCommand(*exact);
    return;
  }
  // The candidate begins no command: what was collected is handled first.
  std::string held;
  held.swap(s.collected);
  if (!held.empty()) {
    bool prefix = false;
    const Command* done = findCommand(held, &prefix);
    if (done) {
      handleCommand(*done);
      if (s.paramsLeft > 0) {
        FilterPrinterByte(byte);
        return;
      }
    } else {
      for (char c : held) handleText(static_cast<unsigned char>(c));
    }
    // The byte is filtered afresh because it may begin a command itself: in ESC ESC E the first
    // ESC is text and the second starts ESC E. The held bytes are gone by now, so the recursion
    // ends.
    FilterPrinterByte(byte);
    return;
  }
  handleText(byte);
}

void ComposeThaiByte(unsigned char byte) {
  State& s = S();
  if (byte == ' ' || IsBoxCode(byte)) {
    advanceBlanks(s.markCount);
    s.markCount = 0;
  }
  if (byte == '\n') {
    FlushThaiLine();
    return;
  }
  if (byte == '\f') {
    // Every column and every command copied to the upper or lower line also reaches the base line,
    // so its length alone shows whether something waits to be printed.
    if (s.base.pos > 0) FlushThaiLine();
    emit('\f');
    return;
  }
  int cls = ThaiCharClass(byte);
  if (cls & kThaiUpper) {
    PlaceUpperChar(byte);
    ++s.markCount;
  } else if (cls & kThaiLower) {
    PlaceLowerChar(byte);
    ++s.markCount;
  } else {
    PlaceBaseChar(byte);
  }
}

void PlaceBaseChar(unsigned char byte) {
  State& s = S();
  if (s.base.pos > kThaiLineSize - 2) FlushThaiLine();
  if ((s.flags & 4) && byte >= 0xE2 && byte <= 0xE4) {
    newColumn();
    s.upper.bytes[s.upper.lastCol] = tr(static_cast<unsigned char>(byte + 26));
    s.base.bytes[s.base.lastCol] = tr(' ');
  } else if ((s.flags & 8) && byte == 0xD3) {
    // Sara am: nikhahit over the consonant before it, sara aa on the line.
    if (ThaiCharClass(s.lastBase) & kThaiConsonantBit && s.upper.lastCol != SIZE_MAX) {
      unsigned char& above = s.upper.bytes[s.upper.lastCol];
      // A tone already over the consonant is replaced by one glyph holding both signs: 0xB9 0xE9
      // 0xD3 turns the tone into 0xE9 - 83 = 0x96. The blank test below works because newColumn
      // fills cells with an untranslated space.
      if (s.lastUpper >= 0xE8 && s.lastUpper <= 0xEB) above = tr(static_cast<unsigned char>(s.lastUpper - 83));
      else if (above == ' ') above = tr(0xED);
      else {
        newColumn();
        s.upper.bytes[s.upper.lastCol] = tr(0xED);
        s.base.bytes[s.base.lastCol] = tr(' ');
      }
    } else {
      newColumn();
      s.upper.bytes[s.upper.lastCol] = tr(0xED);
      s.base.bytes[s.base.lastCol] = tr(' ');
    }
    newColumn();
    s.base.bytes[s.base.lastCol] = tr(0xD2);
  } else if (byte == 0xA0) {
    newColumn();
    s.base.bytes[s.base.lastCol] = tr(' ');
  } else if (IsBoxCode(byte)) {
    newColumn();
    s.base.bytes[s.base.lastCol] = tr(BoxGlyphCode(byte));
    // Bit 2 continues the rule into the upper pass, bit 1 into the lower one: code 0x80 (joints 1)
    // reaches down only, 0x85 (joints 0) neither way.
    int joints = BoxJoints(byte);
    if (joints & 2) s.upper.bytes[s.upper.lastCol] = tr(0x9D);
    if (joints & 1) s.lower.bytes[s.lower.lastCol] = tr(0x9D);
  } else {
    newColumn();
    s.base.bytes[s.base.lastCol] = tr(byte);
  }
  // The input byte is kept, not its translation, since later marks test its class. Blank lastUpper
  // and lastLower mean the new column can still take a mark on each side.
  s.lastBase = byte;
  s.lastUpper = ' ';
  s.lastLower = ' ';
}

// A mark shares the column of the consonant before it while the cell above is free; otherwise it
// opens a column of its own. The last mark is remembered so that a following tone can be merged
// with it.
void PlaceUpperChar(unsigned char byte) {
  State& s = S();
  bool onConsonant = (ThaiCharClass(s.lastBase) & kThaiConsonantBit) != 0 && s.upper.lastCol != SIZE_MAX;
  bool columnFree = onConsonant && s.lastUpper == ' ';
  auto place = [&](unsigned char glyph) {
    if (columnFree) {
      s.upper.bytes[s.upper.lastCol] = glyph;
    } else {
      newColumn();
      s.upper.bytes[s.upper.lastCol] = glyph;
    }
  };
  bool upperVowel = byte == 0xD1 || (byte >= 0xD4 && byte <= 0xD7);
  bool tone = byte >= 0xE8 && byte <= 0xEB;
  if (upperVowel || byte == 0xE7) {
    place(tr(byte));
  } else if (byte == 0xEC && s.lastUpper == 0xD4 && s.upper.lastCol != SIZE_MAX) {
    s.upper.bytes[s.upper.lastCol] = tr(0x88);
  } else if (tone || byte == 0xEC) {
    // Vowel and tone share one cell, so the pair becomes a single glyph. The offset moves
    // 0xE8..0xEB to a block per vowel: after 0xD1 to 0x80..0x83, after 0xD4 to 0x84..0x87, after
    // 0xD5 to 0x89..0x8C, after 0xD6 to 0x8D..0x90, after 0xD7 to 0x91..0x94. These are glyph
    // codes and no longer pass the box code test.
    int offset = 0;
    switch (s.lastUpper) {
      case 0xD1: offset = 104; break;
      case 0xD4: offset = 100; break;
      case 0xD5: offset = 95; break;
      case 0xD6: offset = 91; break;
      case 0xD7: offset = 87; break;
      default: break;
    }
    if (tone && offset && s.upper.lastCol != SIZE_MAX) s.upper.bytes[s.upper.lastCol] = tr(static_cast<unsigned char>(byte - offset));
    else place(tr(byte));
  }
  s.lastUpper = byte;
}

// Works apart from the upper mark, so one consonant can carry a mark on both sides; a second lower
// mark opens a new column.
void PlaceLowerChar(unsigned char byte) {
  State& s = S();
  bool onConsonant = (ThaiCharClass(s.lastBase) & kThaiConsonantBit) != 0 && s.lower.lastCol != SIZE_MAX;
  if (onConsonant && s.lastLower == ' ') {
    s.lower.bytes[s.lower.lastCol] = tr(byte);
  } else {
    newColumn();
    s.lower.bytes[s.lower.lastCol] = tr(byte);
  }
  s.lastLower = byte;
}

// Sends the prefix, then each line with a carriage return and its own ESC J feed. An empty line
// still feeds, so a blank text line takes its full height. Clearing at the end also keeps a mark
// from attaching to a column already printed.
void FlushThaiLine() {
  State& s = S();
  for (size_t i = 0; i < s.prefixLen; ++i) emit(s.prefix[i]);
  auto send = [](const Line& line, bool trim, int feed) {
    size_t n = line.pos;
    if (trim)
      while (n > 0 && line.bytes[n - 1] == ' ') --n;
    for (size_t i = 0; i < n; ++i) emit(line.bytes[i]);
    // A carriage return from the text is stored in all three lines as a command, so one already at
    // the end is not doubled.
    if (n == 0 || line.bytes[n - 1] != '\r') emit('\r');
    emit(ESC);
    emit('J');
    emit(static_cast<unsigned char>(feed));
  };
  send(s.upper, true, s.feedUpper);
  send(s.base, false, s.feedBase);
  send(s.lower, true, s.feedLower);
  s.clearLines();
}

// Laser printers with downloaded Thai fonts.

namespace {

// Returns 0 to 10, the span of the files DownloadPrinterFonts sends. 0x20 outranks 0x40, which
// outranks 0x01; either 0x08 or 0x10 makes bold. Mode 0x0C is bold and condensed and gives 5.
int fontForMode(int mode) {
  bool bold = mode & 0x18;
  bool condensed = mode & 0x04;
  if (mode & 0x20) return condensed ? 3 : 6;
  if (mode & 0x40) return bold ? 8 : 7;
  if (mode & 0x01) return condensed ? (bold ? 10 : 9) : (bold ? 1 : 0);
  return condensed ? (bold ? 5 : 4) : (bold ? 3 : 2);
}

}  // namespace

// Converts as much as is complete and keeps an unfinished sequence in the state for the next call,
// so input may be cut anywhere.
std::string RewriteForDownloadedFonts(const std::string& bytes) {
  State& s = S();
  s.rewrite += bytes;
  std::string out;
  std::string& in = s.rewrite;
  size_t i = 0;
  auto font = [&]() {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\x1b(%dX", fontForMode(s.rewriteMode));
    out += buf;
  };
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    size_t left = in.size() - i;
    if (c == 0x0F || c == 0x12 || c == 0x0E || c == 0x14) {
      if (c == 0x0F) s.rewriteMode |= 0x04;
      if (c == 0x12) s.rewriteMode &= ~0x04;
      if (c == 0x0E) s.rewriteMode |= 0x20;
      if (c == 0x14) s.rewriteMode &= ~0x20;
      font();
      ++i;
      continue;
    }
    if (c != ESC) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (left < 2) break;
    unsigned char k = static_cast<unsigned char>(in[i + 1]);
    auto need = [&](size_t n) { return left >= n; };
    size_t used = 0;
    bool held = false;
    switch (k) {
      case '-':
        // This break leaves only the switch; held then stops the loop with the sequence still
        // unconsumed.
        if (!need(3)) { held = true; break; }
        out += (static_cast<unsigned char>(in[i + 2]) & 1) ? "\x1b&d0D" : "\x1b&d@";
        used = 3;
        break;
      case 'J': {
        if (!need(3)) { held = true; break; }
        char buf[24];
        // Each feed unit becomes four units of the new command: ESC J 19 moves down by 76.
        std::snprintf(buf, sizeof buf, "\x1b&a+%dV", 4 * static_cast<unsigned char>(in[i + 2]));
        out += buf;
        used = 3;
        break;
      }
      case '!':
      case 'W':
        if (!need(3)) { held = true; break; }
        // Replaces the whole mode, and the mask also clears 0x40, so an earlier ESC g ends here.
        if (k == '!') s.rewriteMode = static_cast<unsigned char>(in[i + 2]) & 0x3F;
        else if (in[i + 2] == 1 || in[i + 2] == '1') s.rewriteMode |= 0x20;
        else s.rewriteMode &= ~0x20;
        font();
        used = 3;
        break;
      case 'E': s.rewriteMode |= 0x08; font(); used = 2; break;
      case 'F': s.rewriteMode &= ~0x08; font(); used = 2; break;
      case 'G': s.rewriteMode |= 0x10; font(); used = 2; break;
      case 'H': s.rewriteMode &= ~0x10; font(); used = 2; break;
      // 0x01 and 0x40 exclude each other: M and g each set one and clear the other, and P clears
      // both.
      case 'M': s.rewriteMode = (s.rewriteMode | 0x01) & ~0x40; font(); used = 2; break;
      case 'P': s.rewriteMode &= ~0x41; font(); used = 2; break;
      case 'g': s.rewriteMode = (s.rewriteMode | 0x40) & ~0x01; font(); used = 2; break;
      case '4':
      case '5':
      case 'T': used = 2; break;
      case 'S':
        if (!need(3)) { held = true; break; }
        used = 3;
        break;
      case 'C':
        if (!need(3)) { held = true; break; }
        // A zero after ESC C means one more byte belongs to the command: four bytes are dropped
        // instead of three.
        if (in[i + 2] == 0) {
          if (!need(4)) { held = true; break; }
          used = 4;
        } else {
          used = 3;
        }
        break;
      case '(':
        if (!need(3)) { held = true; break; }
        // Three bytes of command and four parameters, as in the command table, all dropped. For
        // any other ESC ( only the ESC is copied now; the rest follows in later turns of the loop.
        if (in[i + 2] == 'C') {
          if (!need(7)) { held = true; break; }
          used = 7;
        } else {
          out += static_cast<char>(c);
          used = 1;
        }
        break;
      default:
        out += static_cast<char>(c);
        used = 1;
        break;
    }
    if (held) break;
    i += used;
  }
  in.erase(0, i);
  return out;
}

bool FontsDownloaded() { return S().fontsDownloaded; }
// Also lets DownloadPrinterFonts try again, and drops a half-read sequence and the style bits.
void ResetFontsDownloaded() {
  S().fontsDownloaded = false;
  S().downloadTried = false;
  S().rewrite.clear();
  S().rewriteMode = 0;
}

// Sends FONT00 to FONT10 from the folder past the rewrite, and stops at the first file that cannot
// be opened, failed write or refused document. Later calls then return false without trying, until
// ResetFontsDownloaded.
bool DownloadPrinterFonts(const std::string& folder, const std::function<bool()>& newDocument) {
  State& s = S();
  // Once per program run, whatever came of it; only a whole download
  // turns the laser rewrite on.
  if (s.fontsDownloaded || s.downloadTried) return s.fontsDownloaded;
  s.downloadTried = true;
  for (int n = 0; n <= 10; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "FONT%02d", n);
    std::string path = folder + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      ShowMessage(kMsgError, 1, path.c_str());
      return false;
    }
    ShowMessage(kMsgStatus, 350, path.c_str());
    char piece[4000];
    // The last read usually comes up short and fails, yet still delivers bytes; the gcount test
    // keeps them.
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
      for (std::streamsize i = 0; i < in.gcount(); ++i) emitRaw(static_cast<unsigned char>(piece[i]));
    }
    // The buffer is emptied before newDocument runs, so no font's bytes slip into the next
    // document.
    if (!FlushPrinterBytes()) return false;
    if (newDocument && !newDocument()) return false;
  }
  s.fontsDownloaded = true;
  return true;
}
