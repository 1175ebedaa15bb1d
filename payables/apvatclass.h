// The VAT class of a purchase document decided before it posts: normal VAT
// claimed on the document date, or VAT on payment (cash basis) claimed
// when the document is paid.
#pragma once

#include "payables/apdockind.h"

struct CQVData;

constexpr int kMsgAskVatBasis = 4605;

// Decides SRV_VATTYP and VATDAT of db's current APTRN buffer:
// - decided already (not '-' or '3'): with VAT, class '2' blanks the VAT
//   date; otherwise a VAT date set stays, a blank one takes DOCDAT, and a
//   document with VAT becomes class '1';
// - undecided with lines: a credit purchase, return or credit note whose
//   first line is a service, income or expense item (firstLineType '3' or
//   above), with VAT and a VAT amount not below zero, asks 4605 (acquisition
//   or cash basis): cash basis gives class '2' and no VAT date; otherwise a
//   blank VAT date takes DOCDAT and the class is '1';
// - undecided without lines: seriesClass (the series' digit, blank for the
//   company's) decides; '3' stays undecided; a class other than '1' blanks
//   the VAT date and returns and credit notes stay undecided; class '1'
//   dates the VAT on DOCDAT.
// firstLineType is 0 for a document without lines.
void DecideVatClass(CQVData* db, ApDocKind kind, char firstLineType, char seriesClass);
