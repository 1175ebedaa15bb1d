// The module frames' toolbar: 24 x 24 buttons for a list of commands, with
// an image for the normal and one for the disabled state, and drop-down
// buttons whose arrow opens a menu below the button.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QToolBar>
#include <functional>
#include <vector>

class QResizeEvent;
class QToolButton;

// One row of a button table: a table ends with a row whose command is 0.
struct ToolButtonRow {
  int command;
  int icon;
  int disabledIcon;
  int menu;  // menu resource of a drop-down button; 0: none
};
static_assert(sizeof(ToolButtonRow) == 16);

// In a command list: a separator.
constexpr int kToolSeparator = 0;

// The row of the command in the built-in table (the record commands), else
// in the caller's table (may be null); null when neither has one.
const ToolButtonRow* FindToolButton(int command, const ToolButtonRow* table);

// The 24 x 24 image of an icon id: one registered by a module, else the
// built-in art of the record commands; a null pixmap for an unknown id.
QPixmap ToolbarImage(int iconId);
// A module's own button images, registered before its toolbar is built.
void RegisterToolbarImage(int iconId, const QPixmap& image);
// A colour of a button's picture; for the disabled picture its grey.
QColor ToolbarColour(const QColor& colour, bool grey);

class CModuleToolBar : public QToolBar {
  Q_OBJECT

 public:
  // Receives the command of a chosen drop-down menu item.
  using CommandHandler = std::function<void(int command)>;

  explicit CModuleToolBar(QWidget* parent = nullptr);

  // Makes one button per command (kToolSeparator: a separator). Each button
  // shows the picture of its own command's row; a command without a row or
  // without a picture shows its name as text (its tool tip, else its
  // prompt). Rows with a menu make drop-down buttons whose items
  // go to commandTriggered. All buttons take the first button's size, twice
  // as wide when there are fewer than 6 entries. A button's tool tip is the
  // text after the last line break of its command's string, when the string
  // table has one.
  bool LoadButtons(const int* commands, int count, const ToolButtonRow* table);
  // Gives the command's button an arrow that opens the first submenu of the
  // menu resource below the button; the chosen item's command goes to
  // owner. The menu is read from the active resources each time it opens.
  void AddDropDown(CommandHandler owner, int command, int menuId);

  // Commands whose buttons give way first when the toolbar is narrower
  // than its buttons, in the order they go: they leave the row for the
  // toolbar's "more" button's menu, so that the others stay in view.
  void SetOverflowOrder(std::vector<int> commands);
  // Whether a command may run now, for the entries of the "more" menu (a
  // button out of the row is greyed by its hiding, whatever its state).
  void SetCommandEnabled(std::function<bool(int command)> enabled) { commandEnabled_ = std::move(enabled); }
  // The commands whose buttons have left the row for the "more" menu, in
  // the toolbar's order.
  std::vector<int> OverflowedCommands() const;
  // The button whose menu holds the commands that left the row.
  QToolButton* MoreButton() const { return more_; }

  // The button of a command; null when the toolbar has none.
  QToolButton* Button(int command) const;
  // The icon id whose image the command's button shows; 0 for none.
  int ButtonImage(int command) const;
  // The pictures of the buttons that have one, in their order (normal,
  // disabled).
  const std::vector<int>& Images() const { return images_; }
  const std::vector<int>& DisabledImages() const { return disabledImages_; }

 signals:
  // A button was clicked, or an item of a drop-down button's menu chosen.
  void commandTriggered(int command);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct DropDown {
    int command;
    int menu;
    CommandHandler owner;
  };
  void fillDropDownMenu(QMenu* menu, int command);
  void addMoreButton();
  void fillMoreMenu(QMenu* menu);
  // Sends to the "more" menu as few of the overflow order's buttons as
  // leave the rest room in the toolbar's width.
  void arrangeOverflow();
  int widthOf(QAction* action) const;

  std::vector<int> images_;
  std::vector<int> disabledImages_;
  std::vector<DropDown> dropDowns_;
  std::vector<int> overflowOrder_;
  std::function<bool(int)> commandEnabled_;
  std::vector<QAction*> overflowed_;
  QToolButton* more_ = nullptr;
  QAction* moreAction_ = nullptr;
  bool arranging_ = false;
};
