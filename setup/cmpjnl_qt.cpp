// The integrity test and re-post window.
#include "setup/cmpjnl_qt.h"

#include <QAbstractButton>
#include <QTimer>

#include <string>

#include "data/company.h"
#include "data/qvdata.h"
#include "forms/subscreen_qt.h"
#include "forms/subscreenstay_qt.h"
#include "ledger/jnlcompare.h"
#include "qvtable_isfld.h"
#include "report/scopecallbacks.h"
#include "shell/launcher_qt.h"
#include "shell/modules.h"
#include "shell/resources_qt.h"

namespace {

// One form serves two windows: RunScreen takes layout 7169 for the compare command and 7171 for
// any other.
constexpr int kLayoutCompare = 7169;
constexpr int kLayoutRepost = 7171;
constexpr int kCmdSelectAll = 7028;
constexpr int kCmdClearSelect = 7029;

// The sub-screen's OK hands over the plain form, so the cast finds this class again; any other
// form is ignored.
void RunFromScreen(CDataForm& form) {
  if (auto* self = dynamic_cast<CCmpjnlForm*>(&form)) self->Run();
}

}  // namespace

const CallbackEntry CCmpjnlForm::kCallbacks[] = {{"v_date", &CheckScopeDate}, {nullptr, nullptr}};

CCmpjnlForm::CCmpjnlForm(int command, QWidget* parent) : CDataForm(parent), command_(command) {}

// The three opening checks run in this order and stop at the first failure, which asks the frame
// to close and returns false.
bool CCmpjnlForm::InitialUpdate() {
  if (const ModuleRecord* module = FindModuleByCommand(static_cast<unsigned>(command_))) formDb.moduleCode = module->code;
  if (!FirstUpdate() || UseISFLD(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
    emit closeRequested();
    return false;
  }
  currentTable = formDb.ISFLD_data;
  d4top(currentTable);
  // The stored choices are loaded first and the defaults applied after them, so a field that
  // SetCompareDefaults sets wins over the restored value.
  RestoreIsfldRecord(&formDb);
  SetCompareDefaults(&formDb);
  callbacks = kCallbacks;
  // The zero timer puts the sub-screen off until control is back in the event loop; the frame
  // calls InitialUpdate from its constructor, which must finish first.
  QTimer::singleShot(0, this, &CCmpjnlForm::RunScreen);
  return true;
}

void CCmpjnlForm::RunScreen() {
  const int layout = command_ == kCmdCompareJournal ? kLayoutCompare : kLayoutRepost;
  // Layout 0 is passed on when the active resources do not hold the wanted dialog.
  const int dialog = ActiveResources().FindDialog(layout) != nullptr ? layout : 0;
  result_ = RunSubScreen(*this, "CMPJNL.G", dialog, &RunFromScreen, 0, kCallbacks, nullptr, 0);
  // The choices are kept for the next opening however the screen ended.
  if (result_ != 1) SaveIsfldRecord(&formDb);
  emit closeRequested();
}

// Runs while the sub-screen is still open. The choices are saved before they are read, so a run
// that is stopped halfway still leaves them stored.
void CCmpjnlForm::Run() {
  CDataDlg* dlg = OpenSubScreen(*this);
  SaveIsfldRecord(&formDb);
  ReadCompareOptions(&formDb);
  // Control 1 is OK; disabling it keeps a second run from starting inside this one.
  if (auto* ok = dlg != nullptr ? dlg->ControlAs<QAbstractButton>(1) : nullptr) ok->setEnabled(false);
  CompareProgress progress;
  // Progress travels through the parameter record: the text goes into TXT1 and the dialog redraws
  // from the record. Without a dialog the text is still assigned, and the run cannot be stopped.
  progress.show = [this, dlg](const std::string& text) {
    if (FIELD4* line = d4field(currentTable, "TXT1")) f4assign(line, text.c_str());
    if (dlg != nullptr) dlg->ShowRecord(0);
  };
  progress.stopRequested = [dlg] { return dlg != nullptr && dlg->CheckStopRequest() != 0; };
  if (command_ == kCmdCompareJournal)
    RunJournalCompare(&formDb, &progress);
  else
    RepostJournalByModules(&formDb, &progress);
  // A run the user stopped ends the screen; otherwise it stays for another
  // look at the choices, left with Cancel.
  if (dlg != nullptr && dlg->StopFlag() == 0) KeepSubScreenOpen(*dlg);
}

// Works by field position: every field from APAE through STCA is overwritten, so a field of
// another kind must not be placed between them in the table. If either end is missing, nothing
// changes.
void CCmpjnlForm::SelectAllKinds(bool on) {
  FIELD4* first = d4field(currentTable, "APAE");
  FIELD4* last = d4field(currentTable, "STCA");
  if (first == nullptr || last == nullptr) return;
  for (int j = f4number(first); j <= f4number(last); ++j) f4assign(d4fieldJ(currentTable, j), on ? "Y" : "N");
  if (CDataDlg* dlg = OpenSubScreen(*this)) dlg->ShowRecord(0);
}

bool CCmpjnlForm::OnOtherCommand(int command) {
  if (command != kCmdSelectAll && command != kCmdClearSelect) return false;
  SelectAllKinds(command == kCmdSelectAll);
  return true;
}

CCmpjnlFrame::CCmpjnlFrame(int command, QWidget* parent) : CModuleFrame(parent) {
  form_ = new CCmpjnlForm(command);
  form_->SetWritingCommands({kCmdSelectAll});
  static const int kTools[] = {kCmdEdit, kCmdSave, kCmdCancel};
  Create(form_, kTools, 3);
  form_->InitialUpdate();
  SetCentredOnFirstShow();
}

void RegisterJournalCompareFrames() {
  RegisterFrameFactory(kCmdCompareJournal, [] { return new CCmpjnlFrame(kCmdCompareJournal); });
  RegisterFrameFactory(kCmdRepostJournal, [] { return new CCmpjnlFrame(kCmdRepostJournal); });
}
