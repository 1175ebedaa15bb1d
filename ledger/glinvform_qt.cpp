/*
 * Shows the GLINV rows in a form for editing and runs the calculation that fills them. The frame
 * builds the form, gives it its commands, tool bar and F5 key, and calls InitialUpdate last; later
 * commands reach OnFrameCommand, which hands them to Calculate, FindAccount or the base class.
 * Calculate asks for a period in a sub-screen, passes it to CalcEndingInventory and returns to the
 * first row. The form's work goes through formDb, whose tables must be open before the screen is
 * loaded.
 */
#include "ledger/glinvform_qt.h"

#include <QApplication>
#include <QShortcut>
#include <QTimer>

#include <string>

#include "base/resources.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/findkey_qt.h"
#include "forms/globaltables.h"
#include "forms/subscreen_qt.h"
#include "ledger/budget.h"
#include "ledger/glinvcalc.h"
#include "qvtable_glacc.h"
#include "qvtable_glinv.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
namespace {

constexpr int kStrAccountCaption = 28512;  // "Account No."

}  // namespace

const CallbackEntry* CGLInvForm::Callbacks() { return kEndingInventoryCallbacks; }

CGLInvForm::CGLInvForm(QWidget* parent) : CDataForm(parent) {}

bool CGLInvForm::InitialUpdate() {
  formDb.moduleCode = "GLINV";
  if (!FirstUpdate()) return false;
  db = &formDb;
  // The loop stops at the first table that gives null or leaves a negative error code; the form
  // then asks to be closed and loads no screen.
  for (DATA4* (*use)(CQVData&) : {&UseGLINV, &UseGLACC, &UseISFLD, &UseISTAB})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  // The account's name follows the row.
  RelateGlaccByAccnum(formDb, formDb.GLINV_data);
  currentTable = SelectGLINV1(formDb);
  SetTemplateName(std::to_string(kGlInvDialog));
  if (LoadScreen(kGlInvScreen, Callbacks()) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(GetFldGLINV(formDb)->accnum);
  return true;
}

int CGLInvForm::BeforeAdd() {
  d4blank(formDb.GLINV_data);
  return 1;
}

int CGLInvForm::OnAdd() {
  StampUserAndDate(GetFldGLINV(formDb)->userid, SessionUserId());
  return kOpDefault;
}

int CGLInvForm::OnEdit() {
  StampUserAndDate(GetFldGLINV(formDb)->userid, SessionUserId());
  return kOpDefault;
}

void CGLInvForm::Calculate() {
  if (GetMode() != 0) return;
  FIELD4* period = GetFldISFLD(formDb)->asperiod;
  // The period is preset to -1 only on the first call for this form; later calls offer the field
  // as it stands.
  if (!periodSet_) {
    f4assignDouble(period, -1);
    periodSet_ = true;
  }
  const int dialog = ActiveResources().FindDialog(kGlInvCalcDialog) != nullptr ? kGlInvCalcDialog : 0;
  // Any answer but 1 ends here, before anything is calculated or logged.
  if (RunSubScreen(*this, kGlInvCalcScreen, dialog, nullptr, 0, Callbacks(), nullptr, 0) != 1) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CalcEndingInventory(&formDb, static_cast<int>(f4double(period)), Company().valuesByDepartment);
  QApplication::restoreOverrideCursor();
  LogWritingCommand(kCmdCalcInventory);
  // The calculation worked on the same formDb, so order and position are set again before a row is
  // shown.
  currentTable = SelectGLINV1(formDb);
  d4top(currentTable);
  ShowRecord();
}

void CGLInvForm::FindAccount() {
  const std::string description =
      "gl, GLINV1, 15, 1, " + SplitCommandText(LoadResourceString(kStrAccountCaption)).prompt + ", ";
  FindRecordByKey(*this, description.c_str(), nullptr);
}

CGLInvFrame::CGLInvFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CGLInvForm;
  form_->SetWritingCommands({kCmdCalcInventory, kCmdCalcInventoryKey});
  form_->SetReadOnlyCommands({53513});
  static const int kTools[] = {kCmdAdd,      kCmdEdit, kCmdDelete, kToolSeparator, kCmdCancel,     kCmdSave,
                               kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext,     kCmdLast, kCmdFindKey,
                               kToolSeparator, kCmdCalcInventory};
  Create(form_, kTools, static_cast<int>(std::size(kTools)));
  // InitialUpdate can emit closeRequested while this constructor is still running, so the
  // connection is made before it and the zero timer puts the close off to the event loop.
  connect(form_, &CDataForm::closeRequested, this, [this] { QTimer::singleShot(0, this, &QWidget::close); });
  // F5 runs the calculation, as its command text says.
  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
  f5->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f5, &QShortcut::activated, this, [this] { SendCommand(kCmdCalcInventoryKey); });
  form_->InitialUpdate();
}

bool CGLInvFrame::OnFrameCommand(int command) {
  switch (command) {
    case kCmdCalcInventory:
    case kCmdCalcInventoryKey:
      form_->Calculate();
      return true;
    case kCmdFindKey:
    case 53513:
      // Outside mode 0 the command does nothing but still counts as handled.
      if (form_->GetMode() == 0) form_->FindAccount();
      return true;
    default:
      return CModuleFrame::OnFrameCommand(command);
  }
}

void RegisterEndingInventoryWindow() {
  RegisterFrameFactory(kCmdEndingInventory, [] { return new CGLInvFrame; });
}
