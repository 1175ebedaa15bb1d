/*
 * Turns the bytes of a report's output file into lines and page figures, and those lines into
 * screen cells or printer text. Open hands the whole file to SetText, which refills m_lines and
 * the counts derived from them. ScreenCells decides which column a byte takes, and ScreenColumnOf
 * runs it on the front part of a line, so a search hit is measured by the same rules.
 * TextModePrintLines keeps the bytes and replaces only the attribute codes.
 */
#include "report/rwtpreview.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "report/rwtprinter.h"

bool CShowDoc::Open(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The document changes only after a complete read, so a failed Open leaves its former lines and
  // path.
  if (in.bad()) return false;
  SetText(bytes);
  m_path = path;
  return true;
}

// Replaces the lines and recounts their figures; the path and the print settings stay. A final
// '\n' adds no empty line, and bytes without one still give a last line.
void CShowDoc::SetText(const std::string& bytes) {
  m_lines.clear();
  m_nFormFeeds = 0;
  m_nPageLines = 0;
  int largest = -1, counted = 0;
  bool pageBreakMet = false;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    size_t next = end == std::string::npos ? bytes.size() : end + 1;
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    // Control bytes at the end go, a form feed stays.
    size_t n = line.size();
    // A line "\f\r" loses the '\r' and ends as a lone form feed, counted once; trailing blanks are
    // 32 and stay.
    while (n > 0) {
      unsigned char c = static_cast<unsigned char>(line[n - 1]);
      if (c == '\f') {
        ++m_nFormFeeds;
        break;
      }
      if (c >= 32) break;
      --n;
    }
    line.resize(n);
    if (static_cast<int>(n) - 1 > largest) largest = static_cast<int>(n) - 1;
    if (IsPageBreakLine(line)) {
      // The page length is the longest run of lines closed by a page break: 60 lines, a break and
      // 10 more give 60. Without a break the whole file counts as one page.
      if (counted > m_nPageLines) m_nPageLines = counted;
      counted = 0;
      pageBreakMet = true;
    } else {
      ++counted;
    }
    m_lines.push_back(std::move(line));
    start = next;
  }
  // One more than the longest line's length: 80 bytes give largest 79 and width 81, and an empty
  // file gives 1.
  m_nLineWidth = largest + 2;
  if (!pageBreakMet) m_nPageLines = counted;
}

int SearchLines(const std::vector<std::string>& lines, const std::string& text, int topLine, int direction) {
  if (text.empty() || lines.empty()) return -1;
  int count = static_cast<int>(lines.size());
  if (direction == -1) {
    for (int i = topLine + 1; i < count; ++i)
      if (lines[static_cast<size_t>(i)].find(text) != std::string::npos) return i;
  } else {
    for (int i = std::min(topLine - 1, count - 1); i >= 0; --i)
      if (lines[static_cast<size_t>(i)].find(text) != std::string::npos) return i;
  }
  return -1;
}

namespace {

constexpr unsigned char kSaraAa = 0xD2;
constexpr unsigned char kSaraAm = 0xD3;
constexpr unsigned char kNikhahit = 0xED;

}  // namespace

std::vector<ScreenCell> ScreenCells(const std::string& line, int* columns) {
  std::vector<ScreenCell> cells;
  int column = 0, pending = 0;
  unsigned char attrs = 0;
  auto flushPending = [&] {
    column += pending;
    pending = 0;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '$' && i + 1 < line.size()) {
      char k = line[i + 1];
      unsigned char bit = k == 'B' ? kCellBold : k == 'E' ? kCellWide : k == '_' ? kCellUnderline : 0;
      if (bit) {
        // Turning any attribute off shows normal text again.
        attrs = (attrs & bit) ? 0 : static_cast<unsigned char>(attrs | bit);
        ++i;
        continue;
      }
    }
    if (IsThaiMark(c)) {
      // Example: a consonant, a mark, 'x' and a blank. The consonant takes column 0, 'x' column 1,
      // and the blank first adds the pending mark and lands on 3, its byte index.
      ++pending;
      if (!cells.empty()) cells.back().bytes.push_back(static_cast<char>(c));
      else cells.push_back({column, std::string(1, static_cast<char>(c)), attrs});
      continue;
    }
    // SARA AM (and SARA AA after a NIKHAHIT) holds its own column but is
    // drawn with the consonant before it: alone its ring floats apart.
    const bool joins = c == kSaraAm || (c == kSaraAa && !cells.empty() &&
                                        static_cast<unsigned char>(cells.back().bytes.back()) == kNikhahit);
    if (joins && !cells.empty() && cells.back().bytes != " " &&
        !IsBoxCode(static_cast<unsigned char>(cells.back().bytes[0]))) {
      cells.back().bytes.push_back(static_cast<char>(c));
      column += (attrs & kCellWide) ? 2 : 1;
      continue;
    }
    if (c == ' ' || IsBoxCode(c) || c == '\n') flushPending();
    if (c == 0xA0 || c == 0x95) c = ' ';
    cells.push_back({column, std::string(1, static_cast<char>(c)), attrs});
    column += (attrs & kCellWide) ? 2 : 1;
  }
  flushPending();
  if (columns) *columns = column;
  return cells;
}

int ScreenColumnOf(const std::string& line, size_t at) {
  int columns = 0;
  ScreenCells(line.substr(0, std::min(at, line.size())), &columns);
  return columns;
}

std::string TextModePrintLine(const std::string& line, bool states[4]) {
  static const char kLetters[4] = {'B', 'E', 'I', '_'};
  // The literals are split after \x1b because E, 4, F and 5 are hex digits and would be read as
  // part of the escape.
  static const std::string kOn[4] = {"\x1b" "E", "\x1bW\x01", "\x1b" "4", "\x1b-\x01"};
  // The length 3 is given because these codes end in a zero byte, at which a plain literal would
  // stop.
  static const std::string kOff[4] = {"\x1b" "F", std::string("\x1bW\0", 3), "\x1b" "5", std::string("\x1b-\0", 3)};
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '$' && i + 1 < line.size()) {
      int which = -1;
      for (int k = 0; k < 4; ++k)
        if (line[i + 1] == kLetters[k]) which = k;
      if (which >= 0) {
        states[which] = !states[which];
        out += states[which] ? kOn[which] : kOff[which];
        ++i;
        continue;
      }
    }
    out += line[i];
  }
  return out;
}

std::string TextModePrintLines(const std::vector<std::string>& lines, int first, int last) {
  bool states[4] = {false, false, false, false};
  std::string out;
  for (int n = std::max(first, 1); n <= last && n <= static_cast<int>(lines.size()); ++n) {
    out += TextModePrintLine(lines[static_cast<size_t>(n - 1)], states);
    out += '\n';
  }
  return out;
}
