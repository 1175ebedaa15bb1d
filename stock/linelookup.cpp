// Document-line lookups: quoted prices, the party's last card line, the
// price list and unit factors, silent and as pick lists.
#include "stock/linelookup.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/discount.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/callbacks.h"
#include "forms/choiceboxes.h"
#include "forms/screendef.h"
#include "qvtable_istab.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "qvtable_stpri.h"
#include "stock/stockio.h"
#include "data/tableplace.h"

namespace {

// The level asked for when a quotation is used outside its dates; the callers take an answer of 0
// from AskAuthorization as permission.
constexpr int kAuthorizationLevel = 5;

// What the lookups remember between calls. There is a single instance for the whole program, so a
// form must set the source again before relying on it; the source table is only pointed to, not
// owned.
struct LookupState {
  DATA4* source = nullptr;
  char date[9] = {0};
  // Customer and item, 30 characters, left by MakeQuotePriceKey for the next PickQuotedPrice.
  std::string quoteKey;
  // The record the last silent quotation search took, or -1. It may belong to another customer or
  // item by the time a list opens; RunListFrom then finds that its key lacks the prefix and
  // ignores it.
  long lastQuoteLine = -1;
  // The price-list record that gave the last price, or -1. FindListPrice resets it before
  // searching the list, so it never outlives a later search that found no entry.
  long lastPriceEntry = -1;
};
LookupState& State() {
  static LookupState state;
  return state;
}
// Empty until SetPriceMenuRunner fills it; PickPriceListPrice tests for that and then chooses
// nothing.
PriceMenuRunner& MenuRunner() {
  static PriceMenuRunner runner;
  return runner;
}

double RoundTo(double v, int decimals) {
  RoundToDecimals(&v, decimals);
  return v;
}
// Rounding both sides the same way makes the exact comparison usable: 1.004 and 1.001 are the same
// at two decimals.
bool SameAt(double a, double b, int decimals) { return RoundTo(a, decimals) == RoundTo(b, decimals); }

// Fields are fetched by name, so any table with the right field names can be the source. A missing
// source or field gives an empty string, which the callers pad to a blank key.
std::string SourceField(const char* name) {
  DATA4* src = State().source;
  FIELD4* f = src != nullptr ? d4field(src, name) : nullptr;
  return f != nullptr ? FieldBytes(f) : std::string();
}
void SetSourceFactor(double factor) {
  DATA4* src = State().source;
  FIELD4* f = src != nullptr ? d4field(src, "TFACTOR") : nullptr;
  if (f != nullptr) f4assignDouble(f, factor);
}

// The field's lookup of the named list, loaded on first use; null when the
// library lacks it (a box said so).
LookupSlot* ListSlot(FormScreen* form, FieldDesc* desc, DATA4* table, const char* name) {
  if (form == nullptr || desc == nullptr || table == nullptr) return nullptr;
  form->SelectFieldLookup(table, *desc);
  // The loaded list stays with the field. It is loaded again when its first entry was built on a
  // different table, as happens when one cell offers several lists.
  if (!desc->lookup || !desc->lookup->entries[0].desc || desc->lookup->entries[0].table != table)
    form->LoadLookup(name, *desc, 1);
  if (!desc->lookup || !desc->lookup->entries[0].desc) return nullptr;
  return &desc->lookup->entries[0];
}

// Runs the list with prefix as its first key's prefix, opening on record
// start (0: the first of the prefix): the text handed over is the rest of
// that record's key, so the list's seek lands on it. Answers 1 with the
// table on the chosen record.
int RunListFrom(LookupSlot& slot, FieldDesc* desc, TAG4* tag, const std::string& prefix, long start) {
  DATA4* table = slot.table;
  slot.tags[0] = tag;
  slot.prefixExpr[0].reset();
  slot.keys->keys[0].tag = &slot.tags[0];
  slot.keys->keys[0].prefix = prefix;
  if (slot.keys->count < 1) slot.keys->count = 1;
  if (slot.keys->activeKey != nullptr) *slot.keys->activeKey = 1;
  slot.keys->ownActiveKey = 1;
  std::string rest;
  // The tag must be selected and the record read before the key is evaluated, since the key text
  // comes from the current record.
  if (start > 0 && d4go(table, start) == 0 && tag != nullptr) {
    d4tagSelect(table, tag);
    const std::string key = ExpressionKeyText(t4expr(tag));
    // A start record outside the prefix leaves rest empty, and the list opens on the first entry
    // of the prefix instead.
    if (key.compare(0, prefix.size(), prefix) == 0) rest = key.substr(prefix.size());
  }
  const int result = RunSelectList(*slot.desc, desc, &rest, static_cast<int>(rest.size()));
  // The descriptor is kept with the field and used again, so these two marks are cleared before
  // the next run.
  slot.desc->wholeTable = 0;
  slot.desc->foundRow = 0;
  return result == 1 ? 1 : 0;
}

// Writes exactly ten characters, blank padded and without a terminator; a null target is skipped.
// Callers that want a string must supply the eleventh byte.
void WriteDiscount(char* out, const std::string& text) {
  if (out != nullptr) std::memcpy(out, PadText(text.c_str(), 10).data(), 10);
}

// OESOIT record filter of the quoted-price list: quotation lines only.
int QuotationLinesOnly(void* data) {
  DATA4* d = static_cast<DATA4*>(data);
  // Byte 0 of a record is the deletion mark, so byte 1 is the first character of the first field.
  return d4record(d)[1] == '5' ? x4keep : x4skipRecord;
}

}  // namespace

void SetLineLookupSource(DATA4* source, const char* date) {
  LookupState& s = State();
  s.source = source;
  const std::string d = date != nullptr ? PadText(date, 8) : std::string(8, ' ');
  // A null or blank date means the working date, so the stored date is never blank after this
  // unless the working date itself is.
  std::snprintf(s.date, sizeof s.date, "%s", IsBlank(d) ? WorkingDate() : d.c_str());
}
DATA4* LineLookupSource() { return State().source; }
const char* LineLookupDate() {
  // Filled once and then kept: a later change of the working date is not seen until
  // SetLineLookupSource is called again.
  if (State().date[0] == '\0') std::snprintf(State().date, sizeof State().date, "%s", WorkingDate());
  return State().date;
}

void MakeQuotePriceKey(const char* customer, const char* item) {
  // The unit is left out, so the list shows quotations in every unit; PickQuotedPrice checks the
  // unit after the choice.
  State().quoteKey = PadText(customer, 10) + PadText(item, 20);
}

void SetPriceMenuRunner(PriceMenuRunner runner) { MenuRunner() = std::move(runner); }

int FindQuotedPrice(FormScreen* form, const char* customer, const char* item, const char* unit, double qty,
                    const char* date, int column, double* price, char* discount, char* reference) {
  return FindQuotedPrice(form != nullptr ? form->db : nullptr, customer, item, unit, qty, date, column, price,
                         discount, reference);
}

int FindQuotedPrice(CQVData* db, const char* customer, const char* item, const char* unit, double qty,
                    const char* date, int /*column*/, double* price, char* discount, char* reference) {
  DATA4* lines = db != nullptr ? UseOESOIT(*db) : nullptr;
  if (lines == nullptr) return 0;
  // Ten characters of customer, twenty of item and two of unit make the 32 that the seek below
  // compares.
  const std::string key = PadText(customer, 10) + PadText(item, 20) + PadText(unit, 2);
  const std::string when = PadText(date, 8);
  const int qd = GetCompanyQuantityDecimals();
  int found = 0;
  {
    TablePlace place(lines);
    d4tagSelect(lines, d4tag(lines, "OESOIT4"));
    OESOIT_FLD* f = GetFldOESOIT(*db);
    // The walk goes on after a hit, so when several quotations qualify, the last one in OESOIT4
    // order supplies the price, and each of them brings its own box.
    for (int rc = d4seekN(lines, key.data(), 32); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
      if (FieldBytes(f->cuscod) + FieldBytes(f->stkcod) + FieldBytes(f->tqucod) != key) break;
      if (FieldBytes(f->rectyp)[0] != '5') continue;
      // Dates are eight digits with the year first, so comparing them as text orders them by day.
      // A blank expiry date means the quotation has no end.
      if (FieldBytes(f->sodat) > when) continue;
      const std::string expiry = FieldBytes(f->dlvdat);
      if (!IsBlank(expiry) && expiry < when) continue;
      // The quoted quantity acts as a minimum: a quotation for 10 is passed over when the line has
      // 5.
      if (RoundTo(f4double(f->ordqty), qd) > RoundTo(qty, qd)) continue;
      const std::string number = Trimmed(FieldBytes(f->sonum));
      // With the company switch on, the price is taken and only announced. Otherwise the user is
      // asked, and a "no" ends the search but keeps a quotation accepted earlier in the walk.
      if (Company().quotedPriceWithoutAsking) {
        ShowWarningBox(kMsgQuotedPrice, number.c_str());
      } else if (!AskMessageF(kMsgQuotedPrice, number.c_str())) {
        break;
      }
      if (price != nullptr) *price = f4double(f->unitpr);
      WriteDiscount(discount, FieldBytes(f->disc));
      if (reference != nullptr) std::memset(reference, ' ', 15);
      State().lastQuoteLine = d4recNo(lines);
      found = 1;
    }
  }
  return found;
}

int PickQuotedPrice(const char* unit, const char* date, double* price, char* discount, std::string* text,
                    FIELD4* /*field*/, FormScreen* form, FieldDesc* desc) {
  CQVData* db = form != nullptr ? form->db : nullptr;
  DATA4* lines = db != nullptr ? UseOESOIT(*db) : nullptr;
  if (lines == nullptr || desc == nullptr) return 0;
  int taken = 0;
  double newPrice = 0;
  std::string newDiscount;
  {
    TablePlace place(lines);
    TAG4* tag = d4tag(lines, "OESOIT4");
    d4tagSelect(lines, tag);
    // The filter stays on the table until it is cleared, so each way through this block has to
    // reach ClearDbfFilter; do not add an early return here.
    SetDbfFilter(lines, &QuotationLinesOnly, lines);
    LookupSlot* slot = ListSlot(form, desc, lines, "QTPRISL");
    if (slot != nullptr && RunListFrom(*slot, desc, tag, State().quoteKey, State().lastQuoteLine) == 1) {
      OESOIT_FLD* f = GetFldOESOIT(*db);
      const std::string asked = PadText(unit, 2), found = FieldBytes(f->tqucod);
      const std::string when = PadText(date, 8), expiry = FieldBytes(f->dlvdat);
      bool usable = asked == found;
      // There is no conversion between units: a quotation in another unit is reported and not
      // taken.
      if (!usable) ShowErrorBox(kMsgOtherUnit, asked.c_str(), found.c_str());
      // A quotation from a later day needs authorization, and so does an expired one. The second
      // question is asked only when the first check passed.
      if (usable && when < FieldBytes(f->sodat))
        usable = AskAuthorization(db, kAuthorizationLevel, kMsgQuoteNotYetValid) == 0;
      if (usable && !IsBlank(expiry) && expiry < when)
        usable = AskAuthorization(db, kAuthorizationLevel, kMsgQuoteExpired) == 0;
      if (usable) {
        // Copied into locals while the table still stands on the chosen record; the outputs are
        // filled after the block, so an abandoned pick leaves them untouched.
        newPrice = f4double(f->unitpr);
        newDiscount = FieldBytes(f->disc);
        taken = 1;
      }
    }
    ClearDbfFilter(lines);
  }
  RefreshDbfRelation(lines);
  if (!taken) return 0;
  if (price != nullptr) *price = newPrice;
  WriteDiscount(discount, newDiscount);
  (void)text;
  form->RefreshGridRow(*desc);
  return 1;
}

// With a party the key is 10 + 20 + 2 characters and a closing 0xFF, which sorts after ordinary
// text, so a seek lands just behind the group's last line. Without a party it is the item alone in
// STCRD1 order. The tag stays null when the card table is not available, and the searches then
// refuse the key.
void StockCardKey::Build(CQVData* db, const char* party, const char* item, const char* docType) {
  DATA4* card = db != nullptr ? UseSTCRD(*db) : nullptr;
  withParty = party != nullptr;
  if (withParty) {
    key = PadText(party, 10) + PadText(item, 20) + PadText(docType, 2) + '\xFF';
    tag = card != nullptr ? d4tag(card, "STCRD7") : nullptr;
  } else {
    key = PadText(item, 20);
    tag = card != nullptr ? d4tag(card, "STCRD1") : nullptr;
  }
}

long FindLastCardLine(const StockCardKey& key, CQVData* db, const char* unit, double factor, double* price,
                      char* discount) {
  DATA4* card = db != nullptr ? UseSTCRD(*db) : nullptr;
  if (card == nullptr || key.tag == nullptr) return -1;
  // The 0xFF only positions the seek; it is taken off again to tell whether a line still belongs
  // to the group.
  const std::string stem = key.withParty ? key.key.substr(0, key.key.size() - 1) : key.key;
  const std::string asked = PadText(unit, 2);
  long found = -1;
  TablePlace place(card);
  d4tagSelect(card, key.tag);
  const int rc = d4seekN(card, key.key.data(), static_cast<int>(key.key.size()));
  // The seek normally finds no exact match and stops on the first line after the group, so the
  // walk starts one record back. When nothing follows the group it starts from the bottom of the
  // table.
  int step = rc == r4eof || d4eof(card) ? d4bottom(card) : d4skip(card, -1);
  STCRD_FLD* f = GetFldSTCRD(*db);
  for (; step == 0 && !d4bof(card) && !d4eof(card); step = d4skip(card, -1)) {
    if (ExpressionKeyText(t4expr(key.tag)).compare(0, stem.size(), stem) != 0) break;
    // Lines in another unit, or with a factor that differs at two decimals, are passed over and
    // the walk goes on to older ones in the order.
    if (FieldBytes(f->tqucod) != asked || !SameAt(f4double(f->tfactor), factor, 2)) continue;
    if (price != nullptr) *price = f4double(f->unitpr);
    WriteDiscount(discount, FieldBytes(f->disc));
    found = d4recNo(card);
    break;
  }
  return found;
}

int PickStockCardLine(const StockCardKey& key, const char* unit, double factor, double* price, char* discount,
                      std::string* /*text*/, FIELD4* /*field*/, FormScreen* form, FieldDesc* desc) {
  CQVData* db = form != nullptr ? form->db : nullptr;
  DATA4* card = db != nullptr ? UseSTCRD(*db) : nullptr;
  if (card == nullptr || desc == nullptr || key.tag == nullptr) return 0;
  long start = 0;
  std::string prefix = key.key;
  if (key.withParty) {
    // A result of -1 becomes 0, which RunListFrom takes as the first line of the prefix.
    start = std::max(0L, FindLastCardLine(key, db, unit, factor, nullptr, nullptr));
    // Shortened to party and item, so the list shows lines of all document types; the type in the
    // full key only decides where the list opens.
    prefix = key.key.substr(0, 30);
  }
  int taken = 0;
  double newPrice = 0;
  std::string newDiscount;
  {
    TablePlace place(card);
    d4tagSelect(card, key.tag);
    LookupSlot* slot = ListSlot(form, desc, card, "STCRDSL");
    if (slot != nullptr && RunListFrom(*slot, desc, key.tag, prefix, start) == 1) {
      STCRD_FLD* f = GetFldSTCRD(*db);
      const std::string asked = PadText(unit, 2), found = FieldBytes(f->tqucod);
      if (asked != found) {
        ShowErrorBox(kMsgOtherUnit, asked.c_str(), found.c_str());
      } else {
        newPrice = f4double(f->unitpr);
        newDiscount = FieldBytes(f->disc);
        taken = 1;
      }
    }
  }
  RefreshDbfRelation(card);
  if (!taken) return 0;
  if (price != nullptr) *price = newPrice;
  WriteDiscount(discount, newDiscount);
  return 1;
}

int FindListPrice(FormScreen* form, const char* item, const char* unit, double factor, double qty,
                  const char* date, int column, double* price, char* discount) {
  return FindListPrice(form != nullptr ? form->db : nullptr, item, unit, factor, qty, date, column, price, discount);
}

int FindListPrice(CQVData* db, const char* item, const char* unit, double factor, double qty, const char* date,
                  int column, double* price, char* discount) {
  // The column is used as column - 1 into arrays of five prices, so anything outside 1 to 5 is
  // refused here.
  if (db == nullptr || column < 1 || column > 5) return 0;
  const std::string code = PadText(item, 20), asked = PadText(unit, 2);
  const std::string when = date != nullptr && !IsBlank(PadText(date, 8)) ? PadText(date, 8) : PadText(LineLookupDate(), 8);
  const int qd = GetCompanyQuantityDecimals();
  int found = 0;
  // Starts from the caller's price, but is handed back only when something was found; otherwise
  // price and discount stay as they were.
  double result = price != nullptr ? *price : 0;
  char disc[11];
  std::memset(disc, ' ', 10);
  disc[10] = '\0';
  // The item's own price of the column when the unit is its selling unit.
  DATA4* items = UseSTMAS(*db);
  if (items != nullptr) {
    STMAS_FLD* m = GetFldSTMAS(*db);
    TablePlace place(items);
    d4tagSelect(items, d4tag(items, "STMAS1"));
    if (d4seekN(items, code.data(), 20) == 0 && FieldBytes(m->squcod) == asked) {
      FIELD4* prices[] = {m->sellpr1, m->sellpr2, m->sellpr3, m->sellpr4, m->sellpr5};
      const double base = f4double(prices[column - 1]);
      // A base price that rounds to zero at two decimals counts as not set, so the search still
      // depends on the price list.
      if (RoundTo(base, 2) != 0) {
        result = base;
        found = 1;
      }
    }
  }
  State().lastPriceEntry = -1;
  bool expiredSeen = false;
  DATA4* list = UseSTPRI(*db);
  if (list != nullptr) {
    STPRI_FLD* p = GetFldSTPRI(*db);
    FIELD4* columns[] = {p->price1, p->price2, p->price3, p->price4, p->price5};
    TablePlace place(list);
    d4tagSelect(list, d4tag(list, "STPRI1"));
    const std::string key = code + asked;
    // Later entries override earlier ones. If the order gives a minimum of 1 at 100 and then a
    // minimum of 10 at 90, quantity 12 gets 90 and quantity 5 gets 100.
    for (int rc = d4seekN(list, key.data(), 22); rc == 0 && !d4eof(list); rc = d4skip(list, 1)) {
      if (FieldBytes(p->stkcod) + FieldBytes(p->qu) != key) break;
      if (when < FieldBytes(p->begdat)) continue;
      if (!SameAt(f4double(p->factor), factor, qd)) continue;
      const std::string until = FieldBytes(p->enddat);
      if (!IsBlank(until) && when > until) {
        // Remembered only to explain an empty result: the box after the loop appears when no price
        // was found and an expired entry was passed over.
        expiredSeen = true;
        continue;
      }
      const double minimum = f4double(p->minqty);
      const bool isDiscount = FieldBytes(p->discflg)[0] == 'Y';
      const double value = f4double(columns[column - 1]);
      // A price with a minimum of exactly 1 is the unit's general price and is taken without the
      // quantity test, so a quantity of 0.5 gets it too.
      if (minimum == 1 && !isDiscount) {
        result = value;
        found = 1;
        State().lastPriceEntry = d4recNo(list);
        continue;
      }
      if (RoundTo(minimum, qd) > RoundTo(qty, qd)) continue;
      if (isDiscount) {
        // A discount entry needs a price to work on, from the item or from an entry read before
        // it; without one it is reported and skipped.
        if (!found) {
          ShowErrorBox(kMsgDiscountWithoutPrice, Trimmed(code).c_str(), Trimmed(asked).c_str());
          continue;
        }
        // A value of 5 becomes the text "5.0000+"; the buffer cuts it at ten characters.
        // ApplyDiscountText is then run on it, but the amount it returns is not used: the price
        // goes back undiscounted with the discount text beside it.
        std::snprintf(disc, sizeof disc, "%.4f+", value);
        double amount = 0;
        ApplyDiscountText(disc, 10, result, &amount);
      } else {
        result = value;
        found = 1;
        State().lastPriceEntry = d4recNo(list);
      }
    }
  }
  if (!found && expiredSeen) ShowErrorBox(kMsgOnlyExpiredPrices, column);
  if (found) {
    if (price != nullptr) *price = result;
    if (discount != nullptr) std::memcpy(discount, disc, 10);
  }
  return found;
}

int PickPriceListUnit(std::string* text, FIELD4* /*field*/, FormScreen* form, FieldDesc* desc) {
  CQVData* db = form != nullptr ? form->db : nullptr;
  DATA4* list = db != nullptr ? UseSTPRI(*db) : nullptr;
  if (list == nullptr || desc == nullptr || text == nullptr) return 0;
  // The item comes from the source table's current record, not from an argument, so the source
  // must be set and stand on the line being edited.
  const std::string item = PadText(SourceField("STKCOD").c_str(), 20);
  int chosen = 0;
  std::string unit;
  {
    TablePlace place(list);
    TAG4* tag = d4tag(list, "STPRI1");
    d4tagSelect(list, tag);
    // An item without price-list entries answers 0 before any list is shown, which lets the caller
    // move on to another unit list.
    if (d4seekN(list, item.data(), 20) != 0) return 0;
    LookupSlot* slot = ListSlot(form, desc, list, "STPRI_SQUSL");
    if (slot != nullptr && RunListFrom(*slot, desc, tag, item, 0) == 1) {
      unit = FieldBytes(GetFldSTPRI(*db)->qu);
      chosen = 1;
    }
  }
  if (chosen) *text = unit;
  return chosen;
}

int PickPriceListPrice(std::string* text, FIELD4* /*field*/, FormScreen* form, FieldDesc* desc) {
  CQVData* db = form != nullptr ? form->db : nullptr;
  DATA4* list = db != nullptr ? UseSTPRI(*db) : nullptr;
  DATA4* items = db != nullptr ? UseSTMAS(*db) : nullptr;
  if (list == nullptr || items == nullptr || desc == nullptr || text == nullptr) return 0;
  const std::string item = PadText(SourceField("STKCOD").c_str(), 20);
  bool hasEntries;
  {
    TablePlace place(list);
    d4tagSelect(list, d4tag(list, "STPRI1"));
    // Tested in a block of its own so that the table's place is not held while the question below
    // is on screen.
    hasEntries = d4seekN(list, item.data(), 20) == 0;
  }
  if (hasEntries) {
    const int answer = AskStockInfoOrPrices(kMsgStockInfoOrPrices);
    // This branch only shows the price list, opened on the entry that gave the last price. It
    // answers 0 whatever is chosen there, so the line's price does not change.
    if (answer == 2) {
      TablePlace place(list);
      TAG4* tag = d4tag(list, "STPRI1");
      d4tagSelect(list, tag);
      LookupSlot* slot = ListSlot(form, desc, list, "STPRI_PRISL");
      if (slot != nullptr && RunListFrom(*slot, desc, tag, item, State().lastPriceEntry) == 1)
        ShowWarningBox(kMsgOptionPriceShown);
      return 0;
    }
    if (answer != 1) return 0;
  }
  // The item's five base prices.
  const int pd = GetCompanyPriceDecimals();
  double prices[5] = {0, 0, 0, 0, 0};
  {
    TablePlace place(items);
    d4tagSelect(items, d4tag(items, "STMAS1"));
    if (d4seekN(items, item.data(), 20) != 0) return 0;
    STMAS_FLD* m = GetFldSTMAS(*db);
    FIELD4* fields[] = {m->sellpr1, m->sellpr2, m->sellpr3, m->sellpr4, m->sellpr5};
    for (int i = 0; i < 5; ++i) prices[i] = f4double(fields[i]);
  }
  std::vector<std::string> entries;
  for (int i = 0; i < 5; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "#%d   %12.*f", i + 1, pd, prices[i]);
    entries.emplace_back(line);
  }
  // The runner answers with the index of the entry, counted from 0. Without a runner the result is
  // -1 and the cell is left alone.
  const int chosen = MenuRunner() ? MenuRunner()(form, desc, entries) : -1;
  if (chosen < 0 || chosen > 4) return 0;
  char value[64];
  // The price goes back as text at the company's price decimals; a caller that needs a number has
  // to convert it.
  std::snprintf(value, sizeof value, "%.*f", pd, prices[chosen]);
  *text = value;
  return 1;
}

int GetUnitFactor(FormScreen* form, FIELD4* hint, const char* unit) {
  return GetUnitFactor(form != nullptr ? form->db : nullptr, hint, unit);
}

// Tries four places in turn and writes the first factor found into the source's TFACTOR. STMAS
// must already stand on the line's item, since its units are read from the current record without
// a seek.
int GetUnitFactor(CQVData* db, FIELD4* hint, const char* unit) {
  if (db == nullptr || db->STMAS_data == nullptr) return 0;
  const std::string asked = PadText(unit, 2);
  STMAS_FLD* m = GetFldSTMAS(*db);
  // 1. the unit field the caller names.
  struct UnitPair {
    FIELD4* unit;
    FIELD4* factor;
  };
  const UnitPair pairs[] = {{m->squcod, m->sfactor}, {m->pqucod, m->pfactor}, {m->cqucod, m->cfactor}};
  for (const UnitPair& p : pairs) {
    // The hint is matched by field pointer and must also hold the asked unit. It lets a purchase
    // line use the purchase factor even when the price list has another for the same unit; a null
    // hint goes on to the price list.
    if (hint == p.unit && FieldBytes(p.unit) == asked) {
      SetSourceFactor(f4double(p.factor));
      return 1;
    }
  }
  // 2. the price list.
  DATA4* list = UseSTPRI(*db);
  if (list != nullptr) {
    const std::string key = PadText(SourceField("STKCOD").c_str(), 20) + asked;
    double factor = 0;
    bool found;
    {
      TablePlace place(list);
      d4tagSelect(list, d4tag(list, "STPRI1"));
      found = d4seekN(list, key.data(), 22) == 0;
      if (found) factor = f4double(GetFldSTPRI(*db)->factor);
    }
    if (found) {
      SetSourceFactor(factor);
      return 1;
    }
  }
  // 3. the item's units: second, selling, purchase.
  const UnitPair order[] = {{m->cqucod, m->cfactor}, {m->squcod, m->sfactor}, {m->pqucod, m->pfactor}};
  for (const UnitPair& p : order) {
    if (FieldBytes(p.unit) == asked) {
      SetSourceFactor(f4double(p.factor));
      return 1;
    }
  }
  // 4. the unit code table.
  double factor = 0;
  DATA4* codes = UseISTAB(*db);
  if (codes != nullptr) {
    TablePlace place(codes);
    d4tagSelect(codes, d4tag(codes, "ISTAB1"));
    // The code part of the key is four characters wide, so a two-character unit gets two blanks:
    // "KG" is sought as "20KG  ".
    const std::string key = "20" + asked + "  ";
    if (d4seekN(codes, key.data(), 6) == 0) factor = f4double(GetFldISTAB(*db)->ratio);
  }
  // Written even when the unit was found nowhere, which sets the factor to 0. The answer is 0 in
  // both cases, so a caller has to look at the factor itself to tell them apart.
  SetSourceFactor(factor);
  return 0;
}

void SetLineUnitFactor(FormScreen* form, const char* unit) {
  CQVData* db = form != nullptr ? form->db : nullptr;
  DATA4* codes = db != nullptr ? UseISTAB(*db) : nullptr;
  if (codes == nullptr) return;
  double factor = 0;
  bool found;
  {
    TablePlace place(codes);
    d4tagSelect(codes, d4tag(codes, "ISTAB1"));
    const std::string key = "20" + PadText(unit, 2) + "  ";
    found = d4seekN(codes, key.data(), 6) == 0;
    if (found) factor = f4double(GetFldISTAB(*db)->ratio);
  }
  // Unlike the last step of GetUnitFactor, an unknown unit leaves the line's factor as it was. The
  // factor goes to whichever table is the current source.
  if (found) SetSourceFactor(factor);
}
