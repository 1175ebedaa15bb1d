// The petty cash windows: disbursements from the fund (45068) and their
// reimbursements (45069), one form over GLPTT with its lines and, on a
// reimbursement, its payment lines.
#pragma once

#include <string>

#include "data/runno.h"
#include "forms/moduleframe_qt.h"

constexpr int kCmdPettyDisbursement = 45068;
constexpr int kCmdPettyReimbursement = 45069;
constexpr int kCmdPettyLines = 35003;
constexpr int kCmdPettyLinesKey = 53587;
constexpr int kCmdPettyCreateLines = 35004;
constexpr int kCmdPettyCreateLinesKey = 53585;
constexpr int kCmdPettyCancelReimbursement = 35005;
constexpr int kCmdPettyPayments = 53586;
constexpr int kCmdPettyVatPage = 53589;
constexpr int kCmdPettyWhtPage = 53591;
// The print forms: 35101-35108 a disbursement's, 35109-35116 a
// reimbursement's (the first three of each are forms 1 to 3).
constexpr int kCmdPettyPrintFirst = 35101;
constexpr int kCmdPettyPrintReimbursement = 35109;
constexpr int kCmdPettyPrintLast = 35116;
constexpr int kMsgNoWhtSlipToPrint = 9741;

class CGlpttForm : public CDataForm {
  Q_OBJECT

 public:
  // kind: '1' disbursement, '0' reimbursement.
  explicit CGlpttForm(char kind, QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;
  void OnEsc() override;

  char Kind() const { return kind_; }
  bool Reimbursement() const { return kind_ == '0'; }
  void EnterLines();
  void EnterPayments();
  // The range asked, then the open disbursements gathered; the number taken.
  int CreateLines();
  void CancelDocument();
  void Repost();
  void OpenJournalEntry();
  void ShowAgain();
  // A disbursement's pages: a purchase VAT entry of the document through
  // its dialog, a withholding-tax slip through its dialog; a page's grid
  // edited (1 VAT, 2 tax).
  void AddVatEntry();
  void AddWhtSlip();
  void EnterPage(int grid);
  // The document on a print form (35101-35116, Print, 53592-53594), the
  // certificate of a disbursement's slip (the tax grid's row, else its
  // first slip).
  void Print(int command);
  void PrintCertificate(int command);
  std::string PrintName() const;

  // The grids' work.
  int LeaveLines();
  int LeavePayments();
  int PaymentAmountEntered(CallbackCall& call);
  int AddPayment();
  int RemovePayment(long line);

  double lineAmountBefore = 0;
  static const CallbackEntry kCallbacks[];
  // kCallbacks with the VAT entry and withholding-tax slip families.
  static const CallbackEntry* Callbacks();

 private:
  char kind_;
  std::string type_;
  bool newCheque_ = false;
  bool rangeShown_ = false;
  int printForm_ = 1;
  RunningNumberSettings settings_{};
};

class CGlpttFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CGlpttFrame(char kind, QWidget* parent = nullptr);
  CGlpttForm* PettyForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CGlpttForm* form_ = nullptr;
};

void RegisterPettyCashWindows();
