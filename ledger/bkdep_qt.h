// The deposit-slip window: a slip's header, its fee with VAT and
// withholding tax, and the grid of its cheques; picking cheques onto it,
// taking one off, clearing the slip and cancelling the clearing.
#pragma once

#include <string>

#include "data/runno.h"
#include "forms/moduleframe_qt.h"

constexpr int kCmdDepositSlip = 45038;
constexpr int kCmdSlipItems = 43001;
constexpr int kCmdSlipItemsKey = 53587;
constexpr int kCmdPickCheques = 43002;
constexpr int kCmdClearSlip = 43018;
constexpr int kCmdCancelClearedSlip = 43006;
// The fee's VAT entries and withholding-tax slips (pages 1 and 2), and the
// certificates of those slips.
constexpr int kCmdSlipVatPage = 53589;
constexpr int kCmdSlipWhtPage = 53591;
constexpr int kCmdWhtCertificateMenu = 53546;
constexpr int kMsgNoWhtSlip = 9740;

class CBkdepForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CBkdepForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;
  void OnEsc() override;

  // The marked cheques picked onto the current slip (the list, then the
  // save); the number picked.
  int PickCheques();
  // Clearing (with its date asked) and its cancel, each after its question.
  void ClearSlip();
  void CancelClearing();
  void Repost();
  // The slip on one of its print forms, or the forms' upkeep (43101-43109;
  // Print and 53592-53594 are the first three).
  void Print(int command);
  void OpenJournalEntry();
  void Search();
  // The grid's events: a cheque taken off (1 done, -1 refused) and the
  // slip's total made again on leaving the grid.
  int TakeOff(long itemRecord);
  int LeaveItems();
  // The fee's pages: a VAT entry of the slip through the purchase VAT
  // dialog, a withholding-tax slip through its dialog; a page's grid edited;
  // the certificate of the slip under the tax grid's cursor (else the
  // slip's first).
  void AddFeeVat();
  void AddFeeWht();
  void EditPage(int grid);
  void PrintCertificate(int command);

  const std::string& Prefix() const { return prefix_; }
  static const CallbackEntry kCallbacks[];
  // kCallbacks with the VAT entry and withholding-tax slip families.
  static const CallbackEntry* Callbacks();

 private:
  bool SeekSeries();
  void ShowAgain();
  void NewWhtSlip();

  std::string prefix_;
  std::string bankBefore_;
  double whtBefore_ = 0;
  int printForm_ = 1;
  RunningNumberSettings settings_{};
};

class CBkdepFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CBkdepFrame(QWidget* parent = nullptr);
  CBkdepForm* SlipForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CBkdepForm* form_ = nullptr;
};

void RegisterDepositSlipWindow();
