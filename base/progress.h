// Progress of long operations that run on the user-interface thread: the
// progress dialog with its Cancel button, the progress panel of a form, and
// the pump that lets waiting events run between steps. The rules live here;
// the widgets (progress_qt.h) only show them.
#pragma once

#include <string>

// Process-wide cancel flag: set when the user confirms Cancel in a progress
// dialog, cleared by whoever starts a long operation.
int ProgressCancelFlag();
void SetProgressCancelFlag(int value);

// Runs every event waiting for the thread, then returns. The widget layer
// installs the real pump; without one nothing happens.
using MessagePump = void (*)();
void SetMessagePump(MessagePump pump);
void PumpMessages();

// Caption of a progress dialog: its string (0 means 1) in the active
// resources; "Reindex..." for 1 when they have none.
std::string ProgressCaption(int captionId);

// What the progress dialog shows.
class ProgressDialogView {
 public:
  virtual ~ProgressDialogView() = default;
  virtual void setCaption(const std::string& text) = 0;
  virtual void setBarRange(long lower, long upper) = 0;
  virtual void setBarPos(long pos) = 0;
  virtual void setStatusText(const std::string& text) = 0;
  virtual void setCancelText(const std::string& text) = 0;
  // "Are you sure you want to Cancel?" with Yes and No: true on Yes.
  virtual bool confirmCancel() = 0;
};

class ProgressDialogLogic {
 public:
  explicit ProgressDialogLogic(int captionId = 0);

  // The window opened (view set) or went (null).
  void Open(ProgressDialogView* view);
  void Close() { view_ = nullptr; }

  void SetStatus(const char* text);
  void SetRange(long lower, long upper);
  void SetPos(long pos);
  void OnCancel();
  // 1 when the user confirmed Cancel since the last check or the
  // process-wide flag is set; pumps events first.
  int CheckCancelButton();

  int captionId() const { return captionId_; }
  long lower() const { return lower_; }
  long upper() const { return upper_; }
  int step() const { return step_; }
  long pos() const { return pos_; }
  bool cancelled() const { return cancelled_; }

 private:
  int captionId_;
  long lower_ = 0;
  long upper_ = 100;
  int step_ = 10;
  long pos_ = 0;
  bool cancelled_ = false;
  ProgressDialogView* view_ = nullptr;
};

// The three controls of a form's progress display.
class ProgressPanelView {
 public:
  virtual ~ProgressPanelView() = default;
  virtual bool hasBar() const = 0;
  virtual void setBarRange(long lower, long upper) = 0;
  virtual void setBarPos(long pos) = 0;
  // line 0: the first text, 1: the second; a missing control is skipped.
  virtual void setLineText(int line, const std::string& text) = 0;
};

class ProgressPanelLogic {
 public:
  explicit ProgressPanelLogic(ProgressPanelView* view) : view_(view) {}

  void Start(long lower, long upper);
  void SetText(const char* text);
  void SetDetail(const char* text);
  void SetPos(long pos);
  void Finish();
  void StepIt();
  int Pump();

  long lower() const { return lower_; }
  long upper() const { return upper_; }
  long pos() const { return pos_; }

 private:
  bool active() const { return view_ && view_->hasBar(); }
  void setLine(int line, const char* text);

  ProgressPanelView* view_;
  long lower_ = 0;
  long upper_ = 100;
  int step_ = 1;
  long pos_ = 0;
};
