// The payment lines of the purchase side and of petty cash (table APRCPCQ):
// what every form with a payment grid shows of a line's method, and the
// sub-screens that complete a line's cheque record ("APRCPCQ.G" for a new
// cheque kept in the bank register, "APRCPCQR.G" for the record of any
// other method with a code).
#pragma once

#include <string>

#include "forms/callbacks.h"

struct CQVData;

// The sub-screens of a payment line's cheque record and their layouts.
inline constexpr const char* kPaymentChequeScreen = "APRCPCQ";
inline constexpr const char* kPaymentRecordScreen = "APRCPCQR";
constexpr int kLayoutPaymentCheque = 1507;
constexpr int kLayoutPaymentRecord = 1508;

// What a payment line's method column shows: the name of the method (the
// "ZP" record of the line's first two characters, in the user's language,
// the other language when that name is blank) and, after it, the bank
// account the line is paid from (its cheque record's, else the method's).
// Blank for a line whose method is not chosen yet ("??" or blank). The
// method table's tag, record and buffer are left as they were.
std::string PaymentMethodText(CQVData* db, const std::string& chequeNumber, const std::string& bankAccount);

// "w_paidtyp": the display callback of a payment line's method column; the
// text shown becomes PaymentMethodText of the current APRCPCQ line and its
// related cheque record, and a parameter field (ISFLD) the column shows
// takes it too.
int w_paidtyp(CallbackCall& call);

// The family of the global screen table that payment grids use.
extern const CallbackEntry kPaymentLineCallbacks[];
