// The module toolbar: button tables, images, sizes and drop-down buttons,
// clicked as a user would.
#include "shell/toolbar_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <vector>

#include "shell/resources_qt.h"
#include "support/qt_app.h"

namespace {

// These commands have rows in the built-in table, so FindToolButton finds them even with a null
// caller table.
constexpr int kAdd = 53504, kEdit = 53505, kDelete = 53506, kSave = 53507, kFirst = 53508, kPrevious = 53509,
              kNext = 53510, kLast = 53511, kCancel = 53512, kSearch = 53513;
// kPrint and kRemark get their rows from kCallerTable. kListAll and kListRest are items of menu
// 7700, and kNoRow has only a string, so its button has to fall back to text.
constexpr int kPrint = 60010, kListAll = 60011, kListRest = 60012, kRemark = 60020, kNoRow = 60030;
constexpr int kPrintMenu = 7700, kRemarkMenu = 7701;

// The columns are command, picture, disabled picture and drop-down menu, where 0 means no menu.
// The row of zeros ends the table, because LoadButtons and FindToolButton are given no length for
// it.
const ToolButtonRow kCallerTable[] = {
    {kPrint, 28448, 28449, kPrintMenu},
    {kSave, 28420, 28421, 0},  // the built-in row wins
    {kRemark, 28422, 28423, 0},
    {0, 0, 0, 0},
};

// A null left picture counts as different, so two missing pictures never pass as equal. Both sides
// are brought to one format first, because QImage comparison also looks at the format.
bool SameImage(const QPixmap& a, const QPixmap& b) {
  return !a.isNull() &&
         a.toImage().convertToFormat(QImage::Format_ARGB32) == b.toImage().convertToFormat(QImage::Format_ARGB32);
}

class ToolbarTest : public ::testing::Test {
 protected:
  // The resources in use are remembered before set_ replaces them. The frame is shown because the
  // tests read real sizes and send real clicks.
  void SetUp() override {
    qvtest::app();
    saved_ = &UiResources();
    // Each menu wraps its items in one popup, and the drop-down shows the items of that first
    // popup. Item 60021 differs from the button command kRemark (60020), so a choice can be told
    // from a press.
    set_.Parse(ResourceKind::Menus,
               "menu 7700\n popup \"Search\"\n  item 60011 \"List all data\"\n  item 60012 \"List rest data\"\n"
               " end\nend\n"
               "menu 7701\n popup \"Remark\"\n  item 60021 \"Standard note\"\n end\nend\n",
               "menus.txt");
    // The tool tip is the part after the line break: 53504 gives "Add  <F2>", while 53505 has no
    // break and gives an empty tip.
    set_.Parse(ResourceKind::Strings,
               "53504 \"Add a record\\nAdd  <F2>\"\n53505 \"Edit\"\n60030 \"Print the list\\nPrint  <Ctrl+P>\"\n",
               "strings.txt");
    ASSERT_TRUE(set_.Errors().empty()) << set_.Errors()[0].Text();
    SetActiveResources(&set_);
    frame.resize(700, 200);
    frame.show();
  }
  // set_ dies with the fixture, so the earlier resources must be active again before that;
  // otherwise the global pointer would dangle.
  void TearDown() override { SetActiveResources(saved_); }

  // The frame is the Qt parent and owns the bar. Every bar made here reports into the same
  // commands vector, in click order. EXPECT is used because ASSERT cannot return from a function
  // with a result.
  CModuleToolBar* makeToolbar(const std::vector<int>& list, const ToolButtonRow* table = kCallerTable) {
    auto* bar = new CModuleToolBar(&frame);
    frame.addToolBar(bar);
    EXPECT_TRUE(bar->LoadButtons(list.data(), static_cast<int>(list.size()), table));
    QObject::connect(bar, &CModuleToolBar::commandTriggered, [this](int c) { commands.push_back(c); });
    bar->show();
    return bar;
  }

  // Where a press opens the drop-down menu of a button.
  static QPoint arrowPoint(QToolButton* button) {
    // initFrom fills in only the general widget state, so the sub-controls and the menu feature
    // are set by hand. The style then computes the arrow's rectangle, which keeps the tests free
    // of fixed pixel positions.
    QStyleOptionToolButton option;
    option.initFrom(button);
    option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
    option.features = QStyleOptionToolButton::MenuButtonPopup;
    const QRect arrow =
        button->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, button);
    return arrow.center();
  }

  QMainWindow frame;
  std::vector<int> commands;

 private:
  ResourceSet set_;
  const ResourceSet* saved_ = nullptr;
};

TEST_F(ToolbarTest, FindToolButton) {
  EXPECT_EQ(FindToolButton(kAdd, nullptr)->icon, 28420);
  EXPECT_EQ(FindToolButton(kCancel, nullptr)->disabledIcon, 28426);
  EXPECT_EQ(FindToolButton(53550, nullptr)->disabledIcon, 28469);
  // The caller's row for kSave names 28420, but the built-in row with 28427 is found first.
  EXPECT_EQ(FindToolButton(kSave, kCallerTable)->icon, 28427);
  EXPECT_EQ(FindToolButton(kPrint, kCallerTable)->menu, kPrintMenu);
  EXPECT_EQ(FindToolButton(kPrint, nullptr), nullptr);
  EXPECT_EQ(FindToolButton(kNoRow, kCallerTable), nullptr);
}

// Four buttons and a separator make a short list with double-width buttons; eight buttons give the
// normal width. Only the width changes, not the height or the picture size.
TEST_F(ToolbarTest, FewButtonsAreTwiceAsWide) {
  CModuleToolBar* four = makeToolbar({kAdd, kEdit, kToolSeparator, kDelete, kSave});  // 5 entries
  CModuleToolBar* eight = makeToolbar({kFirst, kPrevious, kNext, kLast, kAdd, kEdit, kDelete, kSave});
  // The button on the long bar is the yardstick, so the test needs no pixel width of its own.
  const QSize narrow = eight->Button(kAdd)->size();
  EXPECT_EQ(four->Button(kAdd)->width(), 2 * narrow.width());
  EXPECT_EQ(four->Button(kSave)->height(), narrow.height());
  for (int c : {kFirst, kPrevious, kNext, kLast, kEdit}) EXPECT_EQ(eight->Button(c)->size(), narrow) << c;
  EXPECT_EQ(eight->iconSize(), QSize(24, 24));
  // The separator is no button.
  int separators = 0;
  for (QAction* a : four->actions()) separators += a->isSeparator() ? 1 : 0;
  EXPECT_EQ(separators, 1);
}

TEST_F(ToolbarTest, EachButtonShowsItsOwnCommandsPictureOrItsName) {
  // A command without a row sits before others: nobody's picture moves.
  const ToolButtonRow noArt[] = {{kListAll, 5399, 5399, 0}, {0, 0, 0, 0}};
  const ToolButtonRow* tables[] = {kCallerTable, noArt};
  CModuleToolBar* bar = makeToolbar({kAdd, kNoRow, kToolSeparator, kEdit, kRemark, kSearch, kCancel});
  CModuleToolBar* bare = makeToolbar({kFirst, kListAll, kNext, 53550}, tables[1]);
  // Six buttons give five pictures: kNoRow and the separator add none. kEdit and kRemark both use
  // 28422 and each keeps an entry, so equal pictures are not merged.
  EXPECT_EQ(bar->Images(), (std::vector<int>{28420, 28422, 28422, 28448, 28426}));
  // This list runs parallel to Images(), entry by entry. kCancel uses 28426 for both states.
  EXPECT_EQ(bar->DisabledImages(), (std::vector<int>{28421, 28423, 28423, 28449, 28426}));
  struct Case {
    CModuleToolBar* bar;
    const ToolButtonRow* table;
    int command;
  } cases[] = {{bar, tables[0], kAdd},    {bar, tables[0], kNoRow},  {bar, tables[0], kEdit},
               {bar, tables[0], kRemark}, {bar, tables[0], kSearch}, {bar, tables[0], kCancel},
               {bare, tables[1], kFirst}, {bare, tables[1], kListAll}, {bare, tables[1], kNext},
               {bare, tables[1], 53550}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    QToolButton* button = c.bar->Button(c.command);
    // ASSERT ends the test here, since the checks below dereference the button.
    ASSERT_NE(button, nullptr);
    const ToolButtonRow* row = FindToolButton(c.command, c.table);
    // The expected picture comes from the table, not from the bar. It is null for kNoRow, which
    // has no row, and for kListAll, whose row names 5399, an id without a picture.
    const QPixmap own = row != nullptr ? ToolbarImage(row->icon) : QPixmap();
    if (own.isNull()) {
      // No picture of its own (no row; a row whose picture is missing): its
      // name as text, none of the others' pictures.
      EXPECT_EQ(c.bar->ButtonImage(c.command), 0);
      EXPECT_TRUE(button->icon().isNull());
      EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
      EXPECT_FALSE(button->text().isEmpty());
      EXPECT_GE(button->width(), button->sizeHint().width());
    } else {
      EXPECT_EQ(c.bar->ButtonImage(c.command), row->icon);
      EXPECT_TRUE(SameImage(button->icon().pixmap(24, 24), own));
    }
  }
  // The text is the tool tip without its key, else the command's number.
  EXPECT_EQ(bar->Button(kNoRow)->text(), "Print");
  // The tip keeps the key while the button's text drops it: "Print  <Ctrl+P>" becomes "Print".
  EXPECT_EQ(bar->Button(kNoRow)->toolTip(), "Print  <Ctrl+P>");
  // 60011 has no entry in the string table, so its number is the last resort for the text.
  EXPECT_EQ(bare->Button(kListAll)->text(), QString::number(kListAll));

  const QIcon icon = bar->Button(kAdd)->icon();
  EXPECT_TRUE(SameImage(icon.pixmap(24, 24, QIcon::Normal), ToolbarImage(28420)));
  EXPECT_TRUE(SameImage(icon.pixmap(24, 24, QIcon::Disabled), ToolbarImage(28421)));
  // If the two pictures were alike, the two checks above could not tell the normal mode from the
  // disabled one.
  EXPECT_FALSE(SameImage(ToolbarImage(28420), ToolbarImage(28421)));
}

TEST_F(ToolbarTest, ArtAndRegisteredImages) {
  for (int command : {kAdd, kEdit, kDelete, kSave, kFirst, kPrevious, kNext, kLast, kCancel, kSearch, 53514, 53550}) {
    const ToolButtonRow* row = FindToolButton(command, nullptr);
    ASSERT_NE(row, nullptr);
    for (int id : {row->icon, row->disabledIcon}) {
      const QPixmap image = ToolbarImage(id);
      EXPECT_EQ(image.size(), QSize(24, 24)) << id;
      // Something is drawn.
      EXPECT_NE(image.toImage(), QPixmap(24, 24).toImage()) << id;
    }
  }
  // This must come before the registration, which makes 5300 a known id.
  EXPECT_TRUE(ToolbarImage(5300).isNull());
  QPixmap own(24, 24);
  own.fill(Qt::magenta);
  RegisterToolbarImage(5300, own);
  EXPECT_TRUE(SameImage(ToolbarImage(5300), own));
  // A registered picture is used like a built-in one: the row for command 45301 only has to name
  // its id.
  const ToolButtonRow table[] = {{45301, 5300, 5300, 0}, {0, 0, 0, 0}};
  CModuleToolBar* bar = makeToolbar({45301}, table);
  EXPECT_TRUE(SameImage(bar->Button(45301)->icon().pixmap(24, 24), own));
}

// The commands of the sales documents, the cheque registers and the
// company set-up that showed as text: each has a picture and its grey one,
// a picture of its own but where the two registers take the same step.
TEST_F(ToolbarTest, TheDocumentChequeAndCompanyCommandsHavePicturesOfTheirOwn) {
  // Each inner list holds the commands that share one picture, with the first as reference. 43006
  // and 43013, for example, must have the same icon, and no other list may have it.
  const std::vector<std::vector<int>> steps = {{42500}, {42511}, {42501}, {42508},        {43005},
                                               {43006, 43013},  {43007, 43014},  {43008, 43015}, {43009},
                                               {43010}, {43011}, {43012}, {43016}, {43017}, {47008}};
  std::vector<QImage> seen;
  for (const std::vector<int>& step : steps) {
    SCOPED_TRACE(step.front());
    const ToolButtonRow* first = FindToolButton(step.front(), nullptr);
    ASSERT_NE(first, nullptr);
    const QImage normal = ToolbarImage(first->icon).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage disabled = ToolbarImage(first->disabledIcon).toImage().convertToFormat(QImage::Format_ARGB32);
    // A QImage made from a size has undefined pixels, so it must be filled before it can serve as
    // the empty picture.
    QImage blank(24, 24, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    ASSERT_EQ(normal.size(), QSize(24, 24));
    EXPECT_NE(normal, blank);
    EXPECT_NE(disabled, blank);
    EXPECT_NE(normal, disabled);
    for (int command : step) EXPECT_EQ(FindToolButton(command, nullptr)->icon, first->icon) << command;
    // seen[i] belongs to steps[i]: each pass adds exactly one picture, and a failed ASSERT leaves
    // the test instead of skipping a pass.
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NE(normal, seen[i]) << "same as " << steps[i].front();
    seen.push_back(normal);
  }
  // On a toolbar each shows its picture, not its name.
  CModuleToolBar* bar = makeToolbar({kAdd, 43009, 43010, kToolSeparator, 47008}, nullptr);
  for (int command : {43009, 43010, 47008}) {
    EXPECT_EQ(bar->Button(command)->toolButtonStyle(), Qt::ToolButtonIconOnly) << command;
    // A button that fell back to text could grow to fit its name, so equal width also shows that
    // the picture is used.
    EXPECT_EQ(bar->Button(command)->width(), bar->Button(kAdd)->width()) << command;
  }
}

TEST_F(ToolbarTest, ClicksAndToolTips) {
  CModuleToolBar* bar = makeToolbar({kAdd, kEdit, kDelete});
  // Edit is clicked before Add, against their order on the bar, so the result shows click order
  // and not button order.
  QTest::mouseClick(bar->Button(kEdit), Qt::LeftButton);
  QTest::mouseClick(bar->Button(kAdd), Qt::LeftButton);
  EXPECT_EQ(commands, (std::vector<int>{kEdit, kAdd}));
  // A disabled command's button does nothing.
  bar->Button(kDelete)->defaultAction()->setEnabled(false);
  QTest::mouseClick(bar->Button(kDelete), Qt::LeftButton);
  EXPECT_EQ(commands.size(), 2u);

  EXPECT_EQ(bar->Button(kAdd)->toolTip(), "Add  <F2>");
  EXPECT_EQ(bar->Button(kEdit)->defaultAction()->toolTip(), "");
}

TEST_F(ToolbarTest, DropDownMenuOpensBelowTheButton) {
  CModuleToolBar* bar = makeToolbar({kAdd, kPrint, kSave, kToolSeparator, kRemark});
  QToolButton* print = bar->Button(kPrint);
  ASSERT_EQ(print->popupMode(), QToolButton::MenuButtonPopup);
  EXPECT_EQ(bar->Button(kAdd)->popupMode(), QToolButton::DelayedPopup);  // no menu
  EXPECT_GT(print->width(), bar->Button(kAdd)->width());                 // room for the arrow

  // The arrow opens the first submenu under the button; the second item
  // goes to the frame.
  QStringList items;
  QRect shown;
  QPoint below = print->mapToGlobal(QPoint(0, print->height()));
  // The timer must be set before the click: the open menu runs its own event loop, and mouseClick
  // returns only once the menu has closed. The lambda runs inside that loop and has to close the
  // menu.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    shown = menu->geometry();
    for (QAction* a : menu->actions()) items << a->text();
    // Nothing is selected when the menu opens, so the first Down reaches "List all data" and the
    // second "List rest data".
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QTest::mouseClick(print, Qt::LeftButton, Qt::NoModifier, arrowPoint(print));
  EXPECT_EQ(items, (QStringList{"List all data", "List rest data"}));
  EXPECT_EQ(shown.topLeft(), below);
  EXPECT_EQ(commands, std::vector<int>{kListRest});

  // The button's own part is the button's command.
  QTest::mouseClick(print, Qt::LeftButton, Qt::NoModifier, QPoint(4, print->height() / 2));
  EXPECT_EQ(commands, (std::vector<int>{kListRest, kPrint}));

  // A drop-down added by the frame reports to its own owner; Esc chooses
  // nothing.
  std::vector<int> owned;
  // The callback takes the place of commandTriggered for this menu's items, so choices land in
  // owned and not in commands.
  bar->AddDropDown([&](int c) { owned.push_back(c); }, kRemark, kRemarkMenu);
  QToolButton* remark = bar->Button(kRemark);
  QTimer::singleShot(0, [&] {
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Escape);
  });
  QTest::mouseClick(remark, Qt::LeftButton, Qt::NoModifier, arrowPoint(remark));
  EXPECT_TRUE(owned.empty());
  // A single-shot timer fires once, so each press of the arrow needs a new one.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(menu->actions()[0]).center());
  });
  QTest::mouseClick(remark, Qt::LeftButton, Qt::NoModifier, arrowPoint(remark));
  EXPECT_EQ(owned, std::vector<int>{60021});
  // Still only kListRest and kPrint from above: neither the Esc nor the chosen item reached the
  // frame.
  EXPECT_EQ(commands.size(), 2u);
}

}  // namespace
