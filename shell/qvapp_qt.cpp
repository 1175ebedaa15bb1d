// Start-up and exit of the program.
#include "shell/qvapp_qt.h"

#include "shell/calcpad_qt.h"
#include "shell/calcresult_qt.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstring>

#include "base/messages.h"
#include "base/postedcommands.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/secure.h"
#include "qvtable_scuser.h"
#include "shell/helpviewer_qt.h"
#include "shell/launcher_qt.h"
#include "shell/lockwait_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/progress_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/startup.h"

namespace {

constexpr int kAcceleratorTable = 28420;
constexpr int kMainFrameAccelerators = 128;
constexpr int kSmallScreenWidth = 800;

}  // namespace

// Defined here, where CProgressDlg is a complete type, as destroying dialog_ needs.
CAccountingApp::RebuildProgress::RebuildProgress() = default;
CAccountingApp::RebuildProgress::~RebuildProgress() = default;

// The dialog is made by the first status text, so a start without a rebuild shows none. Until then
// cancelled() answers false.
void CAccountingApp::RebuildProgress::status(const char* text) {
  if (!dialog_) {
    dialog_ = std::make_unique<CProgressDlg>();
    dialog_->Create(owner);
  }
  dialog_->SetStatus(text);
}

bool CAccountingApp::RebuildProgress::cancelled() { return dialog_ && dialog_->CheckCancelButton() != 0; }

// Destroying the dialog also enables the owner again. A later status text would make a new dialog.
void CAccountingApp::RebuildProgress::finish() { dialog_.reset(); }

CAccountingApp::CAccountingApp() = default;

QMdiSubWindow* CAccountingApp::ActivateOpenFrame(const char* frameClass, const char* key) {
  CMainFrame* frame = CMainFrame::Instance();
  // The :: reaches the free function; without it the name would mean this member. Null while there
  // is no main frame.
  return frame != nullptr ? ::ActivateOpenFrame(frame->mdiClient(), frameClass, key) : nullptr;
}

CAccountingApp::~CAccountingApp() = default;

// Order matters: the message and login hooks come before the database, so that the later steps can
// report and ask. A false return leaves everything as it stands; database_ready_ and logged_in_
// tell ExitInstance how much to undo.
bool CAccountingApp::InitInstance(int argc, char** argv) {
  if (QScreen* screen = QGuiApplication::primaryScreen())
    small_screen_ = screen->availableGeometry().width() <= kSmallScreenWidth;

  // The main window, its menu and keys, and the program's dialogs over it.
  InstallBuiltInResources();
  frame_ = std::make_unique<CMainFrame>();
  if (!frame_->ReloadMenus()) return false;
  frame_->mdiClient()->SetSmallScreen(small_screen_);
  QWidget* owner = frame_.get();
  // The callbacks look at frame_ each time, so a text that comes when the frame is gone is
  // dropped.
  presenter_.setStatusCallback([this](const std::string& text) {
    if (frame_) frame_->SetStatusMessage(text);
  });
  presenter_.setModuleCallback([this](const std::string& code) {
    if (frame_) frame_->SetModuleText(code);
  });
  presenter_.setDropPendingSave([] { DropPendingSave(); });
  SetMessagePresenter(&presenter_);
  InstallEngineErrorBox(true);
  InstallAuthorizationHooks();
  login_prompt_.setOwner(owner);
  // The hooks get pointers to members of this object, so ExitInstance must take them back before
  // the object goes.
  SetLoginPrompt(&login_prompt_);
  company_chooser_.setOwner(owner);
  SetCompanyChooser(&company_chooser_);
  lock_wait_ = new CLockWaitDlg(owner);
  SetLockWaitPresenter(lock_wait_);
  rebuild_progress_.owner = owner;
  SetSecureRebuildProgress(&rebuild_progress_);
  InstallQtMessagePump();
  SetRetryQuestion([](int message, const char* path) { return AskLibMessage(message, path); });
  SetErrorBox([](int message, const char* text) { ShowLibErrorBox(message, text); });
  for (int table : {kAcceleratorTable, kMainFrameAccelerators})
    if (const AcceleratorTable* keys = UiResources().FindAccelerators(table)) frame_->InstallAccelerators(*keys);
  frame_->RestorePlacement();
  frame_->show();

  // The global database object and the folders.
  std::memset(static_cast<void*>(&qv), 0, sizeof qv);
  if (InitDatabase(&qv.cb4) != 0) return false;
  // From here on a failed start also has tables and the database object to close.
  database_ready_ = true;
  if (SetStartupPaths(argc, argv) != 0) {
    ShowErrorBox(kMsgCannotOpen, argc > 0 ? argv[0] : "");
    return false;
  }
  frame_->mdiClient()->LoadLogo(QString::fromLocal8Bit(prog_path) + QStringLiteral("/corvane.jpg"));
  // The calculator's results go to the last edit window.
  TrackLastEditWindow();
  CalculatorLink().SetResultHandler(OnCalculatorResult);
  CalculatorLink().Listen(QString::fromLocal8Bit(prog_path));

  // A broken installation ends here, before anything is written: the
  // security folder, then the program's version file (read before the
  // login, so that nobody's record is stamped for nothing).
  if (CheckSecurityFolder() != 0) return false;
  // A rebuild that gave up waiting for a table another user holds has told
  // so: the program cannot start on those tables.
  const int security = OpenSecurityTables();
  // Taken down before the result is looked at, so that the frame is enabled again on every path,
  // also for the login that follows.
  rebuild_progress_.finish();
  if (security == kReindexInUse) return false;
  if (CheckUserTable() != 0) return false;
  if (CheckProgramVersion() != 0) return false;
  version_text_ = ::VersionText(ProgramDbVersion());
  frame_->SetVersionText(version_text_);

  if (!LoginUser(&qv)) return false;
  logged_in_ = true;

  // An English-speaking user: English messages and resources.
  if (CurrentUser().language == 'E') {
    if (UseEnglishLanguage(QString::fromLocal8Bit(prog_path), AuditMode())) {
      // The menus shown so far were loaded before the switch, so they are read again from the
      // English resources.
      frame_->ReloadMenus();
      frame_->show();
      // The lock-wait window speaks the user's language too.
      SetLockWaitPresenter(nullptr);
      // The presenter was set to null first, so nothing can reach the old window between its
      // deletion and the new one.
      delete lock_wait_;
      lock_wait_ = new CLockWaitDlg(owner);
      SetLockWaitPresenter(lock_wait_);
    }
  }

  // Emptied so that the test after the selection tells whether a company was chosen; a path left
  // from before would pass for a choice.
  is_path[0] = 0;
  SelectCompanyAtStart();
  if (is_path[0] == 0) return false;
  if (OpenCompanyData(&qv) != 0) return false;
  CloseSCUSER(qv);

  frame_->OpenWorkingDateWindow();
  frame_->BuildMenuFromRights();
  frame_->SetStarted(true);
  frame_->update();
  return true;
}

// Data first, then the hooks, then the windows. It also serves a start that stopped halfway.
int CAccountingApp::ExitInstance() {
  if (database_ready_) {
    // The exit is stamped while the tables are still open, and only for a user who got through the
    // login.
    if (logged_in_) StampUserExit();
    CloseSCUSER(qv);
    CloseAllTables(&qv);
    // Ends the database library's object, so it comes after the tables that depend on it are
    // closed.
    code4initUndo(&qv.cb4);
    database_ready_ = false;
  }
  CalculatorLink().Close();
  CloseHelpViewer();
  FreeLanguageLibrary();
  SetMessageBoxEnglish(false);
  SetLockWaitPresenter(nullptr);
  SetSecureRebuildProgress(nullptr);
  SetCompanyChooser(nullptr);
  SetLoginPrompt(nullptr);
  SetRetryQuestion(nullptr);
  SetErrorBox(nullptr);
  InstallEngineErrorBox(false);
  SetMessagePresenter(nullptr);
  // A progress dialog still open is closed while its owner, the frame, exists.
  rebuild_progress_.finish();
  delete lock_wait_;
  lock_wait_ = nullptr;
  // The frame goes last: the lock-wait window and the prompts were given it as their owner.
  frame_.reset();
  return 0;
}
