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

  // The grids' work.
  int LeaveLines();
  int LeavePayments();
  int PaymentAmountEntered(CallbackCall& call);
  int AddPayment();
  int RemovePayment(long line);

  double lineAmountBefore = 0;
  static const CallbackEntry kCallbacks[];

 private:
  char kind_;
  std::string type_;
  bool newCheque_ = false;
  bool rangeShown_ = false;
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
