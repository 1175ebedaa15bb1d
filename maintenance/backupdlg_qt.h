// The backup dialog (9001) and the restore dialog (9002): the archive is
// written, tested, listed or restored on a worker thread while the dialog
// shows the progress and stays able to cancel. The worker's questions (the
// cancel hand-shake, another company's archive) and boxes are asked on the
// dialog's thread while the worker waits for the answer.
#pragma once

#include <QDialog>
#include <QThread>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace backup {
struct Run;
}

// Called when the first volume is prepared: the branch transfer writes its
// control files there. 0 or a failure code.
using BackupPrepareHook = std::function<int(void* data, const std::string& archivePath)>;

// What the backup and restore dialogs share: a worker runs while the
// dialog stays able to cancel; closing or Cancel while it runs only asks
// it to stop at its next check point.
class CArchiveDlg : public QDialog {
  Q_OBJECT
 public:
  bool IsBusy() const { return busy_; }

 protected:
  explicit CArchiveDlg(QWidget* parent);
  ~CArchiveDlg() override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  // The worker starts (the hourglass, the arrow over Cancel) or has ended
  // (its observer goes with it).
  void beginRun();
  void endRun();

  bool busy_ = false;
  QPushButton* cancel_ = nullptr;
  QThread* worker_ = nullptr;
  std::unique_ptr<backup::Run> run_;
};

class CBackupDlg : public CArchiveDlg {
  Q_OBJECT
 public:
  // destination and fileName are the session's last choice, written back
  // when the dialog closes. With automatic the backup starts at once and
  // asks nothing. owner, when given, receives the "done" notice.
  CBackupDlg(bool automatic, const std::string& sourceFolder, std::string* destination, std::string* fileName,
             const QString& title, void* hookData = nullptr, BackupPrepareHook hook = nullptr,
             QObject* owner = nullptr, QWidget* parent = nullptr);
  ~CBackupDlg() override;

  // The description path sent to the owner on Done ("...\\NAME.5BR").
  static const char* kDoneProperty;

  void OnProceed();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void finishRun(bool ok, double seconds);
  void OnDone();
  // The estimated number of diskettes, shown while the destination is one.
  void refreshDisks();
  void runFolder(const std::string& archive);
  void runDiskette(char letter, const std::string& fileName);

  bool automatic_;
  std::string source_;
  std::string* destinationOut_;
  std::string* fileNameOut_;
  void* hookData_;
  BackupPrepareHook hook_;
  QObject* owner_;
  bool started_ = false;
  std::string archivePath_;
  unsigned long long totalBytes_ = 0;
  long fileCount_ = 0;
  // The destination typed before "A:" was chosen.
  QString keptDestination_;

  QListWidget* list_;
  QLineEdit* fileName_;
  QLineEdit* destination_;
  QLabel* summary_;
  QLabel* status_;
  QLabel* bytes_;
  QProgressBar* progress_;
  QPushButton* proceed_;
  QPushButton* done_;
  QPushButton* browse_;
  QRadioButton* driveA_;
  QLabel* disks_;
};

class CRestoreDlg : public CArchiveDlg {
  Q_OBJECT
 public:
  // kind: 0 company data, 1 branch transfer, 2 security data; mode '1'
  // restore, '2' test, '3' list, '4' check disk.
  CRestoreDlg(int kind, char mode, const std::string& archivePath, const std::string& destFolder,
              QWidget* parent = nullptr);
  ~CRestoreDlg() override;

  // Off: the archive's company is not compared with the company in use
  // (question 2739), for a restore into a folder that is not that
  // company's.
  void SetCompanyCheck(bool on) { companyCheck_ = on; }
  // The archive was named by the clerk, not proposed: the starting archive
  // may then be restored as a company's data.
  void SetArchiveChosen() { archiveChosen_ = true; }

  void OnStart();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void finishRun(int rc, const std::string& inUse, double seconds);
  void logRestoreStart(const std::string& firstVolume);

  int kind_;
  char mode_;
  bool companyCheck_ = true;
  bool archiveChosen_ = false;
  std::string dest_;
  QLineEdit* archive_;
  QLineEdit* destination_;
  QListWidget* list_;
  QLabel* result_;
  QPushButton* start_;
  QPushButton* finish_;
};

// Commands 45044, 45367 (backup) and 45045-45048, 45370 (test, list,
// restore, check disk, security restore), registered with the main window.
void RegisterBackupCommands();

// A new company filled from a backup archive: the restore dialog in restore
// mode, archive proposed (the user may choose another), folder the target
// and the data folder while it runs. true when the restore completed.
bool RestoreNewCompany(const std::string& archive, const std::string& folder);
