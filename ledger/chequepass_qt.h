// The batch procedures of cheques: paying received cheques in without a
// deposit slip, clearing received cheques, clearing paid cheques. Each marks
// cheques in a multi-select list (what it asks for each one it keeps beside
// the mark) and, on OK, does the batch one cheque at a time.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "forms/dataform_qt.h"
#include "ledger/bank.h"

constexpr int kCmdChequePayIn = 45039;
constexpr int kCmdReceivedChequeCleared = 45043;
constexpr int kCmdPaidChequeCleared = 45040;
constexpr int kChequePassTemplate = 3009;

// The hidden form the procedures run on: the database object, ISFLD and
// the fields of the sub-screens.
class CChequePassForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CChequePassForm(QWidget* parent = nullptr);
  // Opens the tables of the kind ('R' received, 'P' paid); false when the
  // company's data cannot be used.
  bool Open(char kind);
  static const CallbackEntry kCallbacks[];
  int payInMode = 0;  // 1 while paying in: no cleared date is asked
};

// The received cheques: mode 1 pay-in, mode 2 clearing.
class CRchqPassDlg {
 public:
  explicit CRchqPassDlg(int mode);
  ~CRchqPassDlg();
  // The whole procedure; the number of cheques done.
  int Run();
  // A row picked (index -1) or unpicked (its entry) in the list: 1 accepts.
  int Notify(int code, int index, int count);

 private:
  int mode_;
  CChequePassForm* form_;
  std::vector<char> items_;
  std::map<long, ReceivedChequeMark> marks_;
  std::string lastBank_;
};

// The paid cheques, clearing.
class CPchqPassDlg {
 public:
  CPchqPassDlg();
  ~CPchqPassDlg();
  int Run();
  int Notify(int code, int index, int count);

 private:
  CChequePassForm* form_;
  std::vector<char> items_;
  std::map<long, PaidChequeMark> marks_;
};

// The command handlers; each answers 0.
int RunRchqPayInDlg();
int RunRchqPassDlg();
int RunPchqPassDlg();

// The field checks of the clearing sub-screens.
int v_pasdat(CallbackCall& call);
int v_pasdat_x(CallbackCall& call);

// Registers the handlers of 45039, 45043 and 45040.
void RegisterChequePassCommands();
