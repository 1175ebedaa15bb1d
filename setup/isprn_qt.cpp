// The printer set-up forms.
#include "setup/isprn_qt.h"

#include <QAbstractButton>
#include <QMdiArea>

#include <algorithm>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "forms/findkey_qt.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_scprn.h"
#include "setup/printertest.h"
#include "shell/launcher_qt.h"
#include "shell/modules.h"
#include "shell/resources_qt.h"

namespace {

constexpr int kLayoutPrinters = 7174;
constexpr int kLayoutAsciiTable = 7180;
constexpr int kStrPrinterCaption = 28504;
constexpr int kMsgBlankCode = 1015;

// Gives null when the callback comes from another kind of form; the caller has to test for it.
CIsprnForm* FormOf(CallbackCall& call) { return dynamic_cast<CIsprnForm*>(call.form); }

// A new printer's code: not blank, not yet on file (LIB 1029).
int v_prnnum(CallbackCall& call) {
  CIsprnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr || form->currentTable == nullptr) return 0;
  // Only a new record is checked. An existing printer would find its own code on file and be
  // refused as a duplicate of itself.
  if (form->GetMode() != 1) return 1;
  if (IsBlank(*call.text)) {
    ShowErrorBox(kMsgBlankCode);
    return 0;
  }
  DATA4* printers = form->currentTable;
  // The answer is turned round: CheckDuplicateKey gives nonzero for a code already on file, while
  // a validator gives 0 to refuse.
  return CheckDuplicateKey(form, call.text->c_str(), f4len(d4field(printers, "PRNNUM")), nullptr,
                           d4tag(printers, "SCPRN1"), "", 0, 0)
             ? 0
             : 1;
}

}  // namespace

const CallbackEntry CIsprnForm::kCallbacks[] = {{"v_prnnum", &v_prnnum}, {nullptr, nullptr}};

CIsprnForm::CIsprnForm(int layout, QWidget* parent) : CDataForm(parent), layout_(layout) {}

// Serves both windows, which differ in the layout number given to the constructor. The module code
// is set from it before FirstUpdate, and the printer table has to be open before the screen is
// loaded on it.
bool CIsprnForm::InitialUpdate() {
  if (const ModuleRecord* module = FindModuleByCommand(layout_ == kLayoutPrinters ? kCmdSetPrinterCode : kCmdPrintAsciiTable))
    formDb.moduleCode = module->code;
  if (!FirstUpdate() || UseSCPRN(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
    emit closeRequested();
    return false;
  }
  currentTable = formDb.SCPRN_data;
  // SCPRN1 is also the tag of the duplicate check and of the search, so the order of the records
  // and both lookups agree.
  d4tagSelect(currentTable, d4tag(currentTable, "SCPRN1"));
  if (LoadScreen("ISPRN", kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  // The buttons exist only once the screen is loaded. A layout without one of them gives null
  // here, and that button is passed over.
  for (int id : {kCmdTestPrintThaiButton, kCmdTestPrintAllCodesButton})
    if (auto* button = qobject_cast<QAbstractButton*>(FindTemplateControl(this, id)))
      connect(button, &QAbstractButton::clicked, this, [this, id] { PostCommand(id); });
  GoFirst();
  SetKeyField(d4field(currentTable, "PRNNUM"));
  return true;
}

int CIsprnForm::BeforeAdd() { return 1; }

// Both forms of the test print come through here. It does nothing while a record is being added or
// edited, and nothing is printed until the question is confirmed.
void CIsprnForm::TestPrint(bool everyCode) {
  if (GetMode() != 0) return;
  if (!ConfirmMessage(kMsgAskTestPrint)) return;
  PrintThaiTest(everyCode);
}

// Each test print has two numbers, one for the frame's tools and one for the button on the screen,
// and both end in the same call. False hands any other command back to the caller.
bool CIsprnForm::OnOtherCommand(int command) {
  switch (command) {
    case kCmdTestPrintThai:
    case kCmdTestPrintThaiButton: TestPrint(false); return true;
    case kCmdTestPrintAllCodes:
    case kCmdTestPrintAllCodesButton: TestPrint(true); return true;
    default: return false;
  }
}

CIsprnFrame::CIsprnFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CIsprnForm(kLayoutPrinters);
  // A test print writes nothing of the company's.
  form_->SetReadOnlyCommands(
      {kCmdTestPrintThai, kCmdTestPrintThaiButton, kCmdTestPrintAllCodes, kCmdTestPrintAllCodesButton});
  form_->SetTemplateName(std::to_string(kLayoutPrinters));
  static const int kTools[] = {kCmdAdd,   kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel,
                               kCmdSave,  kToolSeparator, kCmdFirst, kCmdPrevious,  kCmdNext,
                               kCmdLast,  kCmdFindKey,  kToolSeparator, kCmdTestPrintThai, kCmdTestPrintAllCodes};
  // The count is taken from the array, so a tool can be added to the list without a change here.
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]));
  form_->InitialUpdate();
}

bool CIsprnFrame::OnFrameCommand(int command) {
  switch (command) {
    case kCmdFindKey: {
      // The search description is put together at run time because its caption comes from the
      // resources; SCPRN1 in it names the tag to search.
      const std::string description =
          "SN1, SCPRN1, 1, 0, " + SplitCommandText(LoadResourceString(kStrPrinterCaption)).prompt + ", ";
      FindRecordByKey(*form_, description.c_str(), nullptr);
      return true;
    }
    case kCmdTestPrintThai:
    // Sent through the form's RunCommand and not straight to TestPrint, so the tools take the same
    // way as the form's other commands.
    case kCmdTestPrintAllCodes: return form_->RunCommand(command);
    default: return CModuleFrame::OnFrameCommand(command);
  }
}

CIsprnXFrame::CIsprnXFrame(QWidget* parent) : CModuleFrame(parent) {
  form_ = new CIsprnForm(kLayoutAsciiTable);
  form_->SetTemplateName(std::to_string(kLayoutAsciiTable));
  Create(form_, nullptr, 0);
  form_->InitialUpdate();
  // CustomizeWindowHint switches the default decorations off, so the window has just the ones
  // listed: a title, a system menu and a close button.
  setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
}

bool CIsprnXFrame::OnFrameCommand(int command) {
  // This window has no toolbar, so only the numbers of the two screen buttons are taken here.
  if (command == kCmdTestPrintThaiButton || command == kCmdTestPrintAllCodesButton) return form_->RunCommand(command);
  return CModuleFrame::OnFrameCommand(command);
}

void CIsprnXFrame::showEvent(QShowEvent* event) {
  CModuleFrame::showEvent(event);
  // A show event can come more than once. Placing the window only the first time leaves it where
  // the user has moved it since.
  if (placed_) return;
  placed_ = true;
  // The size the window has at its first show becomes its fixed size, and the placing below
  // reckons with it.
  setFixedSize(size());
  if (QMdiArea* area = mdiArea()) {
    const QSize room = area->viewport()->size();
    // The usual place, moved back in where the window would stand out of the area.
    const int x = std::min(room.width() / 2 - 90, room.width() - width());
    // In a room of 1000 by 700 a window of 300 by 200 goes to 410, 330. In a room of 320 by 240
    // the usual 70, 100 would stand out, so it goes to 20, 40.
    const int y = std::min(room.height() / 2 - 20, room.height() - height());
    // In a room smaller than the window the reckoning turns negative; zero keeps the top left
    // corner, and with it the title, in view.
    move(std::max(0, x), std::max(0, y));
  }
}

void RegisterPrinterSetupFrames() {
  RegisterFrameFactory(kCmdSetPrinterCode, [] { return new CIsprnFrame; });
  RegisterFrameFactory(kCmdPrintAsciiTable, [] { return new CIsprnXFrame; });
}
