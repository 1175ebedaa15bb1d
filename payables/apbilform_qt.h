// The payables billing slip form: the frame on its menu command, the slips
// of its series, the pick of a supplier's billable documents, their removal,
// approval, cancellation, remarks and printing. The rules live in
// payables/apslip.h.
#pragma once

#include <string>

#include "data/runno.h"
#include "forms/moduleframe_qt.h"

constexpr int kCmdBillingSlips = 45002;
// The slip window's own keys (F6: the current document's card lines).
constexpr int kBillingSlipAccelerators = 45002;
constexpr int kCmdSlipPick = 41506;
constexpr int kCmdSlipLineEntry = 41507;
constexpr int kCmdSlipLineEntryKey = 53587;
constexpr int kCmdSlipRemark = 53518;
constexpr int kCmdSlipApprove = 53520;
constexpr int kCmdSlipCancelApproval = 53521;
constexpr int kCmdSlipRangeApprove = 53522;
constexpr int kCmdSlipPrintForm1 = 41876;
constexpr int kCmdSlipPrintLast = 41886;
constexpr int kMenuSlipPrint = 1506;
constexpr int kSlipDialog = 1523;

constexpr int kCmdSlipLineItems = 53585;

class CApbilForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CApbilForm(QWidget* parent = nullptr);
  bool InitialUpdate();

  int CanClose() override;
  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int BeforeDelete() override;
  int OnDelete() override;
  void OnEsc() override;
  void OnPrintCommand(int command) override;
  int OwnCommandState(int command) const override;
  // The pick a new slip posts for itself.
  bool OnOtherCommand(int command) override;

  // The billable documents of the slip's supplier chosen and put on it. 1
  // when some were.
  int PickDocuments();
  // 41506: edit mode, the pick, the total, back to browse.
  void PickCommand();
  void BeginLines();
  void EndLines();
  void CancelCommand();
  void RemarkCommand();
  void ApproveCommand(bool approve);
  void RangeApproveCommand();
  // F6 (53585) while the documents are edited: the card lines of the
  // current row's document; then back into the grid.
  void ShowLineItems();

  const RunningNumberSettings& Settings() const { return settings_; }
  // The record at the printer, for its stamps afterwards.
  long printingRecord = 0;
  const std::string& RememberedSupplier() const { return supplier_; }
  int LinesGrid() const;
  int ApprovalLevel();

  static const CallbackEntry kCallbacks[];

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  RunningNumberSettings settings_{};
  std::string keyPrefix_, keyEnd_, outputKey_;
  std::string supplier_;
  int printForm_ = 1;
};

class CApbilFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CApbilFrame(QWidget* parent = nullptr);
  CApbilForm* SlipForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CApbilForm* form_ = nullptr;
};

void RegisterBillingSlipFrame();
