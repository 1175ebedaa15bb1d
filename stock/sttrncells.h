// The header and line cells of a stock document (internal issue, location
// transfer, quantity and cost adjustment): the document totals, the line's
// quantity with its on-hand check and reorder warning, its value and unit
// price, the reference line of a cost adjustment and the entry checks of
// the columns. They work on the current STTRN and STCRD records of the
// form's database object and on the form's posting state, without a window.
#pragma once

#include "forms/callbacks.h"

struct CQVData;
struct StockDocumentPosting;

constexpr int kMsgStockZeroQuantity = 13;
constexpr int kMsgStockOnHandUnreadable = 2009;
constexpr int kMsgStockShortageRefused = 2621;
constexpr int kMsgStockShortageNotAllowed = 4224;
constexpr int kMsgStockShortagePasses = 605;
constexpr int kMsgReorderAfterLine = 4114;
constexpr int kMsgReorderAfterTransfer = 4119;
constexpr int kMsgStockLineItemMissing = 2686;
constexpr int kMsgCostReferenceMissing = 2121;
constexpr int kMsgCostReferenceLater = 2663;
constexpr int kMsgCostReferenceLastYear = 2664;
constexpr int kMsgCostValueZero = 1015;
constexpr int kMsgCostBelowRemaining = 2660;
constexpr int kStockUnitSubScreenDialog = 4905;

// What a stock document's form gives its cells: its posting state and the
// unit sub-screen "GTQU" (dialog 4905) over the current line, 1 when ended
// with OK.
class StockDocumentCellHost {
 public:
  virtual ~StockDocumentCellHost() = default;
  virtual StockDocumentPosting& CellPosting() = 0;
  virtual int RunUnitSubScreen() = 0;
};

// The document totals of the current STTRN record from its lines: the
// value of the lines that are not sets into TRNVAL, and of the lines of
// average-costed items their second value (RETVAL) into the ARTRN buffer's
// AMOUNT ("Cost Adj. by Program"; never written). A line whose item is
// missing warns once (2686) when warnMissing is set and counts. STCRD keeps
// its record, tag and buffer, STMAS its record and buffer.
void ComputeStockDocumentTotals(CQVData* db, bool warnMissing, double* total, double* averageTotal);

// w_sttrn_trnval, fST_noEdit; v_stkcod, vstcrd_loccod, f_getlocbal,
// v_trnqty, f_tfactor, f_trnqty_neg, f_expense, v_unitpr, v_trnval,
// w_rdocnum_ca, f_rdocnum_ca, v_rdocnum_ca, v_trnval5, wit_stkdes,
// fit_stkdes, vit_stkdes, br_noEditStkdes.
extern const CallbackEntry kStockDocumentCellCallbacks[];
// The same functions by name, for the tests.
ScreenCallback StockDocumentCell(const char* name);
