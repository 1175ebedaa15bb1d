// The company list and its callbacks.
#include "setup/iscomp_qt.h"

#include <QApplication>
#include <QMdiArea>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/subscreen_qt.h"
#include "qvtable_isfld.h"
#include "qvtable_sccomp.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "setup/companycreate.h"
#include "shell/companysel.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"

namespace {

// Keeps the list of companies and creates, copies and converts their data folders. Typing a folder
// for a new company leads from CheckFolder to MakeCompany, which asks its questions through
// ListPrompts, builds the folder and moves the whole program to it. The callbacks around adding,
// editing and deleting mainly fill in defaults and write the log. An added company marks the list
// as changed, and closing it then has the main window reload. The current company's path and code
// are global, so a switch here concerns every window.
constexpr int kLayoutCompanies = 7117;
constexpr int kLayoutUseExisting = 7160;
constexpr int kLayoutReplaceExisting = 7175;
constexpr int kLayoutSource = 7161;
constexpr int kEventDelete = 563;

CIscompForm* FormOf(CallbackCall& call) { return dynamic_cast<CIscompForm*>(call.form); }

// The questions of the folder step asked through the company list's
// sub-screens and boxes.
class ListPrompts : public CompanyCreationPrompts {
 public:
  // Only a reference to the form is kept, so this object must not outlive it; MakeCompany uses it
  // for a single call.
  explicit ListPrompts(CIscompForm& form) : form_(form) {}

  bool ConfirmExistingData(const std::string& folder, const std::string& existingName, bool replace) override {
    DATA4* params = form_.formDb.ISFLD_data;
    if (params == nullptr) return false;
    f4assign(d4field(params, "TXT1"), folder.c_str());
    f4assign(d4field(params, "TXT2"), existingName.c_str());
    // Emptied first, so that a "yes" typed for an earlier question cannot confirm this one.
    f4assign(d4field(params, "YESBUF"), "");
    // MakeCompany shows the wait cursor while it works. Qt stacks such cursors, so each prompt
    // takes one off for the user and puts one back; a missing half would leave the wrong cursor at
    // the end.
    QApplication::restoreOverrideCursor();
    const int rc = RunSubScreen(form_, "SCCOMOWR.G", replace ? kLayoutReplaceExisting : kLayoutUseExisting, nullptr,
                                0, CIscompForm::kCallbacks, nullptr, 0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return rc == 1 && IsYesTyped(f4ptr(d4field(params, "YESBUF")));
  }
  int ChooseSource() override {
    DATA4* params = form_.formDb.ISFLD_data;
    if (params == nullptr) return 0;
    // The first choice is preset, so confirming the screen unchanged returns 1.
    f4assign(d4field(params, "GENDATA1"), "1");
    QApplication::restoreOverrideCursor();
    const int rc = RunSubScreen(form_, "GENDATA.G", kLayoutSource, nullptr, 0, CIscompForm::kCallbacks, nullptr, 0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (rc != 1) return 0;
    const char choice = *f4ptr(d4field(params, "GENDATA1"));
    // Anything but '2' counts as 1, even a blank; 0 is kept for a cancelled screen.
    return choice == '2' ? 2 : 1;
  }
  bool ChooseSourceCompany(std::string* folder, std::string* name) override {
    char buffer[kPathSize] = {};
    QApplication::restoreOverrideCursor();
    const int chosen = SelectCompanyFolder(buffer, 0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // On cancel both results are left untouched.
    if (chosen == 0) return false;
    *folder = buffer;
    *name = CompanyNameOfFolder(buffer);
    return true;
  }
  void Status(const std::string& text) override {
    if (CMainFrame* main = CMainFrame::Instance()) main->SetStatusMessage(text);
  }
  void Message(int number, const std::string& a, const std::string& b) override {
    QApplication::restoreOverrideCursor();
    // Only the finished copy is good news; every other number is shown as an error.
    if (number == kMsgCopyDone) ShowInfoBox(number, a.c_str(), b.c_str());
    else ShowErrorBox(number, a.c_str(), b.c_str());
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }

 private:
  CIscompForm& form_;
};

// The program goes on with the company of folder.
void SwitchToCompany(const std::string& folder) {
  // The old company's tables are closed while the path still points to them; path and code are
  // then set before the reload, which comes last.
  CloseAllTables(&qv);
  // The path is cut to the size of the global buffer, ending zero included.
  std::snprintf(is_path, kPathSize, "%s", folder.c_str());
  SetCurrentCompanyCode(CompanyCodeOfFolder(folder).c_str());
  SetLogCompanyName();
  ReloadCompany();
}

int CheckFolder(CallbackCall& call) {
  CIscompForm* form = FormOf(call);
  DATA4* list = form != nullptr ? form->currentTable : nullptr;
  if (form == nullptr || list == nullptr || call.text == nullptr) return 0;
  // The folder is made only while adding, which is mode 1; in another mode the text passes
  // unchecked.
  if (form->GetMode() != 1) return 1;
  std::string folder;
  const int rc = CheckCompanyFolder(*call.text, prog_path, &folder);
  if (rc == kMsgBadFolderName) ShowErrorBox(kMsgBadFolderName, call.text->c_str());
  // Other results refuse the field too, but without a box from here.
  if (rc != 0) return 0;
  *call.text = folder;
  SCCOMP_FLD* company = GetFldSCCOMP(form->formDb);
  // Logged before the folder is made, so an attempt that fails or is cancelled leaves its entry as
  // well. Name and path are cut to 51 and 128 characters.
  WriteCompanyLog(&form->formDb, kLogFolderTyped, FieldTrimmed(company->compnam).substr(0, 51).c_str(),
                  folder.substr(0, 128).c_str());
  std::string final;
  // Success also means that the program already runs on the new company, before this list record
  // is saved.
  if (!form->MakeCompany(folder, false, &final)) return 0;
  *call.text = final;
  // The path that was really used may differ from the one typed, so both the field's text and the
  // record take it.
  f4assign(company->datapath, final.c_str());
  // A code the user has typed is kept; only an empty one is derived from the folder.
  if (FieldTrimmed(company->compcod).empty()) f4assign(company->compcod, CompanyCodeOfFolder(final).c_str());
  ShowInfoBox(kMsgCompanyCreated);
  return 1;
}

int CheckYes(CallbackCall& call) { return call.text != nullptr && IsYesTyped(*call.text) ? 1 : 0; }

int CheckExisting(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  std::string full;
  if (CheckExistingFolder(*call.text, prog_path, &full) != 0) {
    // The box shows the completed path, not what was typed, so the user sees where the folder was
    // looked for.
    ShowErrorBox(kMsgFolderMissing, full.c_str());
    return 0;
  }
  *call.text = full;
  return 1;
}

int BeforeAddCompany(CallbackCall& call) {
  CIscompForm* form = FormOf(call);
  DATA4* list = form != nullptr ? form->currentTable : nullptr;
  if (list == nullptr) return 0;
  d4blank(list);
  f4assign(d4field(list, "CREDAT"), WorkingDate());
  // "Y" leaves the company deletable: DeleteCompany refuses those marked 'N'.
  f4assign(d4field(list, "DELFLG"), "Y");
  f4assign(d4field(list, "DATAPATH"), "");
  return 1;
}

int AddCompany(CallbackCall& call) {
  CIscompForm* form = FormOf(call);
  if (form == nullptr) return -1;
  WriteCompanyLog(&form->formDb, kLogCompanyAdded);
  form->SetListChanged();
  return 0;
}

int BeforeEditCompany(CallbackCall& call) {
  CIscompForm* form = FormOf(call);
  if (form == nullptr || form->currentTable == nullptr) return 0;
  // The name is remembered before editing begins, because afterwards the record holds only the new
  // one.
  form->RememberedName() = FieldTrimmed(GetFldSCCOMP(form->formDb)->compnam);
  return 1;
}

int EditCompany(CallbackCall& call) {
  CIscompForm* form = FormOf(call);
  if (form == nullptr || form->currentTable == nullptr) return -1;
  const std::string name = FieldTrimmed(GetFldSCCOMP(form->formDb)->compnam);
  // Only a changed name is logged; edits of other fields leave no entry here.
  if (name != form->RememberedName())
    WriteCompanyLog(&form->formDb, kLogCompanyRenamed, form->RememberedName().c_str(), name.c_str());
  return 0;
}

// The list forgets the company; its folder and files stay.
int DeleteCompany(CallbackCall& call) {
  CIscompForm* form = FormOf(call);
  DATA4* list = form != nullptr ? form->currentTable : nullptr;
  if (list == nullptr) return -1;
  // Moves to the record the call names, as the path and name below are read from the current
  // record.
  if (call.line > 0 && d4recNo(list) != call.line) d4go(list, call.line);
  // A protected company is turned down before any authorisation is asked for.
  if (*f4ptr(d4field(list, "DELFLG")) == 'N') return -1;
  if (AuthorizeDelete(&form->formDb, 9, kEventDelete) < 0) return -1;
  const SCCOMP_FLD* company = GetFldSCCOMP(form->formDb);
  // Nothing is removed here. The entry is written while the record can still be read, and 0 lets
  // the deletion go on.
  WriteCompanyLog(&form->formDb, kLogCompanyDeleted, FieldTrimmed(company->datapath).substr(0, 128).c_str(),
                  FieldTrimmed(company->compnam).substr(0, 51).c_str());
  return 0;
}

// The title of the printed list.
const void* FormTitle(CRwtReport* report, const char*) {
  // Static because the report gets a bare pointer that must stay valid after the return; the next
  // call overwrites the text.
  static std::string title;
  auto* form = static_cast<CIscompForm*>(report != nullptr ? report->Owner() : nullptr);
  title = form != nullptr ? form->GetTitle() : std::string();
  return title.c_str();
}

const RwtCallback kReportCallbacks[] = {{"compnum", &FormTitle}, {nullptr, nullptr}};

int EveryCompany(void*) { return x4keep; }

}  // namespace

const CallbackEntry CIscompForm::kCallbacks[] = {
    {"gen_path", &CheckFolder},
    {"v_yes", &CheckYes},
    {"iscomp_BeforeAdd", &BeforeAddCompany},
    {"iscomp_Add", &AddCompany},
    {"iscomp_BeforeEdit", &BeforeEditCompany},
    {"iscomp_Edit", &EditCompany},
    {"iscomp_Delete", &DeleteCompany},
    {"v_qv4path", &CheckExisting},
    {nullptr, nullptr},
};

CIscompForm::CIscompForm(QWidget* parent) : CDataForm(parent) {}

bool CIscompForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  // The parameter table is needed besides the list itself, since the sub-screens' answers pass
  // through its fields.
  if (UseISFLD(formDb) == nullptr || UseSCCOMP(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
    emit closeRequested();
    return false;
  }
  currentTable = formDb.SCCOMP_data;
  d4tagSelect(currentTable, d4tag(currentTable, "SCCOMP1"));
  if (LoadScreen("ISCOMP", kCallbacks, nullptr, nullptr, 1, 1) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(d4field(currentTable, "COMPNAM"));
  return true;
}

bool CIscompForm::MakeCompany(const std::string& folder, bool replace, std::string* final) {
  ListPrompts prompts(*this);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The folder may change on the way, so the switch below uses the final path and not the one
  // passed in.
  const bool made = CreateCompanyFolder(&formDb, folder, prog_path, replace, prompts, final);
  QApplication::restoreOverrideCursor();
  // The last progress text is cleared after a failure too.
  if (CMainFrame* main = CMainFrame::Instance()) main->SetStatusMessage("");
  if (!made) return false;
  SwitchToCompany(*final);
  return true;
}

void CIscompForm::OnPrintCommand(int) {
  auto* report =
      new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this, kReportCallbacks);
  report->SetRecordFilter(&EveryCompany);
  PrintDocumentForm(*this, "SCCOMP", 1, &printForm_, report, "( X, 1, SCCOMP.RWT )");
}

int CIscompForm::CanClose() {
  const int rc = CDataForm::CanClose();
  // A refused close keeps the mark, so the reload still follows when the list does close.
  if (rc != 1 || !listChanged_) return rc;
  // Cleared before the reload is queued, so asking again cannot queue a second one.
  listChanged_ = false;
  if (CMainFrame* main = CMainFrame::Instance()) {
    // The list's own window counts as one, hence more than one means that others are open.
    if (main->mdiClient()->subWindowList().size() > 1) ShowInfoBox(kMsgOtherWindowsOpen);
    // The menus are rebuilt once the list has gone: from inside its close,
    // the rebuild's closing of every window would ask the list again.
    QTimer::singleShot(0, main, [main] { main->OnCommand(kCommandReloadCompany); });
  }
  return rc;
}

void CIscompForm::CopyOverCurrent() {
  if (GetMode() != 0 || currentTable == nullptr) return;
  if (FormGrid* grid = Grid(0)) grid->GoToFocusedRecord();
  if (d4eof(currentTable) || d4bof(currentTable)) return;
  // Copied out of the record first, because making the company may move or change it. An empty
  // path would name no folder to replace.
  const std::string folder = FieldTrimmed(GetFldSCCOMP(formDb)->datapath);
  if (folder.empty()) return;
  std::string final;
  // Only a completed copy is logged, while the grid is reloaded in any case.
  if (MakeCompany(folder, true, &final)) LogWritingCommand(kCmdCopyOverCompany);
  ReloadGrid(0, 0);
}

void CIscompForm::RunConversion(int command) {
  if (GetMode() != 0) return;
  // The menu command's number is the conversion's own value, so the two sets of numbers must stay
  // equal.
  const auto which = static_cast<CompanyConversion>(command);
  if (!HasCompanyConversion(which)) return;
  // Repeats the condition of OwnCommandState, so the command is also refused when it arrives by
  // another way than the button.
  if (which == CompanyConversion::kVersion10 && !AuditMode()) return;
  // The company of the list's current row, which need not be the open one.
  if (FormGrid* grid = Grid(0)) grid->GoToFocusedRecord();
  if (currentTable == nullptr || d4eof(currentTable) || d4bof(currentTable)) return;
  const std::string folder = FieldTrimmed(GetFldSCCOMP(formDb)->datapath);
  if (folder.empty()) return;
  // 0 means the conversion succeeded; other results are not logged.
  if (RunCompanyConversion(which, folder) == 0) LogWritingCommand(command);
}

int CIscompForm::OwnCommandState(int command) const {
  // -1 means no opinion of its own, and 1 or 0 switches the command on or off.
  if (command != kCmdConvertVersion10) return -1;
  return GetMode() == 0 && AuditMode() ? 1 : 0;
}

CIscompFrame::CIscompFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CIscompForm;
  // Names the commands of this form that change data, besides the usual add, edit and delete.
  form_->SetWritingCommands({kCmdCopyOverCompany, kCmdConvertVersion10, kCmdConvertDos40, kCmdUpgradeStructure});
  form_->SetTemplateName(std::to_string(kLayoutCompanies));
  static const int kTools[] = {kCmdAdd,   kCmdEdit,         kCmdDelete,          kToolSeparator,   kCmdCancel,
                               kCmdSave,  kToolSeparator,   kCmdFirst,           kCmdPrevious,     kCmdNext,
                               kCmdLast,  kToolSeparator,   kCmdPrint,           kToolSeparator,   kCmdCopyOverCompany,
                               kCmdConvertVersion10,        kCmdConvertDos40,    kCmdUpgradeStructure};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]));
  form_->InitialUpdate();
}

bool CIscompFrame::OnFrameCommand(int command) {
  switch (command) {
    case kCmdCopyOverCompany: form_->CopyOverCurrent(); return true;
    case kCmdConvertVersion10:
    case kCmdConvertDos40:
    // The three conversions share one path, and RunConversion tells them apart by the command
    // number.
    case kCmdUpgradeStructure: form_->RunConversion(command); return true;
    case kCmdPrintFirst:
      if (form_->CommandEnabled(kCmdPrint)) form_->OnPrintCommand(command);
      return true;
    default: return CModuleFrame::OnFrameCommand(command);
  }
}

// Ties the menu command to a factory, so a frame is built only when one is asked for.
void RegisterCompanyListFrame() { RegisterFrameFactory(45386, [] { return new CIscompFrame; }); }
