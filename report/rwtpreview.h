// The report preview's document and the byte rules of its screen: the
// lines of an output file, pages, search, the screen cells of a line (a
// blank per Thai mark, box codes, attributes) and the text-mode print
// lines. No window here: rwtpreview_qt.h draws and prints.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CShowDoc {
 public:
  // Reads the file whole; false when it cannot be read (nothing kept).
  bool Open(const std::string& path);
  void SetText(const std::string& bytes);

  int m_bMayPrint = 1;
  int m_bPrintNow = 0;
  int m_bLandscape = 0;
  int m_nPrintMode = -1;
  int m_nFormFeeds = 0;
  int m_nPageLines = 0;
  int m_nLineWidth = 0;
  std::string m_path;  // the file shown, as opened
  std::string m_name;  // the report's name (code page 874); empty for a log
  std::vector<std::string> m_lines;
  // A document's print checks around each print (see RwtPreviewRequest);
  // unset for reports and logs.
  std::function<bool()> beforePrint;
  std::function<void(bool printed)> afterPrint;
};

inline bool IsPageBreakLine(const std::string& line) { return !line.empty() && line[0] == '\f'; }

// The line of the next hit of text from topLine: direction -1 searches down
// (from topLine + 1), any other value up (from topLine - 1). Line 0 counts.
// -1 when no line holds it.
int SearchLines(const std::vector<std::string>& lines, const std::string& text, int topLine, int direction);

// Screen attributes.
constexpr unsigned char kCellBold = 1;
constexpr unsigned char kCellWide = 2;
constexpr unsigned char kCellUnderline = 4;

// One cell of the screen: a base byte and the marks over or under it, at a
// column; a wide cell takes two columns. Box codes 0x80..0x8A stay as they
// are (the window draws them as box-drawing characters).
struct ScreenCell {
  int column = 0;
  std::string bytes;
  unsigned char attributes = 0;
};
// The cells of a line. Each mark adds a blank column before the next
// blank, box code or the line's end, so the columns after a Thai word line
// up with the file's bytes. SARA AM, and SARA AA after NIKHAHIT, keep
// their column but ride in the cell of the consonant before them, so that
// they are drawn composed with it. "$B", "$E" and "$_" toggle bold, double width
// and underline; "$" with another byte is shown as it is. 0xA0 and 0x95 are
// blanks. *columns gets the columns the line takes.
std::vector<ScreenCell> ScreenCells(const std::string& line, int* columns = nullptr);
// The column of byte index at in line (marks take their blank column at
// the next blank, as on the screen).
int ScreenColumnOf(const std::string& line, size_t at);

// Text-mode printing: "$B", "$E", "$I" and "$_" become the printer codes of
// the letter's new state (states carry from line to line, B E I _ in order).
std::string TextModePrintLine(const std::string& line, bool states[4]);
// Lines first..last (counting from 1, both included) as raw printer text,
// each followed by one line feed.
std::string TextModePrintLines(const std::vector<std::string>& lines, int first, int last);
