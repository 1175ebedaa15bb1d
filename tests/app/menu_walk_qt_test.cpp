// What a walk through the menus of the demonstration company meets, as a
// clerk meets it: the supervisor logged in, each window opened through its
// menu entry, the keys and buttons pressed; the tables compared with what
// the test reads from them itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QFontMetrics>
#include <QTimer>
#include <QToolButton>
#include <QDialog>
#include <QKeySequence>
#include <QPushButton>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_company.h"
#include "app/demo_program.h"
#include "base/textutil.h"
#include "forms/fieldedit_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "shell/appcommands.h"
#include "shell/helpviewer_qt.h"
#include "shell/uitext_qt.h"
#include "support/modalscript_qt.h"
#include "support/supervisor.h"
#include "support/userinput_qt.h"
#include "app/startup.h"
#include "data/company.h"
#include "forms/moduleframe_qt.h"
#include "ledger/glentry_qt.h"
#include "qvtable_artrn.h"
#include "qvtable_gljnl.h"
#include "qvtable_isrun.h"
#include "qvtable_scuser.h"
#include "qvtable_stcrd.h"
#include "setup/frame_fixture.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/modules.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"
#include "shell/toolbar_qt.h"
#include "shell/rights.h"

namespace {

constexpr unsigned kCmdJournalEntries = 45057;
constexpr unsigned kCmdFixedAssets = 45056;
constexpr unsigned kCmdCreditSales = 45026;
constexpr int kMsgPaidCreditSale = 4051;
constexpr int kMsgOnlyOneCompany = 9855;

// A figure as the windows show it: grouped by thousands, to the decimals.
std::string Grouped(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value));
  std::string s = text;
  const size_t point = s.find('.') == std::string::npos ? s.size() : s.find('.');
  for (long i = static_cast<long>(point) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return (value < 0 ? "-" : "") + s;
}

class MenuWalk : public qvtest::DemoProgramTest {
 protected:
  void SetUp() override {
    qvtest::DemoProgramTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin());
    ASSERT_NO_FATAL_FAILURE(showMain());
  }
  void TearDown() override {
    closeWindows();
    main.reset();
    FreeLanguageLibrary();
    InstallBuiltInResources();
    ReleaseProgramParts();
    ResetUserProfile();
    SetCurrentCompanyCode("");
    SetCurrentCommand(0);
    qvtest::SetupScreenTest::TearDown();
  }
  // The main window, its menus read from the active resources.
  void showMain() {
    main = std::make_unique<CMainFrame>();
    ASSERT_TRUE(main->ReloadMenus());
    main->BuildMenuFromRights();
    main->setGeometry(0, 0, 1280, 800);
    main->show();
    QApplication::setActiveWindow(main.get());
    Settle();
  }
  // The session in language ('T' or 'E'): English takes the English
  // resource library, Thai the built-in set; the main window made again.
  void useLanguage(char language) {
    closeWindows();
    main.reset();
    if (language == 'E') {
      ASSERT_TRUE(LoadLanguageLibrary(QV_LNGPACK_DIR, false));
    } else {
      FreeLanguageLibrary();
    }
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin(language));
    ASSERT_NO_FATAL_FAILURE(showMain());
  }
  void closeWindows() {
    if (main == nullptr) return;
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
  }
  // The menu entries of a command: itself, or one per book of a document
  // command, in menu order.
  std::vector<QAction*> menuEntries(unsigned command) {
    std::vector<QAction*> found;
    if (QAction* a = FindMenuCommand(main->menuBar(), static_cast<int>(command))) found.push_back(a);
    const std::vector<UserMenuEntry>& entries = UserMenu();
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].command == command)
        if (QAction* a = FindMenuCommand(main->menuBar(), static_cast<int>(kUserMenuFirst + i))) found.push_back(a);
    return found;
  }
  CModuleFrame* trigger(QAction* entry) {
    entry->trigger();
    Settle();
    auto* frame = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
    if (frame != nullptr) frame->UpdateButtons();
    return frame;
  }
  CModuleFrame* open(unsigned command) {
    std::vector<QAction*> entries = menuEntries(command);
    EXPECT_FALSE(entries.empty()) << command;
    return entries.empty() ? nullptr : trigger(entries.front());
  }
  void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(main->windowHandle(), k, m);
    Settle();
  }
  static QString ShownText(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
    return {};
  }
  static std::string field(DATA4* table, const char* name) {
    FIELD4* f = d4field(table, name);
    return f != nullptr ? std::string(f4ptr(f), static_cast<size_t>(f4len(f))) : std::string();
  }

  std::unique_ptr<CMainFrame> main;
};

// Each journal book's entry opens a window over the vouchers of that book
// alone: the first, every next one and the last carry the book's code, and
// a book without vouchers shows none.
TEST_F(MenuWalk, EachJournalBookOpensOnItsOwnVouchers) {
  // The books and the vouchers of each, read from the tables.
  std::map<std::string, std::string> codeOfPrefix;
  {
    DATA4* run = UseISRUN(qv);
    ASSERT_NE(run, nullptr);
    for (int rc = d4top(run); rc == 0 && !d4eof(run); rc = d4skip(run, 1))
      if (field(run, "DOCTYP") == "GL") codeOfPrefix[field(run, "PREFIX")] = field(run, "DOCCOD");
  }
  std::map<std::string, int> vouchersOfBook;
  {
    DATA4* jnl = UseGLJNL(qv);
    ASSERT_NE(jnl, nullptr);
    for (int rc = d4top(jnl); rc == 0 && !d4eof(jnl); rc = d4skip(jnl, 1))
      if (!d4deleted(jnl)) ++vouchersOfBook[field(jnl, "JNLTYP")];
  }
  ASSERT_GE(codeOfPrefix.size(), 2u);
  ASSERT_GE(vouchersOfBook.size(), 2u) << "the demonstration company posts to more than one book";

  // The book entries of the menu, by their books' prefixes.
  std::vector<std::pair<QAction*, std::string>> entries;
  for (size_t i = 0; i < UserMenu().size(); ++i)
    if (UserMenu()[i].command == kCmdJournalEntries)
      if (QAction* a = FindMenuCommand(main->menuBar(), static_cast<int>(kUserMenuFirst + i)))
        entries.emplace_back(a, std::string(UserMenu()[i].bookKey, 2));
  ASSERT_EQ(entries.size(), codeOfPrefix.size());
  int withVouchers = 0;
  for (const auto& [entry, prefix] : entries) {
    CModuleFrame* frame = trigger(entry);
    ASSERT_NE(frame, nullptr) << entry->text().toStdString();
    CDataForm* form = frame->Form();
    const std::string book = codeOfPrefix[prefix];
    SCOPED_TRACE(prefix + " book " + book);

    DATA4* jnl = form->currentTable;
    if (vouchersOfBook[book] == 0) {
      EXPECT_TRUE(form->IsNoRecord()) << field(jnl, "VOUCHER");
    } else {
      ++withVouchers;
      // The window opens on a voucher of its book.
      EXPECT_EQ(field(jnl, "JNLTYP"), book) << field(jnl, "VOUCHER");
      int seen = 0;
      frame->OnFrameCommand(kCmdFirst);
      Settle();
      for (int i = 0; i < vouchersOfBook[book] + 2; ++i) {
        EXPECT_EQ(field(jnl, "JNLTYP"), book) << field(jnl, "VOUCHER");
        ++seen;
        const long before = d4recNo(jnl);
        frame->OnFrameCommand(kCmdNext);
        Settle();
        if (d4recNo(jnl) == before) break;
      }
      EXPECT_EQ(seen, vouchersOfBook[book]);
      frame->OnFrameCommand(kCmdLast);
      Settle();
      EXPECT_EQ(field(jnl, "JNLTYP"), book) << field(jnl, "VOUCHER");
    }
  }
  EXPECT_GE(withVouchers, 2);
}

// The book value of a fixed asset shows its satang: cost less the
// depreciation brought forward that the user types.
TEST_F(MenuWalk, AFixedAssetsBookValueKeepsItsDecimals) {
  CModuleFrame* frame = open(kCmdFixedAssets);
  ASSERT_NE(frame, nullptr);
  CDataForm* form = frame->Form();
  ASSERT_FALSE(form->IsNoRecord());
  const double cost = f4double(d4field(form->currentTable, "COSVAL"));
  frame->OnFrameCommand(kCmdEdit);
  Settle();
  ASSERT_EQ(form->GetMode(), 2);
  FieldDesc* broughtForward = form->FindField("ACCMBF");
  ASSERT_NE(broughtForward, nullptr);
  auto* edit = qobject_cast<CFieldEdit*>(broughtForward->control);
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  Settle();
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("1234.56"));
  QTest::keyClick(edit, Qt::Key_Tab);
  Settle();
  FieldDesc* book = form->FindField("GLREPTMP->C2");
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(Trimmed(ToCp874(ShownText(book->control))), Grouped(cost - 1234.56, 2));
  key(Qt::Key_Escape);
}

// The lines of a credit sale show quantity, price and unit factor to the
// decimals the company sets for each, grouped by thousands.
TEST_F(MenuWalk, DocumentLinesShowTheCompanysDecimals) {
  CModuleFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CDataForm* form = frame->Form();
  ASSERT_FALSE(form->IsNoRecord());
  CGridCtrl* grid = form->Grid(0)->Ctrl();
  ASSERT_NE(grid, nullptr);
  std::map<std::string, int> column;
  for (int c = 1; c < grid->GetColumnCount(); ++c)
    if (FieldDesc* d = grid->ColumnDesc(c)) column[d->name] = c;
  for (const char* name : {"TRNQTY", "TFACTOR", "UNITPR"}) ASSERT_EQ(column.count(name), 1u) << name;
  const int row = grid->GetFixedRowCount();
  ASSERT_FALSE(Trimmed(grid->GetItemText(row, column["TRNQTY"])).empty());
  // The first row is the document's first line on the card.
  const std::string number = field(form->currentTable, "DOCNUM");
  DATA4* lines = UseSTCRD(qv);
  ASSERT_NE(lines, nullptr);
  long first = 0;
  std::string firstSeq;
  for (int rc = d4top(lines); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1))
    if (!d4deleted(lines) && field(lines, "DOCNUM") == number && (first == 0 || field(lines, "SEQNUM") < firstSeq)) {
      first = d4recNo(lines);
      firstSeq = field(lines, "SEQNUM");
    }
  ASSERT_GT(first, 0) << number;
  ASSERT_EQ(d4go(lines, first), 0);
  const struct {
    const char* field;
    int decimals;
  } cases[] = {{"TRNQTY", Company().quantityDecimals}, {"TFACTOR", Company().factorDecimals},
               {"UNITPR", Company().priceDecimals}};
  for (const auto& c : cases)
    EXPECT_EQ(Trimmed(grid->GetItemText(row, column[c.field])), Grouped(f4double(d4field(lines, c.field)), c.decimals))
        << c.field;
}

// The refusal to edit a credit sale that has been paid speaks of the
// document, not of a purchase.
TEST_F(MenuWalk, APaidCreditSalesRefusalDoesNotSpeakOfAPurchase) {
  std::string paid;
  {
    DATA4* documents = UseARTRN(qv);
    ASSERT_NE(documents, nullptr);
    for (int rc = d4top(documents); rc == 0 && !d4eof(documents) && paid.empty(); rc = d4skip(documents, 1))
      if (!d4deleted(documents) && field(documents, "DOCNUM").compare(0, 2, "IV") == 0 &&
          f4double(d4field(documents, "PAYAMT")) > 0 && field(documents, "DOCSTAT") != "C")
        paid = field(documents, "DOCNUM");
  }
  ASSERT_FALSE(paid.empty()) << "the demonstration company has a credit sale paid";
  CModuleFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  CDataForm* form = frame->Form();
  frame->OnFrameCommand(kCmdFirst);
  Settle();
  for (int i = 0; i < 200 && field(form->currentTable, "DOCNUM") != paid; ++i) {
    frame->OnFrameCommand(kCmdNext);
    Settle();
  }
  ASSERT_EQ(field(form->currentTable, "DOCNUM"), paid);
  boxes.numbers.clear();
  frame->OnFrameCommand(kCmdEdit);
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
  ASSERT_EQ(boxes.numbers, std::vector<int>{kMsgPaidCreditSale});
  std::string text = boxes.textOf[kMsgPaidCreditSale];
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(text.find("purchase"), std::string::npos) << text;
}

// Change Company with the one company of the installation says so, and
// the open windows stay as they are.
TEST_F(MenuWalk, ChangeCompanyWithOneCompanySaysSo) {
  CModuleFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  boxes.numbers.clear();
  QAction* change = FindMenuCommand(main->menuBar(), kCommandChangeCompany);
  ASSERT_NE(change, nullptr);
  change->trigger();
  Settle();
  EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgOnlyOneCompany});
  EXPECT_EQ(boxes.iconOf[kMsgOnlyOneCompany], kIconInformation);
  EXPECT_EQ(main->mdiClient()->subWindowList().size(), 1);
}

// The printer orientation entries show which one is set.
TEST_F(MenuWalk, PortraitAndLandscapeShowWhichIsSet) {
  QAction* portrait = FindMenuCommand(main->menuBar(), kCommandPortrait);
  QAction* landscape = FindMenuCommand(main->menuBar(), kCommandLandscape);
  ASSERT_NE(portrait, nullptr);
  ASSERT_NE(landscape, nullptr);
  const PrinterOrientation before = DefaultPrinterOrientation();
  for (QAction* chosen : {landscape, portrait, landscape}) {
    chosen->trigger();
    Settle();
    EXPECT_EQ(DefaultPrinterOrientation() == PrinterOrientation::kLandscape, chosen == landscape);
    EXPECT_EQ(landscape->isChecked(), chosen == landscape);
    EXPECT_EQ(portrait->isChecked(), chosen == portrait);
  }
  SetDefaultPrinterOrientation(before);
}

// While the working date is asked, no empty window stands under the
// dialog.
TEST_F(MenuWalk, NothingStandsUnderTheWorkingDateDialog) {
  QAction* dates = FindMenuCommand(main->menuBar(), kCommandWorkingDate);
  ASSERT_NE(dates, nullptr);
  bool asked = false;
  qvtest::ModalScript script({[&](QWidget* dialog) {
    asked = true;
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList())
      if (w->isVisible()) EXPECT_TRUE(w->geometry().isEmpty()) << w->width() << "x" << w->height();
    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
  }});
  dates->trigger();
  Settle();
  EXPECT_TRUE(qvtest::WaitFor([&] { return asked && QApplication::activeModalWidget() == nullptr; }));
  EXPECT_TRUE(qvtest::WaitFor([&] { return main->mdiClient()->subWindowList().isEmpty(); }));
}

// Tab out of the last field of a form comes back to the field its entry
// began in.
TEST_F(MenuWalk, TabFromTheLastFieldReturnsToTheFirst) {
  for (unsigned command : {45006u, 45020u}) {
    SCOPED_TRACE(command);
    CModuleFrame* frame = open(command);
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    frame->OnFrameCommand(kCmdEdit);
    Settle();
    ASSERT_EQ(form->GetMode(), 2);
    // The edit begins in its first field.
    QWidget* first = QApplication::focusWidget();
    QWidget* last = nullptr;
    for (const auto& f : form->fields)
      if (f->control != nullptr && f->editState != 0 && f->kind != kFieldStatic && f->kind != kFieldGrid &&
          f->control->isEnabled() && f->control->isVisible() && f->control->focusPolicy() != Qt::NoFocus)
        last = f->control;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, first);
    last->setFocus();
    Settle();
    ASSERT_TRUE(last->hasFocus());
    QTest::keyClick(last, Qt::Key_Tab);
    Settle();
    auto nameOf = [&](const QWidget* w) {
      for (const auto& f : form->fields)
        if (f->control == w) return f->name;
      return std::string(w != nullptr ? w->metaObject()->className() : "none");
    };
    EXPECT_EQ(nameOf(QApplication::focusWidget()), nameOf(first)) << "from " << nameOf(last);
    key(Qt::Key_Escape);
    closeWindows();
  }
}

// A document window with no document of its book yet shows no party:
// every book of every document command, and at least one such window.
TEST_F(MenuWalk, AnEmptyDocumentWindowShowsNoParty) {
  int empty = 0;
  for (size_t i = 0; i < UserMenu().size(); ++i) {
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(kUserMenuFirst + i));
    if (entry == nullptr) continue;
    CModuleFrame* frame = trigger(entry);
    ASSERT_NE(frame, nullptr) << UserMenu()[i].command;
    CDataForm* form = frame->Form();
    if (form->IsNoRecord()) {
      ++empty;
      for (const auto& f : form->fields)
        if (f->control != nullptr && (f->name == "ARMAS->CUSNAM" || f->name == "APMAS->SUPNAM"))
          EXPECT_EQ(Trimmed(ToCp874(ShownText(f->control))), "") << UserMenu()[i].command << " " << f->name;
    }
    closeWindows();
  }
  EXPECT_GE(empty, 2);
}

// F1 opens the help below the menu bar, so the menus stay in reach, and
// Esc closes it.
TEST_F(MenuWalk, TheHelpOpensBelowTheMenuBarAndEscClosesIt) {
  key(Qt::Key_F1);
  QPointer<CHelpViewer> help = HelpViewer();
  ASSERT_TRUE(qvtest::WaitFor([&] { return help->isVisible(); }));
  const int menuBottom = main->menuBar()->mapToGlobal(QPoint(0, main->menuBar()->height())).y();
  EXPECT_GE(help->frameGeometry().top(), menuBottom);
  help->activateWindow();
  QTest::keyClick(help->Browser(), Qt::Key_Escape);
  Settle();
  EXPECT_TRUE(help.isNull() || !help->isVisible());
  CloseHelpViewer();
}

// The Print button's menu offers the forms of the language folder only:
// without the shipped short form with approvers its "original to test
// form" entry is gone, and the other entries stay.
TEST_F(MenuWalk, APrintMenuListsOnlyTheFormsThatExist) {
  constexpr int kFormOne = 42817, kOriginalShort = 42831, kOriginalShortApprovers = 42833;
  std::filesystem::remove(lang.file("ARIVC.RNX"));
  CModuleFrame* frame = open(kCmdCreditSales);
  ASSERT_NE(frame, nullptr);
  QToolButton* print = frame->ToolBar()->Button(kCmdPrint);
  ASSERT_NE(print, nullptr);
  ASSERT_NE(print->menu(), nullptr);
  QMetaObject::invokeMethod(print->menu(), "aboutToShow");
  auto shown = [&](int command) {
    QAction* entry = FindMenuCommand(print->menu(), command);
    return entry != nullptr && entry->isVisible();
  };
  EXPECT_TRUE(shown(kFormOne));
  EXPECT_TRUE(shown(kOriginalShort));
  EXPECT_FALSE(shown(kOriginalShortApprovers));
}

// The Window menu offers closing the active window with its key, Ctrl+F4:
// the key closes the active window alone, the menu entry the next one.
TEST_F(MenuWalk, TheWindowMenuClosesTheActiveWindowWithItsKey) {
  QAction* close = FindMenuCommand(main->menuBar(), kCommandCloseWindow);
  ASSERT_NE(close, nullptr);
  EXPECT_TRUE(close->text().endsWith("\tCtrl+F4")) << close->text().toStdString();
  ASSERT_NE(open(kCmdFixedAssets), nullptr);
  QPointer<CModuleFrame> sales = open(kCmdCreditSales);
  ASSERT_NE(sales, nullptr);
  ASSERT_EQ(main->mdiClient()->subWindowList().size(), 2);
  sales->Form()->setFocus();
  Settle();
  key(Qt::Key_F4, Qt::ControlModifier);
  EXPECT_TRUE(qvtest::WaitFor([&] { return sales.isNull() || !sales->isVisible(); }));
  ASSERT_EQ(main->mdiClient()->subWindowList().size(), 1);
  EXPECT_NE(dynamic_cast<CModuleFrame*>(main->mdiClient()->subWindowList().front()), nullptr);
  close->trigger();
  Settle();
  EXPECT_TRUE(qvtest::WaitFor([&] { return main->mdiClient()->subWindowList().isEmpty(); }));
}

// An English window names the modules in English: the user's and the
// group's rights grids and the module window's header
// (the module table holds Thai names only).
TEST_F(MenuWalk, TheRightsWindowsNameTheModulesInEnglish) {
  constexpr unsigned kCmdUsers = 45371, kCmdGroups = 45368, kCmdModules = 45366;
  const std::string allModules = "All Modules";  // the name the supervisor's rights line shows
  auto hasThai = [](const std::string& text) {
    for (unsigned char c : text)
      if (c >= 0xA1) return true;
    return false;
  };
  for (unsigned command : {kCmdUsers, kCmdGroups}) {
    CModuleFrame* frame = open(command);
    ASSERT_NE(frame, nullptr) << command;
    CDataForm* form = frame->Form();
    ASSERT_FALSE(form->IsNoRecord()) << command;
    CGridCtrl* grid = form->Grid(0)->Ctrl();
    int nameColumn = -1;
    for (int c = 1; c < grid->GetColumnCount(); ++c)
      if (FieldDesc* d = grid->ColumnDesc(c); d != nullptr && d->name == "SCMODUL->DESC") nameColumn = c;
    ASSERT_GE(nameColumn, 0) << command;
    std::vector<std::string> names;
    for (int row = grid->GetFixedRowCount(); row < grid->GetRowCount(); ++row) {
      const std::string name = Trimmed(grid->GetItemText(row, nameColumn));
      if (!name.empty()) names.push_back(name);
    }
    ASSERT_FALSE(names.empty()) << command;
    EXPECT_EQ(names.front(), allModules) << command;
    for (const std::string& name : names) EXPECT_FALSE(hasThai(name)) << command << ": " << name;
    closeWindows();
  }
  CModuleFrame* frame = open(kCmdModules);
  ASSERT_NE(frame, nullptr);
  CDataForm* form = frame->Form();
  DATA4* modules = form->currentTable;
  FieldDesc* header = nullptr;
  for (auto& f : form->fields)
    if (f->name == "DESC") header = f.get();
  ASSERT_NE(header, nullptr);
  // Every module the window walks through with Next shows an English name.
  int seen = 0;
  for (; seen < 40 && !d4eof(modules); ++seen) {
    const std::string shown = ToCp874(ShownText(header->control));
    EXPECT_FALSE(Trimmed(shown).empty()) << field(modules, "MODULE");
    EXPECT_FALSE(hasThai(shown)) << field(modules, "MODULE") << ": " << shown;
    const long before = d4recNo(modules);
    QToolButton* next = frame->ToolBar()->Button(kCmdNext);
    ASSERT_NE(next, nullptr);
    next->click();
    Settle();
    if (d4recNo(modules) == before) break;
  }
  EXPECT_GT(seen, 10);
}

// Ctrl+F7 enters a voucher's sales VAT page; Ctrl+F11 from there goes on
// to its withholding-tax page: the voucher takes the key before the VAT
// grid, which would take it for a new row and open its entry sub-screen.
TEST_F(MenuWalk, CtrlF11FromTheVatPageOpensTheWithholdingPage) {
  CModuleFrame* frame = open(kCmdJournalEntries);
  ASSERT_NE(frame, nullptr);
  auto* form = dynamic_cast<CGLEntForm*>(frame->Form());
  ASSERT_NE(form, nullptr);
  ASSERT_FALSE(form->IsNoRecord());
  ASSERT_EQ(form->GetMode(), 0);
  // Any sub-screen that opens on the way is noted and closed.
  std::vector<QString> opened;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      opened.push_back(modal->windowTitle());
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      else modal->close();
    }
  });
  closer.start(20);
  form->setFocus();
  Settle();
  key(Qt::Key_F7, Qt::ControlModifier);
  ASSERT_EQ(form->activeGrid, kSalesVatGrid);
  key(Qt::Key_F11, Qt::ControlModifier);
  EXPECT_EQ(form->activeGrid, kWhtGrid);
  EXPECT_TRUE(opened.empty()) << opened.front().toStdString();
  // Esc leaves the page, and the voucher is back in browse.
  QTest::keyClick(form->Grid(kWhtGrid)->Ctrl(), Qt::Key_Escape);
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_TRUE(opened.empty());
}

// The running numbers show each series' whole next number (seven digits,
// wider than seven average characters), and every other value whole: a
// column is as wide as its values as the grid's font draws them.
TEST_F(MenuWalk, TheRunningNumbersShowTheirValuesWhole) {
  constexpr unsigned kCmdRunningNumbers = 45392;
  CModuleFrame* frame = open(kCmdRunningNumbers);
  ASSERT_NE(frame, nullptr);
  CGridCtrl* grid = frame->Form()->Grid(0)->Ctrl();
  ASSERT_NE(grid, nullptr);
  int numbers = 0;
  for (int row = grid->GetFixedRowCount(); row < grid->GetRowCount(); ++row)
    for (int col = 1; col < grid->GetColumnCount(); ++col) {
      const QString text = FromCp874(grid->GetItemText(row, col)).trimmed();
      const CGridCellBase* cell = grid->GetCell(row, col);
      if (text.isEmpty() || cell == nullptr) continue;
      const FieldDesc* desc = grid->ColumnDesc(col);
      if (desc != nullptr && desc->name == "DOCNUM") ++numbers;
      const QFont font = QFontFromLogFont(cell->GetFont(), grid->font());
      const int needs = QFontMetrics(font).horizontalAdvance(text) + 2 * static_cast<int>(cell->GetMargin());
      EXPECT_LE(needs, grid->GetColumnWidth(col)) << (desc != nullptr ? desc->name : "") << " '" << text.toStdString() << "'";
    }
  EXPECT_GE(numbers, 2);
}

// The stock file repairs that ask a range of stock codes (the check of
// the balances brought forward, the reorder quantities): their dialogs show
// the note line's text, never the note's field name.
TEST_F(MenuWalk, TheStockRepairRangeDialogsShowNoFieldName) {
  constexpr unsigned kCmdCheckBalanceForward = 45424, kCmdOrderQuantities = 45426;
  for (unsigned command : {kCmdCheckBalanceForward, kCmdOrderQuantities}) {
    SCOPED_TRACE(command);
    std::vector<QString> labels;
    std::vector<QString> notes;
    std::string noteField;
    qvtest::ModalScript script({[&](QWidget* modal) {
      for (QLabel* label : modal->findChildren<QLabel*>()) labels.push_back(label->text());
      if (auto* note = modal->findChild<QLabel*>(QStringLiteral("ISFLD->TXT1"))) notes.push_back(note->text());
      // The dialog works on the parameter record the window opened.
      if (DATA4* params = code4data(&qv.cb4, "ISFLD")) noteField = Trimmed(field(params, "TXT1"));
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }});
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_TRUE(qvtest::WaitFor([&] { return script.done() && QApplication::activeModalWidget() == nullptr; }));
    Settle();
    EXPECT_FALSE(labels.empty());
    for (const QString& text : labels) EXPECT_FALSE(text.contains(QStringLiteral("->"))) << text.toStdString();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(ToCp874(notes.front().trimmed()), noteField);
    closeWindows();
  }
}

// A window restored from maximised, maximised again, while a field is being
// entered: the field keeps the focus and nothing is checked on the way (no
// list, no box opens); the value typed is still checked when the field is
// left.
TEST_F(MenuWalk, ChangingAWindowsStateRunsNoFieldCheck) {
  constexpr unsigned kCmdInventoryFile = 45425;
  CModuleFrame* frame = open(kCmdInventoryFile);
  ASSERT_NE(frame, nullptr);
  CDataForm* form = frame->Form();
  ASSERT_NE(form, nullptr);
  frame->showMaximized();
  Settle();
  key(Qt::Key_E, Qt::AltModifier);
  ASSERT_EQ(form->GetMode(), 2);
  // The item's account set, a code checked against its table.
  QPointer<QWidget> field;
  for (const auto& f : form->fields)
    if (f->name == "ACCCOD") field = f->control;
  ASSERT_NE(field, nullptr);
  field->setFocus();
  Settle();
  ASSERT_EQ(QApplication::focusWidget(), field.data());
  std::vector<std::string> opened;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&opened] {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (modal == nullptr || !modal->isVisible()) return;
    opened.push_back(modal->metaObject()->className());
    modal->reject();
  });
  closer.start(20);
  const std::vector<int> boxesBefore = boxes.numbers;
  // A code no account set has, typed over the one shown.
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, QStringLiteral("ZZ"));
  Settle();
  for (bool maximised : {false, true, false}) {
    SCOPED_TRACE(maximised ? "maximised" : "restored");
    if (maximised) frame->showMaximized(); else frame->showNormal();
    Settle();
    EXPECT_EQ(frame->isMaximized(), maximised);
    EXPECT_TRUE(opened.empty()) << ::testing::PrintToString(opened);
    EXPECT_EQ(boxes.numbers, boxesBefore);
    EXPECT_EQ(QApplication::focusWidget(), field.data());
    EXPECT_EQ(form->GetMode(), 2);
  }
  opened.clear();
  key(Qt::Key_Tab);
  EXPECT_TRUE(!opened.empty() || boxes.numbers != boxesBefore) << "the code typed was not checked on leaving it";
  closer.stop();
  form->RecordCancel();
  Settle();
  closeWindows();
}

// The inventory file's grids are entered with the keys their captions
// name, in Thai and in English: the key read from the caption over each
// grid, pressed in the window, starts editing that grid; Esc in it ends
// the edit.
TEST_F(MenuWalk, EachInventoryFileGridOpensWithTheKeyItsCaptionNames) {
  constexpr unsigned kCmdInventoryFile = 45425;
  static const QRegularExpression keyInCaption(QStringLiteral("<([^>]+)>"));
  static const QRegularExpression thaiLetter(QStringLiteral("[\\x{0E01}-\\x{0E5B}]"));
  const struct {
    const char* name;
    char language;
  } languages[] = {{"Thai", 'T'}, {"English", 'E'}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.name);
    ASSERT_NO_FATAL_FAILURE(useLanguage(l.language));
    CModuleFrame* frame = open(kCmdInventoryFile);
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    ASSERT_NE(form, nullptr);
    int grids = 0;
    for (int index = 0; form->Grid(index) != nullptr; ++index) {
      SCOPED_TRACE("grid " + std::to_string(index));
      ++grids;
      QWidget* grid = form->Grid(index)->Ctrl();
      const QRect at(grid->mapTo(form, QPoint(0, 0)), grid->size());
      // The caption: the nearest text above the grid over its left edge.
      QString caption;
      int bottom = -1;
      for (const QLabel* label : form->findChildren<QLabel*>()) {
        const QRect r(label->mapTo(form, QPoint(0, 0)), label->size());
        if (r.bottom() <= at.top() && r.bottom() > bottom && r.left() <= at.left() + 4 && r.right() > at.left()) {
          bottom = r.bottom();
          caption = label->text();
        }
      }
      // The caption is the language's own.
      EXPECT_EQ(caption.contains(thaiLetter), l.language == 'T') << caption.toStdString();
      const auto named = keyInCaption.match(caption);
      ASSERT_TRUE(named.hasMatch()) << caption.toStdString();
      const QKeySequence sequence(named.captured(1));
      ASSERT_EQ(sequence.count(), 1) << caption.toStdString();
      ASSERT_EQ(form->GetMode(), 0);
      key(sequence[0].key(), sequence[0].keyboardModifiers());
      EXPECT_EQ(form->activeGrid, index) << caption.toStdString();
      EXPECT_EQ(form->GetMode(), 2) << caption.toStdString();
      if (form->activeGrid >= 0) QTest::keyClick(form->Grid(form->activeGrid)->Ctrl(), Qt::Key_Escape);
      Settle();
      if (form->GetMode() != 0) form->RecordCancel();
      Settle();
    }
    EXPECT_EQ(grids, 3);
  }
}

// F6 in either item window, while browsing, checks the item's balance
// brought forward and tells what it found; the window stays browsing.
TEST_F(MenuWalk, F6InTheItemWindowsChecksTheBalanceForward) {
  constexpr unsigned kCmdItemFile = 45416, kCmdInventoryFile = 45425;
  constexpr int kCheckMessages[] = {2657, 2659};  // differs, in order
  for (unsigned command : {kCmdItemFile, kCmdInventoryFile}) {
    SCOPED_TRACE(command);
    CModuleFrame* frame = open(command);
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->GetMode(), 0);
    boxes.numbers.clear();
    key(Qt::Key_F6);
    ASSERT_EQ(boxes.numbers.size(), 1u) << ::testing::PrintToString(boxes.numbers);
    EXPECT_NE(std::find(std::begin(kCheckMessages), std::end(kCheckMessages), boxes.numbers.front()),
              std::end(kCheckMessages))
        << boxes.numbers.front();
    EXPECT_EQ(form->GetMode(), 0);
    closeWindows();
  }
}

// A count line typed into the inventory file's card grid (Ctrl+F7, Ctrl+A,
// the cells, Tab past the last one): only a count document's line is
// asked about; confirmed, the counted quantity is asked, and the line is
// written with it, in the item's unit and as the user's own; Esc at the
// counted quantity writes nothing.
TEST_F(MenuWalk, ACountLineTypedInTheCardGridAsksTheCountedQuantity) {
  constexpr unsigned kCmdInventoryFile = 45425;
  constexpr int kMsgAddCountLine = 2690;
  auto cards = [this] {
    std::vector<std::string> records;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/STCRD").c_str())) {
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        records.emplace_back(d4record(d), static_cast<size_t>(d4recWidth(d)));
      d4close(d);
    }
    code4initUndo(&cb);
    return records;
  };
  const struct {
    const char* document;
    const char* counted;  // typed at the counted quantity; null: Esc there
    bool asked, countedAsked, written;
  } cases[] = {
      {"TK9001", "7", true, true, true},
      {"TK9002", nullptr, true, true, false},
      {"AJ9003", "7", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    CModuleFrame* frame = open(kCmdInventoryFile);
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    const std::string item = field(form->currentTable, "STKCOD");
    const std::string unit = field(form->currentTable, "QUCOD");
    const std::vector<std::string> before = cards();
    QApplication::setActiveWindow(main.get());
    key(Qt::Key_F7, Qt::ControlModifier);
    ASSERT_EQ(form->activeGrid, 0) << "mode " << form->GetMode() << " boxes " << ::testing::PrintToString(boxes.numbers);
    CGridCtrl* grid = form->Grid(0)->Ctrl();
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    Settle();
    ASSERT_NE(grid->EditorWindow(), nullptr) << "no row started";
    int countedAsked = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr || !dlg->isVisible()) return;
      ++countedAsked;
      auto* counted = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->PHYQTY"));
      if (c.counted == nullptr || counted == nullptr) {
        QTest::keyClick(dlg, Qt::Key_Escape);
        return;
      }
      counted->setFocus();
      counted->selectAll();
      QTest::keyClicks(counted, QString::fromLatin1(c.counted));
      for (QPushButton* button : dlg->findChildren<QPushButton*>())
        if (button->isDefault()) QTest::mouseClick(button, Qt::LeftButton);
    });
    answer.start(20);
    boxes.numbers.clear();
    // Location, document, line, date, movement code ':' (10), state,
    // factor, quantity, stock quantity and value.
    ASSERT_NO_FATAL_FAILURE(qvtest::TypeCells(grid, {"01", c.document, "1", "", ":", "", "", "3", "", ""}));
    answer.stop();
    EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), kMsgAddCountLine), c.asked ? 1 : 0)
        << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(countedAsked, c.countedAsked ? 1 : 0);
    form->RecordCancel();
    Settle();
    closeWindows();
    const std::vector<std::string> after = cards();
    ASSERT_EQ(after.size(), before.size() + (c.written ? 1 : 0));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "a line already on the card changed";
    if (!c.written) continue;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/STCRD").c_str());
    ASSERT_NE(d, nullptr);
    d4bottom(d);
    EXPECT_EQ(field(d, "STKCOD"), item);
    EXPECT_EQ(field(d, "LOCCOD"), "01  ");
    EXPECT_EQ(field(d, "DOCNUM"), PadText(c.document, 12));
    EXPECT_EQ(field(d, "SEQNUM"), "  1");
    EXPECT_EQ(field(d, "POSOPR"), ":");
    EXPECT_EQ(field(d, "LINSTAT"), "5");
    EXPECT_EQ(f4double(d4field(d, "CNTQTY")), std::atof(c.counted));
    EXPECT_EQ(field(d, "TQUCOD"), unit);
    EXPECT_EQ(f4double(d4field(d, "TFACTOR")), 1.0);
    EXPECT_EQ(field(d, "SELFSTAMP"), "ADMIN   SelfAdd");
    d4close(d);
    code4initUndo(&cb);
  }
}

// User Information: a change of the menu language is saved with one
// question; the window then goes on in the user's rights, as after any
// save of a user, and Esc leaves them without asking again. The record
// holds the new language, which the next login reads.
TEST_F(MenuWalk, AChangedMenuLanguageIsSavedWithOneQuestion) {
  constexpr unsigned kCmdUsers = 45371;
  constexpr int kSaveQuestion = 1311;
  CModuleFrame* frame = open(kCmdUsers);
  ASSERT_NE(frame, nullptr);
  CDataForm* form = frame->Form();
  ASSERT_EQ(field(form->currentTable, "RECCOD"), "ADMIN   ");
  ASSERT_EQ(field(form->currentTable, "LANGUAGE"), "T");
  frame->ToolBar()->Button(kCmdEdit)->click();
  Settle();
  ASSERT_EQ(form->GetMode(), 2);
  FieldDesc* language = nullptr;
  for (auto& f : form->fields)
    if (f->name == "LANGUAGE") language = f.get();
  ASSERT_NE(language, nullptr);
  auto* edit = qobject_cast<CFieldEdit*>(language->control);
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  Settle();
  edit->selectAll();
  QTest::keyClicks(edit, "E");
  Settle();
  auto questions = [&] { return std::count(boxes.numbers.begin(), boxes.numbers.end(), kSaveQuestion); };
  frame->ToolBar()->Button(kCmdSave)->click();
  Settle();
  EXPECT_EQ(questions(), 1);
  // Stored, as another program reads it.
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* users = d4open(&cb, (install.secure() + "/SCUSER").c_str());
    ASSERT_NE(users, nullptr);
    std::string stored;
    for (int rc = d4top(users); rc == 0 && !d4eof(users); rc = d4skip(users, 1))
      if (field(users, "RECTYP") == "U" && field(users, "RECCOD") == "ADMIN   ") stored = field(users, "LANGUAGE");
    d4close(users);
    code4initUndo(&cb);
    EXPECT_EQ(stored, "E");
  }
  EXPECT_EQ(form->GetMode(), 2);
  EXPECT_EQ(form->activeGrid, 0);
  QTest::keyClick(form->Grid(0)->Ctrl(), Qt::Key_Escape);
  Settle();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(questions(), 1);
}

}  // namespace
