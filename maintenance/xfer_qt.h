// The branch transfer's four modules: the configurations (45444), the
// export "To Diskette" (45441), the merge "From Diskette to Merge Current
// Data" (45442) and the recalculation after a merge (45443). The export
// and the merge run on a worker that stops at its check points when the
// user asks, and waits there for the answer.
#pragma once

#include <QPointer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "forms/moduleframe_qt.h"
#include "maintenance/xferrecalc.h"
#include "shell/progress_qt.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

constexpr int kCmdTransferExport = 45441;
constexpr int kCmdTransferMerge = 45442;
constexpr int kCmdTransferConfig = 45444;

// What the form and its worker share: the pause request, the paused and
// cancel flags, and the questions asked on the form's thread.
class TransferWorkerLink : public TransferHost {
 public:
  TransferWorkerLink(QObject* form, QLabel* status, QProgressBar* bar);
  int PauseCheck() override;
  void SetStatus(const std::string& text) override;
  void Step() override;
  int AskReplace(int defaultChoice, const std::string& text) override;
  void Message(const MessageArgs& message) override;

  // The form's side. RequestPause: at the next check point the worker
  // tells the form (the question) and waits. Answer: Yes cancels.
  void RequestPause();
  void WaitPaused();
  void Resume(bool cancel);
  bool Cancelled() const { return cancel_; }

  // Called on the form's thread when the worker has stopped at a check.
  std::function<void()> onPaused;

 private:
  QObject* form_;
  QPointer<QLabel> status_;
  QPointer<QProgressBar> bar_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int request_ = 0;
  bool paused_ = false, resumed_ = false, cancel_ = false;
};

// What the export and merge forms share: the module's rights and tables,
// the configuration shown in the parameter record, the worker.
class CTransferForm : public CDataForm {
  Q_OBJECT
 public:
  explicit CTransferForm(QWidget* parent = nullptr) : CDataForm(parent) {}
  ~CTransferForm() override;
  bool IsRunning() const { return running_; }
  const TransferCommands& Commands() const { return commands_; }

 protected:
  // Rights of command, company data, ISFLD, the screen: false closes.
  bool OpenModule(int command, int dialog, const char* screen);
  // The configuration of name: record blanked, command file read, the
  // file read and applied, the record kept. False when it cannot be read.
  bool LoadConfig(const std::string& path);
  void FillConfigList();
  void Stop();
  void OnPaused();
  int CanClose() override;
  // The worker ended (the form's thread).
  virtual void WorkerDone() = 0;
  void StartWorker(std::function<void()> work);
  void SetRunning(bool running);

  TransferCommands commands_;
  QComboBox* combo_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* stop_ = nullptr;
  std::unique_ptr<TransferWorkerLink> link_;
  QThread* worker_ = nullptr;
  bool running_ = false;
  bool closeWhenDone_ = false;
  std::string work_;
};

class CXCfgForm : public CDataForm {
  Q_OBJECT
 public:
  explicit CXCfgForm(QWidget* parent = nullptr) : CDataForm(parent) {}
  bool InitialUpdate();
  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;
  void OnEsc() override;
  QComboBox* NameBox() const { return combo_; }

 private:
  int Save();
  void Load(const std::string& name);
  void Refill(const std::string& select);

  TransferCommands commands_;
  QComboBox* combo_ = nullptr;
  std::string remembered_;
};

class CXBR2DForm : public CTransferForm {
  Q_OBJECT
 public:
  explicit CXBR2DForm(QWidget* parent = nullptr) : CTransferForm(parent) {}
  bool InitialUpdate();
  void Start();
  // The archive packed last ("" when none).
  const std::string& LastArchive() const { return archive_; }

 protected:
  void WorkerDone() override;

 private:
  int exportResult_ = -1;
  std::string archive_;
  std::string configName_;
};

class CXD2BForm : public CTransferForm {
  Q_OBJECT
 public:
  explicit CXD2BForm(QWidget* parent = nullptr) : CTransferForm(parent) {}
  bool InitialUpdate();
  // The description file chosen, loaded and shown: false closes.
  bool LoadDescription(const std::string& path);
  void Start();
  const std::string& ResultText() const { return result_; }

 protected:
  void WorkerDone() override;

 private:
  std::string description_;
  std::string result_;
  int mergeResult_ = -1;
  bool merged_ = false;
  QProgressBar* bar_ = nullptr;
};

class CxcalForm : public CDataForm, public TransferRecalcHost {
  Q_OBJECT
 public:
  explicit CxcalForm(QWidget* parent = nullptr) : CDataForm(parent) {}
  bool InitialUpdate();
  void Run();
  void SetStatus(const char* text) override;

 private:
  CProgressPanel panel_;
  QLabel* statusLine_ = nullptr;
  bool ran_ = false;
};

template <class FormT>
class CTransferFrame : public CModuleFrame {
 public:
  CTransferFrame(const int* tools, int count, bool centred, QWidget* parent = nullptr) : CModuleFrame(parent) {
    form_ = new FormT;
    Create(form_, tools, count);
    form_->InitialUpdate();
    if (centred) SetCentredOnFirstShow();
  }
  FormT* TransferForm() const { return form_; }

 private:
  FormT* form_ = nullptr;
};

// The file the merge asks for (CRestFileDlg with strings 6000 and 6001).
// A test seam replaces it; unset, the file dialog asks.
using TransferFileChooser = std::function<std::string(QWidget* owner)>;
void SetTransferFileChooser(TransferFileChooser chooser);

void RegisterTransferFrames();
