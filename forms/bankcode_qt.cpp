// The Change Code command of the bank-account form.
#include <cstring>
#include <string>

#include "data/actlog.h"
#include "data/codechange.h"
#include "data/qvdata.h"
#include "forms/dataform_qt.h"
#include "forms/mastercheck.h"
#include "forms/subscreen_qt.h"
#include "qvdef.h"
#include "shell/rights.h"

namespace {
constexpr int kApprovalLevel = 9;
}  // namespace

// Returns 1 only when the cascade has run to its end. Each early exit gives 0, whether a table or
// field is missing, approval is refused, the sub-screen is left or the cascade fails.
int ChangeBankAccountCode(CDataForm& form) {
  CQVData* db = form.db;
  DATA4* bkmas = db != nullptr ? db->BKMAS_data : nullptr;
  DATA4* isfld = db != nullptr ? db->ISFLD_data : nullptr;
  if (bkmas == nullptr || isfld == nullptr || d4recNo(bkmas) < 1) return 0;
  FIELD4* code = d4field(bkmas, "BNKACC");
  FIELD4* oldField = d4field(isfld, "BNKACC1");
  FIELD4* newField = d4field(isfld, "BNKACC2");
  if (code == nullptr || oldField == nullptr || newField == nullptr) return 0;
  f4assignN(oldField, f4ptr(code), 2);
  f4assignN(newField, f4ptr(code), 2);

  // A right above 0 is enough only at level 9 or higher. A right of 1 at level 8 still asks for
  // approval, whose answer then replaces right.
  int right = form.GetChangeCodeRight();
  if (right <= 0 || GetUserLevel() < kApprovalLevel) {
    right = AuthorizeApprove(db, kApprovalLevel, kMsgCodeChanged, -1);
    if (right < 1) return 0;
  }
  if (RunSubScreen(form, kBankCodeScreen, kBankCodeDialog, nullptr, 0, nullptr, nullptr, 0) != 1) return 0;

  // Copied out of the ISFLD buffer with an explicit length, since field bytes carry no terminator.
  const std::string oldCode(f4ptr(oldField), 2);
  const std::string newCode(f4ptr(newField), 2);
  if (ChangeCodeCascade(db, CodeKind::BankAccount, code, newCode.c_str()) != kCascadeDone) {
    form.ShowRecord();
    return 0;
  }
  // Only a change that was made is told to the company and to the log.
  ChangeDefaultBankAccount(db, oldCode.c_str(), newCode.c_str());
  // Only a right of 2 writes the log entry, whichever of the two calls gave it.
  if (right == 2) WriteActivityLogKey(db, kMsgCodeChanged, oldCode.c_str(), oldCode.c_str(), newCode.c_str());
  form.ShowRecord();
  return 1;
}
