// The VAT register ISVAT: one entry per tax invoice, output tax of sales
// documents ('S') and input tax of purchase and bank documents ('P'). The
// writers run in the document's save, right after its posting: they write,
// rewrite or remove the document's entry, through the save's write scope.
#pragma once

struct CQVData;

constexpr int kMsgSplitVatAgrees = 674;
constexpr int kMsgSplitVatDiffers = 4121;

// message: the posting description's message number, -1 for none. 1 done
// (also when nothing was to change), 0 when ISVAT cannot be opened or the
// entry's lock was refused (the save fails).
int WriteSalesVat(CQVData* db, int message);
// warnSwitch: cleared once its warning about a split entry was shown.
int WritePurchaseVat(CQVData* db, int message, int* warnSwitch);
// mode 2 removes the entry.
int WriteBankVat(CQVData* db, int mode);
// Every entry of a 12-character document number. 1, or 0.
int DeleteSalesVat(CQVData* db, const char* number);
int DeletePurchaseVat(CQVData* db, const char* number);

// The current ISVAT buffer filled from the current document (ARTRN, APTRN,
// BKTRN) and its customer or supplier. The deduction is always zero.
void FillSalesVatRecord(CQVData* db);
void FillPurchaseVatRecord(CQVData* db);
void FillBankVatRecord(CQVData* db);

// Title, a no-break space (0xA0) and the name of the current customer or
// supplier; the supplier's three address lines joined by no-break spaces.
const char* JoinCustomerName(CQVData* db);
const char* JoinSupplierName(CQVData* db);
const char* JoinSupplierAddress(CQVData* db);

// The description the last writer built (200 characters).
const char* VatDescription();
