// Module frames: toolbar, shared keys and the routing of commands to the form.
#include "forms/moduleframe_qt.h"

#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "forms/framekeys.h"
#include "shell/resources_qt.h"

namespace {

constexpr int kModuleAccelerators = 129;
constexpr int kCmdSearch = 53513;
// The buttons every window shares give way first on a narrow toolbar,
// moving through the records before changing them; Save, Print and the
// window's own commands stay in the row.
const std::vector<int> kOverflowOrder = {kCmdLast,   kCmdNext,   kCmdPrevious, kCmdFirst, kCmdBrowseList,
                                         kCmdChangeCode, kCmdSearch, kCmdFindKey,  kCmdDelete, kCmdAdd,
                                         kCmdEdit, kCmdCancel};
constexpr int kCmdSearchMenu = 53539;
// Alt+P and Alt+2 .. Alt+9: the entries of a window's Print menu.
constexpr int kCmdPrintLastKey = 53600;
// Approve this, take the approval back, approve a range.
constexpr int kCmdApproveThis = 53520;
constexpr int kCmdApproveRange = 53522;
constexpr int kRightPrintByte = 5;
constexpr int kRightApproveByte = 7;
// The Print button's menu keeps the number of the menu it is read from.
const char* const kMenuResource = "menuResource";
// The commands of the key tables a frame installed.
const char* const kKeyCommands = "qvKeyCommands";

bool MenuItemsHold(const std::vector<MenuResourceItem>& items, int command) {
  for (const MenuResourceItem& item : items) {
    if (item.kind == MenuResourceItem::Kind::Command && item.command == command) return true;
    if (item.kind == MenuResourceItem::Kind::Popup && MenuItemsHold(item.items, command)) return true;
  }
  return false;
}

// Whether the command prints: Print itself, a print key, or an entry of the
// Print button's menu.
bool IsPrintCommand(const CModuleFrame& frame, int command) {
  QToolButton* print = frame.ToolBar() != nullptr ? frame.ToolBar()->Button(kCmdPrint) : nullptr;
  if (print == nullptr) return false;
  if (command == kCmdPrint || (command >= kCmdPrintFirst && command <= kCmdPrintLastKey)) return true;
  if (print->menu() == nullptr) return false;
  const MenuResource* menu = UiResources().FindMenu(print->menu()->property(kMenuResource).toInt());
  return menu != nullptr && !menu->items.empty() && menu->items.front().kind == MenuResourceItem::Kind::Popup &&
         MenuItemsHold(menu->items.front().items, command);
}

// A command from the toolbar or a key that the right it needs refuses,
// before the frame's own handler sees it: printing needs the print right,
// approving the approve right. True when refused; the form has said which
// right where the window has the command.
bool RefusedByRight(CModuleFrame& frame, int command) {
  CDataForm* form = frame.Form();
  if (form == nullptr) return false;
  if (IsPrintCommand(frame, command)) {
    if (form->rights[kRightPrintByte] != 0) return false;
    form->CheckPrintRight();
    return true;
  }
  // A command of the window's own that writes: the right it needs.
  if (const int right = form->WritingCommandRight(command); right >= 0) {
    if (form->rights[static_cast<size_t>(right)] != 0) return false;
    form->AllowWritingCommand(command);
    return true;
  }
  if (command >= kCmdApproveThis && command <= kCmdApproveRange) {
    if (form->rights[kRightApproveByte] != 0) return false;
    if (frame.ToolBar() != nullptr && frame.ToolBar()->Button(command) != nullptr) form->RunCommand(command);
    return true;
  }
  // A button or key of the window that it declared neither way may write:
  // the edit right, as its greying has it. A command of the main window's
  // own passes on.
  if (!form->KnowsCommand(command) && form->rights[kRightEdit] == 0 && FrameKeyCommands(frame).count(command) != 0) {
    form->CheckEditRight();
    return true;
  }
  return false;
}


}  // namespace

std::set<int> FrameKeyCommands(const CModuleFrame& frame) {
  std::set<int> out;
  for (const QVariant& command : frame.property(kKeyCommands).toList()) out.insert(command.toInt());
  if (frame.ToolBar() != nullptr)
    for (QAction* action : frame.ToolBar()->actions())
      if (const int command = action->data().toInt(); command != 0) out.insert(command);
  return out;
}

const int kRecordToolbar[] = {kCmdAdd,   kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel,     kCmdSave,
                              kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext,   kCmdLast,       kCmdBrowseList,
                              kToolSeparator, kCmdChangeCode};
const int kRecordToolbarCount = static_cast<int>(std::size(kRecordToolbar));

bool FormCommandEnabled(const CDataForm& form, int command) { return form.CommandEnabled(command); }

bool PassCommandToFrame(CDataForm& form, int command) {
  static bool passing = false;
  if (passing) return false;
  CModuleFrame* frame = nullptr;
  for (QWidget* w = form.parentWidget(); w != nullptr && frame == nullptr; w = w->parentWidget())
    frame = qobject_cast<CModuleFrame*>(w);
  if (frame == nullptr || frame->Form() != &form) return false;
  passing = true;
  const bool taken = frame->OnFrameCommand(command);
  passing = false;
  return taken;
}

CModuleFrame::CModuleFrame(QWidget* parent) : CDataFrame(parent) { InstallFrameAccelerators(kModuleAccelerators); }

void CModuleFrame::InstallFrameAccelerators(int table) {
  if (const AcceleratorTable* keys = UiResources().FindAccelerators(table)) {
    InstallAccelerators(this, *keys, [this](int command) { SendCommand(command); });
    QVariantList commands = property(kKeyCommands).toList();
    for (const Accelerator& key : keys->entries) commands.append(key.command);
    setProperty(kKeyCommands, commands);
  }
}

void CModuleFrame::Create(CDataForm* form, const int* commands, int count, const ToolButtonRow* table) {
  auto* pane = new QWidget;
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (count > 0) {
    toolbar_ = new CModuleToolBar(pane);
    toolbar_->LoadButtons(commands, count, table);
    toolbar_->SetOverflowOrder(kOverflowOrder);
    toolbar_->SetCommandEnabled([this](int command) { return Form() != nullptr && Form()->CommandEnabled(command); });
    connect(toolbar_, &CModuleToolBar::commandTriggered, this, [this](int command) {
      // A button of a window behind brings it forward, as any click on it.
      if (QMdiArea* area = mdiArea(); area != nullptr && area->activeSubWindow() != this) area->setActiveSubWindow(this);
      SendCommand(command);
    });
    if (QToolButton* print = toolbar_->Button(kCmdPrint); print != nullptr && print->menu() != nullptr) {
      QMenu* menu = print->menu();
      if (const ToolButtonRow* row = FindToolButton(kCmdPrint, table)) menu->setProperty(kMenuResource, row->menu);
      // After the toolbar has filled it, however it opens (its arrow,
      // Alt+Shift+P): greyed for a user without the print right.
      connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        if (Form() == nullptr || Form()->rights[kRightPrintByte] != 0) return;
        for (QAction* entry : menu->findChildren<QAction*>())
          if (MenuCommand(entry) != 0) entry->setEnabled(false);
      });
    }
    column->addWidget(toolbar_);
  }
  SetForm(form);
  column->addWidget(FormPane(), 1);
  setWidget(pane);
  connect(form, &CDataForm::commandStatesChanged, this, &CModuleFrame::UpdateButtons);
  connect(form, &CDataForm::printMenuRequested, this, [this] {
    if (toolbar_ == nullptr) return;
    if (QToolButton* print = toolbar_->Button(kCmdPrint)) print->showMenu();
  });
  // The form changes its mode in many places; the buttons follow while the
  // program is idle, as the class library's idle update did.
  auto* idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, &CModuleFrame::UpdateButtons);
  idle->start(250);
  UpdateButtons();
}

bool CModuleFrame::SendCommand(int command) { return RefusedByRight(*this, command) || OnFrameCommand(command); }

bool CModuleFrame::OnFrameCommand(int command) {
  CDataForm* form = Form();
  if (form == nullptr) return false;
  switch (command) {
    case kCmdSearchMenu:
      // The Search button's list, while browsing.
      if (form->GetMode() == 0 && toolbar_ != nullptr)
        if (QToolButton* search = toolbar_->Button(kCmdFindKey); search != nullptr && search->menu() != nullptr)
          search->showMenu();
      return true;
    case kCmdEdit: command = kCmdEditKey; [[fallthrough]];
    case kCmdSave:
    case kCmdAdd:
    case kCmdDelete:
    case kCmdCancel:
    case kCmdParamEntry:
    case kCmdSaveResume:
    case kCmdRecordInfo:
    case kCmdParamEsc:
    case kCmdEditKey:
      // The state rule is asked when the posted command runs.
      form->PostCommand(command);
      break;
    default:
      if (!form->RunCommand(command)) return false;
      break;
  }
  QTimer::singleShot(0, this, &CModuleFrame::UpdateButtons);
  return true;
}

void CModuleFrame::UpdateButtons() {
  if (toolbar_ == nullptr || Form() == nullptr) return;
  for (QAction* action : toolbar_->actions()) {
    const int command = action->data().toInt();
    if (command == 0) continue;
    action->setEnabled(Form()->CommandEnabled(command));
    if (Form()->CommandChecked(command) != action->isChecked()) {
      action->setCheckable(true);
      action->setChecked(Form()->CommandChecked(command));
    }
  }
}

void CModuleFrame::showEvent(QShowEvent* event) {
  CDataFrame::showEvent(event);
  if (!shown_) {
    shown_ = true;
    // Browsing, no field takes the focus (a form with pages has none in
    // front): the form keeps it, so that its keys (F1, F6 ...) reach it.
    QTimer::singleShot(0, this, [this] {
      QWidget* form = Form();
      QWidget* now = QApplication::focusWidget();
      if (form != nullptr && form->isVisible() && (now == nullptr || now == this)) form->setFocus();
    });
  }
  QMdiArea* area = mdiArea();
  if (!centre_ || area == nullptr || isMaximized()) return;
  centre_ = false;
  const QSize room = area->viewport()->size();
  move(std::max(0, (room.width() - width()) / 2), std::max(0, (room.height() - height()) / 2));
}
