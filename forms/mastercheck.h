// The change of a bank account's code: the new code's check, the company's
// default bank account, and the command of the bank-account form.
#pragma once

#include "forms/callbacks.h"

struct CQVData;
class CDataForm;

// "v_bnkacc_x": a blank code is refused; a code the bank-account file holds
// already is refused with IS 4; any other code is accepted.
int NewBankAccountCheck(CallbackCall& call);

// The company's default bank account follows a renamed account: ISINFO's
// BNKDEP when it held oldCode (two characters). 0, or -1 when ISINFO could
// not be read or written.
int ChangeDefaultBankAccount(CQVData* db, const char* oldCode, const char* newCode);

// The sub-screen and dialog of the bank-code change.
constexpr const char* kBankCodeScreen = "GBKFIX";
constexpr int kBankCodeDialog = 3023;
constexpr int kMsgCodeChanged = 559;

// Change Code of the bank-account form (its current BKMAS record): the
// change-code right or a level-9 approval, the old and new code in ISFLD
// BNKACC1/BNKACC2 through "GBKFIX", the cascade, then the company default and
// the log entry 559 once every table took the new code. 1 changed, 0 not.
int ChangeBankAccountCode(CDataForm& form);

// "v_bnkacc_x" for the global screen table.
extern const CallbackEntry kMasterCallbacks[];
