// The billing slips: a slip per customer gathering the documents handed
// over for collection, picked from the customer's open documents, taken
// off one by one, printed, approved and cancelled.
#pragma once

#include <string>

#include "data/runno.h"
#include "forms/moduleframe_qt.h"

constexpr unsigned kCmdBillingSlips = 45016;
// The slip window's own keys (F6: the card lines of the current row's
// document).
constexpr int kBillingSlipKeys = 45016;
constexpr int kBillDialog = 2521;
constexpr int kCmdBillAfterAdd = 42506;
constexpr int kCmdBillEditLines = 42507;
constexpr int kCmdBillEditLinesKey = 53587;
constexpr int kCmdBillFirstPrint = 42880;
constexpr int kCmdBillLastPrint = 42890;

class CArbilForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CArbilForm(QWidget* parent = nullptr);
  bool InitialUpdate();

  int BeforeAdd() override;
  int BeforeEdit() override;
  // The slip appended under the series' next number (a failed append
  // takes nothing and keeps the typed header), then the picker at once.
  int OnAdd() override;
  int OnEdit() override;
  // Only a cancelled slip, at level 9 or with an authorisation (563).
  int BeforeDelete() override;
  int OnDelete() override;
  void OnEsc() override;
  bool OnOtherCommand(int command) override;
  void OnPrintCommand(int command) override;
  // The slip's open previews and template editors are asked to save first.
  int CanClose() override;

  // The customer's billable documents in a multi-select list; F5 puts the
  // chosen ones on the slip. 1 confirmed, 0 not, -1 without the right.
  int PickBillDocuments();
  // F8: the slip's lines edited through the grid.
  void EditLines();
  // Cancel document (53515): every document freed, then status "C".
  void CancelBill();
  void Approve(bool approve);
  // Approve all (53522): the range form, then every slip of it approved.
  void ApproveAll();
  int rangeRight = 0;
  void Remark();
  void Search();
  // F6 while the lines are edited: the card lines of the current line's
  // document.
  void ShowLineItems();

  // The edit check of Edit and of the approval commands: 1 passes.
  int CheckEditable(int forMode);
  const RunningNumberSettings& Settings() const { return settings_; }
  bool ListChanged() const { return listChanged_; }
  void SetListChanged(bool on) { listChanged_ = on; }
  long printingRecord = 0;

  static const CallbackEntry kCallbacks[];

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int ApprovalLevel();
  RunningNumberSettings settings_{};
  std::string keyPrefix_;
  std::string keyEnd_;
  std::string printGroup_;
  std::string storedCustomer_;
  int printForm_ = 1;
  bool listChanged_ = false;
};

class CArbilFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CArbilFrame(QWidget* parent = nullptr);
  CArbilForm* BillForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CArbilForm* form_ = nullptr;
};

// The billing slips, the appointment command and the brought-forward
// invoices on their menu commands.
void RegisterBillingFrames();
