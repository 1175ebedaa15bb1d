// Cells of trading-document lines kept on the stock card (sales, payables
// and stock documents): the discount text of a line, its unit with the
// unit's factor, and the unit select list. They read the current STCRD
// record of the form's database object and work without a window.
#pragma once

#include "forms/callbacks.h"

struct CQVData;
struct FIELD4;

constexpr int kMsgValueNotAboveZero = 13;

// Quantity x unit price at two decimals, less the discount its discount
// text gives; the text normalised in place, the discount amount and the
// line amount written into the buffer (nothing stored). The line amount.
double ApplyStockLineDiscount(CQVData* db);

// A unit factor must be above zero: 1, or 0 after box 13.
int CheckLineUnitFactor(double factor);

// The lookups the line cells price and convert with: the ones of
// stock/linelookup.h on the cells' line table (STCRD). Test seam: the
// program never sets it; a test may put its own in, and a member left null
// is the real one.
struct LineLookupHooks {
  // The factor of unit for the current item into the line's factor (hint:
  // one of the item's unit fields, or null). 1 from the item or price list,
  // 0 otherwise.
  int (*getUnitFactor)(CQVData* db, FIELD4* hint, const char* unit2) = nullptr;
  // The price-list units of the line's item: 1 with the chosen unit written
  // into call.text and the entry's factor into *factor, else 0.
  int (*pickPriceListUnit)(CallbackCall& call, double* factor) = nullptr;
  // The silent price searches of a new line (customer's last card line in
  // the unit, quoted price, price list for a column): 1 found with price
  // and discount text (10 characters), else 0.
  int (*findLastCardPrice)(CQVData* db, const char* customer, const char* item, const char* unit2, double factor,
                           double* price, char* disc10) = nullptr;
  int (*findQuotedPrice)(CQVData* db, const char* customer, const char* item, const char* unit2, double qty,
                         const char* date, double* price, char* disc10) = nullptr;
  int (*findListPrice)(CQVData* db, const char* item, const char* unit2, double factor, double qty, const char* date,
                       int column, double* price, char* disc10) = nullptr;
  // The price pick keys of the price cell (F6 this customer's card lines,
  // Ctrl+F6 every customer's, F7 the price list, F8 quoted prices): 1 with
  // the price chosen, 0 abandoned.
  int (*pickPrice)(CallbackCall& call, int key, double* price) = nullptr;
};
// Test seam: only tests call this; unset is the real routine.
void SetLineLookupHooks(const LineLookupHooks& hooks);
const LineLookupHooks& LineLookups();
// The unit code table's factor of unit ("20" + unit on ISTAB) into the
// line's factor when the unit is there: 1, else 0 and nothing changed.
int SetLineUnitFactor(CQVData* db, const char* unit2);

constexpr int kMsgLineFreeClearsPrice = 4644;
constexpr int kMsgLineFreeNeedsZero = 4645;

// The free-item flag typed into call.text: 'Y' on a line with an amount
// asks 4644 and clears price, discount and amount; clearing it on a line
// without amount is refused (4645). 1 accepted, 0 refused.
int TakeLineFreeFlag(CallbackCall& call);
// The line amount typed into call.text. With a quantity, an amount and no
// unit price (and priceFromAmount): the price from the amount rounded up to
// the price decimals, the rest the discount (with backwards set, a discount
// text is first taken back from the amount). With a price: the amount from
// quantity x price less the discount. A zero amount of a line that is not a
// set asks 4634 (re-entry, free item, no). 1 accepted, 0 refused.
int TakeTypedLineAmount(CallbackCall& call, bool priceFromAmount, bool backwards);

// vIT_disc, v_squ, squtabsl and f_sfactor, and the factor check
// "v_sfactor"; every line form binds them.
extern const CallbackEntry kStockLineCallbacks[];
int vIT_disc(CallbackCall& call);
int v_squ(CallbackCall& call);
int squtabsl(CallbackCall& call);
int f_sfactor(CallbackCall& call);
int v_sfactor(CallbackCall& call);
// The purchase side's unit cell and list (the purchase unit as the hint)
// and its factor entry check (the company's purchase switch).
int v_pqu(CallbackCall& call);
int pqutabsl(CallbackCall& call);
int f_pfactor(CallbackCall& call);

