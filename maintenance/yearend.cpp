/*
 * Does the table work of a year end: moves the fiscal periods on by a year, brings fixed assets
 * forward and deletes remarks whose owner no longer exists. The three are separate entries that do
 * not call each other; v_yes checks a typed confirmation. Assets and remarks are written through a
 * WriteScope, so each run is committed as one. BringForwardAssets takes the start of period 1 as
 * its cut-off, so the periods in force when it runs decide which bookings count as old.
 */
#include "maintenance/yearend.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/progress.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "engine/date4.h"
#include "engine/xbase.h"
#include "forms/callbacks.h"
#include "ledger/fixedasset.h"
#include "qvtable_apbil.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_famas.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_glptt.h"
#include "qvtable_glrep.h"
#include "qvtable_gltpl.h"
#include "qvtable_issn.h"
#include "qvtable_jbmas.h"
#include "qvtable_oeso.h"
#include "qvtable_popr.h"
#include "qvtable_stmas.h"
#include "qvtable_sttrn.h"
#include "stock/stockio.h"
namespace {

// A date (CCYYMMDD) moved by whole days.
std::string AddDays(const std::string& date, int days) {
  // Goes through day numbers, so month ends and leap years come out right: 20240301 less one day
  // is 20240229. A date that cannot be read gives an empty string.
  const long day = date4long(date.c_str());
  if (day <= 0) return "";
  char out[9] = {};
  date4assign(out, day + days);
  return std::string(out, 8);
}

// Each period takes three fields in a row: period 1 has fields 1 to 3, period 13 has 37 to 39.
FIELD4* Start(DATA4* d, int period) { return d4fieldJ(d, 3 * period - 2); }
FIELD4* End(DATA4* d, int period) { return d4fieldJ(d, 3 * period - 1); }
FIELD4* Lock(DATA4* d, int period) { return d4fieldJ(d, 3 * period); }

std::string FirstOfMonth(int year, int month) {
  char out[48];
  std::snprintf(out, sizeof out, "%04d%02d01", year, month);
  return out;
}

}  // namespace

// Period 24 must hold a readable end date, because the new second year is computed from it once it
// has moved to period 12.
void RollFiscalPeriods(DATA4* isprd) {
  for (int k = 1; k <= 12; ++k) {
    // Copying upwards is in order here: the source always lies twelve periods ahead and has not
    // been overwritten yet.
    SetFieldText(Start(isprd, k), FieldBytes(Start(isprd, k + 12)));
    SetFieldText(End(isprd, k), FieldBytes(End(isprd, k + 12)));
    SetFieldText(Lock(isprd, k), FieldBytes(Lock(isprd, k + 12)));
  }
  const std::string yearEnd = FieldBytes(End(isprd, 12));
  const int endMonth = std::stoi(yearEnd.substr(4, 2));
  std::string start = AddDays(yearEnd, 1);
  int year = std::stoi(start.substr(0, 4));
  // month is the month after the period being built, so its first day less one is the period's
  // end. A year ending 20241231 gives period 13 from 20250101 to 20250131.
  int month = std::stoi(start.substr(4, 2)) + 1;
  for (int i = 1; i <= 12; ++i) {
    if (month > 12) year += 1, month = 1;
    std::string end = AddDays(FirstOfMonth(year, month), -1);
    // A year ending 20241220 starts the next on 20241221. The first end found, 20241231, is still
    // in month 12, so period 13 runs on to 20250131.
    if (i == 1 && std::stoi(end.substr(4, 2)) == endMonth) {
      // Begun inside the closed year's last month: on to the next month's end.
      if (++month > 12) year += 1, month = 1;
      end = AddDays(FirstOfMonth(year, month), -1);
    }
    SetFieldText(Start(isprd, 12 + i), start);
    SetFieldText(End(isprd, 12 + i), end);
    SetFieldText(Lock(isprd, 12 + i), "N");
    start = FirstOfMonth(year, month);
    ++month;
  }
}

// Only the first three characters count, in either case: "Yes!" gives 1, while a null or shorter
// text gives 0.
int v_yes(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  const std::string& typed = *call.text;
  if (typed.size() < 3) return 0;
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(typed[static_cast<size_t>(i)])) != "YES"[i]) return 0;
  return 1;
}

// A table that does not open and a refused lock show the same message. The table is not closed
// here; the caller does that.
int LockAssetTable(CQVData* db) {
  DATA4* assets = SelectFAMAS1(*db);
  if (assets == nullptr || LockTable(assets) != 0) {
    ShowErrorBox(2955);
    return -1;
  }
  return 0;
}

int BringForwardAssets(CQVData* db, ProgressPanelLogic* panel) {
  if (LockAssetTable(db) != 0) {
    CloseFAMAS(*db);
    return -1;
  }
  DATA4* assets = db->FAMAS_data;
  char start[16] = {0}, end[16] = {0};
  GetPeriodDates(1, start, end);
  const std::string newYear = start;
  if (panel != nullptr) {
    panel->SetText(SessionLanguage() == 'E' ? "Fixed Asset B/F" : QV_CP874("ยกยอดสินทรัพย์ถาวร"));
    panel->Start(0, d4recCount(assets));
  }
  auto get = [&](int j) { return f4double(d4fieldJ(assets, j)); };
  auto put = [&](int j, double v) {
    RoundAmount(&v);
    f4assignDouble(d4fieldJ(assets, j), v);
  };
  WriteScope save;
  // Ends early once a write has failed; Commit then supplies the result.
  for (long rec = 1; rec <= d4recCount(assets) && !save.failed(); ++rec) {
    d4go(assets, rec);
    if (d4deleted(assets)) continue;
    if (panel != nullptr) {
      panel->SetDetail(FieldBytes(d4fieldJ(assets, 1)).c_str());
      panel->StepIt();
    }
    // Field 18 holds the depreciation so far; the closed year's twelve months, fields 29 to 40,
    // are added to it.
    double accumulated = get(18);
    for (int j = 29; j <= 40; ++j) accumulated += get(j);
    const std::string bookedTo = FieldBytes(d4fieldJ(assets, 21));
    // An amount dated before the cut-off is taken into the total, then cleared with its date so
    // that the next run does not add it again.
    if (!IsBlank(bookedTo) && bookedTo < newYear) {
      accumulated += get(20);
      f4assignDouble(d4fieldJ(assets, 20), 0);
      f4assignN(d4fieldJ(assets, 21), "", 0);
    }
    put(18, accumulated);
    // Read back after rounding, so that the figures below start from the stored amount.
    accumulated = get(18);
    // The second year's months move into the first year's place before their own fields are
    // zeroed.
    for (int j = 29; j <= 40; ++j) f4assignDouble(d4fieldJ(assets, j), get(j + 12));
    for (int j = 41; j <= 52; ++j) f4assignDouble(d4fieldJ(assets, j), 0);
    const double cost = get(9), salvage = get(10), rate = get(14);
    double open = cost - salvage - accumulated;
    // With at most 0.01 left to depreciate nothing is spread, and the months stay as they were
    // moved.
    if (open > 0.01) {
      const char method = f4ptr(d4fieldJ(assets, 11))[0];
      if (method == '1') {
        // Cost 10000, salvage 1000 and rate 20 give 1800 a year, the same amount for both years.
        double yearly = rate * (cost - salvage) * 0.01;
        RoundAmount(&yearly);
        SpreadAssetDepreciation(db, 1, 12, yearly, &open);
        if (open > 0.01) SpreadAssetDepreciation(db, 13, 24, yearly, &open);
      } else if (method == '2') {
        // The declining balance runs on the cost less what is depreciated.
        open = cost - accumulated;
        // Cost 10000, accumulated 3000 and rate 20 give 1400. The second year takes the rate on
        // what is then open: with 5600 left, 1120.
        double first = rate * (cost - accumulated) * 0.01;
        RoundAmount(&first);
        SpreadAssetDepreciation(db, 1, 12, first, &open);
        if (open > 0.01) {
          double second = rate * open * 0.01;
          RoundAmount(&second);
          SpreadAssetDepreciation(db, 13, 24, second, &open);
        }
      }
    }
    save.Write(assets, rec);
  }
  // Clears the engine's own changed mark, so that leaving the record does not make it write the
  // buffer by itself beside the scope.
  d4changed(assets, 0);
  const int result = save.Commit();
  if (panel != nullptr) panel->Finish();
  CloseFAMAS(*db);
  return result;
}

namespace {

struct RemarkOwner {
  DATA4* (*use)(CQVData&);
  const char* tag;  // null: the first
  int compared;     // characters of the key compared
  int group;        // characters that make one owner's remarks
};

// In the order the owners are looked for.
const RemarkOwner kRemarkOwners[] = {
    {&UseSTMAS, nullptr, 20, 20},  {&UseFAMAS, nullptr, 15, 15}, {&UseJBMAS, nullptr, 6, 6},
    {&UseGLACC, nullptr, 15, 15},  {&UseISSN, nullptr, 15, 15},  {&UseGLJNL, nullptr, 12, 12},
    {&UseARTRN, nullptr, 12, 12},  {&UseOESO, nullptr, 12, 12},  {&UseAPTRN, nullptr, 12, 12},
    {&UsePOPR, nullptr, 12, 12},   {&UseSTTRN, nullptr, 12, 12}, {&UseARBIL, nullptr, 12, 12},
    {&UseAPBIL, nullptr, 12, 12},  {&UseARMAS, nullptr, 10, 12}, {&UseAPMAS, nullptr, 10, 12},
    {&UseBKTRN, "BKTRN3", 12, 12}, {&UseGLPTT, nullptr, 12, 12}, {&UseGLREP, nullptr, 8, 12},
    {&UseGLTPL, nullptr, 8, 12},
};

bool HasKey(DATA4* d, const char* tag, const std::string& key, int length) {
  // The tag is selected on every call because a table's current tag may be another one. Only an
  // exact match over length characters counts.
  d4tagSelect(d, tag != nullptr ? d4tag(d, tag) : d4tagDefault(d));
  return d4seekN(d, key.c_str(), length) == 0;
}

}  // namespace

int PurgeOrphanRemarks(CQVData* db) {
  DATA4* remarks = UseARTRNRM(*db);
  DATA4* banks = UseBKMAS(*db);
  if (remarks == nullptr || banks == nullptr) return -1;
  // Every owner table must open before anything is deleted; with one missing, all its remarks
  // would look ownerless.
  for (const RemarkOwner& o : kRemarkOwners)
    if (o.use(*db) == nullptr) return -1;
  // The remarks in key order, read before anything is deleted.
  std::vector<std::pair<long, std::string>> walk;
  d4tagSelect(remarks, d4tagDefault(remarks));
  for (int rc = d4top(remarks); rc == 0 && !d4eof(remarks); rc = d4skip(remarks, 1))
    if (!d4deleted(remarks)) walk.emplace_back(d4recNo(remarks), (FieldBytes(d4fieldJ(remarks, 1)) + FieldBytes(d4fieldJ(remarks, 2))).substr(0, 20));
  WriteScope save;
  // Handles one group of remarks per round: the first key finds the owner, and all following
  // entries equal over the group's width share its fate.
  for (size_t i = 0; i < walk.size();) {
    const std::string& key = walk[i].second;
    int group = 0;
    for (const RemarkOwner& o : kRemarkOwners)
      if (HasKey(o.use(*db), o.tag, key, o.compared)) {
        group = o.group;
        break;
      }
    // Bank remarks carry the word BKMAS before the code: for "BKMAS01" the bank "01" is looked up.
    if (group == 0 && key.compare(0, 5, "BKMAS") == 0 && HasKey(banks, nullptr, key.substr(5), 2)) group = 12;
    bool orphan = group == 0;
    if (orphan) {
      group = 12;
      for (const RemarkOwner& o : {kRemarkOwners[0], kRemarkOwners[1], kRemarkOwners[2], kRemarkOwners[3],
                                   kRemarkOwners[4]})
        if (HasKey(o.use(*db), o.tag, key, 12)) group = 20;
    }
    size_t j = i;
    for (; j < walk.size() && walk[j].second.compare(0, static_cast<size_t>(group), key, 0,
                                                      static_cast<size_t>(group)) == 0;
         ++j) {
      // Remarks with an owner are only stepped over, so that i moves on to the next group.
      if (!orphan) continue;
      d4go(remarks, walk[j].first);
      if (save.Delete(remarks) != 0) return save.Commit();
    }
    i = j;
  }
  return save.Commit();
}
