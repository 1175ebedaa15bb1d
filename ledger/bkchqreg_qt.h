// The registers of received and paid cheques: one form over the "QR" or
// "QP" records of BKTRN with the receipt or payment lines that used the
// cheque, and the commands that move a cheque between its states.
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"

constexpr int kCmdChequePayable = 45041;
constexpr int kCmdChequeReceivable = 45042;
// The paid cheque on its six cheque forms and their upkeep.
constexpr int kCmdChequePrintFirst = 43171;
constexpr int kCmdChequePrintLast = 43181;
constexpr int kChequePrintMenu = 3015;

class CChequeRegisterForm : public CDataForm {
  Q_OBJECT

 public:
  CChequeRegisterForm(bool paid, QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;
  // A state command (43005-43017) on the current cheque, after its question.
  void RunStateCommand(int command);
  void Repost();
  // The voucher of the cheque in the journal entry window.
  void OpenJournalEntry();
  // A paid cheque printed (a cheque no longer in hand refuses the printing
  // kinds with 4254).
  void PrintCheque(int command);

  bool Paid() const { return paid_; }
  // The answer of the follow question while adding.
  bool notFollowed = false;
  double amountBefore = 0;
  static const CallbackEntry kCallbacks[];

 private:
  void ShowAgain();
  // The sub-screen of a return, void or write-off on its layout; 1 OK.
  int AskDetails(int layout);

  bool paid_;
  std::string numberBefore_;
  std::string dateBefore_;
  int printForm_ = 1;
};

class CBkrchqForm : public CChequeRegisterForm {
  Q_OBJECT

 public:
  explicit CBkrchqForm(QWidget* parent = nullptr) : CChequeRegisterForm(false, parent) {}
};

class CBkpchqForm : public CChequeRegisterForm {
  Q_OBJECT

 public:
  explicit CBkpchqForm(QWidget* parent = nullptr) : CChequeRegisterForm(true, parent) {}
};

class CChequeRegisterFrame : public CModuleFrame {
  Q_OBJECT

 public:
  CChequeRegisterFrame(bool paid, QWidget* parent = nullptr);
  CChequeRegisterForm* RegisterForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CChequeRegisterForm* form_ = nullptr;
};

class CBkrchqFrame : public CChequeRegisterFrame {
  Q_OBJECT

 public:
  CBkrchqFrame() : CChequeRegisterFrame(false) {}
};

class CBkpchqFrame : public CChequeRegisterFrame {
  Q_OBJECT

 public:
  CBkpchqFrame() : CChequeRegisterFrame(true) {}
};

void RegisterChequeRegisterWindows();
