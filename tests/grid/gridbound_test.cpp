// The bound grid without a window: rows refilled from a keyed table within
// a prefix range, from a form's numbered lines, header captions, colours
// and widths, key switching and the find box.
#include "grid/gridbound.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/filter.h"
#include "data/recordlock.h"
#include "forms/screendef.h"
#include "support/boxes.h"
#include "support/tempdir.h"

namespace {

class QuietPresenter : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest& request) override {
    boxes.push_back(request.number);
    return answer;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::vector<int> boxes;
  int answer = 0;
};

// ITEM: CODE C2, NAME C10, AMT N10.2, CODE3 C2 (a third key); tags CODE,
// NAME, CODE3. Records in the order B1, AB, A2, A1 so that the key order is
// not the record order.
class BoundGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessagePresenter(&presenter);
    SetLanguageDir(dir.path().c_str());
    for (const char* name : {"IS.TXT", "LIB.TXT"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, dir.file(name));
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    c4setLockAttempts(&cb, 1);  // as the program's engine: one try per lock call
    static const FIELD4INFO fields[] = {{"CODE", 'C', 2, 0, 0},
                                        {"NAME", 'C', 10, 0, 0},
                                        {"AMT", 'N', 10, 2, 0},
                                        {"CODE3", 'C', 2, 0, 0},
                                        {"DAT", 'D', 8, 0, 0},
                                        {"KIND", 'C', 1, 0, 0},
                                        {"RATE", 'B', 8, 2, 0},
                                        {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0},
                                    {"NAME", "NAME", nullptr, 0, 0},
                                    {"CODE3", "CODE3", nullptr, 0, 0},
                                    {nullptr, nullptr, nullptr, 0, 0}};
    table = d4create(&cb, dir.file("ITEM").c_str(), fields, tags);
    ASSERT_NE(table, nullptr);
    const char* rows[][3] = {{"B1", "delta", "4"}, {"AB", "gamma", "1234.5"}, {"A2", "beta", "2"}, {"A1", "alpha", "1"}};
    for (auto& r : rows) {
      d4appendBlank(table);
      f4assign(d4field(table, "DAT"), "20260101");
      f4assign(d4field(table, "KIND"), "B");
      f4assign(d4field(table, "CODE"), r[0]);
      f4assign(d4field(table, "NAME"), r[1]);
      f4assignDouble(d4field(table, "AMT"), std::atof(r[2]));
      f4assign(d4field(table, "CODE3"), r[0]);
      d4write(table, d4recNo(table), 0);
    }
    tagCode = d4tag(table, "CODE");
    tagName = d4tag(table, "NAME");
    tagCode3 = d4tag(table, "CODE3");
    AddColumn("CODE", 'C', 2, 2, "Code", "");
    AddColumn("NAME", 'C', 10, 10, "Name", "");
    AddColumn("AMT", 'N', 10, 10, ">Amount", "");
    keys.count = 1;
    keys.keys[0].tag = &tagCode;
    keys.keys[0].column = 1;
    lookup.table = &table;
    lookup.keys = &keys;
    lookup.form = &form;
    lookup.firstColumn = 0;
    lookup.columnCount = 3;
  }
  void TearDown() override {
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
    code4initUndo(&cb);
  }

  FieldDesc& AddColumn(const char* name, char type, int width, int display, const char* cap1, const char* cap2) {
    auto desc = std::make_unique<FieldDesc>();
    desc->name = name;
    desc->field = d4field(table, name);
    desc->type = type;
    desc->width = width;
    desc->displayLength = display;
    desc->editState = 1;
    desc->caption1 = cap1;
    desc->caption2 = cap2;
    desc->page = kColumnPageBase;
    form.columns.push_back(std::move(desc));
    return *form.columns.back();
  }

  // What the form's binding does: counts from the descriptor, column 0 of
  // width 0, the first fill.
  void Bind(CBoundGrid& grid, int dataRows, bool formGrid = false, int width = 400) {
    if (formGrid)
      grid.AttachFormGrid(1, &lookup);
    else
      grid.AttachLookup(1, &lookup);
    grid.SetWindowSize(width, 300);
    grid.SetRowCount(dataRows + lookup.headerRows);
    grid.SetColumnCount(lookup.columnCount + 1);
    grid.SetFixedRowCount(lookup.headerRows);
    grid.SetFixedColumnCount(1);
    grid.SetColumnWidth(0, 0);
    grid.FillRowsFromTable(1, 0, kFillFirst);
  }

  long RecordOf(const char* code) {
    d4tagSelect(table, tagCode);
    EXPECT_EQ(d4seek(table, code), 0);
    return d4recNo(table);
  }

  // The codes of the rows that hold a record, and "-" for an empty row.
  static std::string Rows(const CBoundGrid& grid) {
    std::string out;
    for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r) {
      if (!out.empty()) out += ' ';
      std::string code = grid.GetItemText(r, 1);
      out += grid.RowRecord(r) > 0 ? code : "-";
    }
    return out;
  }

  QuietPresenter presenter;
  qvtest::TempDir dir;
  CODE4 cb{};
  DATA4* table = nullptr;
  TAG4* tagCode = nullptr;
  TAG4* tagName = nullptr;
  TAG4* tagCode3 = nullptr;
  FormScreen form;
  KeySet keys;
  LookupDesc lookup;
};

TEST_F(BoundGridTest, FillsTheKeyRangeFromEachStart) {
  struct Case {
    const char* name;
    const char* prefix;
    int dataRows;
    int direction;
    const char* start;  // "" range start, "-" range end, else the record of that code
    int reason;
    const char* rows;
  };
  const Case cases[] = {
      {"prefix from its start", "A", 5, 1, "", 0x86, "A1 A2 AB - -"},
      {"prefix from a record", "A", 5, 1, "A2", 0x22, "A2 AB - - -"},
      {"prefix end, room for a new line", "A", 3, 1, "-", 0x87, "A2 AB -"},
      {"prefix end on a tall grid falls back to the start", "A", 5, 1, "-", 0x87, "A1 A2 AB - -"},
      {"page up ending at a record", "A", 2, -1, "AB", 0x21, "A2 AB"},
      {"page up past the start gives the start", "A", 3, -1, "A2", 0x21, "A1 A2 AB"},
      {"one record back", "A", 2, -2, "AB", 0x26, "A2 AB"},
      {"one record back at the start", "A", 2, -2, "A1", 0x26, "A1 A2"},
      {"a whole key as prefix, its end", "A1", 3, 1, "-", 0x87, "A1 - -"},
      {"a whole key as prefix, its start", "A2", 3, 1, "", 0x86, "A2 - -"},
      {"no prefix, Ctrl+End: the last record first", "", 3, 1, "-", 0x87, "B1 - -"},
      {"no prefix from the start", "", 3, 1, "", 0x86, "A1 A2 AB"},
      {"no prefix, page up from the end", "", 3, -1, "B1", 0x21, "A2 AB B1"},
      {"a prefix no key has", "C", 3, 1, "", 0x86, "- - -"},
      {"a prefix past every key, its end", "Z", 3, 1, "-", 0x87, "- - -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keys.keys[0].prefix = c.prefix;
    CBoundGrid grid;
    Bind(grid, c.dataRows);
    long start = c.start[0] == 0 ? 0 : c.start[0] == '-' ? -1 : RecordOf(c.start);
    grid.FillRowsFromTable(c.direction, start, c.reason);
    EXPECT_EQ(Rows(grid), c.rows);
  }
}

TEST_F(BoundGridTest, ShrinkingListStopsAtItsRecords) {
  keys.keys[0].prefix = "A";
  lookup.shrinkToRecords = 1;
  CBoundGrid grid;
  Bind(grid, 8);
  // Three records and the row after them.
  EXPECT_EQ(grid.GetRowCount(), 5);
  EXPECT_EQ(lookup.rows, 5);
  EXPECT_EQ(Rows(grid), "A1 A2 AB -");
}

TEST_F(BoundGridTest, HeadersCellsAndWidths) {
  form.columns[1]->displayLength = -1;  // the stretch column
  form.columns[2]->decimals = 2;
  CBoundGrid grid;
  Bind(grid, 4, true, 400);
  EXPECT_EQ(grid.GetItemText(0, 1), "Code");
  EXPECT_EQ(grid.GetItemText(0, 3), "Amount");
  EXPECT_TRUE(grid.GetItemFormat(0, 3) & DT_RIGHT);
  EXPECT_EQ(grid.GetItemText(0, 0), "");
  GV_ITEM header;
  header.row = 0;
  header.col = 2;
  header.mask = GVIF_BKCLR;
  ASSERT_TRUE(grid.GetItem(&header));
  EXPECT_EQ(header.crBkClr, kFormHeaderColour);
  // Widths in characters of 8 pixels: Code max(4, 2); Amount max(6, 10).
  EXPECT_EQ(grid.GetColumnWidth(1), 4 * 8);
  EXPECT_EQ(grid.GetColumnWidth(3), 10 * 8);
  // The stretch column takes what is left: min(4, 3) characters plus the rest.
  GridRect client = grid.GetClientRect();
  EXPECT_EQ(grid.GetColumnWidth(2), 3 * 8 + (client.right - client.left) - (4 + 3 + 10) * 8);
  // Amounts right-aligned with separators, column 0 the record number.
  EXPECT_EQ(grid.GetItemText(3, 1), "AB");
  EXPECT_EQ(grid.GetItemText(3, 3), "1,234.50");
  EXPECT_TRUE(grid.GetItemFormat(3, 3) & DT_RIGHT);
  EXPECT_EQ(grid.RowRecord(3), RecordOf("AB"));

  // A window too narrow for the columns: the stretch column gets 20 pixels.
  CBoundGrid narrow;
  Bind(narrow, 4, true, 100);
  EXPECT_EQ(narrow.GetColumnWidth(2), 20);
}

TEST_F(BoundGridTest, DeletedRecordToldOncePerAttach) {
  d4tagSelect(table, tagCode);
  d4seek(table, "A2");
  d4delete(table);
  d4write(table, d4recNo(table), 0);
  CBoundGrid grid;
  Bind(grid, 4);
  grid.FillRowsFromTable(1, 0, 0x86);
  EXPECT_EQ(Rows(grid), "A1 A2 AB B1");
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_EQ(presenter.boxes[0], 1040);
  Bind(grid, 4);
  EXPECT_EQ(presenter.boxes.size(), 2u);
}

// A form that keeps its lines itself: line n loads into the record buffer.
std::vector<std::string>* g_lines = nullptr;
DATA4* g_line_table = nullptr;
int LinesSetDataBuf(CallbackCall& call) {
  if (call.line == kNewLinePosition) return static_cast<int>(g_lines->size());
  if (call.line < 0 || call.line >= static_cast<long>(g_lines->size())) return 1;
  f4assign(d4field(g_line_table, "CODE"), (*g_lines)[static_cast<size_t>(call.line)].c_str());
  return 0;
}

TEST_F(BoundGridTest, LinesFromTheForm) {
  std::vector<std::string> lines = {"L1", "L2", "L3"};
  g_lines = &lines;
  g_line_table = table;
  lookup.setDataBuf = &LinesSetDataBuf;
  struct Case {
    int direction;
    long start;
    int dataRows;
    const char* rows;  // column 0 of each row
  };
  const Case cases[] = {
      {1, 0, 4, "1 2 3 -"},
      {1, 2, 4, "2 3 - -"},
      {1, -1, 3, "2 3 -"},   // the last line and room for a new one
      {-1, 3, 2, "2 3"},
      {-2, 3, 2, "2 3"},
      {-1, 1, 2, "1 2"},     // before the first line: from the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.direction) + " from " + std::to_string(c.start));
    CBoundGrid grid;
    Bind(grid, c.dataRows, true);
    grid.FillRowsFromTable(c.direction, c.start, 0x22);
    std::string out;
    for (int r = 1; r < grid.GetRowCount(); ++r) {
      if (!out.empty()) out += ' ';
      std::string n = grid.GetItemText(r, 0);
      out += n.empty() ? "-" : n;
      if (!n.empty()) {
        EXPECT_EQ(grid.GetItemText(r, 1), "L" + n);
      }
    }
    EXPECT_EQ(out, c.rows);
  }
  g_lines = nullptr;
}

TEST_F(BoundGridTest, SelectKeyCyclesOverTheKeysThatExist) {
  // Keys 1 and 3, no key 2.
  keys.count = 3;
  keys.keys[2].tag = &tagCode3;
  keys.keys[2].column = 1;
  CBoundGrid grid;
  Bind(grid, 4);
  EXPECT_EQ(grid.SelectKey(0), 0);
  EXPECT_EQ(keys.ActiveKey(), 1);
  EXPECT_EQ(grid.SelectKey(3), 1);
  EXPECT_EQ(keys.ActiveKey(), 3);
  EXPECT_EQ(d4tagSelected(table), tagCode3);
  EXPECT_EQ(grid.SelectKey(0), 1);  // from 3 back to 1
  EXPECT_EQ(keys.ActiveKey(), 1);

  // Keys 1 and 2: the order follows the name and the header shows the key.
  keys.count = 2;
  keys.keys[1].tag = &tagName;
  keys.keys[1].column = 2;
  keys.keys[2] = LookupKey{};
  CBoundGrid two;
  Bind(two, 4);
  EXPECT_EQ(two.SelectKey(0), 1);
  EXPECT_EQ(keys.ActiveKey(), 2);
  EXPECT_EQ(Rows(two), "A1 A2 B1 AB");  // alpha beta delta gamma
  GV_ITEM header;
  header.row = 0;
  header.col = 2;
  header.mask = GVIF_BKCLR;
  ASSERT_TRUE(two.GetItem(&header));
  EXPECT_EQ(header.crBkClr, kActiveKeyColour);
  header.col = 1;
  ASSERT_TRUE(two.GetItem(&header));
  EXPECT_EQ(header.crBkClr, kListHeaderColour);
  EXPECT_EQ(two.GetSortColumn(), 2);
  EXPECT_EQ(two.GetFocusCell().row, 1);
}

// The find box: answers with the scripted text and records what it was given.
FindBoxRequest g_request;
std::string g_answer;
int g_box_result = 1;
int g_box_calls = 0;
int ScriptedFindBox(const FindBoxRequest& request, std::string* text) {
  g_request = request;
  ++g_box_calls;
  *text = g_answer;
  return g_box_result;
}

TEST_F(BoundGridTest, QuickFindSeeksWithinThePrefix) {
  SetGridFindBoxHook(&ScriptedFindBox);
  struct Case {
    const char* name;
    const char* prefix;
    char flag;
    const char* picture;
    int ch;
    const char* remembered;
    const char* typed;
    int result;
    const char* startText;  // what the box opened with ("" when not opened)
    const char* firstRow;
  };
  const Case cases[] = {
      {"typed letter starts the box", "", 0, "", 'A', "", "AB", 1, "A", "AB"},
      {"'9' picture and a letter: the last text", "", 0, "99", 'A', "B", "B1", 1, "B", "B1"},
      {"within the prefix", "A", 0, "", '2', "", "2", 1, "2", "A2"},
      {"past the range", "A", 0, "", 'Z', "", "Z", 0, "Z", "A1"},
      {"no find box for '#'", "", '#', "", 'A', "", "A1", 0, "", "A1"},
      {"upper case with '!'", "", 'U', "!!", 'b', "", "B1", 1, "B", "B1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keys.keys[0].prefix = c.prefix;
    keys.keys[0].flag = c.flag;
    form.columns[0]->picture = c.picture;
    lookup.findText = c.remembered;
    g_answer = c.typed;
    g_box_calls = 0;
    CBoundGrid grid;
    Bind(grid, 2);
    EXPECT_EQ(grid.QuickFind(c.ch), c.result);
    if (c.startText[0] != 0) {
      ASSERT_EQ(g_box_calls, 1);
      EXPECT_EQ(g_request.text, c.startText);
      EXPECT_EQ(lookup.findText, c.typed);
    } else {
      EXPECT_EQ(g_box_calls, 0);
    }
    EXPECT_EQ(grid.GetItemText(1, 1), c.firstRow);
  }
  // A long text is remembered whole, trailing blanks cut.
  keys.keys[0].prefix.clear();
  keys.keys[0].flag = 0;
  form.columns[0]->picture.clear();
  g_answer = std::string(70, 'Q') + "  ";
  CBoundGrid grid;
  Bind(grid, 2);
  EXPECT_EQ(grid.QuickFind('Q'), 0);
  EXPECT_EQ(lookup.findText, std::string(70, 'Q'));
  SetGridFindBoxHook(nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// The row cycle of a form grid.

namespace {

// A form grid whose form hooks are recorded: posted keys and commands and
// one log line per stored or deleted row.
class RowGrid : public CBoundGrid {
 public:
  void FormRowChanged(int op) override { changes.push_back(op); }
  void PostFormCommand(int command) override { commands.push_back(command); }
  void PostKey(int key) override { posted.push_back(key); }
  int FormCallbackChangedTable() const override { return changedTable; }
  void SetFormCallbackChangedTable(int on) override { changedTable = on; }
  void ShowComboNotFound() override { ++comboBoxes; }

  std::vector<int> changes;
  std::vector<int> commands;
  std::vector<int> posted;
  int changedTable = 0;
  int comboBoxes = 0;
};

int g_add_result = 0;
int g_before_add_result = 1;
int g_edit_result = 0;
int g_before_add_calls = 0;
int AddAnswer(CallbackCall&) { return g_add_result; }
int EditAnswer(CallbackCall&) { return g_edit_result; }
int BeforeAddAnswer(CallbackCall&) {
  ++g_before_add_calls;
  return g_before_add_result;
}
int RefuseBad(CallbackCall& call) { return call.text->compare(0, 3, "bad") == 0 ? 0 : 1; }
// Refuses what RefuseBad refuses; a number typed alone is right-aligned in
// three places, as the line-number checks do.
int RefuseBadAlignNumber(CallbackCall& call) {
  if (RefuseBad(call) == 0) return 0;
  if (!call.text->empty() && call.text->size() < 3 && call.text->find_first_not_of("0123456789") == std::string::npos)
    *call.text = std::string(3 - call.text->size(), ' ') + *call.text;
  return 1;
}
int RefuseBlank(CallbackCall& call) { return call.text->find_first_not_of(' ') == std::string::npos ? 0 : 1; }
int PickZed(CallbackCall& call) {
  f4assign(call.field, "zed");
  return 1;
}

}  // namespace

class RowCycleTest : public BoundGridTest {
 protected:
  void SetUp() override {
    BoundGridTest::SetUp();
    AddColumn("DAT", 'D', 8, 8, "Date", "");
    FieldDesc& kind = AddColumn("KIND", 'C', 1, 6, "Kind", "");
    kind.kind = kFieldComboBox;
    kind.comboValues = "AB";
    kind.comboTexts = {"Alpha", "Beta"};
    FieldDesc& rate = AddColumn("RATE", 'B', 8, 8, "Rate", "");
    rate.decimals = 2;
    lookup.columnCount = 6;
    form.gridMode = 1;
    g_add_result = 0;
    g_before_add_result = 1;
    g_edit_result = 0;
    g_before_add_calls = 0;
  }

  long Count() { return d4recCount(table); }
  // The user types text into the focus cell's editor and leaves with key.
  void Type(RowGrid& grid, const std::string& text, int key = GK_TAB) {
    CCellID focus = grid.GetFocusCell();
    int k = key;
    grid.OnEndEditCell(focus.row, focus.col, text, &k);
  }
};

TEST_F(RowCycleTest, ValidateEditStoresOnlyWhatPasses) {
  form.columns[1]->validate = &RefuseBadAlignNumber;
  form.columns[1]->selectList = &PickZed;
  struct Case {
    const char* name;
    int col;
    const char* text;
    int key;
    bool accepted;
    const char* field;   // the field afterwards
    const char* stored;  // its bytes
  };
  const Case cases[] = {
      {"blank date", 4, "        ", GK_TAB, true, "DAT", "        "},
      {"31/02", 4, "20260231", GK_TAB, false, "DAT", "20260101"},
      {"a validator refuses", 2, "bad name", GK_TAB, false, "NAME", "alpha     "},
      {"a validator passes", 2, "good", GK_TAB, true, "NAME", "good      "},
      {"a validator rewrites what was typed", 2, "7", GK_TAB, true, "NAME", "  7       "},
      {"empty combo takes the first value", 5, "", GK_TAB, true, "KIND", "A"},
      {"combo text outside the list", 5, " *Error*", GK_TAB, false, "KIND", "B"},
      {"combo text", 5, "Alpha", GK_TAB, true, "KIND", "A"},
      {"F6 picks from the select list", 2, "", GK_F6, true, "NAME", "zed       "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowGrid grid;
    Bind(grid, 4, true);
    GoDbf(table, RecordOf("A1"));
    grid.SetEditState(2);
    grid.OnEditCell(1, c.col, -1, -1, 1);  // the editor opens
    EXPECT_EQ(grid.ValidateEdit(1, c.col, c.text, c.key), c.accepted);
    FIELD4* f = d4field(table, c.field);
    EXPECT_EQ(std::string(f4ptr(f), static_cast<size_t>(f4len(f))), c.stored);
    EXPECT_EQ(grid.comboBoxes, std::string(c.text) == " *Error*" ? 1 : 0);
  }
  // Separators of an amount are dropped; the cell shows them again.
  RowGrid grid;
  Bind(grid, 4, true);
  grid.SetEditState(2);
  EXPECT_TRUE(grid.ValidateEdit(1, 6, "1,234.5", GK_TAB));
  EXPECT_DOUBLE_EQ(f4double(d4field(table, "RATE")), 1234.5);
  EXPECT_EQ(grid.GetItemText(1, 6), "1,234.50");
}

// Cells that cannot be stored are refused with the message that says why:
// a day the calendar does not have, a year that is no year, a number its
// field would write as asterisks (AMT is N 10.2).
TEST_F(RowCycleTest, ImpossibleDatesAndNumbersTooLargeAreToldNotOnlyRefused) {
  const struct {
    const char* name;
    int col;
    const char* text;
    int message;  // 0: stored
  } cases[] = {
      {"31/02", 4, "20260231", 1042},     {"no year", 4, "00001231", 1043},
      {"28/02", 4, "20260228", 0},        {"seven digits", 3, "9999999.99", 0},
      {"eight digits", 3, "99999999", 1044}, {"minus and seven digits", 3, "-9999999", 1044},
      {"the edit's overflow mark", 3, "****", 1044},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RowGrid grid;
    Bind(grid, 4, true);
    GoDbf(table, RecordOf("A1"));
    grid.SetEditState(2);
    grid.OnEditCell(1, c.col, -1, -1, 1);
    presenter.boxes.clear();
    EXPECT_EQ(grid.ValidateEdit(1, c.col, c.text, GK_TAB), c.message == 0);
    EXPECT_EQ(presenter.boxes, c.message == 0 ? std::vector<int>{} : std::vector<int>{c.message});
  }
}

TEST_F(RowCycleTest, AddingLinesByTyping) {
  RowGrid grid;
  Bind(grid, 6, true);
  grid.SetFocusCell(1, 1);
  grid.OnKeyDown(GK_F13, false, false);
  ASSERT_EQ(grid.GetEditState(), 1);
  EXPECT_EQ(form.mode, 1);
  EXPECT_EQ(grid.GetFocusCell().row, 5);  // under the four lines
  Type(grid, "C1");
  Type(grid, "new");
  Type(grid, "5");
  Type(grid, "20260315");
  Type(grid, "Alpha");
  Type(grid, "1,000");  // past the last column: stored
  EXPECT_EQ(Count(), 5);
  EXPECT_EQ(grid.changes, std::vector<int>{0});
  // The next new line opens at once; it would be the last row, so the
  // stored line moves to the top with the new line under it.
  EXPECT_EQ(grid.GetEditState(), 1);
  EXPECT_EQ(Rows(grid), "C1 - - - - -");
  EXPECT_EQ(grid.RowRecord(1), 5);
  EXPECT_EQ(grid.GetFocusCell().row, 2);
  // A refused value keeps the typed text for the reopened editor and the
  // cell's old text.
  Type(grid, "C2");
  form.columns[1]->validate = &RefuseBad;
  Type(grid, "bad one");
  EXPECT_EQ(grid.GetFocusCell().col, 2);
  EXPECT_EQ(grid.GetItemText(2, 2), std::string(10, ' '));
  // Esc drops the new line; nothing more is stored.
  Type(grid, "", GK_ESCAPE);
  EXPECT_EQ(grid.GetEditState(), 0);
  EXPECT_EQ(Count(), 5);
  EXPECT_EQ(form.mode, 0);
}

// F9 in a column of a new line stores the line as typed: a column left
// blank by the save key is taken blank, however its check would answer,
// and the columns after it are checked up to the end of the line.
TEST_F(RowCycleTest, SaveKeyInAMiddleColumnStoresTheLine) {
  form.columns[1]->picture = "XXXXXXXXXX";
  form.columns[1]->validate = &RefuseBlank;
  RowGrid grid;
  Bind(grid, 6, true);
  grid.SetFocusCell(1, 1);
  grid.OnKeyDown(GK_F13, false, false);
  ASSERT_EQ(grid.GetEditState(), 1);
  Type(grid, "C1");
  ASSERT_EQ(grid.GetFocusCell().col, 2);
  Type(grid, "          ", GK_F9);
  EXPECT_EQ(grid.commands, std::vector<int>{53507});  // the form saves
  // The form's Save stores the line.
  grid.OnKeyDown(GK_F19, false, false);
  EXPECT_EQ(Count(), 5);
  EXPECT_EQ(grid.changes, std::vector<int>{0});
  ASSERT_EQ(d4go(table, 5), 0);
  EXPECT_EQ(std::string(f4ptr(d4field(table, "CODE")), 2), "C1");
  EXPECT_EQ(std::string(f4ptr(d4field(table, "NAME")), 10), std::string(10, ' '));
}

TEST_F(RowCycleTest, CallbackAnswers) {
  lookup.add = &AddAnswer;
  lookup.beforeAdd = &BeforeAddAnswer;
  lookup.edit = &EditAnswer;
  struct Case {
    const char* name;
    int addResult;
    long records;      // in the table afterwards
    int state;         // the grid's edit state afterwards
    int posted;        // a key posted, 0 none
  };
  const Case cases[] = {
      {"Add -1 stores nothing", -1, 4, 0, 0},
      {"Add 0 appends", 0, 5, 1, 0},
      {"Add 2 appends nothing, next row", 2, 4, 1, GK_F13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_add_result = c.addResult;
    RowGrid grid;
    Bind(grid, 8, true);
    grid.SetFocusCell(1, 1);
    grid.OnKeyDown(GK_F13, false, false);
    ASSERT_EQ(grid.GetEditState(), 1);
    for (const char* text : {"C9", "nine", "9", "20260909", "Beta", "9"}) Type(grid, text);
    EXPECT_EQ(Count(), c.records);
    EXPECT_EQ(grid.GetEditState(), c.state);
    EXPECT_EQ(grid.posted.empty() ? 0 : grid.posted.back(), c.posted);
    EXPECT_EQ(grid.changes.size(), c.addResult == -1 ? 0u : 1u);
    if (c.records == 5) d4zap(table, 5, 5);
  }

  // BeforeAdd refusing leaves no trace; with the changed-table flag the
  // grid is refilled around what was appended.
  for (int changed : {0, 1}) {
    SCOPED_TRACE(changed ? "table changed" : "table as it was");
    g_before_add_result = 0;
    RowGrid grid;
    Bind(grid, 8, true);
    grid.SetFocusCell(1, 1);
    grid.changedTable = 0;
    g_before_add_calls = 0;
    // The module's BeforeAdd sets the flag after the grid cleared it.
    struct Flag {
      static int Refuse(CallbackCall&) {
        ++g_before_add_calls;
        return 0;
      }
    };
    lookup.beforeAdd = &Flag::Refuse;
    if (changed) grid.SetRecordToShow(RecordOf("B1"));
    grid.OnKeyDown(GK_F13, false, false);
    EXPECT_EQ(g_before_add_calls, 1);
    EXPECT_EQ(grid.GetEditState(), 0);
    EXPECT_EQ(form.mode, 0);
    EXPECT_EQ(Rows(grid), "A1 A2 AB B1 - - - -");
    lookup.beforeAdd = &BeforeAddAnswer;
  }
  g_before_add_result = 1;

  // Edit -1: nothing written, the row read again.
  g_edit_result = -1;
  RowGrid grid;
  Bind(grid, 8, true);
  grid.SetFocusCell(2, 1);
  grid.OnKeyDown(GK_F14, false, false);
  ASSERT_EQ(grid.GetEditState(), 2);
  f4assign(d4field(table, "NAME"), "changed");
  grid.OnKeyDown(GK_F19, false, false);
  EXPECT_EQ(grid.GetEditState(), 0);
  d4go(table, RecordOf("A2"));
  EXPECT_EQ(std::string(f4str(d4field(table, "NAME"))), "beta      ");
  EXPECT_TRUE(grid.changes.empty());
}

TEST_F(RowCycleTest, FullGridAndTheLastRow) {
  // Every row holds a line: the last line moves to the first data row and
  // the new line opens under it.
  RowGrid grid;
  Bind(grid, 4, true);
  grid.SetFocusCell(1, 1);
  grid.OnKeyDown(GK_F13, false, false);
  EXPECT_EQ(Rows(grid), "B1 - - -");
  EXPECT_EQ(grid.GetFocusCell().row, 2);
  grid.OnKeyDown(GK_ESCAPE, false, false);
  EXPECT_EQ(grid.GetEditState(), 0);

  // Storing an edit in the last row scrolls it to the first data row.
  RowGrid edit;
  Bind(edit, 3, true);
  edit.SetFocusCell(3, 1);
  edit.OnKeyDown(GK_F14, false, false);
  ASSERT_EQ(edit.GetEditState(), 2);
  f4assign(d4field(table, "NAME"), "stored");
  EXPECT_TRUE(edit.StoreRow(GK_TAB));
  EXPECT_EQ(Rows(edit), "AB B1 -");
  d4go(table, RecordOf("AB"));
  EXPECT_EQ(std::string(f4str(d4field(table, "NAME"))), "stored    ");
  EXPECT_EQ(edit.changes, std::vector<int>{1});
}

TEST_F(RowCycleTest, DeleteAsksAndFailedWritesChangeNothing) {
  // Without confirmation nothing is deleted.
  RowGrid grid;
  Bind(grid, 6, true);
  grid.SetFocusCell(2, 1);
  presenter.answer = 0;
  grid.OnKeyDown(GK_F15, false, false);
  EXPECT_EQ(Rows(grid), "A1 A2 AB B1 - -");
  EXPECT_TRUE(grid.changes.empty());
  EXPECT_EQ(grid.GetEditState(), 0);
  // Confirmed: gone from the grid and marked deleted in the table.
  presenter.answer = kButtonOk;
  grid.OnKeyDown(GK_F15, false, false);
  EXPECT_EQ(grid.changes, std::vector<int>{2});
  d4go(table, RecordOf("A2"));
  EXPECT_TRUE(d4deleted(table));

  // A failing delete: the record stays, nothing is logged.
  RowGrid failing;
  Bind(failing, 6, true);
  failing.SetFocusCell(1, 1);
  SetGridWriteFault(GridWriteFault::Delete);
  failing.OnKeyDown(GK_F15, false, false);
  d4go(table, failing.RowRecord(1));
  EXPECT_FALSE(d4deleted(table));
  EXPECT_TRUE(failing.changes.empty());
  presenter.answer = 0;

  // A failing append and a failing write: the row stays in its state.
  for (GridWriteFault fault : {GridWriteFault::Append, GridWriteFault::Write}) {
    RowGrid g;
    Bind(g, 8, true);
    g.SetFocusCell(1, 1);
    long before = Count();
    g.OnKeyDown(fault == GridWriteFault::Append ? GK_F13 : GK_F14, false, false);
    int state = g.GetEditState();
    ASSERT_NE(state, 0);
    f4assign(d4field(table, "NAME"), "lost?");
    SetGridWriteFault(fault);
    EXPECT_FALSE(g.StoreRow(GK_F19));
    EXPECT_EQ(g.GetEditState(), state);
    EXPECT_EQ(Count(), before);
    EXPECT_TRUE(g.changes.empty());
    EXPECT_EQ(std::string(f4str(d4field(table, "NAME"))), "lost?     ");
    SetGridWriteFault(GridWriteFault::None);
    g.OnKeyDown(GK_ESCAPE, false, false);
  }
}

// A list whose edit is "NONE" starts no edit row and says nothing. (A user
// without the add right: GridFormWithoutAddTest, on a form's grid.)
TEST_F(RowCycleTest, ANoneEditStartsNoRow) {
  RowGrid grid;
  Bind(grid, 6, true);
  grid.SetFocusCell(1, 1);
  lookup.edit = &NoActionCallback;
  grid.OnKeyDown(GK_F14, false, false);
  EXPECT_EQ(grid.GetEditState(), 0);
  EXPECT_TRUE(presenter.boxes.empty());
}

// Gives up at once, as a user pressing Cancel in the lock-wait window.
using CancelLockWait = qvtest::NoLockWait;

TEST_F(RowCycleTest, LineLockedByAnotherProcess) {
  CancelLockWait cancel;
  SetLockWaitPresenter(&cancel);
  d4flush(table);
  const long rec = RecordOf("A2");
  int locked[2], done[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CODE4 other{};
    code4init(&other, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&other, dir.file("ITEM").c_str());
    int ok = d != nullptr && d4lock(d, rec) == 0;
    char c = ok ? 'l' : 'x';
    if (write(locked[1], &c, 1) != 1) _exit(3);
    if (read(done[0], &c, 1) != 1) _exit(4);
    _exit(ok ? 0 : 1);
  }
  close(locked[1]);
  close(done[0]);
  char c = 0;
  ASSERT_EQ(read(locked[0], &c, 1), 1);
  ASSERT_EQ(c, 'l');
  RowGrid grid;
  Bind(grid, 6, true);
  grid.SetFocusCell(2, 1);
  ASSERT_EQ(grid.RowRecord(2), rec);
  grid.OnKeyDown(GK_F14, false, false);
  EXPECT_EQ(grid.GetEditState(), 0);
  EXPECT_EQ(form.mode, 0);
  ASSERT_FALSE(presenter.boxes.empty());
  EXPECT_EQ(presenter.boxes.back(), 601);
  // Another line is free.
  grid.SetFocusCell(1, 1);
  grid.OnKeyDown(GK_F14, false, false);
  EXPECT_EQ(grid.GetEditState(), 2);
  grid.OnKeyDown(GK_ESCAPE, false, false);
  ASSERT_EQ(write(done[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  SetLockWaitPresenter(nullptr);
}

TEST_F(RowCycleTest, LookupListPagesAndPicks) {
  keys.count = 2;
  keys.keys[1].tag = &tagName;
  keys.keys[1].column = 2;
  form.gridMode = 0;
  RowGrid list;
  struct Recorder : RowGrid {
    void SendParentCommand(int command) override { parent.push_back(command); }
    std::vector<int> parent;
  } grid;
  grid.AttachLookup(1, &lookup);
  grid.SetWindowSize(400, 300);
  grid.SetRowCount(3);
  grid.SetColumnCount(lookup.columnCount + 1);
  grid.SetFixedRowCount(1);
  grid.SetFixedColumnCount(1);
  grid.SetColumnWidth(0, 0);
  grid.FillRowsFromTable(1, 0, kFillFirst);
  EXPECT_EQ(Rows(grid), "A1 A2");
  grid.SetFocusCell(1, 1);
  grid.OnKeyDown(GK_NEXT, false, false);
  EXPECT_EQ(Rows(grid), "A2 AB");
  grid.OnVScroll(SB_PAGEDOWN);  // the bar pages as the key does
  EXPECT_EQ(Rows(grid), "AB B1");
  grid.OnKeyDown(GK_DOWN, false, false);
  grid.OnKeyDown(GK_DOWN, false, false);  // past the last row: one record on
  EXPECT_EQ(Rows(grid), "B1 -");
  grid.OnKeyDown(GK_PRIOR, false, false);
  EXPECT_EQ(Rows(grid), "AB B1");
  grid.OnKeyDown(GK_HOME, true, false);
  EXPECT_EQ(Rows(grid), "A1 A2");
  grid.OnKeyDown(GK_END, true, false);  // no prefix: the last record on top
  EXPECT_EQ(Rows(grid), "B1 -");
  grid.OnKeyDown(GK_UP, false, false);
  grid.OnKeyDown(GK_UP, false, false);  // above the first row: one record back
  EXPECT_EQ(Rows(grid), "AB B1");
  // Ctrl+H orders by name from the focus record: gamma is the last name.
  grid.OnKeyDown(GK_HOME, true, false);
  grid.OnKeyDown('H', true, false);
  EXPECT_EQ(keys.ActiveKey(), 2);
  EXPECT_EQ(Rows(grid), "A1 A2");
  grid.OnKeyDown(GK_NEXT, false, false);
  EXPECT_EQ(Rows(grid), "A2 B1");
  // Enter picks the focus row; the lookup's keys go to its dialog.
  grid.OnKeyDown(GK_RETURN, false, false);
  grid.OnKeyDown(GK_F13, false, false);
  grid.OnKeyDown(GK_ESCAPE, false, false);
  EXPECT_EQ(grid.parent, (std::vector<int>{1, 53525, 2}));
}

TEST_F(RowCycleTest, SaveKeyInTheFirstCellDropsTheEmptyLine) {
  RowGrid grid;
  Bind(grid, 8, true);
  grid.SetFocusCell(1, 1);
  grid.OnKeyDown(GK_F13, false, false);
  ASSERT_EQ(grid.GetEditState(), 1);
  int key = GK_F9;
  grid.OnEndEditCell(grid.GetFocusCell().row, 1, "", &key);
  EXPECT_EQ(grid.GetEditState(), 0);
  EXPECT_EQ(grid.commands, std::vector<int>{53507});  // the form saves
  EXPECT_EQ(Count(), 4);
  EXPECT_EQ(Rows(grid), "A1 A2 AB B1 - - - -");
}

TEST_F(RowCycleTest, WholeTableListKeepsItsRange) {
  lookup.wholeTable = 1;
  keys.keys[0].prefix = "A";
  CBoundGrid grid;
  Bind(grid, 4);
  EXPECT_EQ(Rows(grid), "A1 A2 AB -");
  // A refill asked from a record lists the range from its start.
  grid.FillRowsFromTable(1, RecordOf("AB"), kFillPage);
  EXPECT_EQ(Rows(grid), "A1 A2 AB -");
  grid.SetFocusCell(1, 1);
  grid.OnKeyDown(GK_UP, false, false);  // row 1: the list stays
  EXPECT_EQ(Rows(grid), "A1 A2 AB -");
  grid.OnKeyDown(GK_END, true, false);
  EXPECT_EQ(Rows(grid), "A1 A2 AB -");
}

namespace {
RowGrid* g_grid = nullptr;
DATA4* g_table = nullptr;
// A BeforeAdd that ran a sub-screen: it appended a line itself, then refuses.
int AppendThenRefuse(CallbackCall&) {
  d4blank(g_table);
  f4assign(d4field(g_table, "CODE"), "A3");
  d4append(g_table);
  g_grid->SetRecordToShow(d4recNo(g_table));
  g_grid->changedTable = 1;
  return 0;
}
}  // namespace

TEST_F(RowCycleTest, RefusingBeforeAddAfterChangingTheTable) {
  RowGrid grid;
  g_grid = &grid;
  g_table = table;
  lookup.beforeAdd = &AppendThenRefuse;
  keys.keys[0].prefix = "A";
  Bind(grid, 6, true);
  grid.SetFocusCell(1, 1);
  grid.OnKeyDown(GK_F13, false, false);
  EXPECT_EQ(grid.GetEditState(), 0);
  // Refilled around what the module appended.
  EXPECT_EQ(Rows(grid), "A1 A2 A3 AB - -");
  g_grid = nullptr;
}

TEST_F(RowCycleTest, ScrollingWhileEditingStoresTheRow) {
  form.gridMode = 0;  // a document's lines while the document is edited
  form.mode = 2;
  RowGrid grid;
  Bind(grid, 6, true);
  grid.SetFocusCell(2, 1);
  grid.OnKeyDown(GK_F14, false, false);
  ASSERT_EQ(grid.GetEditState(), 2);
  f4assign(d4field(table, "NAME"), "scrolled");
  grid.OnVScroll(SB_LINEDOWN);  // the row stays while the bar moves
  EXPECT_EQ(grid.GetEditState(), 2);
  grid.OnVScroll(SB_ENDSCROLL);
  EXPECT_EQ(grid.GetEditState(), 0);
  d4go(table, RecordOf("A2"));
  EXPECT_EQ(std::string(f4str(d4field(table, "NAME"))), "scrolled  ");
  EXPECT_EQ(grid.changes, std::vector<int>{1});
}
