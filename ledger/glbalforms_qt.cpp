/*
 * Opens the three ledger windows for opening balances, last-year figures and budgets. A frame's
 * constructor creates its form, builds the toolbar around it with Create and then runs the form's
 * InitialUpdate. That opens the tables, limits the accounts, picks the tag to browse and loads the
 * screen; a failed step emits closeRequested and returns false. Values typed on the screen reach
 * the save hooks and the automatic budget entry through the ISFLD work table. In the last-year and
 * budget frames a command is tried locally before it goes on to CModuleFrame.
 */
#include "ledger/glbalforms_qt.h"

#include <cstdio>
#include <vector>

#include "data/filter.h"
#include "base/resources.h"
#include "data/qvdata.h"
#include "forms/findkey_qt.h"
#include "forms/globaltables.h"
#include "forms/subscreen_qt.h"
#include "ledger/budget.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_glbud.h"
#include "qvtable_glreptmp.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
namespace {

// Posting accounts only.
int PostingAccountsOnly(void* data) {
  // The context pointer is the accounts table itself, which each InitialUpdate passes to
  // SetDbfFilter as the last argument.
  auto* accounts = static_cast<DATA4*>(data);
  FIELD4* type = d4field(accounts, "ACCTYP");
  // Without an ACCTYP field each record is skipped, so the list comes up empty rather than
  // unfiltered.
  return type != nullptr && f4ptr(type)[0] == '0' ? x4keep : x4skipRecord;
}

// Opens the tables in the order given and stops at the first that yields null. FirstUpdate has to
// succeed before anything is opened.
bool OpenTables(CDataForm& form, std::initializer_list<DATA4* (*)(CQVData&)> opens) {
  if (!form.FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : opens)
    if (use(form.formDb) == nullptr) return false;
  // Tables may all have opened and the CodeBase handle still carry a negative error code; that
  // counts as failure too.
  return error4code(&form.formDb.cb4) >= 0;
}

// The Search command: an account number on the tag's key.
constexpr int kStrAccountNo = 28512;
void FindAccount(CDataForm& form, const char* tag) {
  // For the tag GLBUD1 the text reads "gl, GLBUD1, 15, 1, ", then the prompt part of the resource
  // string and a closing comma.
  const std::string text = std::string("gl, ") + tag + ", 15, 1, " +
                           SplitCommandText(LoadResourceString(kStrAccountNo)).prompt + ", ";
  FindRecordByKey(form, text.c_str(), nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Beginning Balances.

const CallbackEntry* CGlbalForm::Callbacks() { return kOpeningBalanceCallbacks; }

CGlbalForm::CGlbalForm(QWidget* parent) : CDataForm(parent) {}

bool CGlbalForm::InitialUpdate() {
  if (!OpenTables(*this, {&UseGLACC, &UseGLBAL, &UseISTAB, &UseISFLD})) {
    emit closeRequested();
    return false;
  }
  // Has to follow OpenTables, because the filter's table and its context are both the opened
  // GLACC.
  SetDbfFilter(formDb.GLACC_data, &PostingAccountsOnly, formDb.GLACC_data);
  RelateGlaccByAccnum(formDb, formDb.GLBAL_data);
  currentTable = SelectGLBAL1(formDb);
  SetTemplateName(std::to_string(kGlbalDialog));
  if (LoadScreen("GLBAL", Callbacks(), nullptr, nullptr, 1, 1) < 0) {
    emit closeRequested();
    return false;
  }
  // Posted only once the screen has loaded, so a window about to close gets no grid message.
  PostFormMessage(kMsgActivateFirstGrid);
  return true;
}

CGlbalFrame::CGlbalFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CGlbalForm;
  static const int kTools[] = {kCmdAdd,   kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel, kCmdSave,
                               kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast};
  Create(form_, kTools, static_cast<int>(std::size(kTools)));
  // The result needs no test here: on failure the form has already emitted closeRequested.
  form_->InitialUpdate();
}

// ---------------------------------------------------------------------------
// Last Year Maintenance.

const CallbackEntry* CGLLYForm::Callbacks() { return kLastYearCallbacks; }

CGLLYForm::CGLLYForm(QWidget* parent) : CDataForm(parent) {}

bool CGLLYForm::InitialUpdate() {
  if (!OpenTables(*this, {&UseISFLD, &UseISTAB, &UseGLACC, &UseGLBAL})) {
    emit closeRequested();
    return false;
  }
  SetDbfFilter(formDb.GLACC_data, &PostingAccountsOnly, formDb.GLACC_data);
  RelateGlaccByAccnum(formDb, formDb.GLBAL_data);
  currentTable = SelectGLBAL1(formDb);
  // The key field is looked up in currentTable, so the tag selection above must come first.
  SetKeyField(d4field(currentTable, "ACCNUM"));
  SetTemplateName(std::to_string(kGllyDialog));
  if (LoadScreen("GLLY.SCN", Callbacks()) < 0) {
    emit closeRequested();
    return false;
  }
  return true;
}

// Blanks the work table along with the balance record, so an AMT3 left from the record shown
// before cannot pass into the new one. Clearing the typed mark lets OnAdd see only what is typed
// during this add.
int CGLLYForm::BeforeAdd() {
  d4blank(formDb.GLBAL_data);
  d4blank(formDb.ISFLD_data);
  ClearForwardTyped();
  return 1;
}

// A "Forward" typed while adding is kept the same way as on edit; a
// "Beginning LY" typed alone is stored as typed.
int CGLLYForm::OnAdd() {
  // A blank AMT3 reads as zero; without this test an untouched field would be handed to
  // SetOpeningBalance as a real figure.
  if (ForwardTyped()) SetOpeningBalance(&formDb, f4double(d4field(formDb.ISFLD_data, "AMT3")));
  ClearForwardTyped();
  return kOpDefault;
}

// Unlike OnAdd this does not ask ForwardTyped: AMT3 goes to SetOpeningBalance on each edit, so it
// must hold the intended figure even when the user left it alone.
int CGLLYForm::OnEdit() {
  SetOpeningBalance(&formDb, f4double(d4field(formDb.ISFLD_data, "AMT3")));
  ClearForwardTyped();
  return kOpDefault;
}

CGLLYFrame::CGLLYFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CGLLYForm;
  form_->SetReadOnlyCommands({kCmdAccountSearchKey});
  static const int kTools[] = {kCmdAdd,   kCmdEdit,     kToolSeparator, kCmdCancel, kCmdSave, kToolSeparator,
                               kCmdFirst, kCmdPrevious, kCmdNext,       kCmdLast, kCmdFindKey};
  // No count is passed for this table; the row of zeros marks its end.
  static const ToolButtonRow kMenus[] = {{kCmdFindKey, 0, 0, kMenuListSearch}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(std::size(kTools)), kMenus);
  form_->InitialUpdate();
}

bool CGLLYFrame::OnFrameCommand(int command) {
  // The button and the search key do the same thing. Outside browse mode (mode 0) the search is
  // skipped, so a record being added or edited keeps its place, but the command still counts as
  // handled.
  if (command == kCmdFindKey || command == kCmdAccountSearchKey) {
    if (form_->GetMode() == 0) FindAccount(*form_, "GLBAL1");
    return true;
  }
  return CModuleFrame::OnFrameCommand(command);
}

// ---------------------------------------------------------------------------
// Budget File.

const CallbackEntry* CGLBudgetForm::Callbacks() { return kBudgetCallbacks; }

CGLBudgetForm::CGLBudgetForm(QWidget* parent) : CDataForm(parent) {}

// The form owns the clone. It is null when InitialUpdate stopped early or the clone could not be
// opened.
CGLBudgetForm::~CGLBudgetForm() {
  if (shown_ != nullptr) d4close(shown_);
}

bool CGLBudgetForm::InitialUpdate() {
  if (!OpenTables(*this, {&UseISFLD, &UseISTAB, &UseGLREPTMP, &UseGLACC, &UseGLBAL, &UseGLBUD})) {
    emit closeRequested();
    return false;
  }
  // A second instance of GLBUD with its own position and record buffer. AutoEntry reads last
  // year's amounts from it while the main instance holds the budget being typed. A null clone does
  // not stop the window.
  shown_ = d4openClone(formDb.GLBUD_data);
  if (shown_ != nullptr) d4aliasSet(shown_, "C");
  SetDbfFilter(formDb.GLACC_data, &PostingAccountsOnly, formDb.GLACC_data);
  currentTable = SelectGLBUD1(formDb);
  SetKeyField(d4field(currentTable, "ACCNUM"));
  SetTemplateName(std::to_string(kBudgetDialog));
  if (LoadScreen("GLBUDGET.SCN", Callbacks()) < 0) {
    emit closeRequested();
    return false;
  }
  return true;
}

int CGLBudgetForm::BeforeAdd() {
  d4blank(formDb.GLBUD_data);
  return 1;
}

// Asks for a method and two amounts on a subscreen and lets FillBudget work out twelve months into
// a local array. The record's fields are assigned only after both have succeeded, so a cancelled
// screen or a refused method leaves the typed budget as it was.
void CGLBudgetForm::AutoEntry() {
  if (mode != 1 && mode != 2) return;
  DATA4* p = formDb.ISFLD_data;
  // The subscreen starts on method "1" each time, whatever was chosen before.
  f4assign(d4field(p, "GL00"), "1");
  if (RunSubScreen(*this, "GLBDMET.G", ActiveResources().FindDialog(kAutoEntryDialog) != nullptr ? kAutoEntryDialog : 0, nullptr, mode == 1 ? 1 : 0, Callbacks(), nullptr, 0) != 1) return;
  double lastYear[12] = {};
  char name[16];
  // With no clone the twelve values stay at zero and the method works from those.
  if (shown_ != nullptr)
    for (int i = 0; i < 12; ++i) {
      // Builds the names AMT1LY to AMT12LY; the current year's fields below are AMT1 to AMT12.
      std::snprintf(name, sizeof name, "AMT%dLY", i + 1);
      lastYear[i] = f4double(d4field(shown_, name));
    }
  double out[12];
  const char method = f4ptr(d4field(p, "GL00"))[0];
  if (!FillBudget(method, f4double(d4field(p, "AMT1")), f4double(d4field(p, "AMT2")), lastYear, out)) return;
  for (int i = 0; i < 12; ++i) {
    std::snprintf(name, sizeof name, "AMT%d", i + 1);
    f4assignDouble(d4field(formDb.GLBUD_data, name), out[i]);
  }
  // Must follow the loop above, since BudgetTotal takes its figures from the tables.
  if (formDb.GLREPTMP_data != nullptr) f4assignDouble(d4field(formDb.GLREPTMP_data, "C1"), BudgetTotal(&formDb));
  ShowRecord();
}

// Works in browse mode only. The log entry is made only when the check reports a count above zero.
// GoFirst then moves to the first record, as the one on display may have been deleted.
void CGLBudgetForm::Verify() {
  if (mode != 0) return;
  if (VerifyBudgetFile(&formDb) > 0) LogWritingCommand(kCmdBudgetVerify);
  GoFirst();
}

// Returns true for both commands even when the mode made them do nothing, so the frame does not
// pass them on to its base class.
bool CGLBudgetForm::OnCommand(int command) {
  if (command == kCmdBudgetAutoEntry) {
    AutoEntry();
    return true;
  }
  if (command == kCmdBudgetVerify) {
    Verify();
    return true;
  }
  return false;
}

CGLBudgetFrame::CGLBudgetFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CGLBudgetForm;
  // The automatic entry fills the budget being added or edited; the check
  // deletes the budgets it finds invalid.
  form_->SetSelfCheckedCommands({kCmdBudgetAutoEntry});
  form_->SetWritingCommands({kCmdBudgetVerify}, kRightDelete);
  static const int kTools[] = {kCmdAdd,  kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel, kCmdSave,
                               kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast, kCmdFindKey,
                               kToolSeparator, kCmdBudgetAutoEntry, kCmdBudgetVerify};
  static const ToolButtonRow kMenus[] = {{kCmdFindKey, 0, 0, kMenuBudgetSearch}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(std::size(kTools)), kMenus);
  form_->InitialUpdate();
}

bool CGLBudgetFrame::OnFrameCommand(int command) {
  if (command == kCmdFindKey) {
    if (form_->GetMode() == 0) FindAccount(*form_, "GLBUD1");
    return true;
  }
  if (form_->OnCommand(command)) return true;
  return CModuleFrame::OnFrameCommand(command);
}

// Registering only stores the factories; a frame is created, and its tables opened, when a factory
// is called.
void RegisterOpeningBalanceWindows() {
  RegisterFrameFactory(kCmdBeginningBalances, [] { return new CGlbalFrame; });
  RegisterFrameFactory(kCmdLastYearMaintenance, [] { return new CGLLYFrame; });
  RegisterFrameFactory(kCmdBudgetFile, [] { return new CGLBudgetFrame; });
}
