// The report window and its scope form.
#include "report/repframe_qt.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "forms/subscreen_qt.h"
#include "qvtable_apmas.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_glacc.h"
#include "qvtable_glrep.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrep.h"
#include "qvtable_isreport.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_istax.h"
#include "qvtable_isvat.h"
#include "qvtable_oeslm.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "report/rwtdialogs_qt.h"
#include "report/rwtemplate.h"
#include "report/rwtprnsetup.h"
#include "report/scopecallbacks.h"
#include "report/userreports.h"
#include "shell/mainframe_qt.h"
#include "shell/modules.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"

namespace {

constexpr int kModuleAccelerators = 129;
// The wide tree goes with a maximised main window on a large screen, the narrow one with
// everything else.
constexpr int kTreeWidthWide = 470;
constexpr int kTreeWidthNarrow = 350;
constexpr int kFrameWidth = 918;
constexpr int kFrameHeight = 663;

// The rows of the window's buttons: normal and hot image.
const ToolButtonRow kButtonRows[] = {
    {kCmdScopePrint, 28429, 28430, 0},         {kCmdScopeReset, 28487, 28488, 0},
    {kCmdAddUserReport, 28420, 28421, 0},      {kCmdEditUserReport, 28422, 28423, 0},
    {kCmdEditUserReportScript, 6601, 6602, 0}, {kCmdDeleteUserReport, 28424, 28425, 0},
    {0, 0, 0, 0},
};

// The window's own drawings on its buttons (the rows' pictures replaced).
void ShowReportWindowPictures(CModuleToolBar* toolbar);

// The button, the F5 key and the alternative command all end in the same OnPrint().
bool IsPrintCommand(int command) {
  return command == kCmdScopePrint || command == kCmdScopePrintKey || command == kCmdScopePrintAlt;
}

bool IsUserReportCommand(int command) {
  return command == kCmdAddUserReport || command == kCmdEditUserReport || command == kCmdEditUserReportScript ||
         command == kCmdEditUserReportScriptKey || command == kCmdDeleteUserReport;
}

// The parent row of the tree's current item, for the title.
const ReportRow* ParentRow(CMenuTree* tree) {
  QTreeWidgetItem* item = tree->currentItem();
  if (item == nullptr) return nullptr;
  ReportTreeItem* row = CMenuTree::rowItem(item);
  if (row == nullptr || row->parent == nullptr) return nullptr;
  return row->parent->row;
}

}  // namespace

// --- CScopeView -----------------------------------------------------------------

CScopeView::CScopeView(CRepFrame* frame, CMenuTree* tree)
    : frame_(frame), tree_(tree), reportId_(tree != nullptr ? tree->currentReportId() : kReportIdBlankForm) {}

CScopeView::~CScopeView() = default;

// Opens the tables, restores the scope record, loads the report's screen and starts parameter
// entry, in that order, as each step reads what the one before left. When ISFLD or the screen
// fails, the form asks its window to close.
bool CScopeView::OnInitialUpdate() {
  if (!FirstUpdate()) return false;
  // The scope form's rights are the chosen report row's (taken when its
  // parameters are entered), not the report window's: typing a range is
  // no edit of a record.
  rights.fill(1);
  // The account sets of single items never show in the scope lists.
  if (DATA4* sets = UseISACC(formDb)) SetDbfFilter(sets, &ScopeIsaccFilter, &formDb);
  using Opener = DATA4* (*)(CQVData&);
  // The error code is cleared after each table that fails to open; left negative, it would make
  // the next openings fail as well.
  for (Opener open : {&UseGLACC, &UseSTMAS, &UseSTLOC, &UseARMAS, &UseARTRN, &UseAPMAS, &UseBKMAS, &UseOESLM,
                      &UseSTCRD}) {
    // A table the company lacks stays closed; its ranges keep their values.
    if (open(formDb) == nullptr) error4set(&formDb.cb4, 0);
  }
  OpenStockClones(&formDb);
  error4set(&formDb.cb4, 0);
  for (Opener open : {&UseISTAB, &UseISRUN, &UseISREPORT})
    if (open(formDb) == nullptr) error4set(&formDb.cb4, 0);
  // Unlike the tables above, ISFLD is required: its record holds the ranges the user types, and
  // the form's fields are shown from it.
  if (UseISFLD(formDb) == nullptr) {
    emit closeRequested();
    return false;
  }
  currentTable = formDb.ISFLD_data;
  d4top(currentTable);
  RestoreIsfldRecord(&formDb);
  const char* screen = ScopeScreenName(reportId_);
  if (std::strcmp(screen, "GLRP") == 0) {
    // This screen's second pair of dates starts out equal to the first; saving at once makes the
    // copy part of the stored scope record.
    ISFLD_FLD* s = GetFldISFLD(formDb);
    f4assignField(s->qtdate1, s->date1);
    f4assignField(s->qtdate2, s->date2);
    SaveIsfldRecord(&formDb);
  }
  // A report whose dialog comes with its family later shows the blank form.
  const int dialog = UiResources().FindDialog(reportId_) != nullptr ? reportId_ : kReportIdBlankForm;
  SetTemplateName(std::to_string(dialog));
  // "GLRP" becomes "GLRP.SCN", while a name that already has a dot is used as it stands.
  const std::string file = std::strchr(screen, '.') != nullptr ? screen : std::string(screen) + ".SCN";
  if (error4code(&formDb.cb4) < 0 || LoadScreen(file, ScopeCallbackTable()) < 0) {
    emit closeRequested();
    return false;
  }
  // Not every screen has the toggle button, so a missing control is simply left unconnected.
  if (auto* toggle = qobject_cast<QAbstractButton*>(FindTemplateControl(this, kScopeToggleButton)))
    connect(toggle, &QAbstractButton::clicked, this, &CScopeView::OnToggleFlags);
  ShowRecord();
  PostParamEntry();
  return true;
}

// Fills the scope record before the user types: defaults first, then title and rights of the
// chosen row, then the save. OnResetScope() also calls it directly to bring the defaults back. It
// returns 1, which lets the editing start.
int CScopeView::BeforeEdit() {
  if (reportId_ == kReportIdBlankForm) return 1;
  ApplyScopeDefaults(&formDb, reportId_);
  // The user-report dialogs point currentTable at ISREP for a while; the scope fields must be
  // shown from ISFLD.
  currentTable = formDb.ISFLD_data;
  ISFLD_FLD* s = GetFldISFLD(formDb);
  const ReportRow* row = tree_ != nullptr ? tree_->currentRow() : nullptr;
  if (row != nullptr && row->key != nullptr) {
    const std::string title = ScopeReportTitle(*row, ParentRow(tree_), SessionLanguage() == 'E');
    f4assign(s->txt7, title.c_str());
    // TakeRowRights() later looks up the user's rights under this code, in preference to the row's
    // key.
    formDb.moduleCode = row->key;
    // A key that names a module takes that module's rights; the rights kept in the row serve only
    // the other keys.
    if (const ModuleRecord* module = FindModuleByCode(row->key))
      std::memcpy(rights.data(), module->rights, rights.size());
    else
      std::memcpy(rights.data(), row->rights, rights.size());
    if (ClearsVatMonth(row->key)) f4assign(s->vatprd, "");
  }
  SaveIsfldRecord(&formDb);
  ShowRecord();
  return 1;
}

void CScopeView::OnParamEsc() {
  if (tree_ != nullptr) tree_->setFocus();
}

// Asking has a side effect: while a report exists, its visible wait dialog is brought to the
// front. The tree's focusProgress hook relies on that, and so does a second attempt to print.
bool CScopeView::IsReportRunning() {
  if (!report_) return false;
  if (auto* dialogs = dynamic_cast<QtReportDialogs*>(&ReportDialogs())) {
    QWidget* wait = dialogs->waitDialog();
    if (wait != nullptr && wait->isVisible()) {
      wait->raise();
      wait->activateWindow();
    }
  }
  return true;
}

// Printing is off while the tree has the keyboard focus, so a print key pressed there does
// nothing. A form without a tree can print at any time.
bool CScopeView::PrintEnabled() const { return tree_ == nullptr || !tree_->hasFocus(); }

// Only asks the report to stop; report_ stays set until PrintTemplate() has finished its own
// clean-up.
void CScopeView::StopReport() {
  if (report_) report_->RequestStop();
}

void CScopeView::TakeRowRights(const ReportRow& row) {
  char own[kRightsSize];
  const char* module = formDb.moduleCode != nullptr ? formDb.moduleCode : row.key;
  // The rights are replaced only when the lookup succeeds; otherwise those set by BeforeEdit()
  // stay in force.
  if (module != nullptr && GetModuleRights(module, SessionUserId(), own, ReportRightsName(row).c_str()) == 0)
    std::memcpy(rights.data(), own, rights.size());
}

// Checks, saves, prints and cleans up in one blocking call. The record must be saved before
// RunRow(), because the printing code reads the ranges from it and not from the controls.
void CScopeView::OnPrint() {
  if (IsReportRunning() || !PrintEnabled()) return;
  // The field being typed in must pass before its value prints.
  QWidget* focus = QApplication::focusWidget();
  // Only the focused field can hold typed text that has not been checked yet. If it fails, nothing
  // is saved or printed.
  for (auto& f : fields)
    if (f->control != nullptr && f->control == focus && f->editState != 0 && !ValidateField(*f)) return;
  SaveIsfldRecord(&formDb);
  const ReportRow* row = tree_ != nullptr ? tree_->currentRow() : nullptr;
  if (row != nullptr && row->isReport()) RunRow(*row);
  // Filters set up for the report would otherwise keep hiding records from the scope form's lists.
  // They go before ReportFinished(), which may start closing the window.
  ClearScopeFilters(formDb);
  if (frame_ != nullptr) frame_->ReportFinished();
}

void CScopeView::RunRow(const ReportRow& row) {
  switch (RowPrintOf(row)) {
    case RowPrint::kStatement: PrintStatement(); return;
    case RowPrint::kVatRegister: PrintVatReport(row); return;
    case RowPrint::kWhtRegister: PrintWhtReport(row); return;
    case RowPrint::kTemplate:
    case RowPrint::kUserReport: PrintTemplate(row); return;
  }
}

// The statement is printed by an installed hook. Without one the user gets a message; a statement
// code not found in GLREP ends the call quietly.
void CScopeView::PrintStatement() {
  DATA4* statements = UseGLREP(formDb);
  if (statements == nullptr) return;
  const GlStatementPrintHook& print = GlStatementPrinter();
  if (!print) {
    ShowLibMessage(kMsgError, kMsgReportNotAvailable, "CGlStatement");
    return;
  }
  ISFLD_FLD* s = GetFldISFLD(formDb);
  // f4ptr points into the record buffer without a closing zero, so the length is given. The
  // trailing blanks stay in, as the key is compared at the field's full width.
  const std::string code(f4ptr(s->cfgnam), static_cast<size_t>(f4len(s->cfgnam)));
  if (d4seek(statements, code.c_str()) != 0) return;
  const int rc = print(this, rights.data());
  // Only positive codes other than a user's cancel are shown; zero and negative results stay
  // silent.
  if (rc > 0 && rc != kRwtUserCancelled) ShowLibMessage(kMsgError, rc, "");
}

// Splits the row's template name into variant and side and hands the printing to an installed
// hook, with the full path of the template.
void CScopeView::PrintVatReport(const ReportRow& row) {
  const RegisterTemplate entry = ParseRegisterTemplate(row.templateName);
  const std::string side = VatRegisterSide(row.templateName);
  const std::string path = std::string(MakePath(is_path, row.templateName != nullptr ? row.templateName : ""));
  // The hook receives no rights of its own, only this form, so the module's rights have to be in
  // place before it is called.
  if (const ModuleRecord* module = FindModuleByCode(row.key)) std::memcpy(rights.data(), module->rights, rights.size());
  UseISVAT(formDb);
  const VatRegisterPrintHook& print = VatRegisterPrinter();
  if (!print) {
    ShowLibMessage(kMsgError, kMsgReportNotAvailable, "PrintVatRegister");
    return;
  }
  // The form number is kept outside this form and passed by address, so it survives when the form
  // is replaced by the next report's.
  print(this, path, row.templateName, entry.variant, side.c_str(), &VatRegisterFormNumber());
}

void CScopeView::PrintWhtReport(const ReportRow& row) {
  const RegisterTemplate entry = ParseRegisterTemplate(row.templateName);
  ISFLD_FLD* s = GetFldISFLD(formDb);
  const std::string type(f4ptr(s->taxtyp), static_cast<size_t>(f4len(s->taxtyp)));
  // The file depends on the tax type in the scope record as well as on the row, so this must
  // follow the save in OnPrint().
  const std::string name = WhtRegisterFileName(type.c_str(), entry.name);
  const std::string path = MakePath(is_path, name.c_str());
  if (const ModuleRecord* module = FindModuleByCode(row.key)) std::memcpy(rights.data(), module->rights, rights.size());
  UseISTAX(formDb);
  const WhtRegisterPrintHook& print = WhtRegisterPrinter();
  if (!print) {
    ShowLibMessage(kMsgError, kMsgReportNotAvailable, "PrintWhtRegister");
    return;
  }
  print(this, path, name, entry.variant, type, &WhtRegisterFormNumber());
}

// Runs a template report from loading to clean-up: the row's start function, the pages, then its
// finish function. report_ is set for the whole time, which is how the rest of the window knows
// that a print is going on.
void CScopeView::PrintTemplate(const ReportRow& row) {
  const bool user = RowPrintOf(row) == RowPrint::kUserReport;
  // A start function named by the row but not given yet: the report is not there.
  ReportStartFn start = ReportStartFunction(row);
  ReportFinishFn finish = ReportFinishFunction(row);
  if ((row.hasStart() && start == nullptr) || (row.hasFinish() && finish == nullptr)) {
    // When both functions are missing, the message names the start slot.
    ShowLibMessage(kMsgError, kMsgReportNotAvailable, row.hasStart() ? row.startSlot : row.finishSlot);
    return;
  }
  const std::string templateName = TrimmedRightText(row.templateName);
  std::string path;
  std::vector<RwtPathVariable> vars = ReportPathVariables();
  if (user) {
    // Only a code a user could have typed becomes a path.
    path = UserReportFilePath(row.templateName);
    // A code that gives no path ends the print without a message, before any report object exists.
    if (path.empty()) return;
    if (DATA4* reports = SelectISREP2(formDb)) {
      std::string key = templateName;
      // The index holds codes at full width, so the trimmed name is padded again before ISREP is
      // positioned on the report's record.
      key.resize(kUserReportCodeWidth, ' ');
      d4seek(reports, key.c_str());
    }
    // A user's template sees DATA_PATH alone; the other path variables are kept for the program's
    // own templates.
    std::erase_if(vars, [](const RwtPathVariable& v) { return v.name != "DATA_PATH"; });
  } else {
    char file[kPathSize];
    MakeTemplatePath(file, templateName.c_str(), 0);
    path = file;
  }
  // Must come before the report is made, which is handed these rights.
  TakeRowRights(row);
  const RwtCallback* family = ReportFamilyTable(ReportFamilyOf(reportId_));
  // From here until the reset below IsReportRunning() is true, which blocks a second print, a
  // scope reset, the user-report commands and a change of form, and makes closing the window wait.
  report_ = MakeScopeReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this, family);
  report_->reportWindow = 1;
  report_->SetUserReport(user);
  if (report_->LoadTemplate(path.c_str(), vars) == 0) {
    // A start function that returns anything but 0 calls the print off: the report is finished
    // without pages, and the row's finish function is not called.
    if (start != nullptr && start(*this) != 0) {
      report_->Finish(0);
    } else {
      report_->SetOptimizeTables(1);
      ISFLD_FLD* s = GetFldISFLD(formDb);
      // Read only after the start function has run, so pages or lines it changed in the scope
      // record count.
      report_->SetPageRange(f4int(s->page1), f4int(s->page2));
      report_->SetPageLines(f4int(s->line));
      const int rc = report_->Run();
      // A cancel by the user is no error. With kOptAfterFinishShow set the code is not reported
      // here either.
      if (rc > 0 && rc != kRwtUserCancelled && !report_->Option(kOptAfterFinishShow))
        ShowLibMessage(kMsgError, rc, templateName.c_str());
      // Called whatever Run() returned, a cancel or an error included, so it can undo what the
      // start function set up.
      if (finish != nullptr) finish(*this);
    }
  }
  // Reached on every path once the report exists, a failed load included. The files are removed
  // while the report still knows them.
  report_->RemoveRunFiles();
  report_.reset();
}

// Blanks the scope record, saves it and lets BeforeEdit() fill in the defaults again. Refused
// during a print, which is still using the record and its filters.
void CScopeView::OnResetScope() {
  if (IsReportRunning()) return;
  ClearScopeFilters(formDb);
  if (currentTable != nullptr) d4blank(currentTable);
  SaveIsfldRecord(&formDb);
  BeforeEdit();
}

void CScopeView::OnToggleFlags() {
  // savedFlags_ is a member so that the state is carried from one click of the button to the next.
  ToggleScopeFlags(formDb, savedFlags_);
  SaveIsfldRecord(&formDb);
  ShowRecord();
}

// Also called by the window's timer for each toolbar button, so it must stay quick and show no
// messages.
bool CScopeView::ViewCommandEnabled(int command) const {
  if (IsPrintCommand(command)) return PrintEnabled();
  if (IsUserReportCommand(command)) {
    // The keyboard's script command follows the same rule as the button's, so it is mapped to that
    // before the test.
    if (command == kCmdEditUserReportScriptKey) command = kCmdEditUserReportScript;
    const ReportRow* row = tree_ != nullptr ? tree_->currentRow() : nullptr;
    QTreeWidgetItem* item = tree_ != nullptr ? tree_->currentItem() : nullptr;
    const bool children = item != nullptr && item->childCount() > 0;
    char own[kRightsSize] = {};
    // Any one of the add, edit and delete rights is enough here; the command, the row and its
    // children decide the rest.
    const bool may = GetModuleRights(UserReportMaintenanceKey(), SessionUserId(), own, nullptr) == 0 &&
                     (own[kRightAdd] != 0 || own[kRightEdit] != 0 || own[kRightDelete] != 0);
    return row != nullptr && UserReportCommandEnabled(command, row->key, children, may);
  }
  return true;
}

// True means the command was dealt with, even if nothing happened; false lets the window offer it
// to the general form commands.
bool CScopeView::OnViewCommand(int command) {
  if (IsPrintCommand(command)) {
    OnPrint();
    return true;
  }
  // A disabled user-report command can still arrive from the keyboard. It is swallowed here, so
  // that it does not reach the general commands either.
  if (IsUserReportCommand(command) && (IsReportRunning() || !ViewCommandEnabled(command))) return true;
  switch (command) {
    case kCmdScopeReset: OnResetScope(); return true;
    case kCmdScopeParamEsc: OnParamEsc(); return true;
    case kCmdAddUserReport: AddUserReportCommand(); return true;
    case kCmdEditUserReport: EditUserReportCommand(); return true;
    case kCmdEditUserReportScript:
    case kCmdEditUserReportScriptKey: EditUserReportScriptCommand(); return true;
    case kCmdDeleteUserReport: DeleteUserReportCommand(); return true;
    default: return false;
  }
}

bool CScopeView::RunUserReportDialog(const char* screen, int dialog) {
  // The sub-screen edits ISREP's buffer; the form comes back to the scope record.
  DATA4* before = currentTable;
  // The dialog's fields work on currentTable, so it is pointed at ISREP for the call and put back
  // before SetMode() looks at the form again.
  currentTable = formDb.ISREP_data;
  const int rc = RunSubScreen(*this, screen, dialog, nullptr, 1, UserReportScreenCallbacks(), nullptr, 0);
  currentTable = before;
  SetMode(4);
  return rc == 1;
}

void CScopeView::AddUserReportCommand() {
  const ReportRow* row = tree_->currentRow();
  if (row == nullptr) return;
  std::string code;
  const auto dialog = [this](const char* screen, int id) { return RunUserReportDialog(screen, id); };
  if (AddUserReport(formDb, row->key, TrimmedRightText(row->templateName).c_str(), dialog, &code) != 1) return;
  // Code "SALE1" gives the key prefix "91SALE1", by which the rebuilt tree finds the new report
  // and makes it current.
  SetUserReportSelectPrefix("91" + code);
  // Without this the node counts as built and its expansion would keep the old list.
  // OpenUserReports() comes last because its Enter can replace this very form.
  frame_->Tree()->ClearUserReportsBuilt();
  frame_->Tree()->OpenUserReports();
}

void CScopeView::EditUserReportCommand() {
  const ReportRow* row = tree_->currentRow();
  if (row == nullptr) return;
  UserReportEdit edit;
  const auto dialog = [this](const char* screen, int id) { return RunUserReportDialog(screen, id); };
  if (EditUserReport(formDb, row->templateName, dialog, &edit) != 1) return;
  // Uses the code as it is after the edit, so a renamed report is found under its new name.
  SetUserReportSelectPrefix("91" + edit.code);
  frame_->Tree()->ClearUserReportsBuilt();
  frame_->Tree()->OpenUserReports();
}

void CScopeView::EditUserReportScriptCommand() {
  const ReportRow* row = tree_->currentRow();
  if (row == nullptr) return;
  // The editor is given the window's command sink and not this form, since the form may be
  // replaced while the sink lives as long as the window.
  EditUserReportScript(row->templateName, nullptr, frame_->findChild<CScopeCommandSink*>());
}

void CScopeView::DeleteUserReportCommand() {
  const ReportRow* row = tree_->currentRow();
  if (row == nullptr) return;
  bool anyLeft = true;
  // Taken from the row in the user's language before the deletion, as the rebuild of the tree
  // replaces the rows.
  const std::string caption = TrimmedRightText(SessionLanguage() == 'E' ? row->english : row->thai);
  if (DeleteUserReport(formDb, row->templateName, caption.c_str(), &anyLeft) != 1) return;
  // The deleted report can no longer be selected, so no prefix of it is left behind for the
  // rebuild.
  SetUserReportSelectPrefix("");
  frame_->Tree()->ClearUserReportsBuilt();
  frame_->Tree()->OpenUserReports();
}

// --- CRepFrame --------------------------------------------------------------------

const int kReportWindowToolbar[] = {kCmdScopePrint,    kToolSeparator,     kCmdScopeReset,           kToolSeparator,
                                    kToolSeparator,    kCmdAddUserReport,  kCmdEditUserReport,       kCmdEditUserReportScript,
                                    kCmdDeleteUserReport};
const int kReportWindowToolbarCount = static_cast<int>(std::size(kReportWindowToolbar));

// Has nothing to show: it is a widget only so that commands can be sent to it and the window can
// find it among its children.
CScopeCommandSink::CScopeCommandSink(CRepFrame* frame) : QWidget(frame), frame_(frame) { hide(); }

bool CScopeCommandSink::OnCommand(int command) {
  // The report window becomes the active one first, so the command's dialogs and focus belong to
  // it. The scope form is looked up per command, because it may have been replaced since.
  if (frame_->mdiArea() != nullptr) frame_->mdiArea()->setActiveSubWindow(frame_);
  CScopeView* view = frame_->ScopeView();
  return view != nullptr && view->OnViewCommand(command);
}

// Builds the window from the outside in. The tree is filled before the scope form is made, because
// the form takes its report id from the tree's current row.
CRepFrame::CRepFrame(QWidget* parent) : CDataFrame(parent) {
  if (const AcceleratorTable* keys = UiResources().FindAccelerators(kModuleAccelerators))
    InstallAccelerators(this, *keys, [this](int command) { OnFrameCommand(command); });
  for (auto [key, command] : {std::pair{QKeySequence(Qt::Key_F5), kCmdScopePrintKey},
                              std::pair{QKeySequence(Qt::CTRL | Qt::Key_Escape), kCmdScopeParamEsc}}) {
    auto* shortcut = new QShortcut(key, this);
    // The keys work only while the focus is inside this window, so two open report windows do not
    // compete for F5.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // The command is copied into the lambda, since the loop's pair is gone when the key is
    // pressed.
    connect(shortcut, &QShortcut::activated, this, [this, c = command] { OnFrameCommand(c); });
  }
  new CScopeCommandSink(this);

  auto* pane = new QWidget;
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  toolbar_ = new CModuleToolBar(pane);
  toolbar_->LoadButtons(kReportWindowToolbar, kReportWindowToolbarCount, kButtonRows);
  ShowReportWindowPictures(toolbar_);
  connect(toolbar_, &CModuleToolBar::commandTriggered, this, [this](int command) {
    // A button can be clicked while another window is active; this one is activated before the
    // command runs.
    if (QMdiArea* area = mdiArea(); area != nullptr && area->activeSubWindow() != this) area->setActiveSubWindow(this);
    OnFrameCommand(command);
  });
  column->addWidget(toolbar_);
  splitter_ = new CRepSplitter(pane);
  splitter_->setChildrenCollapsible(false);
  column->addWidget(splitter_, 1);
  setWidget(pane);

  tree_ = new CMenuTree(splitter_);
  MenuTreeHooks hooks;
  // The hooks read view_ each time they are called. They therefore follow a replaced scope form,
  // and find null until the first one is made below.
  hooks.reportRunning = [this] { return view_ != nullptr && view_->IsReportRunning(); };
  hooks.focusProgress = [this] {
    // Called for its side effect of raising the wait dialog; the answer is not needed.
    if (view_ != nullptr) view_->IsReportRunning();
  };
  hooks.clearScopeActive = [] {};
  // The id is not used: the new form asks the tree for its current report itself.
  hooks.openReport = [this](int) { ReplaceScopeView(); };
  hooks.sendToMainWindow = [](int command) {
    if (CMainFrame* main = CMainFrame::Instance()) main->OnCommand(command);
  };
  hooks.postToScopeForm = [this](int command) {
    // Runs once the tree's mouse or key handling has returned, since the command may rebuild the
    // rows being handled.
    QTimer::singleShot(0, this, [this, command] { OnFrameCommand(command); });
  };
  hooks.mayMaintainUserReports = [] {
    char own[kRightsSize] = {};
    return GetModuleRights(UserReportMaintenanceKey(), SessionUserId(), own, nullptr) == 0 &&
           (own[kRightAdd] != 0 || own[kRightEdit] != 0 || own[kRightDelete] != 0);
  };
  hooks.focusScopePane = [this] {
    if (view_ != nullptr) view_->setFocus();
  };
  hooks.database = [this]() -> CQVData* { return view_ != nullptr ? &view_->formDb : nullptr; };
  tree_->setHooks(std::move(hooks));
  tree_->OnInitialUpdate();
  splitter_->addWidget(tree_);

  view_ = new CScopeView(this, tree_);
  splitter_->addWidget(view_);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  // Connected before OnInitialUpdate(), which may already ask to close. Being queued, the close
  // waits until this constructor is done.
  connect(view_, &CDataForm::closeRequested, this, &QWidget::close, Qt::QueuedConnection);
  view_->OnInitialUpdate();

  connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
    // Reacts only when the active bit changes, so maximising or restoring the window does not
    // count as an activation.
    if (view_ != nullptr && (before & Qt::WindowActive) != (now & Qt::WindowActive))
      view_->FrameActivated((now & Qt::WindowActive) != 0);
  });
  auto* idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, &CRepFrame::UpdateButtons);
  // Four times a second, because the buttons depend on the focus and the tree's current row, and
  // neither reports its changes here.
  idle->start(250);
  resize(kFrameWidth, kFrameHeight);
  tree_->setFocus();
}

CRepFrame::~CRepFrame() = default;

void CRepFrame::showEvent(QShowEvent* event) {
  CDataFrame::showEvent(event);
  // Sizes are set on the first showing only, so a splitter the user has moved stays put. The
  // constructor is too early, as the window is not in its area yet.
  if (shown_) return;
  shown_ = true;
  QMdiArea* area = mdiArea();
  const bool small = IsSmallScreenArea(area);
  bool mainMaximised = false;
  if (QWidget* top = area != nullptr ? area->window() : nullptr) mainMaximised = top->isMaximized();
  const int treeWidth = mainMaximised && !small ? kTreeWidthWide : kTreeWidthNarrow;
  // At the starting width of 918 the narrow tree takes 350 pixels and leaves 568 for the scope
  // form; the lower bound of 1 covers a window narrower than the tree.
  splitter_->setSizes({treeWidth, std::max(1, width() - treeWidth)});
  if (small || mainMaximised) showMaximized();
  tree_->setFocus();
}

// Puts a fresh scope form for the tree's current report in the right pane. Nothing happens during
// a print, which runs inside the old form.
void CRepFrame::ReplaceScopeView() {
  if (view_ != nullptr && view_->IsReportRunning()) return;
  // Exchanging the pane can shift the splitter, so the user's division is noted here and set again
  // afterwards.
  const QList<int> sizes = splitter_->sizes();
  CScopeView* old = view_;
  view_ = new CScopeView(this, tree_);
  connect(view_, &CDataForm::closeRequested, this, &QWidget::close, Qt::QueuedConnection);
  // Its controls are made before it shows, so that they show with it.
  view_->OnInitialUpdate();
  if (old != nullptr) {
    splitter_->replaceWidget(1, view_);
    old->hide();
    // Deleted later and not at once, as this call may come from one of the old form's own commands
    // by way of the tree.
    old->deleteLater();
  } else {
    splitter_->addWidget(view_);
  }
  splitter_->setSizes(sizes);
  // The window's state has not changed, so no signal will tell the new form whether it is active;
  // it is told here.
  view_->FrameActivated(mdiArea() == nullptr || mdiArea()->activeSubWindow() == this);
  view_->show();
  view_->update();
  UpdateButtons();
}

// The window's own two commands come first, then the scope form's, then the general form commands;
// the first taker ends the search.
bool CRepFrame::OnFrameCommand(int command) {
  if (command == kCmdReportWindowUserReports) {
    if (view_ == nullptr || !view_->IsReportRunning()) tree_->OpenUserReports();
    return true;
  }
  if (command == kCmdReportWindowPrinter) {
    if (view_ == nullptr || view_->IsReportRunning() || view_->formDb.ISFLD_data == nullptr) return true;
    ISFLD_FLD* s = GetFldISFLD(view_->formDb);
    // Puts the printer's page length into the scope record's line count, which PrintTemplate()
    // later passes to the report. Saved at once, so it also holds for the next form.
    f4assignInt(s->line, PrinterPageLength());
    SaveIsfldRecord(&view_->formDb);
    view_->ShowRecord();
    return true;
  }
  if (view_ == nullptr) return false;
  if (view_->OnViewCommand(command)) {
    // Delayed until the command has unwound, so that the buttons show the state it leaves. The
    // timer is dropped if the window goes first.
    QTimer::singleShot(0, this, &CRepFrame::UpdateButtons);
    return true;
  }
  return view_->RunCommand(command);
}

void CRepFrame::UpdateButtons() {
  if (toolbar_ == nullptr || view_ == nullptr) return;
  for (QAction* action : toolbar_->actions()) {
    const int command = action->data().toInt();
    // Separators carry no command number and are left alone.
    if (command != 0) action->setEnabled(view_->ViewCommandEnabled(command));
  }
}

void CRepFrame::ReportFinished() {
  // OnPrint() calls this after each run; it matters only when the user tried to close the window
  // during the print.
  if (!closePending_) return;
  closePending_ = false;
  // The call comes from inside the scope form's OnPrint(), so the close waits until that has
  // returned.
  QTimer::singleShot(0, this, &QWidget::close);
}

void CRepFrame::closeEvent(QCloseEvent* event) {
  // A print in progress stops after its line; the window goes once it has
  // unwound, not under it.
  if (view_ != nullptr && view_->Report() != nullptr) {
    // Remembered for ReportFinished(), which closes the window in a second attempt once report_ is
    // gone.
    closePending_ = true;
    view_->StopReport();
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}

// --- Registration -------------------------------------------------------------------

namespace {

// The six buttons' pictures, drawn: a printer, a circular arrow, a page
// with a plus, a page with a pencil, a script page, a page with a cross.
QPixmap DrawButton(int kind, bool hot) {
  QPixmap image(24, 24);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = hot ? QColor(0, 70, 160) : QColor(40, 40, 40);
  const QColor paper = hot ? QColor(255, 255, 230) : QColor(250, 250, 250);
  p.setPen(QPen(ink, 1.2));
  auto page = [&] {
    p.setBrush(paper);
    p.drawRect(QRectF(5.5, 2.5, 12, 17));
    // Draws three lines of text, at heights 7, 10 and 13.
    for (int y = 7; y <= 15; y += 3) p.drawLine(QPointF(8, y), QPointF(15, y));
  };
  // The kind is the row's position in kButtonRows, so the cases must keep that table's order.
  switch (kind) {
    case 0:  // print
      p.setBrush(paper);
      p.drawRect(QRectF(7.5, 2.5, 9, 7));
      p.setBrush(hot ? QColor(120, 160, 220) : QColor(170, 170, 170));
      p.drawRoundedRect(QRectF(2.5, 9.5, 19, 8), 2, 2);
      p.setBrush(paper);
      p.drawRect(QRectF(7.5, 14.5, 9, 7));
      break;
    case 1: {  // reset
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(hot ? QColor(0, 120, 0) : QColor(0, 100, 0), 2.2));
      // Qt counts arc angles in sixteenths of a degree: the arc starts at 60 degrees and spans
      // 290, leaving a gap of 70 for the arrow head.
      p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 290 * 16);
      QPainterPath head;
      head.moveTo(16, 2);
      head.lineTo(21, 7);
      head.lineTo(14.5, 8.5);
      head.closeSubpath();
      p.fillPath(head, hot ? QColor(0, 120, 0) : QColor(0, 100, 0));
      break;
    }
    case 2:  // add
      page();
      p.setPen(QPen(QColor(0, 130, 0), 2.4));
      p.drawLine(QPointF(17, 13), QPointF(17, 22));
      p.drawLine(QPointF(12.5, 17.5), QPointF(21.5, 17.5));
      break;
    case 3:  // edit name
      page();
      p.setPen(QPen(QColor(180, 110, 0), 3));
      p.drawLine(QPointF(12, 21), QPointF(21, 12));
      break;
    case 4:  // edit script
      page();
      p.setPen(QPen(ink, 1.4));
      p.drawText(QRectF(9, 9, 14, 14), Qt::AlignCenter, "{}");
      break;
    default:  // delete
      page();
      p.setPen(QPen(QColor(200, 0, 0), 2.4));
      p.drawLine(QPointF(13, 13), QPointF(21, 21));
      p.drawLine(QPointF(21, 13), QPointF(13, 21));
      break;
  }
  return image;
}

void ShowReportWindowPictures(CModuleToolBar* toolbar) {
  int kind = 0;
  for (const ToolButtonRow* row = kButtonRows; row->command != 0; ++row, ++kind) {
    QToolButton* button = toolbar->Button(row->command);
    // A row without a button is skipped, but kind still moves on in the loop header, so the later
    // pictures stay matched to their rows.
    if (button == nullptr || button->defaultAction() == nullptr) continue;
    QIcon icon;
    icon.addPixmap(DrawButton(kind, false), QIcon::Normal);
    icon.addPixmap(DrawButton(kind, true), QIcon::Disabled);
    button->defaultAction()->setIcon(icon);
  }
}

}  // namespace

void RegisterReportWindow() {
  // Most of the rows name the record commands' pictures, which every other
  // window shows as they are: the drawings go on this window's own buttons
  // only. An id no one else draws gets a picture here, so that its button
  // is laid out as a picture, not as text.
  int kind = 0;
  for (const ToolButtonRow* row = kButtonRows; row->command != 0; ++row, ++kind) {
    // Only missing pictures are added, so calling this again or after other windows have
    // registered theirs changes nothing.
    if (ToolbarImage(row->icon).isNull()) RegisterToolbarImage(row->icon, DrawButton(kind, false));
    if (ToolbarImage(row->disabledIcon).isNull()) RegisterToolbarImage(row->disabledIcon, DrawButton(kind, true));
  }
  // Each request for the command makes a new window of its own; the pictures are registered above,
  // before any toolbar can ask for them.
  RegisterFrameFactory(kCmdReportWindow, [] { return new CRepFrame; });
}
