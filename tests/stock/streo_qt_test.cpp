// The reorder quantities driven as a user would, opened by the menu
// command: the item locations listed, the command the item form sends
// showing the item's first location, and a season line typed into the grid
// with F8 stored for the location on screen.
#include "stock/streo_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "forms/callbacks.h"
#include "forms/codetable.h"
#include "forms/codetable_qt.h"
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/questions_qt.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "grid/findbox_qt.h"
#include "grid/flatcombo_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "grid/tablegrid_qt.h"
#include "qvtable_scuser.h"
#include "forms/smalldlg_qt.h"
#include "forms/templatedoors.h"
#include "report/rwtedit_qt.h"
#include "report/rwtreport.h"
#include "shell/helpviewer_qt.h"
#include "shell/launcher.h"
#include "shell/mainframe_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "shell/uitext_qt.h"
#include "stock/issn_qt.h"
#include "stock/itemcallbacks.h"
#include "stock/stbom_qt.h"
#include "stock/stfix_qt.h"
#include "stock/stfixitem_qt.h"
#include "stock/stmas_qt.h"
#include "stock/stpri_qt.h"
#include "stock/stser_qt.h"
#include "stock/strecalc_qt.h"
#include "stock/sttak_qt.h"
#include "stock/sttrn_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/subscreen_qt.h"
#include <QTimer>
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/callback_names.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/modalscript_qt.h"
#include "support/tempdir.h"

namespace {

// Works the stock item windows by keys, menu commands and modal dialogs, then compares what is
// stored or printed. The fixture builds a small installation with two items at two locations each;
// UseLanguage must follow, as it copies the language files, logs the user in and creates the main
// window. Modal dialogs hold up the calling code, so a polling timer or a script started
// beforehand answers them. Stored results are read through a separate database session, which sees
// the files and not the window's buffers.
void Settle() {
  // Several rounds, because handling one event may post another; no time passes here, so code that
  // depends on a timer uses qWait instead.
  for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

// Reads in binary so that line ends and code page bytes stay as they are. A file that cannot be
// opened gives an empty string, so a missing expected file shows up as a failed comparison.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text left of a dialog's field on its row: the label the user reads.
QString LabelLeftOf(const QWidget* edit) {
  const QRect at = edit->geometry();
  // Below any label's right edge inside the dialog, so the first label that fits is taken and
  // later ones must end further right.
  int right = -1;
  QString label;
  // Only direct children of the field's parent are looked at, so all the rectangles share one
  // coordinate system. A label may overlap the field by 2 pixels: for a field starting at 100, one
  // ending at 102 still counts, one ending at 103 does not. Of two labels ending at 60 and 95 the
  // second wins.
  for (const QLabel* l : edit->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (l->geometry().right() <= at.left() + 2 && l->geometry().right() > right &&
        l->geometry().center().y() >= at.top() && l->geometry().center().y() <= at.bottom()) {
      right = l->geometry().right();
      label = l->text().simplified();
    }
  // Empty when no label lies on the row; the callers check for that before they look the text up
  // in a help page.
  return label;
}

// Each test has its own installation and language folder. The main window is not made in SetUp,
// because its menus depend on the language and user, which the test picks with UseLanguage;
// records a test adds to the installation are mostly appended before that call.
class ReorderWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    InstallBuiltInResources();
    ASSERT_TRUE(install.ok());
    // Messages go to the recorder instead of the screen: a real box would wait for a user. Tests
    // then compare boxes.numbers with the messages they expect.
    SetMessagePresenter(&boxes);
    SetLockWaitPresenter(&noWait);
    SetLanguageDir(lang.path().c_str());
    // The grid, combo, find box and browse list are registered here, ahead of any screen that the
    // tests open with them.
    RegisterTableGrid();
    RegisterFlatComboBox();
    RegisterGridFindBox();
    RegisterFormBrowseList();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kLinkMessageCallbacks, kSharedListCallbacks,
                                   kCodeTableEventCallbacks, kSelectListCallbacks, kMasterCallbacks,
                                   kCustomerCheckCallbacks, kRemarkCallbacks, kMasterListCallbacks});
    RegisterStockItemFrames();
    // The session structure is global and outlives a test, so it is cleared whole before the
    // database is set up; otherwise table pointers of the test before would still be in it.
    std::memset(static_cast<void*>(&qv), 0, sizeof qv);
    ASSERT_EQ(InitDatabase(&qv.cb4), 0);
    // The account set both items use. Tests that need another costing method append a set of their
    // own beside it.
    install.append("ISACC", {{"SETTYP", "S"}, {"ACCCOD", "AVG"}, {"METHOD", "A"}});
    // Gives A-100 and B-200 a record at 01 and at 02, four location records in all. Codes a test
    // adds are chosen to sort before or after these two, which decides how many times it must
    // press Page Down.
    for (const char* item : {"A-100", "B-200"}) {
      install.append("STMAS", {{"STKCOD", item}, {"STKDES", std::string("Item ") + item}, {"STKTYP", "0"},
                               {"QUCOD", "PC"}, {"ACCCOD", "AVG"}});
      for (const char* loc : {"01", "02"}) install.append("STLOC", {{"STKCOD", item}, {"LOCCOD", loc}});
    }
  }
  // Undoes SetUp from the outside in: windows, language and profile, presenters, and the database
  // last, since a form that is still open holds tables.
  void TearDown() override {
    if (main != nullptr) {
      // The list is a copy, so deleting its windows while going through it does no harm to the
      // loop.
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    FreeLanguageLibrary();
    ResetUserProfile();
    InstallBuiltInResources();
    SetScreenCallbackTable(nullptr);
    // The presenters are members of the fixture, so the program must forget them before the
    // fixture is destroyed.
    SetMessagePresenter(nullptr);
    SetLockWaitPresenter(nullptr);
    SetLanguageDir(nullptr);
    CloseAllTables(&qv);
    code4initUndo(&qv.cb4);
    SetSessionUser("", 0, 'T');
  }

  // Prepares the language folder, logs the user in and shows a fresh main window, in that order.
  // It may be called again in one test once the former window is gone.
  void UseLanguage(char language, const std::string& user = "ADMIN") {
    const std::string folder = std::string(QV_SOURCE_DIR) + "/resources/lang/" + (language == 'E' ? "ENG" : "THAI");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::string text = ReadAll(entry.path());
      // The repository keeps these texts in UTF-8 while the program reads Thai code page 874;
      // files ending in .TBL are copied byte for byte.
      if (entry.path().extension() != ".TBL") text = ToCp874(QString::fromUtf8(text.data(), text.size()));
      // Truncating lets the second language of a test replace the files of the first under the
      // same names.
      std::ofstream(lang.file(entry.path().filename().string()), std::ios::binary | std::ios::trunc) << text;
    }
    DATA4* users = SelectSCUSER1(qv);
    ASSERT_NE(users, nullptr);
    // The key is the record type followed by the user code, "UADMIN" for the default user, so the
    // profile is loaded with the table standing on that user's record.
    ASSERT_EQ(d4seek(users, ("U" + user).c_str()), 0);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    SetSessionUser(user.c_str(), GetUserLevel(), language);
    // Only English loads a language library; Thai works with the built-in resources, which is why
    // the loops free the library between languages.
    if (language == 'E') {
      ASSERT_TRUE(LoadLanguageLibrary(QV_LNGPACK_DIR, false));
    }
    main = std::make_unique<CMainFrame>();
    ASSERT_TRUE(main->ReloadMenus());
    // A fixed size, so that layouts and saved pictures do not depend on the screen the tests run
    // on.
    main->setGeometry(0, 0, 1024, 768);
    main->show();
    // Keys sent to the main window go to the focused control, and focus needs an active window.
    QApplication::setActiveWindow(main.get());
    Settle();
  }

  CStreoFrame* openFromMenu() {
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(kCommandReorder));
    EXPECT_NE(entry, nullptr);
    if (entry == nullptr) return nullptr;
    // Cleared just before the command, so that what the caller finds afterwards came from opening
    // the window.
    boxes.numbers.clear();
    entry->trigger();
    Settle();
    // Null when another kind of window, or none, is in front; the callers assert on it before they
    // use the form.
    return dynamic_cast<CStreoFrame*>(main->mdiClient()->activeSubWindow());
  }
  // Returns the field at its full stored width, trailing blanks included. Callers therefore cut
  // it, as in substr(0, 5) for "A-100", or compare with the padded text, as in "01  ".
  static std::string Shown(CDataForm* form, const char* name) {
    FieldDesc* d = form->FindField(name);
    // The length comes from the field because f4ptr points into the record buffer, where nothing
    // ends the text.
    return d != nullptr && d->field != nullptr ? std::string(f4ptr(d->field), static_cast<size_t>(f4len(d->field)))
                                               : "<none>";
  }
  CStmasFrame* openItemFile() {
    QAction* entry = FindMenuCommand(main->menuBar(), 45416);
    EXPECT_NE(entry, nullptr);
    if (entry == nullptr) return nullptr;
    entry->trigger();
    Settle();
    return dynamic_cast<CStmasFrame*>(main->mdiClient()->activeSubWindow());
  }
  // The new item's code typed over the one copied, and F9.
  void saveNewItemAs(CDataForm* form, const char* item) {
    FieldDesc* code = form->FindField("STKCOD");
    ASSERT_NE(code, nullptr);
    code->control->setFocus();
    Settle();
    // Selects the copied code first, so that typing replaces it instead of adding to it.
    QTest::keyClick(code->control, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(code->control, item);
    // Cleared after the typing, so that only the messages of the save are left for the caller to
    // compare.
    boxes.numbers.clear();
    QTest::keyClick(main->windowHandle(), Qt::Key_F9);
    Settle();
  }
  // Lists the stored season lines as code/location/first day/minimum. The day holds a slash of its
  // own, so 15 from 29 February for B-200 at 02 reads "B-200/02/02/29/15".
  std::vector<std::string> seasons() {
    std::vector<std::string> out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    // A table that does not open gives an empty list, which then fails against the expected line.
    if (DATA4* d = d4open(&cb, (install.data() + "/STMIN").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d))
          out.push_back(std::string(f4ptr(d4field(d, "STKCOD")), 5) + "/" + std::string(f4ptr(d4field(d, "LOCCOD")), 2) +
                        "/" + std::string(f4ptr(d4field(d, "BEGDAY")), 5) + "/" +
                        std::to_string(static_cast<int>(f4double(d4field(d, "MINQTY")))));
    // Ends the private session and with it closes the table it opened.
    code4initUndo(&cb);
    return out;
  }

  qvtest::Installation install;
  qvtest::TempDir lang;
  qvtest::ModalBoxes boxes;
  qvtest::NoLockWait noWait;
  // Declared last and so destroyed first, before the folders and presenters the window works with.
  std::unique_ptr<CMainFrame> main;
};

TEST_F(ReorderWindow, OpensOnTheFirstLocationAndTheItemFormsCommandShowsItsItem) {
  for (char language : {'E', 'T'}) {
    SCOPED_TRACE(language);
    UseLanguage(language);
    CStreoFrame* frame = openFromMenu();
    ASSERT_NE(frame, nullptr);
    // Opening must not raise a message; openFromMenu cleared the list just before.
    EXPECT_TRUE(boxes.numbers.empty());
    CStreoForm* form = frame->ReorderForm();
    EXPECT_TRUE(form->warnings.empty()) << form->warnings.front();
    EXPECT_EQ(frame->windowTitle(), main->MenuTitle(static_cast<int>(kCommandReorder)));
    EXPECT_EQ(Shown(form, "STKCOD").substr(0, 5), "A-100");
    EXPECT_EQ(Shown(form, "STMAS->STKDES").substr(0, 10), "Item A-100");
    // The item form keeps its item and sends 53639 to the main window.
    SetReorderItem("B-200");
    main->OnCommand(static_cast<int>(kCommandReorderItem));
    Settle();
    // The command must reuse the open window: the same frame is in front and the window count
    // stays at one.
    EXPECT_EQ(main->mdiClient()->activeSubWindow(), frame);
    EXPECT_EQ(main->mdiClient()->subWindowList().size(), 1);
    EXPECT_EQ(Shown(form, "STKCOD").substr(0, 5), "B-200");
    // The location code is four characters wide, hence the two blanks.
    EXPECT_EQ(Shown(form, "LOCCOD"), "01  ");
    // The next language needs a new main window, and this one's child windows and language library
    // must be gone by then.
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    main.reset();
    FreeLanguageLibrary();
  }
}

TEST_F(ReorderWindow, ASeasonLineTypedWithF8BelongsToTheLocationOnScreen) {
  UseLanguage('E');
  CStreoFrame* frame = openFromMenu();
  ASSERT_NE(frame, nullptr);
  CStreoForm* form = frame->ReorderForm();
  // The item is set first, as the command sent next carries no item itself.
  SetReorderItem("B-200");
  main->OnCommand(static_cast<int>(kCommandReorderItem));
  Settle();
  // The next record: B-200 at 02.
  ASSERT_EQ(form->GetMode(), 0);
  // Moves on from location 01, so that the stored line proves the window took the location on
  // screen and not the item's first one.
  QTest::keyClick(main->windowHandle(), Qt::Key_PageDown);
  Settle();
  ASSERT_EQ(Shown(form, "LOCCOD"), "02  ");
  QTest::keyClick(main->windowHandle(), Qt::Key_F8);
  Settle();
  ASSERT_EQ(form->activeGrid, 0);
  CGridCtrl* grid = form->Grid(0)->Ctrl();
  ASSERT_NE(grid, nullptr);
  // A new row (Alt+A in the grid): the season's first day, then its
  // minimum; a day that does not exist is refused first.
  QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::AltModifier);
  Settle();
  ASSERT_NE(grid->EditorWindow(), nullptr);
  // Kept to show that the refused day and the accepted one belong to the same new row.
  const int row = grid->GetFocusCell().row;
  QTest::keyClicks(grid->EditorWindow(), "0230");
  QTest::keyClick(grid->EditorWindow(), Qt::Key_Tab);
  Settle();
  // 30 February was refused: Tab did not move on from the day's column.
  EXPECT_EQ(grid->GetFocusCell().col, 1);
  ASSERT_NE(grid->EditorWindow(), nullptr);
  // The refused digits are still in the editor; they are selected so that the next typing replaces
  // them.
  QTest::keyClick(grid->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
  // 29 February is accepted, although it exists only in leap years: a season's day has no year.
  QTest::keyClicks(grid->EditorWindow(), "0229");
  QTest::keyClick(grid->EditorWindow(), Qt::Key_Tab);
  Settle();
  EXPECT_EQ(grid->GetFocusCell().row, row);
  EXPECT_EQ(grid->GetFocusCell().col, 2);
  ASSERT_NE(grid->EditorWindow(), nullptr);
  QTest::keyClicks(grid->EditorWindow(), "15");
  QTest::keyClick(grid->EditorWindow(), Qt::Key_F9);
  Settle();
  // Exactly one line, so the refused day left nothing behind in the table.
  EXPECT_EQ(seasons(), std::vector<std::string>{"B-200/02/02/29/15"});
}

// The on-order and back-order run from the menu: the range prompt
// confirmed, the quantities follow the order lines (none here), the window
// goes; the balance-forward run stops at its question.
TEST_F(ReorderWindow, TheRepairRunsAskTheRangeRunAndClose) {
  UseLanguage('E');
  // Plants 5 and 3 in the two order quantities of both items. There are no order lines, so a
  // correct run must bring every one of them to 0.
  for (const char* item : {"A-100", "B-200"}) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/STMAS").c_str());
    ASSERT_NE(d, nullptr);
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (std::string(f4ptr(d4field(d, "STKCOD")), 5) == item) {
        f4assignDouble(d4field(d, "TOTREO"), 5);
        f4assignDouble(d4field(d, "TOTRES"), 3);
        d4write(d, d4recNo(d), 0);
      }
    // Closes the table before the run starts, as the run has to write these same records.
    code4initUndo(&cb);
  }
  int prompts = 0;
  QTimer poll;
  // The prompt is modal and the code that opened it does not go on until it closes; the timer
  // still fires inside the dialog's own event loop and confirms it there.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget())) {
      ++prompts;
      EXPECT_EQ(dlg->windowTitle().toStdString(), "Recalculate OnOrder & BackOrder Qty.");
      dlg->OnOK();
    }
  });
  poll.start(20);
  QAction* entry = FindMenuCommand(main->menuBar(), 45426);
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  // The run over every item closes the window's tables: when the window
  // asks to close, its form holds none of them (closing it reads the table
  // it holds; one the run closed was freed memory, which crashed by chance).
  auto* frame = dynamic_cast<CStfixJobFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(frame, nullptr);
  CStfixJobForm* form = frame->JobForm();
  bool asked = false;
  // The form is also the context of the connection, so the handler disappears with it. The check
  // has to run at the request to close, since after that the form may be gone.
  QObject::connect(form, &CDataForm::closeRequested, form, [&, form] {
    asked = true;
    EXPECT_EQ(form->currentTable, form->formDb.STMAS_data) << "a table the run closed";
  });
  // Waits about a second at most and stops as soon as the window is gone; the run goes on from the
  // event loop, not from the menu trigger.
  for (int i = 0; i < 50 && !main->mdiClient()->subWindowList().isEmpty(); ++i) {
    QTest::qWait(20);
    Settle();
  }
  poll.stop();
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(main->mdiClient()->subWindowList().isEmpty());
  // A new session reads what the run stored; nothing kept in the window's own tables can hide a
  // missing write.
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (install.data() + "/STMAS").c_str());
  ASSERT_NE(d, nullptr);
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    EXPECT_EQ(f4double(d4field(d, "TOTREO")), 0) << f4ptr(d4field(d, "STKCOD"));
    EXPECT_EQ(f4double(d4field(d, "TOTRES")), 0);
  }
  code4initUndo(&cb);
  // 45427 asks first; Cancel there runs nothing and closes the window.
  boxes.answers[2698] = kButtonCancel;
  boxes.numbers.clear();
  FindMenuCommand(main->menuBar(), 45427)->trigger();
  // A fixed wait of at least 200 ms, after which the cancelled window must have closed and no
  // second message may have come.
  for (int i = 0; i < 20; ++i) {
    QTest::qWait(10);
    Settle();
  }
  EXPECT_EQ(boxes.numbers, std::vector<int>{2698});
  EXPECT_TRUE(main->mdiClient()->subWindowList().isEmpty());
}

// The item form from the menu: the first stock item shown with its
// figures, and F8 entering its locations grid, which lists the item's two
// locations.
TEST_F(ReorderWindow, TheItemFormOpensOnItsFirstItemAndF8EntersItsLocations) {
  // The first item as the documentation's picture shows it: its names and
  // its opening stock at both locations.
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    // Changes one record of a table: the key is the item code alone, or for STLOC the code and
    // location such as "A-100/02". Values are given as text for character and number fields alike.
    auto update = [&](const char* table, const std::string& key,
                      const std::vector<std::pair<const char*, std::string>>& values) {
      DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str());
      ASSERT_NE(d, nullptr);
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        std::string k(f4ptr(d4field(d, "STKCOD")), 5);
        if (std::strcmp(table, "STLOC") == 0) k += "/" + std::string(f4ptr(d4field(d, "LOCCOD")), 2);
        if (k != key) continue;
        for (const auto& [name, value] : values) f4assign(d4field(d, name), value.c_str());
        ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
      }
      // Closed after each use, as the next call may open the same table again, which happens with
      // STLOC.
      d4close(d);
    };
    // The figures agree with each other: 40 and 12 at the locations make 52, 4000 and 1200 make
    // 5200, and 5200 over 52 is the unit cost of 100.
    update("STMAS", "A-100",
           {{"STKDES", QV_CP874("กาแฟคั่วบด ตราดอยทอง 250 กรัม")}, {"STKDES2", "Ground Coffee 250 g"},
            {"OPNBAL", "52"}, {"OPNVAL", "5200"}, {"TOTBAL", "52"}, {"TOTVAL", "5200"}, {"UNITPR", "100"}});
    update("STLOC", "A-100/01", {{"OPNBAL", "40"}, {"OPNVAL", "4000"}, {"LOCBAL", "40"}, {"LOCVAL", "4000"}});
    update("STLOC", "A-100/02", {{"OPNBAL", "12"}, {"OPNVAL", "1200"}, {"LOCBAL", "12"}, {"LOCVAL", "1200"}});
    code4initUndo(&cb);
  }
  for (char language : {'E', 'T'}) {
    SCOPED_TRACE(language);
    UseLanguage(language);
    QAction* entry = FindMenuCommand(main->menuBar(), 45416);
    ASSERT_NE(entry, nullptr);
    boxes.numbers.clear();
    entry->trigger();
    Settle();
    EXPECT_TRUE(boxes.numbers.empty());
    auto* frame = dynamic_cast<CStmasFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    CStmasForm* form = frame->ItemForm();
    for (const std::string& w : form->warnings) ADD_FAILURE() << w;
    EXPECT_EQ(frame->windowTitle(), main->MenuTitle(45416));
    ASSERT_EQ(Shown(form, "STKCOD").substr(0, 5), "A-100");
    QTest::keyClick(main->windowHandle(), Qt::Key_F8);
    Settle();
    // Grid 0 holds the locations; mode 2 is the form's state while a grid is being worked in, mode
    // 0 is browsing.
    ASSERT_EQ(form->activeGrid, 0);
    EXPECT_EQ(form->GetMode(), 2);
    // With QV_WINDOW_PICTURES set, the Thai form with its locations grid
    // is saved there for the documentation.
    if (const char* pictures = std::getenv("QV_WINDOW_PICTURES"); pictures != nullptr && language == 'T') {
      EXPECT_TRUE(main->grab().save(QString::fromLocal8Bit(pictures) + QStringLiteral("/stock-master-thai.png"), "PNG"));
    }
    CGridCtrl* grid = form->Grid(0)->Ctrl();
    ASSERT_NE(grid, nullptr);
    // The item's two locations, and after the next item its own two.
    auto rows = [&] {
      // Reads the grid anew at each call, leaving out the heading rows and rows whose first cell
      // is empty, so the same function serves both items.
      std::vector<std::string> out;
      for (int r = grid->GetFixedRowCount(); r < grid->GetRowCount(); ++r)
        if (!grid->GetItemText(r, 0).empty()) out.push_back(grid->GetItemText(r, 0) + "/" + grid->GetItemText(r, 1));
      return out;
    };
    const std::vector<std::string> first = rows();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].substr(first[0].size() - 4), "01  ");
    // The grid has to be left before Page Down moves to the next item rather than within the grid.
    QTest::keyClick(grid, Qt::Key_Escape);
    Settle();
    EXPECT_EQ(form->GetMode(), 0);
    QTest::keyClick(main->windowHandle(), Qt::Key_PageDown);
    Settle();
    ASSERT_EQ(Shown(form, "STKCOD").substr(0, 5), "B-200");
    const std::vector<std::string> second = rows();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(second, first);
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    main.reset();
    FreeLanguageLibrary();
  }
}

// Add on the item form starts from the item on screen: F9 stores the new
// code with that item's names, group, set, unit and prices but no totals,
// and gives it its main location "01  ".
TEST_F(ReorderWindow, AnItemAddedAsACopyKeepsItsNamesAndGetsItsMainLocation) {
  UseLanguage('E');
  CStmasFrame* frame = openItemFile();
  ASSERT_NE(frame, nullptr);
  CStmasForm* form = frame->ItemForm();
  ASSERT_EQ(Shown(form, "STKCOD").substr(0, 5), "A-100");
  // Add goes to mode 1, entry of a new record, with the fields of the item on screen already
  // filled in.
  EXPECT_TRUE(frame->OnFrameCommand(kCmdAdd));
  Settle();
  ASSERT_EQ(form->GetMode(), 1);
  EXPECT_EQ(Shown(form, "STKDES").substr(0, 10), "Item A-100");
  saveNewItemAs(form, "C-500");
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(boxes.numbers, std::vector<int>{1311});  // "Save this record?"
  // Holds the new item's fields by name, trimmed on both sides, since numbers are stored
  // right-aligned and texts left-aligned.
  std::map<std::string, std::string> stored;
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/STMAS").c_str());
    ASSERT_NE(d, nullptr);
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (std::string(f4ptr(d4field(d, "STKCOD")), 5) == "C-500")
        for (const char* name : {"STKDES", "STKTYP", "QUCOD", "ACCCOD", "TOTBAL", "OPNBAL", "CREBY"}) {
          std::string v(f4ptr(d4field(d, name)), static_cast<size_t>(f4len(d4field(d, name))));
          while (!v.empty() && v.back() == ' ') v.pop_back();
          while (!v.empty() && v.front() == ' ') v.erase(0, 1);
          stored[name] = v;
        }
    code4initUndo(&cb);
  }
  // Needed before the lookups below: a missing name would come back as an empty string, atof would
  // make it 0, and the zero totals would pass for an item that was never stored.
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored["STKDES"], "Item A-100");
  EXPECT_EQ(stored["STKTYP"], "0");
  EXPECT_EQ(stored["QUCOD"], "PC");
  EXPECT_EQ(stored["ACCCOD"], "AVG");
  // Compared as numbers, so it does not matter with how many decimals zero is written.
  EXPECT_EQ(std::atof(stored["TOTBAL"].c_str()), 0);
  EXPECT_EQ(std::atof(stored["OPNBAL"].c_str()), 0);
  // Not copied but stamped: the fixture's A-100 has no creator, and ADMIN is the user logged in.
  EXPECT_EQ(stored["CREBY"], "ADMIN");
  std::vector<std::string> locations;
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/STLOC").c_str());
    ASSERT_NE(d, nullptr);
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4ptr(d4field(d, "STKCOD")), 5) == "C-500")
        locations.emplace_back(f4ptr(d4field(d, "LOCCOD")), 4);
    code4initUndo(&cb);
  }
  // Only one location, although the item copied from has two: locations are not part of the copy.
  EXPECT_EQ(locations, std::vector<std::string>{"01  "});
}

// A bar code names one item, so the copy Add starts from leaves it blank:
// the new item is stored without the clerk clearing it, and the item on
// show keeps its own.
TEST_F(ReorderWindow, AnItemAddedAsACopyDoesNotTakeTheBarCodeOfTheItemOnShow) {
  // A-050 sorts before A-100, so the item file opens on the one item that has a bar code.
  install.append("STMAS", {{"STKCOD", "A-050"}, {"STKDES", "Item A-050"}, {"STKTYP", "0"}, {"QUCOD", "PC"},
                           {"ACCCOD", "AVG"}, {"BARCOD", "8850999000011"}});
  install.append("STLOC", {{"STKCOD", "A-050"}, {"LOCCOD", "01"}});
  UseLanguage('E');
  CStmasFrame* frame = openItemFile();
  ASSERT_NE(frame, nullptr);
  CStmasForm* form = frame->ItemForm();
  ASSERT_EQ(Shown(form, "STKCOD").substr(0, 5), "A-050");
  ASSERT_EQ(Shown(form, "BARCOD").substr(0, 13), "8850999000011");
  EXPECT_TRUE(frame->OnFrameCommand(kCmdAdd));
  Settle();
  ASSERT_EQ(form->GetMode(), 1);
  EXPECT_EQ(Shown(form, "STKDES").substr(0, 10), "Item A-050");
  // The copy is checked on screen before the save, and again in the file afterwards.
  EXPECT_EQ(TrimmedRight(Shown(form, "BARCOD")), "");
  saveNewItemAs(form, "C-600");
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(boxes.numbers, std::vector<int>{1311});  // "Save this record?", no 1029
  std::map<std::string, std::string> barCodes;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  if (DATA4* d = d4open(&cb, (install.data() + "/STMAS").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d))
        barCodes[TrimmedRight(f4str(d4field(d, "STKCOD")))] = TrimmedRight(f4str(d4field(d, "BARCOD")));
  code4initUndo(&cb);
  // Asserted first because the lookup by [] would create an empty entry, which looks just like the
  // blank bar code expected.
  ASSERT_EQ(barCodes.count("C-600"), 1u);
  EXPECT_EQ(barCodes["C-600"], "");
  EXPECT_EQ(barCodes["A-050"], "8850999000011");
}

// F7 enters the opening lots of a FIFO item on the third page; an average
// item has none (2166), and the form stays in browse.
TEST_F(ReorderWindow, F7EntersTheLotsOfAFifoItemOnly) {
  install.append("ISACC", {{"SETTYP", "S"}, {"ACCCOD", "FIF"}, {"METHOD", "F"}});
  // C-300 comes after A-100 and B-200 in code order, which is why two Page Downs lead to it.
  install.append("STMAS", {{"STKCOD", "C-300"}, {"STKDES", "Item C-300"}, {"STKTYP", "0"}, {"QUCOD", "PC"},
                           {"ACCCOD", "FIF"}});
  install.append("STLOC", {{"STKCOD", "C-300"}, {"LOCCOD", "01"}});
  UseLanguage('E');
  CStmasFrame* frame = openItemFile();
  ASSERT_NE(frame, nullptr);
  CStmasForm* form = frame->ItemForm();
  for (const std::string& w : form->warnings) ADD_FAILURE() << w;
  ASSERT_EQ(Shown(form, "STKCOD").substr(0, 5), "A-100");
  boxes.numbers.clear();
  QTest::keyClick(main->windowHandle(), Qt::Key_F7);
  Settle();
  // The average-cost item answers F7 with message 2166 alone, and no grid is entered.
  EXPECT_EQ(boxes.numbers, std::vector<int>{2166});
  EXPECT_EQ(form->GetMode(), 0);
  for (int i = 0; i < 2; ++i) {
    QTest::keyClick(main->windowHandle(), Qt::Key_PageDown);
    Settle();
  }
  ASSERT_EQ(Shown(form, "STKCOD").substr(0, 5), "C-300");
  boxes.numbers.clear();
  QTest::keyClick(main->windowHandle(), Qt::Key_F7);
  Settle();
  EXPECT_TRUE(boxes.numbers.empty());
  // Grid 1 holds the lots, next to grid 0 with the locations.
  EXPECT_EQ(form->activeGrid, 1);
  EXPECT_EQ(form->GetMode(), 2);
  ASSERT_NE(form->Grid(1), nullptr);
  QTest::keyClick(form->Grid(1)->Ctrl(), Qt::Key_Escape);
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
}

// The service, income and expense files each browse their own kind, with
// the account of the item's own set on their first page.
TEST_F(ReorderWindow, TheServiceIncomeAndExpenseFilesShowOnlyTheirOwnItems) {
  // One row for each file: its menu command, an item of its kind, the kind's STKTYP and the item's
  // account set.
  struct Kind {
    unsigned command;
    const char* item;
    const char* type;
    const char* set;
  } kinds[] = {{45421, "S-1", "3", "0001"}, {45019, "I-1", "4", "0002"}, {45005, "E-1", "5", "0003"}};
  // All three kinds are on file before the first window opens, so each window has the others'
  // items to leave out.
  for (const Kind& k : kinds) {
    install.append("ISACC", {{"SETTYP", "S"}, {"ACCCOD", k.set}, {"METHOD", "-"}, {"ACCNUM01", "5390-00"}});
    install.append("STMAS", {{"STKCOD", k.item}, {"STKDES", k.item}, {"STKTYP", k.type}, {"QUCOD", "PC"},
                             {"ACCCOD", k.set}});
  }
  for (char language : {'E', 'T'}) {
    SCOPED_TRACE(language);
    UseLanguage(language);
    for (const Kind& k : kinds) {
      SCOPED_TRACE(k.command);
      QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(k.command));
      ASSERT_NE(entry, nullptr);
      boxes.numbers.clear();
      entry->trigger();
      Settle();
      EXPECT_TRUE(boxes.numbers.empty());
      auto* frame = dynamic_cast<CStserFrame*>(main->mdiClient()->activeSubWindow());
      ASSERT_NE(frame, nullptr);
      CStserForm* form = frame->ItemForm();
      for (const std::string& w : form->warnings) ADD_FAILURE() << w;
      EXPECT_EQ(frame->windowTitle(), main->MenuTitle(static_cast<int>(k.command)));
      // Three characters are compared because these codes are that long and the field is padded
      // with blanks.
      EXPECT_EQ(Shown(form, "STKCOD").substr(0, 3), k.item);
      EXPECT_EQ(Shown(form, "ISACC->ACCNUM01").substr(0, 7), "5390-00");
      // The next item is of another kind: the form stays on its own.
      QTest::keyClick(main->windowHandle(), Qt::Key_PageDown);
      Settle();
      // Page Down had nowhere to go: each file has one item, and the other kinds must not appear.
      EXPECT_EQ(Shown(form, "STKCOD").substr(0, 3), k.item);
      // The windows are closed one by one so that the next command's window is the active one.
      delete frame;
      Settle();
    }
    main.reset();
    FreeLanguageLibrary();
  }
}

// The stored records of a table: code field and one number, by record.
std::vector<std::pair<std::string, double>> StoredPairs(const std::string& path, const char* code, const char* number) {
  std::vector<std::pair<std::string, double>> out;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  if (DATA4* d = d4open(&cb, path.c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) {
        // Codes are cut to five characters, the length the callers use; a longer code would come
        // back shortened, a shorter one with blanks.
        std::string c(f4ptr(d4field(d, code)), 5);
        // A null number field asks for codes only, and each then carries 0.
        out.emplace_back(c, number != nullptr ? f4double(d4field(d, number)) : 0);
      }
  code4initUndo(&cb);
  return out;
}

// Fields of the stored records of a table whose first characters are key.
void UpdateStored(const std::string& path, const std::string& key, const char* keyField, const char* keyField2,
                  const std::vector<std::pair<const char*, std::string>>& values) {
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, path.c_str());
  ASSERT_NE(d, nullptr) << path;
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    // Keys are compared trimmed, so one field gives "A-100" and two give "A-100/01" whatever their
    // stored widths.
    std::string k = Trimmed(f4str(d4field(d, keyField)));
    if (keyField2 != nullptr) k += "/" + Trimmed(f4str(d4field(d, keyField2)));
    if (k != key) continue;
    // Applies to every record that matches, not just the first, and writes each of them back.
    for (const auto& [name, value] : values) f4assign(d4field(d, name), value.c_str());
    ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
  }
  code4initUndo(&cb);
}
double StoredNumber(const std::string& path, const std::string& key, const char* keyField, const char* keyField2,
                    const char* number) {
  // Stays -999 when no record matches, far from any expected figure, so a missing record fails the
  // comparison.
  double out = -999;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  if (DATA4* d = d4open(&cb, path.c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      std::string k = Trimmed(f4str(d4field(d, keyField)));
      if (keyField2 != nullptr) k += "/" + Trimmed(f4str(d4field(d, keyField2)));
      // The search does not stop at the first hit: of several undeleted records with the same key
      // the last one counts.
      if (!d4deleted(d) && k == key) out = f4double(d4field(d, number));
    }
  code4initUndo(&cb);
  return out;
}

// F8 on the item form, the opening quantity of location 01 typed from 10
// to 12 and the row saved with F9: the location and the item take the 2
// into their opening and on-hand quantities, and both averages follow the
// unchanged value (1,000.00 over 12).
TEST_F(ReorderWindow, F8MovesAnOpeningQuantityIntoTheItemsTotals) {
  const std::string items = install.data() + "/STMAS", locations = install.data() + "/STLOC";
  // Item and location start in agreement, at 10 pieces worth 1,000.00, so each difference found
  // later comes from the typed 12.
  UpdateStored(items, "A-100", "STKCOD", nullptr,
               {{"OPNBAL", "10"}, {"OPNVAL", "1000"}, {"TOTBAL", "10"}, {"TOTVAL", "1000"}, {"UNITPR", "100"}});
  UpdateStored(locations, "A-100/01", "STKCOD", "LOCCOD",
               {{"OPNBAL", "10"}, {"OPNVAL", "1000"}, {"LOCBAL", "10"}, {"LOCVAL", "1000"}, {"LOCUNITPR", "100"}});
  UseLanguage('E');
  CStmasFrame* frame = openItemFile();
  ASSERT_NE(frame, nullptr);
  CStmasForm* form = frame->ItemForm();
  ASSERT_EQ(Shown(form, "STKCOD").substr(0, 5), "A-100");
  QTest::keyClick(main->windowHandle(), Qt::Key_F8);
  Settle();
  ASSERT_EQ(form->activeGrid, 0);
  CGridCtrl* grid = form->Grid(0)->Ctrl();
  ASSERT_NE(grid, nullptr);
  // The first column numbers the rows; the location, then the opening quantity.
  ASSERT_EQ(grid->GetItemText(grid->GetFocusCell().row, 1).substr(0, 2), "01");
  // Alt+E opens the row for editing; F8 alone only enters the grid.
  QTest::keyClick(main->windowHandle(), Qt::Key_E, Qt::AltModifier);
  Settle();
  ASSERT_NE(grid->EditorWindow(), nullptr);
  // Tabs until the opening quantity in column 3 is reached, with a limit so that a refused cell
  // cannot keep the loop going.
  for (int i = 0; i < 4 && grid->GetFocusCell().col < 3; ++i) {
    QTest::keyClick(grid->EditorWindow(), Qt::Key_Tab);
    Settle();
  }
  ASSERT_EQ(grid->GetFocusCell().col, 3) << ::testing::PrintToString(boxes.numbers);
  ASSERT_NE(grid->EditorWindow(), nullptr);
  boxes.numbers.clear();
  // The old 10 is selected first; without that the digits typed would join it.
  QTest::keyClick(grid->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(grid->EditorWindow(), "12");
  QTest::keyClick(grid->EditorWindow(), Qt::Key_F9);
  Settle();
  EXPECT_TRUE(boxes.numbers.empty()) << ::testing::PrintToString(boxes.numbers);
  // Leaves the grid, after which the form is back in browse and the stored records are read.
  QTest::keyClick(grid, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_NEAR(StoredNumber(locations, "A-100/01", "STKCOD", "LOCCOD", "OPNBAL"), 12, 1e-9);
  EXPECT_NEAR(StoredNumber(locations, "A-100/01", "STKCOD", "LOCCOD", "LOCBAL"), 12, 1e-9);
  // Without cost by location the value stays on the item, none on the location.
  EXPECT_NEAR(StoredNumber(locations, "A-100/01", "STKCOD", "LOCCOD", "LOCVAL"), 0, 1e-9);
  EXPECT_NEAR(StoredNumber(locations, "A-100/01", "STKCOD", "LOCCOD", "LOCUNITPR"), 0, 1e-9);
  EXPECT_NEAR(StoredNumber(items, "A-100", "STKCOD", nullptr, "OPNBAL"), 12, 1e-9);
  // The on-hand total moves by the same 2 as the opening quantity, from 10 to 12.
  EXPECT_NEAR(StoredNumber(items, "A-100", "STKCOD", nullptr, "TOTBAL"), 12, 1e-9);
  EXPECT_NEAR(StoredNumber(items, "A-100", "STKCOD", nullptr, "OPNVAL"), 1000, 1e-9);
  EXPECT_NEAR(StoredNumber(items, "A-100", "STKCOD", nullptr, "TOTVAL"), 1000, 1e-9);
  // 1,000 over 12 is 83.333; the tolerance allows for a unit cost stored with two decimals.
  EXPECT_NEAR(StoredNumber(items, "A-100", "STKCOD", nullptr, "UNITPR"), 83.33, 0.005);
}

// Two opening lots of a FIFO item typed into the F7 grid, after an issue
// of the new year already on its card: the lots are its layers, and the
// card ends as a clerk works it out by hand, the issue taking the first
// lot whole and the rest from the second at its own unit cost.
TEST_F(ReorderWindow, FifoLotsTypedInTheGridCostTheCardAsLayersDo) {
  install.append("ISACC", {{"SETTYP", "S"}, {"ACCCOD", "FIF"}, {"METHOD", "F"}});
  // The balance is already -6, because the issue below went out before any lot was entered.
  install.append("STMAS", {{"STKCOD", "C-300"}, {"STKDES", "Item C-300"}, {"STKTYP", "0"}, {"QUCOD", "PC"},
                           {"ACCCOD", "FIF"}, {"TOTBAL", "-6"}});
  install.append("STLOC", {{"STKCOD", "C-300"}, {"LOCCOD", "01"}, {"LOCBAL", "-6"}});
  // The issue of 6 pieces, dated after both lots. It has no value yet; typing the lots has to give
  // it one.
  install.append("STCRD", {{"STKCOD", "C-300"}, {"LOCCOD", "01"}, {"DOCNUM", "OU0000001"}, {"SEQNUM", "  1"},
                           {"DOCDAT", "20260110"}, {"POSOPR", "6"}, {"TRNQTY", "6"}, {"TFACTOR", "1"},
                           {"XTRNQTY", "6"}, {"TQUCOD", "PC"}});
  // A lot as typed into the grid, with its quantity and value also as numbers for working out the
  // expected cost.
  struct Lot {
    const char* number;
    const char* date;  // as typed
    double qty, value;
  } lots[] = {{"1", "01112025", 5, 50}, {"2", "01122025", 5, 60}};
  // The layers in date order; the issue takes them one after the other.
  double issueQty = 6, issueCost = 0, onHand = 0, value = 0;
  for (const Lot& l : lots) {
    // The first lot gives min(6, 5) = 5 pieces, the second min(1, 5) = 1.
    const double taken = std::min(issueQty, l.qty);
    // A lot taken whole gives its exact value, 50. A part is valued by share and rounded to cents:
    // 1 x 60 / 5 = 12.00. The issue thus costs 62.
    issueCost += taken == l.qty ? l.value : std::round(taken * l.value / l.qty * 100) / 100;
    issueQty -= taken;
    onHand += l.qty;
    value += l.value;
  }
  // The literal 6 is needed here, as the loop has run issueQty down to 0. On hand 10 - 6 = 4
  // remain, worth 110 - 62 = 48.
  onHand -= 6;
  value -= issueCost;
  UseLanguage('E');
  CStmasFrame* frame = openItemFile();
  ASSERT_NE(frame, nullptr);
  CStmasForm* form = frame->ItemForm();
  for (int i = 0; i < 2; ++i) {
    QTest::keyClick(main->windowHandle(), Qt::Key_PageDown);
    Settle();
  }
  ASSERT_EQ(Shown(form, "STKCOD").substr(0, 5), "C-300");
  boxes.numbers.clear();
  // Each lot: F7, Alt+A, its cells, F9 (which also ends the entry).
  for (const Lot& l : lots) {
    SCOPED_TRACE(l.number);
    QTest::keyClick(main->windowHandle(), Qt::Key_F7);
    Settle();
    ASSERT_EQ(form->activeGrid, 1);
    CGridCtrl* grid = form->Grid(1)->Ctrl();
    ASSERT_NE(grid, nullptr);
    QTest::keyClick(grid, Qt::Key_A, Qt::AltModifier);
    Settle();
    // In the order of columns 1 to 5: location, lot number, date, quantity and value.
    const std::string cells[] = {"01", l.number, l.date, std::to_string(static_cast<int>(l.qty)),
                                 std::to_string(static_cast<int>(l.value))};
    for (int col = 1; col <= 5; ++col) {
      ASSERT_NE(grid->EditorWindow(), nullptr) << col << ::testing::PrintToString(boxes.numbers);
      // Stops at the first cell that did not accept its entry, before the next text is typed into
      // the wrong column.
      ASSERT_EQ(grid->GetFocusCell().col, col);
      QTest::keyClicks(grid->EditorWindow(), QString::fromStdString(cells[col - 1]));
      // Tab moves on through the first four cells, F9 on the last one saves the row.
      QTest::keyClick(grid->EditorWindow(), col < 5 ? Qt::Key_Tab : Qt::Key_F9);
      Settle();
    }
  }
  EXPECT_TRUE(boxes.numbers.empty()) << ::testing::PrintToString(boxes.numbers);
  // F9 may already have left the grid; Escape is sent only if it is still active.
  if (form->activeGrid == 1) {
    QTest::keyClick(form->Grid(1)->Ctrl(), Qt::Key_Escape);
    Settle();
  }
  EXPECT_EQ(form->GetMode(), 0);
  const std::string cards = install.data() + "/STCRD", items = install.data() + "/STMAS";
  EXPECT_NEAR(StoredNumber(cards, "C-300/OU0000001", "STKCOD", "DOCNUM", "XTRNVAL"), issueCost, 0.005);
  for (const Lot& l : lots) {
    const std::string key = std::string("C-300/") + l.number;
    // The lots' own records keep their full 5 pieces and their full value, although the issue has
    // drawn on them; its cost is found on the issue's record only.
    EXPECT_NEAR(StoredNumber(cards, key, "STKCOD", "DOCNUM", "REMQTY"), l.qty, 1e-9) << l.number;
    EXPECT_NEAR(StoredNumber(cards, key, "STKCOD", "DOCNUM", "REMVAL"), l.value, 0.005) << l.number;
  }
  // A lot number typed as digits is stored right-aligned in its three places.
  {
    // Collects the lot records by the length of their number: a single character when trimmed,
    // unlike the issue's OU0000001.
    std::vector<std::string> numbers;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, cards.c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && Trimmed(f4str(d4field(d, "STKCOD"))) == "C-300" &&
            Trimmed(f4str(d4field(d, "DOCNUM"))).size() == 1)
          numbers.emplace_back(f4ptr(d4field(d, "DOCNUM")), 12);
    code4initUndo(&cb);
    // Sorted so that the comparison does not depend on the order in which the records were stored.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::string>{"  1         ", "  2         "}));
  }
  EXPECT_NEAR(StoredNumber(items, "C-300", "STKCOD", nullptr, "TOTBAL"), onHand, 1e-9);
  EXPECT_NEAR(StoredNumber(items, "C-300", "STKCOD", nullptr, "TOTVAL"), value, 0.005);
}

// Ctrl+R on the item form opens the reorder window on its item unless the
// user's rights say no: of the reorder file's own module, the stock menu
// and the whole system, the first that has a record decides by its access.
TEST_F(ReorderWindow, TheReorderKeyFollowsTheFirstRightsRecordThatExists) {
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    // A second user is needed because rights are checked only for users with SECURE "1"; ADMIN is
    // written without that check.
    DATA4* users = d4open(&cb, (install.secure() + "/SCUSER").c_str());
    ASSERT_NE(users, nullptr);
    d4blank(users);
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"RECTYP", "U"}, {"RECCOD", "CLERK"}, {"SECURE", "1"}, {"AUTHLEV", "9"}, {"LANGUAGE", "E"}})
      f4assign(d4field(users, name), value);
    ASSERT_EQ(d4append(users), 0);
    code4initUndo(&cb);
  }
  // Access, add, edit, delete, print, cancel, approve.
  auto setRights = [&](const std::vector<std::pair<std::string, const char*>>& records) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.secure() + "/SCACCLV").c_str());
    ASSERT_NE(d, nullptr);
    // Every earlier record is deleted and packed away, so each case starts with the records it
    // names and nothing left from the one before.
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) d4delete(d);
    ASSERT_EQ(d4pack(d), 0);
    std::vector<std::pair<std::string, const char*>> all = records;
    // Present in all cases, with every right given, so that the cases differ only in the records
    // under test.
    all.emplace_back(QV_CP874("สินค้า2"), "YYYYYYY");
    for (const auto& [module, letters] : all) {
      d4blank(d);
      f4assign(d4field(d, "FILENAME"), module.c_str());
      f4assign(d4field(d, "ACCESSID"), "CLERK");
      const char* fields[] = {"RGTACCESS", "RGTADD", "RGTEDIT", "RGTDELETE", "RGTPRINT", "RGTCANCEL", "RGTAPPROVE"};
      // Stops at the end of the letters: "N" fills only the access right, and the other six stay
      // blank.
      for (int i = 0; i < 7 && letters[i] != 0; ++i) f4assignChar(d4field(d, fields[i]), letters[i]);
      ASSERT_EQ(d4append(d), 0);
    }
    code4initUndo(&cb);
  };
  // A name for the failure message, the rights records to write, and whether Ctrl+R should open
  // the reorder window. In the second case the module's own N wins over the menu's Y; in the third
  // its own Y wins over the whole system's N.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, const char*>> records;
    bool opens;
  } cases[] = {
      {"no record", {}, true},
      {"own module refused", {{QV_CP874("สินค้า8"), "N"}, {QV_CP874("สินค้า"), "Y"}}, false},
      {"own module allowed", {{QV_CP874("สินค้า8"), "Y"}, {QV_CP874("ทุกระบบ"), "N"}}, true},
      {"whole system refused", {{QV_CP874("ทุกระบบ"), "N"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setRights(c.records);
    UseLanguage('E', "CLERK");
    QAction* entry = FindMenuCommand(main->menuBar(), 45416);
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    Settle();
    auto* frame = dynamic_cast<CStmasFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(Shown(frame->ItemForm(), "STKCOD").substr(0, 5), "A-100");
    QTest::keyClick(main->windowHandle(), Qt::Key_R, Qt::ControlModifier);
    Settle();
    auto* reorder = dynamic_cast<CStreoFrame*>(main->mdiClient()->activeSubWindow());
    // When the key is refused, the item form stays in front and the cast gives null.
    EXPECT_EQ(reorder != nullptr, c.opens);
    if (reorder != nullptr) {
      EXPECT_EQ(Shown(reorder->ReorderForm(), "STKCOD").substr(0, 5), "A-100");
    }
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    main.reset();
    FreeLanguageLibrary();
  }
}

// The price list's range adjustment: the prompt confirmed with method 1 and
// 10 % raises the first price of every item in range. The prompt offers the
// whole file only on its first run since the program started, so the test
// runs in a process of its own, as the program starts.
TEST_F(ReorderWindow, ThePriceListRaisesTheBasePricesOfTheRangeInAFreshProgram) {
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/STMAS").c_str());
    ASSERT_NE(d, nullptr);
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      // A round base price for every item, so that 10 % more is exactly 220.
      f4assignDouble(d4field(d, "SELLPR1"), 200);
      d4write(d, d4recNo(d), 0);
    }
    code4initUndo(&cb);
  }
  UseLanguage('E');
  QAction* entry = FindMenuCommand(main->menuBar(), 45417);
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  Settle();
  auto* frame = dynamic_cast<CStpriFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(frame, nullptr);
  for (const std::string& w : frame->PriceForm()->warnings) ADD_FAILURE() << w;
  int prompts = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget())) {
      ++prompts;
      EXPECT_EQ(dlg->windowTitle().toStdString(), "Range Adjust Base Price");
      // The first run offers the whole file: from its first code.
      DATA4* scope = frame->PriceForm()->formDb.ISFLD_data;
      EXPECT_EQ(std::string(f4ptr(d4field(scope, "STKCOD1")), 5), "A-100");
      // The dialog's edits carry their field names as object names, which is how they are found
      // here.
      auto* method = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->METHOD"));
      auto* amount = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->AMT1"));
      ASSERT_NE(method, nullptr);
      ASSERT_NE(amount, nullptr);
      // The values are put straight into the edits before OnOK, which closes the dialog and lets
      // the waiting command go on.
      method->SetWindowText("1");
      amount->SetWindowText("10");
      dlg->OnOK();
    }
  });
  poll.start(20);
  boxes.numbers.clear();
  // Returns only after the prompt is closed and the prices are changed, so the timer can be
  // stopped at once.
  EXPECT_TRUE(frame->OnFrameCommand(44002));
  poll.stop();
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(boxes.numbers, std::vector<int>{4104});
  // Reads all items, not just the first, since the offered range covers the whole file.
  for (const auto& [code, price] : StoredPairs(install.data() + "/STMAS", "STKCOD", "SELLPR1"))
    EXPECT_DOUBLE_EQ(price, 220) << code;
}

// F1 in the dialogs the price list and the set file open from their toolbar
// shows the window's page at the field, where the page names the field as
// the dialog labels it.
TEST_F(ReorderWindow, F1InTheRangeAndCopyDialogsOpensThePageAtTheField) {
  // Without a set on file, the set window would have no record for its copy dialog to start from.
  install.append("STMAS", {{"STKCOD", "K-900"}, {"STKDES", "Kit"}, {"STKTYP", "1"}, {"STKLEV", "02"},
                           {"QUCOD", "ST"}, {"ACCCOD", "AVG"}});
  // The menu command and toolbar button that lead to the dialog, the field F1 is pressed in, and
  // the help page and anchor expected for it.
  struct Case {
    int menu, button;
    const char* field;
    const char* page;
    const char* anchor;
  };
  const Case cases[] = {{45417, 44002, "ISFLD->WHICHPRI", "stpri.htm", "whichpri"},
                        {45417, 44002, "ISFLD->ROUNDNEAR", "stpri.htm", "roundnear"},
                        {45422, 44009, "ISFLD->STKCOD2", "stbom.htm", "stkcod2"}};
  // Thai first: the English resource set stays loaded until the test ends.
  for (char language : {'T', 'E'}) {
    UseLanguage(language);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(1, language) + " " + c.field);
      QAction* entry = FindMenuCommand(main->menuBar(), c.menu);
      ASSERT_NE(entry, nullptr);
      entry->trigger();
      Settle();
      // The price list and the set file have different frames; their common base is enough to
      // reach the toolbar.
      auto* frame = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
      ASSERT_NE(frame, nullptr);
      QToolButton* button = frame->ToolBar()->Button(c.button);
      ASSERT_NE(button, nullptr);
      std::string page, anchor;
      QString label;
      int dialogs = 0;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
        // Settle below runs events inside this handler, so the timer can fire again while the
        // dialog is still up; the count, raised first, makes such a call return.
        if (dlg == nullptr || dialogs > 0) return;
        ++dialogs;
        auto* edit = dlg->findChild<CFieldEdit*>(QString::fromLatin1(c.field));
        if (edit != nullptr) {
          // Read while the dialog is still there; the text is looked up in the help page after it
          // has closed.
          label = LabelLeftOf(edit);
          edit->setFocus();
          Settle();
          QTest::keyClick(edit, Qt::Key_F1);
          Settle();
          if (HelpViewer() != nullptr) {
            page = HelpViewer()->Page();
            anchor = HelpViewer()->Anchor();
          }
          // The help window is closed before the dialog, so that the next case cannot read the
          // page of this one.
          CloseHelpViewer();
        }
        // Cancelled even if the field was not found; otherwise the click that opened the dialog
        // would never return.
        dlg->OnCancel();
      });
      poll.start(20);
      button->click();
      Settle();
      poll.stop();
      EXPECT_EQ(dialogs, 1);
      // Page names are compared in lower case, whatever case the help viewer reports.
      std::transform(page.begin(), page.end(), page.begin(), [](unsigned char ch) { return std::tolower(ch); });
      EXPECT_EQ(page, c.page);
      EXPECT_EQ(anchor, c.anchor);
      ASSERT_FALSE(label.isEmpty());
      const std::string html = ReadAll(std::string(QV_SOURCE_DIR) + "/resources/lang/" +
                                       (language == 'E' ? "ENG" : "THAI") + "/" + c.page);
      // The page must have the anchor directly followed by the label in bold. The label is turned
      // to UTF-8, the encoding of the pages in the repository, so Thai labels match as well.
      const std::string entryText = "<a name=\"" + std::string(c.anchor) + "\"><b>" + label.toStdString() + "</b></a>";
      EXPECT_NE(html.find(entryText), std::string::npos) << entryText;
      delete main->mdiClient()->activeSubWindow();
      Settle();
    }
  }
}

// F1 in the range dialogs of the count and repair runs and in the unit
// dialog of the stock documents' lines, each reached from the menu as a user
// reaches it: the page of the dialog at the field, where the page names the
// field as the dialog labels it.
TEST_F(ReorderWindow, F1InTheStockRunDialogsOpensThePageAtTheField) {
  RegisterStockDocumentFrames();
  // The working date belongs to the whole program. The destructor puts it back even when an
  // assertion leaves the test early.
  struct KeepWorkingDate {
    std::string date = WorkingDate();
    ~KeepWorkingDate() { SetWorkingDate(date.c_str()); }
  } keepWorkingDate;
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/ISINFO").c_str());
    ASSERT_NE(d, nullptr);
    d4top(d);
    f4assign(d4field(d, "TEDITQU"), "Y");  // a line's quantity asks its unit
    ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
    code4initUndo(&cb);
  }
  // A new document of the window (Alt+A, F9), and a line of item A-100
  // typed up to its quantity, which asks the unit.
  const auto typeALine = [this] {
    // Works on whichever document window is active, so the same steps serve both document commands
    // in the table below.
    auto* frame = dynamic_cast<CSttrnFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    CSttrnForm* form = frame->DocumentForm();
    SetWorkingDate("20260315");  // a date of the company's periods
    QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::AltModifier);
    Settle();
    ASSERT_EQ(form->GetMode(), 1) << ::testing::PrintToString(boxes.numbers);
    // F9 saves the document's heading, after which the form goes on to its lines by itself; the
    // loop below waits up to two seconds for the line editor.
    QTest::keyClick(main->windowHandle(), Qt::Key_F9);
    CGridCtrl* grid = nullptr;
    for (int i = 0; i < 100 && (grid == nullptr || grid->EditorWindow() == nullptr); ++i) {
      QTest::qWait(20);
      // The grid is fetched only once the form has entered it; until then the pointer stays null
      // and the loop goes on.
      if (form->activeGrid == 0) grid = form->Grid(0)->Ctrl();
    }
    ASSERT_TRUE(grid != nullptr && grid->EditorWindow() != nullptr) << ::testing::PrintToString(boxes.numbers);
    QTest::keyClicks(grid->EditorWindow(), QStringLiteral("A-100"));
    QTest::keyClick(grid->EditorWindow(), Qt::Key_Tab);
    Settle();
    // The quantity's column differs between windows, so the cells are tabbed through, at most six,
    // until the heading in row 0 is the quantity's in either language.
    for (int i = 0; i < 6 && grid->EditorWindow() != nullptr; ++i) {
      const std::string heading = grid->GetItemText(0, grid->GetFocusCell().col);
      // Grid texts are in the Thai code page and have to be converted before they are compared
      // with Unicode text.
      const QString shown = FromCp874(heading).trimmed();
      const bool quantity = shown == QStringLiteral("Quantity") || shown == QStringLiteral("จำนวน");
      if (quantity) {
        QTest::keyClick(grid->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(grid->EditorWindow(), QStringLiteral("2"));
      }
      QTest::keyClick(grid->EditorWindow(), Qt::Key_Tab);
      Settle();
      // Leaving the quantity brought up the unit dialog, and the timer dealt with it during the
      // Tab above, so nothing more is to be typed.
      if (quantity) return;
    }
    ADD_FAILURE() << "no quantity column";
  };
  // As in the test before, except that the dialog is reached by a function run after the menu
  // command, where one is needed.
  struct Case {
    int menu;
    std::function<void()> reach;  // from the window to the dialog; none: it opens with the window
    const char* field;
    const char* page;
    const char* anchor;
  };
  const Case cases[] = {{kCmdCountGenerate, nullptr, "ISFLD->TK_LASTAK", "sttakgen.htm", "tk_lastak"},
                        {kCmdCountPost, nullptr, "ISFLD->LOCCOD2", "sttakgen.htm", "loccod2"},
                        {45424, nullptr, "ISFLD->STKCOD1", "stfix.htm", "stkcod1"},
                        {45426, nullptr, "ISFLD->STKCOD2", "stfix.htm", "stkcod2"},
                        {kCmdStockQtyAdjust, typeALine, "STCRD->TQUCOD", "gtqu.htm", "tqucod"},
                        {kCmdStockIssue, typeALine, "STCRD->TFACTOR", "gtqu.htm", "tfactor"}};
  for (char language : {'T', 'E'}) {
    UseLanguage(language);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(1, language) + " " + std::to_string(c.menu) + " " + c.field);
      QAction* entry = FindMenuCommand(main->menuBar(), c.menu);
      ASSERT_NE(entry, nullptr);
      std::string page, anchor;
      QString label;
      int dialogs = 0;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
        // A dialog that is not yet visible is left for the next tick, as it could not take focus
        // or keys.
        if (dlg == nullptr || !dlg->isVisible() || dialogs > 0) return;
        auto* edit = dlg->findChild<CFieldEdit*>(QString::fromLatin1(c.field));
        // A dialog without the field is left alone and not counted; only the one the case names is
        // answered.
        if (edit == nullptr) return;
        ++dialogs;
        label = LabelLeftOf(edit);
        edit->setFocus();
        Settle();
        QTest::keyClick(edit, Qt::Key_F1);
        Settle();
        if (HelpViewer() != nullptr) {
          page = HelpViewer()->Page();
          anchor = HelpViewer()->Anchor();
        }
        CloseHelpViewer();
        dlg->OnCancel();
      });
      poll.start(20);
      entry->trigger();
      Settle();
      if (c.reach) c.reach();
      // A run's window goes by itself once its dialog is closed.
      for (int i = 0; i < 100 && (dialogs == 0 || (!c.reach && !main->mdiClient()->subWindowList().isEmpty())); ++i) {
        // Goes on until the dialog was answered and, for the runs, until their window has closed;
        // two seconds at most.
        QTest::qWait(20);
        Settle();
      }
      poll.stop();
      // The document windows stay open after their dialog, so they are removed here before the
      // next case.
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      Settle();
      EXPECT_EQ(dialogs, 1);
      std::transform(page.begin(), page.end(), page.begin(), [](unsigned char ch) { return std::tolower(ch); });
      EXPECT_EQ(page, c.page);
      EXPECT_EQ(anchor, c.anchor);
      ASSERT_FALSE(label.isEmpty());
      const std::string html = ReadAll(std::string(QV_SOURCE_DIR) + "/resources/lang/" +
                                       (language == 'E' ? "ENG" : "THAI") + "/" + c.page);
      const std::string entryText = "<a name=\"" + std::string(c.anchor) + "\"><b>" + label.toStdString() + "</b></a>";
      EXPECT_NE(html.find(entryText), std::string::npos) << entryText;
    }
  }
}

// Change Code (Ctrl+G) on the stock file: the new code typed on the prompt
// replaces the old one in the item and its locations.
TEST_F(ReorderWindow, ChangeCodeRenamesTheItemAndItsLocations) {
  UseLanguage('E');
  CStmasFrame* frame = openItemFile();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(Shown(frame->ItemForm(), "STKCOD").substr(0, 5), "A-100");
  int prompts = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget())) {
      ++prompts;
      auto* fresh = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->STKCOD2"));
      ASSERT_NE(fresh, nullptr);
      // Same length as the old code, as the lists below hold only the first five characters of
      // each code.
      fresh->SetWindowText("A-101");
      dlg->OnOK();
    }
  });
  poll.start(20);
  EXPECT_TRUE(frame->OnFrameCommand(53550));
  poll.stop();
  Settle();
  EXPECT_EQ(prompts, 1);
  std::vector<std::string> items, locations;
  // Read from the files after the command; the number part of each pair is not used.
  for (const auto& [code, n] : StoredPairs(install.data() + "/STMAS", "STKCOD", nullptr)) items.push_back(code);
  for (const auto& [code, n] : StoredPairs(install.data() + "/STLOC", "STKCOD", nullptr)) locations.push_back(code);
  EXPECT_EQ(std::count(items.begin(), items.end(), "A-101"), 1);
  EXPECT_EQ(std::count(items.begin(), items.end(), "A-100"), 0);
  // Both locations of the item must follow it. A count of 1 would mean that the renaming stopped
  // after the first.
  EXPECT_EQ(std::count(locations.begin(), locations.end(), "A-101"), 2);
  EXPECT_EQ(std::count(locations.begin(), locations.end(), "A-100"), 0);
}

// The product-set file from the menu in both languages: sets only, F8 on
// the component lines; a component of the set's own level is refused
// (2010), one of a lower level is stored with one of it, and the end of
// the line entry counts the lines into the set.
TEST_F(ReorderWindow, TheSetFileTakesComponentsOfALowerLevelAndCountsThem) {
  install.append("STMAS", {{"STKCOD", "K-900"}, {"STKDES", "Kit"}, {"STKTYP", "1"}, {"STKLEV", "02"},
                           {"QUCOD", "ST"}, {"ACCCOD", "AVG"}});
  // Same level as K-900, which makes it the component to be refused; the stock items have no level
  // and are accepted.
  install.append("STMAS", {{"STKCOD", "K-800"}, {"STKDES", "Kit 2"}, {"STKTYP", "2"}, {"STKLEV", "02"},
                           {"QUCOD", "ST"}, {"ACCCOD", "AVG"}});
  for (char language : {'E', 'T'}) {
    SCOPED_TRACE(language);
    UseLanguage(language);
    QAction* entry = FindMenuCommand(main->menuBar(), 45422);
    ASSERT_NE(entry, nullptr);
    boxes.numbers.clear();
    entry->trigger();
    Settle();
    EXPECT_TRUE(boxes.numbers.empty());
    auto* frame = dynamic_cast<CStbomFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    CStbomForm* form = frame->SetForm();
    for (const std::string& w : form->warnings) ADD_FAILURE() << w;
    EXPECT_EQ(frame->windowTitle(), main->MenuTitle(45422));
    // Sets only, in code order.
    EXPECT_EQ(Shown(form, "STKCOD").substr(0, 5), "K-800");
    QTest::keyClick(main->windowHandle(), Qt::Key_PageDown);
    Settle();
    // A-100 and B-200 never appear, and the second Page Down below stays here because this is the
    // last set.
    EXPECT_EQ(Shown(form, "STKCOD").substr(0, 5), "K-900");
    QTest::keyClick(main->windowHandle(), Qt::Key_PageDown);
    Settle();
    EXPECT_EQ(Shown(form, "STKCOD").substr(0, 5), "K-900");
    // Lines are entered in one language only: a second pass would add another line to the same set
    // and change the counts.
    if (language == 'E') {
      QTest::keyClick(main->windowHandle(), Qt::Key_F8);
      Settle();
      ASSERT_EQ(form->activeGrid, 0);
      CGridCtrl* grid = form->Grid(0)->Ctrl();
      QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::AltModifier);
      Settle();
      ASSERT_NE(grid->EditorWindow(), nullptr);
      QTest::keyClicks(grid->EditorWindow(), "1");
      QTest::keyClick(grid->EditorWindow(), Qt::Key_Tab);
      Settle();
      ASSERT_NE(grid->EditorWindow(), nullptr);
      boxes.numbers.clear();
      QTest::keyClicks(grid->EditorWindow(), "K-800");
      QTest::keyClick(grid->EditorWindow(), Qt::Key_Tab);
      Settle();
      EXPECT_EQ(boxes.numbers, std::vector<int>{2010});
      // After the refusal the editor is still open on the same cell, ready for another code.
      ASSERT_NE(grid->EditorWindow(), nullptr);
      QTest::keyClick(grid->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(grid->EditorWindow(), "A-100");
      QTest::keyClick(grid->EditorWindow(), Qt::Key_Tab);
      Settle();
      QTest::keyClick(main->windowHandle(), Qt::Key_F9);
      Settle();
      // Leaving the grid ends the line entry, and that is when the number of lines is written into
      // the set.
      QTest::keyClick(grid, Qt::Key_Escape);
      Settle();
      EXPECT_EQ(form->GetMode(), 0);
      std::vector<std::string> lines;
      // Each line is listed as set and quantity. The 1 in "K-900/1" was not typed; it is what a
      // new line starts with.
      for (const auto& [set, qty] : StoredPairs(install.data() + "/STBOM", "PSTKCOD", "BOMQTY"))
        lines.push_back(set + "/" + std::to_string(static_cast<int>(qty)));
      EXPECT_EQ(lines, std::vector<std::string>{"K-900/1"});
      for (const auto& [code, count] : StoredPairs(install.data() + "/STMAS", "STKCOD", "NUMELEM"))
        if (code == "K-900") {
          EXPECT_EQ(count, 1);
        }
    }
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    main.reset();
    FreeLanguageLibrary();
  }
}

// A new set saved by Enter on its last field goes on into its component
// lines once "Save this record?" is answered: the set is on file, a line typed
// there is stored, and the set counts it when the lines end.
TEST_F(ReorderWindow, ANewSetGoesOnIntoItsLinesWhenItsHeaderIsSaved) {
  install.append("STMAS", {{"STKCOD", "K-900"}, {"STKDES", "Kit"}, {"STKTYP", "1"}, {"STKLEV", "02"},
                           {"QUCOD", "PC"}, {"ACCCOD", "AVG"}});
  UseLanguage('E');
  QAction* entry = FindMenuCommand(main->menuBar(), 45422);
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  Settle();
  auto* frame = dynamic_cast<CStbomFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(frame, nullptr);
  CStbomForm* form = frame->SetForm();
  EXPECT_TRUE(frame->OnFrameCommand(kCmdAdd));
  Settle();
  ASSERT_EQ(form->GetMode(), 1);
  FieldDesc* code = form->FindField("STKCOD");
  ASSERT_NE(code, nullptr);
  ASSERT_NE(code->control, nullptr);
  code->control->setFocus();
  Settle();
  QTest::keyClick(code->control, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(code->control, "K-700");
  // The list is cleared before the heading is saved, so the one question expected is the save's.
  boxes.numbers.clear();
  // Enter on the last field: Save and resume.
  FieldDesc* last = form->FindField("REMARK");
  ASSERT_NE(last, nullptr);
  last->control->setFocus();
  Settle();
  // Return on the last field saves and goes on, where F9 would save and stay in the heading's
  // form.
  QTest::keyClick(last->control, Qt::Key_Return);
  Settle();
  ASSERT_EQ(form->activeGrid, 0);
  EXPECT_EQ(boxes.numbers, std::vector<int>{1311});  // "Save this record?"
  // The new set must be stored before its first line is typed, not only when the lines end.
  std::vector<std::string> codes;
  for (const auto& [item, n] : StoredPairs(install.data() + "/STMAS", "STKCOD", nullptr)) codes.push_back(item);
  EXPECT_NE(std::find(codes.begin(), codes.end(), "K-700"), codes.end());
  CGridCtrl* grid = form->Grid(0)->Ctrl();
  ASSERT_NE(grid, nullptr);
  // The form has already started a new line in the grid; the test did not press Alt+A for it.
  ASSERT_EQ(form->Grid(0)->RowEditState(), 1);
  // The row can be open without a cell editor; Return then opens one, so both ways lead to the
  // same typing.
  if (grid->EditorWindow() == nullptr) {
    QTest::keyClick(grid, Qt::Key_Return);
    Settle();
  }
  ASSERT_NE(grid->EditorWindow(), nullptr);
  QTest::keyClicks(grid->EditorWindow(), "1");
  QTest::keyClick(grid->EditorWindow(), Qt::Key_Tab);
  Settle();
  ASSERT_NE(grid->EditorWindow(), nullptr);
  QTest::keyClick(grid->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(grid->EditorWindow(), "A-100");
  QTest::keyClick(grid->EditorWindow(), Qt::Key_Tab);
  Settle();
  QTest::keyClick(main->windowHandle(), Qt::Key_F9);
  Settle();
  QTest::keyClick(grid, Qt::Key_Escape);
  Settle();
  // Escape ended the lines and brought the form back to browse; the count in the set is read after
  // that.
  EXPECT_EQ(form->GetMode(), 0);
  std::vector<std::string> lines;
  for (const auto& [set, qty] : StoredPairs(install.data() + "/STBOM", "PSTKCOD", "BOMQTY"))
    lines.push_back(set + "/" + std::to_string(static_cast<int>(qty)));
  // Only the new set has a line, so none went to K-900, which was on file before.
  EXPECT_EQ(lines, std::vector<std::string>{"K-700/1"});
  for (const auto& [item, count] : StoredPairs(install.data() + "/STMAS", "STKCOD", "NUMELEM")) {
    if (item == "K-700") {
      EXPECT_EQ(count, 1);
    }
  }
}

// The serial-number file from the menu in both languages; approving asks
// its question and stamps the unit, and Change Code moves the unit's
// service lines to the number typed on the prompt.
TEST_F(ReorderWindow, TheSerialFileApprovesAndRenumbersAUnitWithItsLines) {
  install.append("ISSN", {{"SERIAL", "SN-01"}, {"M_NO", "M1"}, {"DESCRIP", "Pump"}});
  install.append("ISSN", {{"SERIAL", "SN-02"}, {"M_NO", "M2"}, {"DESCRIP", "Motor"}});
  // Two service lines for the same unit, to show that renumbering moves all of them.
  for (const char* day : {"20260105", "20260210"})
    install.append("ISSNIT", {{"SERIAL", "SN-01"}, {"SRVDAT", day}, {"SRVDES", "check"}});
  // Thai comes first because the English pass renames SN-01, and both passes expect to open on it.
  for (char language : {'T', 'E'}) {
    SCOPED_TRACE(language);
    UseLanguage(language);
    QAction* entry = FindMenuCommand(main->menuBar(), 45030);
    ASSERT_NE(entry, nullptr);
    boxes.numbers.clear();
    entry->trigger();
    Settle();
    EXPECT_TRUE(boxes.numbers.empty());
    auto* frame = dynamic_cast<CIssnFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    CIssnForm* form = frame->UnitForm();
    for (const std::string& w : form->warnings) ADD_FAILURE() << w;
    EXPECT_EQ(frame->windowTitle(), main->MenuTitle(45030));
    EXPECT_EQ(Shown(form, "SERIAL").substr(0, 5), "SN-01");
    if (language == 'E') {
      // The question's text is the approval question (650).
      boxes.answers[0] = kButtonOk;
      EXPECT_TRUE(frame->OnFrameCommand(53520));
      Settle();
      // The question is given as a text and not by message number, so the recorder lists it as 0,
      // the key its answer was stored under.
      EXPECT_EQ(boxes.numbers, std::vector<int>{0});
      // The approval date is eight characters wide; anything but blanks shows that the unit was
      // stamped.
      EXPECT_NE(Shown(form, "APPROVE"), std::string(8, ' '));
      int prompts = 0;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget())) {
          ++prompts;
          auto* fresh = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->FASCOD2"));
          ASSERT_NE(fresh, nullptr);
          fresh->SetWindowText("SN-09");
          dlg->OnOK();
        }
      });
      poll.start(20);
      EXPECT_TRUE(frame->OnFrameCommand(53550));
      poll.stop();
      Settle();
      EXPECT_EQ(prompts, 1);
      std::vector<std::string> lines;
      for (const auto& [unit, n] : StoredPairs(install.data() + "/ISSNIT", "SERIAL", nullptr)) lines.push_back(unit);
      EXPECT_EQ(lines, (std::vector<std::string>{"SN-09", "SN-09"}));
      // The form must follow the unit to its new number instead of showing the old record.
      EXPECT_EQ(Shown(form, "SERIAL").substr(0, 5), "SN-09");
    }
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    main.reset();
    FreeLanguageLibrary();
  }
}

// The check balance forward report from the menu: the range asked on its
// own dialog, only the item whose opening disagrees with its locations
// printed, the window gone.
TEST_F(ReorderWindow, TheBalanceForwardReportPrintsOnlyTheItemsOutOfOrder) {
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/STMAS").c_str());
    ASSERT_NE(d, nullptr);
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (std::string(f4ptr(d4field(d, "STKCOD")), 5) == "B-200") {
        // An opening of 5 on the item against none at its locations; A-100 has none on either side
        // and so agrees.
        f4assignDouble(d4field(d, "OPNBAL"), 5);
        d4write(d, d4recNo(d), 0);
      }
    code4initUndo(&cb);
  }
  SetReportPathVariables(install.data(), install.data());
  for (char language : {'E', 'T'}) {
    SCOPED_TRACE(language);
    UseLanguage(language);
    int prompts = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget())) {
        ++prompts;
        EXPECT_EQ(dlg->windowTitle(), main->MenuTitle(45424));
        dlg->OnOK();
      }
    });
    poll.start(20);
    // A file for each language, so the second pass cannot read the print of the first.
    const std::string output = lang.file(std::string("bfcheck-") + language + ".txt");
    QAction* entry = FindMenuCommand(main->menuBar(), 45424);
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    auto* frame = dynamic_cast<CStfixJobFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    // The window behind the prompt: its own layout with the item in hand.
    for (const std::string& w : frame->JobForm()->warnings) ADD_FAILURE() << w;
    // The window must use its own screen file and not a layout made up from the fields.
    EXPECT_FALSE(frame->JobForm()->HasGeneratedLayout());
    EXPECT_NE(frame->JobForm()->FindField("STKCOD"), nullptr);
    // Set right after the trigger, with no events handled in between, because the run starts from
    // the event loop and must find its output file already named.
    frame->JobForm()->SetReportOutput(output);
    for (int i = 0; i < 50 && !main->mdiClient()->subWindowList().isEmpty(); ++i) {
      QTest::qWait(20);
      Settle();
    }
    poll.stop();
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(main->mdiClient()->subWindowList().isEmpty());
    const std::string printed = ReadAll(output);
    EXPECT_NE(printed.find("B-200"), std::string::npos) << printed;
    // The item in order must be missing; a report that listed everything would also contain B-200.
    EXPECT_EQ(printed.find("A-100"), std::string::npos) << printed;
    const std::string expected = std::string("stopn_nl.rwt.") + (language == 'E' ? "eng" : "thai") + ".txt";
    // Written before the comparison, so that the new print can be had even when it differs from
    // the expected one.
    if (const char* dump = std::getenv("QV_STOCK_EXPECTED_DUMP"))
      std::ofstream(std::string(dump) + "/" + expected, std::ios::binary) << printed;
    EXPECT_EQ(printed, ReadAll(std::string(QV_SOURCE_DIR) + "/tests/stock/expected/" + expected));
    main.reset();
    FreeLanguageLibrary();
  }
}

// The print commands of the item files, as the keys send them: each file
// prints its own kinds on the shipped form, the serial unit's document only
// the unit on screen and its report (Ctrl+P) every unit.
TEST_F(ReorderWindow, TheItemFilesPrintTheirOwnKindsOnTheirFamiliesForms) {
  // One item of each kind is on file along with the two stock items, so every print has something
  // it must leave out.
  install.append("STMAS", {{"STKCOD", "SET-1"}, {"STKDES", "Set one"}, {"STKDES2", "Set one"}, {"STKTYP", "1"}});
  install.append("STBOM", {{"PSTKCOD", "SET-1"}, {"SEQNUM", "  1"}, {"STKCOD", "A-100"}, {"LOCCOD", "01"}});
  install.append("ISACC", {{"SETTYP", "S"}, {"ACCCOD", "0001"}, {"METHOD", "-"}});
  install.append("STMAS", {{"STKCOD", "SRV-1"}, {"STKDES", "Repair"}, {"STKDES2", "Repair"}, {"STKTYP", "3"},
                           {"ACCCOD", "0001"}});
  install.append("ISSN", {{"SERIAL", "SN-01"}, {"M_NO", "M1"}, {"DESCRIP", "Pump"}});
  install.append("ISSN", {{"SERIAL", "SN-02"}, {"M_NO", "M2"}, {"DESCRIP", "Motor"}});
  install.append("ISSNIT", {{"SERIAL", "SN-01"}, {"SRVDAT", "20260105"}, {"SRVDES", "Seal changed"}});
  SetReportPathVariables(install.data(), install.data());
  std::vector<std::string> previews;
  // The text is copied when the preview is asked for, since the path may be used again by the next
  // print.
  SetReportPreviewHook([&](const RwtPreviewRequest& r) { previews.push_back(ReadAll(r.path)); });
  // The window's menu command, the print command sent to it, the texts that must be in the print
  // and those that must not.
  struct Case {
    unsigned window;
    int command;
    std::vector<std::string> printed, left;
  } cases[] = {
      {45416, 53592, {"A-100", "B-200"}, {"SET-1", "SRV-1"}},      // labels, Alt+P
      {45416, 44210, {"A-100", "B-200"}, {"SET-1", "SRV-1"}},      // item information
      {45422, 53592, {"SET-1", "A-100"}, {"B-200", "SRV-1"}},      // the set with its component
      {45421, 53517, {"SRV-1"}, {"A-100", "SET-1"}},               // Print: the service's sheet
      {45030, 53592, {"SN-01", "Seal changed"}, {"SN-02"}},         // the unit on screen
      {45030, 53602, {"SN-01", "SN-02"}, {}},                       // the units' report
  };
  for (char language : {'E', 'T'}) {
    SCOPED_TRACE(language);
    UseLanguage(language);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command);
      QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(c.window));
      ASSERT_NE(entry, nullptr);
      entry->trigger();
      Settle();
      auto* frame = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
      ASSERT_NE(frame, nullptr);
      previews.clear();
      boxes.numbers.clear();
      EXPECT_TRUE(frame->OnFrameCommand(c.command));
      Settle();
      EXPECT_TRUE(boxes.numbers.empty());
      // Exactly one preview; the assertion also keeps the reads of previews[0] below from running
      // on an empty list.
      ASSERT_EQ(previews.size(), 1u);
      for (const std::string& code : c.printed) EXPECT_NE(previews[0].find(code), std::string::npos) << previews[0];
      for (const std::string& code : c.left) EXPECT_EQ(previews[0].find(code), std::string::npos) << previews[0];
      delete frame;
      Settle();
    }
    main.reset();
    FreeLanguageLibrary();
  }
  // The hook refers to the local list and must be gone before the test returns.
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

// The optional fields' labels are the company's captions in the user's
// language; a field the company has not switched on cannot be entered.
TEST_F(ReorderWindow, TheOptionalFieldsCarryTheCompanysCaptions) {
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/ISINFO").c_str());
    ASSERT_NE(d, nullptr);
    d4top(d);
    // One field is switched on and one off, both with a caption: the caption has to show in either
    // case, and only the switch decides about entry.
    f4assign(d4field(d, "ST_DAT1ENG"), "Warranty until");
    f4assign(d4field(d, "ST_DAT1USE"), "Y");
    f4assign(d4field(d, "ST_STR4ENG"), "Shelf");
    f4assign(d4field(d, "ST_STR4USE"), "N");
    ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
    code4initUndo(&cb);
  }
  UseLanguage('E');
  // The stock item and service files are different forms, and both must follow the company's
  // settings.
  for (unsigned window : {45416u, 45421u}) {
    SCOPED_TRACE(window);
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(window));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    Settle();
    auto* frame = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    EXPECT_EQ(Shown(form, "ISFLD->ST_DAT1").substr(0, 14), "Warranty until");
    EXPECT_EQ(Shown(form, "ISFLD->ST_STR4").substr(0, 5), "Shelf");
    FieldDesc* used = form->FindField("DAT1");
    FieldDesc* off = form->FindField("STR4");
    ASSERT_NE(used, nullptr);
    ASSERT_NE(off, nullptr);
    ASSERT_NE(off->control, nullptr);
    EXPECT_TRUE(used->control->isEnabled());
    EXPECT_FALSE(off->control->isEnabled());
    // The controls opened for editing leave the field that is off shut.
    form->EnableFieldControls(1);
    // The editing state is checked as well as the control, since opening the form for entry could
    // otherwise enable every field.
    EXPECT_EQ(off->editState, 0);
    EXPECT_NE(used->editState, 0);
    // Puts the controls back to browse before the window is deleted.
    form->EnableFieldControls(0);
    delete frame;
    Settle();
  }
}

// Every shipped form of the item files and the customer file, in both
// languages, loads and prints the fixture's records into a file; the item
// files' forms print their expected files (QV_STOCK_EXPECTED_DUMP=DIR
// writes them there).
TEST_F(ReorderWindow, EveryItemAndCustomerFormPrintsTheFixture) {
  // The page heading names the company: its record is read first, as the
  // program does when the company is opened.
  ASSERT_EQ(OpenCompanyData(&qv), 0);
  install.append("ISSN", {{"SERIAL", "SN-01"}, {"M_NO", "M1"}, {"DESCRIP", "Pump"}});
  install.append("ARMAS", {{"CUSCOD", "C-01"}, {"CUSNAM", "Siam Trading"}, {"ADDR01", "12 Silom Road"}});
  install.append("STMAS", {{"STKCOD", "SET-1"}, {"STKDES", "Set one"}, {"STKTYP", "1"}});
  install.append("STBOM", {{"PSTKCOD", "SET-1"}, {"SEQNUM", "  1"}, {"STKCOD", "A-100"}});
  // A form file and a text from the fixture that its print must contain, which shows that records
  // were read and not just headings printed.
  struct Form {
    const char* file;
    const char* shows;
  } forms[] = {
      {"STMASSTI.RL", "A-100"}, {"STMASSTI.RLX", "A-100"}, {"STMASF.RL1", "A-100"}, {"STMASF.RL2", "B-200"},
      {"STMASS3.RL1", "A-100"}, {"STMASS3.RL2", "A-100"}, {"STMASS4.RL", "A-100"},  {"STMASS4.RN", "A-100"},
      {"STMASS5.RL", "A-100"},  {"STMASS5.RN", "A-100"},  {"STMASB.RL", "SET-1"},   {"ISSN.RL", "SN-01"},
      {"ISSN.RN", "SN-01"},     {"ISSNREP.RL", "SN-01"},  {"ISSNREP.RN", "SN-01"},  {"ISSNREP.RLX", "SN-01"},
      {"ARMASCRE.RL", "C-01"},  {"ARMASCRE.RLX", "C-01"}, {"ARMASENV.RL", "12 Silom Road"},
      {"ARMASSTI.RL", "Siam Trading"}, {"ARMASSTI.RLX", "C-01"},
  };
  SetReportPathVariables(install.data(), install.data());
  // All eight rights are on, so no form is refused for want of a right.
  const unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  for (const char* folder : {"ENG", "THAI"}) {
    SCOPED_TRACE(folder);
    for (const Form& f : forms) {
      SCOPED_TRACE(f.file);
      const std::string source = ReadAll(std::string(QV_SOURCE_DIR) + "/resources/lang/" + folder + "/" + f.file);
      ASSERT_FALSE(source.empty());
      const std::string path = lang.file(f.file);
      // Converted to the Thai code page here, as this test never calls UseLanguage, which does it
      // for the others.
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          << ToCp874(QString::fromUtf8(source.data(), static_cast<qsizetype>(source.size())));
      boxes.numbers.clear();
      // The report runs without a window, directly on the session's tables.
      CRwtReport report(&qv, rights, nullptr, nullptr);
      ASSERT_EQ(report.LoadTemplate(path.c_str(), ReportPathVariables()), 0);
      const std::string out = lang.file("OUT.TXT");
      // Sends the print to a file whatever output the form itself names.
      report.ForceOutputFile(out, 0);
      EXPECT_EQ(report.Run(), 0);
      EXPECT_TRUE(boxes.numbers.empty());
      const std::string printed = ReadAll(out);
      EXPECT_NE(printed.find(f.shows), std::string::npos) << printed;
      // The customer forms are checked only for their text; they have no expected file to compare
      // with.
      if (std::strncmp(f.file, "ARMAS", 5) == 0) continue;
      std::string expected = std::string(f.file) + "." + folder + ".txt";
      // Gives names such as "stmassti.rl.eng.txt". The inner cast is needed because tolower is not
      // defined for negative characters.
      for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (const char* dump = std::getenv("QV_STOCK_EXPECTED_DUMP"))
        std::ofstream(std::string(dump) + "/" + expected, std::ios::binary) << printed;
      EXPECT_EQ(printed, ReadAll(std::string(QV_SOURCE_DIR) + "/tests/stock/expected/" + expected));
    }
  }
  SetReportPathVariables("", "");
}

// Edit Test-form from an item file's print menu opens the test form in the
// template editor; the editor's return prints it through the window it came
// from, on the file's own records.
TEST_F(ReorderWindow, TheTestFormEditorReturnsToTheItemFilesPrint) {
  install.append("STMAS", {{"STKCOD", "SET-1"}, {"STKDES", "Set one"}, {"STKDES2", "Set one"}, {"STKTYP", "1"}});
  install.append("ISACC", {{"SETTYP", "S"}, {"ACCCOD", "0001"}, {"METHOD", "-"}});
  install.append("STMAS", {{"STKCOD", "SRV-1"}, {"STKDES", "Repair"}, {"STKDES2", "Repair"}, {"STKTYP", "3"},
                           {"ACCCOD", "0001"}});
  install.append("ISSN", {{"SERIAL", "SN-01"}, {"M_NO", "M1"}, {"DESCRIP", "Pump"}});
  SetReportPathVariables(install.data(), install.data());
  std::vector<std::string> previews;
  SetReportPreviewHook([&](const RwtPreviewRequest& r) { previews.push_back(ReadAll(r.path)); });
  UseLanguage('E');
  // The editor asks for its parent window through this function each time, so it gets the main
  // window that exists at that moment.
  RegisterTemplateEditor([this] { return static_cast<QWidget*>(main.get()); });
  // Answers the form selection by closing it with result 1; any other dialog fails and its class
  // name is shown.
  const qvtest::ModalScript::Step firstForm = [](QWidget* w) {
    auto* dlg = qobject_cast<CSelectFormDlg*>(w);
    ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
    dlg->done(1);
  };
  // The window, the command that edits a test form there, and an item or unit its print must show.
  struct Case {
    unsigned window;
    int edit;  // "Edit Test-form" of a family
    const char* shows;
  } cases[] = {{45416, 44204, "A-100"}, {45416, 44213, "B-200"}, {45422, 44222, "SET-1"},
               {45421, 44230, "SRV-1"}, {45030, 42429, "SN-01"}, {45030, 42438, "SN-01"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(c.window));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    Settle();
    auto* frame = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    previews.clear();
    boxes.numbers.clear();
    {
      // The script has to be in place before the command, because the selection dialog is modal
      // and the command waits for it.
      qvtest::ModalScript script({firstForm});
      EXPECT_TRUE(frame->OnFrameCommand(c.edit));
      EXPECT_TRUE(qvtest::WaitFor([] { return TemplateEditors().size() == 1; }));
      EXPECT_TRUE(script.done());
    }
    ASSERT_EQ(TemplateEditors().size(), 1u);
    // Opening the editor must not print; the one preview checked later has to come from its return
    // command.
    EXPECT_TRUE(previews.empty());
    {
      qvtest::ModalScript script({firstForm});
      // The return asks for the form a second time, so it needs a script of its own.
      EXPECT_TRUE(TemplateEditors()[0]->View(0)->RunCommand(kCmdEdReturn));
      EXPECT_TRUE(qvtest::WaitFor([&] { return !previews.empty(); }));
      EXPECT_TRUE(script.done());
    }
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_NE(previews[0].find(c.shows), std::string::npos) << previews[0];
    EXPECT_TRUE(boxes.numbers.empty());
    // Printing through the window leaves it in browse, ready for other commands.
    EXPECT_EQ(frame->Form()->GetMode(), 0);
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
  }
  // The editor's hooks hold on to this fixture, so they are cleared before it is destroyed.
  SetTemplateEditorHooks({});
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

// The unit's document prints under the company's approval setting (blank:
// every unit; '1' only units not approved, else 78; '2' only approved ones,
// else 77) and each print is counted on the unit. A re-print by a user
// below the re-print level waits for a supervisor: refused, the count stays
// and the unit is free again.
TEST_F(ReorderWindow, TheSerialUnitsDocumentPrintsByItsApprovalAndReprintRules) {
  install.append("ISSN", {{"SERIAL", "SN-01"}, {"M_NO", "M1"}, {"DESCRIP", "Pump"}});
  install.append("ISSN", {{"SERIAL", "SN-02"}, {"M_NO", "M2"}, {"DESCRIP", "Motor"}, {"AUTHID", "BOSS"},
                          {"APPROVE", "20260105"}});
  SetReportPathVariables(install.data(), install.data());
  // The user's form 1 goes to the printer, where the check and the stamp
  // belong; the printer is the test's.
  {
    std::string form = ReadAll(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/ISSN.RL");
    // The shipped form prints to the screen. The 13 characters found here are replaced, and the
    // changed copy is stored in the data folder as the user's form 1.
    const size_t at = form.find("Output=Screen");
    ASSERT_NE(at, std::string::npos);
    form.replace(at, 13, "Output=Printer");
    std::ofstream(install.data() + "/ISSN.RF1", std::ios::binary) << form;
  }
  std::vector<std::string> previews;  // one per document printed
  ReportPrinterHooks printer;
  // Every opening starts a new document, and write adds to the last one, so the list keeps the
  // prints apart.
  printer.open = [&](const std::string&) {
    previews.emplace_back();
    return true;
  };
  printer.write = [&](const char* bytes, size_t length) {
    previews.back().append(bytes, length);
    return true;
  };
  printer.close = [] { return true; };
  printer.printMode = [] { return 0; };
  SetReportPrinterHooks(printer);
  auto printed = [&] {
    // A document that was opened but got no bytes does not count as printed.
    return static_cast<int>(std::count_if(previews.begin(), previews.end(), [](const std::string& p) { return !p.empty(); }));
  };
  // The hooks below hold references to these two, so changing them later changes the user's level
  // and the supervisor's answer without new hooks.
  int level = 9, grant = 0;
  std::vector<std::pair<int, int>> asked;  // event, copy
  AuthorityHooks hooks;
  hooks.userLevel = [&] { return level; };
  // Notes which event was asked about and for which copy, then gives the answer set for the case.
  hooks.reprint = [&](CQVData*, int, int event, const char*, int copy) {
    asked.emplace_back(event, copy);
    return grant;
  };
  SetAuthorityHooks(hooks);
  // Writes the approval setting and the re-print level into the company record. It is called
  // before the window opens.
  auto company = [&](const char* setting, const char* reprintLevel) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/ISINFO").c_str());
    ASSERT_NE(d, nullptr);
    d4top(d);
    f4assign(d4field(d, "APPROV_MET"), setting);
    f4assign(d4field(d, "REPRNAUTH"), reprintLevel);
    ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
    code4initUndo(&cb);
  };
  // The unit's print count, and whether another user could take the unit.
  auto unit = [&](const std::string& number, bool* free) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/ISSN").c_str());
    // Stays -1 when the unit is not found, which no real print count can be.
    int count = -1;
    for (int rc = d4top(d); d != nullptr && rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (std::string(f4ptr(d4field(d, "SERIAL")), number.size()) == number) {
        count = f4int(d4field(d, "PRNCNT"));
        // This session is a stranger to the program's, so the lock succeeds only if the program no
        // longer holds the record.
        if (free != nullptr) *free = d4lock(d, d4recNo(d)) == 0;
        break;
      }
    code4initUndo(&cb);
    return count;
  };
  UseLanguage('E');
  auto print = [&](const char* number) {
    QAction* entry = FindMenuCommand(main->menuBar(), 45030);
    EXPECT_NE(entry, nullptr);
    if (entry == nullptr) return;
    entry->trigger();
    Settle();
    auto* frame = dynamic_cast<CIssnFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    while (Shown(frame->UnitForm(), "SERIAL").substr(0, 5) != number) {
      const std::string before = Shown(frame->UnitForm(), "SERIAL");
      frame->OnFrameCommand(kCmdNext);
      Settle();
      // If Next does not move, the wanted unit is not on file; failing here keeps the loop from
      // running forever.
      ASSERT_NE(Shown(frame->UnitForm(), "SERIAL"), before);
    }
    previews.clear();
    boxes.numbers.clear();
    EXPECT_TRUE(frame->OnFrameCommand(53592));  // Alt+P: document form 1
    Settle();
    // Each print starts from a new window, which then reads the company's changed settings and the
    // unit's new count.
    delete frame;
    Settle();
  };
  // The approval setting, the unit printed and the message expected, 0 for none. SN-02 is the
  // approved unit, so setting 1 refuses it with 78 and setting 2 refuses SN-01 with 77.
  struct Case {
    const char* setting;
    const char* unit;
    int refusal;
  } cases[] = {{" ", "SN-01", 0}, {" ", "SN-02", 0},  {"1", "SN-01", 0},
               {"1", "SN-02", 78}, {"2", "SN-01", 77}, {"2", "SN-02", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + c.unit);
    company(c.setting, "0");
    const int before = unit(c.unit, nullptr);
    print(c.unit);
    EXPECT_EQ(boxes.numbers, c.refusal != 0 ? std::vector<int>{c.refusal} : std::vector<int>{});
    EXPECT_EQ(printed(), c.refusal != 0 ? 0 : 1);
    // A refused print must not be counted; a printed one adds exactly 1.
    EXPECT_EQ(unit(c.unit, nullptr), before + (c.refusal != 0 ? 0 : 1));
  }
  // Both units were printed twice above, yet with level 0 set in the company no supervisor was
  // asked.
  EXPECT_TRUE(asked.empty());
  company(" ", "5");
  // The user is now below the level of 5 just set, so the next re-print has to ask.
  level = 3;
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    grant = answer;
    asked.clear();
    const int before = unit("SN-01", nullptr);
    // The unit must have been printed before, or the next print would not be a re-print.
    ASSERT_GE(before, 1);
    print("SN-01");
    // The copy asked about is the next one. SN-01 has two prints from the cases above, so both
    // rounds ask for copy 3: the refusal in the first leaves the count at 2.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{557, before + 1}}));
    EXPECT_EQ(printed(), answer);
    bool free = false;
    // Refused, the count stays as it was; granted, it goes up by 1, which is the same number as
    // the answer.
    EXPECT_EQ(unit("SN-01", &free), before + answer);
    EXPECT_TRUE(free);
  }
  // These hooks refer to local variables, so they are removed before the test ends.
  SetAuthorityHooks({});
  SetReportPrinterHooks({});
  SetReportPathVariables("", "");
}

// Lends a function to the names in chartForm, which only have to resolve to something.
int Accept(CallbackCall&) { return 1; }

// Needs no window or installation. It pairs each screen file with the callback table of the form
// that shows it, after the shared families are installed, and at least 8 must be reported as
// checked. A screen used by several forms' pages appears once for each file.
TEST(ReorderScreenNames, EveryNameOfTheScreenResolvesWithTheFormsTable) {
  InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                 kCodeTableCallbacks, kLinkMessageCallbacks, kSharedListCallbacks,
                                 kCodeTableEventCallbacks, kSelectListCallbacks, kMasterCallbacks,
                                 kCustomerCheckCallbacks, kRemarkCallbacks, kMasterListCallbacks});
  // The chart of accounts' own names are the ledger's to check.
  static const CallbackEntry chartForm[] = {{"f_group", Accept},  {"f_parent", Accept},   {"f_usedep", Accept},
                                            {"v_usedep", Accept}, {"v_accnum_x", Accept}, {nullptr, nullptr}};
  EXPECT_GE(qvtest::CheckContentCallbacks(
                {{"STREORD.SCN", CStreoForm::kCallbacks}, {"STMAS.SCN", CStmasForm::kCallbacks},
                 {"STMAS_1.SCN", CStmasForm::kCallbacks}, {"STMAS_2.SCN", CStmasForm::kCallbacks},
                 {"STMAS_3.SCN", CStmasForm::kCallbacks}, {"STMAS_4.SCN", CStmasForm::kCallbacks},
                 {"STSER3.SCN", CStserForm::kCallbacks}, {"STSER4.SCN", CStserForm::kCallbacks},
                 {"STSER5.SCN", CStserForm::kCallbacks}, {"STMASS3_1.SCN", CStserForm::kCallbacks},
                 {"STMASS4_1.SCN", CStserForm::kCallbacks}, {"STMASS5_1.SCN", CStserForm::kCallbacks},
                 {"STMASS3_2.SCN", CStserForm::kCallbacks}, {"STPRI.SCN", CStpriForm::kCallbacks},
                 {"STPRICHG.G", CStpriForm::kCallbacks}, {"GSTFIX.G", CStmasForm::kCallbacks},
                 {"STBOM.SCN", CStbomForm::kCallbacks}, {"STBOMCPY.G", CStbomForm::kCallbacks},
                 {"ISSN.SCN", CIssnForm::kCallbacks}, {"GISFIXSN.G", CIssnForm::kCallbacks},
                 {"STFIX.SCN", CStfixForm::kCallbacks}, {"GPHYBAL.G", CStfixForm::kCallbacks},
                 {"GLACC.SCN", chartForm}, {"GGLFIX.G", chartForm}},
                {"isnote_Add", "glacc_Add", "v_accnum", "v_parent", "l_accsel", "v_group", "v_acctyp", "v_level"}),
            8);
  // Leaves no callback table behind for the tests that follow.
  SetScreenCallbackTable(nullptr);
}

}  // namespace
