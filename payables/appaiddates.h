// The settlement dates a saved payment gives the documents it pays: the
// payment's own date moved to its latest cheque, none while a cheque waits.
#pragma once

struct CQVData;

// For the payment paynum (APTRN): unless its status is 'R', its settlement
// date is its date (its due date when blank), moved to the latest date of
// its cheques; a cheque still "05" leaves it none, a cheque the bank records
// do not know counts with the payment's date. A cheque this payment made
// takes the payment's date as its issue date. Each document the payment
// pays (APRCPIT) then loses its date when the payment has none, else takes
// a later one when paid in full; a deposit payment takes the date only when
// paid in full and loses it otherwise. Changed records are written through
// a write scope (the caller's when one is open). db's record buffers,
// positions and tags are put back. 0, or -1 when a write failed (nothing
// changed then) or the payment is not on file.
int SetPurchasePaidDates(CQVData* db, const char* paynum);
