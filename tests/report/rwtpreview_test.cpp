// The preview's document: lines, pages and width of an output file, the
// search, the screen cells of Thai lines and the text-mode print lines.
#include "report/rwtpreview.h"

#include <gtest/gtest.h>

namespace {

TEST(PreviewDocument, LinesPagesAndWidth) {
  CShowDoc doc;
  doc.SetText("one\r\ntwo\r\nthree\x01\x02\r\n");
  EXPECT_EQ(doc.m_lines, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(doc.m_nPageLines, 3);  // no form feed: every line
  EXPECT_EQ(doc.m_nLineWidth, 6);
  EXPECT_EQ(doc.m_nFormFeeds, 0);

  doc.SetText("a\r\nb\r\n\fc\r\nd\r\ne\r\nf\f\r\n\fg\r\n");
  EXPECT_EQ(doc.m_nFormFeeds, 1);  // the line ending in one; a line starting with one is a page break
  EXPECT_EQ(doc.m_lines[2], "\fc");
  EXPECT_EQ(doc.m_lines[5], "f\f");
  EXPECT_EQ(doc.m_nPageLines, 3);  // d, e and f\f between the two page breaks
  // A long line is kept whole.
  doc.SetText(std::string(5000, 'x') + "\n");
  EXPECT_EQ(doc.m_lines[0].size(), 5000u);
  EXPECT_EQ(doc.m_nLineWidth, 5001);
}

TEST(PreviewDocument, SearchFindsLineZeroAndMissesKeepNothing) {
  std::vector<std::string> lines = {"total", "a", "b total", "c"};
  struct {
    int top, direction, found;
  } cases[] = {{0, -1, 2}, {2, -1, -1}, {3, 1, 2}, {2, 1, 0}, {0, 1, -1}, {3, -1, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(SearchLines(lines, "total", c.top, c.direction), c.found) << c.top << " " << c.direction;
  EXPECT_EQ(SearchLines(lines, "Total", 0, -1), -1);  // case matters
}

TEST(PreviewDocument, ThaiMarksGiveBlankColumnsBeforeTheNextBlank) {
  // ก ิ ่ ง, a blank, "x": the marks take their columns at the blank.
  const std::string line = "\xA1\xD4\xE8\xA7 x\x84" "5";
  int columns = 0;
  std::vector<ScreenCell> cells = ScreenCells(line, &columns);
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(cells[0].bytes, "\xA1\xD4\xE8");
  EXPECT_EQ(cells[0].column, 0);
  EXPECT_EQ(cells[1].column, 1);
  EXPECT_EQ(cells[2].column, 4);  // the blank, after two blank columns
  EXPECT_EQ(cells[3].column, 5);  // x at its byte column in the file
  EXPECT_EQ(cells[4].bytes, "\x84");
  EXPECT_EQ(cells[5].column, 7);
  EXPECT_EQ(columns, 8);
  EXPECT_EQ(ScreenColumnOf(line, 5), 5);

  // Attributes, and "$" with another letter shown as it is.
  cells = ScreenCells("a$Bb$Bc$x$Ed");
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(cells[1].attributes, kCellBold);
  EXPECT_EQ(cells[2].attributes, 0);
  EXPECT_EQ(cells[3].bytes, "$");
  EXPECT_EQ(cells[4].bytes, "x");
  EXPECT_EQ(cells[5].attributes, kCellWide);
  // No-break space and 0x95 are blanks; Thai digits stay digits.
  cells = ScreenCells("\xA0\x95\xF8\xF9");
  EXPECT_EQ(cells[0].bytes, " ");
  EXPECT_EQ(cells[1].bytes, " ");
  EXPECT_EQ(cells[2].bytes, "\xF8");
  EXPECT_EQ(cells[3].bytes, "\xF9");
}

// SARA AM is drawn with its consonant, not in a cell of its own where its
// ring stands apart from it; so is SARA AA after NIKHAHIT. Each still takes
// its column, so what follows lines up with the file's bytes.
TEST(PreviewDocument, SaraAmIsDrawnWithItsConsonant) {
  const struct {
    const char* line;
    std::vector<std::string> drawn;  // the cells' texts in order
    std::vector<int> at;             // their columns
  } cases[] = {
      // "limited" of a company name
      {"\xA8\xD3\xA1\xD1\xB4", {"\xA8\xD3", "\xA1\xD1", "\xB4"}, {0, 2, 3}},
      // "tax invoice", its first word
      {"\xE3\xBA\xA1\xD3\xA1\xD1\xBA", {"\xE3", "\xBA", "\xA1\xD3", "\xA1\xD1", "\xBA"}, {0, 1, 2, 4, 5}},
      // water: a tone mark between the consonant and SARA AM
      {"\xB9\xE9\xD3 x", {"\xB9\xE9\xD3", " ", "x"}, {0, 3, 4}},
      // NIKHAHIT and SARA AA typed apart
      {"\xA8\xED\xD2\xA1", {"\xA8\xED\xD2", "\xA1"}, {0, 2}},
      // a SARA AM with nothing before it stays as it is
      {"\xD3x", {"\xD3", "x"}, {0, 1}},
  };
  for (const auto& c : cases) {
    int columns = 0;
    std::vector<std::string> drawn;
    std::vector<int> at;
    for (const ScreenCell& cell : ScreenCells(c.line, &columns)) {
      drawn.push_back(cell.bytes);
      at.push_back(cell.column);
    }
    EXPECT_EQ(drawn, c.drawn) << c.line;
    EXPECT_EQ(at, c.at) << c.line;
    EXPECT_EQ(columns, static_cast<int>(std::string(c.line).size())) << c.line;
  }
}

TEST(PreviewDocument, TextModeLinesCarryTheirAttributes) {
  std::vector<std::string> lines = {"l1", "l2", "$Bl3", "l4$B", "$El5$x", "l6"};
  EXPECT_EQ(TextModePrintLines(lines, 3, 5), "\x1b" "El3\n" "l4\x1b" "F\n" "\x1bW\x01l5$x\n");
  EXPECT_EQ(TextModePrintLines(lines, 5, 99999), "\x1bW\x01l5$x\nl6\n");
  bool states[4] = {true, true, true, true};
  EXPECT_EQ(TextModePrintLine("$E$_$I", states), std::string("\x1bW\0\x1b-\0\x1b" "5", 8));
}

}  // namespace
