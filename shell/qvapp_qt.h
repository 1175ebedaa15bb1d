// The application object: the program's start-up in the order of the
// original (main window, folders, security tables, login, language,
// versions, company, working date, menu by rights) and its exit (the
// user's record stamped, the language library freed, tables closed).
#pragma once

#include <memory>
#include <string>

#include "data/reindex.h"
#include "shell/companysel_qt.h"
#include "shell/logindlg_qt.h"
#include "shell/msgbox_qt.h"

class CMainFrame;
class CLockWaitDlg;
class CProgressDlg;
class QMdiSubWindow;

class CAccountingApp {
 public:
  CAccountingApp();
  ~CAccountingApp();
  CAccountingApp(const CAccountingApp&) = delete;
  CAccountingApp& operator=(const CAccountingApp&) = delete;

  // argv as the application object left it (its own options removed); a
  // single "-d<folder>" names the data folder until a company is chosen.
  // False when the program must end; ExitInstance runs in either case.
  bool InitInstance(int argc, char** argv);
  int ExitInstance();

  CMainFrame* MainFrame() const { return frame_.get(); }
  // Brings the open module window of the class forward (with a key: the one
  // of that document type); any window when frameClass is null. Null when
  // none matches or there is no main window.
  static QMdiSubWindow* ActivateOpenFrame(const char* frameClass, const char* key);
  const std::string& VersionText() const { return version_text_; }
  bool SmallScreen() const { return small_screen_; }

 private:
  // The security indexes' rebuild shows the progress dialog while it runs.
  class RebuildProgress : public ReindexProgress {
   public:
    RebuildProgress();
    ~RebuildProgress() override;
    void status(const char* text) override;
    bool cancelled() override;
    void finish();
    QWidget* owner = nullptr;

   private:
    std::unique_ptr<CProgressDlg> dialog_;
  };

  std::unique_ptr<CMainFrame> frame_;
  CLockWaitDlg* lock_wait_ = nullptr;  // a child of the main window
  QtMessagePresenter presenter_;
  QtLoginPrompt login_prompt_;
  QtCompanyChooser company_chooser_;
  RebuildProgress rebuild_progress_;
  std::string version_text_;
  bool small_screen_ = false;
  bool database_ready_ = false;
  bool logged_in_ = false;
};
