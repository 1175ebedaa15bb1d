// The change of an account number everywhere it is used: the statement
// designs, the chart (the account, or a summary account's children), the
// journal lines and balances of a posting account, the company's link
// accounts, and every other table through the code-change cascade. The
// account record keeps its old number until the last table is done, so a
// change stopped by a record another user holds is finished by running it
// again with the same numbers.
#pragma once

#include <string>
#include <vector>

#include "forms/callbacks.h"

struct CQVData;

constexpr int kMsgAccountCodeChanged = 559;
constexpr int kAccountCodeDialog = 5407;
constexpr const char* kAccountCodeScreen = "GGLFIX";

// GLACC's current account becomes newNumber. The cascade's result:
// kCascadeDone, kCascadeRefused (nothing changed) or kCascadeIncomplete
// (the tables in notDone and the account kept the old number; shown).
// The link-account slots are read again afterwards.
int ChangeAccountNumber(CQVData* db, const std::string& newNumber, std::vector<std::string>* notDone = nullptr);

// "v_accnum_x", the new number of the change: not blank, not on file (IS 4).
int ValidateChangedAccountNumber(CallbackCall& call);
extern const CallbackEntry kAccountNumberChangeCallbacks[];
