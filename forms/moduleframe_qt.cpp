// Module frames: toolbar, shared keys and the routing of commands to the form.
#include "forms/moduleframe_qt.h"

#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/resources_qt.h"

namespace {

constexpr int kModuleAccelerators = 129;

constexpr int kRightCancel = 6;
constexpr int kRightPrint = 5;

}  // namespace

const int kRecordToolbar[] = {kCmdAdd,   kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel,     kCmdSave,
                              kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext,   kCmdLast,       kCmdBrowseList,
                              kToolSeparator, kCmdChangeCode};
const int kRecordToolbarCount = static_cast<int>(std::size(kRecordToolbar));

bool FormCommandEnabled(const CDataForm& form, int command) {
  const int mode = form.GetMode();
  const bool record = !form.IsNoRecord();
  switch (command) {
    case kCmdAdd: return (mode == 0 || mode == 1) && form.rights[kRightAdd] != 0;
    case kCmdEdit:
    case kCmdEditKey: return (mode == 0 || mode == 2) && form.rights[kRightEdit] != 0 && record;
    case kCmdDelete: return (mode == 0 || mode == 3) && form.rights[kRightDelete] != 0 && record;
    case kCmdSave: return mode == 1 || mode == 2 || mode == 4;
    case kCmdCancel: return mode != 0;
    case kCmdFirst:
    case kCmdPrevious:
    case kCmdNext:
    case kCmdLast:
    case kCmdBrowseList:
    case kCmdBrowseListFromStart:
    case kCmdChangeCode:
    case kCmdInquiry:
    case 53601: return mode == 0 && record;
    case kCmdCancelDocument: return mode == 0 && form.rights[kRightCancel] != 0 && record;
    case kCmdPrint: return mode == 0 && form.rights[kRightPrint] != 0 && record;
    default: return true;
  }
}

CModuleFrame::CModuleFrame(QWidget* parent) : CDataFrame(parent) {
  if (const AcceleratorTable* keys = UiResources().FindAccelerators(kModuleAccelerators))
    InstallAccelerators(this, *keys, [this](int command) { OnFrameCommand(command); });
}

void CModuleFrame::Create(CDataForm* form, const int* commands, int count, const ToolButtonRow* table) {
  auto* pane = new QWidget;
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (count > 0) {
    toolbar_ = new CModuleToolBar(pane);
    toolbar_->LoadButtons(commands, count, table);
    connect(toolbar_, &CModuleToolBar::commandTriggered, this, [this](int command) { OnFrameCommand(command); });
    column->addWidget(toolbar_);
  }
  SetForm(form);
  column->addWidget(form, 1);
  setWidget(pane);
  connect(form, &CDataForm::commandStatesChanged, this, &CModuleFrame::UpdateButtons);
  // The form changes its mode in many places; the buttons follow while the
  // program is idle, as the class library's idle update did.
  auto* idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, &CModuleFrame::UpdateButtons);
  idle->start(250);
  UpdateButtons();
}

bool CModuleFrame::OnFrameCommand(int command) {
  CDataForm* form = Form();
  if (form == nullptr) return false;
  switch (command) {
    case kCmdFirst:
      if (form->GetMode() == 0) form->GoFirst();
      break;
    case kCmdPrevious:
      if (form->GetMode() == 0) form->GoPrevious();
      break;
    case kCmdNext:
      if (form->GetMode() == 0) form->GoNext();
      break;
    case kCmdLast:
      if (form->GetMode() == 0) form->GoLast();
      break;
    case kCmdEdit: form->PostCommand(kCmdEditKey); break;
    case kCmdSave:
    case kCmdAdd:
    case kCmdDelete:
    case kCmdCancel:
    case kCmdParamEntry:
    case kCmdSaveResume:
    case kCmdRecordInfo:
    case kCmdParamEsc:
    case kCmdEditKey: form->PostCommand(command); break;
    default: return false;
  }
  QTimer::singleShot(0, this, &CModuleFrame::UpdateButtons);
  return true;
}

void CModuleFrame::UpdateButtons() {
  if (toolbar_ == nullptr || Form() == nullptr) return;
  for (QAction* action : toolbar_->actions()) {
    const int command = action->data().toInt();
    if (command != 0) action->setEnabled(FormCommandEnabled(*Form(), command));
  }
}
