/*
 * Shows the table choice and its rebuild as a dialog and ties it to two commands, one for the user
 * and one automatic. openDbManage sets the folder and the mode before exec, because the first show
 * event runs OnInitDialog, which uses both. User actions then change the DbManageSelection, and
 * syncList writes it back into the controls. OnOK passes the selected records to
 * RunSelectedRebuilds and keeps the result, which an automatic run hands on through
 * g_automaticRun. The dialog works on an engine handle of its own, apart from the tables the
 * program holds in qv.
 */
#include "maintenance/dbmanage_qt.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "base/messages.h"
#include "base/progress.h"
#include "base/resources.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "engine/xbase.h"
#include "maintenance/yearrun.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/modules.h"
#include "shell/msgbox_qt.h"
#include "shell/progress_qt.h"
#include "shell/uitext_qt.h"

namespace {

constexpr int kDialogDbManage = 101;
constexpr int kProcess = 1;
constexpr int kClose = 2;
constexpr int kTableList = 1000;
constexpr int kFirstGroup = 1004;  // Purchase ... Accounting: 1004 ... 1008
constexpr int kAllModules = 1009;
constexpr int kReset = 1010;
constexpr int kFolder = 1012;
constexpr int kBrowse = 1013;
constexpr int kPack = 1016;
constexpr int kCompanyName = 1017;
constexpr int kRepair = 1018;
constexpr int kStrPathNotFound = 9920;      // the box's text
constexpr int kStrPathNotFoundCaption = 9921;
constexpr int kStrNoDictionary = 9922;      // "DBINF not found"

// The fallback sets a frame but no controls, which is why the code below checks each control it
// looks up for null.
const DialogTemplate& DbManageTemplate() {
  static const DialogTemplate fallback = [] {
    DialogTemplate t;
    t.id = kDialogDbManage;
    t.caption = "Database Management";
    t.width = 300;
    t.height = 220;
    t.styles = {"popup", "caption", "sysmenu", "modalframe"};
    return t;
  }();
  const DialogTemplate* t = UiResources().FindDialog(kDialogDbManage);
  return t != nullptr ? *t : fallback;
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The run's progress dialog ("Reindex...") and question 614.
class DialogRebuildHost : public DbRebuildHost {
 public:
  explicit DialogRebuildHost(CProgressDlg* dlg) : dlg_(dlg) {}
  void status(const char* text) override { dlg_->SetStatus(text); }
  bool cancelled() override { return dlg_->CheckCancelButton() != 0; }
  void range(long upper) override { dlg_->SetRange(0, upper); }
  // Pumping messages here lets the dialog repaint and a Cancel click arrive while the run occupies
  // the thread.
  void position(long pos) override {
    dlg_->SetPos(pos);
    PumpMessages();
  }
  bool retry(const std::string&) override { return AskMessage(kMsgRebuildFailedRetry); }

 private:
  CProgressDlg* dlg_;
};

// The unattended rebuild's own "Reindex..." dialog.
class ReindexWindow : public ReindexProgress {
 public:
  ReindexWindow() { dlg_.Create(CMainFrame::Instance()); }
  void status(const char* text) override {
    dlg_.SetStatus(text);
    PumpMessages();
  }
  bool cancelled() override { return dlg_.CheckCancelButton() != 0; }
  void range(long upper) override { dlg_.SetRange(0, upper); }

 private:
  CProgressDlg dlg_{1};
};

// Each call makes a new window, owned by the caller and destroyed with the returned pointer.
std::unique_ptr<ReindexProgress> MakeReindexWindow() { return std::make_unique<ReindexWindow>(); }

}  // namespace

CDbManageDlg::CDbManageDlg(QWidget* parent) : CResourceDialog(DbManageTemplate(), parent), cb_(new CODE4{}) {
  setObjectName("CDbManageDlg");
  if (auto* list = this->list()) {
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    connect(list, &QListWidget::itemSelectionChanged, this, [this] {
      // Changes made by syncList raise this signal too. Without the guard, the first row it
      // changed would copy the rows not yet updated back over the selection.
      if (syncing_) return;
      QListWidget* l = this->list();
      for (int i = 0; i < l->count() && i < static_cast<int>(selection_.entries().size()); ++i)
        selection_.SetSelected(static_cast<size_t>(i), l->item(i)->isSelected());
      UpdateProcessButton();
    });
  }
  if (QWidget* process = Control(kProcess)) process->setEnabled(false);
}

// Undoes only what OnInitDialog did; a dialog that was never shown has no initialised engine and
// no saved module code. code4initUndo also closes DBINF, so dbinf_ needs no close of its own.
CDbManageDlg::~CDbManageDlg() {
  if (initialised_) {
    code4initUndo(cb_.get());
    qv.moduleCode = keptModule_;
  }
}

QListWidget* CDbManageDlg::list() const { return ControlAs<QListWidget>(kTableList); }

void CDbManageDlg::SetDataFolder(const std::string& folder) {
  folder_ = folder;
  if (auto* edit = ControlAs<QLineEdit>(kFolder)) edit->setText(FromCp874(folder));
}

void CDbManageDlg::showEvent(QShowEvent* event) {
  CResourceDialog::showEvent(event);
  // A dialog can be shown more than once, but the engine must be initialised and the module code
  // saved a single time.
  if (!initialised_) OnInitDialog();
}

void CDbManageDlg::OnInitDialog() {
  initialised_ = true;
  keptModule_ = qv.moduleCode;
  // The module code is replaced for the dialog's lifetime and put back by the destructor; when the
  // command has no module row it stays as it was.
  if (const ModuleRecord* row = FindModuleByCommand(CurrentCommand())) qv.moduleCode = row->code;
  if (auto* edit = ControlAs<QLineEdit>(kFolder)) edit->setReadOnly(true);
  if (QWidget* browse = Control(kBrowse)) browse->hide();
  code4init(cb_.get(), nullptr, kEngineVersion, kCode4Size);
  // With autoOpen off a table opens without its production index, so a missing or damaged index
  // does not prevent the open. With safety off, files may be created over existing ones.
  cb_->autoOpen = 0;
  cb_->safety = 0;
  cb_->errOpen = 0;
  // One try per lock call: a table held elsewhere goes to the lock-wait
  // window, where the user can give up, not to an endless wait in the engine.
  cb_->lockAttempts = 1;
  // Only DBINF is opened read-only. The flag is cleared right after, because the tables to be
  // rebuilt are opened through the same handle and have to be writable.
  cb_->readOnly = 1;
  dbinf_ = d4open(cb_.get(), (std::string(prog_path) + "/DBINF.DBF").c_str());
  cb_->readOnly = 0;
  cb_->errOpen = 1;
  error4set(cb_.get(), 0);
  ShowCompanyName();
  FillTableList();
  if (automatic_) {
    // These steps are posted, not called, because this code still runs inside the show event. The
    // selection has to come before the run, since OnOK returns without running when nothing is
    // selected.
    QTimer::singleShot(0, this, [this] { OnCommand(kAllModules); });
    QTimer::singleShot(0, this, [this] { OnCommand(kProcess); });
    QTimer::singleShot(0, this, [this] { done(QDialog::Accepted); });
  }
}

void CDbManageDlg::ShowCompanyName() {
  auto* line = ControlAs<QLabel>(kCompanyName);
  if (line == nullptr) return;
  line->clear();
  line->setText(FromCp874(CompanyNameIn(cb_.get(), folder_, SessionLanguage())));
}

void CDbManageDlg::FillTableList() {
  QListWidget* l = list();
  if (l == nullptr) return;
  l->setUpdatesEnabled(false);
  l->clear();
  // Row i of the list shows entry i of the selection; the selection handler and syncList both rely
  // on this match.
  selection_ = DbManageSelection(ReadTableList(dbinf_, SessionLanguage()));
  // Without DBINF there are no entries: the list holds one message row, and CanProcess stays
  // false. That row has no entry behind it, so loops over the rows must also stop at the entry
  // count.
  if (dbinf_ == nullptr) {
    l->addItem(FromCp874(LoadResourceString(kStrNoDictionary)));
    l->setEnabled(false);
  }
  for (const DbTableEntry& e : selection_.entries()) {
    auto* item = new QListWidgetItem(FromCp874(e.file + "\t" + e.description), l);
    item->setData(Qt::UserRole, static_cast<qlonglong>(e.record));
  }
  l->setUpdatesEnabled(true);
}

void CDbManageDlg::syncList() {
  QListWidget* l = list();
  if (l == nullptr) return;
  syncing_ = true;
  for (int i = 0; i < l->count() && i < static_cast<int>(selection_.entries().size()); ++i)
    l->item(i)->setSelected(selection_.selected(static_cast<size_t>(i)));
  for (int g = 0; g < kModuleGroups; ++g)
    if (auto* box = ControlAs<QCheckBox>(kFirstGroup + g)) box->setChecked(selection_.group(static_cast<ModuleGroup>(g)));
  syncing_ = false;
  // The list's handler was held off during the update, so the button is brought up to date here.
  UpdateProcessButton();
}

void CDbManageDlg::UpdateProcessButton() {
  if (QWidget* process = Control(kProcess)) process->setEnabled(selection_.CanProcess());
}

void CDbManageDlg::SelectModuleGroup(int id) {
  auto* box = ControlAs<QCheckBox>(id);
  if (box == nullptr) return;
  // The control number gives the group: 1006 less 1004 is 2, which is kInventory. The enum must
  // keep the order of the controls.
  selection_.SelectModuleGroup(static_cast<ModuleGroup>(id - kFirstGroup), box->isChecked());
  syncList();
}

void CDbManageDlg::SelectAllModules() {
  selection_.SelectAllModules();
  syncList();
}

void CDbManageDlg::ResetSelection() {
  selection_.ResetSelection();
  syncList();
}

void CDbManageDlg::OnCommand(int id) {
  if (id >= kFirstGroup && id < kFirstGroup + kModuleGroups) return SelectModuleGroup(id);
  switch (id) {
    case kAllModules: return SelectAllModules();
    case kReset: return ResetSelection();
    case kProcess: return OnOK();
    case kClose: reject(); return;
    default: return;
  }
}

void CDbManageDlg::OnOK() {
  if (auto* edit = ControlAs<QLineEdit>(kFolder)) folder_ = ToCp874(edit->text());
  // The folder is tested before the selection, so a bad path is reported even when no table is
  // chosen.
  if (!isFolder(folder_)) {
    MessageBoxRequest box;
    box.icon = kIconWarning;
    box.caption = LoadResourceString(kStrPathNotFoundCaption);
    box.text = LoadResourceString(kStrPathNotFound);
    box.buttons = {kButtonOk};
    box.defaultButton = 0;
    ShowBoxRequest(box);
    if (QWidget* edit = Control(kFolder)) edit->setFocus();
    return;
  }
  // Tested again although the button is disabled without a selection, because the automatic run
  // gets here through OnCommand and not by a click.
  if (!selection_.CanProcess()) return;
  // The run pumps messages, so an enabled button could start a second run inside the first.
  if (QWidget* process = Control(kProcess)) process->setEnabled(false);
  // The program's own handles would keep the tables from being held whole.
  CloseAllTables(&qv);
  int rc = -1;
  {
    // The inner block destroys the progress dialog before the result is shown.
    CProgressDlg progress(1);
    progress.Create(this);
    if (automatic_) progress.cancelButton()->setFocus();
    DialogRebuildHost host(&progress);
    const bool pack = ControlAs<QCheckBox>(kPack) != nullptr && ControlAs<QCheckBox>(kPack)->isChecked();
    const bool repair = ControlAs<QCheckBox>(kRepair) != nullptr && ControlAs<QCheckBox>(kRepair)->isChecked();
    rc = RunSelectedRebuilds(cb_.get(), dbinf_, folder_, selection_.SelectedRecords(), pack, repair, &host);
  }
  lastRun_ = rc;
  // A stopped run has said why (5015, the cancel, 614); "rebuilt" would be
  // untrue, and the choice stays for another try.
  if (rc == 0) {
    if (!automatic_) ShowLibInfoBox(kLibMsgRebuildDone);
    // A complete run with the all-modules mark closes the dialog; otherwise the choice is cleared
    // and the dialog stays open for another.
    if (selection_.allModules()) {
      selection_.EndAllModules();
      accept();
    } else {
      ResetSelection();
    }
  }
  // The flag is cleared after every run, so that a cancel given now does not stop the next one.
  SetProgressCancelFlag(0);
  UpdateProcessButton();
}

namespace {

// The last automatic run's result, read by whoever sent 45066.
int g_automaticRun = -1;

void openDbManage(bool automatic) {
  SetCurrentCommand(kCmdDbManage);
  if (!automatic) SetProgressCancelFlag(0);
  CDbManageDlg dlg(CMainFrame::Instance());
  dlg.SetDataFolder(is_path);
  dlg.SetAutomatic(automatic);
  dlg.exec();
  // The dialog object outlives exec, so its result can still be read here.
  if (automatic) g_automaticRun = dlg.lastRun();
}

}  // namespace

// The command's handler returns nothing, so the result comes back through g_automaticRun, which
// openDbManage sets after the dialog has closed.
bool RunAutomaticRebuild() {
  CMainFrame* main = CMainFrame::Instance();
  if (main == nullptr) return false;
  // A command the main window did not run leaves this as it is: not rebuilt.
  g_automaticRun = -1;
  main->OnCommand(kCmdDbManageAuto);
  return g_automaticRun == 0;
}

void RegisterDbManageCommands() {
  SetReindexDialogMaker(&MakeReindexWindow);
  // The main window closes the module windows first (the command runs alone).
  RegisterCommandHandler(kCmdDbManage, [] { openDbManage(false); });
  RegisterCommandHandler(kCmdDbManageAuto, [] { openDbManage(true); });
}
