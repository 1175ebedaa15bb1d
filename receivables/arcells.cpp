/*
 * Checks and completes the cells of a document line as the user leaves them. Each check reads the
 * typed text, writes the result into the current STCRD record and returns 1 to accept or 0 to
 * refuse. The item code must come before the quantity, because it supplies the unit and factor
 * from which the quantity check prices a new line and measures its stock. Changes of quantity or
 * price reapply the line discount before the row is shown again. The table at the end ties the
 * checks to their callback names, and two hooks installed from outside supply the posting and the
 * sub-screens.
 */
#include "receivables/arcells.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/discount.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/choiceboxes.h"
#include "forms/codetable.h"
#include "forms/fieldedit.h"
#include "forms/recordchecks.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "ledger/glacc.h"
#include "data/filter.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_isacc.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "receivables/arfilters.h"
#include "stock/linecells.h"
#include "stock/recalc.h"
#include "stock/setpicker.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

// Both hooks may stay null. Without a posting, a changed quantity is checked against stock in
// full, as if nothing had been saved before.
ArPostingOfForm g_postingOf = nullptr;
ArLineSubScreen g_subScreen = nullptr;

// 1 when no runner is installed: the line goes on as without the setting.
int RunLineSubScreen(CallbackCall& call, const char* name, int dialog) {
  if (g_subScreen == nullptr || call.form == nullptr) return 1;
  return g_subScreen(call.form, name, dialog);
}

constexpr int kMsgAboveZero = 13;
// Virtual-key codes; Ctrl adds 0x1000, so Ctrl+F6 arrives as 4096 + 117 = 4213.
constexpr int kKeyF6 = 117, kKeyF7 = 118, kKeyF8 = 119, kKeyCtrlF6 = 0x1000 + 117;

CQVData* Db(CallbackCall& call) { return call.form != nullptr ? call.form->db : nullptr; }
// Passing this also proves that the form is set, since the table set comes from it; the checks
// below use the form and the text without testing again.
bool Ready(CallbackCall& call) {
  CQVData* db = Db(call);
  return db != nullptr && db->STCRD_data != nullptr && db->ARTRN_data != nullptr && call.text != nullptr;
}
// 1 means the row is being added, which is when defaults and prices are filled in. Without a form
// or column the answer is 0, and the line is treated as an existing one.
int RowState(CallbackCall& call) {
  return call.form != nullptr && call.desc != nullptr ? call.form->GridRowEditState(*call.desc) : 0;
}
// The row is shown again (a line column), else the record.
void Redisplay(CallbackCall& call) {
  if (call.form == nullptr) return;
  if (call.desc != nullptr && call.desc->IsColumn())
    call.form->RefreshGridRow(*call.desc);
  else
    call.form->RequestRedisplay();
}
bool IsNoteKind(ArDocKind k) { return k == kArDebitNote || k == kArCreditNote; }

void ReapplyDiscount(CQVData* db) { ApplyStockLineDiscount(db); }

// The price and discount of a new line by the customer's price level.
void PriceNewLine(CallbackCall& call) {
  CQVData* db = Db(call);
  STCRD_FLD* s = GetFldSTCRD(*db);
  ARTRN_FLD* f = GetFldARTRN(*db);
  const LineLookupHooks& look = LineLookups();
  const std::string customer = FieldBytes(f->cuscod), item = FieldBytes(s->stkcod), unit = FieldBytes(s->tqucod);
  double price = 0;
  char disc[11] = {};
  std::memset(disc, ' ', 10);
  const int level = db->ARMAS_data != nullptr ? static_cast<int>(f4double(GetFldARMAS(*db)->tabpr)) : 0;
  bool found = false;
  // Without a price level the last price given to this customer is tried first, then the item's
  // own selling price.
  if (level <= 0) {
    found = look.findLastCardPrice(db, customer.c_str(), item.c_str(), unit.c_str(), f4double(s->tfactor), &price,
                                   disc) == 1;
    if (!found && db->STMAS_data != nullptr) {
      STMAS_FLD* m = GetFldSTMAS(*db);
      // The item's selling price holds for its own selling unit only. A line in another unit gets
      // a message and price 0 instead of a wrong amount.
      if (unit != FieldBytes(m->squcod) || f4double(m->sellpr1) <= 0) {
        ShowErrorBox(kMsgNoPriceFound);
        price = 0;
        std::memset(disc, ' ', 10);
      } else {
        price = f4double(m->sellpr1);
        found = true;
      }
    }
  } else {
    // A price quoted to the customer wins; the list price of the level is looked up only when
    // there is none.
    found = look.findQuotedPrice(db, customer.c_str(), item.c_str(), unit.c_str(), f4double(s->trnqty),
                                 f4ptr(f->docdat), &price, disc) == 1 ||
            look.findListPrice(db, item.c_str(), unit.c_str(), f4double(s->tfactor), f4double(s->trnqty),
                               f4ptr(f->docdat), level, &price, disc) == 1;
    // Cleared so that nothing a failed lookup put there reaches the line; on this path no message
    // is shown.
    if (!found) {
      price = 0;
      std::memset(disc, ' ', 10);
    }
  }
  f4assignDouble(s->unitpr, price);
  f4assignN(s->disc, disc, 10);
  // Last, because it works from the price and discount just assigned.
  ReapplyDiscount(db);
}

// v_stkcod
int ItemCode(CallbackCall& call) {
  if (!Ready(call)) return 0;
  CQVData* db = Db(call);
  // Runs before the text is read, as it may replace a code typed by its alternative key.
  ResolveStockCodeByAltTag(call);
  const std::string code = PadText(*call.text, 20);
  DATA4* items = UseSTMAS(*db);
  if (items == nullptr) return 0;
  d4tagSelect(items, d4tag(items, "STMAS1"));
  int result = 1;
  // An unknown code opens the column's selection list. The code chosen there is sought again, so
  // that STMAS stands on the item for everything below.
  if (d4seek(items, code.c_str()) != 0) {
    if (call.desc == nullptr || call.desc->selectList == nullptr || call.desc->selectList(call) != 1) return 0;
    if (d4seek(items, PadText(*call.text, 20).c_str()) != 0) return 0;
  }
  STMAS_FLD* m = GetFldSTMAS(*db);
  STCRD_FLD* s = GetFldSTCRD(*db);
  // Other income and deposits take only items of type '4'; the remaining kinds take every type
  // except '5'.
  const ArDocKind kind = ArKindOfDocument(db);
  const char type = f4ptr(m->stktyp)[0];
  if (kind == kArOtherIncome || kind == kArDeposit) {
    if (type != '4' || !CheckStockAccountSet(db, 0)) return 0;
  } else if (type == '5') {
    return 0;
  }
  // Defaults go into an added row only; an existing line keeps its unit, quantity and description.
  if (RowState(call) == 1) {
    f4assignN(s->stkcod, f4ptr(m->stkcod), 20);
    f4assignDouble(s->tfactor, f4double(m->sfactor));
    f4assignN(s->tqucod, f4ptr(m->squcod), 2);
    f4assignDouble(s->trnqty, 1);
    const bool english = Company().languageValue != 13;
    const std::string name = TrimmedRight(FieldBytes(english ? m->stkdes2 : m->stkdes));
    if (kind == kArOtherIncome) {
      // At most 50 characters of the name, one separator byte and the document's reference, cut to
      // the field's length so that a long reference cannot overrun it.
      std::string text = name.substr(0, 50) + '\xA0' + FieldBytes(GetFldARTRN(*db)->youref);
      f4assign(s->stkdes, text.substr(0, static_cast<size_t>(f4len(s->stkdes))).c_str());
      f4assignDouble(s->trnval, f4double(m->sellpr1));
    } else if (kind != kArDeposit) {
      f4assign(s->stkdes, name.c_str());
    }
  }
  // Applies to added and existing rows alike.
  if (Company().lineVatFromItem) f4assignN(s->vatcod, f4ptr(m->vatcod), 1);
  *call.text = FieldBytes(m->stkcod);
  Redisplay(call);
  return result;
}

// v_dlvqty
int DeliveredQuantity(CallbackCall& call) {
  if (!Ready(call)) return 0;
  CQVData* db = Db(call);
  STCRD_FLD* s = GetFldSTCRD(*db);
  const ArDocKind kind = ArKindOfDocument(db);
  const double qty = std::atof(call.text->c_str());
  // A note may correct an amount without moving goods: quantity 0 clears quantity and price and is
  // accepted with no sub-screen, pricing or stock check. Every other kind refuses zero.
  if (CompareQuantities(qty, 0) == 0 && IsNoteKind(kind)) {
    f4assignDouble(s->trnqty, 0);
    f4assignDouble(s->unitpr, 0);
    Redisplay(call);
    return 1;
  }
  if (CompareQuantities(qty, 0) <= 0) {
    ShowErrorBox(kMsgAboveZero);
    return 0;
  }
  // Stored before the sub-screen and the pricing, which both work on the line record.
  f4assignDouble(s->trnqty, qty);
  // The unit and factor of the quantity, confirmed on their sub-screen when
  // the company asks for it and the cell was left forward.
  const int key = call.form != nullptr ? call.form->GetLastKey() : 0;
  // Leaving the cell by another key, such as an arrow, skips the sub-screen. If it is not
  // confirmed, the cell is refused.
  if (Company().salesAskUnit && (key == kVkReturn || key == kVkTab) &&
      RunLineSubScreen(call, "GSQU", kQuantitySubScreenDialog) != 1)
    return 0;
  const bool adding = RowState(call) == 1;
  if (adding) {
    if (IsNoteKind(kind)) {
      // Blank is the starting value, and it is set again when the sub-screen is not confirmed.
      f4assign(s->retstk, " ");
      // Goods of a stocked item may come back into stock: the user says so.
      if (kind == kArCreditNote && db->STMAS_data != nullptr && SeekStockItem(db, FieldBytes(s->stkcod).c_str()) == 0 &&
          f4ptr(GetFldSTMAS(*db)->stktyp)[0] < '3' &&
          RunLineSubScreen(call, "ARRETSTK", kReturnStockSubScreenDialog) != 1)
        f4assign(s->retstk, " ");
    }
    PriceNewLine(call);
  }
  // Notes end here, before the stock check, because they deliver nothing out of stock.
  if (IsNoteKind(kind)) {
    if (!adding) ReapplyDiscount(db);
    Redisplay(call);
    return 1;
  }
  ArPosting* p = g_postingOf != nullptr && call.form != nullptr ? g_postingOf(call.form) : nullptr;
  // What the saved line had already taken, in the item's base quantity. Changing 3 to 5 at factor
  // 12 needs 60 - 36 = 24 more, while a new line needs all 60. A lowered quantity gives a negative
  // need and is not checked.
  const double before = p != nullptr && !adding ? p->savedQty * p->savedFactor : 0;
  const double needed = qty * f4double(s->tfactor) - before;
  if (CompareQuantities(needed, 0) > 0 && !CheckDeliveredStock(db, needed, 0)) return 0;
  if (!adding) ReapplyDiscount(db);
  Redisplay(call);
  return 1;
}

// v_unitpr
int UnitPrice(CallbackCall& call) {
  if (!Ready(call)) return 0;
  CQVData* db = Db(call);
  STCRD_FLD* s = GetFldSTCRD(*db);
  const int key = call.form != nullptr ? call.form->GetLastKey() : 0;
  // These keys fetch a price instead of taking the typed one. The result is put into the cell as
  // text and then read back below, so both ways share the same steps and the company's price
  // decimals.
  if (key == kKeyF6 || key == kKeyCtrlF6 || key == kKeyF7 || key == kKeyF8) {
    double price = 0;
    if (LineLookups().pickPrice(call, key, &price) != 1) return 0;
    char text[40];
    std::snprintf(text, sizeof text, "%15.*f", GetCompanyPriceDecimals(), price);
    *call.text = text;
  }
  const double price = std::atof(call.text->c_str());
  // A line with a price cannot stay marked as free; a zero price leaves the mark alone.
  if (CompareAmounts(price, 0) != 0) f4assign(s->free, " ");
  f4assignDouble(s->unitpr, price);
  ReapplyDiscount(db);
  Redisplay(call);
  return 1;
}

// v_netamt
int LineAmount(CallbackCall& call) {
  if (!Ready(call)) return 0;
  return TakeTypedLineAmount(call, ArKindOfDocument(Db(call)) != kArDebitNote, false);
}

// vIT_free
int FreeItem(CallbackCall& call) {
  if (!Ready(call)) return 0;
  return TakeLineFreeFlag(call);
}

// vOI_depcod: the department of an income line, by the department use of
// the item's sales account when the ledger is linked.
int IncomeLineDepartment(CallbackCall& call) {
  if (!Ready(call)) return 0;
  CQVData* db = Db(call);
  if (Company().ledgerLink) {
    // The item's seek stands ISACC on its account set (2109 when missing).
    if (SeekStockItem(db, FieldBytes(GetFldSTCRD(*db)->stkcod).c_str()) != 0 || CheckStockAccountSet(db, 1) != 0) return 0;
    // Read only after the item has been found, since the account comes from the ISACC record
    // belonging to it.
    const std::string account = FieldBytes(GetFldISACC(*db)->accnum03);
    return CheckDepartmentOfAccount(call, account);
  }
  // Without the ledger link the code only has to exist: blank passes, a known code passes, and an
  // unknown one must be replaced from the department list.
  std::string code = call.text->substr(0, 4);
  code.resize(4, ' ');
  if (IsBlankText(code.c_str(), 4) || SeekDepartmentCode(db, code.c_str()) == 0) return 1;
  ScreenCallback list = ResolveCallback(call.form->callbacks, "isdepsl");
  return list != nullptr && list(call) == 1 ? 1 : 0;
}

// Whether the user may enter a price: 'Y' always, 'N' never, a digit the
// lowest level.
int PriceEditable() {
  const int rule = Company().priceChangeRule;
  if (rule == 'N') return 0;
  // With rule '5', levels 5 and above may enter a price and level 4 may not.
  if (rule >= '0' && rule <= '9') return SessionUserLevel() >= rule - '0' ? 1 : 0;
  return 1;
}
int LinePriceEntry(CallbackCall&) { return PriceEditable(); }
int OrderPriceEntry(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || db->OESOIT_data == nullptr) return 1;
  // An order line still without a price may be priced by anyone; the rule guards only a price
  // already there.
  if (CompareAmounts(f4double(GetFldOESOIT(*db)->unitpr), 0) == 0) return 1;
  return PriceEditable();
}

}  // namespace

// A later call replaces the earlier hook, and null removes it.
void SetArPostingOfForm(ArPostingOfForm of) { g_postingOf = of; }
void SetArLineSubScreen(ArLineSubScreen run) { g_subScreen = run; }


// Takes the quantity in the item's base quantity and returns 1 when the line may stand. The quiet
// flag silences only the warnings; authorisation and refusal still show.
int CheckDeliveredStock(CQVData* db, double needed, int quiet) {
  STCRD_FLD* s = GetFldSTCRD(*db);
  const std::string item = FieldBytes(s->stkcod), location = FieldBytes(s->loccod);
  double onHand = 0, value = 0;
  const int rc = GetItemStockQty(db, item.c_str(), location.c_str(), f4ptr(s->docdat), &onHand, &value);
  // When the stock cannot be worked out the line is accepted: a positive result is a message
  // number and is shown, a negative one passes silently.
  if (rc > 0) {
    ShowErrorBox(rc);
    return 1;
  }
  if (rc < 0) return 1;
  if (CompareQuantities(needed, onHand) > 0) {
    // The policy is read from the current item record, so the item must be found first; otherwise
    // the line is refused.
    if (SeekStockItem(db, item.c_str()) != 0) return 0;
    const char policy = ItemStockPolicy(db);
    // With 24 needed and 20 on hand, 'A' asks for an authorisation and passes on 0, 'N' refuses,
    // and any other policy warns and passes.
    if (policy == 'A')
      return AskAuthorization(db, Company().negativeStockLevel, kMsgAuthoriseShortage, TrimmedRight(item).c_str(),
                              TrimmedRight(location).c_str()) == 0
                 ? 1
                 : 0;
    if (policy == 'N') {
      ShowErrorBox(kMsgShortageRefused, TrimmedRight(item).c_str());
      return 0;
    }
    if (!quiet) ShowWarningBox(kMsgStockShortage);
    return 1;
  }
  // Enough stock for this line; the user may still be warned about what it leaves.
  if (!quiet && SeekStockItem(db, item.c_str()) == 0)
    WarnStockLeftAfterLine(db, item.c_str(), location.c_str(), f4ptr(s->docdat), onHand, needed);
  return 1;
}

int v_stkcod(CallbackCall& call) { return ItemCode(call); }
int v_dlvqty(CallbackCall& call) { return DeliveredQuantity(call); }
int v_unitpr(CallbackCall& call) { return UnitPrice(call); }
int v_netamt(CallbackCall& call) { return LineAmount(call); }
int vIT_free(CallbackCall& call) { return FreeItem(call); }
int vOI_depcod(CallbackCall& call) { return IncomeLineDepartment(call); }
int fIT_unitpr(CallbackCall& call) { return LinePriceEntry(call); }
int fso_unitpr(CallbackCall& call) { return OrderPriceEntry(call); }

int stmassl_not5(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  ScreenCallback list = ResolveCallback(nullptr, "stmassl");
  DATA4* items = db != nullptr ? UseSTMAS(*db) : nullptr;
  // Tested before the filter is set, so an early return cannot leave the item table filtered.
  if (list == nullptr || items == nullptr) return 0;
  // Only while the list is open: the lines' checks see every item.
  SetDbfFilter(items, &ItemTypeNot5Filter, items);
  const int chosen = list(call);
  // ItemCode seeks in the same table, and a filter left on would go on hiding type '5' items from
  // later reads.
  ClearDbfFilter(items);
  return chosen;
}

// The null pair marks the end of the table, so new entries go before it.
const CallbackEntry kArLineCellCallbacks[] = {
    {"v_stkcod", &v_stkcod},   {"v_dlvqty", &v_dlvqty}, {"v_unitpr", &v_unitpr},     {"v_netamt", &v_netamt},
    {"vIT_free", &vIT_free},   {"fIT_unitpr", &fIT_unitpr}, {"fso_unitpr", &fso_unitpr}, {"vOI_depcod", &vOI_depcod},
    {nullptr, nullptr},
};
