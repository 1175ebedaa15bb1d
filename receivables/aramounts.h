// The amounts of a receivables document worked out from its lines and
// header: discount, deposit, VAT, net, paid and open amounts, the cash part
// and the settled amount of a receipt, and the date a document counts as
// paid. They work on the current ARTRN record buffer of a table set.
#pragma once

#include "data/docamounts.h"
#include "receivables/ardockind.h"

struct CQVData;

constexpr int kMsgReceiptWithoutDate = kMsgPayingWithoutDate;

// The VAT base and the VAT-exempt part of the last CalcArDocAmounts; the
// document screens show them through the supplier record's buffer (APMAS
// fields 20 and 21), which the receivables forms never write.
struct ArVatWork {
  double base = 0;
  double exempt = 0;
};

// Fields 20, 21, 24, 27, 28, 29 and, by kind, the paid, open and cash
// figures of the current document. work, when given, takes the VAT base
// and exempt part. Always 0.
int CalcArDocAmounts(ArDocKind kind, CQVData* db, ArVatWork* work = nullptr);
// The two amounts the alternative layouts show and never store: the part
// without VAT less its share of the discount (sales documents and notes
// only, with both a discount and such a part), and the rest of the amount
// after the deposit. They go into the display fields of CalcArDocAmounts.
ArVatWork CalcArWorkAmounts(ArDocKind kind, CQVData* db);
// A receipt's amount settled (field 28) and its discount (field 20): 0 with
// message 4225 when it is positive and the date is blank, else 1.
int CalcReceiptNet(CQVData* db);
// The cash part (field 36) of a cash sale, other-income document or
// deposit. Always 1.
int RecalcCashPart(CQVData* db);
// The paid date (field 34) of the current document from the receipts and
// documents that settle it (ARRCPIT by settled document); the record
// buffers, positions and tags are put back.
void SetPaidDateFromSettlements(CQVData* db);
