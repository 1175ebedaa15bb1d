/*
 * Checks and completes the cells of purchase document lines. A cell function is found by name in
 * kApLineCellCallbacks, reads the typed text from the call, works on the current STCRD line and
 * APTRN header, and returns 1 to accept or 0 to refuse. Item cells first put STMAS on the item,
 * because the steps after them read that record; a new line then takes its text, unit and, through
 * ItemCode, its price. Quantity and price cells store their value before the discount step runs on
 * the line. The sub-screen runner and the receipt picker's item are shared state, set through the
 * two setters near the end.
 */
#include "payables/apcells.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/codetable.h"
#include "forms/recordchecks.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "payables/aplines.h"
#include "payables/appost.h"
#include "qvtable_aptrn.h"
#include "qvtable_glacc.h"
#include "qvtable_isacc.h"
#include "qvtable_poprit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "stock/cardrecord.h"
#include "stock/linecells.h"
#include "stock/pickcells.h"
#include "stock/recalc.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

constexpr int kMsgNegativeQuantity = 13;
constexpr int kMsgShortageNotAllowed = 4224;
constexpr int kMsgShortageWarning = 605;
// kCtrl is added to the key code, so Ctrl+F7 arrives as 118 + 4096 = 4214.
constexpr int kKeyF6 = 117, kKeyF7 = 118, kCtrl = 0x1000;
constexpr int kKeyTab = 9, kKeyEnter = 13;

CQVData* Db(CallbackCall& call) { return call.form != nullptr ? call.form->db : nullptr; }
// The cells use the STCRD and APTRN buffers and the typed text without further tests, so this
// check has to come first in them.
bool Ready(CallbackCall& call) {
  CQVData* db = Db(call);
  return db != nullptr && db->STCRD_data != nullptr && db->APTRN_data != nullptr && call.text != nullptr;
}
// State 1 marks the new line that takes the item's defaults and state 2 is handled as an existing
// one. Without a form or a cell description the answer is 0, and neither treatment applies.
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

ApLineSubScreen g_subScreen = nullptr;
std::string g_receivedItem;  // the receipt picker's received line

int RunLineSubScreen(CallbackCall& call, const char* name, int dialog) {
  if (g_subScreen == nullptr || call.form == nullptr) return 1;
  return g_subScreen(call.form, name, dialog);
}

// The quantity's unit and factor are confirmed on "GPQU" when the company
// asks for them and the cell was left forward (Enter or Tab).
bool QuantityDetailRefused(CallbackCall& call, double qty) {
  // True means the quantity must be refused. A quantity of zero or less, or a cell left by another
  // key, opens no sub-screen and is not refused here. Callers store the quantity in the line
  // first, as the sub-screen is given only the form.
  if (!Company().purchaseAskUnit || CompareQuantities(qty, 0) <= 0 || call.form == nullptr) return false;
  const int key = call.form->GetLastKey();
  if (key != kKeyEnter && key != kKeyTab) return false;
  // The item's own unit shows beside the purchase unit.
  SeekStockItem(Db(call), FieldBytes(GetFldSTCRD(*Db(call))->stkcod).c_str());
  return RunLineSubScreen(call, "GPQU", kPurchaseQuantityDialog) != 1;
}

// The item typed, found on STMAS (the column's list for an unknown code).
bool FindTypedItem(CallbackCall& call) {
  // Success leaves STMAS on the item, which the callers read straight away.
  CQVData* db = Db(call);
  ResolveStockCodeByAltTag(call);
  DATA4* items = UseSTMAS(*db);
  if (items == nullptr) return false;
  d4tagSelect(items, d4tag(items, "STMAS1"));
  if (d4seek(items, PadText(*call.text, 20).c_str()) == 0) return true;
  if (call.desc == nullptr || call.desc->selectList == nullptr || call.desc->selectList(call) != 1) return false;
  // The list hands its choice back in the call's text, so the seek is repeated with it; a choice
  // that is still not on file fails.
  return d4seek(items, PadText(*call.text, 20).c_str()) == 0;
}

// A new line takes the item's description, purchase unit and factor.
void TakeItemForNewLine(CQVData* db, ApDocKind kind) {
  STMAS_FLD* m = GetFldSTMAS(*db);
  STCRD_FLD* s = GetFldSTCRD(*db);
  f4assignN(s->stkcod, f4ptr(m->stkcod), 20);
  // Language value 13 takes stkdes; another value takes stkdes2 unless that is blank.
  // Other-expense documents use stkdes whatever the language.
  const bool english = Company().languageValue != 13;
  const std::string name = TrimmedRight(FieldBytes(english && !IsBlankField(m->stkdes2) ? m->stkdes2 : m->stkdes));
  f4assign(s->stkdes, kind == kApOtherExpense ? TrimmedRight(FieldBytes(m->stkdes)).c_str() : name.c_str());
  f4assignN(s->tqucod, f4ptr(m->pqucod), 2);
  // The factor multiplies quantities later on, so zero or a negative value becomes 1: a factor of
  // 12 stays 12, while 0 would turn 5 units into no stock at all.
  f4assignDouble(s->tfactor, f4double(m->pfactor) > 0 ? f4double(m->pfactor) : 1);
}

// The price of a new purchase line: an expense item's standard cost, this
// supplier's last card price, or the item's last purchase price (4108).
void PriceNewLine(CQVData* db) {
  // Needs TakeItemForNewLine to have run, since the lookup uses the line's item, unit and factor.
  // The first source that applies wins; the branch of the card price is empty because the lookup
  // fills price and disc itself.
  STMAS_FLD* m = GetFldSTMAS(*db);
  STCRD_FLD* s = GetFldSTCRD(*db);
  double price = 0;
  char disc[11] = {};
  // Ten blanks and a terminator: a source without a discount of its own thus clears the one on the
  // line.
  std::memset(disc, ' ', 10);
  if (f4ptr(m->stktyp)[0] == '5' && f4double(m->stnpr) > 0) {
    price = f4double(m->stnpr);
  } else if (LineLookups().findLastCardPrice(db, FieldBytes(GetFldAPTRN(*db)->supcod).c_str(), FieldBytes(s->stkcod).c_str(),
                                             FieldBytes(s->tqucod).c_str(), f4double(s->tfactor), &price, disc) == 1) {
  } else if (FieldBytes(s->tqucod) == FieldBytes(m->pqucod) && f4double(m->lpurpr) > 0) {
    // The last purchase price is used as it stands, with no conversion by factor, which is why the
    // line's unit must equal the item's purchase unit. The user is told the date of that price.
    char shown[11] = {};
    date4format(f4ptr(m->lpurdat), shown, "DD/MM/YY");
    ShowInfoBox(kMsgLastPurchasePrice, shown);
    price = f4double(m->lpurpr);
    std::memcpy(disc, f4ptr(m->lpdisc), 10);
  } else {
    price = 0;
  }
  f4assignDouble(s->unitpr, price);
  f4assignN(s->disc, disc, 10);
  ApplyStockLineDiscount(db);
}

}  // namespace

namespace apcell {

// v_stkcod
int ItemCode(CallbackCall& call) {
  if (!Ready(call)) return 0;
  CQVData* db = Db(call);
  if (!FindTypedItem(call)) return 0;
  STMAS_FLD* m = GetFldSTMAS(*db);
  STCRD_FLD* s = GetFldSTCRD(*db);
  const ApDocKind kind = ApKindOfDocument(db);
  const char type = f4ptr(m->stktyp)[0];
  if (kind == kApOtherExpense) {
    // An other-expense document takes only type '5' items whose account set passes the check. No
    // message is shown here when the item is refused.
    if (type != '5' || CheckStockAccountSet(db, 0) < 0) return 0;
  } else if (type == '4') {
    ShowErrorBox(kMsgIncomeItemRefused);
    return 0;
  }
  // Only a new line is filled and priced. Changing the code on an existing line leaves its
  // description, unit and price as they are.
  if (RowState(call) == 1) {
    TakeItemForNewLine(db, kind);
    if (type == '2' && kind != kApOtherExpense) ShowWarningBox(kMsgSetItemChosen);
    PriceNewLine(db);
    if (type >= '3') {
      // PriceNewLine has already run the discount step with the earlier quantity, so it has to run
      // again once the quantity is 1.
      f4assignDouble(s->trnqty, 1);
      ApplyStockLineDiscount(db);
    }
  }
  // Unlike the defaults above, the VAT code follows the item on existing lines too.
  if (Company().lineVatFromItem) f4assignN(s->vatcod, f4ptr(m->vatcod), 1);
  *call.text = FieldBytes(m->stkcod);
  Redisplay(call);
  return 1;
}

// Whether the item of the current STMAS record is costed by lots.
bool CostedByLots(CQVData* db) { return GetItemCostingMethod(db) == 'F'; }

// vGR_stkcod
int NoteItemCode(CallbackCall& call) {
  if (!Ready(call)) return 0;
  CQVData* db = Db(call);
  // An existing line may have its item code emptied; on a new line a blank code goes through the
  // item search like any other.
  if (IsBlankString(call.text->c_str()) && RowState(call) == 2) return 1;
  if (!FindTypedItem(call)) return 0;
  STMAS_FLD* m = GetFldSTMAS(*db);
  const char type = f4ptr(m->stktyp)[0];
  if (type == '4') {
    ShowErrorBox(kMsgIncomeItemRefused);
    return 0;
  }
  // The order number is tested after its two-byte prefix, so a header holding only the prefix
  // counts as having no order. This is a warning, and the item is still accepted.
  if ((type == '0' || type == '1') && CostedByLots(db) && IsBlankText(f4ptr(GetFldAPTRN(*db)->ponum) + 2, 10))
    ShowWarningBox(kMsgLotItemWithoutReceiving);
  if (RowState(call) == 1) TakeItemForNewLine(db, ApKindOfDocument(db));
  if (Company().lineVatFromItem) f4assignN(GetFldSTCRD(*db)->vatcod, f4ptr(m->vatcod), 1);
  *call.text = FieldBytes(m->stkcod);
  Redisplay(call);
  return 1;
}

// A callback of the global screen table by name; refuses when it is missing.
int Global(const char* name, CallbackCall& call) {
  ScreenCallback f = ResolveCallback(nullptr, name);
  return f != nullptr ? f(call) : 0;
}

// vadvit_stkdes: a deposit line says what it is for.
int DepositLineText(CallbackCall& call) { return Global("notblank", call); }

// vOE_depcod: the expense account's department flag decides ('M' one is
// required, 'Y' one may be given, any other none); a typed department must
// exist (the department list offered otherwise).
int ExpenseDepartment(CallbackCall& call) {
  if (!Ready(call)) return 0;
  CQVData* db = Db(call);
  std::string department = PadText(*call.text, 4);
  // Stays 'Y', so that a department is optional, when the ledger is not linked or the item or its
  // account set cannot be found.
  char use = 'Y';
  if (Company().ledgerLink) {
    DATA4* sets = UseISACC(*db);
    DATA4* accounts = UseGLACC(*db);
    const std::string item = FieldBytes(GetFldSTCRD(*db)->stkcod);
    if (sets != nullptr && accounts != nullptr && !IsBlankString(item.c_str()) && SeekStockItem(db, item.c_str()) == 0) {
      d4tagSelect(sets, d4tag(sets, "ISACC1"));
      // The path to the flag is item, account set, account: "S" plus the item's acccod finds the
      // ISACC record, its accnum01 finds the GLACC record, and USEDEP there decides. A set that is
      // found but leads to no account refuses the cell, even with a blank department.
      if (d4seek(sets, ("S" + FieldBytes(GetFldSTMAS(*db)->acccod)).c_str()) == 0) {
        const std::string account = FieldBytes(GetFldISACC(*db)->accnum01);
        d4tagSelect(accounts, d4tag(accounts, "GLACC1"));
        if (IsBlankString(account.c_str()) || d4seek(accounts, account.c_str()) != 0) {
          ShowErrorBox(kMsgAccountSetWithoutAccount, TrimmedRight(account).c_str());
          return 0;
        }
        use = f4ptr(d4field(accounts, "USEDEP"))[0];
        if (use != 'M' && use != 'Y' && !IsBlankString(department.c_str())) {
          ShowErrorBox(kMsgAccountTakesNoDepartment, TrimmedRight(account).c_str());
          return 0;
        }
      }
    }
  }
  // Two cases lead to the list: a required department left blank, and a typed one that does not
  // exist. Leaving the list without a choice refuses the cell.
  if ((IsBlankString(department.c_str()) && use == 'M') || (!IsBlankString(department.c_str()) && SeekDepartmentCode(db, department.c_str()) != 0)) {
    ScreenCallback list = call.form != nullptr ? ResolveCallback(call.form->callbacks, "isdepsl") : nullptr;
    if (list == nullptr || list(call) != 1) return 0;
  }
  return 1;
}

// v_rcvqty
int ReceivedQuantity(CallbackCall& call) {
  if (!Ready(call)) return 0;
  CQVData* db = Db(call);
  if (Global("notzero", call) != 1) return 0;
  const double qty = std::atof(call.text->c_str());
  STCRD_FLD* s = GetFldSTCRD(*db);
  // Stored before the unit sub-screen and the discount step, which work from the line rather than
  // from the typed text.
  f4assignDouble(s->trnqty, qty);
  if (QuantityDetailRefused(call, qty)) return 0;
  if (RowState(call) == 2) ApplyStockLineDiscount(db);
  Redisplay(call);
  return 1;
}

// v_retqty
int ReturnedQuantity(CallbackCall& call) {
  if (!Ready(call)) return 0;
  CQVData* db = Db(call);
  STCRD_FLD* s = GetFldSTCRD(*db);
  const ApDocKind kind = ApKindOfDocument(db);
  const double qty = std::atof(call.text->c_str());
  // A line without an item has no stock, unit or lots to check, so its quantity is taken as typed,
  // negative ones included.
  if (IsBlankField(s->stkcod)) {
    f4assignDouble(s->trnqty, qty);
    return 1;
  }
  if (qty < 0) {
    ShowErrorBox(kMsgNegativeQuantity);
    return 0;
  }
  f4assignDouble(s->trnqty, qty);
  if (QuantityDetailRefused(call, qty)) return 0;
  const bool found = SeekStockItem(db, FieldBytes(s->stkcod).c_str()) == 0;
  // An item no longer on file is treated as type '0', so the stock checks below still apply to it.
  const char type = found ? f4ptr(GetFldSTMAS(*db)->stktyp)[0] : '0';
  if (CompareQuantities(qty, 0) == 0) {
    // Nothing goes back with a zero quantity, so price and discount are cleared and the return
    // mark becomes "N", without asking about the goods.
    f4assignDouble(s->unitpr, 0);
    f4assign(s->disc, "");
    f4assign(s->retstk, "N");
  } else if (kind == kApReturn && type < '3') {
    // Whether the goods leave the stock with the return: a cancelled
    // sub-screen refuses the quantity and leaves the mark as it was.
    const char kept = f4ptr(s->retstk)[0];
    if (RunLineSubScreen(call, "APRETSTK", kPurchaseReturnStockDialog) != 1) {
      const char mark[2] = {kept, 0};
      f4assign(s->retstk, mark);
      return 0;
    }
  }
  // On a new line, a lot-costed item with no reference to a received line is refused unless retstk
  // is 'Y'.
  if (f4ptr(s->retstk)[0] != 'Y' && (type == '0' || type == '1') && RowState(call) == 1 && found && CostedByLots(db) &&
      IsBlankField(s->refkey)) {
    ShowMessage(kMsgStatus, kMsgLotItemWithoutReceiving);
    return 0;
  }
  if (CompareQuantities(qty, 0) > 0) {
    double onHand = 0, value = 0;
    const std::string item = FieldBytes(s->stkcod), location = FieldBytes(s->loccod);
    const int rc = GetItemStockQty(db, item.c_str(), location.c_str(), f4ptr(s->docdat), &onHand, &value);
    if (rc > 0) ShowErrorBox(rc);
    // A positive code has a message to show; a negative one refuses the quantity silently.
    if (rc != 0) return 0;
    if (kind == kApReturn) {
      // Only the increase is held against the stock, counted in stock units. With quantity 5,
      // factor 12 and xtrnqty 48 it is 60 - 48 = 12, so 12 on hand is enough and 11 is a shortage.
      const double increase = qty * f4double(s->tfactor) - f4double(s->xtrnqty);
      if (CompareQuantities(increase, onHand) > 0) {
        // The company's policy serves only when the item was not found. 'A' then asks for
        // authorisation, 'N' refuses, and any other value warns and lets the return go on.
        char policy = Company().negativeStockPolicy;
        if (found) policy = ItemStockPolicy(db);
        if (policy == 'A') {
          if (AskAuthorization(db, Company().negativeStockLevel, kMsgStockAskAuthorisation, TrimmedRight(item).c_str(),
                               TrimmedRight(location).c_str()) != 0)
            return 0;
        } else if (policy == 'N') {
          ShowErrorBox(kMsgShortageNotAllowed);
          return 0;
        } else {
          ShowWarningBox(kMsgShortageWarning);
        }
      }
    }
  }
  // The amount step of a return line.
  std::string amount = FixedText(f4double(s->trnval), 2);
  // The copy keeps the form and cell of the call but points to its own text, so the amount step
  // cannot overwrite the typed quantity.
  CallbackCall step = call;
  step.text = &amount;
  const double price = f4double(s->unitpr);
  // A return line with a value but no price goes through the typed-amount step: a value of 250 is
  // passed on as "250.00". Running the discount step instead would start from a price of zero.
  if (kind == kApReturn && qty > 0 && f4double(s->trnval) > 0 && CompareAmounts(price, 0) == 0)
    return TakeTypedLineAmount(step, true, true);
  if (CompareQuantities(qty, 0) != 0 || CompareAmounts(price, 0) != 0) ApplyStockLineDiscount(db);
  Redisplay(call);
  return 1;
}

// fpo_unitpr: a line received from an order keeps the order's price
// unless the company's price rule lets this user change it.
int OrderPriceEntry(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || db->STCRD_data == nullptr) return 1;
  STCRD_FLD* s = GetFldSTCRD(*db);
  // A line that refers to no order, or has no quantity, is not bound by the price rule.
  if (IsBlankField(s->refkey) || CompareQuantities(f4double(s->trnqty), 0) == 0) return 1;
  const int rule = Company().priceChangeRule;
  if (rule == 'N') return 0;
  // A digit is the lowest user level allowed: with '3', levels 3 and up may change the price and
  // level 2 may not. Values other than 'N' and digits leave the cell open.
  if (rule >= '0' && rule <= '9') return SessionUserLevel() >= rule - '0' ? 1 : 0;
  return 1;
}

// v_unitpr
int UnitPrice(CallbackCall& call) {
  if (!Ready(call)) return 0;
  CQVData* db = Db(call);
  STCRD_FLD* s = GetFldSTCRD(*db);
  const int key = call.form != nullptr ? call.form->GetLastKey() : 0;
  double price = std::atof(call.text->c_str());
  // Ctrl+F7 fetches the order's price only while the typed price is zero. With a price already
  // typed, the key matches neither branch and the typed price stands.
  if (key == kKeyF7 + kCtrl && CompareAmounts(price, 0) == 0) {
    // The price of the order line the line receives.
    DATA4* lines = UsePOPRIT(*db);
    const std::string ref = FieldBytes(s->refkey);
    bool found = false;
    if (lines != nullptr && !IsBlankString(ref.c_str())) {
      d4tagSelect(lines, d4tag(lines, "POPRIT1"));
      found = d4seek(lines, ref.c_str()) == 0;
    }
    if (!found) {
      ShowErrorBox(kMsgOrderLinePriceMissing, TrimmedRight(ref).c_str());
      return 0;
    }
    price = f4double(GetFldPOPRIT(*db)->unitpr);
    // The discount comes along with the price, so the line is worked out on the order's terms and
    // not with a discount left from before.
    f4assignN(s->disc, f4ptr(GetFldPOPRIT(*db)->disc), 10);
  } else if (key == kKeyF6 || key == kKeyF6 + kCtrl || key == kKeyF7) {
    if (LineLookups().pickPrice(call, key, &price) != 1) return 0;
  }
  // A line with a price is no longer free; a zero price leaves the mark alone.
  if (CompareAmounts(price, 0) != 0) f4assign(s->free, " ");
  f4assignDouble(s->unitpr, price);
  char text[40];
  // The cell shows the price at the company's number of decimals, 12.5 as "12.50" with two. This
  // also puts a fetched or picked price into the cell.
  std::snprintf(text, sizeof text, "%.*f", GetCompanyPriceDecimals(), price);
  *call.text = text;
  ApplyStockLineDiscount(db);
  Redisplay(call);
  return 1;
}

int FreeFlag(CallbackCall& call) { return Ready(call) ? TakeLineFreeFlag(call) : 0; }
// The shared stock function does the work; the guard refuses the cell when there is no open line
// or typed text.
int LineAmount(CallbackCall& call) { return Ready(call) ? TakeTypedLineAmount(call, true, true) : 0; }

// vapretmk_stkcod: the item a received line goes back under.
int ReturnPickItem(CallbackCall& call) {
  if (!Ready(call)) return 0;
  CQVData* db = Db(call);
  if (!FindTypedItem(call) || CheckStockAccountSet(db, 0) < 0) return 0;
  STMAS_FLD* m = GetFldSTMAS(*db);
  STCRD_FLD* s = GetFldSTCRD(*db);
  const std::string item = FieldBytes(m->stkcod);
  const char type = f4ptr(m->stktyp)[0];
  // A lot-costed item has lots only under the code it was received as.
  if ((type == '0' || type == '1') && CostedByLots(db) && item != PadText(g_receivedItem, 20))
    ShowWarningBox(kMsgLotItemNotReceived, TrimmedRight(item).c_str());
  // The line's code changes only after the item and its account set have passed. The lot warning
  // above does not stop it.
  f4assignN(s->stkcod, f4ptr(m->stkcod), 20);
  if (type >= '3') f4assign(s->loccod, "");
  *call.text = item;
  Redisplay(call);
  return 1;
}

// vapretmk_qty: the shared quantity rule (zero clears the price), then the
// amounts worked out again.
int ReturnPickQuantity(CallbackCall& call) {
  // The amounts depend on the quantity just accepted, so a refused quantity ends here and leaves
  // them as they were.
  if (!Ready(call) || varretmk_qty(call) != 1) return 0;
  return varretmk_calnet(call);
}

}  // namespace apcell

using namespace apcell;

// The names are the keys by which cells are found, so they must match the names asked for exactly.
// The null pair marks the end of the table, and new entries belong before it.
const CallbackEntry kApLineCellCallbacks[] = {
    {"v_stkcod", &ItemCode},         {"vGR_stkcod", &NoteItemCode},   {"vadvit_stkdes", &DepositLineText},
    {"vOE_depcod", &ExpenseDepartment}, {"v_rcvqty", &ReceivedQuantity}, {"v_retqty", &ReturnedQuantity},
    {"fpo_unitpr", &OrderPriceEntry}, {"v_unitpr", &UnitPrice},       {"vIT_free", &FreeFlag},
    {"v_netamt", &LineAmount},       {"vapretmk_stkcod", &ReturnPickItem}, {"vapretmk_qty", &ReturnPickQuantity},
    {nullptr, nullptr},
};

// Stays in force for all forms until the next call; passing null makes sub-screens count as
// confirmed again.
void SetApLineSubScreen(ApLineSubScreen run) { g_subScreen = run; }
// Must be set before ReturnPickItem checks a line: an item left from an earlier line would make
// the lot warning compare with the wrong code.
void SetReturnPickReceivedItem(const std::string& item) { g_receivedItem = item; }

ScreenCallback ApLineCell(const char* name) { return FindCallback(kApLineCellCallbacks, name); }
