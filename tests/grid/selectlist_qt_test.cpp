// Select lists opened from a field as a user would: at the typed value,
// picked with Enter, left with Esc; the form's own record untouched.
#include "grid/selectlist_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <array>
#include <cstring>
#include <functional>

#include "forms/codetable.h"
#include "forms/fieldedit_qt.h"
#include "forms/form_fixture.h"
#include "forms/smalldlg_qt.h"
#include "grid/findbox_qt.h"
#include "grid/gridctrl_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/uitext_qt.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/supervisor.h"

namespace {

using formtest::FormFixture;

DATA4* g_added_to = nullptr;
// Add of a list: appends customer "NEW1" and leaves the table on it.
int AddCustomer(CallbackCall& call) {
  d4blank(g_added_to);
  f4assign(d4field(g_added_to, "CODE"), "NEW1");
  f4assign(d4field(g_added_to, "NAME"), "New one");
  d4append(g_added_to);
  return 0;
}
const CallbackEntry kListEvents[] = {{"cust_add", &AddCustomer}, {nullptr, nullptr}};

class SelectListTest : public FormFixture {
 protected:
  void SetUp() override {
    qvtest::app();
    InstallBuiltInResources();
    FormFixture::SetUp();
    static const FIELD4INFO fields[] = {{"TABTYP", 'C', 2, 0, 0},  {"TYPCOD", 'C', 4, 0, 0},
                                        {"TYPDES", 'C', 50, 0, 0}, {"TYPDES2", 'C', 50, 0, 0},
                                        {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"ISTAB1", "TABTYP+TYPCOD", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    db.ISTAB_data = d4create(&db.cb4, dir.file("ISTAB.DBF").c_str(), fields, tags);
    ASSERT_NE(db.ISTAB_data, nullptr);
    d4aliasSet(db.ISTAB_data, "ISTAB");
    for (auto [type, code, name] : {std::tuple{"21", "L1", "Store"}, {"50", "D100", "Sales"},
                                    {"50", "D200", "Accounts"}, {"50", "D300", "Stock"}, {"60", "A1", "Other"}}) {
      d4blank(db.ISTAB_data);
      f4assign(d4field(db.ISTAB_data, "TABTYP"), type);
      f4assign(d4field(db.ISTAB_data, "TYPCOD"), code);
      f4assign(d4field(db.ISTAB_data, "TYPDES2"), name);
      ASSERT_EQ(d4append(db.ISTAB_data), 0);
    }
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/RIVOZUVE.LU",
                               dir.file("RIVOZUVE.LU"));
    // Test sections after the shipped ones.
    std::ofstream(dir.file("RIVOZUVE.LU"), std::ios::binary | std::ios::app)
        << "[CUSTLIST]\r\nControl=CUST\r\nTag=CODE,,1\r\nAdd=cust_add\r\nField\r\nCode,CODE,0\r\nName,NAME,20\r\n"
           "[CUSTTWO]\r\nControl=CUST\r\nTag=CODE,,1,,,NAME,,2\r\nField\r\nCode,CODE,0\r\nName,NAME,20\r\n"
           "[CUSTRIGHTS]\r\nControl=CUST\r\nTag=CODE,,1\r\nAdd=cust_add\r\nEdit=cust_add\r\nAddEditModule=ARMAS\r\n"
           "Field\r\nCode,CODE,0\r\nName,NAME,20\r\n";
    g_added_to = cust;
    form.callbacks = kListEvents;
    desc.name = "DEPT";
    desc.width = 4;
    desc.controlId = 510;
    for (const char* c : {"C1", "C2", "C3"}) AddCustomer(c, "Name", "T1");
  }
  void TearDown() override {
    form.warnings.clear();
    desc.lookup.reset();
    FormFixture::TearDown();
  }

  // Runs the callback with what the user does once the list is up.
  int Run(ScreenCallback list, std::string* text, std::function<void(CSelectListDlg&)> user) {
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<CSelectListDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr) {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<CSelectListDlg*>(w); d && d->isVisible()) dlg = d;
      }
      ASSERT_NE(dlg, nullptr);
      QCoreApplication::processEvents();
      user(*dlg);
    });
    CallbackCall call;
    call.text = text;
    call.form = &form;
    call.desc = &desc;
    return list(call);
  }
  static void Key(CSelectListDlg& dlg, Qt::Key key) {
    QTest::keyClick(dlg.Grid(), key);
    QCoreApplication::processEvents();
  }
  static std::string FocusCode(CSelectListDlg& dlg) {
    return dlg.Grid()->GetItemText(dlg.Grid()->GetFocusCell().row, 1);
  }
  // A select list on the form's own table.
  static int CustomerList(CallbackCall& call) {
    LookupDesc* lookup = call.form->LoadLookup("CUSTLIST", *call.desc, 1);
    if (lookup == nullptr) return 0;
    CSelectListDlg list(nullptr);
    list.Setup(lookup, call.desc, call.text, 6);
    return list.exec() == 1 ? 1 : 0;
  }

  FieldDesc desc;
};

TEST_F(SelectListTest, DepartmentsOpenAtTheTypedKeyAndEnterTakesTheRow) {
  struct Case {
    const char* typed;
    const char* opensAt;
    const char* taken;  // after Down and Enter; null: Esc
  } cases[] = {
      {"D200", "D200", "D300"},
      {"D15", "D200", "D300"},  // absent: the next key within the prefix
      {"ZZZ", "D100", "D200"},  // past the range: from its start
      {"", "D100", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string text = c.typed;
    std::string seen;
    int rows = 0;
    bool searchShown = false;
    const int answer = Run(&DepartmentSelectList, &text, [&](CSelectListDlg& dlg) {
      seen = FocusCode(dlg);
      rows = dlg.Grid()->GetRowCount();
      searchShown = !dlg.Control(53524)->isHidden();
      if (c.taken == nullptr) {
        Key(dlg, Qt::Key_Escape);
        return;
      }
      Key(dlg, Qt::Key_Down);
      Key(dlg, Qt::Key_Return);
    });
    EXPECT_EQ(seen.substr(0, 4), c.opensAt);
    EXPECT_EQ(rows, 4);  // three departments and the header: the whole range
    EXPECT_TRUE(searchShown);
    if (c.taken == nullptr) {
      EXPECT_EQ(answer, 0);
      EXPECT_EQ(text, c.typed);
    } else {
      EXPECT_EQ(answer, 1);
      EXPECT_EQ(text, c.taken);
    }
  }
}

// Typing in the list opens its find box under the key column with the
// first character; the rest typed there and Enter move the list to the key,
// and Enter in the list takes it.
TEST_F(SelectListTest, TypingInTheListFindsTheKey) {
  RegisterGridFindBox();
  std::string text;
  std::string atFind;
  const int answer = Run(&DepartmentSelectList, &text, [&](CSelectListDlg& dlg) {
    std::function<void(int)> typeInBox = [&](int tries) {
      CInputBoxDlg* box = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<CInputBoxDlg*>(w); b && b->isVisible()) box = b;
      if (box == nullptr) {
        if (tries > 0) QTimer::singleShot(10, [&typeInBox, tries] { typeInBox(tries - 1); });
        else ADD_FAILURE() << "no find box";
        return;
      }
      box->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(box));
      QTest::qWait(20);  // the user reads the box before typing
      QTest::keyClicks(box->Editor(), "300");
      QTest::keyClick(box->Editor(), Qt::Key_Return);
    };
    QTimer::singleShot(0, [&typeInBox] { typeInBox(100); });
    QTest::keyClicks(dlg.Grid(), "D");
    QCoreApplication::processEvents();
    atFind = FocusCode(dlg);
    Key(dlg, Qt::Key_Return);
  });
  SetGridFindBoxHook(nullptr);
  EXPECT_EQ(atFind.substr(0, 4), "D300");
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(text, "D300");
}

// A field's list opens just below the field, five pixels to its left; a
// field near the bottom of the main window gets it above instead.
TEST_F(SelectListTest, ListOpensBelowTheFieldOrAboveNearTheBottom) {
  QMainWindow main;
  auto* client = new QWidget;
  main.setCentralWidget(client);
  main.setGeometry(100, 80, 800, 600);
  auto* field = new QLineEdit(client);
  main.show();
  QCoreApplication::processEvents();
  desc.control = field;
  for (int fieldY : {100, client->height() - 40}) {
    SCOPED_TRACE(fieldY);
    field->setGeometry(50, fieldY, 120, 22);
    QCoreApplication::processEvents();
    const QRect at(field->mapToGlobal(QPoint(0, 0)), field->size());
    QRect shown;
    std::string text = "D100";
    int spare = -1;
    Run(&DepartmentSelectList, &text, [&](CSelectListDlg& dlg) {
      shown = dlg.frameGeometry();  // the window as placed, frame and all
      // Three departments: the grid is as high as its rows, no more.
      spare = dlg.Grid()->GetClientRect().Height() - dlg.Grid()->GetVirtualHeight();
      Key(dlg, Qt::Key_Escape);
    });
    EXPECT_EQ(spare, 0);
    EXPECT_EQ(shown.left(), at.left() - 5);
    if (fieldY == 100)
      EXPECT_EQ(shown.top(), at.bottom() + 1);
    else
      EXPECT_EQ(shown.bottom(), at.top() - 1);
  }
  desc.control = nullptr;
}

// A list's title from the lookup library (code page 874, as installed)
// shows as Thai; a list longer than the screen stays on it: it shows the
// rows that fit, pages on to its last record, and OK and Cancel stay in
// view.
TEST_F(SelectListTest, ThaiTitleAndAListTallerThanTheScreenStaysOnIt) {
  std::ofstream(dir.file("RIVOZUVE.LU"), std::ios::binary | std::ios::app)
      << "[CUSTTHAI]\r\nControl=CUST\r\nTag=CODE,,1\r\nTitle=" << ToCp874(QStringLiteral("สมุดรายวัน"))
      << "\r\nField\r\nCode,CODE,0\r\nName,NAME,20\r\n";
  for (int i = 10; i < 90; ++i) AddCustomer(("K" + std::to_string(i)).c_str(), "Name", "T1");
  QMainWindow main;
  auto* client = new QWidget;
  main.setCentralWidget(client);
  main.setGeometry(100, 80, 800, 600);
  auto* field = new QLineEdit(client);
  field->setGeometry(50, 100, 120, 22);
  main.show();
  QCoreApplication::processEvents();
  desc.control = field;
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QString title;
  QRect shown;
  std::vector<std::pair<int, QRect>> buttons;
  int rows = 0, lastShown = 0, virtualHeight = 0, clientHeight = 0;
  std::string lastCode;
  std::string text;
  auto list = [](CallbackCall& call) {
    LookupDesc* lookup = call.form->LoadLookup("CUSTTHAI", *call.desc, 1);
    if (lookup == nullptr) return 0;
    CSelectListDlg dlg(nullptr);
    dlg.Setup(lookup, call.desc, call.text, 6);
    return dlg.exec() == 1 ? 1 : 0;
  };
  Run(list, &text, [&](CSelectListDlg& dlg) {
    title = dlg.windowTitle();
    shown = dlg.frameGeometry();
    for (int id : {1, 2})
      if (QWidget* b = dlg.Control(id); b != nullptr && b->isVisible()) buttons.emplace_back(id, b->geometry());
    rows = dlg.Grid()->GetRowCount();
    virtualHeight = dlg.Grid()->GetVirtualHeight();
    clientHeight = dlg.Grid()->GetClientRect().Height();
    for (int i = 0; i < 90; ++i) QTest::keyClick(dlg.Grid(), Qt::Key_Down);
    QCoreApplication::processEvents();
    lastShown = dlg.Grid()->GetFocusCell().row;
    for (int r = 1; r < dlg.Grid()->GetRowCount(); ++r)
      if (dlg.Grid()->RowRecord(r) > 0) lastCode = dlg.Grid()->GetItemText(r, 1);
    GridRect cell;
    EXPECT_TRUE(dlg.Grid()->GetCellRect(lastShown, 1, &cell));
    EXPECT_LE(cell.bottom, dlg.Grid()->GetClientRect().bottom);  // in view
    for (auto& [id, at] : buttons) EXPECT_TRUE(dlg.rect().contains(at)) << id;
    Key(dlg, Qt::Key_Escape);
  });
  desc.control = nullptr;
  EXPECT_EQ(title, QStringLiteral("สมุดรายวัน"));
  EXPECT_TRUE(screen.contains(shown)) << "list " << shown.top() << ".." << shown.bottom() << " screen " << screen.top()
                                      << ".." << screen.bottom();
  EXPECT_EQ(buttons.size(), 2u);
  // A page of the rows that fit, no more; paging reaches the last record.
  EXPECT_LT(rows, 84);
  EXPECT_LE(virtualHeight, clientHeight);
  EXPECT_EQ(lastShown, rows - 1);
  EXPECT_EQ(lastCode.substr(0, 3), "K89");  // the last record, shown
}

TEST_F(SelectListTest, OwnTableKeepsTheUnsavedRecord) {
  d4go(cust, 2);
  f4assign(d4field(cust, "NAME"), "Typed, not saved");
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    std::string text = "C1";
    const int answer = Run(&CustomerList, &text, [&](CSelectListDlg& dlg) {
      Key(dlg, Qt::Key_Down);
      Key(dlg, ok ? Qt::Key_Return : Qt::Key_Escape);
    });
    EXPECT_EQ(answer, ok ? 1 : 0);
    EXPECT_EQ(text, ok ? "C2    " : "C1");
    EXPECT_EQ(d4recNo(cust), 2);
    EXPECT_EQ(FieldText(cust, "NAME"), "Typed, not saved");
    EXPECT_EQ(d4tagSelected(cust), nullptr);
  }
}

TEST_F(SelectListTest, AddAnsweringZeroChoosesTheNewRecord) {
  form.currentTable = line;  // the customers are not the form's own table here
  std::string text;
  const int answer = Run(&CustomerList, &text, [&](CSelectListDlg& dlg) {
    QPushButton* add = dlg.ControlAs<QPushButton>(53525);
    ASSERT_TRUE(add != nullptr && !add->isHidden());
    QTest::mouseClick(add, Qt::LeftButton);
    QCoreApplication::processEvents();
  });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(text, "NEW1  ");
}

// Add and Edit of a list naming a module follow the logged-in user's add
// and edit rights of that module: a 0 greys the button, and its key does
// nothing either. Each user's one rights line is for ARMAS alone, so a list
// that read another module's rights would grey both.
TEST_F(SelectListTest, AddAndEditGreyedByTheModulesRights) {
  qvtest::Installation install;
  ASSERT_TRUE(install.ok());
  qvtest::UserSession session;
  form.currentTable = line;
  struct Case {
    const char* user;
    const char* letters;  // access, add, edit, delete, print, cancel, approve
    bool add, edit;
  } cases[] = {{"NOADD", "YNYYYYY", false, true}, {"NOEDIT", "YYNYYYY", true, false}, {"LOGGED", "YLLYYYY", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    qvtest::AddUser({c.user});
    qvtest::AddRights("ARMAS", c.user, c.letters);
    qvtest::LogInUser(c.user);
    const long before = d4recCount(cust);
    LookupDesc* lookup = form.LoadLookup("CUSTRIGHTS", desc, 1);
    ASSERT_NE(lookup, nullptr);
    CSelectListDlg list(nullptr);
    list.Setup(lookup, &desc, nullptr, 6);
    QTimer::singleShot(0, [&] {
      EXPECT_EQ(list.Control(53525)->isEnabled(), c.add);
      EXPECT_EQ(list.Control(53526)->isEnabled(), c.edit);
      QTest::keyClick(list.Grid(), Qt::Key_F13);  // Add by key
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
      if (list.isVisible()) QTest::keyClick(list.Grid(), Qt::Key_Escape);
    });
    list.exec();
    EXPECT_EQ(d4recCount(cust), before + (c.add ? 1 : 0));
    desc.lookup.reset();
  }
}

TEST_F(SelectListTest, MissingTableOrSectionSaysSoAndChoosesNothing) {
  std::string text = "X";
  CallbackCall call;
  call.text = &text;
  call.form = &form;
  call.desc = &desc;
  // The department list without its table open.
  d4close(db.ISTAB_data);
  db.ISTAB_data = nullptr;
  EXPECT_EQ(DepartmentSelectList(call), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find("ISTAB"), std::string::npos);
  EXPECT_EQ(text, "X");
}

}  // namespace

namespace {

TEST_F(SelectListTest, MultiSelectTakesThreeAndRefusesTheFourth) {
  AddCustomer("C4", "Name", "T1");
  form.currentTable = line;
  LookupDesc* lookup = form.LoadLookup("CUSTLIST", desc, 1);
  ASSERT_NE(lookup, nullptr);
  char items[3 * 8];
  CMultiSelectDlg dlg(nullptr);
  dlg.Setup(lookup, nullptr, items, 8, 3, 0);
  QTimer::singleShot(0, [&] {
    auto enter = [&] {
      QTest::keyClick(dlg.Grid(), Qt::Key_Return);
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
    };
    for (int i = 0; i < 4; ++i) enter();
    EXPECT_EQ(dlg.ItemCount(), 3);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Max items was selected!");
    EXPECT_EQ(dlg.ControlAs<QLineEdit>(28537)->text(), "      3");
    EXPECT_TRUE(dlg.Control(53540)->isHidden());  // no Select All
    QTest::keyClick(dlg.Grid(), Qt::Key_F5);
  });
  EXPECT_EQ(dlg.exec(), 1);
  ASSERT_EQ(dlg.ItemCount(), 3);
  std::vector<std::string> codes;
  for (int i = 0; i < 3; ++i) {
    d4go(cust, dlg.ItemRecord(i));
    codes.push_back(FieldText(cust, "CODE"));
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"C1", "C2", "C3"}));
}

// A multi-selection over a lookup with a title is shown, with its title,
// and its rows can be picked.
TEST_F(SelectListTest, MultiSelectWithATitleIsShown) {
  std::ofstream(dir.file("RIVOZUVE.LU"), std::ios::binary | std::ios::app)
      << "[CUSTTITLED]\r\nControl=CUST\r\nTag=CODE,,1\r\nTitle=Customers\r\nField\r\nCode,CODE,0\r\n";
  form.currentTable = line;
  LookupDesc* lookup = form.LoadLookup("CUSTTITLED", desc, 1);
  ASSERT_NE(lookup, nullptr);
  char items[3 * 8];
  CMultiSelectDlg dlg(nullptr);
  dlg.Setup(lookup, nullptr, items, 8, 3, 0);
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.windowTitle(), "Customers");
    QTest::keyClick(dlg.Grid(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QTest::mouseClick(dlg.Control(1), Qt::LeftButton);
  });
  EXPECT_EQ(dlg.exec(), 1);
  EXPECT_EQ(dlg.ItemCount(), 1);
}

// A long range pages through a window of rows; the dialog made taller shows
// as many more rows as fit, from the same first record, and its buttons
// keep their place at its bottom.
TEST_F(SelectListTest, PagedListShowsTheRowsThatFitWhenResized) {
  for (int i = 10; i < 130; ++i) AddCustomer(("K" + std::to_string(i)).c_str(), "Name", "T1");
  form.currentTable = line;
  LookupDesc* lookup = form.LoadLookup("CUSTLIST", desc, 1);
  ASSERT_NE(lookup, nullptr);
  lookup->rows = 8;
  CSelectListDlg list(nullptr);
  list.Setup(lookup, &desc, nullptr, 6);
  QTimer::singleShot(0, [&] {
    CGridCtrl* grid = list.Grid();
    ASSERT_EQ(lookup->wholeTable, 2);
    ASSERT_GT(lookup->rowHeight, 0);
    const int rowsBefore = grid->GetRowCount();
    const std::string first = grid->GetItemText(1, 1);
    const int okTop = list.Control(1)->y();
    const int gridHeight = grid->height();
    list.resize(list.width(), list.height() + 4 * lookup->rowHeight + 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->height(), gridHeight + 4 * lookup->rowHeight + 2);
    EXPECT_EQ(list.Control(1)->y(), okTop + 4 * lookup->rowHeight + 2);
    EXPECT_EQ(grid->GetRowCount(), rowsBefore + 4);
    EXPECT_EQ(lookup->rows, rowsBefore + 4 - 1);
    EXPECT_EQ(grid->GetItemText(1, 1), first);
    EXPECT_NE(grid->RowRecord(grid->GetRowCount() - 1), 0);  // the new rows are filled
    QTest::keyClick(grid, Qt::Key_Escape);
  });
  list.exec();
}

// The multi-selection opens where its lookup says, over the main window or
// the active view, and a second opening takes the rectangle the first one
// was left at.
TEST_F(SelectListTest, MultiSelectPlacementAndRememberedRectangle) {
  form.currentTable = line;
  QMainWindow main;
  auto* area = new QMdiArea;
  main.setCentralWidget(area);
  main.setGeometry(100, 80, 900, 600);
  auto* doc = new QWidget;
  QMdiSubWindow* child = area->addSubWindow(doc);
  child->setGeometry(50, 40, 500, 400);
  main.show();
  child->show();
  area->setActiveSubWindow(child);
  QCoreApplication::processEvents();
  const QRect client(area->mapToGlobal(QPoint(0, 0)), area->size());
  const QRect view(doc->mapToGlobal(QPoint(0, 0)), doc->size());
  struct Case {
    std::array<int, 3> control;  // vertical, horizontal, width
    std::function<QRect(QSize)> expected;
  } cases[] = {
      {{-2, -2, 400}, [&](QSize s) { return QRect(client.center().x() - 200, client.center().y() - s.height() / 2, 400, s.height()); }},
      {{0, -1, 380}, [&](QSize s) { return QRect(view.center().x() - 190, view.center().y() - s.height() / 2, 380, s.height()); }},
      {{10, 20, 0}, [&](QSize s) { return QRect(view.left() + 20, view.top() + 10, std::min(787, client.width() - 20), s.height()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.control[0]) + "," + std::to_string(c.control[1]) + "," + std::to_string(c.control[2]));
    desc.lookup.reset();
    LookupDesc* lookup = form.LoadLookup("CUSTLIST", desc, 1);
    ASSERT_NE(lookup, nullptr);
    lookup->control = {c.control[0], c.control[1], c.control[2]};
    char items[3 * 8];
    CMultiSelectDlg dlg(nullptr);
    dlg.Setup(lookup, nullptr, items, 8, 3, 0);
    QRect shown;
    QTimer::singleShot(0, [&] {
      shown = dlg.geometry();
      QTest::keyClick(dlg.Grid(), Qt::Key_Escape);
    });
    dlg.exec();
    const QRect want = c.expected(shown.size());
    EXPECT_EQ(shown.topLeft(), want.topLeft());
    EXPECT_EQ(shown.width(), want.width());
    // Opened again, the list is where it was left.
    CMultiSelectDlg again(nullptr);
    again.Setup(lookup, nullptr, items, 8, 3, 0);
    QRect reopened;
    QTimer::singleShot(0, [&] {
      reopened = again.geometry();
      QTest::keyClick(again.Grid(), Qt::Key_Escape);
    });
    again.exec();
    EXPECT_EQ(reopened, shown);
  }
}

// Reorder (Tab) in a multi-selection: the rows again in the next key's
// order from the selected row's record, the first row focused and
// selected, the chosen records still marked.
TEST_F(SelectListTest, MultiSelectReorderRefillsAndKeepsTheMarks) {
  for (auto [code, name] : {std::pair{"C1", "Zed"}, {"C2", "Amy"}, {"C3", "Max"}}) {
    ASSERT_EQ(d4seek(cust, code), 0);
    f4assign(d4field(cust, "NAME"), name);
    ASSERT_EQ(d4write(cust, d4recNo(cust), 0), 0);
  }
  form.currentTable = line;
  LookupDesc* lookup = form.LoadLookup("CUSTTWO", desc, 1);
  ASSERT_NE(lookup, nullptr);
  char items[3 * 8];
  CMultiSelectDlg dlg(nullptr);
  dlg.Setup(lookup, nullptr, items, 8, 3, 0);
  QTimer::singleShot(0, [&] {
    CGridCtrl* grid = dlg.Grid();
    QTest::keyClick(grid, Qt::Key_Return);  // C1 chosen
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QTest::keyClick(grid, Qt::Key_Tab);
    QCoreApplication::processEvents();
    std::vector<std::string> rows;
    int chosenRow = -1;
    for (int r = 1; r < grid->GetRowCount(); ++r) {
      rows.push_back(grid->GetItemText(r, 1).substr(0, 2));
      if (grid->GetCell(r, 0) != nullptr && grid->GetCell(r, 0)->GetImage() == 0) chosenRow = r;
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"C2", "C3", "C1"}));
    EXPECT_EQ(chosenRow, 3);
    EXPECT_EQ(grid->GetFocusCell().row, 1);
    EXPECT_EQ(dlg.ItemCount(), 1);
    QTest::keyClick(grid, Qt::Key_F5);
  });
  EXPECT_EQ(dlg.exec(), 1);
}

TEST_F(SelectListTest, MultiSelectEnterTwiceUnchoosesAndProceedNeedsAChoice) {
  form.currentTable = line;
  LookupDesc* lookup = form.LoadLookup("CUSTLIST", desc, 1);
  ASSERT_NE(lookup, nullptr);
  char items[3 * 8];
  CMultiSelectDlg dlg(nullptr);
  dlg.Setup(lookup, nullptr, items, 8, 3, 0);
  QTimer::singleShot(0, [&] {
    QTest::keyClick(dlg.Grid(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QTest::keyClick(dlg.Grid(), Qt::Key_Up);
    QTest::keyClick(dlg.Grid(), Qt::Key_Return);  // the same row again: out
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.ItemCount(), 0);
    QTest::keyClick(dlg.Grid(), Qt::Key_F5);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());  // nothing chosen: LIB 1041
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().number, 1041);
    QTest::keyClick(dlg.Grid(), Qt::Key_Escape);
  });
  EXPECT_EQ(dlg.exec(), 2);
}

TEST_F(SelectListTest, ACodeTableValidatorOpensTheListThroughTheFormLayersRunner) {
  RegisterFormBrowseList();
  ScreenCallback validate = FindCallback(kCodeTableCallbacks, "v_tab");
  desc.validArgs = "50";
  desc.displayLength = 4;
  struct Case {
    const char* typed;
    bool pick;
    int result;
    const char* after;
  } cases[] = {
      {"D200", false, 1, "D200"},  // on file: no list
      {"D15", true, 1, "D300"},    // the list opens at the next key; Down, Enter
      {"D15", false, 0, "D15"},    // Esc refuses
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string text = c.typed;
    bool opened = false;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    call.desc = &desc;
    const bool listExpected = std::string(c.typed) != "D200";
    if (listExpected) QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<CSelectListDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr)
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<CSelectListDlg*>(w); d && d->isVisible()) dlg = d;
      ASSERT_NE(dlg, nullptr);
      opened = true;
      QCoreApplication::processEvents();
      if (c.pick) Key(*dlg, Qt::Key_Down);
      Key(*dlg, c.pick ? Qt::Key_Return : Qt::Key_Escape);
    });
    EXPECT_EQ(validate(call), c.result);
    EXPECT_EQ(opened, listExpected);
    EXPECT_EQ(text.substr(0, std::strlen(c.after)), c.after);
    if (listExpected) { EXPECT_EQ(desc.lookup->entries[0].keys->keys[0].prefix, ""); }  // the type only for the run
  }
  SetSelectListRunner(nullptr);
}

}  // namespace
