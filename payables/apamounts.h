// The amounts of a payables document worked out from its lines and header:
// discount, deposit, VAT, net, paid and open amounts, the cash part and the
// net of a payment, and the date a document counts as settled. They work on
// the current APTRN record buffer of a table set.
#pragma once

#include "data/docamounts.h"
#include "payables/apdockind.h"

struct CQVData;

constexpr int kMsgPaymentWithoutDate = kMsgPayingWithoutDate;

// The VAT base and the part without VAT of the last CalcApDocAmounts; the
// alternative screens show them through the customer record's buffer
// (ARMAS fields 27 and 28), which the payables forms never write.
struct ApVatWork {
  double base = 0;
  double exempt = 0;
};

// Discount, totals, VAT and net of the current document and, by kind, its
// paid, open and cash figures; a credit purchase's open amount leaves out
// its withholding tax. work, when given, takes the VAT base and the part
// without VAT.
void CalcApDocAmounts(ApDocKind kind, CQVData* db, ApVatWork* work = nullptr);
// The cash part (CSHPAY) of a document paid at once or a deposit. Always 1.
int CalcCashPaid(CQVData* db);
// A payment's discount (its text over RCVAMT) and NETAMT: 0 with message
// 4225 when the net is positive and the date blank, else 1.
int CalcPaymentNet(CQVData* db);
// The settled date (CMPLDAT) of the current document from the payments and
// documents that settle it (APRCPIT by settled document); the record
// buffers, positions and tags are put back.
void SetCompletionDate(CQVData* db);
