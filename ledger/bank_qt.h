// The bank windows: the bank-transaction form in its six kinds (cash
// deposit, cash withdrawal, transfer, bank income, bank charge, withdrawal
// by cheque), each opened by its own menu command, and the bank account
// file.
#pragma once

#include <string>

#include "data/runno.h"
#include "forms/moduleframe_qt.h"

constexpr int kCmdBankTransfer = 45031;
constexpr int kCmdBankAccounts = 45032;
constexpr int kCmdCashDeposit = 45033;
constexpr int kCmdCashWithdraw = 45034;
constexpr int kCmdBankCharges = 45035;
constexpr int kCmdBankIncome = 45036;
constexpr int kCmdWithdrawByCheque = 45037;
constexpr int kCmdRepostAccount = 53519;
constexpr int kCmdOpenJournalEntry = 53619;
constexpr int kCmdJournalEntryView = 45570;
constexpr int kCmdDeleteMovements = 43003;
constexpr int kCmdDeleteMarked = 53605;
constexpr int kCmdStatementFirst = 43110;
constexpr int kCmdStatementLast = 43117;
constexpr int kStatementMenu = 3001;
constexpr int kLayoutStatement = 3021;

class CBktrnForm : public CDataForm {
  Q_OBJECT

 public:
  // command: the menu command that opened the form, which picks its screen
  // and document type.
  explicit CBktrnForm(int command, QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;
  // Re-post Account: the current transaction's voucher made again.
  void Repost();
  // Open Journal Entry: the transaction's voucher in the journal window.
  void OpenJournalEntry();

  bool IsTransfer() const { return docType_ == "BT"; }
  const std::string& Prefix() const { return prefix_; }
  // The remark kind of the form's transactions ("41" to "48").
  const char* RemarkKind() const;
  const std::string& DocType() const { return docType_; }
  // The transaction on one of its print forms or the forms' upkeep.
  void Print(int command);
  bool IsPrintCommand(int command) const;
  static const CallbackEntry kCallbacks[];

 private:
  // The form's document type made the current running-number record.
  bool SeekSeries();

  int command_;
  std::string docType_;
  std::string prefix_;
  std::string screen_;
  int printForm_ = 1;
  RunningNumberSettings settings_{};
};

class CBktrnFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CBktrnFrame(int command, QWidget* parent = nullptr);
  CBktrnForm* BankForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CBktrnForm* form_ = nullptr;
};

class CBktrn0Frame : public CBktrnFrame {
 public:
  CBktrn0Frame() : CBktrnFrame(kCmdCashDeposit) {}
};
class CBktrn1Frame : public CBktrnFrame {
 public:
  CBktrn1Frame() : CBktrnFrame(kCmdCashWithdraw) {}
};
class CBktrn2Frame : public CBktrnFrame {
 public:
  CBktrn2Frame() : CBktrnFrame(kCmdBankTransfer) {}
};
class CBktrn3Frame : public CBktrnFrame {
 public:
  CBktrn3Frame() : CBktrnFrame(kCmdBankIncome) {}
};
class CBktrn4Frame : public CBktrnFrame {
 public:
  CBktrn4Frame() : CBktrnFrame(kCmdBankCharges) {}
};
class CBktrn6Frame : public CBktrnFrame {
 public:
  CBktrn6Frame() : CBktrnFrame(kCmdWithdrawByCheque) {}
};

// The bank account file: a plain master-file form on BKMAS.
class CBKMasForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CBKMasForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  // Delete Movement Record: the account's movements marked in a list and
  // deleted together (those that may not go are named and kept).
  void DeleteMovements(int command);
  // The account statement (43110-43112, 43114; Print and 53592-53594 are
  // the first three) after its scope sub-screen, the balance brought
  // forward and its date written back; the other print commands keep the
  // statement's forms.
  void PrintStatement(int command);
  void Print(int command);
  static const CallbackEntry kCallbacks[];

 private:
  int printForm_ = 1;
};

class CBKMasFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CBKMasFrame(QWidget* parent = nullptr);
  CBKMasForm* AccountForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CBKMasForm* form_ = nullptr;
};

// The callbacks of the bank-account select list's Add and Edit events:
// the account typed in the sub-screen "BKMASADD.SCN" (dialogs 3024, 3025),
// appended or written. 0 done, -1 cancelled or failed.
int bkmas_Add(CallbackCall& call);
int bkmas_Edit(CallbackCall& call);

// The number of a bank document of the prefix (tag BKTRN3; a new document
// may take the automatic number): the shared document-number check.
int CheckBankDocNumber(CallbackCall& call, const std::string& prefix);

// A bank document printed with the directive of command, one of first to
// last (Print and 53592 on are the forms 1 to formCount) on the print forms
// of name; a cheque form refuses the printing kinds X and P for a cheque no
// longer in hand (4254). As PrintDocumentForm; 0 when nothing ran.
constexpr int kMsgChequeNotPrintable = 4254;
int PrintBankForm(CDataForm& form, int command, int first, int last, const char* name, int formCount,
                  int* formNumber, bool chequeForm);

// Registers the windows for their menu commands.
void RegisterBankWindows();
