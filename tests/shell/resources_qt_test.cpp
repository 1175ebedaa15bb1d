// Widgets from resources: dialogs laid out from templates, menus carrying
// their command ids, shortcuts from accelerator tables, and the switch to the
// English library and back.
#include "shell/resources_qt.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include <fstream>

#include "support/qt_app.h"
#include "support/tempdir.h"

// Where the build writes LNGPACK.rcc (lngpack/CMakeLists.txt).
#ifndef QV_LNGPACK_DIR
#define QV_LNGPACK_DIR QV_BINARY_DIR
#endif

namespace {

// A function-local static parses the three templates once, on the first call, and hands the same
// const set to each test that asks. The EXPECT inside the initialiser therefore runs only once and
// reports under whichever test called first. The set lives until the program ends, so pointers
// from its Find calls stay good.
const ResourceSet& Sample() {
  static ResourceSet set = [] {
    ResourceSet s;
    // The static written with "-" has no id and is reached through kNoControlId. The line order
    // matters: the tests expect the edit's focus neighbour to be the combo box, and the progress
    // bar's to be the placeholder 28424.
    s.Parse(ResourceKind::Dialogs,
            "dialog 500\n"
            "  caption \"Sample\"\n"
            "  font \"Tahoma\" 8\n"
            "  style popup caption\n"
            "  size 200 120\n"
            "  static - \"Name\" 7 9 40 8\n"
            "  edit 1000 \"\" 50 7 100 12 tabstop\n"
            "  combobox 1001 \"\" 50 24 100 60 tabstop dropdownlist\n"
            "  radio 1002 \"A\" 50 40 30 10 tabstop group\n"
            "  radio 1003 \"B\" 90 40 30 10\n"
            "  custom msctls_progress32 1004 \"\" 7 60 186 10\n"
            "  static 28424 \"placeholder\" 7 75 80 10 tabstop\n"
            "  button 1 \"OK\" 90 98 50 14 tabstop default group\n"
            "  button 2 \"Cancel\" 143 98 50 14 tabstop\n"
            "end\n",
            "sample");
    // The doubled backslash leaves a backslash and a "t" in the template text; the parser makes a
    // real tab of them, which the menu test compares. Popups and separators carry no id here.
    s.Parse(ResourceKind::Menus,
            "menu 7\n"
            "  popup \"File\"\n"
            "    item 100 \"&Open\\tCtrl+O\"\n"
            "    separator\n"
            "    popup \"More\"\n"
            "      item 101 \"Deep\" grayed\n"
            "    end\n"
            "  end\n"
            "  item 102 \"Help\"\n"
            "end\n",
            "sample");
    // AcceleratorsBecomeShortcuts compares these entries by position, so a line added or moved
    // here needs the same change in its expected list.
    s.Parse(ResourceKind::Accelerators,
            "accelerators 9\n  Shift+F2 53622\n  Alt+F10 53612\n  Ins 53616\n  Ctrl+G 53550\n  Num+ 5\nend\n",
            "sample");
    EXPECT_TRUE(s.Errors().empty());
    return s;
  }();
  return set;
}

// Expected places are converted with the dialog's own base units, so the comparisons hold whatever
// size the font has on the machine running the test.
QRect Pixels(const CResourceDialog& dialog, int x, int y, int w, int h) {
  return DialogUnitsToPixels(QRect(x, y, w, h), dialog.BaseUnits());
}

TEST(ResourceWidgets, DialogControlsStandAtTheirConvertedPlaces) {
  qvtest::app();
  const DialogTemplate* tmpl = Sample().FindDialog(500);
  ASSERT_NE(tmpl, nullptr);
  CResourceDialog dialog(*tmpl);
  const DialogBaseUnits base = dialog.BaseUnits();
  // Only lower bounds are checked, because the exact base units depend on the font the system
  // really supplies.
  EXPECT_GT(base.x, 2);
  EXPECT_GT(base.y, 6);
  // QFont::family() gives the requested name, not the font found in its stead, so this holds on a
  // system without Tahoma too.
  EXPECT_EQ(dialog.font().family(), QFont("Tahoma").family());
  EXPECT_EQ(dialog.windowTitle(), "Sample");
  EXPECT_EQ(dialog.size(), QSize(DialogUnitsToPixelsX(200, base), DialogUnitsToPixelsY(120, base)));

  auto* edit = dialog.ControlAs<QLineEdit>(1000);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->geometry(), Pixels(dialog, 50, 7, 100, 12));
  auto* combo = dialog.ControlAs<QComboBox>(1001);
  ASSERT_NE(combo, nullptr);
  EXPECT_FALSE(combo->isEditable());
  EXPECT_EQ(combo->pos(), Pixels(dialog, 50, 24, 100, 60).topLeft());
  EXPECT_LT(combo->height(), Pixels(dialog, 50, 24, 100, 60).height());  // the list's height is not the box's
  ASSERT_NE(dialog.ControlAs<QProgressBar>(1004), nullptr);
  EXPECT_EQ(dialog.Control(1004)->geometry(), Pixels(dialog, 7, 60, 186, 10));
  auto* ok = dialog.ControlAs<QPushButton>(1);
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(ok->geometry(), Pixels(dialog, 90, 98, 50, 14));
  auto* label = qobject_cast<QLabel*>(dialog.Control(kNoControlId));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Name");
  EXPECT_EQ(dialog.Control(4242), nullptr);

  // Template order is the tab order.
  EXPECT_EQ(edit->nextInFocusChain(), combo);

  // The radios of one group exclude each other.
  auto* a = dialog.ControlAs<QRadioButton>(1002);
  // The "group" flag on 1002 starts the group, and 1003, without the flag, joins it. Checking B
  // after A must therefore clear A.
  auto* b = dialog.ControlAs<QRadioButton>(1003);
  a->setChecked(true);
  b->setChecked(true);
  EXPECT_FALSE(a->isChecked());
}

TEST(ResourceWidgets, PlaceholdersAreReplacedInPlace) {
  qvtest::app();
  CResourceDialog dialog(*Sample().FindDialog(500));
  QWidget* old = dialog.Control(28424);
  // The rectangle is copied out before the swap, so the test need not touch the old widget after
  // ReplaceControl.
  const QRect where = old->geometry();
  auto* field = new QLineEdit;
  // The new widget is returned and becomes a child of the dialog, which then deletes it; that is
  // why the test has no delete for it.
  EXPECT_EQ(dialog.ReplaceControl(28424, field), field);
  EXPECT_EQ(dialog.Control(28424), field);
  EXPECT_EQ(field->geometry(), where);
  EXPECT_EQ(field->parentWidget(), &dialog);
  EXPECT_EQ(dialog.ControlAs<QProgressBar>(1004)->nextInFocusChain(), field);  // its place in the tab order
  auto* spare = new QLineEdit;
  // An id that is not in the dialog gives null and the widget stays with the caller, who deletes
  // it.
  EXPECT_EQ(dialog.ReplaceControl(4242, spare), nullptr);
  delete spare;
}

TEST(ResourceWidgets, ButtonsReportTheirIds) {
  qvtest::app();
  CResourceDialog dialog(*Sample().FindDialog(500));
  std::vector<int> commands;
  QObject::connect(&dialog, &CResourceDialog::commandTriggered, [&](int id) { commands.push_back(id); });
  dialog.show();
  dialog.ControlAs<QRadioButton>(1003)->click();
  dialog.ControlAs<QPushButton>(2)->click();
  // Both clicks report their id in the order made, the radio button as well as the push button.
  // Button 2 also ends the dialog as Rejected and hides it.
  EXPECT_EQ(commands, (std::vector<int>{1003, 2}));
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
  // Cancel has closed the dialog, so it is shown again; OK must then replace the earlier Rejected
  // result.
  dialog.show();
  dialog.ControlAs<QPushButton>(1)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ResourceWidgets, MenusCarryCommandIds) {
  qvtest::app();
  QMenuBar bar;
  // An entry already in the bar must be gone after filling: two top entries are expected below,
  // not three.
  bar.addAction("stale");
  FillMenuBar(&bar, *Sample().FindMenu(7));
  const QList<QAction*> top = bar.actions();
  ASSERT_EQ(top.size(), 2);
  EXPECT_EQ(top[0]->text(), "File");
  // MenuCommand answers 0 for an entry that carries no command, such as a popup or a separator.
  EXPECT_EQ(MenuCommand(top[0]), 0);
  EXPECT_EQ(MenuCommand(top[1]), 102);

  QMenu* file = top[0]->menu();
  ASSERT_NE(file, nullptr);
  const QList<QAction*> items = file->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), "&Open\tCtrl+O");
  EXPECT_EQ(MenuCommand(items[0]), 100);
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_EQ(MenuCommand(items[1]), 0);

  // The search goes down through nested popups: 101 sits under File, then More. "grayed" in the
  // template shows as a disabled action.
  QAction* deep = FindMenuCommand(&bar, 101);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->text(), "Deep");
  EXPECT_FALSE(deep->isEnabled());
  EXPECT_EQ(FindMenuCommand(&bar, 999), nullptr);
  // A single menu can be searched as well as a whole bar, and the answer is the very action in the
  // menu, not a copy.
  EXPECT_EQ(FindMenuCommand(file, 100), items[0]);
}

TEST(ResourceWidgets, AcceleratorsBecomeShortcuts) {
  qvtest::app();
  const AcceleratorTable& table = *Sample().FindAccelerators(9);
  const std::vector<QKeySequence> expected = {QKeySequence(Qt::SHIFT | Qt::Key_F2), QKeySequence(Qt::ALT | Qt::Key_F10),
                                              QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_G),
                                              QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)};
  ASSERT_EQ(table.entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(AcceleratorKeySequence(table.entries[i]), expected[i]) << i;
  }
  QWidget window;
  std::vector<int> commands;
  // One shortcut comes back for each table entry, in table order, so index 0 must send 53622 and
  // index 3 must send 53550. The signals are emitted by hand, which spares showing and focusing
  // the window.
  std::vector<QShortcut*> shortcuts = InstallAccelerators(&window, table, [&](int c) { commands.push_back(c); });
  ASSERT_EQ(shortcuts.size(), expected.size());
  EXPECT_EQ(shortcuts[0]->key(), expected[0]);
  emit shortcuts[0]->activated();
  emit shortcuts[3]->activated();
  EXPECT_EQ(commands, (std::vector<int>{53622, 53550}));
}

// Records the failure box of the language library.
struct FailureBox {
  FailureBox() {
    // The handler keeps a pointer to this object, so a FailureBox must stay where it was built and
    // must not be copied.
    SetLanguageLoadFailureHandler([this](const QString& c, const QString& t) {
      caption = c;
      text = t;
      ++shown;
    });
  }
  // An empty handler is put back before the object goes, or a later failure would call into a
  // destroyed box.
  ~FailureBox() { SetLanguageLoadFailureHandler({}); }
  QString caption;
  QString text;
  int shown = 0;
};

TEST(ResourceWidgets, LanguageLibrarySwitchesToEnglishAndBack) {
  qvtest::app();
  FailureBox box;
  InstallBuiltInResources();
  EXPECT_EQ(ResourceString(28416), "ตกลง");
  // The same string in two forms: ResourceString gives Unicode text, LoadResourceString the code
  // page 874 bytes, one for each of the four letters.
  EXPECT_EQ(LoadResourceString(28416), "\xB5\xA1\xC5\xA7");
  ASSERT_NE(UiResources().FindMenu(128), nullptr);
  EXPECT_EQ(UiResources().FindMenu(128)->items[0].text, "ซื้อ");

  // Each pass loads and frees, so the second again starts from Thai. The flag chooses the file:
  // the failure texts in the last test name LNGPACK.rcc for false and LNGPACK_A.rcc for true.
  for (bool audit : {false, true}) {
    SCOPED_TRACE(audit);
    ASSERT_TRUE(LoadLanguageLibrary(QV_LNGPACK_DIR, audit));
    EXPECT_TRUE(IsLanguageLibraryLoaded());
    EXPECT_EQ(ResourceString(28416), "OK");
    EXPECT_EQ(LoadResourceString(1), "Reindex...");
    ASSERT_NE(UiResources().FindMenu(128), nullptr);
    EXPECT_EQ(UiResources().FindMenu(128)->items[0].text, "Purchases");

    // Built from the active set, the lock-wait window speaks English.
    ASSERT_NE(UiResources().FindDialog(28432), nullptr);
    CResourceDialog lock(*UiResources().FindDialog(28432));
    EXPECT_EQ(lock.ControlAs<QPushButton>(2)->text(), "Cancel");
    for (int id : {28424, 28425, 28426, 401, 402, 403}) EXPECT_NE(lock.ControlAs<QLabel>(id), nullptr) << id;
    EXPECT_TRUE(lock.windowFlags() & Qt::FramelessWindowHint);

    FreeLanguageLibrary();
    EXPECT_FALSE(IsLanguageLibraryLoaded());
    EXPECT_EQ(ResourceString(28416), "ตกลง");
    // Freeing must also take the library's files out of Qt's resource tree, not just switch the
    // active set back.
    EXPECT_FALSE(QFile::exists(":/qvres/ENG/strings.txt"));
  }
  EXPECT_EQ(box.shown, 0);

  // The main menu in Thai, with the command ids of its items.
  QMenuBar bar;
  FillMenuBar(&bar, *UiResources().FindMenu(128));
  ASSERT_EQ(bar.actions().size(), 8);
  EXPECT_EQ(bar.actions()[7]->text(), "อื่น ๆ");
  EXPECT_NE(FindMenuCommand(&bar, 7061), nullptr);
}

TEST(ResourceWidgets, LanguageLibraryFoundInAnyCase) {
  qvtest::app();
  FailureBox box;
  qvtest::TempDir dir;
  // The copy has a lower-case name, so on a file system that tells case apart only a search
  // ignoring case can find it.
  ASSERT_TRUE(QFile::copy(QV_LNGPACK_DIR "/LNGPACK.rcc", QString::fromStdString(dir.file("lngpack.rcc"))));
  ASSERT_TRUE(LoadLanguageLibrary(QString::fromStdString(dir.path()), false));
  EXPECT_EQ(ResourceString(28419), "Cancel");
  FreeLanguageLibrary();
  EXPECT_EQ(ResourceString(28419), "ยกเลิก");
  EXPECT_EQ(box.shown, 0);
}

TEST(ResourceWidgets, FailedLoadShowsTheBoxAndStaysThai) {
  qvtest::app();
  FailureBox box;
  qvtest::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());

  EXPECT_FALSE(LoadLanguageLibrary(folder, false));
  EXPECT_EQ(box.shown, 1);
  EXPECT_EQ(box.caption, "Error");
  // The text names the full path that was tried. A missing file reports 2, the unreadable one
  // below reports 8.
  EXPECT_EQ(box.text, "LoadLibrary '" + folder + "/LNGPACK.rcc' failed.\nGetLastError returned 2\n");
  EXPECT_FALSE(IsLanguageLibraryLoaded());
  EXPECT_EQ(ResourceString(28416), "ตกลง");

  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the load tries to read it.
  std::ofstream(dir.file("LNGPACK_A.rcc")) << "not a resource library";
  EXPECT_FALSE(LoadLanguageLibrary(folder, true));
  EXPECT_EQ(box.shown, 2);
  EXPECT_EQ(box.text, "LoadLibrary '" + folder + "/LNGPACK_A.rcc' failed.\nGetLastError returned 8\n");
  EXPECT_EQ(ResourceString(28416), "ตกลง");
}

}  // namespace
