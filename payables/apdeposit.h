// A deposit payment applied to a purchase document: the deposit's paid and
// open amounts follow the amount the document applies, and a reference
// (APRCPIT: the document as paying, the deposit as paid) records it.
#pragma once

#include <string>

struct CQVData;
class WriteScope;

// Carries the application of db's current APTRN document (ADVNUM, ADVAMT)
// into its deposits, against what it applied when the edit began
// (savedNumber, savedAmount): the same deposit moves by the difference;
// another deposit gives the old one its amount back and takes the new one.
// Each deposit is read again under its lock; a deposit paid in full is
// settled on the document's date. Everything goes through the caller's
// save when one is open. The document's buffer, position and tag are put
// back; a blank number is blanked whole. 1 done (or nothing to do); 0 when
// a deposit is missing or held, or a write failed: nothing has changed.
int ApplyApDeposit(CQVData* db, const char* savedNumber, double savedAmount);

// The payment item of paying and paid (APRCPIT, kind letter of the paid
// document): an amount above zero keeps one record with it, else none is
// left. Through save; the items' tag is put back. False when a write failed.
bool KeepPaymentItem(CQVData* db, WriteScope& save, const std::string& paying, const std::string& paid, char kind,
                     double amount);
