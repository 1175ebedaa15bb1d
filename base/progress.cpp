// Rules of the progress dialog and the progress panel, and the event pump.
#include "base/progress.h"

#include "base/resources.h"

namespace {

int g_cancelFlag = 0;
MessagePump g_pump = nullptr;

// A bar never shows a position outside its range.
long clampToRange(long pos, long lower, long upper) {
  if (pos < lower) return lower;
  if (pos > upper) return upper;
  return pos;
}

}  // namespace

int ProgressCancelFlag() { return g_cancelFlag; }
void SetProgressCancelFlag(int value) { g_cancelFlag = value; }

void SetMessagePump(MessagePump pump) { g_pump = pump; }

void PumpMessages() {
  if (g_pump) g_pump();
}

std::string ProgressCaption(int captionId) {
  if (captionId == 0) captionId = 1;
  // The caption is a string of the user's language; without one the
  // default dialog still says what it does.
  std::string caption = LoadResourceString(captionId);
  if (caption.empty() && captionId == 1) caption = "Reindex...";
  return caption;
}

ProgressDialogLogic::ProgressDialogLogic(int captionId) : captionId_(captionId == 0 ? 1 : captionId) {}

void ProgressDialogLogic::Open(ProgressDialogView* view) {
  view_ = view;
  if (view_ == nullptr) return;
  view_->setBarRange(lower_, upper_);
  view_->setBarPos(clampToRange(pos_, lower_, upper_));
  view_->setCaption(ProgressCaption(captionId_));
}

void ProgressDialogLogic::SetStatus(const char* text) {
  if (view_) view_->setStatusText(text ? text : "");
}

void ProgressDialogLogic::SetRange(long lower, long upper) {
  lower_ = lower;
  upper_ = upper;
  if (view_) view_->setBarRange(lower_, upper_);
}

void ProgressDialogLogic::SetPos(long pos) {
  // The user's keys and clicks reach the dialog before the bar moves.
  PumpMessages();
  pos_ = clampToRange(pos, lower_, upper_);
  if (view_) view_->setBarPos(pos_);
}

void ProgressDialogLogic::OnCancel() {
  if (cancelled_ || view_ == nullptr) return;
  if (!view_->confirmCancel()) return;
  SetProgressCancelFlag(1);
  cancelled_ = true;
  view_->setCancelText("Wait");
}

int ProgressDialogLogic::CheckCancelButton() {
  PumpMessages();
  int result = cancelled_ || ProgressCancelFlag() ? 1 : 0;
  cancelled_ = false;
  return result;
}

void ProgressPanelLogic::Start(long lower, long upper) {
  if (!active()) return;
  lower_ = lower;
  upper_ = upper < 1 ? 1 : upper;
  step_ = 1;
  pos_ = clampToRange(0, lower_, upper_);
  view_->setBarRange(lower_, upper_);
  view_->setLineText(0, std::string());
  view_->setLineText(1, std::string());
  view_->setBarPos(pos_);
}

void ProgressPanelLogic::setLine(int line, const char* text) {
  if (!active()) return;
  PumpMessages();
  view_->setLineText(line, text ? text : "");
}

void ProgressPanelLogic::SetText(const char* text) { setLine(0, text); }
void ProgressPanelLogic::SetDetail(const char* text) { setLine(1, text); }

void ProgressPanelLogic::SetPos(long pos) {
  if (!active()) return;
  PumpMessages();
  pos_ = clampToRange(pos, lower_, upper_);
  view_->setBarPos(pos_);
}

void ProgressPanelLogic::Finish() {
  if (!active()) return;
  PumpMessages();
  view_->setLineText(1, std::string());
  pos_ = upper_;
  view_->setBarPos(pos_);
}

void ProgressPanelLogic::StepIt() {
  if (!active()) return;
  PumpMessages();
  // Past the end the bar starts over, as a stepping bar does.
  pos_ += step_;
  if (pos_ > upper_) pos_ = lower_;
  view_->setBarPos(pos_);
}

int ProgressPanelLogic::Pump() {
  if (active()) PumpMessages();
  return 1;
}
