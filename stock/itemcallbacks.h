// The named callbacks of the item screens that other modules' screens bind
// too (the item quick-add of the document forms, the stock documents), the
// reorder grid's, and the change of an item code with its remarks. They
// read the form's database object and work without a window.
#pragma once

#include <string>

#include "forms/callbacks.h"

struct CQVData;

// v_stkcod_dup, barcod_chkdup, v_stkcods, vST_qucod, vST_cfactor,
// STqutabsl, stlotsl, f_can, v_stkcod_x, v_acccod, v_mmdd, stmin_Add,
// vgrid_loccod, v_lotdat, vlot_seqnum.
extern const CallbackEntry kStockItemCallbacks[];

// The select-list runner of stlotsl's lookup "STLOTSL"; the lookup library
// names it. Tests give a stand-in.
int SelectOpeningLot(CallbackCall& call);

// The current STMAS item's code changed to newCode (20 characters) in every
// table that holds item codes, then its remarks (ARTRNRM keys beginning
// with the code). The remarks follow only a completed cascade, so a second
// run after an incomplete one finishes both. 0 done, 1 incomplete, -1
// refused.
int ChangeStockItemCode(CQVData* db, const std::string& newCode);
