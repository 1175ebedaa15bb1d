/*
 * Runs the branch transfer's screens and keeps the long export and merge off the form's thread.
 * Such a form loads a description into the parameter record, makes a work folder, hands the work
 * to StartWorker and gets control back in WorkerDone. Between form and worker stands a
 * TransferWorkerLink, made anew for a run, whose mutex and condition variable order the pause:
 * RequestPause, PauseCheck, WaitPaused, Resume. The worker uses commands_, work_ and, in the
 * export, the parameter record, so the form must leave them alone until WorkerDone. The
 * recalculation runs on the form's thread itself.
 */
#include "maintenance/xfer_qt.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QVariant>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/messages.h"
#include "base/progress.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/choiceboxes.h"
#include "forms/subscreen_qt.h"
#include "maintenance/backupdlg_qt.h"
#include "maintenance/backuppaths.h"
#include "maintenance/folderchooser_qt.h"
#include "maintenance/yearend.h"
#include "qvtable_isfld.h"
#include "qvtable_isinfo.h"
#include "qvtable_isrun.h"
#include "qvtable_stcrd.h"
#include "report/rwtpreview_qt.h"
#include "shell/modules.h"
#include "shell/windowrights.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/uitext_qt.h"

namespace {

constexpr int kExportDialog = 10003;
constexpr int kConfigDialog = 10004;
constexpr int kMergeDialog = 10005;
constexpr int kRecalcDialog = 904;
constexpr int kConfirmDialog = 910;
constexpr int kNameBox = 1013;
constexpr int kStatusText = 1016;
constexpr int kExportStart = 1003;
constexpr int kExportStop = 1009;
constexpr int kMergeStop = 1017;
constexpr int kMergeStart = 1018;
constexpr int kMergePrint = 1019;
constexpr int kProgressBar = 28544;
constexpr int kMsgCannotOpen = 313;
constexpr int kMsgCannotCreate = 2712;
constexpr int kMsgBadConfigName = 9760;
constexpr int kStringTransferTitle = 9237;
constexpr int kStringMergeFrom = 6000;
constexpr int kStringMergeFilter = 6001;

QString S(int id) { return FromCp874(LoadResourceString(id)); }

const CallbackEntry kYesCallbacks[] = {{"v_yes", &v_yes}, {nullptr, nullptr}};

// Shared by the whole process and empty by default; the merge form looks at it while it opens, so
// it has to be set before that.
TransferFileChooser g_chooser;

// The module's access right: the user's own, else what the menu gave it.
bool ModuleAllowed(int command, CQVData& db) {
  // An unknown command is refused. db.moduleCode is set even when the answer is no, and only the
  // second byte of the rights decides here.
  const ModuleRecord* module = FindModuleByCommand(static_cast<unsigned>(command));
  if (module == nullptr) return false;
  char own[kRightsSize] = {};
  ModuleWindowRights(*module, nullptr, own);
  db.moduleCode = module->code;
  return own[1] != 0;
}

DATA4* OpenParameterRecord(CQVData& db) {
  DATA4* d = UseISFLD(db);
  if (d == nullptr) return nullptr;
  // A table without records gets one blank record, because KeepRecord can only write over a record
  // that exists. The forms work on the first record from then on.
  if (d4recCount(d) == 0) {
    d4blank(d);
    if (d4append(d) != 0) return nullptr;
  }
  d4top(d);
  return d;
}

void KeepRecord(DATA4* d) {
  // A record number below 1 means there is no current record to write over, so the buffer is left
  // unwritten.
  if (d != nullptr && d4recNo(d) > 0) d4write(d, d4recNo(d), 0);
}

}  // namespace

void SetTransferFileChooser(TransferFileChooser chooser) { g_chooser = std::move(chooser); }

// --- the worker's link -------------------------------------------------------

TransferWorkerLink::TransferWorkerLink(QObject* form, QLabel* status, QProgressBar* bar)
    : form_(form), status_(status), bar_(bar) {}

// The call to the form is only queued, so the worker goes on to set paused_ while WaitPaused holds
// the form's thread until it does. The first lock is released before that call, as the form's side
// takes the same mutex.
int TransferWorkerLink::PauseCheck() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A cancel stays in force: with no request pending each later check still returns -1. That is
    // how Resume(true) in the form's destructor ends a run that was never paused.
    if (request_ == 0) return cancel_ ? -1 : 0;
  }
  QMetaObject::invokeMethod(form_, [this] {
    if (onPaused) onPaused();
  });
  std::unique_lock<std::mutex> lock(mutex_);
  paused_ = true;
  cv_.notify_all();
  // The wait is on the resumed_ flag and not on the bare signal, so a Resume that comes before the
  // worker waits is not lost and a spurious wake-up does not let it through.
  cv_.wait(lock, [this] { return resumed_; });
  // The flags are reset under the same lock so that the next request makes a full round; a
  // resumed_ left true would let the next pause pass without an answer.
  resumed_ = false;
  paused_ = false;
  request_ = 0;
  return cancel_ ? -1 : 0;
}

void TransferWorkerLink::RequestPause() {
  std::lock_guard<std::mutex> lock(mutex_);
  // PauseCheck tests only for non-zero, and clears the request after the answer has come.
  request_ = 1 | 16;
}

void TransferWorkerLink::WaitPaused() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return paused_; });
}

void TransferWorkerLink::Resume(bool cancel) {
  std::lock_guard<std::mutex> lock(mutex_);
  cancel_ = cancel;
  resumed_ = true;
  cv_.notify_all();
}

void TransferWorkerLink::SetStatus(const std::string& text) {
  // The worker does not wait for this call, so the lambda owns a copy of the text, and the
  // QPointer turns null if the label is gone by the time it runs.
  QPointer<QLabel> label = status_;
  QMetaObject::invokeMethod(form_, [label, text] {
    if (label) label->setText(FromCp874(text));
  });
}

void TransferWorkerLink::Step() {
  QPointer<QProgressBar> bar = bar_;
  QMetaObject::invokeMethod(form_, [bar] {
    // Held at the maximum, so more steps than the range foresaw do no harm to the display.
    if (bar) bar->setValue(std::min(bar->maximum(), bar->value() + 1));
  });
}

int TransferWorkerLink::AskReplace(int defaultChoice, const std::string& text) {
  // The answer starts as 5, cancel, and keeps that value if the call never reaches the form. The
  // call blocks the worker until the box is closed, which is why the lambda may refer to locals;
  // made from the form's own thread it would deadlock.
  int answer = 5;
  QMetaObject::invokeMethod(form_, [&] { answer = AskReplaceRecord(defaultChoice, text.c_str()); },
                            Qt::BlockingQueuedConnection);
  return answer;
}

void TransferWorkerLink::Message(const MessageArgs& message) {
  QMetaObject::invokeMethod(form_, [&] { ShowErrorBoxWith(message); },
                            Qt::BlockingQueuedConnection);
}

// --- what the export and the merge share -------------------------------------

CTransferForm::~CTransferForm() {
  // The worker's lambda uses members of this object, so the thread must have ended before they go.
  // Resume(true) makes its next check point return -1, and only after the wait are the thread
  // object and the work folder removed.
  if (worker_ != nullptr) {
    if (link_) link_->Resume(true);
    worker_->wait();
    delete worker_;
  }
  RemoveTransferWorkFolder(work_);
}

bool CTransferForm::OpenModule(int command, int dialog, const char* screen) {
  if (!ModuleAllowed(command, formDb) || !FirstUpdate()) return false;
  currentTable = OpenParameterRecord(formDb);
  if (currentTable == nullptr) return false;
  SetTemplateName(std::to_string(dialog));
  if (LoadScreen(screen, nullptr) < 0) return false;
  combo_ = qobject_cast<QComboBox*>(FindTemplateControl(this, kNameBox));
  status_ = qobject_cast<QLabel*>(FindTemplateControl(this, kStatusText));
  // Cleared on opening, before Start makes a folder of its own.
  RemoveDeadTransferFolders(is_path);
  return true;
}

bool CTransferForm::LoadConfig(const std::string& path) {
  DATA4* isfld = currentTable;
  // The blanking clears what an earlier configuration left in the fields, as a file sets only
  // those it names. The selection needs the command lists, so they are loaded first. The record is
  // written and shown only when all steps succeed.
  d4blank(isfld);
  if (LoadTransferCommands(isfld, &commands_) != 0) return false;
  std::vector<std::string> selected;
  if (ReadTransferConfig(isfld, path.c_str(), &selected) != 0) return false;
  ApplyTransferSelection(isfld, commands_, selected);
  KeepRecord(isfld);
  ShowRecord();
  return true;
}

void CTransferForm::FillConfigList() {
  if (combo_ == nullptr) return;
  combo_->clear();
  for (const std::string& name : ListTransferConfigs(is_path)) combo_->addItem(FromCp874(name));
}

void CTransferForm::SetRunning(bool running) {
  running_ = running;
  // Fields and name box are locked for the run because picking another name would call LoadConfig,
  // which replaces commands_ and the record under the worker. The status text is cleared at the
  // start only, so the last one stays readable after the end.
  SetFieldsEditable(running ? 0 : 1);
  if (combo_ != nullptr) combo_->setEnabled(!running);
  if (status_ != nullptr && running) status_->clear();
}

void CTransferForm::StartWorker(std::function<void()> work) {
  // The thread object of an earlier run is kept until here or the destructor; it is waited for
  // before it is deleted, since deleting a running QThread aborts the program.
  if (worker_ != nullptr) {
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
  }
  closeWhenDone_ = false;
  worker_ = QThread::create(std::move(work));
  // With this as the context object the slot runs on the form's thread, so WorkerDone may touch
  // widgets and open dialogs.
  connect(worker_, &QThread::finished, this, [this] { WorkerDone(); });
  worker_->start();
}

void CTransferForm::Stop() {
  if (!running_ || !link_) return;
  // Disabled until the question is answered, so that one click makes one request. OnPaused enables
  // it again when the run goes on.
  if (stop_ != nullptr) stop_->setEnabled(false);
  link_->RequestPause();
}

void CTransferForm::OnPaused() {
  // Queued by the worker just before it stops, so the form waits here until paused_ is really set.
  // Both branches must call Resume, or the worker would wait for good.
  link_->WaitPaused();
  if (AskMessageDefault(kMsgTransferStop, true) == 1) {
    // With running_ off, Stop ignores further calls and CanClose puts no second question while the
    // worker winds down.
    running_ = false;
    link_->Resume(true);
    return;
  }
  if (stop_ != nullptr) {
    stop_->setEnabled(true);
    stop_->setFocus();
  }
  // The user chose to go on, so a close that led to the question is forgotten as well.
  closeWhenDone_ = false;
  link_->Resume(false);
}

int CTransferForm::CanClose() {
  if (!running_) return CDataForm::CanClose();
  // A close during a run is refused and turned into a stop request; WorkerDone closes the form
  // later. The flag also covers a worker that finishes without meeting another check point.
  closeWhenDone_ = true;
  Stop();
  return 0;
}

// --- 45444: the configurations -----------------------------------------------

bool CXCfgForm::InitialUpdate() {
  if (!ModuleAllowed(kCmdTransferConfig, formDb) || !FirstUpdate() ||
      (currentTable = OpenParameterRecord(formDb)) == nullptr) {
    emit closeRequested();
    return false;
  }
  SetTemplateName(std::to_string(kConfigDialog));
  if (LoadScreen("XCFG.SCN", nullptr) < 0) {
    emit closeRequested();
    return false;
  }
  combo_ = qobject_cast<QComboBox*>(FindTemplateControl(this, kNameBox));
  if (combo_ != nullptr) {
    // An editable box with a read-only line lets the user pick names but not type one; BeforeAdd
    // opens the line for a new name. The 8 characters match the limit in IsValidTransferName.
    combo_->setEditable(true);
    combo_->lineEdit()->setMaxLength(8);
    combo_->lineEdit()->setReadOnly(true);
    // activated fires only for a choice made by the user, not for setCurrentIndex, so Refill has
    // to call Load itself.
    connect(combo_, qOverload<int>(&QComboBox::activated), this,
            [this](int) { Load(ToCp874(combo_->currentText())); });
  }
  Refill("");
  return true;
}

void CXCfgForm::Refill(const std::string& select) {
  if (combo_ == nullptr) return;
  combo_->clear();
  const auto names = ListTransferConfigs(is_path);
  for (const std::string& name : names) combo_->addItem(FromCp874(name));
  if (names.empty()) {
    d4blank(currentTable);
    LoadTransferCommands(currentTable, &commands_);
    KeepRecord(currentTable);
    ShowRecord();
    return;
  }
  // The match ignores case. A name that is not found gives -1, which becomes 0, the first entry.
  int at = select.empty() ? 0 : std::max(0, combo_->findText(FromCp874(select), Qt::MatchFixedString));
  combo_->setCurrentIndex(at);
  Load(ToCp874(combo_->currentText()));
}

void CXCfgForm::Load(const std::string& name) {
  d4blank(currentTable);
  if (LoadTransferCommands(currentTable, &commands_) != 0) return;
  std::vector<std::string> selected;
  // If the file cannot be read no selection is applied, but the record is still written and shown.
  if (ReadTransferConfig(currentTable, TransferConfigPath(is_path, name).c_str(), &selected) == 0)
    ApplyTransferSelection(currentTable, commands_, selected);
  KeepRecord(currentTable);
  ShowRecord();
}

int CXCfgForm::BeforeAdd() {
  // OnEsc goes back to this name. The defaults below stay in the record's buffer and reach a file
  // only through Save.
  remembered_ = combo_ != nullptr ? ToCp874(combo_->currentText()) : "";
  d4blank(currentTable);
  if (LoadTransferCommands(currentTable, &commands_) != 0) return 0;
  SetNewTransferDefaults(currentTable, commands_);
  if (combo_ != nullptr) {
    combo_->lineEdit()->setReadOnly(false);
    combo_->setEditText(FromCp874(ProposeTransferName(ListTransferConfigs(is_path))));
  }
  return 1;
}

int CXCfgForm::BeforeEdit() {
  remembered_ = combo_ != nullptr ? ToCp874(combo_->currentText()) : "";
  if (remembered_.empty()) return 0;
  // Locked so that the fields being edited cannot be saved under the name of another
  // configuration.
  if (combo_ != nullptr) combo_->setEnabled(false);
  return 1;
}

int CXCfgForm::Save() {
  const std::string name = combo_ != nullptr ? Trimmed(ToCp874(combo_->currentText())) : "";
  if (!IsValidTransferName(name)) {
    ShowErrorBox(kMsgBadConfigName, name.c_str());
    return kOpRefused;
  }
  // The file comes first: on a refused name or a failed write the box stays as it is and the user
  // can try again. Refill then reads the new file back and selects it.
  if (WriteTransferConfig(currentTable, commands_, TransferConfigPath(is_path, name).c_str()) != 0) return kOpRefused;
  if (combo_ != nullptr) {
    combo_->setEnabled(true);
    combo_->lineEdit()->setReadOnly(true);
  }
  KeepRecord(currentTable);
  Refill(name);
  return kOpDone;
}

int CXCfgForm::OnAdd() { return Save(); }
int CXCfgForm::OnEdit() { return Save(); }

int CXCfgForm::OnDelete() {
  if (combo_ == nullptr || combo_->count() == 0) return kOpRefused;
  const int at = combo_->currentIndex();
  const std::string name = ToCp874(combo_->currentText());
  if (std::remove(TransferConfigPath(is_path, name).c_str()) != 0) return kOpRefused;
  const auto names = ListTransferConfigs(is_path);
  // Selects the entry before the deleted one, kept inside the new list. Deleting index 2 of three
  // names gives min(1, 1) = 1; deleting index 0 gives min(-1, 1), raised to 0.
  Refill(names.empty() ? "" : names[static_cast<size_t>(std::max(0, std::min(at - 1, static_cast<int>(names.size()) - 1)))]);
  if (names.empty()) {
    f4blank(d4field(currentTable, "DESC"));
    ShowRecord();
  }
  // Returned after a successful delete too, so a caller cannot tell from it whether the file went.
  // The parameter record itself is not deleted.
  return kOpRefused;
}

void CXCfgForm::OnEsc() {
  if (combo_ != nullptr) {
    combo_->setEnabled(true);
    combo_->lineEdit()->setReadOnly(true);
  }
  // Reading the remembered configuration again throws away what was typed into the record.
  Refill(remembered_);
}

// --- 45441: the export -------------------------------------------------------

bool CXBR2DForm::InitialUpdate() {
  if (!OpenModule(kCmdTransferExport, kExportDialog, "XBR2D.SCN")) {
    emit closeRequested();
    return false;
  }
  FillConfigList();
  auto load = [this] {
    if (combo_ == nullptr || combo_->count() == 0) return;
    configName_ = ToCp874(combo_->currentText()).substr(0, 8);
    LoadConfig(TransferConfigPath(is_path, configName_));
  };
  if (combo_ != nullptr) connect(combo_, qOverload<int>(&QComboBox::activated), this, load);
  // Called once by hand, since filling the box does not fire activated. With no configuration
  // configName_ stays empty and Start does nothing.
  load();
  if (auto* start = qobject_cast<QAbstractButton*>(FindTemplateControl(this, kExportStart)))
    connect(start, &QAbstractButton::clicked, this, &CXBR2DForm::Start);
  stop_ = qobject_cast<QPushButton*>(FindTemplateControl(this, kExportStop));
  if (stop_ != nullptr) {
    connect(stop_, &QAbstractButton::clicked, this, [this] { Stop(); });
    stop_->hide();
  }
  PostParamEntry();
  return true;
}

void CXBR2DForm::Start() {
  if (running_ || configName_.empty()) return;
  KeepRecord(currentTable);
  f4assignChar(d4field(currentTable, "ISBRANCH"), BranchFlagFor(currentTable));
  // The export adds to these counts, so a second run from the same form would otherwise report
  // both runs together.
  for (TransferKind& k : commands_.select) k.count = 0;
  for (TransferKind& k : commands_.masterOptions) k.count = 0;
  work_ = MakeTransferWorkFolder(is_path, "XF");
  if (work_.empty()) {
    ShowMessage(kMsgError, kMsgCannotCreate, is_path);
    return;
  }
  SetRunning(true);
  if (auto* start = FindTemplateControl(this, kExportStart)) start->hide();
  if (stop_ != nullptr) {
    stop_->setEnabled(true);
    stop_->show();
  }
  // Closes the tables of the shared qv set before the worker opens its own. The parameter record
  // belongs to formDb and is still used below.
  CloseAllTables(&qv);
  // A new link starts with its cancel and pause flags clear. The export has no bar, so its steps
  // show nothing.
  link_ = std::make_unique<TransferWorkerLink>(this, status_, nullptr);
  link_->onPaused = [this] { OnPaused(); };
  const TransferRunValues values = TransferValuesFrom(currentTable, commands_);
  DATA4* isfld = currentTable;
  StartWorker([this, values, isfld] { exportResult_ = ExportDocuments(link_.get(), isfld, values, work_, &commands_); });
}

void CXBR2DForm::WorkerDone() {
  const bool cancelled = link_ && link_->Cancelled();
  archive_.clear();
  if (exportResult_ == 0 && !cancelled) {
    // Index files are deleted first so that the archive packed from the folder does not hold them.
    DeleteFiles(work_, "*.CDX");
    std::string destination = QDir::currentPath().toStdString();
    std::string name = ArchiveFileName(Trimmed(configName_));
    DATA4* isfld = currentTable;
    TransferCommands* commands = &commands_;
    // Gets the archive's final path, which the user may have changed in the dialog, and writes the
    // descriptions that go with it; -1 reports that this failed.
    BackupPrepareHook hook = [isfld, commands](void*, const std::string& archivePath) {
      return SaveTransferDescription(isfld, *commands, archivePath) == 0 ? 0 : -1;
    };
    // Emptied first, because a value left from an earlier run would look like a finished archive.
    // A non-empty value afterwards is the description to preview.
    setProperty(CBackupDlg::kDoneProperty, QVariant());
    CBackupDlg dialog(false, work_, &destination, &name, S(kStringTransferTitle), isfld, hook, this, this);
    dialog.exec();
    const QString description = property(CBackupDlg::kDoneProperty).toString();
    if (!description.isEmpty()) {
      archive_ = destination + "/" + name;
      ShowReportPreview(ToCp874(description), 1, -1, 0, -1, 0, this);
    }
  }
  // Only now, as the dialog packs from this folder; it goes after a failed or cancelled run too.
  RemoveTransferWorkFolder(work_);
  work_.clear();
  SetRunning(false);
  if (auto* start = FindTemplateControl(this, kExportStart)) start->show();
  if (stop_ != nullptr) stop_->hide();
  if (closeWhenDone_) emit closeRequested();
}

// --- 45442: the merge ----------------------------------------------------------

bool CXD2BForm::InitialUpdate() {
  if (!OpenModule(kCmdTransferMerge, kMergeDialog, "XD2B.SCN")) {
    emit closeRequested();
    return false;
  }
  for (DATA4* (*use)(CQVData&) : {&UseSTCRD, &UseISINFO, &UseISRUN}) use(formDb);
  bar_ = qobject_cast<QProgressBar*>(FindTemplateControl(this, kProgressBar));
  // Cleared so that an answer left in the record from before does not count. Any result but 1 from
  // the question closes the form.
  f4assign(d4field(currentTable, "YESBUF"), "");
  if (RunSubScreen(*this, "ISYES.G", ActiveResources().FindDialog(kConfirmDialog) != nullptr ? kConfirmDialog : 0,
                   nullptr, 0, kYesCallbacks, nullptr, 0) != 1) {
    emit closeRequested();
    return false;
  }
  std::string path;
  if (g_chooser) {
    path = g_chooser(this);
  } else {
    QFileDialog dialog(this, S(kStringMergeFrom), FromCp874(is_path));
    dialog.setObjectName("CRestFileDlg");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(FilterListFromText(S(kStringMergeFilter)));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      path = ToCp874(dialog.selectedFiles().front());
  }
  if (path.empty() || !LoadDescription(path)) {
    emit closeRequested();
    return false;
  }
  if (auto* start = qobject_cast<QAbstractButton*>(FindTemplateControl(this, kMergeStart)))
    connect(start, &QAbstractButton::clicked, this, &CXD2BForm::Start);
  if (auto* print = qobject_cast<QAbstractButton*>(FindTemplateControl(this, kMergePrint)))
    connect(print, &QAbstractButton::clicked, this, [this] { ShowReportPreview(description_, 1, -1, 0, -1, 0, this); });
  stop_ = qobject_cast<QPushButton*>(FindTemplateControl(this, kMergeStop));
  if (stop_ != nullptr) {
    connect(stop_, &QAbstractButton::clicked, this, [this] { Stop(); });
    stop_->hide();
  }
  PostParamEntry();
  return true;
}

bool CXD2BForm::LoadDescription(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ShowErrorBox(kMsgCannotOpen, path.c_str());
    return false;
  }
  std::string first;
  // Finds the first line that is neither empty nor a comment. A file without one ends the loop
  // with a blank or comment line, which fails the test below.
  while (std::getline(in, first)) {
    if (!first.empty() && first.back() == '\r') first.pop_back();
    if (!first.empty() && first[0] != '*') break;
  }
  if (strncasecmp(first.c_str(), "[DESCRIPTN]", 11) != 0) {
    ShowErrorBox(kMsgTransferNotDescription, path.c_str());
    return false;
  }
  if (!LoadConfig(path)) return false;
  description_ = path;
  f4assign(d4field(currentTable, "TXT1"), is_path);
  FIELD4* line = d4field(currentTable, "TXT2");
  f4assign(line, TransferFileLine(path, FieldTrimmed(d4field(currentTable, "DESC")), f4len(line)).c_str());
  // Set after LoadConfig, which blanks the record. Start compares this stored flag with the
  // settings as they are then.
  f4assignChar(d4field(currentTable, "ISBRANCH"), BranchFlagFor(currentTable));
  KeepRecord(currentTable);
  ShowRecord();
  return true;
}

void CXD2BForm::Start() {
  if (running_) return;
  KeepRecord(currentTable);
  const std::string branch = FieldTrimmed(d4field(currentTable, "ISBRANCH"));
  // Asks only when the stored flag is empty or N while the settings now give Y, which happens when
  // they were changed on the form after the description was loaded. Any answer but 1 leaves before
  // anything is touched.
  if ((branch.empty() || branch == "N") && BranchFlagFor(currentTable) == 'Y' &&
      AskMessageDefault(kMsgTransferRelocation, true) != 1)
    return;
  work_ = MakeTransferWorkFolder(is_path, "XM");
  if (work_.empty()) {
    ShowMessage(kMsgError, kMsgCannotCreate, is_path);
    return;
  }
  std::filesystem::path archive(description_);
  // The archive lies beside its description under the same name, so B1.5BR leads to B1.5.
  archive.replace_extension(".5");
  CloseAllTables(&qv);
  CRestoreDlg restore(1, '1', archive.string(), work_, this);
  // Left before SetRunning, so the form is still ready for another try.
  if (restore.exec() != QDialog::Accepted) {
    RemoveTransferWorkFolder(work_);
    work_.clear();
    return;
  }
  SetRunning(true);
  for (int id : {kMergeStart, kMergePrint})
    if (auto* w = FindTemplateControl(this, id)) w->hide();
  if (stop_ != nullptr) {
    stop_->setEnabled(true);
    stop_->show();
  }
  if (bar_ != nullptr) {
    // The range need only be an estimate, as Step stops at the maximum and WorkerDone fills the
    // bar after a merge that succeeded.
    bar_->setRange(0, static_cast<int>(commands_.headers.size() + commands_.items.size() + commands_.related.size()) +
                          1000);
    bar_->setValue(0);
  }
  LogTransferMergeStart(&formDb, currentTable, description_);
  link_ = std::make_unique<TransferWorkerLink>(this, status_, bar_);
  link_->onPaused = [this] { OnPaused(); };
  const TransferRunValues values = TransferValuesFrom(currentTable, commands_);
  StartWorker([this, values] { mergeResult_ = MergeTransferredTables(link_.get(), values, work_, commands_, &merged_); });
}

void CXD2BForm::WorkerDone() {
  RemoveTransferWorkFolder(work_);
  work_.clear();
  ReportTransferMerge(&formDb, currentTable, mergeResult_, merged_, &result_);
  if (status_ != nullptr) status_->setText(FromCp874(result_));
  if (bar_ != nullptr && mergeResult_ == 0) bar_->setValue(bar_->maximum());
  // Must be off before the close is requested, because CanClose refuses while a run is on. This
  // form closes after each run, so its buttons are not brought back.
  running_ = false;
  emit closeRequested();
}

// --- 45443: the recalculation ------------------------------------------------

bool CxcalForm::InitialUpdate() {
  if (!ModuleAllowed(kCmdTransferRecalc, formDb) || !FirstUpdate() ||
      (currentTable = OpenParameterRecord(formDb)) == nullptr) {
    emit closeRequested();
    return false;
  }
  SetTemplateName(std::to_string(kRecalcDialog));
  if (LoadScreen("XFERRECL.SCN", nullptr) < 0) {
    emit closeRequested();
    return false;
  }
  panel_.Attach(qobject_cast<QProgressBar*>(FindTemplateControl(this, kProgressBar)),
                qobject_cast<QLabel*>(FindTemplateControl(this, 906)),
                qobject_cast<QLabel*>(FindTemplateControl(this, 905)));
  statusLine_ = qobject_cast<QLabel*>(FindTemplateControl(this, 907));
  for (int id : {28546, 28547})
    if (QWidget* button = FindTemplateControl(this, id)) {
      button->setEnabled(false);
      button->hide();
    }
  // Run starts from the event loop, after InitialUpdate has returned and the frame has finished
  // its set-up.
  QTimer::singleShot(0, this, &CxcalForm::Run);
  return true;
}

void CxcalForm::Run() {
  // One recalculation per form, however often Run is called.
  if (ran_) return;
  ran_ = true;
  ProgressPanelLogic progress(&panel_);
  RecalcAfterMerge(this, &formDb, &progress);
  // Fetched anew so that the form does not go on with the pointer it held before the
  // recalculation.
  currentTable = UseISFLD(formDb);
  emit closeRequested();
}

void CxcalForm::SetStatus(const char* text) {
  currentTable = UseISFLD(formDb);
  if (currentTable != nullptr) f4assign(d4field(currentTable, "TXT1"), text);
  if (statusLine_ != nullptr) statusLine_->setText(FromCp874(text));
  ShowRecord();
}

// --- frames --------------------------------------------------------------------

void RegisterTransferFrames() {
  // Static because the factories use these arrays after this function has returned. The counts
  // passed below must match them: 1, and 6 with the separator.
  static const int kCancelOnly[] = {53512};
  static const int kConfigTools[] = {53504, 53505, 53506, kToolSeparator, 53512, 53507};
  RegisterFrameFactory(kCmdTransferExport, [] { return new CTransferFrame<CXBR2DForm>(kCancelOnly, 1, true); });
  RegisterFrameFactory(kCmdTransferMerge, [] { return new CTransferFrame<CXD2BForm>(kCancelOnly, 1, true); });
  RegisterFrameFactory(kCmdTransferRecalc, [] { return new CTransferFrame<CxcalForm>(nullptr, 0, true); });
  RegisterFrameFactory(kCmdTransferConfig, [] { return new CTransferFrame<CXCfgForm>(kConfigTools, 6, false); });
}
