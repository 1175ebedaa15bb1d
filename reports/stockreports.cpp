// The stock family: start functions, the stock-card and lot filters, the
// stock status by movement code, item, location and lot ageing, compound
// units, and the list prices of the global report table.
#include "reports/stockreports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/numbertext.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/tableplace.h"
#include "engine/date4.h"
#include "forms/codetable.h"
#include "qvtable_armas.h"
#include "qvtable_isacc.h"
#include "qvtable_isrep.h"
#include "qvtable_oeslm.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stmin.h"
#include "qvtable_sttrn.h"
#include "report/reporttable.h"
#include "reports/partystarts.h"
#include "stock/itemfiles.h"
#include "stock/linelookup.h"
#include "stock/stockitems.h"

using namespace partyreports;

namespace {

// Scope positions, counted from 0.
constexpr int kStockFrom = 0, kDocFrom = 8, kDateFrom = 10, kDateTo = 11, kAccountFrom = 14,
              kLocationFrom = 18, kSecondLocationFrom = 20, kGroupFrom = 26, kAsOfDate = 38, kAsOfPeriod = 132,
              kTopN = 136, kFreeGoods = 137, kPrintDetails = 148, kPrintAll = 149, kAgeing1 = 168,
              kPeriodFrom = 173, kPeriodTo = 174, kNoMove = 175, kPrintValues = 176, kPrintLots = 177,
              kByLocation = 178, kNegativeOnly = 179, kZeroLocations = 180, kNoMoveAsOf = 190;

// Costing checks: messages of the two report groups.
constexpr int kMsgNeedsCostNotByLocation = 85;
constexpr int kMsgNeedsCostByLocation = 86;
constexpr int kMsgAccountSetMissing = 2109;

// Takes its own copy of the value, so the rounding can sit inside an expression and leave the
// caller's unrounded figure as it was.
double Rounded(double v, int decimals) {
  RoundToDecimals(&v, decimals);
  return v;
}
// Gives the date at a scope position as eight characters, or an empty string when the trimmed
// field has any other length. Callers read empty as "no limit on this side", and year-first dates
// can be compared as plain text.
std::string ScopeDate(CQVData& db, int n) {
  const std::string d = TrimmedFieldText(FieldBytes(ScopeField(db, n)));
  return d.size() == 8 ? d : std::string();
}
// Goes through the day number, so month and year ends come out right: "20240301" gives "20240229"
// and "20240101" gives "20231231". An empty date stays empty instead of turning into a real day.
std::string DayBefore(const std::string& date) {
  if (date.empty()) return {};
  char out[9] = {};
  date4assign(out, date4long(date.c_str()) - 1);
  return std::string(out, 8);
}

// Writes a computed value into the printed record's buffer without marking
// the record changed: the next move reads it from the file again.
void PrintOnly(DATA4* d, FIELD4* f, double v) {
  if (d == nullptr || f == nullptr) return;
  // The negative flag asks for the changed mark without setting it. Assigning the field marks the
  // record as changed, so the earlier mark is put back afterwards; without that, the next move
  // would write a figure computed for print into the table.
  const int changed = d4changed(d, -1);
  f4assignDouble(f, v);
  d4changed(d, changed);
}
// The same save and restore of the changed mark as in PrintOnly, for a text field.
void PrintOnlyText(DATA4* d, FIELD4* f, const std::string& v) {
  if (d == nullptr || f == nullptr) return;
  const int changed = d4changed(d, -1);
  f4assign(f, v.c_str());
  d4changed(d, changed);
}

// Reads the account set of the current STMAS record, so the caller must stand on the right item
// first. The seek must match exactly; a missing set or a table that cannot be opened answers
// false. ISACC is left on the record sought.
bool AverageCosting(CQVData& db) {
  DATA4* sets = UseISACC(db);
  DATA4* items = UseSTMAS(db);
  if (sets == nullptr || items == nullptr) return false;
  SelectISACC1(db);
  if (d4seek(sets, ("S" + FieldBytes(GetFldSTMAS(db)->acccod)).c_str()) != 0) return false;
  return FirstChar(GetFldISACC(db)->method) == 'A';
}

}  // namespace

// --- Stock status ------------------------------------------------------------

void AddStockMove(StockStatus& s, const StockCardMove& l, bool averageCosting) {
  // Adds to the quantity (index 0) and value (index 1) of a bucket. Amounts go in with the sign
  // they have on the line; whether a bucket raises or lowers the balance is decided later, in
  // CloseStockStatus.
  auto add = [&](StockBucket b, double q, double c) {
    s.buckets[b][0] += q;
    s.buckets[b][1] += c;
  };
  // The movement code picks the bucket. Sales amounts are summed apart from the buckets, because
  // they are selling prices and take no part in the stock value.
  switch (l.code) {
    case '0': add(kStock0, l.qty, l.cost); break;
    case '1': add(kStock1, l.qty, l.cost); break;
    case '2':
      // Code '2' has three outcomes. With no quantity moved, just the returned sales grow; with
      // free goods, quantity and cost go to kStock2f and the sales amount is left out; otherwise
      // both the kStock2 bucket and the returned sales are raised.
      if (!l.moveQty) {
        s.returnedSales += l.sales;
      } else if (l.freeGoods) {
        add(kStock2f, l.qty, l.cost);
      } else {
        add(kStock2, l.qty, l.cost);
        s.returnedSales += l.sales;
      }
      break;
    case '3': add(kStock3, l.qty, l.cost); break;
    case '4': add(kStock4, l.qty, l.cost); break;
    // A pure value change: the quantity is forced to 0, so the bucket moves the closing value and
    // leaves the closing quantity alone.
    case '5': add(kStock5, 0, l.cost); break;
    case '6': add(kStock68, l.qty, l.cost); break;
    // The cost counts in either case, but the quantity does so just when the line is marked as
    // moving stock.
    case '7': add(kStock7, l.moveQty ? l.qty : 0, l.cost); break;
    // These three codes can go either way, so the sign of the quantity decides. A quantity of 4
    // goes to kStock1 as it is; a quantity of -3 with cost -45 goes to kStock68 as 3 and 45, since
    // the closing formula subtracts that bucket. A zero quantity also takes the second branch,
    // with the cost made positive.
    case '8':
    case ':':
    case ';':
      if (l.qty > 0)
        add(kStock1, l.qty, l.cost);
      else
        add(kStock68, std::fabs(l.qty), std::fabs(l.cost));
      break;
    case '9':
      if (l.freeGoods) {
        add(kStock9f, l.qty, l.cost);
      } else {
        add(kStock9, l.qty, l.cost);
        s.sales += l.sales;
      }
      break;
    // Touches the sales sum and no bucket, so such a line changes neither quantity nor cost.
    case '=': s.sales += l.sales; break;
    // An unknown code leaves at once, which also keeps its average adjustment out of the sums
    // below.
    default: return;
  }
  // Under average costing a line can carry an extra value correction beside its own cost. It joins
  // the value side of kStock5, the bucket without quantity, so the closing value takes it in while
  // the line's own bucket keeps the plain cost.
  if (averageCosting) s.buckets[kStock5][1] += l.averageAdjust;
}

// Must run after the last AddStockMove, because it reads the finished buckets. Buckets 0, 1, 2, 2f
// and 3 add to the opening; 4, 68, 7, 9 and 9f are taken off. An opening of 10 with 5 in kStock1
// and 3 in kStock9 closes at 12.
void CloseStockStatus(StockStatus& s) {
  const auto& b = s.buckets;
  s.closing[0] = s.opening[0] + b[kStock0][0] - b[kStock7][0] - b[kStock9][0] - b[kStock9f][0] + b[kStock2][0] +
                 b[kStock1][0] + b[kStock2f][0] - b[kStock68][0] + b[kStock3][0] - b[kStock4][0];
  // The value uses the same signs as the quantity, plus the value-only bucket kStock5. It is
  // rounded to two decimals so that tiny binary remainders do not make a zero balance look
  // non-zero; the quantity is left unrounded for the callers to round.
  s.closing[1] = Rounded(s.opening[1] + b[kStock0][1] - b[kStock7][1] - b[kStock9][1] - b[kStock9f][1] +
                             b[kStock1][1] + b[kStock2f][1] + b[kStock2][1] - b[kStock68][1] + b[kStock3][1] -
                             b[kStock4][1] + b[kStock5][1],
                         2);
}

// Works on the current STMAS record, or the current STLOC record when byLocation is set, in four
// steps: balance before the range, costing method, walk over the card lines of the range, closing.
// Tables that cannot be opened or a blank item give a status with nothing added to it.
StockStatus ComputeStockStatus(CQVData& db, bool byLocation, bool departmentTest) {
  StockStatus s;
  DATA4* items = UseSTMAS(db);
  DATA4* cards = UseSTCRD(db);
  DATA4* locations = byLocation ? UseSTLOC(db) : nullptr;
  if (items == nullptr || cards == nullptr || (byLocation && locations == nullptr)) return s;
  const std::string from = ScopeDate(db, kDateFrom), to = ScopeDate(db, kDateTo);
  const std::string item = byLocation ? FieldBytes(GetFldSTLOC(db)->stkcod) : FieldBytes(GetFldSTMAS(db)->stkcod);
  const std::string location = byLocation ? FieldBytes(GetFldSTLOC(db)->loccod) : std::string();
  if (TrimmedFieldText(item).empty()) return s;
  {
    // The balance functions below work on these same tables, so their places are held for the
    // length of this block; the master record being printed has to be the current one again
    // afterwards.
    TablePlace keepItem(items, TablePlace::kPosition);
    TablePlace keepLocation(locations, TablePlace::kPosition);
    TablePlace keepCards(cards, TablePlace::kPosition);
    // The balance before the date from (the brought-forward balance when
    // the range has no start).
    const std::string before = from.empty() ? PeriodStartDate(1) : from;
    // Filled by the item balance call and not used further here; the opening takes just the
    // quantity and the value.
    double average = 0;
    if (byLocation)
      GetLocationBalanceAtDate(&db, nullptr, nullptr, DayBefore(before).c_str(), &s.opening[0], &s.opening[1]);
    else
      GetItemBalanceAtDate(&db, nullptr, DayBefore(before).c_str(), &s.opening[0], &s.opening[1], &average);
  }
  bool averageCosting = false;
  {
    // AverageCosting reads the account set from STMAS. When STLOC is the master, STMAS may stand
    // on another item, so it is moved to this one first, and its place is held because the report
    // may be stepping through it.
    TablePlace keepItem(items, TablePlace::kPosition);
    if (byLocation) {
      SelectSTMAS1(db);
      d4seek(items, item.c_str());
    }
    averageCosting = AverageCosting(db);
  }
  TablePlace keepCards(cards, TablePlace::kPosition);
  STCRD_FLD* f = GetFldSTCRD(db);
  // Item and location are joined with their padding, since index keys have fixed widths. With an
  // empty start date the key ends there, and the seek lands on the first line of the item or of
  // the item at the location.
  const std::string key = item + location + from;
  if (byLocation)
    SelectSTCRD2(db);
  else
    SelectSTCRD1(db);
  // A seek that finds no exact key still stands on the next higher record and answers a positive
  // code, so any answer from 0 up except end of file starts the walk. That is what lets a start
  // date without a line of its own work.
  for (int rc = d4seek(cards, key.c_str()); rc >= 0 && rc != r4eof && !d4eof(cards); rc = d4skip(cards, 1)) {
    // The tag keeps the lines of one item together, and those of one location within it, so the
    // first foreign line ends the walk.
    if (FieldBytes(f->stkcod) != item) break;
    if (byLocation && FieldBytes(f->loccod) != location) break;
    const std::string date = TrimmedFieldText(FieldBytes(f->docdat));
    if (!from.empty() && date < from) continue;
    // Ending here instead of skipping relies on the lines of one key being in date order.
    if (!to.empty() && date > to) break;
    // Tested after the dates, so a line of another department is passed over without ending the
    // walk.
    if (departmentTest && !DepartmentPasses(db, f->depcod)) continue;
    StockCardMove m;
    m.code = FirstChar(f->posopr);
    // The flag in retstk says whether the line moves quantity; AddStockMove looks at it for codes
    // '2' and '7'.
    m.moveQty = FirstChar(f->retstk) == 'Y';
    m.freeGoods = FirstChar(f->free) == 'Y';
    m.qty = f4double(f->xtrnqty);
    m.cost = f4double(f->xtrnval);
    m.sales = f4double(f->netval);
    m.averageAdjust = f4double(f->retval);
    AddStockMove(s, m, averageCosting);
  }
  CloseStockStatus(s);
  return s;
}

// Each limit belongs to the younger bucket, and the limits are expected in rising order. With 30,
// 60 and 90 an age of 30 gives 0, 31 gives 1, 90 gives 2 and 91 gives 3. A negative age, from a
// date after the reference day, falls into bucket 0.
int StockAgeBucket(long age, const int limits[3]) {
  if (age <= limits[0]) return 0;
  if (age <= limits[1]) return 1;
  if (age <= limits[2]) return 2;
  return 3;
}

namespace {

// Grouped by thousands, without the padding.
std::string WithThousands(double v, int decimals) {
  char buf[80];
  FormatGroupedNumber(buf, v, 40, decimals);
  std::string s = buf;
  // The minimum covers a text of nothing but blanks: find_first_not_of then answers npos, which
  // substr would reject with an exception, while the text's size gives an empty string.
  return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

// The width is a minimum: a longer text is not cut to it and pushes the column out. Just the
// buffer bounds the result, at 127 characters.
std::string RightAligned(const std::string& s, int width) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%*s", width, s.c_str());
  return buf;
}

}  // namespace

// Splits a quantity into whole large units and a rest in small units: 30 with factor 12 gives
// "2/6" at no decimals. Less than one large unit, such as 5 with factor 12, is printed as a plain
// quantity, as is any quantity without a factor.
std::string CompoundQuantity(double qty, double factor, bool compound, int width, int qtyDecimals) {
  if (compound && factor > 0) {
    char whole[32];
    // The quotient is rounded to four decimals before its whole part is taken, so that a result
    // like 1.99999999 counts as 2 and not as 1. In the 20-character text the decimal point stands
    // at index 15, so ending the string there leaves the whole part: 2.5000 becomes 2.
    std::snprintf(whole, sizeof whole, "%20.4f", qty / factor);
    whole[15] = '\0';
    const double b = std::trunc(std::atof(whole));
    if (b != 0) {
      // The rest is taken from the original quantity, not from the rounded quotient. For a
      // negative quantity both parts are negative: -30 with factor 12 gives -2 and -6.
      const double r = qty - b * factor;
      return RightAligned(WithThousands(b, 0) + "/" + WithThousands(r, qtyDecimals), width);
    }
  }
  return RightAligned(WithThousands(qty, qtyDecimals), width);
}

// Matches the two-part quantity: with second unit "BX", factor 12, no factor decimals and unit
// "PC" the text is "BX12/PC". Codes are cut to two characters. Without a usable factor the unit
// name is given instead, cut to eight bytes.
std::string CompoundUnitText(bool compound, double factor, int factorDecimals, const std::string& unit,
                             const std::string& secondUnit, const std::string& unitName) {
  if (compound && factor > 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2s%.*f/%.2s", secondUnit.c_str(), factorDecimals, factor, unit.c_str());
    return buf;
  }
  return unitName.substr(0, 8);
}

namespace {

// --- Filters -----------------------------------------------------------------

ReportScope& Scope(void* data) { return ScopeOf(data); }

// Ends a card walk: the handle after its last record.
int EndWalk(DATA4* d) {
  // Moving to the end of the file matters as much as the answer: the table then has no current
  // line left, and the filters' own end-of-file tests hold if they are asked again.
  d4goEof(d);
  return 3;
}

// Stock-card filters A (by item, STMAS the master) and B (by item and
// location, STLOC the master).
template <bool ByLocation>
int CardFilter(void* data) {
  // Called for a card line while the master stands on its own record, and compares the two. It
  // answers keep, skip, or 3 for the end of this master's lines. All state is read from the tables
  // and the scope on each call, so a new master needs no reset.
  CQVData& db = Scope(data).ScopeTables();
  DATA4* cards = db.STCRD_data;
  STCRD_FLD* f = GetFldSTCRD(db);
  const std::string master =
      ByLocation ? FieldBytes(GetFldSTLOC(db)->stkcod) + FieldBytes(GetFldSTLOC(db)->loccod) : FieldBytes(GetFldSTMAS(db)->stkcod);
  const std::string from = ScopeDate(db, kDateFrom), to = ScopeDate(db, kDateTo);
  // The first pass may jump to the start of the range; the second then judges the line the jump
  // landed on, with the end-of-file, master and date tests repeated. There is no third pass, so a
  // failed jump cannot loop.
  for (int pass = 0; pass < 2; ++pass) {
    if (d4eof(cards)) return 3;
    const std::string line = ByLocation ? FieldBytes(f->stkcod) + FieldBytes(f->loccod) : FieldBytes(f->stkcod);
    if (line != master) return EndWalk(cards);
    const std::string date = TrimmedFieldText(FieldBytes(f->docdat));
    if (!from.empty() && date < from) {
      // Straight to the master's first line of the range when the tag's
      // key allows it; otherwise one line at a time.
      TAG4* tag = d4tagSelected(cards);
      const std::string expression = tag != nullptr ? expr4source(t4expr(tag)) : std::string();
      const std::string lead = ByLocation ? "STKCOD+LOCCOD+DTOS(DOCDAT)" : "STKCOD+DTOS(DOCDAT)";
      // The jump needs a tag whose key begins with master and date; further parts after the date
      // do no harm, as just the beginning is compared. With another tag, or when the line after
      // the jump is still too early, the line is skipped singly.
      if (pass == 1 || expression.compare(0, lead.size(), lead) != 0) return x4skipRecord;
      d4seek(cards, (master + from).c_str());
      continue;
    }
    if (!to.empty() && date > to) return EndWalk(cards);
    const char code = FirstChar(f->posopr);
    // These are the lines AddStockMove counts towards sales alone: they move no stock, so they do
    // not appear on the card.
    if (code == '=' || (code == '2' && FirstChar(f->retstk) != 'Y')) return x4skipRecord;
    return x4keep;
  }
  return x4skipRecord;
}

// Filter A with the department test (the department reports).
int CardFilterDepartment(void* data) {
  // The card filter goes first, because its answer 3 has to reach the caller unchanged; the
  // department is asked just for lines that would be kept.
  const int verdict = CardFilter<false>(data);
  if (verdict != x4keep) return verdict;
  CQVData& db = Scope(data).ScopeTables();
  return DepartmentPasses(db, GetFldSTCRD(db)->depcod) ? x4keep : x4skipRecord;
}

// The lot handle: lines up to the as-of date, the first later line ends it.
int LotFilter(void* data) {
  CQVData& db = Scope(data).ScopeTables();
  DATA4* lots = db.STLOTX_data;
  if (lots == nullptr || d4eof(lots)) return 3;
  FIELD4* date = d4field(lots, "DOCDAT");
  FIELD4* code = d4field(lots, "POSOPR");
  FIELD4* flag = d4field(lots, "RETSTK");
  // An empty as-of date sets no end, and then lots of any date pass. Start functions that fill
  // this date must do so before the lots are read.
  const std::string asOf = ScopeDate(db, kAsOfDate);
  if (!asOf.empty() && TrimmedFieldText(FieldBytes(date)) > asOf) {
    return EndWalk(lots);
  }
  const char c = FirstChar(code);
  // Drops lines whose code sorts before '0', among them a blank code, and lines with code '2' that
  // move no quantity, as the card filter does.
  if (c < '0' || (c == '2' && FirstChar(flag) != 'Y')) return x4skipRecord;
  return x4keep;
}

// The upper limit sits at the scope position after the lower one, and a blank limit leaves its
// side open. Value and limit are compared with their padding, so the upper limit is no prefix:
// with "20  " as the end, "205 " lies outside.
bool InRange(CQVData& db, FIELD4* value, int from, int width) {
  const std::string v = FieldBytes(value).substr(0, static_cast<size_t>(width));
  const std::string a = FieldBytes(ScopeField(db, from)), b = FieldBytes(ScopeField(db, from + 1));
  if (!TrimmedFieldText(a).empty() && v < a.substr(0, static_cast<size_t>(width))) return false;
  if (!TrimmedFieldText(b).empty() && v > b.substr(0, static_cast<size_t>(width))) return false;
  return true;
}

// Has the item (or item at location) a line within the date range, or,
// with "no movement" on, a balance as of the date from?
bool HasLineOrBalance(CQVData& db, bool byLocation) {
  DATA4* cards = UseSTCRD(db);
  if (cards == nullptr) return false;
  const std::string from = ScopeDate(db, kDateFrom), to = ScopeDate(db, kDateTo);
  const std::string item = byLocation ? FieldBytes(GetFldSTLOC(db)->stkcod) : FieldBytes(GetFldSTMAS(db)->stkcod);
  const std::string location = byLocation ? FieldBytes(GetFldSTLOC(db)->loccod) : std::string();
  {
    // The seek runs on STCRD while the report may be walking it, so its place is held until the
    // answer is known.
    TablePlace keep(cards, TablePlace::kPosition);
    if (byLocation)
      SelectSTCRD2(db);
    else
      SelectSTCRD1(db);
    STCRD_FLD* f = GetFldSTCRD(db);
    // Lines of one key are in date order, so the first line at or after the start date settles the
    // question: if it is later than the end date, none lies within the range. No loop is needed.
    const int rc = d4seek(cards, (item + location + from).c_str());
    if (rc >= 0 && rc != r4eof && !d4eof(cards) && FieldBytes(f->stkcod) == item &&
        (!byLocation || FieldBytes(f->loccod) == location)) {
      const std::string date = TrimmedFieldText(FieldBytes(f->docdat));
      if (to.empty() || date <= to) return true;
    }
  }
  // Without the "no movement" option an item without lines is left out, and the costly balance is
  // not computed.
  if (!ScopeYes(db, kNoMove)) return false;
  double q = 0, v = 0, average = 0;
  TablePlace keepCards(cards, TablePlace::kPosition);
  TablePlace keepItems(db.STMAS_data, TablePlace::kPosition);
  TablePlace keepLocations(db.STLOC_data, TablePlace::kPosition);
  if (byLocation)
    GetLocationBalanceAtDate(&db, nullptr, nullptr, from.c_str(), &q, &v);
  else
    GetItemBalanceAtDate(&db, nullptr, from.c_str(), &q, &v, &average);
  // A value left over at zero quantity counts as a balance too, so such an item still prints.
  return q != 0 || v != 0;
}

// Wants both the item code and the group within their ranges; a blank range does not restrict.
int ItemRangeFilter(void* data) {
  CQVData& db = Scope(data).ScopeTables();
  STMAS_FLD* m = GetFldSTMAS(db);
  if (d4eof(db.STMAS_data)) return 3;
  return InRange(db, m->stkcod, kStockFrom, 20) && InRange(db, m->stkgrp, kGroupFrom, 4) ? x4keep : x4skipRecord;
}

// The cheap range test comes first, since HasLineOrBalance seeks and may compute a balance for the
// item. With "print all" on, that search is left out.
int CardItemFilter(void* data) {
  CQVData& db = Scope(data).ScopeTables();
  if (d4eof(db.STMAS_data)) return 3;
  if (!InRange(db, GetFldSTMAS(db)->stkcod, kStockFrom, 20)) return x4skipRecord;
  if (!ScopeYes(db, kPrintAll) && !HasLineOrBalance(db, false)) return x4skipRecord;
  return x4keep;
}

int LocationRangeFilter(void* data) {
  CQVData& db = Scope(data).ScopeTables();
  if (d4eof(db.STLOC_data)) return 3;
  STLOC_FLD* l = GetFldSTLOC(db);
  return InRange(db, l->loccod, kLocationFrom, 4) && InRange(db, l->stkcod, kStockFrom, 20) ? x4keep
                                                                                              : x4skipRecord;
}

// LocationRangeFilter's skip and end answers are passed on as they are; the search for lines or a
// balance runs just for records within both ranges.
int CardLocationFilter(void* data) {
  const int verdict = LocationRangeFilter(data);
  if (verdict != x4keep) return verdict;
  CQVData& db = Scope(data).ScopeTables();
  return ScopeYes(db, kPrintAll) || HasLineOrBalance(db, true) ? x4keep : x4skipRecord;
}

int DepartmentOfLine(void* data) {
  CQVData& db = Scope(data).ScopeTables();
  return DepartmentPasses(db, GetFldSTCRD(db)->depcod) ? x4keep : x4skipRecord;
}

// The kind of the transaction report being run: one report runs at a time
// on the user-interface thread.
char g_transactionKind = ' ';
// Reads the kind set by TransactionStart, which must therefore set it before installing this
// filter.
int TransactionFilter(void* data) {
  CQVData& db = Scope(data).ScopeTables();
  STTRN_FLD* t = GetFldSTTRN(db);
  if (FirstChar(t->posopr) != g_transactionKind) return x4skipRecord;
  return DepartmentPasses(db, t->depcod) ? x4keep : x4skipRecord;
}

// --- Start functions ----------------------------------------------------------

// The two report groups: cost not separated by location, and separated.
bool CostingRefused(bool separated) {
  // True means the report must not run, and the user has been told why; callers turn it into -1. A
  // company costing by location that starts a report of the other group gets message 85, the
  // opposite case message 86.
  if (Company().costByLocation == separated) return false;
  ShowMessage(kMsgError, separated ? kMsgNeedsCostByLocation : kMsgNeedsCostNotByLocation);
  return true;
}

// Start functions call this before SetDbfFilter, because they hand over the table pointers in db
// directly.
void OpenStockTables(CQVData& db) {
  UseSTMAS(db);
  UseSTLOC(db);
  UseSTCRD(db);
  UseISACC(db);
}

// Opens the extra handle on the lots and gives it its filter. The filter receives the address of
// scope, as the other filters do, and reads the limits through it at each call, so scope must live
// as long as the filters are in use.
void LotHandle(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  OpenStockClones(&db);
  if (db.STLOTX_data != nullptr) SetDbfFilter(db.STLOTX_data, &LotFilter, &scope);
}

// Cards by item: STMAS is the master with its own filter, and STCRD shows the lines of the current
// item.
int CardStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  OpenStockTables(db);
  OrderRange(db, kStockFrom, kStockFrom + 1, 20);
  SetDbfFilter(db.STCRD_data, &CardFilter<false>, &scope);
  SetDbfFilter(db.STMAS_data, &CardItemFilter, &scope);
  // The lots end at the as-of date, so it is set to the end of the card's range; lots and card
  // then stop on the same day. It has to happen before lots are read through LotFilter.
  if (FIELD4* asOf = ScopeField(db, kAsOfDate)) f4assign(asOf, FieldBytes(ScopeField(db, kDateTo)).c_str());
  LotHandle(scope);
  return 0;
}

// The same card with STLOC as master: filter B matches item and location, and the location range
// is put in order beside the item range. No lot handle is set up here.
int CardByLocationStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  OpenStockTables(db);
  OrderRange(db, kLocationFrom, kLocationFrom + 1, 4);
  OrderRange(db, kStockFrom, kStockFrom + 1, 20);
  SetDbfFilter(db.STCRD_data, &CardFilter<true>, &scope);
  SetDbfFilter(db.STLOC_data, &CardLocationFilter, &scope);
  return 0;
}
int CardByLocationSeparatedStart(ReportScope& scope) {
  return CostingRefused(true) ? -1 : CardByLocationStart(scope);
}

// The lines are limited by department alone; the filter tests neither item nor date, though both
// ranges are put in order here.
int CardByDocumentStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  OpenStockTables(db);
  OrderRange(db, kStockFrom, kStockFrom + 1, 20);
  OrderRange(db, kDateFrom, kDateTo, 8);
  SetDbfFilter(db.STCRD_data, &DepartmentOfLine, &scope);
  return 0;
}

// Shared by the balance and reorder reports, without a costing check of its own; the two wrappers
// below add it for the groups that need one.
int BalanceCore(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  OpenStockTables(db);
  OrderRange(db, kLocationFrom, kLocationFrom + 1, 4);
  OrderRange(db, kStockFrom, kStockFrom + 1, 20);
  SetDbfFilter(db.STLOC_data, &LocationRangeFilter, &scope);
  LotHandle(scope);
  return 0;
}
int BalanceStart(ReportScope& scope) { return CostingRefused(false) ? -1 : BalanceCore(scope); }
int BalanceSeparatedStart(ReportScope& scope) { return CostingRefused(true) ? -1 : BalanceCore(scope); }

// With departments set, the as-of date stays as typed and the card lines also pass the department
// test; otherwise the date is derived from the as-of period.
int SummaryCore(ReportScope& scope, bool departments) {
  CQVData& db = scope.ScopeTables();
  OpenStockTables(db);
  if (!departments) {
    const std::string end = PeriodEndDate(ScopeInt(db, kAsOfPeriod));
    // A period without an end date leaves the typed as-of date in place.
    if (!end.empty()) SetScopeDate(db, kAsOfDate, end.c_str());
  }
  ApplyPrintDetails(scope);
  SetDbfFilter(db.STCRD_data, departments ? &CardFilterDepartment : &CardFilter<false>, &scope);
  OrderRange(db, kGroupFrom, kGroupFrom + 1, 4);
  OrderRange(db, kStockFrom, kStockFrom + 1, 20);
  OrderRange(db, kAccountFrom, kAccountFrom + 1, 15);
  SetDbfFilter(db.STMAS_data, &ItemRangeFilter, &scope);
  return 0;
}
int SummaryStart(ReportScope& scope) { return SummaryCore(scope, false); }
int SummarySeparatedStart(ReportScope& scope) { return CostingRefused(true) ? -1 : SummaryCore(scope, false); }
int SummaryDepartmentStart(ReportScope& scope) { return SummaryCore(scope, true); }

// The reorder lines open with the table set before the template opens its
// tables, so the template's STMIN is the one stloc_getreo positions.
int ReorderSetupStart(ReportScope& scope) {
  UseSTMIN(scope.ScopeTables());
  return BalanceCore(scope);
}

// Selects tag STMIN1 before BalanceCore sets up the rest. A table that cannot be opened is passed
// over and the report still starts.
int ReorderStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  if (UseSTMIN(db) != nullptr) d4tagSelect(db.STMIN_data, d4tag(db.STMIN_data, "STMIN1"));
  ApplyPrintDetails(scope);
  return BalanceCore(scope);
}

int NoMovementStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  OpenStockTables(db);
  OrderRange(db, kStockFrom, kStockFrom + 1, 20);
  // Looks at the time from the first day of period 1 to the date typed for this report. That date
  // is copied to both the as-of date and the end of the range, so the card filter and the dated
  // balances work with the same day.
  const std::string start = PeriodStartDate(1);
  if (!start.empty()) SetScopeDate(db, kDateFrom, start.c_str());
  const std::string asOf = FieldBytes(ScopeField(db, kNoMoveAsOf));
  if (FIELD4* f = ScopeField(db, kAsOfDate)) f4assign(f, asOf.c_str());
  if (FIELD4* f = ScopeField(db, kDateTo)) f4assign(f, asOf.c_str());
  // Comes after the fields are set, so that the scope shows the dates actually used.
  scope.RedisplayScope();
  SetDbfFilter(db.STCRD_data, &CardFilter<false>, &scope);
  return 0;
}

// Copies the three limits into the run, where AgeInto and AgeingLimit read them; the ageing
// callbacks do not go back to the scope for them.
void AgeingLimits(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  if (CCatalogueReport* run = ScopeReportOf(scope))
    for (int i = 0; i < 3; ++i) run->stockThresholds[i] = ScopeInt(db, kAgeing1 + i);
}

int AgeingCore(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  OpenStockTables(db);
  AgeingLimits(scope);
  SetDbfFilter(db.STCRD_data, &CardFilter<false>, &scope);
  OrderRange(db, kGroupFrom, kGroupFrom + 1, 4);
  OrderRange(db, kStockFrom, kStockFrom + 1, 20);
  OrderRange(db, kLocationFrom, kLocationFrom + 1, 4);
  SetDbfFilter(db.STMAS_data, &ItemRangeFilter, &scope);
  return 0;
}

// The costing check comes first, so a refused report leaves tables and filters untouched.
int LotAgeingCore(ReportScope& scope, bool separated) {
  if (CostingRefused(separated)) return -1;
  AgeingCore(scope);
  CQVData& db = scope.ScopeTables();
  if (CCatalogueReport* run = ScopeReportOf(scope)) {
    // Ages are counted back from this day. Without a usable as-of date the run keeps the day it
    // already has.
    const long day = FieldDay(ScopeField(db, kAsOfDate));
    if (day > 0) run->stockAgeDay = day;
  }
  LotHandle(scope);
  return 0;
}
int LotAgeingStart(ReportScope& scope) { return LotAgeingCore(scope, false); }
int LotAgeingSeparatedStart(ReportScope& scope) { return LotAgeingCore(scope, true); }

// The transaction kind of the run's template; a user's own report takes
// it from its ISREP record.
char TransactionKind(ReportScope& scope) {
  CScopeReport* run = scope.ScopeRun();
  std::string base = run != nullptr ? run->TemplateBase() : std::string();
  // The name is cut at its first dot. The character after "STTRNR" is then the kind, so "STTRNR5"
  // gives '5'; the bare name without a seventh character falls through to the tests below.
  if (const size_t dot = base.find('.'); dot != std::string::npos) base.resize(dot);
  if (base.rfind("STTRNR", 0) == 0 && base.size() > 6) return base[6];
  if (base.rfind("STTAKX", 0) == 0) return ':';
  CQVData& db = scope.ScopeTables();
  if (db.ISREP_data != nullptr) {
    const std::string kind = TrimmedFieldText(FieldBytes(GetFldISREP(db)->param));
    // With two characters or more the second one is the kind; a single character is the kind
    // itself.
    if (kind.size() >= 2) return kind[1];
    if (!kind.empty()) return kind[0];
  }
  return ' ';
}

int TransactionStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  OrderRange(db, kDocFrom, kDocFrom + 1, 12);
  OrderRange(db, kDateFrom, kDateTo, 8);
  DATA4* t = UseSTTRN(db);
  if (t == nullptr) return -1;
  // Set before both the seek below and the filter, which use it.
  g_transactionKind = TransactionKind(scope);
  SelectSTTRN2(db);
  const char key[2] = {g_transactionKind, '\0'};
  // Looks for one transaction of this kind before the report starts; if there is none, the start
  // fails with -1 instead of printing an empty report. The first character is compared again
  // because a seek may stop on the next higher key.
  if (d4seek(t, key) < 0 || d4eof(t) || FirstChar(GetFldSTTRN(db)->posopr) != g_transactionKind) return -1;
  // Tag STTRN2 serves the test by kind; the report itself runs in the order of STTRN1, with the
  // filter picking out the kind.
  SelectSTTRN1(db);
  SetDbfFilter(t, &TransactionFilter, &scope);
  return 0;
}

// Puts the four ranges in order and leaves tables and filters alone. The second location range is
// the one the callbacks LocD1 and LocD2 print.
int TransferStart(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  OrderRange(db, kLocationFrom, kLocationFrom + 1, 4);
  OrderRange(db, kSecondLocationFrom, kSecondLocationFrom + 1, 4);
  OrderRange(db, kStockFrom, kStockFrom + 1, 20);
  OrderRange(db, kDateFrom, kDateTo, 8);
  return 0;
}

// --- Value callbacks ------------------------------------------------------------

CQVData& Db(CRwtReport* r) { return *r->TableSet(); }

// Copies one computed status into the run, so that Opening, Closing, BucketValue and the tests on
// them read it without a second walk over the cards. They show the item or location of the last
// call, so a template must call the status callback before them.
void KeepStatus(CRwtReport* r, const StockStatus& s) {
  CCatalogueReport& run = Run(r);
  run.stockOpening[0] = s.opening[0];
  run.stockOpening[1] = s.opening[1];
  for (int b = 0; b < kStockBucketCount; ++b) {
    run.stockMovements[b][0] = s.buckets[b][0];
    run.stockMovements[b][1] = s.buckets[b][1];
  }
  run.stockSales[0] = s.sales;
  run.stockSales[1] = s.returnedSales;
  run.stockClosing[0] = s.closing[0];
  run.stockClosing[1] = s.closing[1];
}

// Computes the item's status once, keeps it for the other callbacks and puts the balances into the
// STMAS buffer, so the template's ordinary fields print them. The empty text it returns leaves
// nothing on the page.
const void* ItemStatus(CRwtReport* r, const char*) {
  CQVData& db = Db(r);
  const StockStatus s = ComputeStockStatus(db, false, false);
  KeepStatus(r, s);
  const int qd = Company().quantityDecimals;
  DATA4* items = db.STMAS_data;
  STMAS_FLD* m = GetFldSTMAS(db);
  PrintOnly(items, m->opnbal, Rounded(s.opening[0], qd));
  PrintOnly(items, m->totbal, Rounded(s.closing[0], qd));
  PrintOnly(items, m->totval, Rounded(s.closing[1], 2));
  // The unit cost comes from the unrounded quantity, is made positive, and is 0 when nothing is in
  // stock: a value of 150 on a quantity of 10 gives 15.
  PrintOnly(items, m->unitpr, s.closing[0] != 0 ? std::fabs(s.closing[1] / s.closing[0]) : 0);
  return Run(r).Text("");
}

// The counterpart of ItemStatus for the current STLOC record; it fills the same fields of the run,
// so the later of the two calls is the one the value callbacks show.
const void* LocationStatus(CRwtReport* r, const char*) {
  CQVData& db = Db(r);
  const StockStatus s = ComputeStockStatus(db, true, false);
  KeepStatus(r, s);
  const int qd = Company().quantityDecimals;
  DATA4* locations = db.STLOC_data;
  STLOC_FLD* l = GetFldSTLOC(db);
  PrintOnly(locations, l->opnbal, Rounded(s.opening[0], qd));
  PrintOnly(locations, l->locbal, Rounded(s.closing[0], qd));
  PrintOnly(locations, l->locval, Rounded(s.closing[1], 2));
  PrintOnly(locations, l->locunitpr, s.closing[0] != 0 ? std::fabs(s.closing[1] / s.closing[0]) : 0);
  return Run(r).Text("");
}

// Which selects quantity (0) or value (1), here and in the templates that follow.
template <int Which>
const void* Opening(CRwtReport* r, const char*) {
  return Run(r).Number(Run(r).stockOpening[Which]);
}
template <int Which>
const void* Closing(CRwtReport* r, const char*) {
  return Run(r).Number(Run(r).stockClosing[Which]);
}
// The kept balances are computed without the department test, so they cover the whole item. They
// are shown when the department pattern takes in all departments; for a narrower choice 0 is
// given.
template <int Which, bool Closing>
const void* DepartmentAll(CRwtReport* r, const char*) {
  if (!DepartmentPatternAll(Db(r))) return Run(r).Number(0);
  return Run(r).Number(Closing ? Run(r).stockClosing[Which] : Run(r).stockOpening[Which]);
}
template <int Bucket, int Which>
const void* BucketValue(CRwtReport* r, const char*) {
  return Run(r).Number(Run(r).stockMovements[Bucket][Which]);
}

const void* HaveBroughtForward(CRwtReport* r, const char*) {
  const CCatalogueReport& run = Run(r);
  // Just 'N' turns the values off; a blank counts as printing them. With values off, an item that
  // has a value but no quantity does not count.
  const bool values = FirstChar(ScopeField(Db(r), kPrintValues)) != 'N';
  const bool have = run.stockOpening[0] != 0 || run.stockClosing[0] != 0 ||
                    (values && (run.stockOpening[1] != 0 || run.stockClosing[1] != 0));
  return Run(r).Number(have ? 1 : 0);
}

// Looks at each bucket by itself, not at the difference between opening and closing: 5 in and 5
// out is still movement. Sales sums without a stock movement do not count.
const void* IsMovement(CRwtReport* r, const char*) {
  const CCatalogueReport& run = Run(r);
  const bool values = FirstChar(ScopeField(Db(r), kPrintValues)) != 'N';
  bool any = false;
  for (int b = 0; b < kStockBucketCount; ++b)
    any = any || run.stockMovements[b][0] != 0 || (values && run.stockMovements[b][1] != 0);
  return Run(r).Number(any ? 1 : 0);
}

// Item balance into STMAS 43, 44 and 48.
void PutItemBalance(CQVData& db, double q, double v) {
  STMAS_FLD* m = GetFldSTMAS(db);
  PrintOnly(db.STMAS_data, m->totbal, Rounded(q, Company().quantityDecimals));
  PrintOnly(db.STMAS_data, m->totval, Rounded(v, 2));
  // Divides the unrounded figures, so the unit cost does not take on the rounding of the two
  // fields above.
  PrintOnly(db.STMAS_data, m->unitpr, q != 0 ? std::fabs(v / q) : 0);
}
// With unitCost false the unit cost field keeps what the record holds.
void PutLocationBalance(CQVData& db, double q, double v, bool unitCost) {
  STLOC_FLD* l = GetFldSTLOC(db);
  PrintOnly(db.STLOC_data, l->locbal, Rounded(q, Company().quantityDecimals));
  PrintOnly(db.STLOC_data, l->locval, Rounded(v, 2));
  if (unitCost) PrintOnly(db.STLOC_data, l->locunitpr, q != 0 ? std::fabs(v / q) : 0);
}

const void* ItemBalanceEnd(CRwtReport* r, const char*) {
  CQVData& db = Db(r);
  double q = 0, v = 0, average = 0;
  {
    TablePlace keep(db.STLOC_data, TablePlace::kPosition);
    // Asks for period 24, the last one, whatever as-of period was typed. STLOC's place is held
    // meanwhile.
    GetItemPeriodBalance(&db, nullptr, 24, &q, &v, &average);
  }
  PutItemBalance(db, q, v);
  return Run(r).Text("");
}
// The opening form takes the day before the start of the range, so a range from "20240101" opens
// with the balance of "20231231"; the other form takes the as-of date.
template <bool Opening>
const void* ItemBalanceDated(CRwtReport* r, const char*) {
  CQVData& db = Db(r);
  const std::string date = Opening ? DayBefore(ScopeDate(db, kDateFrom)) : ScopeDate(db, kAsOfDate);
  double q = 0, v = 0, average = 0;
  {
    TablePlace keepCards(db.STCRD_data, TablePlace::kPosition);
    TablePlace keepLocations(db.STLOC_data, TablePlace::kPosition);
    auto& balances = Run(r).stockDates;
    // Made at the first call and kept in the run, so later items, and both forms of this callback,
    // use the same object.
    if (!balances) balances = std::make_shared<StockDateBalances>(&db);
    balances->ItemAtDate(date.c_str(), &q, &v, &average);
  }
  PutItemBalance(db, q, v);
  return Run(r).Text("");
}
// Goes by the as-of period instead of a date, and leaves the location's unit cost field alone.
const void* LocationBalanceEnd(CRwtReport* r, const char*) {
  CQVData& db = Db(r);
  double q = 0, v = 0;
  GetLocationPeriodBalance(&db, nullptr, nullptr, ScopeInt(db, kAsOfPeriod), &q, &v);
  PutLocationBalance(db, q, v, false);
  return Run(r).Text("");
}
template <bool Opening>
const void* LocationBalanceDated(CRwtReport* r, const char*) {
  CQVData& db = Db(r);
  const std::string date = Opening ? DayBefore(ScopeDate(db, kDateFrom)) : ScopeDate(db, kAsOfDate);
  double q = 0, v = 0;
  {
    TablePlace keepCards(db.STCRD_data, TablePlace::kPosition);
    GetLocationWorthAtDate(&db, nullptr, nullptr, date.c_str(), &q, &v);
  }
  PutLocationBalance(db, q, v, true);
  return Run(r).Text("");
}

// The current item's balance at a location as of the as-of date.
std::string BalanceAtLocation(CRwtReport* r, const std::string& location) {
  CQVData& db = Db(r);
  if (UseSTLOC(db) == nullptr) return {};
  // The key needs a code of exactly four characters: longer codes are cut and shorter ones padded,
  // so "1" becomes "1" and three blanks.
  std::string loc = location.substr(0, 4);
  loc.resize(4, ' ');
  const std::string item = FieldBytes(GetFldSTMAS(db)->stkcod);
  SelectSTLOC1(db);
  if (d4seek(db.STLOC_data, (item + loc).c_str()) != 0) {
    // An item not held at this location gets a blank STLOC record, so that fields printed from it
    // do not show the neighbouring record the seek stopped on.
    d4blank(db.STLOC_data);
    return {};
  }
  double q = 0, v = 0;
  TablePlace keepCards(db.STCRD_data, TablePlace::kPosition);
  GetLocationWorthAtDate(&db, nullptr, nullptr, ScopeDate(db, kAsOfDate).c_str(), &q, &v);
  // Beside returning the text, this leaves the figures in the STLOC buffer, and STLOC stays on the
  // location sought.
  PutLocationBalance(db, q, v, true);
  return WithThousands(q, Company().quantityDecimals);
}
// The argument may come with quotes and blanks around it, which are stripped from both ends: '02'
// in quotes becomes 02. A missing argument becomes a blank location code.
const void* LocationBalanceArg(CRwtReport* r, const char* argument) {
  std::string code = argument != nullptr ? argument : "";
  while (!code.empty() && (code.front() == '"' || code.front() == '\'' || code.front() == ' ')) code.erase(0, 1);
  while (!code.empty() && (code.back() == '"' || code.back() == '\'' || code.back() == ' ')) code.pop_back();
  return Run(r).Text(BalanceAtLocation(r, code));
}
const void* MainLocationBalance(CRwtReport* r, const char*) { return Run(r).Text(BalanceAtLocation(r, "01  ")); }

const void* ReorderLine(CRwtReport* r, const char*) { return Run(r).Text(FindStockMinRecord(&Db(r))); }

// Puts STCRD on the first line of the current master at or after the start date. Key and tag must
// change together: item, location and date go with STCRD2, item and date with STCRD1.
template <bool ByLocation>
const void* SeekBegin(CRwtReport* r, const char*) {
  CQVData& db = Db(r);
  if (UseSTCRD(db) == nullptr) return Run(r).Text("");
  const std::string key = ByLocation ? FieldBytes(GetFldSTLOC(db)->stkcod) + FieldBytes(GetFldSTLOC(db)->loccod)
                                     : FieldBytes(GetFldSTMAS(db)->stkcod);
  if (ByLocation)
    SelectSTCRD2(db);
  else
    SelectSTCRD1(db);
  SeekDbf(db.STCRD_data, (key + ScopeDate(db, kDateFrom)).c_str());
  return Run(r).Text("");
}

// Ageing of an item or location by one of its dates: quantity and value
// into the bucket of its age, the buckets into STLOC 18-21 and 42-45.
void AgeInto(CRwtReport* r, FIELD4* date, double qty, double value) {
  CQVData& db = Db(r);
  CCatalogueReport& run = Run(r);
  const long day = FieldDay(date);
  // A missing date counts as 99999 days, so goods without a date land in the oldest bucket under
  // ordinary limits.
  const long age = day > 0 ? run.stockAgeDay - day : 99999;
  const int bucket = StockAgeBucket(age, run.stockThresholds);
  if (UseSTLOC(db) == nullptr) return;
  STLOC_FLD* l = GetFldSTLOC(db);
  FIELD4* quantities[4] = {l->qty01, l->qty02, l->qty03, l->qty04};
  FIELD4* values[4] = {l->val01, l->val02, l->val03, l->val04};
  // All four buckets are written, not just the matching one; otherwise the figures of the line
  // before would remain. With limits 30, 60 and 90 an age of 45 puts the quantity into qty02 and
  // the value into val02, and 0 into the rest.
  for (int b = 0; b < 4; ++b) {
    PrintOnly(db.STLOC_data, quantities[b], b == bucket ? qty : 0);
    PrintOnly(db.STLOC_data, values[b], b == bucket ? value : 0);
  }
}
// Takes the balance from the STMAS buffer, so a balance callback called earlier for the same item
// decides what is aged.
template <bool Movement>
const void* ItemAgeing(CRwtReport* r, const char*) {
  CQVData& db = Db(r);
  STMAS_FLD* m = GetFldSTMAS(db);
  AgeInto(r, Movement ? m->lmovdat : m->lseldat, f4double(m->totbal), f4double(m->totval));
  return Run(r).Text("");
}
// Works like ItemAgeing, with the balance and dates of the STLOC record.
template <bool Movement>
const void* LocationAgeing(CRwtReport* r, const char*) {
  CQVData& db = Db(r);
  STLOC_FLD* l = GetFldSTLOC(db);
  const double q = f4double(l->locbal), v = f4double(l->locval);
  AgeInto(r, Movement ? l->lmovdat : l->lseldat, q, v);
  return Run(r).Text("");
}
const void* LotAgeing(CRwtReport* r, const char*) {
  CQVData& db = Db(r);
  DATA4* lots = db.STLOTX_data;
  if (lots == nullptr) return Run(r).Text("");
  FIELD4* date = d4field(lots, "DOCDAT");
  // Lends the item's mrunkey field to the lot's date, in the buffer alone, so the template can
  // print it as an item field.
  PrintOnlyText(db.STMAS_data, GetFldSTMAS(db)->mrunkey, FieldBytes(date));
  AgeInto(r, date, f4double(d4field(lots, "REMQTY")), f4double(d4field(lots, "REMVAL")));
  return Run(r).Text("");
}

const void* SeekLots(CRwtReport* r, const char*) {
  CQVData& db = Db(r);
  OpenStockClones(&db);
  if (db.STLOTX_data == nullptr) return Run(r).Text("");
  std::string key = FieldBytes(GetFldSTMAS(db)->stkcod);
  // When cost is kept by location the location is part of the lot key; otherwise the lots of the
  // item are sought as a whole.
  if (Company().costByLocation && db.STLOC_data != nullptr) key += FieldBytes(GetFldSTLOC(db)->loccod);
  SeekDbf(db.STLOTX_data, key.c_str());
  return Run(r).Text("");
}

const void* AgeingLimit(CRwtReport* r, const char* argument) {
  // The argument is the number of the limit, counted from 1; a missing one means the first. Any
  // number outside 1 to 3 prints as 0.
  const int n = std::atoi(argument != nullptr ? argument : "1");
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d", n >= 1 && n <= 3 ? Run(r).stockThresholds[n - 1] : 0);
  return Run(r).Text(buf);
}
const void* TopCount(CRwtReport* r, const char*) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%2d", ScopeInt(Db(r), kTopN));
  return Run(r).Text(buf);
}

// The item's costing method: the set's mark ('A', 'F'; '-' for the own set
// of a service, income or expense item), or 0 when its account set is
// missing.
char CostingMethod(CQVData& db, bool tell) {
  DATA4* sets = UseISACC(db);
  const std::string set = FieldBytes(GetFldSTMAS(db)->acccod);
  if (sets != nullptr) {
    SelectISACC1(db);
    if (d4seek(sets, ("S" + set).c_str()) == 0) return FirstChar(GetFldISACC(db)->method);
  }
  // Callers that merely test the method pass tell as false, so the same missing set is not
  // reported by them as well.
  if (tell) ShowMessage(kMsgError, kMsgAccountSetMissing, TrimmedFieldText(FieldBytes(GetFldSTMAS(db)->stkcod)).c_str(), set.c_str());
  return 0;
}
template <bool Thai>
const void* CostingText(CRwtReport* r, const char*) {
  const char method = CostingMethod(Db(r), true);
  if (method == 0) return Run(r).Text("*** Error ***    ");
  if (method == 'F') return Run(r).Text(Thai ? QV_CP874("เข้าก่อนออกก่อน") : "FIFO        ");
  // Any other set is costed at the average, as the costing itself does:
  // also the own set of a service, income or expense item.
  return Run(r).Text(Thai ? QV_CP874("ถัวเฉลี่ย") : "Average     ");
}
// A missing account set answers 0 here without a message; CostingText is the one that reports it.
const void* IsFifo(CRwtReport* r, const char*) { return Run(r).Number(CostingMethod(Db(r), false) == 'F' ? 1 : 0); }
const void* CostAtLocation(CRwtReport* r, const char*) { return Run(r).Number(Company().costByLocation ? 1 : 0); }

template <int Field>
const void* ScopeIsYes(CRwtReport* r, const char*) {
  return Run(r).Number(ScopeYes(Db(r), Field) ? 1 : 0);
}

// Must be called for an item before UnitText and CompoundText, which read the factor and unit text
// it leaves in the run.
const void* SaveFactor(CRwtReport* r, const char*) {
  CQVData& db = Db(r);
  STMAS_FLD* m = GetFldSTMAS(db);
  CCatalogueReport& run = Run(r);
  run.unitFactor = f4double(m->cfactor);
  const std::string unit = FieldBytes(m->qucod), second = FieldBytes(m->cqucod);
  std::string name;
  // The name is looked up just when CompoundUnitText will need it; the condition is the reverse of
  // the one tested there.
  if (!(Company().printBigSmallUnits && run.unitFactor > 0)) name = GetCodeText(&db, "20", unit.c_str(), 0);
  run.compoundUnit =
      CompoundUnitText(Company().printBigSmallUnits, run.unitFactor, Company().factorDecimals, unit, second, name);
  return Run(r).Text("");
}
const void* UnitText(CRwtReport* r, const char*) { return Run(r).Text(Run(r).compoundUnit); }

const void* CompoundText(CRwtReport* r, const char* argument) {
  char expression[256] = {};
  int width = 13;
  char flag = 'N';
  // Splits an argument such as "QTY,15,Z" into expression, width and flag. The expression ends at
  // the first blank or comma, so it cannot contain either. Parts left out keep their defaults,
  // width 13 and flag 'N'.
  std::sscanf(argument != nullptr ? argument : "", "%255[^ ,]%*[ ,]%d,%c", expression, &width, &flag);
  // Outside a template's run the item is the table the expression reads.
  const RwtValue* value =
      r->EvaluateExpression(expression, r->Template().tables.empty() ? r->TableSet()->STMAS_data : nullptr);
  // A numeric result is used directly and any other is read as a number from its text; an
  // expression without a result counts as 0.
  const double q = value != nullptr ? (value->type == 'n' ? value->number : std::atof(value->text.c_str())) : 0;
  // Flag Z prints nothing for a zero quantity instead of "0".
  if ((flag == 'Z' || flag == 'z') && q == 0) return Run(r).Text("");
  return Run(r).Text(CompoundQuantity(q, Run(r).unitFactor, Company().printBigSmallUnits, width,
                                      Company().quantityDecimals));
}

// Writes the raised period back to the scope, so whatever reads it later sees the same number.
// With a minimum of 6, period 3 becomes 6 and period 8 stays.
template <int Minimum>
const void* RaisePeriod(CRwtReport* r, const char*) {
  CQVData& db = Db(r);
  if (ScopeInt(db, kAsOfPeriod) < Minimum) SetScopeInt(db, kAsOfPeriod, Minimum);
  return Run(r).Number(ScopeInt(db, kAsOfPeriod));
}
template <int Field>
const void* ScopeNumber(CRwtReport* r, const char*) {
  return Run(r).Number(ScopeInt(Db(r), Field));
}
const void* SalesmanTarget(CRwtReport* r, const char*) {
  CQVData& db = Db(r);
  double sum = 0;
  if (DATA4* salesmen = UseOESLM(db))
    for (int p = ScopeInt(db, kPeriodFrom); p <= ScopeInt(db, kPeriodTo); ++p) {
      // Periods outside 1 to 24 have no target field and are passed over.
      if (p < 1 || p > 24) continue;
      // Periods 13 to 24 are the next year's targets.
      const std::string name = "TARGET" + std::to_string(p > 12 ? p - 12 : p) + (p > 12 ? "NY" : "");
      sum += f4double(d4field(salesmen, name.c_str()));
    }
  return Run(r).Number(sum);
}
// Gives the number of the leading digit of the expression's text; an empty text or a code that is
// no digit, such as ':', gives 0.
const void* FirstDigit(CRwtReport* r, const char* argument) {
  const RwtValue* value = r->EvaluateExpression(argument != nullptr ? argument : "");
  const char c = value != nullptr && !value->text.empty() ? value->text[0] : '0';
  return Run(r).Number(c >= '0' && c <= '9' ? c - '0' : 0);
}
const void* Semicolon(CRwtReport* r, const char*) { return Run(r).Text(";"); }
template <int Field>
const void* ScopeText(CRwtReport* r, const char*) {
  return Run(r).Text(FieldBytes(ScopeField(Db(r), Field)));
}

// --- Prices of the global report table ---------------------------------------

// The customer's price column (ARMAS TABPR): 0 gives no list price.
int PriceColumn(CQVData& db) {
  // Depends on the customer record ARMAS stands on. No record means column 0, for which ListPrice
  // gives no price.
  if (db.ARMAS_data == nullptr || d4eof(db.ARMAS_data)) return 0;
  return static_cast<int>(std::lround(f4double(GetFldARMAS(db)->tabpr)));
}

// The field names are arguments so that card lines and order lines, which name quantity and date
// differently, share one lookup. Without a line, or with a column outside 1 to 5, the price is 0
// and the discount field is left as it is.
double ListPrice(CRwtReport* r, DATA4* line, const char* item, const char* unit, const char* qty,
                 const char* factor, const char* date, const char* discount) {
  CQVData& db = *r->TableSet();
  const int column = PriceColumn(db);
  if (line == nullptr || d4eof(line) || column < 1 || column > 5) return 0;
  double price = 0;
  char text[11] = {};
  // Ten blanks and the closing zero, so that the text copied into the discount field is blank
  // wherever the lookup writes nothing.
  std::memset(text, ' ', 10);
  const int found = FindListPrice(&db, f4ptr(d4field(line, item)), FieldBytes(d4field(line, unit)).c_str(),
                                  f4double(d4field(line, factor)), f4double(d4field(line, qty)),
                                  FieldBytes(d4field(line, date)).c_str(), column, &price, text);
  // The discount goes into the line's buffer even when no price was found, which replaces a
  // discount stored with the line; the record is not marked as changed.
  PrintOnlyText(line, d4field(line, discount), std::string(text, 10));
  return found == 1 ? price : 0;
}

// The callbacks below return its address, so it must outlive the call. The next price overwrites
// it, so the value has to be used before then.
double g_price = 0;
const void* CardLinePrice(CRwtReport* r, const char*) {
  g_price = ListPrice(r, r->TableSet()->STCRD_data, "STKCOD", "TQUCOD", "TRNQTY", "TFACTOR", "DOCDAT", "DISC");
  return &g_price;
}
const void* OrderLinePrice(CRwtReport* r, const char*) {
  g_price = ListPrice(r, r->TableSet()->OESOIT_data, "STKCOD", "TQUCOD", "ORDQTY", "TFACTOR", "SODAT", "DISC");
  return &g_price;
}

}  // namespace

// Pairs of the name a template uses and its function; the pair of nulls marks the end and must
// stay last.
const RwtCallback kStockPriceReportCallbacks[] = {
    {"n_stprice", &CardLinePrice},
    {"n_soprice", &OrderLinePrice},
    {nullptr, nullptr},
};

// Some names share one function, such as the three that read the print-details answer. The names
// are what templates call, so renaming one here cuts off the templates that use it. Entries that
// show kept figures depend on stmas_stat1 or stloc_stat1 having run for the current record.
const RwtCallback kStockFamily[] = {
    {"stmas_stat1", &ItemStatus},
    {"stloc_stat1", &LocationStatus},
    {"n_begbal", &Opening<0>},
    {"n_begval", &Opening<1>},
    {"n_0q", &BucketValue<kStock0, 0>},
    {"n_7q", &BucketValue<kStock7, 0>},
    {"n_9q", &BucketValue<kStock9, 0>},
    {"n_9qf", &BucketValue<kStock9f, 0>},
    {"n_2q", &BucketValue<kStock2, 0>},
    {"n_2qf", &BucketValue<kStock2f, 0>},
    {"n_1q", &BucketValue<kStock1, 0>},
    {"n_68q", &BucketValue<kStock68, 0>},
    {"n_3q", &BucketValue<kStock3, 0>},
    {"n_4q", &BucketValue<kStock4, 0>},
    {"n_0v", &BucketValue<kStock0, 1>},
    {"n_7v", &BucketValue<kStock7, 1>},
    {"n_9v", &BucketValue<kStock9, 1>},
    {"n_9vf", &BucketValue<kStock9f, 1>},
    {"n_2v", &BucketValue<kStock2, 1>},
    {"n_2vf", &BucketValue<kStock2f, 1>},
    {"n_1v", &BucketValue<kStock1, 1>},
    {"n_68v", &BucketValue<kStock68, 1>},
    {"n_3v", &BucketValue<kStock3, 1>},
    {"n_4v", &BucketValue<kStock4, 1>},
    {"n_5v", &BucketValue<kStock5, 1>},
    {"n_totbal", &Closing<0>},
    {"n_totval", &Closing<1>},
    {"n_begbal_dep", &DepartmentAll<0, false>},
    {"n_begval_dep", &DepartmentAll<1, false>},
    {"n_totbal_dep", &DepartmentAll<0, true>},
    {"n_totval_dep", &DepartmentAll<1, true>},
    {"n_is_have_bf", &HaveBroughtForward},
    {"n_is_movement", &IsMovement},
    {"stmas_totbal", &ItemBalanceEnd},
    {"stmas_totbald", &ItemBalanceDated<false>},
    {"stmas_opnbald", &ItemBalanceDated<true>},
    {"stloc_locbal", &LocationBalanceEnd},
    {"stloc_locbald", &LocationBalanceDated<false>},
    {"stloc_opnbald", &LocationBalanceDated<true>},
    {"st_getlocbald", &LocationBalanceArg},
    {"st_mainlocbald", &MainLocationBalance},
    {"stloc_getreo", &ReorderLine},
    {"seek_begin", &SeekBegin<false>},
    {"seek_begin1", &SeekBegin<true>},
    {"stmas_aging_m", &ItemAgeing<true>},
    {"stmas_aging_s", &ItemAgeing<false>},
    {"stloc_aging_m", &LocationAgeing<true>},
    {"stloc_aging_s", &LocationAgeing<false>},
    {"stlot_aging", &LotAgeing},
    {"seek_stlot", &SeekLots},
    {"prn_aging", &AgeingLimit},
    {"prntop", &TopCount},
    {"t_costtype", &CostingText<true>},
    {"e_costtype", &CostingText<false>},
    {"n_isfifo", &IsFifo},
    {"n_cutcost_atloc", &CostAtLocation},
    {"n_inc_pm", &ScopeIsYes<kFreeGoods>},
    {"n_prtnomove", &ScopeIsYes<kNoMove>},
    {"n_prtloc", &ScopeIsYes<kByLocation>},
    {"n_prtloc0", &ScopeIsYes<kZeroLocations>},
    {"n_negonly", &ScopeIsYes<kNegativeOnly>},
    {"n_prtlot", &ScopeIsYes<kPrintLots>},
    {"n_prtval", &ScopeIsYes<kPrintValues>},
    {"n_stcrd_detail", &ScopeIsYes<kPrintDetails>},
    {"n_prtdet", &ScopeIsYes<kPrintDetails>},
    {"n_prtpur_his", &ScopeIsYes<kPrintDetails>},
    {"n_prt0", &ScopeIsYes<kPrintAll>},
    {"save_cfactor", &SaveFactor},
    {"p_cqu", &UnitText},
    {"s_cqu", &CompoundText},
    {"n_period6", &RaisePeriod<6>},
    {"n_period12", &RaisePeriod<12>},
    {"n_prd_target1", &ScopeNumber<kPeriodFrom>},
    {"n_prd_target2", &ScopeNumber<kPeriodTo>},
    {"n_slm_target", &SalesmanTarget},
    {"n_posopr", &FirstDigit},
    {"tk_out_sign", &Semicolon},
    {"LocD1", &ScopeText<kSecondLocationFrom>},
    {"LocD2", &ScopeText<kSecondLocationFrom + 1>},
    {nullptr, nullptr},
};

// Ties the start names to their functions. It is here that a report gets its costing check: the
// same core is registered directly for reports that run under either setting, and through a
// wrapper for those that need one.
void RegisterStockReports() {
  RegisterReportStartFunction("st_crd", &CardStart);
  RegisterReportStartFunction("st_crdl", &CardByLocationStart);
  RegisterReportStartFunction("st_crdlv", &CardByLocationSeparatedStart);
  RegisterReportStartFunction("st_crdd", &CardByDocumentStart);
  for (const char* name : {"st_bal", "st_balac", "st_bala"}) RegisterReportStartFunction(name, &BalanceStart);
  // These two run under either costing setting, so they go straight to the core.
  for (const char* name : {"st_bal_r", "st_ballnw"}) RegisterReportStartFunction(name, &BalanceCore);
  RegisterReportStartFunction("st_reo", &ReorderSetupStart);
  for (const char* name : {"st_ball", "st_ballac", "st_balla"})
    RegisterReportStartFunction(name, &BalanceSeparatedStart);
  for (const char* name : {"st_sum", "st_suma", "st_suml", "st_sumd", "st_sumda", "st_masdet", "st_pri"})
    RegisterReportStartFunction(name, &SummaryStart);
  RegisterReportStartFunction("st_sumla", &SummarySeparatedStart);
  RegisterReportStartFunction("st_sumdep", &SummaryDepartmentStart);
  RegisterReportStartFunction("st_reo1", &ReorderStart);
  RegisterReportStartFunction("st_repnosal", &NoMovementStart);
  for (const char* name : {"st_aging", "st_agingl"}) RegisterReportStartFunction(name, &AgeingCore);
  RegisterReportStartFunction("st_aglot", &LotAgeingStart);
  RegisterReportStartFunction("st_aglotl", &LotAgeingSeparatedStart);
  for (const char* name : {"st_reptrn", "st_reptk"}) RegisterReportStartFunction(name, &TransactionStart);
  RegisterReportStartFunction("st_relo", &TransferStart);
}
