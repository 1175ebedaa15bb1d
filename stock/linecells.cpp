/*
 * Handles edits to the cells of one trading-document line, writing the results into the current
 * STCRD record buffer and leaving the saving to others. A callback takes its database object from
 * the form, its input from call.text, and answers 1 to accept the cell or 0 to refuse it. Unit and
 * price searches go through a single replaceable table of function pointers, whose defaults adapt
 * the document-line lookups to STCRD. Those lookups share one source table and date, so most
 * adapters point them at STCRD first. Changes that affect other cells end with a redisplay
 * request.
 */
#include "stock/linecells.h"

#include <algorithm>
#include <cstdio>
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
#include "forms/screendef.h"
#include "qvtable_istab.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "stock/linelookup.h"
#include "stock/stockio.h"

namespace {

CQVData* Db(CallbackCall& call) { return call.form != nullptr ? call.form->db : nullptr; }

bool LinesOpen(CQVData* db) { return db != nullptr && db->STCRD_data != nullptr; }

// The line lookups on the line table (STCRD) of the cells' table set.
void LinesAsSource(CQVData* db, const char* date) {
  // The source is shared by all forms, so it is switched whenever another table holds it. A null
  // date on the same table keeps the date set earlier; a null date with a switch falls back to the
  // working date.
  if (LineLookupSource() != db->STCRD_data || date != nullptr) SetLineLookupSource(db->STCRD_data, date);
}
int UnitFactor(CQVData* db, FIELD4* hint, const char* unit2) {
  if (!LinesOpen(db)) return 0;
  LinesAsSource(db, nullptr);
  return GetUnitFactor(db, hint, unit2);
}
int PriceListUnit(CallbackCall& call, double* factor) {
  CQVData* db = Db(call);
  if (!LinesOpen(db) || PickPriceListUnit(call.text, call.field, call.form, call.desc) != 1) return 0;
  LinesAsSource(db, nullptr);
  const std::string unit = PadText(*call.text, 2);
  // Called for its side effect: it leaves the factor in the source's TFACTOR, which is read back
  // next. Its answer is not tested, because a factor from the unit code table also answers 0.
  GetUnitFactor(db, nullptr, unit.c_str());
  *factor = f4double(GetFldSTCRD(*db)->tfactor);
  return 1;
}
// The party's last card line of the item in documents of the line's type.
int LastCardPrice(CQVData* db, const char* customer, const char* item, const char* unit2, double factor,
                  double* price, char* disc10) {
  if (!LinesOpen(db)) return 0;
  StockCardKey key;
  // The first two characters of the document number are the document type, so a line is compared
  // only with card lines of its own kind.
  const std::string docType = FieldBytes(GetFldSTCRD(*db)->docnum).substr(0, 2);
  key.Build(db, customer, item, docType.c_str());
  return FindLastCardLine(key, db, unit2, factor, price, disc10) >= 0 ? 1 : 0;
}
int QuotedPrice(CQVData* db, const char* customer, const char* item, const char* unit2, double qty, const char* date,
                double* price, char* disc10) {
  // The lookup blanks 15 characters here without adding a terminator; the sixteenth stays zero.
  // The reference itself is dropped.
  char reference[16] = {};
  return FindQuotedPrice(db, customer, item, unit2, qty, date, 0, price, disc10, reference);
}
int ListPrice(CQVData* db, const char* item, const char* unit2, double factor, double qty, const char* date,
              int column, double* price, char* disc10) {
  if (!LinesOpen(db)) return 0;
  // The date is handed to the shared source as well, so a pick list opened later through
  // LineLookupDate works with the same day.
  LinesAsSource(db, date);
  return FindListPrice(db, item, unit2, factor, qty, date, column, price, disc10);
}
// The price pick keys: F6 the party's card lines, Ctrl+F6 every party's,
// F7 the price list, F8 the quoted prices.
int PricePick(CallbackCall& call, int key, double* price) {
  CQVData* db = Db(call);
  if (!LinesOpen(db) || call.text == nullptr) return 0;
  constexpr int kF6 = 117, kF7 = 118, kF8 = 119, kCtrlF6 = 0x1000 + 117;
  STCRD_FLD* s = GetFldSTCRD(*db);
  const std::string item = FieldBytes(s->stkcod), unit = FieldBytes(s->tqucod), party = FieldBytes(s->people);
  char disc[11];
  std::memset(disc, ' ', 10);
  disc[10] = '\0';
  LinesAsSource(db, nullptr);
  if (key == kF6 || key == kCtrlF6) {
    StockCardKey k;
    const std::string docType = FieldBytes(s->docnum).substr(0, 2);
    // A null party makes the key cover the item alone, which is how Ctrl+F6 reaches the lines of
    // every party.
    k.Build(db, key == kF6 ? party.c_str() : nullptr, item.c_str(), docType.c_str());
    return PickStockCardLine(k, unit.c_str(), f4double(s->tfactor), price, disc, call.text, call.field, call.form,
                             call.desc);
  }
  if (key == kF7) {
    if (PickPriceListPrice(call.text, call.field, call.form, call.desc) != 1) return 0;
    *price = std::atof(call.text->c_str());
    return 1;
  }
  if (key == kF8) {
    // The quoted-price list takes its customer and item from this stored key, not from its
    // arguments, so the key must be made before the list opens.
    MakeQuotePriceKey(party.c_str(), item.c_str());
    return PickQuotedPrice(unit.c_str(), LineLookupDate(), price, disc, call.text, call.field, call.form, call.desc);
  }
  return 0;
}

// Built on first use with every member filled, and SetLineLookupHooks never stores a null, so
// callers may call through the table without a check.
LineLookupHooks& Hooks() {
  static LineLookupHooks hooks{&UnitFactor, &PriceListUnit, &LastCardPrice, &QuotedPrice, &ListPrice, &PricePick};
  return hooks;
}

void Redisplay(CallbackCall& call) {
  if (call.form != nullptr) call.form->RequestRedisplay();
}

// A callback of the global screen table by name; refuses when it is missing.
int Global(const char* name, CallbackCall& call) {
  ScreenCallback f = ResolveCallback(nullptr, name);
  return f != nullptr ? f(call) : 0;
}

}  // namespace

// Each member is replaced on its own. Passing a default-constructed LineLookupHooks therefore puts
// all the real routines back.
void SetLineLookupHooks(const LineLookupHooks& hooks) {
  LineLookupHooks& h = Hooks();
  h.getUnitFactor = hooks.getUnitFactor != nullptr ? hooks.getUnitFactor : &UnitFactor;
  h.pickPriceListUnit = hooks.pickPriceListUnit != nullptr ? hooks.pickPriceListUnit : &PriceListUnit;
  h.findLastCardPrice = hooks.findLastCardPrice != nullptr ? hooks.findLastCardPrice : &LastCardPrice;
  h.findQuotedPrice = hooks.findQuotedPrice != nullptr ? hooks.findQuotedPrice : &QuotedPrice;
  h.findListPrice = hooks.findListPrice != nullptr ? hooks.findListPrice : &ListPrice;
  h.pickPrice = hooks.pickPrice != nullptr ? hooks.pickPrice : &PricePick;
}

const LineLookupHooks& LineLookups() { return Hooks(); }

// Quantity 3 at 10.00 gives 30.00; if the text yields a discount of 3.00, discamt becomes 3.00 and
// trnval 27.00. The gross is rounded before the discount is worked out, and the net is rounded
// again.
double ApplyStockLineDiscount(CQVData* db) {
  STCRD_FLD* s = GetFldSTCRD(*db);
  double amount = f4double(s->trnqty) * f4double(s->unitpr);
  RoundAmount(&amount);
  char text[11] = {};
  // Field bytes carry no terminator, so the ten characters go into an eleven-byte zeroed buffer,
  // where the text can also be normalised before it is written back.
  std::memcpy(text, f4ptr(s->disc), 10);
  double discount = 0;
  ApplyDiscountText(text, 10, amount, &discount);
  f4assign(s->disc, text);
  f4assignDouble(s->discamt, discount);
  double net = amount - discount;
  RoundAmount(&net);
  f4assignDouble(s->trnval, net);
  return net;
}

int CheckLineUnitFactor(double factor) {
  const double zero = 0;
  // The comparison is made at the company's factor decimals, so a tiny positive factor that rounds
  // to zero is refused like zero itself.
  if (CompareRounded(&factor, &zero, GetCompanyFactorDecimals()) > 0) return 1;
  ShowErrorBox(kMsgValueNotAboveZero);
  return 0;
}

// Reads exactly two bytes of unit2, so a shorter string must be padded first. Unit "KG" gives the
// key "20KG  ". The ratio is copied while ISTAB still stands on the found record; the caller's tag
// and record are restored after that.
int SetLineUnitFactor(CQVData* db, const char* unit2) {
  DATA4* tab = db->ISTAB_data;
  if (tab == nullptr || !LinesOpen(db)) return 0;
  TAG4* old = d4tagSelected(tab);
  const long rec = d4recNo(tab);
  d4tagSelect(tab, d4tag(tab, "ISTAB1"));
  const std::string key = "20" + PadText(std::string(unit2, 2), 4);
  int found = d4seek(tab, key.c_str()) == 0 ? 1 : 0;
  if (found) f4assignDouble(GetFldSTCRD(*db)->tfactor, f4double(GetFldISTAB(*db)->ratio));
  d4tagSelect(tab, old);
  // At end of file the record number is one past the count, and such a position cannot be gone
  // back to, hence the range test.
  if (rec > 0 && rec <= d4recCount(tab)) d4go(tab, rec);
  return found;
}

// The discount text of the line: the amount worked out again.
int vIT_disc(CallbackCall& call) {
  CQVData* db = Db(call);
  if (!LinesOpen(db) || call.text == nullptr) return 1;
  STCRD_FLD* s = GetFldSTCRD(*db);
  // The typed text must be in the field first, because ApplyStockLineDiscount reads it from there.
  // The cell then gets the normalised text back.
  f4assign(s->disc, call.text->c_str());
  ApplyStockLineDiscount(db);
  *call.text = FieldBytes(s->disc);
  Redisplay(call);
  return 1;
}

// The unit select list: the item's price-list units first, then the unit
// code table.
int squtabsl(CallbackCall& call) {
  CQVData* db = Db(call);
  if (!LinesOpen(db) || call.text == nullptr) return 0;
  // Remembered so that choosing the same unit again from the code table leaves the line's factor
  // alone, including one typed by hand. A price-list choice always brings its own factor.
  const std::string before = PadText(*call.text, 2);
  double factor = 0;
  int answer = Hooks().pickPriceListUnit(call, &factor);
  if (answer == 1) {
    f4assignDouble(GetFldSTCRD(*db)->tfactor, factor);
  } else {
    answer = Global("qutabsl", call);
    const std::string unit = PadText(*call.text, 2);
    if (answer == 1 && unit != before) SetLineUnitFactor(db, unit.c_str());
  }
  Redisplay(call);
  return answer;
}

// The unit of a line: an unknown code opens the list; a new unit brings its
// factor.
int LineUnit(CallbackCall& call, bool purchase) {
  CQVData* db = Db(call);
  if (!LinesOpen(db) || call.text == nullptr) return 0;
  STCRD_FLD* s = GetFldSTCRD(*db);
  std::string unit = PadText(*call.text, 2);
  bool known = false;
  // Only ISTAB decides whether a code is known. With that table not open every code counts as
  // unknown and the list is shown.
  if (DATA4* tab = db->ISTAB_data) {
    TAG4* old = d4tagSelected(tab);
    d4tagSelect(tab, d4tag(tab, "ISTAB1"));
    known = d4seek(tab, ("20" + PadText(unit, 4)).c_str()) == 0;
    d4tagSelect(tab, old);
  }
  if (!known) {
    if (squtabsl(call) != 1) return 0;
    // squtabsl has already dealt with the factor, so only the unit is stored here.
    f4assign(s->tqucod, PadText(*call.text, 2).c_str());
    return 1;
  }
  // An unchanged unit leaves before the factor lookup, which would otherwise overwrite a factor
  // entered by hand.
  if (unit == FieldBytes(s->tqucod)) return 1;
  f4assign(s->tqucod, unit.c_str());
  FIELD4* hint = nullptr;
  if (db->STMAS_data != nullptr) hint = purchase ? GetFldSTMAS(*db)->pqucod : GetFldSTMAS(*db)->squcod;
  // The answer is ignored on purpose: with the real routine 0 can still mean that a factor from
  // the unit code table was written, or zero for an unknown unit.
  Hooks().getUnitFactor(db, hint, unit.c_str());
  Redisplay(call);
  return 1;
}

int v_squ(CallbackCall& call) { return LineUnit(call, false); }
int v_pqu(CallbackCall& call) { return LineUnit(call, true); }
int pqutabsl(CallbackCall& call) { return squtabsl(call); }

int f_pfactor(CallbackCall& call) {
  CQVData* db = Db(call);
  if (!LinesOpen(db)) return 0;
  if (Company().purchaseFactorEditable) return 1;
  return f4double(GetFldSTCRD(*db)->tfactor) <= 0 ? 1 : 0;
}

int TakeLineFreeFlag(CallbackCall& call) {
  CQVData* db = Db(call);
  if (!LinesOpen(db) || call.text == nullptr) return 0;
  STCRD_FLD* s = GetFldSTCRD(*db);
  // Anything but Y or y, an empty cell included, counts as clearing the flag.
  const bool yes = !call.text->empty() && ((*call.text)[0] == 'Y' || (*call.text)[0] == 'y');
  const bool zero = CompareAmounts(f4double(s->trnval), 0) == 0;
  if (!yes && zero) {
    ShowErrorBox(kMsgLineFreeNeedsZero);
    return 0;
  }
  if (yes && !zero) {
    // Asked before any field is written, so a "no" leaves the whole line as it was.
    if (!AskMessage(kMsgLineFreeClearsPrice)) return 0;
    f4assignDouble(s->unitpr, 0);
    f4assign(s->disc, "");
    f4assignDouble(s->discamt, 0);
    f4assignDouble(s->trnval, 0);
  }
  f4assign(s->free, yes ? "Y" : " ");
  Redisplay(call);
  return 1;
}

int TakeTypedLineAmount(CallbackCall& call, bool priceFromAmount, bool backwards) {
  CQVData* db = Db(call);
  if (!LinesOpen(db) || call.text == nullptr) return 0;
  STCRD_FLD* s = GetFldSTCRD(*db);
  const double qty = f4double(s->trnqty);
  double amount = std::atof(call.text->c_str());
  double price = f4double(s->unitpr);
  // Quantity 3 and amount 100.00 at two price decimals: 33.333 is rounded up to 33.34, 3 x 33.34
  // is 100.02, and the 0.02 over becomes the discount while trnval stays 100.00. Rounding up keeps
  // the difference from turning negative.
  if (priceFromAmount && qty > 0 && amount > 0 && CompareAmounts(price, 0) == 0) {
    // The price from the amount before the line's discount, rounded up; the
    // rest is the discount.
    double gross = amount;
    char text[11] = {};
    std::memcpy(text, f4ptr(s->disc), 10);
    const bool hasText = !IsBlankText(text, 10);
    if (backwards && hasText) ApplyLineDiscountText(text, 10, amount, &gross);
    price = DivideOrZero(gross, qty);
    RoundUpPrice(&price);
    f4assignDouble(s->unitpr, price);
    double diff = qty * price - amount;
    RoundAmount(&diff);
    if (CompareAmounts(diff, 0) == 0) {
      f4assign(s->disc, "");
      f4assignDouble(s->discamt, 0);
    } else {
      // Within the field's ten characters: fewer decimals when they do not fit.
      char written[48] = {};
      // A difference of 12345678.50 takes eleven characters at two decimals but ten at one, so it
      // is written as 12345678.5. discamt keeps the unshortened value.
      for (int decimals = GetCompanyPriceDecimals(); decimals >= 0; --decimals) {
        std::snprintf(written, sizeof written, "%10.*f", decimals, diff);
        if (std::strlen(written) <= 10) break;
      }
      f4assign(s->disc, written);
      f4assignDouble(s->discamt, diff);
    }
    f4assignDouble(s->trnval, amount);
  } else if (CompareQuantities(qty, 0) != 0 || CompareAmounts(price, 0) != 0) {
    // The typed amount gives way to the computed one, and the cell shows the result: 2 x 50.00
    // less a discount of 5.00 gives 95.00.
    amount = qty * price - f4double(s->discamt);
    RoundAmount(&amount);
    f4assignDouble(s->trnval, amount);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", amount);
    *call.text = text;
  } else {
    // With neither quantity nor price there is nothing to compute from, so the typed amount
    // stands.
    f4assignDouble(s->trnval, amount);
  }
  Redisplay(call);
  const bool setItem = db->STMAS_data != nullptr && f4ptr(GetFldSTMAS(*db)->stktyp)[0] == '2';
  if (CompareAmounts(f4double(s->trnval), 0) == 0 && !setItem) {
    const int row = call.form != nullptr && call.desc != nullptr ? call.form->GridRowEditState(*call.desc) : 0;
    // The preselected answer is re-entry for a row in edit state 1, free item for a line already
    // flagged free, and otherwise a plain zero price.
    const int def = row == 1 ? 1 : f4ptr(s->free)[0] == 'Y' ? 2 : 3;
    switch (AskZeroPriceLine(def)) {
      case 2:
        f4assign(s->free, "Y");
        f4assignDouble(s->unitpr, 0);
        f4assign(s->disc, "");
        f4assignDouble(s->discamt, 0);
        return 1;
      case 3:
        f4assign(s->free, " ");
        return 1;
      default:
        return 0;
    }
  }
  return 1;
}

// The factor may be entered while it is not above zero, or when the
// company lets sales lines change it.
int f_sfactor(CallbackCall& call) {
  CQVData* db = Db(call);
  if (!LinesOpen(db)) return 0;
  if (Company().salesFactorEditable) return 1;
  return f4double(GetFldSTCRD(*db)->tfactor) <= 0 ? 1 : 0;
}

// A factor of zero or below would zero the line's stock quantity.
int v_sfactor(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  // Text that is not a number converts to 0 and is refused as well.
  return CheckLineUnitFactor(std::atof(call.text->c_str()));
}

const CallbackEntry kStockLineCallbacks[] = {
    {"vIT_disc", &vIT_disc}, {"v_squ", &v_squ},         {"squtabsl", &squtabsl},
    {"f_sfactor", &f_sfactor}, {"v_sfactor", &v_sfactor}, {"v_pqu", &v_pqu},
    {"pqutabsl", &pqutabsl},   {"f_pfactor", &f_pfactor}, {nullptr, nullptr},
};
