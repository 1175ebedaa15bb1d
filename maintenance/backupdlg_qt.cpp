#include "maintenance/backupdlg_qt.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/archive.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/tablereplace.h"
#include "engine/file4.h"
#include "engine/xbase.h"
#include "maintenance/backuppaths.h"
#include "maintenance/diskette_qt.h"
#include "maintenance/folderchooser_qt.h"
#include "maintenance/restore.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/modules.h"
#include "shell/msgbox_qt.h"

namespace {

constexpr int kMsgBackupStarted = 510;
constexpr int kMsgBackupDone = 515;
constexpr int kMsgBackupCancelled = 519;
constexpr int kMsgRestoreStarted = 520;
constexpr int kMsgRestoreDone = 525;
constexpr int kMsgArchiveTested = 529;
constexpr TypedMessage<0> kMsgSameDisk{689};
constexpr TypedMessage<1> kMsgBadFileName{27540};
constexpr TypedMessage<1> kMsgBadDestination{27550};
constexpr TypedMessage<1> kMsgCreateFolder{27560};
constexpr TypedMessage<1> kMsgNoDrive{27570};
constexpr TypedMessage<1> kMsgNotAFolder{27580};
constexpr TypedMessage<1> kMsgDisketteRoot{27590};
constexpr TypedMessage<2> kMsgConfirmBackup{27591};
constexpr TypedMessage<1> kMsgStartingArchive{9982};
constexpr TypedMessage<1> kMsgReplaceArchive{9983};
constexpr TypedMessage<1> kMsgStartingNotBackup{9995};
constexpr TypedMessage<0> kMsgNoFileName{27592};
constexpr TypedMessage<1> kMsgArchiveMissing{27593};
constexpr TypedMessage<0> kMsgStopBackup{27594};
constexpr TypedMessage<2> kMsgConfirmRestore{27608};
constexpr TypedMessage<2> kMsgConfirmTransfer{27616};
constexpr TypedMessage<2> kMsgConfirmSecurity{27617};
constexpr int kLibMsgInUse = 5015;

QString S(int id) { return FromCp874(LoadResourceString(id)); }

std::string join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string companyName() {
  const CompanyValues& c = Company();
  return SessionLanguage() == 'E' ? c.englishName : c.thaiName;
}

std::string otherCompanyName() {
  const CompanyValues& c = Company();
  return SessionLanguage() == 'E' ? c.thaiName : c.englishName;
}

// The names, Thai and English, of the company whose tables folder holds:
// the company in use, or the one its ISINFO names; none for a folder that
// holds no company.
std::vector<std::string> companyNamesOf(const std::string& folder) {
  if (SameExistingFile(folder, is_path)) return {Company().thaiName, Company().englishName};
  std::vector<std::string> names;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  cb.autoOpen = 0;
  cb.errOpen = 0;
  const std::string path = xb::resolvePath(join(folder, "ISINFO.DBF"));
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (DATA4* info = d4open(&cb, path.c_str()); info != nullptr) {
      if (d4top(info) == 0 && !d4eof(info)) {
        for (const char* field : {"THINAM", "ENGNAM"}) {
          FIELD4* f = d4field(info, field);
          if (f != nullptr) names.push_back(TrimmedRight(std::string(f4ptr(f), f4len(f))));
        }
      }
      d4close(info);
    }
  }
  code4initUndo(&cb);
  return names;
}

std::string sizeText(unsigned long long n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// A question whose default is Cancel: true on OK.
bool askCancelDefault(const MessageArgs& question) { return AskCancelDefaultWith(question); }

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
  DialogObserver(QObject* dialog, QListWidget* list, QProgressBar* bar, TypedMessage<0> cancelQuestion)
      : dialog_(dialog), list_(list), bar_(bar), cancelQuestion_(cancelQuestion) {}
  void Message(const MessageArgs& message) override {
    onDialogThread(dialog_, [&] { ShowErrorBoxWith(message); });
  }
  bool Ask(const MessageArgs& question) override {
    bool yes = false;
    onDialogThread(dialog_, [&] { yes = askCancelDefault(question); });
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
  void MessageLine(const MessageArgs& message) override { Line(MessageTextWith(message)); }
  void Progress(int percent) override {
    if (bar_ == nullptr) return;
    QProgressBar* bar = bar_;
    QMetaObject::invokeMethod(dialog_, [bar, percent] { bar->setValue(percent); });
  }
  bool ConfirmCancel() override {
    bool stop = false;
    onDialogThread(dialog_, [&] { stop = askCancelDefault(With(cancelQuestion_)); });
    return stop;
  }
  std::string VolumePath(int n, const std::string& first) override {
    return volumes ? volumes(n, first) : std::string();
  }

  // Where the volumes of a set on removable media come from or go to.
  std::function<std::string(int n, const std::string& first)> volumes;

 private:
  QObject* dialog_;
  QListWidget* list_;
  QProgressBar* bar_;
  TypedMessage<0> cancelQuestion_;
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

std::string fileNameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string driveText(char letter) { return std::string(1, static_cast<char>(std::toupper(letter))) + ":"; }

// The insert-medium question, OK the default: true on OK.
bool askMedium(const MessageArgs& prompt) { return AskOkDefaultWith(prompt); }

// The volumes of a backup set on the removable medium of letter: each asked
// for, checked and prepared on the dialog's thread while the worker waits.
// Empty when the user gave up (the run's stop flag is set).
class BackupMedia {
 public:
  BackupMedia(QObject* dialog, backup::Run* run, char letter, std::string fileName, void* hookData,
              BackupPrepareHook hook)
      : dialog_(dialog), run_(run), letter_(letter), fileName_(std::move(fileName)), hookData_(hookData),
        hook_(std::move(hook)), label_(NewSetLabel()) {}

  std::string Open(int n) {
    const std::string folder = DisketteFolder(letter_);
    const std::string path = folder + "/" + fileName_;
    const MessageArgs insert = With(kMsgInsertDisk, std::to_string(n), driveText(letter_));
    MessageArgs prompt = insert;
    for (;;) {
      if (run_->Cancelled()) return {};
      bool go = false;
      onDialogThread(dialog_, [&] { go = askMedium(prompt); });
      if (!go) {
        run_->stop = true;
        return {};
      }
      if (!IsDriveReady(letter_)) continue;
      if (DisketteLabel(letter_) == label_) {
        prompt = With(kMsgDiskInSet);
        continue;
      }
      int rc = prepare(folder, n, path);
      if (rc != 0) {
        prompt = With(rc == 19 ? kMsgWriteProtected : kMsgDiskNotCleared);
        continue;
      }
      if (int error = SetDisketteLabel(letter_, label_); error != 0) {
        onDialogThread(dialog_, [&] { ShowErrorBoxWith(With(kMsgLabelNotSet, std::to_string(error))); });
        prompt = insert;
        continue;
      }
      const uint64_t room = DisketteVolumeBytes(letter_);
      if (room <= static_cast<uint64_t>(backup::kVolumeHeaderSize)) {
        prompt = With(kMsgDiskFull);
        continue;
      }
      run_->volumeCap = room;
      char line[256];
      std::snprintf(line, sizeof line, LoadResourceString(9228).c_str(), n);
      run_->observer->Line((n == 1 ? LoadResourceString(9223) + " " : std::string()) + line);
      return path;
    }
  }

  static constexpr TypedMessage<2> kMsgInsertDisk{2728};
  static constexpr TypedMessage<0> kMsgWriteProtected{27604};
  static constexpr TypedMessage<0> kMsgDiskNotCleared{27605};
  static constexpr TypedMessage<0> kMsgDiskFull{27606};
  static constexpr TypedMessage<0> kMsgDiskInSet{27607};
  static constexpr TypedMessage<1> kMsgLabelNotSet{27618};

 private:
  // Earlier archives on the medium go; the first volume also gets what the
  // caller writes beside the archive.
  // Only files that begin with an archive's volume header are earlier
  // archives; anything else on the medium stays.
  int prepare(const std::string& folder, int n, const std::string& path) {
    for (const std::string& name : backup::PatternFiles(folder, {"BACKUP.*", "CONTROL.*", "CORVANE.*", fileName_})) {
      const std::string file = folder + "/" + name;
      backup::VolumeHeader header;
      if (backup::ReadVolumeHeader(file, &header) != 0) continue;
      ::chmod(file.c_str(), S_IRUSR | S_IWUSR);
      if (::unlink(file.c_str()) != 0) return errno == EROFS || errno == EACCES ? 19 : -1;
    }
    if (n <= 1 && hook_) return hook_(hookData_, path);
    return 0;
  }

  QObject* dialog_;
  backup::Run* run_;
  char letter_;
  std::string fileName_;
  void* hookData_;
  BackupPrepareHook hook_;
  std::string label_;
};

// The volumes of a set read from the removable medium of letter. Each is
// asked for and its header checked before the engine opens it, so that a
// wrong disk asks again instead of ending the run.
class RestoreMedia {
 public:
  RestoreMedia(QObject* dialog, backup::Run* run, char letter, std::string fileName)
      : dialog_(dialog), run_(run), letter_(letter), fileName_(std::move(fileName)) {}

  // n 0: any volume (the disk check). Empty when the user gave up.
  std::string Open(int n, backup::VolumeHeader* header = nullptr) {
    const std::string path = DisketteFolder(letter_) + "/" + fileName_;
    const MessageArgs first = n == 0 ? With(kMsgInsertFirst, driveText(letter_))
                                     : With(kMsgInsertDisk, std::to_string(n), driveText(letter_));
    MessageArgs prompt = first;
    std::string text;  // a why-not and its hint, instead of a numbered prompt
    for (;;) {
      if (run_->Cancelled()) return {};
      bool go = false;
      onDialogThread(dialog_, [&] { go = text.empty() ? askMedium(prompt) : AskText(text.c_str(), false, false) == 1; });
      if (!go) {
        run_->stop = true;
        return {};
      }
      text.clear();
      prompt = first;
      if (!IsDriveReady(letter_)) continue;
      if (n > 1 && !label_.empty() && DisketteLabel(letter_) != label_) {
        prompt = With(kMsgOtherSet, MessageTextWith(first), std::to_string(n));
        continue;
      }
      backup::VolumeHeader h;
      TypedMessage<1> why = backup::ReadVolumeHeader(path, &h);
      if (why == 0 && n > 0 && h.status == 'C') why = backup::kMsgCancelledArchive;
      if (why == 0 && n > 0 && h.volume != n) why = backup::kMsgWrongVolume;
      if (why != 0) {
        text = MessageTextWith(With(why, why == backup::kMsgWrongVolume ? std::to_string(h.volume) : path)) + "\n" +
               MessageTextWith(n == 0 ? With(kMsgAgainFirst) : With(kMsgAgain, std::to_string(n)));
        continue;
      }
      if (n == 1) {
        const std::string label = DisketteLabel(letter_);
        if (label.rfind("DIZIR_", 0) == 0) label_ = label;
      }
      if (header != nullptr) *header = h;
      return path;
    }
  }

  static constexpr TypedMessage<1> kMsgInsertFirst{27599};
  static constexpr TypedMessage<2> kMsgInsertDisk{2728};
  static constexpr TypedMessage<2> kMsgOtherSet{27600};
  static constexpr TypedMessage<1> kMsgAgain{27610};
  static constexpr TypedMessage<0> kMsgAgainFirst{27615};

 private:
  QObject* dialog_;
  backup::Run* run_;
  char letter_;
  std::string fileName_;
  std::string label_;
};

// The disk check's lines: the volume and company, when it was written, and
// whether it ends its set.
// When a volume was written, as its header says: "DD/MM/CCYY" and the
// hours, minutes and seconds, two digits each.
struct VolumeTime {
  explicit VolumeTime(const backup::VolumeHeader& header) {
    const time_t when = static_cast<time_t>(header.time);
    struct tm t{};
    localtime_r(&when, &t);
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    std::snprintf(hours, sizeof hours, "%02d", t.tm_hour);
    std::snprintf(minutes, sizeof minutes, "%02d", t.tm_min);
    std::snprintf(seconds, sizeof seconds, "%02d", t.tm_sec);
  }
  std::string clock() const { return std::string(hours) + ":" + minutes + ":" + seconds; }
  char date[16], hours[4], minutes[4], seconds[4];
};

constexpr TypedMessage<2> kMsgDiskOf{2734};
constexpr TypedMessage<4> kMsgDiskWritten{2742};
constexpr TypedMessage<0> kMsgDiskLast{2743};

void describeVolume(backup::Run& run, const backup::VolumeHeader& header) {
  run.observer->Line(MessageTextWith(With(kMsgDiskOf, std::to_string(header.volume), header.company)));
  const VolumeTime when(header);
  run.observer->Line(MessageTextWith(With(kMsgDiskWritten, when.date, when.hours, when.minutes, when.seconds)));
  if (header.status == 'Y') run.observer->Line(MessageTextWith(With(kMsgDiskLast)));
}

// A folder of the run's own in the temporary folder, so that no other file
// there is touched: its path, or empty (the run failed with 2712).
std::string makeWorkFolder(backup::Run& run) {
  const char* t = std::getenv("TMPDIR");
  struct stat st{};
  const std::string temp = t != nullptr && *t != 0 && ::stat(t, &st) == 0 && S_ISDIR(st.st_mode) ? t : "/tmp";
  std::string work = temp + "/QVDSKXXXXXX";
  std::vector<char> pattern(work.begin(), work.end());
  pattern.push_back('\0');
  if (::mkdtemp(pattern.data()) == nullptr) {
    run.Fail(backup::kMsgCannotCreate, work);
    return {};
  }
  return pattern.data();
}

// The work folder and what it holds go.
void removeWorkFolder(const std::string& work) {
  if (work.empty()) return;
  for (const std::string& name : backup::PatternFiles(work, {"*"})) ::unlink((work + "/" + name).c_str());
  ::rmdir(work.c_str());
}

}  // namespace

const char* CBackupDlg::kDoneProperty = "backupDescriptionPath";

// --- both dialogs ------------------------------------------------------------

CArchiveDlg::CArchiveDlg(QWidget* parent) : QDialog(parent) {}

CArchiveDlg::~CArchiveDlg() = default;

void CArchiveDlg::reject() {
  if (busy_) {
    // The worker asks at its next check point.
    cancel_->setEnabled(false);
    run_->cancelRequest = true;
    QTimer::singleShot(200, this, [this] { cancel_->setEnabled(true); });
    return;
  }
  QDialog::reject();
}

void CArchiveDlg::closeEvent(QCloseEvent* event) {
  if (busy_) {
    event->ignore();
    reject();
    return;
  }
  QDialog::closeEvent(event);
}

void CArchiveDlg::beginRun() {
  busy_ = true;
  // The hourglass while the worker runs, the arrow over Cancel.
  setCursor(Qt::WaitCursor);
  cancel_->setCursor(Qt::ArrowCursor);
}

void CArchiveDlg::endRun() {
  busy_ = false;
  unsetCursor();
  delete run_->observer;
  run_->observer = nullptr;
}

// --- backup ------------------------------------------------------------------

CBackupDlg::CBackupDlg(bool automatic, const std::string& sourceFolder, std::string* destination,
                       std::string* fileName, const QString& title, void* hookData, BackupPrepareHook hook,
                       QObject* owner, QWidget* parent)
    : CArchiveDlg(parent),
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
  browse_->setObjectName("browse");
  grid->addWidget(fileName_, 2, 0, 1, 3);
  grid->addWidget(destination_, 3, 0, 1, 2);
  grid->addWidget(browse_, 3, 2);
  driveA_ = new QRadioButton("A:");
  driveA_->setObjectName("driveA");
  driveA_->setAutoExclusive(false);
  disks_ = new QLabel("0");
  disks_->setObjectName("disks");
  auto* drive = new QHBoxLayout;
  drive->addWidget(driveA_);
  drive->addStretch();
  drive->addWidget(disks_);
  grid->addLayout(drive, 9, 0, 1, 3);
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
    if (!start.endsWith('/')) start += '/';
    CFolderChooser chooser(S(9201), S(9202), start, this);
    if (chooser.DoModal() == 1) destination_->setText(chooser.Path());
  });
  connect(destination_, &QLineEdit::textChanged, this, [this] { refreshDisks(); });
  connect(driveA_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) {
      keptDestination_ = destination_->text();
      destination_->setText("A:\\");
    } else {
      destination_->setText(keptDestination_);
    }
    destination_->setReadOnly(on);
    browse_->setEnabled(!on);
    refreshDisks();
  });

  // The files the backup takes, and their total.
  long count = 0;
  for (const std::string& name : backup::PatternFiles(source_, backup::StandardPatterns())) {
    std::string path = join(source_, name);
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) totalBytes_ += static_cast<unsigned long long>(st.st_size);
    // The real path: names differ by case on this system.
    QString line = " " + FromCp874(path);
    list_->addItem(line);
    ++count;
  }
  fileCount_ = count;
  refreshDisks();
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

void CBackupDlg::refreshDisks() {
  const bool diskette = IsDisketteDrive(destination_->text().toStdString());
  disks_->setText(QString::number(diskette ? static_cast<long long>(totalBytes_ / 6000000 + 1) : 0));
}

void CBackupDlg::OnProceed() {
  if (busy_ || started_) return;
  std::string name = fileName_->text().toStdString(), dest = destination_->text().toStdString();
  if (name.empty() || dest.empty()) return;
  if (!IsValidFileName(name)) {
    ShowErrorBoxWith(With(kMsgBadFileName, name));
    return;
  }
  name = ArchiveFileName(name);
  fileName_->setText(QString::fromStdString(name));
  const bool diskette = IsDisketteDrive(dest);
  std::string full;
  if (!CheckArchivePath(dest, &full)) {
    if (diskette && DisketteFolder(dest[0]).empty())
      ShowErrorBoxWith(With(kMsgNoDrive, driveText(dest[0])));
    else
      ShowErrorBoxWith(With(kMsgBadDestination, dest));
    return;
  }
  if (diskette) {
    // An archive on removable media starts at the medium's root.
    const std::string root = driveText(dest[0]) + "\\";
    if (full != DisketteFolder(dest[0]) && full != DisketteFolder(dest[0]) + "/") {
      destination_->setText(QString::fromStdString(root));
      if (!automatic_ && !askCancelDefault(With(kMsgDisketteRoot, root))) {
        destination_->selectAll();
        destination_->setFocus();
        return;
      }
    }
    dest = root;
  } else {
    dest = full;
    // A backup on the disk that holds the data is lost with that disk.
    if (!automatic_ && sameFileSystem(dest, source_) && !askCancelDefault(With(kMsgSameDisk))) {
      destination_->setFocus();
      return;
    }
    int check = CheckOrCreateFolder(dest, false);
    if (check == -1) {
      if (automatic_ || askCancelDefault(With(kMsgCreateFolder, dest))) check = CheckOrCreateFolder(dest, true);
      if (check != 0) {
        if (!automatic_) ShowErrorBoxWith(With(kMsgBadDestination, dest));
        return;
      }
    } else if (check > 0) {
      ShowErrorBoxWith(With(kMsgNotAFolder, dest.substr(0, static_cast<size_t>(check))));
      return;
    }
  }
  archivePath_ = diskette ? dest + name : join(dest, name);
  if (!diskette) {
    // New companies are made from the installation's starting archive.
    if (SameExistingFile(archivePath_, join(prog_path, LoadResourceString(9200)))) {
      ShowErrorBoxWith(With(kMsgStartingArchive, archivePath_));
      fileName_->selectAll();
      fileName_->setFocus();
      return;
    }
    struct stat st{};
    if (!automatic_ && ::stat(archivePath_.c_str(), &st) == 0 && !askCancelDefault(With(kMsgReplaceArchive, archivePath_))) {
      fileName_->selectAll();
      fileName_->setFocus();
      return;
    }
  }
  if (!automatic_ && !askCancelDefault(With(kMsgConfirmBackup, source_, archivePath_))) return;
  if (destinationOut_ != nullptr) *destinationOut_ = diskette ? keptDestination_.toStdString() : dest;
  if (fileNameOut_ != nullptr) *fileNameOut_ = name;

  started_ = true;
  beginRun();
  proceed_->hide();
  proceed_->setEnabled(false);
  driveA_->setEnabled(false);
  fileName_->setReadOnly(true);
  destination_->setReadOnly(true);
  browse_->setEnabled(false);
  progress_->show();
  bytes_->show();
  cancel_->setDefault(true);
  cancel_->setFocus();

  // The tables of the global database object are closed so the files on
  // disk are complete; the backup reads them denying writes to others.
  WriteActivityLog(&qv, kMsgBackupStarted, companyName().c_str(), archivePath_.c_str());
  // Closed after the log entry, which opens the log table of the security
  // folder: a security backup reads it too.
  CloseAllTables(&qv);
  auto* observer = new DialogObserver(this, list_, progress_, kMsgStopBackup);
  run_ = std::make_unique<backup::Run>(observer);
  run_->company = companyName();
  run_->otherCompany = otherCompanyName();
  run_->totalBytes = totalBytes_;
  if (diskette)
    runDiskette(dest[0], name);
  else
    runFolder(join(dest, name));
}

void CBackupDlg::runFolder(const std::string& archive) {
  status_->setText(S(9220));
  char line[256];
  std::snprintf(line, sizeof line, LoadResourceString(9229).c_str(), companyName().c_str());
  list_->addItem(FromCp874(line));
  const std::string source = source_;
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

// Two phases: the whole archive compressed into a work copy in the
// temporary folder, then that copy stored, as it is, over as many media as
// it takes, each asked for in turn.
void CBackupDlg::runDiskette(char letter, const std::string& fileName) {
  status_->setText(S(9205));
  char line[256];
  std::snprintf(line, sizeof line, LoadResourceString(9204).c_str(), companyName().c_str());
  list_->addItem(FromCp874(line));
  const std::string source = source_;
  backup::Run* run = run_.get();
  auto media = std::make_shared<BackupMedia>(this, run, letter, fileName, hookData_, hook_);
  static_cast<DialogObserver*>(run->observer)->volumes = [media](int n, const std::string&) {
    return media->Open(n);
  };
  worker_ = QThread::create([this, run, media, source, fileName] {
    auto start = std::chrono::steady_clock::now();
    const std::string work = makeWorkFolder(*run);
    const std::string workCopy = work + "/" + fileName;
    int rc = work.empty() ? -1 : 0;
    long files = 0;
    uint64_t bytes = 0;
    if (rc == 0) rc = backup::WriteArchive(*run, true, workCopy, source, backup::StandardPatterns());
    if (rc == 0) {
      files = run->files;
      bytes = run->bytes;
      run->observer->Line(LoadResourceString(9206));
      struct stat st{};
      run->totalBytes = ::stat(workCopy.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
      run->observer->Progress(0);
      QMetaObject::invokeMethod(this, [this] { status_->setText(S(9220)); });
      const std::string first = media->Open(1);
      rc = first.empty() ? -1 : backup::WriteArchive(*run, false, first, work, {fileName});
    }
    removeWorkFolder(work);
    if (rc == 0) {
      // The report counts the company's files, not the work copy.
      run->files = files;
      run->bytes = bytes;
    }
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
    // Test, Check and Restore propose what the company's last backup wrote.
    if (source_ == std::string(is_path)) RememberLastBackup(sec_path, archivePath_);
  }
  status_->setText(QString::fromStdString(line));
  bytes_->clear();
  list_->addItem(QString::fromStdString(line));
  list_->scrollToBottom();
  endRun();
}

void CBackupDlg::OnDone() {
  if (owner_ != nullptr && fileNameOut_ != nullptr && destinationOut_ != nullptr)
    owner_->setProperty(kDoneProperty, FromCp874(DescriptionPath(*destinationOut_, *fileNameOut_)));
  accept();
}


// --- restore -----------------------------------------------------------------

CRestoreDlg::CRestoreDlg(int kind, char mode, const std::string& archivePath, const std::string& destFolder,
                         QWidget* parent)
    : CArchiveDlg(parent), kind_(kind), mode_(mode), dest_(destFolder) {
  setObjectName("CRestoreDlg");
  const int title = kind == 2 ? 9245 : kind == 1 ? 9239 : mode == '1' ? 9226 : mode == '2' ? 9224 : mode == '3' ? 9225 : 9216;
  const int startText = mode == '1' ? 9214 : mode == '2' ? 9218 : mode == '3' ? 9215 : 9217;
  setWindowTitle(S(title));
  auto* grid = new QGridLayout(this);
  auto* archiveLabel = new QLabel(kind == 2 ? S(9244) : kind == 1 ? S(9238) : S(9101));
  grid->addWidget(archiveLabel, 0, 0);
  archive_ = new QLineEdit(FromCp874(archivePath));
  archiveLabel->setBuddy(archive_);
  archive_->setObjectName("archive");
  archive_->setReadOnly(kind != 0);
  auto* browse = new QPushButton("...");
  browse->setObjectName("browse");
  browse->setVisible(kind != 1);
  // The focus passes "..." on its way from a proposed archive: Enter there
  // starts the dialog's work, as it does everywhere else in it.
  browse->setAutoDefault(false);
  grid->addWidget(archive_, 0, 1);
  grid->addWidget(browse, 0, 2);
  destination_ = new QLineEdit(FromCp874(destFolder));
  destination_->setObjectName("destination");
  destination_->setEnabled(mode == '1');
  auto* destinationLabel = new QLabel(S(9126));
  destinationLabel->setBuddy(destination_);
  destinationLabel->setEnabled(mode == '1');
  grid->addWidget(destinationLabel, 1, 0);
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
    const QString current = archive_->text();
    QString chosen = ChooseRestoreFile(this, QFileInfo::exists(current) ? current : QString());
    if (!chosen.isEmpty()) {
      archive_->setText(chosen);
      archiveChosen_ = true;
    }
  });
  connect(archive_, &QLineEdit::textEdited, this, [this] { archiveChosen_ = true; });
}

CRestoreDlg::~CRestoreDlg() {
  if (worker_ != nullptr) {
    worker_->wait();
    delete worker_;
  }
}

void CRestoreDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on its owner, a little up, so the boxes it asks leave it seen.
  if (QWidget* owner = parentWidget()) {
    const QPoint centre = owner->geometry().center();
    move(centre.x() - width() / 2, centre.y() - height() / 2 - 50);
  }
  if (mode_ == '1') {
    archive_->setFocus();
    archive_->selectAll();
  } else {
    // The archive is already named: the focus moves on from it.
    QTimer::singleShot(0, this, [this] { focusNextChild(); });
  }
}

void CRestoreDlg::OnStart() {
  if (busy_) return;
  std::string archive = archive_->text().toStdString(), dest = destination_->text().toStdString();
  if ((mode_ == '1' || mode_ == '2') && (archive.empty() || dest.empty())) return;
  size_t slash = archive.find_last_of('/');
  if (archive.empty() || slash + 1 == archive.size()) {
    ShowErrorBoxWith(With(kMsgNoFileName));
    archive_->setFocus();
    return;
  }
  const bool diskette = IsDisketteDrive(archive);
  char letter = 0;
  if (diskette) {
    // Only the file's name counts: a set lies at the medium's root.
    letter = archive[0];
    std::string name = archive.substr(2);
    size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    if (name.empty()) {
      ShowErrorBoxWith(With(kMsgNoFileName));
      archive_->setFocus();
      return;
    }
    if (DisketteFolder(letter).empty()) {
      ShowErrorBoxWith(With(kMsgNoDrive, driveText(letter)));
      return;
    }
    archive = name;
  } else {
    if (archive[0] != '/') archive = join(currentFolder(), archive);
    struct stat st{};
    if (::stat(archive.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
      ShowErrorBoxWith(With(kMsgArchiveMissing, archive));
      return;
    }
  }
  // The installation's starting archive holds the sample company, not a
  // backup: it replaces a company's data only when the clerk named it.
  if (mode_ == '1' && kind_ == 0 && !archiveChosen_ && !diskette &&
      SameExistingFile(archive, join(prog_path, LoadResourceString(9200)))) {
    ShowErrorBoxWith(With(kMsgStartingNotBackup, archive));
    archive_->selectAll();
    archive_->setFocus();
    return;
  }
  if (mode_ == '1') {
    const TypedMessage<2> question = kind_ == 0 ? kMsgConfirmRestore : kind_ == 1 ? kMsgConfirmTransfer : kMsgConfirmSecurity;
    if (!askCancelDefault(With(question, archive, dest))) return;
  }
  list_->clear();
  if (mode_ != '4') {
    start_->hide();
    start_->setEnabled(false);
  }
  cancel_->setDefault(true);
  cancel_->setFocus();
  beginRun();
  // Our own tables are closed, so the swap can have them all.
  if (mode_ == '1') CloseAllTables(&qv);

  const TypedMessage<0> cancelQuestion{mode_ == '1' ? 27595 : mode_ == '2' ? 27596 : mode_ == '3' ? 27597 : 27598};
  run_ = std::make_unique<backup::Run>(new DialogObserver(this, list_, nullptr, cancelQuestion));
  backup::Run* run = run_.get();
  const char mode = mode_;
  const int kind = kind_;
  const bool companyCheck = companyCheck_ && kind != 1;
  // The restore goes where the clerk typed: the log, the boxes and the
  // company question name that folder.
  if (mode_ == '1') {
    if (dest[0] != '/') dest = join(currentFolder(), dest);
    dest_ = dest;
  }
  // The security folder belongs to every company: its archive is compared
  // with the company in use.
  const std::vector<std::string> company = mode_ != '1' ? std::vector<std::string>{}
                                           : kind_ == 2   ? std::vector<std::string>{Company().thaiName, Company().englishName}
                                                          : companyNamesOf(dest);
  const std::string dictionary = kind == 2 ? dest : std::string(prog_path);
  std::shared_ptr<RestoreMedia> media;
  if (diskette) {
    media = std::make_shared<RestoreMedia>(this, run, letter, archive);
    static_cast<DialogObserver*>(run->observer)->volumes = [media](int n, const std::string&) {
      return media->Open(n);
    };
  }
  worker_ = QThread::create([this, run, mode, kind, companyCheck, archiveGiven = archive, dest, company, dictionary,
                             media] {
    auto start = std::chrono::steady_clock::now();
    int rc = 0;
    std::string inUse;
    std::string archive = archiveGiven;
    std::string work;
    if (media && mode == '4') {
      backup::VolumeHeader header;
      rc = media->Open(0, &header).empty() ? -1 : 0;
      if (rc == 0) describeVolume(*run, header);
    } else if (media) {
      // The set holds one entry, the compressed archive the backup made
      // first: it comes back into a work folder and the run goes on there.
      const std::string first = media->Open(1);
      rc = first.empty() ? -1 : 0;
      if (rc == 0) {
        work = makeWorkFolder(*run);
        if (work.empty()) rc = -1;
      }
      if (rc == 0) {
        backup::ExtractOptions options;
        options.companyCheck = mode == '1' && companyCheck;
        options.currentCompany = company;
        rc = backup::ExtractArchive(*run, first, work, options);
        const std::vector<std::string> copies = backup::PatternFiles(work, {"*"});
        if (rc == 0 && copies.size() != 1) rc = -1;
        if (rc == 0) archive = work + "/" + copies.front();
        run->files = 0;
        run->bytes = 0;
      }
    }
    if (rc != 0 || (media && mode == '4')) {
      // Nothing more to do.
    } else if (mode == '1') {
      backup::ExtractOptions options;
      options.patterns = backup::StandardPatterns();
      options.companyCheck = companyCheck && !media;
      options.currentCompany = company;
      CODE4 cb{};
      code4init(&cb, nullptr, kEngineVersion, kCode4Size);
      RunReindexProgress progress(run);
      logRestoreStart(archive);
      rc = RestoreFolderArchive(*run, &cb, archive, dest, dictionary, options, &progress, &inUse, kind != 1);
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
      const TypedMessage<1> why = backup::ReadVolumeHeader(archive, &header);
      rc = why == 0 ? 0 : -1;
      if (rc == 0)
        describeVolume(*run, header);
      else
        run->Fail(why, archive);
    }
    removeWorkFolder(work);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QMetaObject::invokeMethod(this, [this, rc, inUse, seconds] { finishRun(rc, inUse, seconds); });
  });
  worker_->start();
}

// The activity log says which backup a restore starts from: its date, time
// and company, as its first volume's header gives them.
void CRestoreDlg::logRestoreStart(const std::string& firstVolume) {
  backup::VolumeHeader header;
  if (backup::ReadVolumeHeader(firstVolume, &header) != 0) return;  // the restore itself reports it
  const VolumeTime when(header);
  const std::string clock = when.clock();
  const std::string company = header.company;
  const int kind = kind_;
  onDialogThread(this, [&] {
    WriteActivityLog(&qv, kMsgRestoreStarted, when.date, clock.c_str(), company.c_str());
    // The log of a security restore lives in the folder being replaced.
    if (kind == 2) CloseAllTables(&qv);
  });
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
    bool ok = rc == 0 && !run_->stop;
    const QString line = windowTitle() + " " + FromCp874(run_->company) + " " + (ok ? S(9231) : S(9230));
    list_->addItem(line);
    result_->setText(line + "\n" + FromCp874(formatted({}, run_->files, run_->bytes, seconds)));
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
  endRun();
}


// --- commands ----------------------------------------------------------------

namespace {

std::string g_destination;

// The activity log's entries of a dialog carry the module of the command
// that opened it, for as long as the dialog lives.
class DialogModule {
 public:
  explicit DialogModule(unsigned command) : kept_(qv.moduleCode) {
    if (const ModuleRecord* row = FindModuleByCommand(command)) qv.moduleCode = row->code;
  }
  ~DialogModule() { qv.moduleCode = kept_; }
  DialogModule(const DialogModule&) = delete;
  DialogModule& operator=(const DialogModule&) = delete;

 private:
  const char* kept_;
};

void backupCompany() {
  DialogModule module(45044);
  // Each backup proposes a file of its own, named by the company and the
  // day; the folder chosen last is offered again.
  std::string fileName = ProposedArchiveName(is_path, std::time(nullptr));
  CBackupDlg dlg(false, is_path, &g_destination, &fileName, S(9241), nullptr, nullptr, nullptr,
                 CMainFrame::Instance());
  dlg.exec();
}

void backupSecurity() {
  DialogModule module(45367);
  std::string dest = currentFolder(), name = LoadResourceString(9242);
  CBackupDlg dlg(false, sec_path, &dest, &name, S(9243), nullptr, nullptr, nullptr, CMainFrame::Instance());
  dlg.exec();
}

void restoreCompany(char mode) {
  DialogModule module(mode == '1' ? 45047u : mode == '2' ? 45048u : mode == '3' ? 45046u : 45045u);
  // The archive the last backup wrote; never the starting archive, which
  // holds the sample company and no backup.
  std::string archive = LastBackup(sec_path);
  if (!archive.empty() && !IsDisketteDrive(archive) && SameExistingFile(archive, join(prog_path, LoadResourceString(9200))))
    archive.clear();
  CRestoreDlg dlg(0, mode, archive, is_path, CMainFrame::Instance());
  dlg.exec();
}

void restoreSecurity() {
  DialogModule module(45370);
  CloseAllTables(&qv);
  CRestoreDlg dlg(2, '1', join(currentFolder(), LoadResourceString(9242)), sec_path, nullptr);
  dlg.exec();
}

}  // namespace

bool RestoreNewCompany(const std::string& archive, const std::string& folder) {
  DialogModule module(45047);
  const std::string kept = is_path;
  std::snprintf(is_path, kPathSize, "%s", folder.c_str());
  bool done = false;
  {
    CRestoreDlg dlg(0, '1', archive, folder, CMainFrame::Instance());
    // The folder is a new company's, or one whose company the user has just
    // typed YES to replace: its data come from another company's archive or
    // the sample's by choice, and the company in use, which question 2739
    // would name, is not the one being filled.
    dlg.SetCompanyCheck(false);
    // The company's creation named its source.
    dlg.SetArchiveChosen();
    // Finish is offered only after a restore that completed.
    done = dlg.exec() == QDialog::Accepted;
  }
  std::snprintf(is_path, kPathSize, "%s", kept.c_str());
  // The dialog opened the new folder's company; without it, the old one
  // goes on.
  if (!done) ReloadCompany();
  return done;
}

void RegisterBackupCommands() {
  RegisterCommandHandler(45044, backupCompany);
  RegisterCommandHandler(45367, backupSecurity);
  // 45048 "Test Backup Data" tests every member; 45045 "Check Backup Disk"
  // reads a disk's header.
  RegisterCommandHandler(45045, [] { restoreCompany('4'); });
  RegisterCommandHandler(45046, [] { restoreCompany('3'); });
  RegisterCommandHandler(45047, [] { restoreCompany('1'); });
  RegisterCommandHandler(45048, [] { restoreCompany('2'); });
  RegisterCommandHandler(45370, restoreSecurity);
}
