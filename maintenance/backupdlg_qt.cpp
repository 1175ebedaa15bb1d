#include "maintenance/backupdlg_qt.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>

#include "base/messages.h"
#include "base/resources.h"
#include "data/actlog.h"
#include "data/archive.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/tablereplace.h"
#include "engine/xbase.h"
#include "maintenance/backuppaths.h"
#include "maintenance/restore.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/msgbox_qt.h"

namespace {

constexpr int kMsgBackupStarted = 510;
constexpr int kMsgBackupDone = 515;
constexpr int kMsgBackupCancelled = 519;
constexpr int kMsgRestoreDone = 525;
constexpr int kMsgArchiveTested = 529;
constexpr int kMsgSameDisk = 689;
constexpr int kMsgBadFileName = 27540;
constexpr int kMsgBadDestination = 27550;
constexpr int kMsgCreateFolder = 27560;
constexpr int kMsgNotAFolder = 27580;
constexpr int kMsgConfirmBackup = 27591;
constexpr int kMsgNoFileName = 27592;
constexpr int kMsgArchiveMissing = 27593;
constexpr int kMsgStopBackup = 27594;
constexpr int kMsgConfirmRestore = 27608;
constexpr int kMsgConfirmTransfer = 27616;
constexpr int kMsgConfirmSecurity = 27617;
constexpr int kLibMsgInUse = 5015;

QString S(int id) { return FromCp874(LoadResourceString(id)); }

std::string companyName() {
  const CompanyValues& c = Company();
  return SessionLanguage() == 'E' ? c.englishName : c.thaiName;
}

std::string sizeText(unsigned long long n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A question whose default is Cancel: true on OK.
bool askCancelDefault(int number, const std::string& a = {}, const std::string& b = {}) {
  return ShowMessageBox(MessageFileKind::Application, kIconQuestion, 1, kButtonOk, kButtonCancel, -1, number,
                        a.c_str(), b.c_str()) == kButtonOk;
}

void showNumbered(int number, const std::vector<std::string>& args) {
  const char* a = args.size() > 0 ? args[0].c_str() : "";
  const char* b = args.size() > 1 ? args[1].c_str() : "";
  ShowErrorBox(number, a, b);
}

std::string formatted(const QString& format, long files, unsigned long long bytes, double seconds) {
  char text[256];
  long s = static_cast<long>(seconds);
  std::snprintf(text, sizeof text, LoadResourceString(9232).c_str(), static_cast<int>(files), sizeText(bytes).c_str(),
                static_cast<double>(s / 3600), static_cast<double>(s / 60 % 60), static_cast<double>(s % 60));
  (void)format;
  return text;
}

// Runs fn on the dialog's thread and waits for it: the worker blocks until
// the user has answered.
void onDialogThread(QObject* dialog, const std::function<void()>& fn) {
  if (QThread::currentThread() == dialog->thread()) fn();
  else QMetaObject::invokeMethod(dialog, fn, Qt::BlockingQueuedConnection);
}

// The engine's observer: every call lands on the dialog's thread.
class DialogObserver : public backup::Observer {
 public:
  DialogObserver(QObject* dialog, QListWidget* list, QProgressBar* bar, int cancelQuestion)
      : dialog_(dialog), list_(list), bar_(bar), cancelQuestion_(cancelQuestion) {}
  void Message(int number, const std::vector<std::string>& args) override {
    onDialogThread(dialog_, [&] { showNumbered(number, args); });
  }
  bool Ask(int number, const std::vector<std::string>& args) override {
    bool yes = false;
    onDialogThread(dialog_, [&] { yes = askCancelDefault(number, args.size() > 0 ? args[0] : "", args.size() > 1 ? args[1] : ""); });
    return yes;
  }
  void Line(const std::string& text) override {
    QString line = FromCp874(text);
    QListWidget* list = list_;
    QMetaObject::invokeMethod(dialog_, [list, line] {
      list->addItem(line);
      list->scrollToBottom();
    });
  }
  void MessageLine(int number, const std::vector<std::string>& args) override {
    std::string text = MessageText(MessageFileKind::Application, number);
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, args.empty() ? std::string() : args[0]);
    Line(text);
  }
  void Progress(int percent) override {
    if (bar_ == nullptr) return;
    QProgressBar* bar = bar_;
    QMetaObject::invokeMethod(dialog_, [bar, percent] { bar->setValue(percent); });
  }
  bool ConfirmCancel() override {
    bool stop = false;
    onDialogThread(dialog_, [&] { stop = askCancelDefault(cancelQuestion_); });
    return stop;
  }

 private:
  QObject* dialog_;
  QListWidget* list_;
  QProgressBar* bar_;
  int cancelQuestion_;
};

// What the index rebuild tells and asks, for the restore's worker.
class RunReindexProgress : public ReindexProgress {
 public:
  explicit RunReindexProgress(backup::Run* run) : run_(run) {}
  void status(const char* text) override {
    if (run_->observer != nullptr) run_->observer->Line(text);
  }
  bool cancelled() override { return run_->Cancelled(); }

 private:
  backup::Run* run_;
};

bool sameFileSystem(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

std::string currentFolder() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) != nullptr ? buf : ".";
}

}  // namespace

const char* CBackupDlg::kDoneProperty = "backupDescriptionPath";

// --- backup ------------------------------------------------------------------

CBackupDlg::CBackupDlg(bool automatic, const std::string& sourceFolder, std::string* destination,
                       std::string* fileName, const QString& title, void* hookData, BackupPrepareHook hook,
                       QObject* owner, QWidget* parent)
    : QDialog(parent),
      automatic_(automatic),
      source_(sourceFolder),
      destinationOut_(destination),
      fileNameOut_(fileName),
      hookData_(hookData),
      hook_(std::move(hook)),
      owner_(owner) {
  setObjectName("CBackupDlg");
  setWindowTitle(title);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(FromCp874(source_)), 0, 0, 1, 3);
  list_ = new QListWidget;
  list_->setObjectName("files");
  grid->addWidget(list_, 1, 0, 1, 3);
  fileName_ = new QLineEdit(FromCp874(fileName != nullptr ? *fileName : LoadResourceString(9200)));
  fileName_->setObjectName("fileName");
  destination_ = new QLineEdit(FromCp874(destination != nullptr && !destination->empty() ? *destination : currentFolder()));
  destination_->setObjectName("destination");
  browse_ = new QPushButton("...");
  grid->addWidget(fileName_, 2, 0, 1, 3);
  grid->addWidget(destination_, 3, 0, 1, 2);
  grid->addWidget(browse_, 3, 2);
  summary_ = new QLabel;
  status_ = new QLabel;
  status_->setObjectName("status");
  bytes_ = new QLabel;
  bytes_->hide();
  progress_ = new QProgressBar;
  progress_->setRange(0, 100);
  progress_->hide();
  grid->addWidget(summary_, 4, 0, 1, 3);
  grid->addWidget(progress_, 5, 0, 1, 3);
  grid->addWidget(status_, 6, 0, 1, 3);
  grid->addWidget(bytes_, 7, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  proceed_ = new QPushButton(S(9214));
  proceed_->setObjectName("proceed");
  cancel_ = new QPushButton(S(9211));
  cancel_->setObjectName("cancel");
  done_ = new QPushButton(S(9231));
  done_->setObjectName("done");
  done_->hide();
  buttons->addWidget(proceed_);
  buttons->addWidget(cancel_);
  buttons->addWidget(done_);
  grid->addLayout(buttons, 8, 0, 1, 3);
  proceed_->setDefault(true);

  connect(proceed_, &QPushButton::clicked, this, &CBackupDlg::OnProceed);
  connect(cancel_, &QPushButton::clicked, this, &CBackupDlg::reject);
  connect(done_, &QPushButton::clicked, this, &CBackupDlg::OnDone);
  connect(browse_, &QPushButton::clicked, this, [this] {
    QString start = destination_->text().isEmpty() ? FromCp874(currentFolder()) : destination_->text();
    QString chosen = QFileDialog::getExistingDirectory(this, S(9201), start);
    if (!chosen.isEmpty()) destination_->setText(chosen);
  });

  // The files the backup takes, and their total.
  long count = 0;
  for (const std::string& name : backup::PatternFiles(source_, backup::StandardPatterns())) {
    std::string path = join(source_, name);
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) totalBytes_ += static_cast<unsigned long long>(st.st_size);
    QString line = " " + FromCp874(path).toUpper();
    list_->addItem(line);
    ++count;
  }
  if (list_->count() > 0) list_->setCurrentRow(list_->count() - 1);
  char text[256];
  std::snprintf(text, sizeof text, LoadResourceString(9203).c_str(), static_cast<int>(count),
                sizeText(totalBytes_).c_str(), companyName().c_str());
  summary_->setText(FromCp874(text));
  fileName_->selectAll();
  fileName_->setFocus();
}

CBackupDlg::~CBackupDlg() {
  if (worker_ != nullptr) {
    worker_->wait();
    delete worker_;
  }
}

void CBackupDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (automatic_ && !started_) QTimer::singleShot(0, this, &CBackupDlg::OnProceed);
}

void CBackupDlg::OnProceed() {
  if (busy_ || started_) return;
  std::string name = fileName_->text().toStdString(), dest = destination_->text().toStdString();
  if (name.empty() || dest.empty()) return;
  if (!IsValidFileName(name)) {
    ShowErrorBox(kMsgBadFileName, name.c_str());
    return;
  }
  name = ArchiveFileName(name);
  fileName_->setText(QString::fromStdString(name));
  if (dest[0] != '/') dest = join(currentFolder(), dest);
  int check = CheckOrCreateFolder(dest, false);
  if (check == -1) {
    if (automatic_ || askCancelDefault(kMsgCreateFolder, dest)) check = CheckOrCreateFolder(dest, true);
    if (check != 0) {
      if (!automatic_) ShowErrorBox(kMsgBadDestination, dest.c_str());
      return;
    }
  } else if (check > 0) {
    ShowErrorBox(kMsgNotAFolder, dest.substr(0, static_cast<size_t>(check)).c_str());
    return;
  }
  // A backup on the disk that holds the data is lost with that disk.
  if (!automatic_ && sameFileSystem(dest, source_) && !askCancelDefault(kMsgSameDisk)) {
    destination_->setFocus();
    return;
  }
  archivePath_ = join(dest, name);
  if (!automatic_ && !askCancelDefault(kMsgConfirmBackup, source_, archivePath_)) return;
  if (destinationOut_ != nullptr) *destinationOut_ = dest;
  if (fileNameOut_ != nullptr) *fileNameOut_ = name;

  started_ = true;
  busy_ = true;
  proceed_->hide();
  proceed_->setEnabled(false);
  fileName_->setReadOnly(true);
  destination_->setReadOnly(true);
  browse_->setEnabled(false);
  progress_->show();
  bytes_->show();
  cancel_->setDefault(true);
  cancel_->setFocus();
  status_->setText(S(9220));

  // The tables of the global database object are closed so the files on
  // disk are complete; the backup reads them denying writes to others.
  WriteActivityLog(&qv, kMsgBackupStarted, companyName().c_str(), archivePath_.c_str());
  // Closed after the log entry, which opens the log table of the security
  // folder: a security backup reads it too.
  CloseAllTables(&qv);
  auto* observer = new DialogObserver(this, list_, progress_, kMsgStopBackup);
  run_ = std::make_unique<backup::Run>(observer);
  run_->company = companyName();
  run_->totalBytes = totalBytes_;
  char line[256];
  std::snprintf(line, sizeof line, LoadResourceString(9229).c_str(), companyName().c_str());
  list_->addItem(FromCp874(line));
  std::string archive = archivePath_, source = source_;
  void* hookData = hookData_;
  BackupPrepareHook hook = hook_;
  backup::Run* run = run_.get();
  worker_ = QThread::create([this, run, archive, source, hookData, hook] {
    auto start = std::chrono::steady_clock::now();
    int rc = hook ? hook(hookData, archive) : 0;
    if (rc == 0) rc = backup::WriteArchive(*run, true, archive, source, backup::StandardPatterns());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QMetaObject::invokeMethod(this, [this, rc, seconds] { finishRun(rc == 0, seconds); });
  });
  worker_->start();
}

void CBackupDlg::finishRun(bool ok, double seconds) {
  worker_->wait();
  std::string line = windowTitle().toStdString() + " ";
  if (!ok) {
    line += S(9230).toStdString();
    cancel_->show();
    cancel_->setEnabled(true);
    done_->hide();
    WriteActivityLog(&qv, kMsgBackupCancelled, archivePath_.c_str());
  } else {
    line += S(9231).toStdString() + " " + FromCp874(formatted({}, run_->files, run_->bytes, seconds)).toStdString();
    cancel_->hide();
    done_->show();
    done_->setDefault(true);
    done_->setFocus();
    WriteActivityLog(&qv, kMsgBackupDone);
  }
  status_->setText(QString::fromStdString(line));
  bytes_->clear();
  list_->addItem(QString::fromStdString(line));
  list_->scrollToBottom();
  busy_ = false;
  delete run_->observer;
  run_->observer = nullptr;
}

void CBackupDlg::OnDone() {
  if (owner_ != nullptr && fileNameOut_ != nullptr && destinationOut_ != nullptr)
    owner_->setProperty(kDoneProperty, FromCp874(DescriptionPath(*destinationOut_, *fileNameOut_)));
  accept();
}

void CBackupDlg::reject() {
  if (busy_) {
    // The worker asks at its next check point.
    cancel_->setEnabled(false);
    run_->cancelRequest = true;
    QTimer::singleShot(200, this, [this] { cancel_->setEnabled(true); });
    return;
  }
  QDialog::reject();
}

void CBackupDlg::closeEvent(QCloseEvent* event) {
  if (busy_) {
    event->ignore();
    reject();
    return;
  }
  QDialog::closeEvent(event);
}

// --- restore -----------------------------------------------------------------

CRestoreDlg::CRestoreDlg(int kind, char mode, const std::string& archivePath, const std::string& destFolder,
                         QWidget* parent)
    : QDialog(parent), kind_(kind), mode_(mode), dest_(destFolder) {
  setObjectName("CRestoreDlg");
  const int title = kind == 2 ? 9245 : kind == 1 ? 9239 : mode == '1' ? 9226 : mode == '2' ? 9224 : mode == '3' ? 9225 : 9216;
  const int startText = mode == '1' ? 9214 : mode == '2' ? 9218 : mode == '3' ? 9215 : 9217;
  setWindowTitle(S(title));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(kind == 2 ? S(9244) : kind == 1 ? S(9238) : QString()), 0, 0);
  archive_ = new QLineEdit(FromCp874(archivePath));
  archive_->setObjectName("archive");
  archive_->setReadOnly(kind != 0);
  auto* browse = new QPushButton("...");
  browse->setVisible(kind != 1);
  grid->addWidget(archive_, 0, 1);
  grid->addWidget(browse, 0, 2);
  destination_ = new QLineEdit(FromCp874(destFolder));
  destination_->setObjectName("destination");
  destination_->setEnabled(mode == '1');
  grid->addWidget(destination_, 1, 1, 1, 2);
  list_ = new QListWidget;
  list_->setObjectName("files");
  grid->addWidget(list_, 2, 0, 1, 3);
  result_ = new QLabel;
  result_->setObjectName("result");
  grid->addWidget(result_, 3, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  start_ = new QPushButton(S(startText));
  start_->setObjectName("start");
  cancel_ = new QPushButton(S(9211));
  cancel_->setObjectName("cancel");
  finish_ = new QPushButton(kind == 1 ? S(9240) : S(9231));
  finish_->setObjectName("finish");
  finish_->hide();
  buttons->addWidget(start_);
  buttons->addWidget(cancel_);
  buttons->addWidget(finish_);
  grid->addLayout(buttons, 4, 0, 1, 3);
  start_->setDefault(true);
  connect(start_, &QPushButton::clicked, this, &CRestoreDlg::OnStart);
  connect(cancel_, &QPushButton::clicked, this, &CRestoreDlg::reject);
  connect(finish_, &QPushButton::clicked, this, &QDialog::accept);
  connect(browse, &QPushButton::clicked, this, [this] {
    QString chosen = QFileDialog::getOpenFileName(this, S(9212), archive_->text(), "*.5");
    if (!chosen.isEmpty()) archive_->setText(chosen);
  });
}

CRestoreDlg::~CRestoreDlg() {
  if (worker_ != nullptr) {
    worker_->wait();
    delete worker_;
  }
}

void CRestoreDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  archive_->setFocus();
  archive_->selectAll();
}

void CRestoreDlg::OnStart() {
  if (busy_) return;
  std::string archive = archive_->text().toStdString(), dest = destination_->text().toStdString();
  if ((mode_ == '1' || mode_ == '2') && (archive.empty() || dest.empty())) return;
  size_t slash = archive.find_last_of('/');
  if (archive.empty() || slash + 1 == archive.size()) {
    ShowErrorBox(kMsgNoFileName);
    archive_->setFocus();
    return;
  }
  if (archive[0] != '/') archive = join(currentFolder(), archive);
  struct stat st{};
  if (::stat(archive.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    ShowErrorBox(kMsgArchiveMissing, archive.c_str());
    return;
  }
  if (mode_ == '1') {
    int question = kind_ == 0 ? kMsgConfirmRestore : kind_ == 1 ? kMsgConfirmTransfer : kMsgConfirmSecurity;
    if (!askCancelDefault(question, archive, dest)) return;
  }
  list_->clear();
  if (mode_ != '4') {
    start_->hide();
    start_->setEnabled(false);
  }
  cancel_->setDefault(true);
  cancel_->setFocus();
  busy_ = true;
  // Our own tables are closed, so the swap can have them all.
  if (mode_ == '1') CloseAllTables(&qv);

  const int cancelQuestion = mode_ == '1' ? 27595 : mode_ == '2' ? 27596 : mode_ == '3' ? 27597 : 27598;
  run_ = std::make_unique<backup::Run>(new DialogObserver(this, list_, nullptr, cancelQuestion));
  backup::Run* run = run_.get();
  const char mode = mode_;
  const int kind = kind_;
  const std::string company = companyName();
  const std::string dictionary = kind == 2 ? dest : std::string(prog_path);
  worker_ = QThread::create([this, run, mode, kind, archive, dest, company, dictionary] {
    auto start = std::chrono::steady_clock::now();
    int rc = 0;
    std::string inUse;
    if (mode == '1') {
      backup::ExtractOptions options;
      options.patterns = backup::StandardPatterns();
      options.companyCheck = kind != 1;
      options.currentCompany = company;
      CODE4 cb{};
      code4init(&cb, nullptr, kEngineVersion, kCode4Size);
      RunReindexProgress progress(run);
      rc = RestoreFolderArchive(*run, &cb, archive, dest, dictionary, options, &progress, &inUse);
      code4initUndo(&cb);
    } else if (mode == '2') {
      backup::ExtractOptions options;
      options.mode = backup::ExtractMode::Test;
      rc = backup::ExtractArchive(*run, archive, dest, options);
    } else if (mode == '3') {
      std::vector<backup::ListedEntry> entries;
      rc = backup::ListArchive(*run, archive, &entries);
      long n = 0;
      for (const auto& e : entries) {
        char line[160];
        std::snprintf(line, sizeof line, "%ld - %s ( %s )", ++n, e.header.name.c_str(),
                      sizeText(e.header.size).c_str());
        run->observer->Line(line);
      }
    } else {
      backup::VolumeHeader header;
      rc = backup::ReadVolumeHeader(archive, &header) == 0 ? 0 : -1;
      if (rc == 0) run->observer->Line(header.company + " #" + std::to_string(header.volume) +
                                       (header.status == 'Y' ? " (Y)" : ""));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QMetaObject::invokeMethod(this, [this, rc, inUse, seconds] { finishRun(rc, inUse, seconds); });
  });
  worker_->start();
}

void CRestoreDlg::finishRun(int rc, const std::string& inUse, double seconds) {
  worker_->wait();
  if (rc == tables::kReplaceInUse) ShowLibErrorBox(kLibMsgInUse, join(dest_, inUse).c_str());
  if (mode_ == '1') {
    if (rc == 0) WriteActivityLog(&qv, kMsgRestoreDone, dest_.c_str());
    // The company is opened again, restored or not, on this thread.
    if (kind_ == 0) ReloadCompany();
  } else if (mode_ == '2' && rc == 0) {
    WriteActivityLog(&qv, kMsgArchiveTested, dest_.c_str());
  }
  if (mode_ != '4') {
    std::string line = windowTitle().toStdString() + " " + run_->company + " ";
    bool ok = rc == 0 && !run_->stop;
    line += ok ? S(9231).toStdString() : S(9230).toStdString();
    list_->addItem(FromCp874(line));
    result_->setText(FromCp874(line) + "\n" + FromCp874(formatted({}, run_->files, run_->bytes, seconds)));
    cancel_->setVisible(!ok);
    cancel_->setEnabled(true);
    finish_->setVisible(ok);
    if (ok) {
      finish_->setDefault(true);
      finish_->setFocus();
    }
  } else {
    start_->setEnabled(true);
  }
  list_->scrollToBottom();
  busy_ = false;
  delete run_->observer;
  run_->observer = nullptr;
}

void CRestoreDlg::reject() {
  if (busy_) {
    cancel_->setEnabled(false);
    run_->cancelRequest = true;
    QTimer::singleShot(200, this, [this] { cancel_->setEnabled(true); });
    return;
  }
  QDialog::reject();
}

void CRestoreDlg::closeEvent(QCloseEvent* event) {
  if (busy_) {
    event->ignore();
    reject();
    return;
  }
  QDialog::closeEvent(event);
}

// --- commands ----------------------------------------------------------------

namespace {

std::string g_destination;
std::string g_fileName;

void backupCompany() {
  if (g_fileName.empty()) g_fileName = LoadResourceString(9200);
  CBackupDlg dlg(false, is_path, &g_destination, &g_fileName, S(9241), nullptr, nullptr, nullptr,
                 CMainFrame::Instance());
  dlg.exec();
}

void backupSecurity() {
  std::string dest = currentFolder(), name = LoadResourceString(9242);
  CBackupDlg dlg(false, sec_path, &dest, &name, S(9243), nullptr, nullptr, nullptr, CMainFrame::Instance());
  dlg.exec();
}

void restoreCompany(char mode) {
  std::string archive = mode == '1' ? std::string() : join(currentFolder(), LoadResourceString(9200));
  CRestoreDlg dlg(0, mode, archive, is_path, CMainFrame::Instance());
  dlg.exec();
}

void restoreSecurity() {
  CloseAllTables(&qv);
  CRestoreDlg dlg(2, '1', join(currentFolder(), LoadResourceString(9242)), sec_path, nullptr);
  dlg.exec();
}

}  // namespace

void RegisterBackupCommands() {
  RegisterCommandHandler(45044, backupCompany);
  RegisterCommandHandler(45367, backupSecurity);
  RegisterCommandHandler(45045, [] { restoreCompany('2'); });
  RegisterCommandHandler(45046, [] { restoreCompany('3'); });
  RegisterCommandHandler(45047, [] { restoreCompany('1'); });
  RegisterCommandHandler(45048, [] { restoreCompany('4'); });
  RegisterCommandHandler(45370, restoreSecurity);
}
