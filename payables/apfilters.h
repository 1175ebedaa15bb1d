// Record filters the payables forms put on their tables (answers of the
// filter layer: 30 keep, 40 skip), and the open routines of the supplier
// code change that need one.
#pragma once

struct CQVData;
struct DATA4;

// data is the filtered table.
int SupplierChequeFilter(void* data);  // BKTRN: paid cheques ("QP", "bP") kept
int PurchaseMoveFilter(void* data);    // STCRD: purchase-side lines ('0', '5', '7', '>') kept
int ItemTypeNot4Filter(void* data);    // STMAS: income items (type '4') skipped
int PricePickFilter(void* data);       // STCRD: lines '0' or '7' with a blank field 37 kept
int CreditPurchaseFilter(void* data);  // APTRN: credit purchases ('3') kept

// Open routines of the supplier code change, by their registered names:
// BKTRN on its party tag with SupplierChequeFilter, STCRD on its party tag
// with PurchaseMoveFilter.
DATA4* OpenBktrnSupplierCheques(CQVData& db);
DATA4* OpenStcrdSupplierMoves(CQVData& db);
// Registers both with the code change, and the billed-supplier fields of
// APTRN and POPR on the supplier's list (at start-up, once).
void RegisterPayablesCodeChange();

int ApBroughtForwardFilter(void* data);  // APTRN: credit purchases brought forward (" -1") skipped
int ApRemarkFilter(void* data);          // ARTRNRM: a record with a blank key skipped
