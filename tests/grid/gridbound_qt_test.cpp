// A grid-mode form's grid driven as a user would: lines added by typing,
// edited, deleted with and without confirmation, refused values, the row
// menu and the wheel; the table and the activity log afterwards.
#include "forms/screendef.h"
#include "grid/gridctrl_qt.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QWheelEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/filter.h"
#include "data/recordlock.h"
#include "forms/dataform_qt.h"
#include "grid/imagelist_qt.h"
#include "support/boxes.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/supervisor.h"
#include "support/tempdir.h"
#include "support/modalboxes_qt.h"

namespace {

class ScriptedBoxes : public qvtest::ModalBoxes {
 public:
  int decide(const MessageBoxRequest& r) override {
    numbers.push_back(r.number);
    texts.push_back(r.text);
    if (answer != 0) return answer;
    return r.buttons.empty() ? 0 : r.buttons[r.defaultButton < 0 ? 0 : r.defaultButton];
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::vector<int> numbers;
  std::vector<std::string> texts;
  int answer = 0;
};

using CancelLockWait = qvtest::NoLockWait;

// Refuses an 'X' with a box, as a one-character code check does.
int NoXOperation(CallbackCall& call) {
  if (call.text->empty() || (*call.text)[0] != 'X') return 1;
  ShowErrorBox(13);
  return 0;
}

// Refuses a name beginning with 'X'.
int NoXName(CallbackCall& call) { return !call.text->empty() && (*call.text)[0] == 'X' ? 0 : 1; }

// A grid-mode form on TSTITEM (CODE, NAME, AMOUNT).
class ItemForm : public CDataForm {
 public:
  explicit ItemForm(const std::string& data) {
    formDb.moduleCode = "ISTST";
    table = d4open(&formDb.cb4, (data + "/TSTITEM").c_str());
    i4open(table, nullptr);
    currentTable = table;
    SetKeyField(d4field(table, "CODE"));
  }
  void EnableAllTabPages() override { ++tabPagesEnabled; }
  DATA4* table = nullptr;
  int tabPagesEnabled = 0;
};

// Records the commands the grid sends its form; Edit puts the form into
// mode 2 and the save keeps it there, as a form resuming in its grid does.
class CommandGrid : public CGridCtrl {
 public:
  explicit CommandGrid(CDataForm* form) : CGridCtrl(form), owner(form) {}
  void SendFormCommand(int command) override {
    commands.push_back(command);
    if (command == kCmdEdit) owner->SetMode(2);
  }
  CDataForm* owner;
  std::vector<int> commands;
};

int g_esc_calls = 0;
int CountEsc(CallbackCall&) {
  ++g_esc_calls;
  return 1;
}

class GridFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    ASSERT_TRUE(install.ok());
    SetMessagePresenter(&boxes);
    SetLockWaitPresenter(&cancelWait);
    SetLanguageDir(lang.path().c_str());
    for (const char* name : {"IS.TXT", "LIB.TXT"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, lang.file(name));
    std::ofstream(lang.file("TSTITEM.SCN"), std::ios::binary)
        << "[General]\nConfirmToSave=N\n[Field]\nCODE,,,1,,,,,,Code\n";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    static const FIELD4INFO fields[] = {
        {"CODE", 'C', 6, 0, 0}, {"NAME", 'C', 20, 0, 0}, {"AMOUNT", 'N', 12, 2, 0}, {"OP", 'C', 1, 0, 0},
        {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* d = d4create(&cb, (install.data() + "/TSTITEM").c_str(), fields, tags);
    ASSERT_NE(d, nullptr);
    d4close(d);
    code4initUndo(&cb);

    // A clerk whose adds, edits and deletes are logged (unless the test
    // names other rights).
    qvtest::LogInWithRights("CLERK", clerkRights);
    form = std::make_unique<ItemForm>(install.data());
    ASSERT_TRUE(form->FirstUpdate());
    ASSERT_GE(form->LoadScreen("TSTITEM", nullptr, nullptr, nullptr, 1, 1), 0);
    form->gridMode = 1;
    form->resize(600, 400);
    const char* names[] = {"CODE", "NAME", "AMOUNT"};
    const char* captions[] = {"Code", "Name", ">Amount"};
    first = form->columns.size();
    for (int i = 0; i < 3; ++i) {
      auto desc = std::make_unique<FieldDesc>();
      desc->name = names[i];
      desc->field = d4field(form->table, names[i]);
      desc->type = i == 2 ? 'N' : 'C';
      desc->width = f4len(desc->field);
      desc->decimals = i == 2 ? 2 : 0;
      desc->displayLength = i == 1 ? -1 : desc->width;
      desc->editState = 1;
      desc->caption1 = captions[i];
      desc->page = kColumnPageBase;
      if (i == 1) desc->validate = &NoXName;
      form->columns.push_back(std::move(desc));
    }
    tag = d4tag(form->table, "CODE");
    keys.count = 1;
    keys.keys[0].tag = &tag;
    keys.keys[0].column = 1;
    lookup.table = &form->table;
    lookup.keys = &keys;
    lookup.form = form.get();
    lookup.firstColumn = static_cast<int>(first);
    lookup.columnCount = 3;
    lookup.rows = 8;
    lookup.clickToSave = 1;
    form->show();
    QApplication::setActiveWindow(form.get());
  }
  void TearDown() override {
    grid.reset();
    form.reset();
    SetLockWaitPresenter(nullptr);
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
  }

  // As the form's binding will do it.
  void Bind(std::unique_ptr<CGridCtrl> made = nullptr, bool formGrid = true) {
    grid = made != nullptr ? std::move(made) : std::make_unique<CGridCtrl>(form.get());
    grid->setGeometry(10, 10, 560, 300);
    if (formGrid)
      grid->AttachFormGrid(1, &lookup);
    else
      grid->AttachLookup(1, &lookup);
    grid->SetRowCount(lookup.rows);
    grid->SetColumnCount(lookup.columnCount + 1);
    grid->SetFixedRowCount(lookup.headerRows);
    grid->SetFixedColumnCount(1);
    grid->EnableSelection(true);
    grid->SetColumnWidth(0, 0);
    grid->FillRowsFromTable(1, 0, kFillFirst);
    grid->show();
    grid->setFocus();
    Settle();
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  static QWidget* Focus() { return QApplication::focusWidget(); }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = Focus();
    if (target == nullptr || (target != grid.get() && !grid->isAncestorOf(target))) target = grid.get();
    QTest::keyClick(target, key, mods);
    Settle();
  }
  // Types into the open editor and leaves it with Tab.
  void TypeCell(const char* text) {
    QWidget* editor = grid->EditorWindow();
    ASSERT_NE(editor, nullptr) << "no editor open for " << text;
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Tab);
    Settle();
  }
  std::vector<std::string> Codes() {
    std::vector<std::string> out;
    DATA4* t = form->table;
    for (int rc = d4top(t); rc == 0 && !d4eof(t); rc = d4skip(t, 1))
      if (!d4deleted(t)) out.push_back(TrimmedRight(f4str(d4field(t, "CODE"))));
    return out;
  }
  void AddItems(std::initializer_list<const char*> codes) {
    for (const char* code : codes) {
      d4blank(form->table);
      f4assign(d4field(form->table, "CODE"), code);
      f4assign(d4field(form->table, "NAME"), "Name");
      d4append(form->table);
    }
  }
  // The commands of the row menu when it shows (empty when none showed);
  // the menu is closed unchosen.
  std::vector<int>* WatchMenu() {
    menu_seen_.clear();
    QTimer::singleShot(50, [this] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* a : menu->actions()) menu_seen_.push_back(a->isEnabled() ? 1 : 0);
        menu->close();
      }
    });
    return &menu_seen_;
  }
  void Move(const QPoint& p, Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), grid->mapToGlobal(QPointF(p)), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(grid.get(), &move);
  }
  std::vector<int> LogEvents() {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    std::vector<int> out;
    if (DATA4* log = d4open(&cb, (install.secure() + "/ISLOG").c_str())) {
      FIELD4* mod = d4field(log, "MODULE");
      FIELD4* ev = d4field(log, "EVENT");
      for (int rc = d4top(log); rc == 0 && !d4eof(log); rc = d4skip(log, 1))
        if (mod && ev && std::string(f4str(mod)).rfind("ISTST", 0) == 0) out.push_back(atoi(f4str(ev)));
      d4close(log);
    }
    code4initUndo(&cb);
    return out;
  }

  const char* clerkRights = "YLLLYYY";  // access, add, edit, delete, print, cancel, approve
  qvtest::Installation install;
  qvtest::UserSession session;
  qvtest::TempDir lang;
  ScriptedBoxes boxes;
  CancelLockWait cancelWait;
  std::unique_ptr<ItemForm> form;
  std::unique_ptr<CGridCtrl> grid;
  size_t first = 0;
  TAG4* tag = nullptr;
  KeySet keys;
  LookupDesc lookup;
  std::vector<int> menu_seen_;
};

TEST_F(GridFormTest, LinesTypedEditedDeletedAndLogged) {
  Bind();
  Key(Qt::Key_A, Qt::AltModifier);
  ASSERT_EQ(grid->GetEditState(), 1);
  for (const char* line : {"A1|Apple|1", "B2|Banana|2", "C3|Cherry|1,234.5"}) {
    std::string s = line;
    size_t a = s.find('|'), b = s.rfind('|');
    TypeCell(s.substr(0, a).c_str());
    TypeCell(s.substr(a + 1, b - a - 1).c_str());
    TypeCell(s.substr(b + 1).c_str());
  }
  EXPECT_EQ(grid->GetEditState(), 1);
  // A refused value: the editor stays on the cell with the typed text.
  TypeCell("D4");
  TypeCell("Xylophone");
  ASSERT_NE(grid->EditorWindow(), nullptr);
  EXPECT_EQ(grid->GetFocusCell().col, 2);
  auto* edit = qobject_cast<QLineEdit*>(grid->EditorWindow());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text().trimmed(), "Xylophone");
  // Esc drops the unfinished line.
  QTest::keyClick(grid->EditorWindow(), Qt::Key_Escape);
  Settle();
  EXPECT_EQ(grid->GetEditState(), 0);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"A1", "B2", "C3"}));
  d4tagSelect(form->table, tag);
  ASSERT_EQ(d4seek(form->table, "C3"), 0);
  EXPECT_DOUBLE_EQ(f4double(d4field(form->table, "AMOUNT")), 1234.5);

  // Back to the first line; edit B2's name, F9 stores it.
  grid->setFocus();
  Key(Qt::Key_Home, Qt::ControlModifier);
  ASSERT_EQ(TrimmedRight(grid->GetItemText(2, 1)), "B2");
  grid->SetFocusCell(2, 1);
  grid->SetSelectedRange(2, 0, 2, 3);
  Key(Qt::Key_E, Qt::AltModifier);
  ASSERT_EQ(grid->GetEditState(), 2);
  QTest::keyClick(grid->EditorWindow(), Qt::Key_Tab);
  Settle();
  QWidget* nameEditor = grid->EditorWindow();
  ASSERT_NE(nameEditor, nullptr);
  qobject_cast<QLineEdit*>(nameEditor)->selectAll();
  QTest::keyClicks(nameEditor, "Blueberry");
  grid->RouteKey(GK_F9);
  Settle();
  d4tagSelect(form->table, tag);
  ASSERT_EQ(d4seek(form->table, "B2"), 0);
  EXPECT_EQ(TrimmedRight(f4str(d4field(form->table, "NAME"))), "Blueberry");
  grid->EscInGrid();

  // Delete A1: refused at the question, then confirmed.
  grid->setFocus();
  Key(Qt::Key_Home, Qt::ControlModifier);
  ASSERT_EQ(TrimmedRight(grid->GetItemText(1, 1)), "A1");
  grid->SetFocusCell(1, 1);
  boxes.answer = 0;
  Key(Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"A1", "B2", "C3"}));
  boxes.answer = kButtonOk;
  grid->SetFocusCell(1, 1);
  Key(Qt::Key_D, Qt::AltModifier);
  boxes.answer = 0;
  EXPECT_EQ(Codes(), (std::vector<std::string>{"B2", "C3"}));
  // One entry per stored change; none for the refused line or the refused delete.
  // The log keeps the event less 500.
  EXPECT_EQ(LogEvents(), (std::vector<int>{60, 60, 60, 61, 63}));
}

TEST_F(GridFormTest, ClicksMenuAndWheel) {
  form->gridMode = 0;  // a document's lines
  for (const char* code : {"A1", "B2"}) {
    d4blank(form->table);
    f4assign(d4field(form->table, "CODE"), code);
    d4append(form->table);
  }
  Bind();
  // Browse: a click selects the line and opens no editor.
  GridRect rect;
  ASSERT_TRUE(grid->GetCellRect(2, 2, &rect));
  QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.left + 3, rect.top + 3));
  Settle();
  EXPECT_EQ(grid->GetFocusCell().row, 2);
  EXPECT_EQ(grid->EditorWindow(), nullptr);
  EXPECT_EQ(grid->GetEditState(), 0);

  // No wheel while a line is added; a click under the new line stores it.
  form->gridMode = 1;
  grid->setFocus();
  Key(Qt::Key_A, Qt::AltModifier);
  ASSERT_EQ(grid->GetEditState(), 1);
  int row = grid->GetFocusCell().row;
  TypeCell("C3");
  TypeCell("Cherry");
  QWheelEvent wheel(QPointF(20, 40), grid->mapToGlobal(QPointF(20, 40)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid.get(), &wheel);
  Settle();
  EXPECT_EQ(grid->GetFocusCell().row, row);
  ASSERT_TRUE(grid->GetCellRect(row + 1, 1, &rect));
  QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.left + 3, rect.top + 3));
  Settle();
  EXPECT_EQ(Codes(), (std::vector<std::string>{"A1", "B2", "C3"}));
  EXPECT_EQ(grid->GetEditState(), 1);
}

// A clerk whose rights line gives no add right.
class GridFormWithoutAddTest : public GridFormTest {
 protected:
  GridFormWithoutAddTest() { clerkRights = "YNLLYYY"; }
};

TEST_F(GridFormWithoutAddTest, RowMenuGreysWhatTheRightsAndNoneForbid) {
  form->gridMode = 0;
  AddItems({"A1", "B2"});
  Bind();
  GridRect rect;
  ASSERT_TRUE(grid->GetCellRect(2, 2, &rect));
  QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.left + 3, rect.top + 3));
  Settle();
  ASSERT_EQ(grid->GetFocusCell().row, 2);

  // Add is greyed by the clerk's rights, delete by the list's "NONE".
  form->gridMode = 1;
  lookup.remove = &NoActionCallback;
  std::vector<int>* menu = WatchMenu();
  QTest::mouseClick(grid.get(), Qt::RightButton, Qt::NoModifier, QPoint(rect.left + 3, rect.top + 3));
  Settle();
  EXPECT_EQ(*menu, (std::vector<int>{0, 1, 0}));
  lookup.remove = nullptr;
}

// Alt+A on the lines of a clerk without the add right: the box that says
// so, and no row started or stored.
TEST_F(GridFormWithoutAddTest, AltAWithoutTheAddRightSaysSoAndStartsNoRow) {
  AddItems({"A1", "B2"});
  Bind();
  ASSERT_EQ(form->rights[kRightAdd], 0);
  grid->SetFocusCell(1, 1);
  boxes.numbers.clear();
  Key(Qt::Key_A, Qt::AltModifier);
  EXPECT_EQ(grid->GetEditState(), 0);
  EXPECT_EQ(boxes.numbers, std::vector<int>{1020});
  EXPECT_EQ(Codes(), (std::vector<std::string>{"A1", "B2"}));
}

}  // namespace

TEST_F(GridFormTest, DoubleClickEditsTheLine) {
  for (const char* code : {"A1", "B2"}) {
    d4blank(form->table);
    f4assign(d4field(form->table, "CODE"), code);
    f4assign(d4field(form->table, "NAME"), "Name");
    d4append(form->table);
  }
  Bind();
  GridRect rect;
  ASSERT_TRUE(grid->GetCellRect(2, 2, &rect));
  QTest::mouseDClick(grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.left + 3, rect.top + 3));
  Settle();
  EXPECT_EQ(grid->GetEditState(), 2);
  EXPECT_EQ(grid->GetFocusCell().row, 2);
  EXPECT_EQ(grid->GetFocusCell().col, 2);
  ASSERT_NE(grid->EditorWindow(), nullptr);
  QTest::keyClick(grid->EditorWindow(), Qt::Key_Escape);
  Settle();
  EXPECT_EQ(grid->GetEditState(), 0);
}

TEST_F(GridFormTest, EnteringTheLinesSavesTheHeaderFirst) {
  form->gridMode = 0;
  d4blank(form->table);
  f4assign(d4field(form->table, "CODE"), "A1");
  d4append(form->table);
  Bind();
  form->setFocus();
  Settle();
  // Locked out: the grid stays without focus cell and selection.
  form->RecordEdit();
  ASSERT_EQ(form->GetMode(), 2);
  form->activeGrid = -2;
  grid->SetFocusCell(-1, -1);
  grid->setFocus();
  Settle();
  EXPECT_FALSE(grid->IsValid(grid->GetFocusCell()));
  EXPECT_EQ(grid->GetEntryFlag(), 1);
  // Otherwise the header is saved before the first line.
  form->setFocus();
  Settle();
  form->activeGrid = -1;
  grid->setFocus();
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(form->gridToResume, grid->GridIndex());
  EXPECT_GE(form->activeGrid, 0);
}

TEST_F(GridFormTest, LookupListDrawsItsRowMarks) {
  AddItems({"A1"});
  Bind(nullptr, false);
  auto* marks = dynamic_cast<CImageList*>(grid->GetImageList());
  ASSERT_NE(marks, nullptr);
  ASSERT_EQ(marks->GetImageCount(), 2);
  EXPECT_EQ(marks->GetImageSize().cx, 16);
  auto darkPixels = [](const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (qAlpha(image.pixel(x, y)) > 0 && qGray(image.pixel(x, y)) < 80) ++n;
    return n;
  };
  const QImage chosen = marks->GetImage(kRowMarkChosen).toImage();
  const QImage open = marks->GetImage(kRowMarkNotChosen).toImage();
  // The tick inside the box marks a chosen row; the ground is transparent.
  EXPECT_GT(darkPixels(chosen, QRect(4, 4, 8, 8)), 5);
  EXPECT_EQ(darkPixels(open, QRect(4, 4, 8, 8)), 0);
  EXPECT_EQ(qAlpha(chosen.pixel(0, 0)), 0);
  // A row's mark is drawn at the left of its cell.
  grid->GetCell(1, 1)->SetImage(kRowMarkChosen);
  grid->GetCell(1, 2)->SetImage(kRowMarkNotChosen);
  GridRect rect1, rect2;
  ASSERT_TRUE(grid->GetCellRect(1, 1, &rect1));
  ASSERT_TRUE(grid->GetCellRect(1, 2, &rect2));
  const QImage shot = grid->grab().toImage();
  auto markArea = [](const GridRect& r) { return QRect(r.left, r.top, 16, r.Height()).adjusted(4, 2, -4, -2); };
  EXPECT_GT(darkPixels(shot, markArea(rect1)), 5);
  EXPECT_EQ(darkPixels(shot, markArea(rect2)), 0);

  // A form grid has no marks.
  Bind();
  EXPECT_EQ(grid->GetImageList(), nullptr);
}

TEST_F(GridFormTest, RightClickOnABrowsingDocumentEditsItFirst) {
  form->gridMode = 0;
  AddItems({"A1", "B2"});
  auto made = std::make_unique<CommandGrid>(form.get());
  CommandGrid* commands = made.get();
  Bind(std::move(made));
  ASSERT_EQ(form->GetMode(), 0);
  GridRect rect;
  ASSERT_TRUE(grid->GetCellRect(2, 2, &rect));
  std::vector<int> atMenu;
  QTimer::singleShot(40, [&] { atMenu = commands->commands; });
  std::vector<int>* menu = WatchMenu();
  QTest::mouseClick(grid.get(), Qt::RightButton, Qt::NoModifier, QPoint(rect.left + 3, rect.top + 3));
  Settle();
  // Edit, then the header saved with the return to this grid, then the menu.
  EXPECT_EQ(atMenu, (std::vector<int>{kCmdEdit, kCmdSaveResume}));
  EXPECT_EQ(menu->size(), 3u);
  EXPECT_EQ(form->gridToResume, grid->GridIndex());
  EXPECT_EQ(grid->GetFocusCell().row, 2);
  EXPECT_EQ(d4recNo(form->table), grid->RowRecord(2));
  form->SetMode(0);

  // A form that does not go into Edit shows no menu.
  form->editAllowed = 0;
  auto refusing = std::make_unique<CGridCtrl>(form.get());
  Bind(std::move(refusing));
  ASSERT_TRUE(grid->GetCellRect(1, 2, &rect));
  menu = WatchMenu();
  QTest::mouseClick(grid.get(), Qt::RightButton, Qt::NoModifier, QPoint(rect.left + 3, rect.top + 3));
  Settle();
  EXPECT_TRUE(menu->empty());
  EXPECT_EQ(form->GetMode(), 0);
}

// A clerk whose rights line gives no delete right.
class GridFormWithoutDeleteTest : public GridFormTest {
 protected:
  GridFormWithoutDeleteTest() { clerkRights = "YLLNYYY"; }
};

TEST_F(GridFormWithoutDeleteTest, ContextMenuKeyOpensTheRowMenu) {
  AddItems({"A1", "B2"});
  Bind();
  ASSERT_EQ(form->rights[kRightDelete], 0);
  grid->SetFocusCell(2, 1);
  grid->SetSelectedRange(2, 0, 2, 3);
  std::vector<int>* menu = WatchMenu();
  QTest::keyClick(grid.get(), Qt::Key_Menu);
  Settle();
  EXPECT_EQ(*menu, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(grid->GetFocusCell().row, 2);
  EXPECT_EQ(grid->GetEditState(), 0);
}

TEST_F(GridFormTest, HeaderDividersAndTitleTipsFollowTheRowCycle) {
  AddItems({"A1", "B2"});
  Bind();
  GridRect head, cell;
  ASSERT_TRUE(grid->GetCellRect(0, 1, &head));
  const QPoint divider(head.right - 1, head.top + 3);
  const QPoint inside(head.left + 8, head.top + 3);
  // The sizing cursor over a divider: browsing, in grid mode or a form in a mode.
  struct Case {
    int gridMode, mode, editState;
    bool sizing;
  } cases[] = {{1, 0, 0, true}, {0, 2, 0, true}, {0, 0, 0, false}, {1, 2, 2, false}};
  for (const Case& c : cases) {
    form->gridMode = c.gridMode;
    form->SetMode(c.mode);
    grid->SetEditState(c.editState);
    Move(inside);
    ASSERT_EQ(grid->GetMouseMode(), MOUSE_NOTHING);
    Move(divider);
    EXPECT_EQ(grid->GetMouseMode() == MOUSE_OVER_COL_DIVIDE, c.sizing) << c.gridMode << c.mode << c.editState;
    EXPECT_EQ(grid->cursor().shape() == Qt::SplitHCursor, c.sizing) << c.gridMode << c.mode << c.editState;
    // Leaving the divider with the button held gives the arrow back.
    Move(inside, Qt::LeftButton);
    EXPECT_EQ(grid->cursor().shape(), Qt::ArrowCursor);
  }
  grid->SetEditState(0);
  form->SetMode(0);
  form->gridMode = 1;

  // Title tips while browsing, from column 1, over data rows and the one header row.
  grid->SetColumnWidth(2, 12);
  ASSERT_TRUE(grid->GetCellRect(1, 2, &cell));
  Move(QPoint(cell.left + 4, cell.top + 3));
  EXPECT_TRUE(grid->TitleTip()->isVisible());
  grid->SetColumnWidth(1, 14);
  ASSERT_TRUE(grid->GetCellRect(0, 1, &head));
  Move(QPoint(head.left + 7, head.top + 3));
  EXPECT_TRUE(grid->TitleTip()->isVisible());
  grid->SetEditState(2);
  Move(QPoint(cell.left + 4, cell.top + 3));
  EXPECT_FALSE(grid->TitleTip()->isVisible());
  grid->SetEditState(0);
  grid->SetColumnWidth(1, 60);

  // A header clicked while a line is edited only takes the focus (which ends
  // the cell's editor): the line stays in its edit, no sorting, no sizing.
  grid->SetFocusCell(1, 1);
  grid->SetSelectedRange(1, 0, 1, 3);
  Key(Qt::Key_E, Qt::AltModifier);
  ASSERT_EQ(grid->GetEditState(), 2);
  QWidget* editor = grid->EditorWindow();
  ASSERT_NE(editor, nullptr);
  const CCellID before = grid->GetFocusCell();
  ASSERT_TRUE(grid->GetCellRect(0, 2, &head));
  QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(head.left + 8, head.top + 3));
  Settle();
  EXPECT_EQ(grid->GetEditState(), 2);
  EXPECT_EQ(grid->GetFocusCell(), before);
  EXPECT_EQ(grid->GetSelectedCellRange().minRow, 1);
  EXPECT_EQ(grid->GetMouseMode(), MOUSE_NOTHING);
  EXPECT_TRUE(grid->hasFocus() || grid->isAncestorOf(QApplication::focusWidget()));
  grid->EscInGrid();
}

TEST_F(GridFormTest, EscWithoutAnEscCallbackRestoresTheFormsFields) {
  AddItems({"A1"});
  Bind();
  ASSERT_FALSE(form->fields.empty());
  FieldDesc& code = *form->fields.front();
  for (bool withEsc : {false, true}) {
    g_esc_calls = 0;
    form->tabPagesEnabled = 0;
    lookup.esc = withEsc ? &CountEsc : nullptr;
    form->SetFieldsEditable(0);
    ASSERT_EQ(code.editState, 0);
    form->SetMode(2);
    grid->EscInGrid();
    EXPECT_EQ(form->GetMode(), 0);
    EXPECT_EQ(g_esc_calls, withEsc ? 1 : 0);
    EXPECT_EQ(form->tabPagesEnabled, withEsc ? 0 : 1);
    EXPECT_EQ(code.editState, withEsc ? 0 : code.screenEditState) << withEsc;
  }
  lookup.esc = nullptr;
}

// A one-place "!" cell whose check refuses: the editor stays on the cell
// with the typed text; the window hidden with it open asks nothing and
// opens nothing, and the editor is back on the text when the grid is; the
// window destroyed with it open goes quietly, with nothing stored.
TEST_F(GridFormTest, ARefusedOnePlaceCellSurvivesItsWindowGoing) {
  auto desc = std::make_unique<FieldDesc>();
  desc->name = "OP";
  desc->field = d4field(form->table, "OP");
  desc->width = 1;
  desc->displayLength = 1;
  desc->picture = "!";
  desc->editState = 1;
  desc->caption1 = "Op";
  desc->page = kColumnPageBase;
  desc->validate = &NoXOperation;
  form->columns.push_back(std::move(desc));
  lookup.columnCount = 4;
  Bind();
  Key(Qt::Key_A, Qt::AltModifier);
  ASSERT_EQ(grid->GetEditState(), 1);
  TypeCell("A1");
  TypeCell("Apple");
  TypeCell("1");
  ASSERT_EQ(grid->GetFocusCell().col, 4);
  auto refusedOpen = [&] {
    auto* edit = qobject_cast<QLineEdit*>(grid->EditorWindow());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(grid->GetFocusCell().col, 4);
    EXPECT_EQ(edit->text(), "X");
  };
  for (Qt::Key leave : {Qt::Key_Return, Qt::Key_Tab}) {
    boxes.numbers.clear();
    QTest::keyClicks(grid->EditorWindow(), "x");
    QTest::keyClick(grid->EditorWindow(), leave);
    Settle();
    EXPECT_EQ(boxes.numbers, std::vector<int>{13});
    refusedOpen();
    qobject_cast<QLineEdit*>(grid->EditorWindow())->clear();
  }
  QTest::keyClicks(grid->EditorWindow(), "x");
  QTest::keyClick(grid->EditorWindow(), Qt::Key_Return);
  Settle();

  boxes.numbers.clear();
  form->hide();
  Settle();
  EXPECT_TRUE(boxes.numbers.empty());
  EXPECT_EQ(grid->EditorWindow(), nullptr);
  EXPECT_EQ(grid->GetEditState(), 1);
  form->show();
  QApplication::setActiveWindow(form.get());
  grid->setFocus();
  Settle();
  refusedOpen();
  EXPECT_TRUE(boxes.numbers.empty());

  grid.release();  // the form's child: it goes with the form
  form.reset();
  Settle();
  EXPECT_TRUE(boxes.numbers.empty());
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (install.data() + "/TSTITEM").c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d4recCount(d), 0);
  d4close(d);
  code4initUndo(&cb);
}

TEST_F(GridFormTest, FormGridCellsDrawAtMost14PixelsHigh) {
  for (bool formGrid : {true, false}) {
    auto made = std::make_unique<CGridCtrl>(form.get());
    QFont big = made->font();
    big.setPointSize(16);  // more than 14 pixels, given in points
    made->setFont(big);
    ASSERT_GT(QFontInfo(big).pixelSize(), 14);
    Bind(std::move(made), formGrid);
    for (int i = 0; i < 4; ++i) {
      const LOGFONT* f = grid->GetDefaultCell(i & 1, i & 2)->GetFont();
      ASSERT_NE(f, nullptr);
      if (formGrid)
        EXPECT_EQ(f->lfHeight, 14) << i;
      else
        EXPECT_NE(f->lfHeight, 14) << i;
    }
    const QFont drawn = QFontFromLogFont(grid->GetDefaultCell(false, false)->GetFont(), grid->font());
    EXPECT_EQ(QFontInfo(drawn).pixelSize() <= 14, formGrid);
  }
}

namespace {

// The user's keys as the window system gives them: to the form's window,
// which hands them to its focus widget.
class GridKeysTest : public GridFormTest {
 protected:
  void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(form->windowHandle(), key, mods);
    Settle();
  }
  void Typed(const char* text) {
    for (const char* p = text; *p != 0; ++p) QTest::keyClick(form->windowHandle(), *p);
    Settle();
  }
  // What the open editor holds is selected and deleted, the text typed, Tab.
  void Retype(const char* text) {
    ASSERT_NE(grid->EditorWindow(), nullptr) << "no editor open for " << text;
    Press(Qt::Key_A, Qt::ControlModifier);
    Press(Qt::Key_Backspace);
    Typed(text);
    Press(Qt::Key_Tab);
  }
  double StoredAmount(const char* code) {
    d4tagSelect(form->table, tag);
    if (d4seek(form->table, code) != 0) return -1;
    return f4double(d4field(form->table, "AMOUNT"));
  }
};

// The HotKey events: the key the form holds and the line in the buffer.
std::vector<std::string> g_hotKeys;
int RecordHotKey(CallbackCall& call) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  if (form == nullptr) return 0;
  g_hotKeys.push_back(std::to_string(form->lastKey) + " " + TrimmedRight(f4str(d4field(form->currentTable, "CODE"))));
  return 0;
}

// F7 on a browsing line reaches the screen's HotKey event with that line in
// the buffer; keys the grid uses itself do not, nor F7 that ends a cell's
// editor (it is the cell's), nor any key when the screen says NONE.
TEST_F(GridKeysTest, AKeyTheGridHasNoUseForGoesToTheHotKeyEvent) {
  AddItems({"A1", "B2", "C3"});
  g_hotKeys.clear();
  lookup.hotKey = &RecordHotKey;
  Bind();
  grid->SetFocusCell(2, 1);
  Press(Qt::Key_F7);
  EXPECT_EQ(g_hotKeys, (std::vector<std::string>{"118 B2"}));
  Press(Qt::Key_Down);
  Press(Qt::Key_End);
  EXPECT_EQ(g_hotKeys.size(), 1u);
  grid->SetFocusCell(3, 1);
  Press(Qt::Key_F7);
  EXPECT_EQ(g_hotKeys, (std::vector<std::string>{"118 B2", "118 C3"}));

  grid->SetFocusCell(1, 1);
  Press(Qt::Key_E, Qt::AltModifier);
  ASSERT_EQ(grid->GetEditState(), 2);
  ASSERT_NE(grid->EditorWindow(), nullptr);
  Press(Qt::Key_F7);
  EXPECT_EQ(g_hotKeys.size(), 2u);
  grid->EscInGrid();
  Settle();

  lookup.hotKey = &NoActionCallback;
  grid->setFocus();
  grid->SetFocusCell(1, 1);
  Press(Qt::Key_F7);
  EXPECT_EQ(g_hotKeys.size(), 2u);
}

// Esc leaves the entry of the form's lines whether or not a row has the
// focus: a grid with no row to stand on does what one with rows does.
TEST_F(GridKeysTest, EscLeavesTheLinesWithOrWithoutARowToStandOn) {
  AddItems({"A1"});
  Bind();
  lookup.esc = &CountEsc;
  for (bool onARow : {true, false}) {
    SCOPED_TRACE(onARow ? "on a row" : "no row to stand on");
    g_esc_calls = 0;
    form->SetMode(2);
    grid->setFocus();
    Settle();
    grid->SetFocusCell(onARow ? 1 : -1, onARow ? 1 : -1);
    Press(Qt::Key_Escape);
    EXPECT_EQ(form->GetMode(), 0);
    EXPECT_EQ(g_esc_calls, 1);
    if (form->GetMode() != 0) grid->EscInGrid();
  }
  lookup.esc = nullptr;
}

// A number typed over a select-all and Backspace is the number typed, to
// the satang, in a new line and in a line edited; a fresh cell takes it too.
TEST_F(GridKeysTest, NumberTypedAfterSelectAllAndBackspace) {
  AddItems({"E1"});
  d4tagSelect(form->table, tag);
  ASSERT_EQ(d4seek(form->table, "E1"), 0);
  f4assignDouble(d4field(form->table, "AMOUNT"), 25.5);
  d4write(form->table, d4recNo(form->table), 0);
  Bind();
  const struct {
    const char* code;
    const char* typed;
    double stored;
  } cases[] = {{"N1", "1000", 1000}, {"N2", "1000.00", 1000}, {"N3", "1234.56", 1234.56}, {"N4", ".5", 0.5},
               {"N5", "-12.3", -12.3}, {"N6", "7.05", 7.05},     {"N7", "0", 0}};
  Press(Qt::Key_A, Qt::AltModifier);
  ASSERT_EQ(grid->GetEditState(), 1);
  for (const auto& c : cases) {
    Retype(c.code);
    Retype("Name");
    Retype(c.typed);
  }
  ASSERT_NE(grid->EditorWindow(), nullptr);
  QTest::keyClick(grid->EditorWindow(), Qt::Key_Escape);
  Settle();
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(StoredAmount(c.code), c.stored) << c.code << " " << c.typed;

  // A fresh cell, typed straight away.
  Press(Qt::Key_A, Qt::AltModifier);
  Typed("F1");
  Press(Qt::Key_Tab);
  Typed("Name");
  Press(Qt::Key_Tab);
  Typed("1000");
  Press(Qt::Key_Tab);
  Press(Qt::Key_Escape);
  EXPECT_DOUBLE_EQ(StoredAmount("F1"), 1000);

  // The amount of a stored line, edited.
  grid->setFocus();
  Press(Qt::Key_Home, Qt::ControlModifier);
  ASSERT_EQ(TrimmedRight(grid->GetItemText(1, 1)), "E1");
  grid->SetFocusCell(1, 3);
  grid->SetSelectedRange(1, 0, 1, 3);
  Press(Qt::Key_E, Qt::AltModifier);
  ASSERT_EQ(grid->GetEditState(), 2);
  Press(Qt::Key_Tab);
  Press(Qt::Key_Tab);
  ASSERT_EQ(grid->GetFocusCell().col, 3);
  ASSERT_NE(grid->EditorWindow(), nullptr);
  Press(Qt::Key_A, Qt::ControlModifier);
  Press(Qt::Key_Backspace);
  Typed("1000");
  Press(Qt::Key_Tab);
  Press(Qt::Key_Escape);
  EXPECT_DOUBLE_EQ(StoredAmount("E1"), 1000);
}

}  // namespace

namespace {

int g_before_add_answer = 0;
int g_before_edit_answer = 0;
std::vector<long> g_before_edit_lines;
int AnswerBeforeAdd(CallbackCall&) { return g_before_add_answer; }
int AnswerBeforeEdit(CallbackCall& call) {
  g_before_edit_lines.push_back(call.line);
  return g_before_edit_answer;
}

// A line's delete asks the edit hook first, also right after the add or
// edit hook refused a line; when the hook refuses, the line stays.
TEST_F(GridKeysTest, DeleteAsksTheEditHookAfterARefusedAddOrEdit) {
  AddItems({"A1", "B2"});
  lookup.beforeAdd = &AnswerBeforeAdd;
  lookup.beforeEdit = &AnswerBeforeEdit;
  const struct {
    Qt::Key refused;  // the row command whose hook says no first
    int editAnswer;   // the edit hook's answer to the delete
    std::vector<std::string> left;
  } cases[] = {{Qt::Key_A, 0, {"A1", "B2"}}, {Qt::Key_E, 0, {"A1", "B2"}}, {Qt::Key_A, 1, {"B2"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.refused == Qt::Key_A ? "add" : "edit") << " " << c.editAnswer);
    Bind();
    grid->SetFocusCell(1, 1);
    grid->SetSelectedRange(1, 0, 1, 3);
    g_before_add_answer = 0;
    g_before_edit_answer = 0;
    Press(c.refused, Qt::AltModifier);
    ASSERT_EQ(grid->GetEditState(), 0);
    g_before_edit_lines.clear();
    g_before_edit_answer = c.editAnswer;
    grid->setFocus();
    grid->SetFocusCell(1, 1);
    grid->SetSelectedRange(1, 0, 1, 3);
    boxes.answer = kButtonOk;
    Press(Qt::Key_D, Qt::AltModifier);
    boxes.answer = 0;
    EXPECT_EQ(g_before_edit_lines.size(), 1u);
    EXPECT_EQ(Codes(), c.left);
  }
  lookup.beforeAdd = nullptr;
  lookup.beforeEdit = nullptr;
}

}  // namespace
