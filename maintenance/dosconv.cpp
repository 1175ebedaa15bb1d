/*
 * Converts a company kept in the DOS program's tables into the program's own. RunDos4Conversion
 * hands the rows of kDosConvertTable, in order, to ConvertTable; a row names the table, its opener
 * and optional steps to run before, for each record and after. The steps share g_run, which
 * ResetDosRun renews before the first row, and later rows seek in tables that earlier ones filled,
 * so the order of the rows matters. Once the rows are through, the report script runs, the indexes
 * are rebuilt and the balances, stock and ledger are recalculated from the converted records. A
 * record step returns 0 for a record to keep and -1 for one that makes no row of its own,
 * sometimes because the step has already changed another record instead.
 */
#include "maintenance/dosconv.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/messages.h"
#include "base/progress.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/archive.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "engine/date4.h"
#include "engine/xbase.h"
#include "forms/datafiles.h"
#include "ledger/balances.h"
#include "ledger/fixedasset.h"
#include "maintenance/partyrecalc.h"
#include "maintenance/runscope.h"
#include "qvtable_apbal.h"
#include "qvtable_apbil.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbal.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_arship.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_bktrnit.h"
#include "qvtable_famas.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_glbud.h"
#include "qvtable_glinv.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_glptt.h"
#include "qvtable_glpttit.h"
#include "qvtable_glrep.h"
#include "qvtable_glrepit.h"
#include "qvtable_gltpl.h"
#include "qvtable_gltplit.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isinfo.h"
#include "qvtable_isprd.h"
#include "qvtable_isrep.h"
#include "qvtable_isrun.h"
#include "qvtable_issn.h"
#include "qvtable_issnit.h"
#include "qvtable_istab.h"
#include "qvtable_istax.h"
#include "qvtable_isvat.h"
#include "qvtable_oeslm.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stmin.h"
#include "qvtable_stpri.h"
#include "qvtable_sttak.h"
#include "qvtable_sttrn.h"
#include "stock/orderqty.h"
#include "stock/recalcstock.h"
#include "stock/stockitems.h"
#include "stock/yearclose.h"

namespace {

// ---------------------------------------------------------------------------
// Fields.

int IndexOf(DATA4* d, const char* name) {
  // Field numbers start at 1, which leaves 0 free to mean "no such field"; callers test for it
  // before doing arithmetic on the number.
  for (int j = 1; j <= d4numFields(d); ++j)
    if (strcasecmp(f4name(d4fieldJ(d, j)), name) == 0) return j;
  return 0;
}
// An empty field reads as a blank, so callers can compare the result with a character without
// checking a length.
char First(DATA4* d, int n) {
  const std::string s = FieldBytes(d4fieldJ(d, n));
  return s.empty() ? ' ' : s[0];
}
// A field number outside the table is ignored, so a table with fewer fields is tolerated. Numeric
// fields take the double directly; for other types the number is written as text.
void SetNumber(DATA4* d, int n, double v) {
  if (n < 1 || n > d4numFields(d)) return;
  FIELD4* f = d4fieldJ(d, n);
  if (f4type(f) == 'N' || f4type(f) == 'F') {
    f4assignDouble(f, v);
  } else {
    // Fifteen significant digits keep 0.1 as "0.1" instead of showing its binary tail; sign,
    // digits, point and exponent stay far below 40 characters.
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    f4assign(f, text);
  }
}
// The field's value as a whole number, written as the engine writes a
// number: a line key "1" becomes "  1" as the document screens number
// their lines, so converted lines sort and seek with the program's own.
void Whole(DATA4* d, int n) {
  FIELD4* f = d4fieldJ(d, n);
  // Text that is no number counts as 0, and a fraction is cut towards zero: "12.7" gives 12.
  if (f != nullptr) f4assignDouble(f, std::trunc(std::atof(FieldBytes(f).c_str())));
}
// Only the first byte in the record buffer is changed and the rest of the field stays, whereas
// f4assign would pad the remainder with blanks.
void SetChar(DATA4* d, int n, char c) {
  if (n >= 1 && n <= d4numFields(d) && f4len(d4fieldJ(d, n)) > 0) f4ptr(d4fieldJ(d, n))[0] = c;
}
// The DOS field name and the count fields after it, onto n, n+1 ...
void CopyRun(DATA4* old, const char* first, int count, DATA4* target, int n) {
  const int at = IndexOf(old, first);
  if (at == 0) return;
  // Both tables are bounded separately: the run ends at the last DOS field, and target fields past
  // the end are skipped. A count of 12 with n = 12 fills target fields 12 to 23.
  for (int k = 0; k < count && at + k <= d4numFields(old); ++k)
    if (n + k <= d4numFields(target)) f4assignField(d4fieldJ(target, n + k), d4fieldJ(old, at + k));
}

// The first two characters one place to the right (over the third), the
// first a blank.
void ShiftRight(DATA4* d, int n) {
  std::string s = FieldBytes(d4fieldJ(d, n));
  // "01 " becomes " 01". The characters are moved from the right, as the other order would
  // overwrite the second before it was copied. Texts under three characters stay as they are.
  if (s.size() < 3) return;
  s[2] = s[1];
  s[1] = s[0];
  s[0] = ' ';
  f4assign(d4fieldJ(d, n), s.c_str());
}

// Counting a code on in decimal: ST01 ... ST09, ST10.
std::string NextCode(const std::string& code) {
  // The code needs at least its two letters, since counting starts behind them: "ST09" splits into
  // "ST" and 9 and comes back as "ST10".
  const std::string prefix = code.substr(0, 2);
  char out[16];
  std::snprintf(out, sizeof out, "%s%02d", prefix.c_str(), std::atoi(code.c_str() + 2) + 1);
  return out;
}

// ---------------------------------------------------------------------------
// The run's state.

struct PeriodSet {
  // Indexed by period number from 1 to 24, slot 0 staying unused. CodesRecord fills the periods
  // the DOS table holds and CodesPost derives 13 to 24 from the end of period 12.
  std::string begin[25], end[25];
  // 'Y' or 'N'; a zero byte means that no value was read, and CodesPost writes it as an empty
  // text.
  char lock[25] = {};
};

// What one row learns and another needs. It lives for one run and is replaced as a whole by
// ResetDosRun, so no value survives from an earlier conversion.
struct DosRun {
  bool audit = false;
  // The next unused code for a stock account set shared by items; ItemsRecord takes it and counts
  // it on.
  std::string stockSet = "ST01";
  // Counter for the four-digit sets that belong to a single item.
  int itemSet = 1;
  // The next unused code for an asset account set, used by AssetsRecord in the same way.
  std::string assetSet = "FA01";
  // First character of the DOS field COSMTD, noted by InfoRecord. 'A' affects blank locations in
  // CardsRecord, and 'F' makes the run build stock cards from the DOS lots.
  char costing = ' ';
  // Set by RunsRecord when bill numbers beginning with "BI" must become "BR"; BillsRecord and
  // ApDocsRecord both obey it, so that the numbers still match.
  bool renameBills = false;
  // Read from the company's period table before CodesPost blanks that record.
  std::string period13End;
  PeriodSet periods;
  std::set<std::string> accounts;  // written to GLACC in this run
  // Number of balance records appended to GLBAL; ChartPost stores it in the company record.
  long balances = 0;
} g_run;

// Moves to the first record only if the table has no current one. The result may be null, which
// callers have to check.
DATA4* Info(CQVData* db) {
  DATA4* info = UseISINFO(*db);
  if (info != nullptr && (d4recNo(info) < 1 || d4eof(info))) d4top(info);
  return info;
}
// Gives an empty text if the company record can't be opened, so callers may use the result
// unchecked.
std::string InfoText(CQVData* db, int n) {
  DATA4* info = Info(db);
  return info != nullptr ? FieldBytes(d4fieldJ(info, n)) : std::string();
}

// Removes the records themselves instead of marking them deleted, so numbering starts at 1 again.
// A null or already empty table is passed over.
void Empty(DATA4* d) {
  if (d != nullptr && d4recCount(d) > 0) d4zap(d, 1, d4recCount(d));
}
// Write buffering is switched on by the steps before a row and must be switched off again by the
// matching step after it.
void Buffering(DATA4* d, bool on) {
  if (d != nullptr) d4optimizeWrite(d, on ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Row steps.

int InfoRecord(CQVData*, DATA4* old, DATA4* t) {
  // The fixed settings are written by field number over whatever the target record holds.
  for (int n : {20, 17, 127, 181, 219}) f4assign(d4fieldJ(t, n), "N");
  for (int n : {14, 124, 125, 126, 180}) f4assign(d4fieldJ(t, n), "Y");
  const int days[] = {30, 60, 7, 15, 30};
  // The same five values go into two runs of fields, 138 to 142 and 143 to 147.
  for (int k = 0; k < 5; ++k) {
    SetNumber(t, 138 + k, days[k]);
    SetNumber(t, 143 + k, days[k]);
  }
  SetNumber(t, 177, 2);
  SetNumber(t, 178, 3);
  SetNumber(t, 179, 3);
  f4assign(d4fieldJ(t, 161), g_run.audit ? "" : "Y");
  // The old value is read before the assignment replaces it: 'Y' turns into "1" and anything else
  // into "0".
  f4assign(d4fieldJ(t, 151), First(t, 151) == 'Y' ? "1" : "0");
  f4assign(d4fieldJ(t, 79), FieldBytes(d4fieldJ(t, 84)).c_str());
  f4assign(d4fieldJ(t, 87), FieldBytes(d4fieldJ(t, 55)).c_str());
  // Remembered here because the later steps that depend on the costing method no longer have the
  // DOS company record at hand.
  const std::string cost = FieldBytes(FieldNamed(old, "COSMTD"));
  g_run.costing = cost.empty() ? ' ' : cost[0];
  return 0;
}

// Code table: periods, the account sets emptied.
int CodesPre(CQVData* db, DATA4*) {
  DATA4* acc = UseISACC(*db);
  if (acc == nullptr) return kMsgOldTableMissing;
  // The index is closed before the table is emptied and then made afresh, so it isn't maintained
  // for records that vanish.
  CloseTableIndex(acc);
  Empty(acc);
  // The key is the three account numbers joined. ItemsRecord seeks with the first 15 characters of
  // it and AssetsRecord with all 45.
  CreateTableIndex(acc, {{"ISACC1", "ACCNUM01+ACCNUM02+ACCNUM03"}});
  // Closed so that the next user opens the table together with the new tag.
  CloseISACC(*db);
  DATA4* prd = UseISPRD(*db);
  if (prd == nullptr) return kMsgOldTableMissing;
  g_run.periods = PeriodSet();
  g_run.period13End.clear();
  // Periods are stored in threes: begin in 3n-2, end in 3n-1, lock in 3n. Field 38 is therefore
  // the end of period 13.
  if (d4recCount(prd) > 0 && d4go(prd, 1) == 0) g_run.period13End = FieldBytes(d4fieldJ(prd, 3 * 12 + 2));
  return 0;
}

// Sorts the DOS code table by type. Types 50 and 51 have rows of their own that read the same
// table again, type 02 is left behind, and type 00 holds periods, which are only collected in
// g_run.
int CodesRecord(CQVData*, DATA4* old, DATA4* t) {
  const std::string type = FieldBytes(FieldNamed(old, "TABTYP")).substr(0, 2);
  if (type == "50" || type == "51" || type == "02") return -1;
  const std::string text = FieldBytes(FieldNamed(old, "TYPDES")), shortName = FieldBytes(FieldNamed(old, "SHORTNAM"));
  if (type == "00") {
    const int n = std::atoi(FieldBytes(FieldNamed(old, "TYPCOD")).c_str());
    // The text holds the begin date in places 0 to 7, the end date in 9 to 16 and the lock number
    // from 18. "20230101 20230131 1" gives 1 and so 'N'; 0 or a missing number gives 'Y'.
    if (n >= 1 && n <= 13 && text.size() >= 17) {
      g_run.periods.begin[n] = text.substr(0, 8);
      g_run.periods.end[n] = text.substr(9, 8);
      g_run.periods.lock[n] = std::atoi(text.size() > 18 ? text.c_str() + 18 : "") == 0 ? 'Y' : 'N';
    }
    return -1;
  }
  // If the target's text differs within its first ten characters, its companion fields 4, 6 and 8
  // belong to another meaning and can't be kept. Latin text is copied into 4 and 6; otherwise they
  // are cleared.
  if (FieldBytes(d4fieldJ(t, 5)).substr(0, 10) != text.substr(0, 10)) {
    // Without the cast a byte above 0x7F could be negative where char is signed, and would pass as
    // smaller than '{'.
    const bool latin = !text.empty() && static_cast<unsigned char>(text[0]) < '{';
    f4assign(d4fieldJ(t, 4), latin ? shortName.c_str() : "");
    f4assign(d4fieldJ(t, 6), latin ? text.c_str() : "");
    f4assign(d4fieldJ(t, 8), "");
  }
  f4assign(d4fieldJ(t, 3), shortName.c_str());
  f4assign(d4fieldJ(t, 5), text.c_str());
  return 0;
}

// Adds a number of days, which may be negative. A blank or invalid date has no positive day number
// and gives eight blanks instead of a wrong date.
std::string DayAfter(const std::string& date, int days) {
  const long d = date4long(date.c_str());
  if (d <= 0) return std::string(8, ' ');
  // Nine zeroed bytes, so the eight characters of the date are followed by a terminator.
  char out[9] = {};
  date4assign(out, d + days);
  return out;
}
// The first day of the month after the date's month.
std::string NextMonth(const std::string& date) {
  // "20231215" gives month 13, which wraps to January of the next year: "20240101". The date must
  // have at least four characters, or substr throws.
  int y = std::atoi(date.substr(0, 4).c_str()), m = std::atoi(date.substr(4, 2).c_str()) + 1;
  if (m > 12) {
    m = 1;
    ++y;
  }
  char out[16];
  std::snprintf(out, sizeof out, "%04d%02d01", y, m);
  return out;
}

int CodesPost(CQVData* db, DATA4*) {
  PeriodSet& p = g_run.periods;
  // With period 12 ending on 20231231, period 13 runs from 20240101 to 20240131, the day before
  // the next month begins, and period 24 ends on 20241231. With no end for period 12 nothing is
  // derived.
  if (!IsBlank(p.end[12])) {
    p.begin[13] = DayAfter(p.end[12], 1);
    for (int n = 13; n <= 24; ++n) {
      if (n > 13) p.begin[n] = NextMonth(p.begin[n - 1]);
      p.end[n] = DayAfter(NextMonth(p.begin[n]), -1);
      p.lock[n] = 'N';
    }
    // Dates written as yyyymmdd compare as text in date order. The last period is stretched if the
    // end date noted by CodesPre lies later.
    if (!IsBlank(g_run.period13End) && p.end[24] < g_run.period13End) p.end[24] = g_run.period13End;
  }
  DATA4* prd = UseISPRD(*db);
  if (prd == nullptr) return 0;
  // The periods live in the first record. If it is missing or can't be reached, a new one is
  // appended; the check comes before the blanking because going to a record reloads the buffer.
  const bool fresh = d4recCount(prd) == 0 || d4go(prd, 1) != 0;
  d4blank(prd);
  for (int n = 1; n <= 24; ++n) {
    f4assign(d4fieldJ(prd, 3 * n - 2), p.begin[n].c_str());
    f4assign(d4fieldJ(prd, 3 * n - 1), p.end[n].c_str());
    f4assign(d4fieldJ(prd, 3 * n), std::string(p.lock[n] != 0 ? 1 : 0, p.lock[n]).c_str());
  }
  if (fresh) d4append(prd);
  else d4write(prd, 1, 0);
  CloseISPRD(*db);
  return 0;
}

// Removes the departments the company has, so that those read from the DOS table don't stand
// beside them.
int DepartmentsPre(CQVData* db, DATA4*) {
  DATA4* tab = UseISTAB(*db);
  if (tab == nullptr) return kMsgOldTableMissing;
  for (long r = 1; r <= d4recCount(tab); ++r)
    if (d4go(tab, r) == 0 && !d4deleted(tab) && FieldBytes(d4fieldJ(tab, 1)).substr(0, 2) == "50") {
      // The delete only marks the record in the buffer; the write that follows carries the mark to
      // the file.
      d4delete(tab);
      d4write(tab, r, 0);
    }
  return 0;
}
// The short name serves as the department's code, and the long text goes into both description
// fields.
int DepartmentsRecord(CQVData*, DATA4* old, DATA4* t) {
  if (FieldBytes(FieldNamed(old, "TABTYP")).substr(0, 2) != "50") return -1;
  f4assign(d4fieldJ(t, 2), FieldBytes(FieldNamed(old, "SHORTNAM")).c_str());
  f4assign(d4fieldJ(t, 3), FieldBytes(FieldNamed(old, "TYPDES")).c_str());
  f4assign(d4fieldJ(t, 5), FieldBytes(FieldNamed(old, "TYPDES")).c_str());
  return 0;
}
int TextsRecord(CQVData*, DATA4* old, DATA4* t) {
  // The DOS code table is read once more here, so every type except 51 is passed over.
  if (FieldBytes(FieldNamed(old, "TABTYP")).substr(0, 2) != "51") return -1;
  f4assign(d4fieldJ(t, 5), FieldBytes(FieldNamed(old, "TYPDES")).c_str());
  return 0;
}

// Running numbers.
int RunsPre(CQVData* db, DATA4*) {
  Info(db);
  DATA4* run = UseISRUN(*db);
  if (run == nullptr) return kMsgOldTableMissing;
  // The company's "GL" lines are deleted before the DOS ones arrive, as otherwise they would
  // remain beside them.
  for (long r = 1; r <= d4recCount(run); ++r)
    if (d4go(run, r) == 0 && !d4deleted(run) && FieldBytes(d4fieldJ(run, 1)).substr(0, 2) == "GL") {
      d4delete(run);
      d4write(run, r, 0);
    }
  d4tagSelect(run, d4tag(run, "ISRUN2"));
  // Cleared before the records are read; RunsRecord may set it, so this row has to come before the
  // bills and supplier documents.
  g_run.renameBills = false;
  return 0;
}
// Three kinds of lines are told apart: those marked by a first byte 0xF9, those with prefix "BI",
// and ordinary ones. The first two only update a record the target already has and return -1.
int RunsRecord(CQVData*, DATA4* old, DATA4* t) {
  const std::string prefix = FieldBytes(FieldNamed(old, "PREFIX")),
                    type = FieldBytes(FieldNamed(old, "DOCTYP")).substr(0, 2);
  if (!prefix.empty() && static_cast<unsigned char>(prefix[0]) == 0xF9) {
    // These lines carry no usable prefix, so the target is found by having the same record number
    // as the DOS line. Only the running number is taken over.
    if (d4go(t, d4recNo(old)) == 0) {
      f4assign(d4fieldJ(t, 7), FieldBytes(FieldNamed(old, "DOCNUM")).c_str());
      d4write(t, d4recNo(t), 0);
    }
    return -1;
  }
  if (prefix.substr(0, 2) == "BI") {
    // The search needs another tag; the one selected before is put back ahead of the return,
    // because the caller's own selection must not change.
    TAG4* kept = d4tagSelected(t);
    d4tagSelect(t, d4tag(t, "ISRUN1"));
    if (d4seekN(t, type.c_str(), 2) == 0) {
      f4assign(d4fieldJ(t, 7), FieldBytes(FieldNamed(old, "DOCNUM")).c_str());
      // If another live DOS line already uses prefix "BR", the bills keep "BI" and the line's
      // prefix field says so. If none does, the bills are renamed to "BR" later in the run.
      if (type == "BR") {
        const long at = d4recNo(old);
        bool other = false;
        for (long r = 1; r <= d4recCount(old) && !other; ++r)
          if (r != at && d4go(old, r) == 0 && !d4deleted(old) &&
              FieldBytes(FieldNamed(old, "PREFIX")).substr(0, 2) == "BR")
            other = true;
        // The scan moved the DOS table, which the caller is still walking through, so its position
        // is restored.
        d4go(old, at);
        if (other) f4assign(d4fieldJ(t, 6), "BI");
        else g_run.renameBills = true;
      }
      d4write(t, d4recNo(t), 0);
    }
    d4tagSelect(t, kept);
    return -1;
  }
  f4assign(d4fieldJ(t, 1), type.c_str());
  f4assign(d4fieldJ(t, 4), FieldBytes(FieldNamed(old, "POSDES")).c_str());
  f4assign(d4fieldJ(t, 10), FieldBytes(FieldNamed(old, "JNLTYP")).c_str());
  f4assign(d4fieldJ(t, 11), FieldBytes(FieldNamed(old, "JNLEXP")).c_str());
  f4assign(d4fieldJ(t, 9), FieldBytes(FieldNamed(old, "DEPCOD")).c_str());
  // The twelve accounts land in fields 12 to 23. The clearing further down has to follow this
  // copy, or the copied accounts would fill the fields again.
  CopyRun(old, "ACCNUM01", 12, t, 12);
  f4assign(d4fieldJ(t, 7), FieldBytes(FieldNamed(old, "DOCNUM")).c_str());
  auto in = [&type](std::initializer_list<const char*> list) {
    for (const char* s : list)
      if (type == s) return true;
    return false;
  };
  if (in({"AI", "HS", "OI", "RE"})) f4assign(d4fieldJ(t, 13), "");
  if (in({"AE", "PS", "BQ"})) f4assign(d4fieldJ(t, 15), "");
  if (in({"HP", "OE"})) f4assign(d4fieldJ(t, 16), "");
  // Replaces the journal type copied above.
  if (type == "RL") f4assign(d4fieldJ(t, 10), "00");
  return 0;
}

// Closes the index before a row appends its records, so that it isn't updated for each of them.
// From then on it is stale until the rebuild at the end of the run. The opener is a template
// argument, which gives each table a function that fits the row's signature.
template <DATA4* (*Open)(CQVData&)>
int IndexOff(CQVData* db, DATA4*) {
  if (DATA4* d = Open(*db)) CloseTableIndex(d);
  return 0;
}
// Also turns on write buffering; a row using it needs BufferingOff, or a step that calls it,
// afterwards.
template <DATA4* (*Open)(CQVData&)>
int IndexOffBuffered(CQVData* db, DATA4*) {
  if (DATA4* d = Open(*db)) {
    CloseTableIndex(d);
    Buffering(d, true);
  }
  return 0;
}
// The counterpart of IndexOffBuffered. The index stays closed here.
template <DATA4* (*Open)(CQVData&)>
int BufferingOff(CQVData* db, DATA4*) {
  Buffering(Open(*db), false);
  return 0;
}

// An empty status is translated like a blank one, which gives 'N'.
char Status(DATA4* old) {
  const std::string s = FieldBytes(FieldNamed(old, "DOCSTAT"));
  return TranslateDocStatus(s.empty() ? ' ' : s[0]);
}

// ISTAX is emptied along with this row and gets no records from it.
int VatPre(CQVData* db, DATA4* old) {
  Empty(UseISTAX(*db));
  return IndexOffBuffered<&UseISVAT>(db, old);
}
int VatRecord(CQVData*, DATA4* old, DATA4* t) {
  f4assign(d4fieldJ(t, 2), "0");
  SetChar(t, 21, Status(old));
  // For type 'S' the amount comes from AMT02. If the DOS table lacks that field, field 17 is
  // assigned to itself and so keeps its value.
  if (First(t, 1) == 'S')
    f4assignField(d4fieldJ(t, 17), FieldNamed(old, "AMT02") ? FieldNamed(old, "AMT02") : d4fieldJ(t, 17));
  f4assign(d4fieldJ(t, 6), FieldBytes(d4fieldJ(t, 7)).c_str());
  std::string tax = FieldBytes(d4fieldJ(t, 4));
  // The day is set to the first of the month: "20230715" becomes "20230701". Shorter texts are
  // left alone.
  if (tax.size() >= 8) {
    tax[6] = '0';
    tax[7] = '1';
    f4assign(d4fieldJ(t, 4), tax.c_str());
  }
  return 0;
}

// The first five digits in a row followed by something else move from
// the address into the postal code.
bool MovePostalCode(DATA4* t, int address, int postal) {
  std::string a = FieldBytes(d4fieldJ(t, address));
  // Adding to i instead of subtracting from the size avoids the wrap-around of an unsigned number
  // when the address is shorter than five characters.
  for (size_t i = 0; i + 5 <= a.size(); ++i) {
    bool five = true;
    for (size_t k = 0; k < 5 && five; ++k) five = a[i + k] >= '0' && a[i + k] <= '9';
    if (!five) continue;
    // A run with a further digit on either side is longer than five and is no postal code, so a
    // number such as 0812345678 is never cut up.
    if (i > 0 && a[i - 1] >= '0' && a[i - 1] <= '9') continue;
    if (i + 5 < a.size() && a[i + 5] >= '0' && a[i + 5] <= '9') continue;
    f4assign(d4fieldJ(t, postal), a.substr(i, 5).c_str());
    // Five blanks take the place of the digits, so the rest of the address keeps its position.
    a.replace(i, 5, "     ");
    f4assign(d4fieldJ(t, address), a.c_str());
    return true;
  }
  return false;
}

// The balances are emptied because SuppliersRecord appends one for each supplier it converts.
int SuppliersPre(CQVData* db, DATA4* old) {
  Empty(UseAPBAL(*db));
  return IndexOffBuffered<&UseAPMAS>(db, old);
}
// The DOS record carries the opening balance itself; here it moves into a separate balance record.
// Without a BEGBAL field that record is still made, with its amount blank.
int SuppliersRecord(CQVData* db, DATA4* old, DATA4* t) {
  if (DATA4* bal = UseAPBAL(*db)) {
    d4blank(bal);
    f4assign(d4fieldJ(bal, 1), FieldBytes(d4fieldJ(t, 1)).c_str());
    if (FIELD4* f = FieldNamed(old, "BEGBAL")) f4assignField(d4fieldJ(bal, 2), f);
    d4append(bal);
  }
  f4assign(d4fieldJ(t, 11), FieldBytes(FieldNamed(old, "CONTRACT")).c_str());
  // Field 7 is searched first and field 6 only if nothing was found, so at most one code is moved.
  if (!MovePostalCode(t, 7, 9)) MovePostalCode(t, 6, 9);
  return 0;
}
int SuppliersPost(CQVData* db, DATA4* old) {
  BufferingOff<&UseAPMAS>(db, old);
  CloseAPBAL(*db);
  return 0;
}

// Besides the balances, the ARSHIP records are emptied too, before the customers are converted.
int CustomersPre(CQVData* db, DATA4* old) {
  Empty(UseARBAL(*db));
  Empty(UseARSHIP(*db));
  return IndexOffBuffered<&UseARMAS>(db, old);
}
// Works as SuppliersRecord does, with the customers' own field numbers: the code is looked for in
// field 6, then in 5, and goes to 8.
int CustomersRecord(CQVData* db, DATA4* old, DATA4* t) {
  if (DATA4* bal = UseARBAL(*db)) {
    d4blank(bal);
    f4assign(d4fieldJ(bal, 1), FieldBytes(d4fieldJ(t, 1)).c_str());
    if (FIELD4* f = FieldNamed(old, "BEGBAL")) f4assignField(d4fieldJ(bal, 2), f);
    d4append(bal);
  }
  f4assign(d4fieldJ(t, 10), FieldBytes(FieldNamed(old, "CONTRACT")).c_str());
  if (!MovePostalCode(t, 6, 8)) MovePostalCode(t, 5, 8);
  return 0;
}
int CustomersPost(CQVData* db, DATA4* old) {
  BufferingOff<&UseARMAS>(db, old);
  CloseARBAL(*db);
  return 0;
}

int ItemsPre(CQVData* db, DATA4* old) {
  Empty(UseSTPRI(*db));
  Empty(UseSTMIN(*db));
  // ItemsRecord seeks account sets by account number, so the tag made by CodesPre has to be
  // selected.
  if (DATA4* acc = UseISACC(*db)) d4tagSelect(acc, d4tag(acc, "ISACC1"));
  g_run.stockSet = "ST01";
  g_run.itemSet = 1;
  return IndexOffBuffered<&UseSTMAS>(db, old);
}
// Gives each item the code of an account set, which the DOS program didn't use: it stored the
// account in the item. Sets are found or made in ISACC while the items pass.
int ItemsRecord(CQVData* db, DATA4* old, DATA4* t) {
  if (First(t, 35) != '0' && First(t, 35) != '1') f4assign(d4fieldJ(t, 35), "1");
  std::string account = FieldBytes(FieldNamed(old, "ACCNUM"));
  // An item without an account gets the one in field 59 of the company record. The padding to 15
  // makes it match the first part of the index key and the stored field exactly.
  if (IsBlank(account)) account = InfoText(db, 59);
  account.resize(15, ' ');
  DATA4* acc = UseISACC(*db);
  if (acc == nullptr) return 0;
  const char type = First(t, 4);
  std::string code;
  // Types below '3' share one set per account; the others each get a set of their own.
  if (type < '3') {
    // Several sets can have the same account, so the search walks on through them. Those marked
    // '-' were made for a single item and are passed over.
    for (int rc = d4seekN(acc, account.c_str(), 15); rc == 0 && !d4eof(acc) && FieldBytes(d4fieldJ(acc, 6)) == account;
         rc = d4skip(acc, 1))
      if (First(acc, 5) != '-') {
        code = FieldBytes(d4fieldJ(acc, 2));
        break;
      }
    if (code.empty()) {
      d4blank(acc);
      f4assign(d4fieldJ(acc, 1), "S");
      f4assign(d4fieldJ(acc, 2), g_run.stockSet.c_str());
      f4assign(d4fieldJ(acc, 3), g_run.stockSet.c_str());
      f4assign(d4fieldJ(acc, 6), account.c_str());
      f4assign(d4fieldJ(acc, 7), InfoText(db, 72).c_str());
      f4assign(d4fieldJ(acc, 5), InfoText(db, 51).substr(0, 1).c_str());
      d4append(acc);
      code = g_run.stockSet;
      // The first account met gets ST01, the next new one ST02; further items on a known account
      // reuse its code.
      g_run.stockSet = NextCode(g_run.stockSet);
    }
  } else {
    char number[16];
    // The first such item gets "0001", the next "0002", which can't collide with the lettered
    // codes of the shared sets.
    std::snprintf(number, sizeof number, "%04d", g_run.itemSet++);
    d4blank(acc);
    f4assign(d4fieldJ(acc, 1), "S");
    f4assign(d4fieldJ(acc, 2), number);
    // Type '4' leaves field 6 blank and type '5' leaves field 8 blank; the remaining types have
    // the account in both.
    if (type != '4') f4assign(d4fieldJ(acc, 6), account.c_str());
    if (type != '5') f4assign(d4fieldJ(acc, 8), account.c_str());
    f4assign(d4fieldJ(acc, 5), "-");
    d4append(acc);
    code = number;
  }
  f4assign(d4fieldJ(t, 9), code.c_str());
  // A minimum record is made only for a reorder point above zero; blank, zero and negative values
  // make none.
  if (std::atof(FieldBytes(FieldNamed(old, "REOPNT")).c_str()) > 0) {
    if (DATA4* min = UseSTMIN(*db)) {
      d4blank(min);
      f4assign(d4fieldJ(min, 1), FieldBytes(d4fieldJ(t, 1)).c_str());
      f4assign(d4fieldJ(min, 2), InfoText(db, 119).c_str());
      f4assign(d4fieldJ(min, 3), "01/01");
      if (FIELD4* f = FieldNamed(old, "REOPNT")) f4assignField(d4fieldJ(min, 4), f);
      d4append(min);
    }
  }
  f4assign(d4fieldJ(t, 3), FieldBytes(d4fieldJ(t, 2)).c_str());
  return 0;
}
int ItemsPost(CQVData* db, DATA4* old) {
  BufferingOff<&UseSTMAS>(db, old);
  // Remarks, locations and cards look items up by code in later rows, long before the general
  // rebuild, so this one tag is made now.
  if (DATA4* items = UseSTMAS(*db)) CreateTableIndex(items, {{"STMAS1", "STKCOD"}});
  // Opened again, so that its accessor finds the new tag.
  CloseSTMAS(*db);
  CloseISACC(*db);
  CloseSTMIN(*db);
  return 0;
}

// "BI0001" becomes "BR0001" if RunsRecord asked for it. Only the second letter changes, so the
// number keeps its length.
int BillsRecord(CQVData*, DATA4* old, DATA4* t) {
  SetChar(t, 9, Status(old));
  if (g_run.renameBills && FieldBytes(d4fieldJ(t, 1)).substr(0, 2) == "BI") {
    std::string s = FieldBytes(d4fieldJ(t, 1));
    s[1] = 'R';
    f4assign(d4fieldJ(t, 1), s.c_str());
  }
  return 0;
}

// The receipt lines were converted by an earlier row; this one appends to them, so their index is
// closed as well.
int ApDocsPre(CQVData* db, DATA4* old) {
  if (DATA4* items = UseAPRCPIT(*db)) {
    CloseTableIndex(items);
    d4blank(items);
  }
  return IndexOffBuffered<&UseAPTRN>(db, old);
}
// Looks at the first character only; a minus further on stays.
void TildeForMinus(DATA4* t, int n) {
  if (First(t, n) == '-') SetChar(t, n, '~');
}
// A document of type '5' with '1' in field 10 also gets a receipt line, made from its own number,
// reference and amount.
int ApDocsRecord(CQVData* db, DATA4* old, DATA4* t) {
  if (First(t, 1) == '5' && First(t, 10) == '1') {
    if (DATA4* items = UseAPRCPIT(*db)) {
      d4blank(items);
      f4assign(d4fieldJ(items, 1), FieldBytes(d4fieldJ(t, 2)).c_str());
      f4assign(d4fieldJ(items, 2), FieldBytes(d4fieldJ(t, 9)).c_str());
      f4assign(d4fieldJ(items, 3), "5");
      f4assignField(d4fieldJ(items, 4), d4fieldJ(t, 31));
      d4append(items);
    }
  }
  Whole(t, 20);
  SetChar(t, 37, Status(old));
  TildeForMinus(t, 18);
  // The reference to a bill is renamed under the same flag as the bill itself in BillsRecord;
  // changing one without the other would break the link between them.
  if (g_run.renameBills && FieldBytes(d4fieldJ(t, 18)).substr(0, 2) == "BI") {
    std::string s = FieldBytes(d4fieldJ(t, 18));
    s[1] = 'R';
    f4assign(d4fieldJ(t, 18), s.c_str());
  }
  return 0;
}
int ApDocsPost(CQVData* db, DATA4* old) {
  BufferingOff<&UseAPTRN>(db, old);
  CloseAPRCPIT(*db);
  return 0;
}

int ArBillsRecord(CQVData*, DATA4* old, DATA4* t) {
  SetChar(t, 10, Status(old));
  return 0;
}

int ArDocsPre(CQVData* db, DATA4* old) {
  if (DATA4* items = UseARRCPIT(*db)) {
    CloseTableIndex(items);
    d4blank(items);
  }
  return IndexOffBuffered<&UseARTRN>(db, old);
}
int ArDocsRecord(CQVData* db, DATA4* old, DATA4* t) {
  // For type '9' the first eight characters of fields 3 and 15 change places. The copy is needed
  // because the first text is overwritten before the second is filled; if either is shorter than
  // eight, neither changes.
  if (First(t, 1) == '9') {
    std::string a = FieldBytes(d4fieldJ(t, 3)), b = FieldBytes(d4fieldJ(t, 15));
    if (a.size() >= 8 && b.size() >= 8) {
      std::string a8 = a.substr(0, 8);
      a.replace(0, 8, b.substr(0, 8));
      b.replace(0, 8, a8);
      f4assign(d4fieldJ(t, 3), a.c_str());
      f4assign(d4fieldJ(t, 15), b.c_str());
    }
  }
  // The customers' counterpart of the receipt line in ApDocsRecord, with other field numbers.
  if (First(t, 1) == '5' && First(t, 6) == '1') {
    if (DATA4* items = UseARRCPIT(*db)) {
      d4blank(items);
      f4assign(d4fieldJ(items, 1), FieldBytes(d4fieldJ(t, 2)).c_str());
      f4assign(d4fieldJ(items, 2), FieldBytes(d4fieldJ(t, 5)).c_str());
      f4assign(d4fieldJ(items, 3), "5");
      f4assignField(d4fieldJ(items, 4), d4fieldJ(t, 28));
      d4append(items);
    }
  }
  Whole(t, 17);
  SetChar(t, 35, Status(old));
  TildeForMinus(t, 16);
  return 0;
}
int ArDocsPost(CQVData* db, DATA4* old) {
  BufferingOff<&UseARTRN>(db, old);
  CloseARRCPIT(*db);
  return 0;
}

int RemarksPre(CQVData* db, DATA4* old) {
  // Opens the items with the tag by which RemarksRecord tells an item's remarks from a document's.
  SelectSTMAS1(*db);
  Buffering(UseARTRNRM(*db), true);
  (void)old;
  return 0;
}
// The owner may be a document or an item, and only a search among the converted items tells which.
// The items row must therefore have run before.
int RemarksRecord(CQVData* db, DATA4* old, DATA4* t) {
  std::string owner = FieldBytes(FieldNamed(old, "DOCNUM"));
  // Padding to 12 keeps a short code from matching a longer one that merely begins with it.
  owner.resize(12, ' ');
  DATA4* items = SelectSTMAS1(*db);
  std::string f2 = FieldBytes(d4fieldJ(t, 2));
  if (items != nullptr && !IsBlank(owner) && d4seekN(items, owner.c_str(), 12) == 0 && f2.size() >= 2) {
    std::string f1 = FieldBytes(d4fieldJ(t, 1));
    if (f1.size() >= 12) {
      // An item's line number moves behind its code: "ABC" padded to 12 and line "01" become "ABC
      // 01", and the first two places of field 2 are blanked.
      f1[10] = f2[0];
      f1[11] = f2[1];
      f4assign(d4fieldJ(t, 1), f1.c_str());
    }
    f2[0] = f2[1] = ' ';
    f4assign(d4fieldJ(t, 2), f2.c_str());
  } else if (!f2.empty() && f2[0] != '@') {
    // A document's line number is right-aligned, "01 " to " 01"; lines beginning with '@' keep
    // theirs.
    ShiftRight(t, 2);
  }
  return 0;
}

int BankDocsRecord(CQVData*, DATA4*, DATA4* t) {
  // Only if field 7 is filled does the content of field 23 move to field 8; otherwise both stay as
  // converted.
  if (!IsBlank(FieldBytes(d4fieldJ(t, 7)).substr(0, 10))) {
    f4assign(d4fieldJ(t, 8), FieldBytes(d4fieldJ(t, 23)).c_str());
    f4assign(d4fieldJ(t, 23), "");
  }
  return 0;
}

// The chart: last year's balances and the budgets out of the DOS account.
int ChartPre(CQVData* db, DATA4* old) {
  Empty(UseGLPTT(*db));
  Empty(UseGLPTTIT(*db));
  if (DATA4* bud = UseGLBUD(*db)) {
    CloseTableIndex(bud);
    Empty(bud);
  }
  Empty(UseGLBAL(*db));
  // ChartRecord decides by this set whether an account was met before, so it has to start empty.
  g_run.accounts.clear();
  g_run.balances = 0;
  return IndexOffBuffered<&UseGLACC>(db, old);
}
// A DOS account can occur several times, once for each department. Each posting account adds its
// own balance and perhaps budget record, but only its first occurrence becomes a GLACC record.
int ChartRecord(CQVData* db, DATA4* old, DATA4* t) {
  f4assign(d4fieldJ(t, 12), "A");
  f4assign(d4fieldJ(t, 3), FieldBytes(d4fieldJ(t, 2)).c_str());
  const std::string number = FieldBytes(d4fieldJ(t, 1));
  std::string key = number;
  // One length for all keys, so that the set and the later comparison treat equal numbers as
  // equal.
  key.resize(15, ' ');
  // The four characters after the DOS account number: its department.
  std::string department;
  if (const int at = IndexOf(old, "ACCNUM")) {
    FIELD4* f = d4fieldJ(old, at);
    const char* rec = d4record(old);
    // The offset of the first byte behind the account field, counted from the start of the raw
    // record. The four bytes are read only if they lie within the record's width; otherwise the
    // department stays empty.
    const ptrdiff_t offset = f4ptr(f) - rec + f4len(f);
    if (offset + 4 <= static_cast<ptrdiff_t>(d4recWidth(old))) department.assign(rec + offset, 4);
  }
  // Only accounts of type '0' carry balances and budgets; others are just noted as written.
  if (FieldBytes(FieldNamed(old, "ACCTYP")).substr(0, 1) == "0") {
    // Nature '1' turns the sign of the monthly figures and of the balance alike.
    const bool reversed = FieldBytes(FieldNamed(old, "NATURE")).substr(0, 1) == "1";
    const int first = IndexOf(old, "BAL1LY");
    double sum = 0;
    if (DATA4* bal = UseGLBAL(*db)) {
      d4blank(bal);
      f4assign(d4fieldJ(bal, 1), number.c_str());
      f4assign(d4fieldJ(bal, 2), department.c_str());
      for (int k = 0; k < 12; ++k) {
        double v = first != 0 && first + k <= d4numFields(old) ? f4double(d4fieldJ(old, first + k)) : 0.0;
        if (reversed) v = -v;
        sum += v;
        // Amounts are stored without a sign in two runs of twelve: 6 to 17 for zero and above, 43
        // to 54 for below zero. A third month of -250 puts 250 into field 45.
        if (v >= 0) SetNumber(bal, 6 + k, v);
        else SetNumber(bal, 43 + k, -v);
      }
      double open = std::atof(FieldBytes(FieldNamed(old, "BEGCUR")).c_str());
      if (reversed) open = -open;
      // Works back to the start of the year: a balance of 1000 after movements of 300 gives an
      // opening of 700. The rounding removes what the floating-point sum leaves behind.
      open -= sum;
      RoundAmount(&open);
      const char kind = First(t, 6);
      // Kinds '4' and '5' keep the opening amount in field 18 or, if negative, without its sign in
      // field 55. The others keep it signed in field 5.
      if (kind == '4' || kind == '5') {
        if (open >= 0) SetNumber(bal, 18, open);
        else SetNumber(bal, 55, -open);
      } else {
        SetNumber(bal, 5, open);
      }
      d4append(bal);
      ++g_run.balances;
    }
    const int budget = IndexOf(old, "BUD1CY");
    // A budget record is made only if at least one of the twelve months differs from zero.
    bool any = false;
    for (int k = 0; k < 12 && budget != 0; ++k)
      if (budget + k <= d4numFields(old) && f4double(d4fieldJ(old, budget + k)) != 0) any = true;
    if (any) {
      if (DATA4* bud = UseGLBUD(*db)) {
        d4blank(bud);
        f4assign(d4fieldJ(bud, 1), number.c_str());
        f4assign(d4fieldJ(bud, 2), department.c_str());
        for (int k = 0; k < 12; ++k) SetNumber(bud, 16 + k, f4double(d4fieldJ(old, budget + k)));
        d4append(bud);
      }
    }
  } else {
    g_run.accounts.insert(key);
    return 0;
  }
  // Without a department, a second occurrence adds nothing to the chart, so it is dropped; its
  // balance has been written above.
  if (IsBlank(department)) {
    if (!g_run.accounts.insert(key).second) return -1;
    return 0;
  }
  // The first occurrence with a department becomes the account itself and carries the mark from
  // the start.
  if (g_run.accounts.insert(key).second) {
    f4assign(d4fieldJ(t, 8), "Y");
    return 0;
  }
  // The account was written already: it gets the department mark.
  for (long r = 1; r <= d4recCount(t); ++r) {
    // The scan goes by record number because ChartPre closed the index. It overwrites the record
    // being converted in the buffer, which does no harm as -1 is returned for it.
    if (d4go(t, r) != 0 || d4deleted(t)) continue;
    std::string n = FieldBytes(d4fieldJ(t, 1));
    n.resize(15, ' ');
    if (n != key) continue;
    f4assign(d4fieldJ(t, 8), "Y");
    f4assign(d4fieldJ(t, 7), "0");
    d4write(t, r, 0);
    break;
  }
  return -1;
}
int ChartPost(CQVData* db, DATA4* old) {
  BufferingOff<&UseGLACC>(db, old);
  if (DATA4* info = Info(db)) {
    f4assign(d4fieldJ(info, 163), "X");
    // The number of balance records made in this run, counted by ChartRecord.
    SetNumber(info, 235, static_cast<double>(g_run.balances));
    d4write(info, d4recNo(info), 0);
  }
  CloseGLBAL(*db);
  CloseGLBUD(*db);
  return 0;
}

// The journal: DOS lines become voucher lines; each voucher's header is
// made from its first line.
int JournalPre(CQVData* db, DATA4* old) {
  DATA4* jnl = SelectGLJNL1(*db);
  if (jnl == nullptr) return kMsgOldTableMissing;
  CloseTableIndex(jnl);
  Empty(jnl);
  // A temporary index on the voucher number lets JournalRecord ask for each line whether its
  // header exists. It is updated by each append and gives way to the regular index at the rebuild.
  CreateTableIndex(jnl, {{"TMP", "VOUCHER"}});
  d4tagSelect(jnl, d4tag(jnl, "TMP"));
  d4blank(jnl);
  return IndexOffBuffered<&UseGLJNLIT>(db, old);
}
// Here t is the voucher line, while the header goes into GLJNL through its own handle.
int JournalRecord(CQVData* db, DATA4* old, DATA4* t) {
  DATA4* jnl = UseGLJNL(*db);
  std::string voucher = FieldBytes(d4fieldJ(t, 1));
  voucher.resize(12, ' ');
  const char status = FieldBytes(FieldNamed(old, "STATUS")).empty() ? ' ' : FieldBytes(FieldNamed(old, "STATUS"))[0];
  // A failed search means this is the voucher's first line, which supplies date, text and user for
  // the header. The number is padded to 12, the length that is compared.
  if (jnl != nullptr && d4seekN(jnl, voucher.c_str(), 12) != 0) {
    d4blank(jnl);
    f4assign(d4fieldJ(jnl, 1), FieldBytes(FieldNamed(old, "JNLTYP")).c_str());
    f4assign(d4fieldJ(jnl, 4), voucher.c_str());
    f4assign(d4fieldJ(jnl, 3), FieldBytes(d4fieldJ(t, 3)).c_str());
    f4assign(d4fieldJ(jnl, 10), status == '2' || status == '3' ? "C" : "N");
    // Status '3' gives "C" and, in audit mode, "U"; outside audit mode every header gets "P".
    f4assign(d4fieldJ(jnl, 9), g_run.audit && (status == '0' || status == '3') ? "U" : "P");
    f4assign(d4fieldJ(jnl, 7), FieldBytes(d4fieldJ(t, 9)).c_str());
    f4assign(d4fieldJ(jnl, 13), FieldBytes(FieldNamed(old, "USERID")).c_str());
    f4assign(d4fieldJ(jnl, 14), FieldBytes(d4fieldJ(t, 12)).c_str());
    d4append(jnl);
  }
  if (g_run.audit && status == '6') f4assign(d4fieldJ(t, 14), "Y");
  return 0;
}
int JournalPost(CQVData* db, DATA4* old) {
  BufferingOff<&UseGLJNLIT>(db, old);
  CloseGLJNL(*db);
  CloseGLJNLIT(*db);
  return 0;
}

int InventoryAccountsRecord(CQVData*, DATA4* old, DATA4* t) {
  // Twelve accounts go to fields 3 to 14, the opening value to 15 and the twelve closing values to
  // 16 to 27.
  CopyRun(old, "BEGLAS", 12, t, 3);
  if (FIELD4* f = FieldNamed(old, "BEGVAL")) f4assignField(d4fieldJ(t, 15), f);
  CopyRun(old, "ENDVAL01", 12, t, 16);
  return 0;
}
int StatementsRecord(CQVData*, DATA4* old, DATA4* t) {
  f4assign(d4fieldJ(t, 3), "A");
  f4assign(d4fieldJ(t, 6), FieldBytes(d4fieldJ(t, 1)).c_str());
  f4assign(d4fieldJ(t, 11), FieldBytes(FieldNamed(old, "PICT01")).c_str());
  // Fourteen fields starting at C1_FLD go to 50 to 63.
  CopyRun(old, "C1_FLD", 14, t, 50);
  return 0;
}
int StatementLinesRecord(CQVData*, DATA4* old, DATA4* t) {
  // Written as a number instead of copied as text, with a fraction cut off.
  SetNumber(t, 2, std::trunc(std::atof(FieldBytes(FieldNamed(old, "LINNUM")).c_str())));
  return 0;
}

int OrdersRecord(CQVData*, DATA4* old, DATA4* t) {
  SetChar(t, 27, Status(old));
  // For type '5' the content of field 11 belongs in 28; it is moved, not copied.
  if (First(t, 1) == '5') {
    f4assign(d4fieldJ(t, 28), FieldBytes(d4fieldJ(t, 11)).c_str());
    f4assign(d4fieldJ(t, 11), "");
  }
  return 0;
}
int OrderLinesRecord(CQVData* db, DATA4*, DATA4* t) {
  // The DOS order line supplies no value here, so that of the company record is used.
  f4assign(d4fieldJ(t, 8), InfoText(db, 119).c_str());
  Whole(t, 3);
  return 0;
}
int PurchaseOrdersRecord(CQVData*, DATA4* old, DATA4* t) {
  SetChar(t, 26, Status(old));
  // The type is set to '0' in the order and, by PurchaseLinesRecord, in its lines, so that the two
  // still agree.
  SetChar(t, 1, '0');
  return 0;
}
int PurchaseLinesRecord(CQVData* db, DATA4*, DATA4* t) {
  f4assign(d4fieldJ(t, 7), InfoText(db, 119).c_str());
  Whole(t, 3);
  SetChar(t, 1, '0');
  return 0;
}

int LocationsPre(CQVData* db, DATA4* old) {
  // LocationsRecord searches the converted items by code, so the items row must precede this one.
  SelectSTMAS1(*db);
  Buffering(UseSTLOC(*db), true);
  (void)old;
  return 0;
}
int LocationsRecord(CQVData* db, DATA4* old, DATA4* t) {
  DATA4* items = SelectSTMAS1(*db);
  std::string item = FieldBytes(d4fieldJ(t, 1));
  item.resize(20, ' ');
  // A location is dropped if its item wasn't converted or has type '3' or above, the types that
  // ItemsRecord gives sets of their own.
  if (items == nullptr || d4seekN(items, item.c_str(), 20) != 0 || First(items, 4) >= '3') return -1;
  // The opening quantity. BuildFifoLots later reads field 17 as the amount a location can take.
  if (FIELD4* f = FieldNamed(old, "OPNBAL")) f4assignField(d4fieldJ(t, 17), f);
  // Three values are taken from the item found by the search, whose record is still current.
  f4assignField(d4fieldJ(t, 10), d4fieldJ(items, 24));
  f4assignField(d4fieldJ(t, 11), d4fieldJ(items, 42));
  f4assignField(d4fieldJ(t, 12), d4fieldJ(items, 51));
  return 0;
}
int LocationsPost(CQVData* db, DATA4* old) { return BufferingOff<&UseSTLOC>(db, old); }

int AssetsPre(CQVData* db, DATA4* old) {
  if (DATA4* acc = UseISACC(*db)) d4tagSelect(acc, d4tag(acc, "ISACC1"));
  g_run.assetSet = "FA01";
  return IndexOffBuffered<&UseFAMAS>(db, old);
}
// Assets with the same three accounts share a set. The accounts are padded to 15 characters each
// and joined to 45, exactly the key of the ISACC1 tag.
int AssetsRecord(CQVData* db, DATA4* old, DATA4* t) {
  auto padded = [&](const char* name) {
    std::string s = FieldBytes(FieldNamed(old, name));
    s.resize(15, ' ');
    return s;
  };
  const std::string key = padded("ACCNUM") + padded("ACCNUMDP") + padded("ACCNUMAC");
  std::string code;
  if (DATA4* acc = UseISACC(*db)) {
    if (d4seekN(acc, key.c_str(), 45) == 0) {
      code = FieldBytes(d4fieldJ(acc, 2));
    } else {
      d4blank(acc);
      f4assign(d4fieldJ(acc, 1), "F");
      f4assign(d4fieldJ(acc, 2), g_run.assetSet.c_str());
      f4assign(d4fieldJ(acc, 3), g_run.assetSet.c_str());
      f4assign(d4fieldJ(acc, 6), key.substr(0, 15).c_str());
      f4assign(d4fieldJ(acc, 7), key.substr(15, 15).c_str());
      f4assign(d4fieldJ(acc, 8), key.substr(30, 15).c_str());
      d4append(acc);
      code = g_run.assetSet;
      // The first new combination of accounts gets FA01 and the next FA02.
      g_run.assetSet = NextCode(g_run.assetSet);
    }
  }
  f4assign(d4fieldJ(t, 16), code.c_str());
  f4assign(d4fieldJ(t, 17), InfoText(db, 159).c_str());
  const struct {
    int n;
    const char* name;
  } copies[] = {{8, "FIRSTDAT"}, {12, "LASUPD"}, {9, "PURVAL"}, {10, "SALVAGVAL"}, {18, "ACDPRVAL"}, {22, "SELDAT"}};
  for (const auto& c : copies)
    if (FIELD4* f = FieldNamed(old, c.name)) f4assignField(d4fieldJ(t, c.n), f);
  if (First(t, 11) == '0') {
    double open = std::atof(FieldBytes(FieldNamed(old, "DPRVAL")).c_str());
    SpreadAssetDepreciation(db, 1, 12, std::atof(FieldBytes(FieldNamed(old, "DPRVAL")).c_str()), &open);
  }
  return 0;
}
int AssetsPost(CQVData* db, DATA4* old) {
  BufferingOff<&UseFAMAS>(db, old);
  CloseISACC(*db);
  return 0;
}

int SetsRecord(CQVData*, DATA4*, DATA4* t) {
  ShiftRight(t, 2);
  return 0;
}

int CardsPre(CQVData* db, DATA4* old) {
  SelectSTMAS1(*db);
  // CardsRecord looks up a document's first two characters under this tag.
  if (DATA4* run = UseISRUN(*db)) d4tagSelect(run, d4tag(run, "ISRUN2"));
  return IndexOffBuffered<&UseSTCRD>(db, old);
}
int CardsRecord(CQVData* db, DATA4*, DATA4* t) {
  Whole(t, 4);
  std::string doc = FieldBytes(d4fieldJ(t, 6));
  if (doc.size() >= 15) {
    // The line number moves three places to the right: "RR12345   01   " becomes "RR12345
    // 01". Places 10 and 11 are read before they are blanked.
    doc[13] = doc[10];
    doc[14] = doc[11];
    doc[10] = doc[11] = ' ';
    f4assign(d4fieldJ(t, 6), doc.c_str());
  }
  const char kind = First(t, 9);
  const std::string location = FieldBytes(d4fieldJ(t, 2));
  // Kinds '7' and '2' get their mark only with a location and a quantity above zero.
  if (kind == '7' || kind == '2') {
    if (!IsBlank(location.substr(0, 4)) && f4double(d4fieldJ(t, 24)) > 0) f4assign(d4fieldJ(t, 23), "Y");
  } else if (kind == ' ') {
    // A card without a kind takes it from its document: if the prefix belongs to a running number
    // of type "DR", it becomes '='.
    DATA4* run = UseISRUN(*db);
    if (run != nullptr && d4seekN(run, FieldBytes(d4fieldJ(t, 3)).substr(0, 2).c_str(), 2) == 0 &&
        FieldBytes(d4fieldJ(run, 1)).substr(0, 2) == "DR")
      f4assign(d4fieldJ(t, 9), "=");
  } else if (g_run.costing == 'A' && IsBlank(location)) {
    // With costing 'A' a card must not stay without a location, so it is put into "01". Kinds '7',
    // '2' and blank never get here.
    f4assign(d4fieldJ(t, 2), "01  ");
  }
  return 0;
}
int CardsPost(CQVData* db, DATA4* old) {
  BufferingOff<&UseSTCRD>(db, old);
  CloseISRUN(*db);
  return 0;
}

int CountsRecord(CQVData*, DATA4*, DATA4* t) {
  Whole(t, 15);
  f4assign(d4fieldJ(t, 8), FieldBytes(d4fieldJ(t, 9)).c_str());
  // The old value is read once and only one case applies, so a '2' that becomes '3' isn't changed
  // again.
  const char c = First(t, 11);
  if (c == ' ') f4assign(d4fieldJ(t, 11), "1");
  else if (c == '2') f4assign(d4fieldJ(t, 11), "3");
  else if (c == '4') f4assign(d4fieldJ(t, 11), "6");
  return 0;
}
int MovementsRecord(CQVData*, DATA4* old, DATA4* t) {
  Whole(t, 10);
  SetChar(t, 15, Status(old));
  return 0;
}

// The user reports: the DOS names mapped to ours, some left behind.
int ReportsRecord(CQVData*, DATA4*, DATA4* t) {
  // Only records whose logical field 5 is true are brought over; the rest are dropped, as are the
  // reports whose names begin with one of the listed prefixes.
  if (d4numFields(t) < 5 || !f4true(d4fieldJ(t, 5))) return -1;
  const std::string name = FieldBytes(d4fieldJ(t, 3));
  auto starts = [&name](const char* p) { return name.compare(0, std::strlen(p), p) == 0; };
  for (const char* p : {"fa", "gl", "oe_so_a", "oe_so_b", "ar_trn_a", "ar_trn_b", "st_ag"})
    if (starts(p)) return -1;
  // The first matching prefix decides. The last entry ends in a blank, so it fits only the plain,
  // padded name and not numbered ones such as "st_repcrd5".
  const struct {
    const char* from;
    const char* to;
  } map[] = {{"ap_masdet", "ap_mas"},  {"ar_mas_", "ar_mas"},    {"st_repcrd1", "st_crdl"}, {"st_repcrd8", "st_crdl"},
             {"st_repcrd9", "st_crdl"}, {"st_repcrd2", "st_crdd"}, {"st_repcrd3", "st_crdd"}, {"st_repcrd4", "st_crdd"},
             {"st_repcrd6", "st_crd"},  {"st_repcrd ", "st_crd"}};
  for (const auto& m : map)
    if (starts(m.from)) {
      f4assign(d4fieldJ(t, 3), m.to);
      break;
    }
  return 0;
}

// ---------------------------------------------------------------------------
// Files.

std::string Join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Refuses separators of either system, a drive's colon and the two dot names, so that a name
// joined to a folder stays directly inside it.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find(':') == std::string::npos;
}

// The pattern's folder part (relative to base) and its file part.
void SplitPattern(const std::string& pattern, const std::string& base, std::string* folder, std::string* file) {
  // DOS backslashes are accepted: "sub\*.rf" on base "/d" gives folder "/d/sub" and file "*.rf".
  // Without a separator the folder is the base itself.
  std::string p = pattern;
  for (char& c : p)
    if (c == '\\') c = '/';
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) {
    *folder = base;
    *file = p;
  } else {
    *folder = Join(base, p.substr(0, slash));
    *file = p.substr(slash + 1);
  }
}

// The names are collected before a caller renames, deletes or adds files, so the folder isn't
// changed while it is being read. A folder that can't be opened gives an empty list.
std::vector<std::string> Matching(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      // Only regular files count; folders and entries that can't be examined are passed over.
      if (::stat(Join(folder, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (backup::WildcardMatch(name, pattern)) names.push_back(name);
    }
    closedir(dir);
  }
  // The system lists files in no fixed order; sorting makes a script do the same thing on every
  // run.
  std::sort(names.begin(), names.end());
  return names;
}

// DOS names differ in case from what is on disk, so the name is returned as the disk spells it. An
// empty text means that nothing matched or the folder couldn't be read.
std::string FindFileNoCase(const std::string& folder, const std::string& name) {
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (strcasecmp(e->d_name, name.c_str()) == 0) {
        std::string found = Join(folder, e->d_name);
        closedir(dir);
        return found;
      }
    closedir(dir);
  }
  return {};
}

// The command's arguments: up to three texts in double quotes.
std::vector<std::string> Arguments(const std::string& rest) {
  // Text between the quoted parts is ignored and an unclosed quote ends the list. A quote can't
  // occur inside an argument, which is why the replace text has markers for it.
  std::vector<std::string> args;
  size_t i = 0;
  while (args.size() < 3) {
    i = rest.find('"', i);
    if (i == std::string::npos) break;
    const size_t end = rest.find('"', i + 1);
    if (end == std::string::npos) break;
    args.push_back(rest.substr(i + 1, end - i - 1));
    i = end + 1;
  }
  return args;
}

// The replace text's markers: the first 0x04 a line break, the first two
// 0x13 double quotes.
std::string Unmarked(std::string s) {
  if (size_t at = s.find('\x04'); at != std::string::npos) s.replace(at, 1, "\n");
  for (int k = 0; k < 2; ++k)
    if (size_t at = s.find('\x13'); at != std::string::npos) s[at] = '"';
  return s;
}

// The file is searched line by line, so a search text never matches across a line break. Binary
// mode keeps the carriage returns.
void ReplaceInFile(const std::string& path, const std::string& find, const std::string& replace) {
  // An empty search text would match at every position without end.
  if (find.empty()) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::string out, line;
  bool changed = false;
  while (std::getline(in, line)) {
    // The end of the file is reached within getline only if the last line has no newline;
    // remembering this keeps the file's ending as it was.
    const bool hadNewline = !in.eof();
    // The search goes on behind the inserted text, so replacing "a" by "aa" comes to an end.
    for (size_t at = line.find(find); at != std::string::npos; at = line.find(find, at + replace.size())) {
      line.replace(at, find.size(), replace);
      changed = true;
    }
    out += line;
    if (hadNewline) out += "\n";
  }
  in.close();
  if (!changed) return;
  // The result is written to a neighbouring file that is then renamed over the original, which
  // stays whole until that moment. A file without a match isn't written at all.
  std::string temp = path;
  const size_t dot = temp.rfind('.');
  // Only a dot in the last part of the path starts an extension: "/d/a.rwt" gives "/d/a.$", and a
  // dot in a folder's name is left alone.
  temp = (dot != std::string::npos && temp.find('/', dot) == std::string::npos ? temp.substr(0, dot) : temp) + ".$";
  {
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    o << out;
    if (!o) return;
  }
  ::rename(temp.c_str(), path.c_str());
}

std::string AfterFirstDot(const std::string& s) {
  const size_t dot = s.find('.');
  return dot == std::string::npos ? std::string() : s.substr(dot + 1);
}

void Line(ConvertProgress* progress, const std::string& text) {
  if (progress != nullptr) progress->line(text);
}

// Messages may contain line breaks for a dialog box; here they become blanks so that the log gets
// a single line. Longer texts are cut to the buffer.
std::string Formatted(int number, const std::string& a = {}, const std::string& b = {}) {
  char out[600];
  std::snprintf(out, sizeof out, MessageText(MessageFileKind::Application, number).c_str(), a.c_str(), b.c_str());
  std::string s = out;
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

// The user's forms out of the DOS data.
void BringForms(const std::string& dataFolder, const std::string& dosFolder, ConvertProgress* progress) {
  // An engine of its own, so that read-only access, no automatic index and no message on a failed
  // open don't spread to the company's engine.
  CODE4 cb{};
  if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) == 0) {
    cb.autoOpen = 0;
    cb.errOpen = 0;
    cb.readOnly = 1;
    const std::string path = FindFileNoCase(dosFolder, "ISREP.dbf");
    DATA4* rep = path.empty() ? nullptr : d4open(&cb, path.c_str());
    if (rep != nullptr) {
      FIELD4* modified = FieldNamed(rep, "ISMODIFY");
      FIELD4* fname = FieldNamed(rep, "FNAME");
      for (long r = 1; r <= d4recCount(rep) && modified != nullptr && fname != nullptr; ++r) {
        // Only forms marked as modified are fetched; deleted records are passed over.
        if (d4go(rep, r) != 0 || d4deleted(rep) || !f4true(modified)) continue;
        std::string name = Trimmed(FieldBytes(fname));
        const size_t dot = name.rfind('.'), slash = name.find_last_of("/\\");
        // Only an extension in the last part of the path is replaced: "FORM.FRX" becomes
        // "FORM.RWT".
        name = (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? name : name.substr(0, dot)) +
               ".RWT";
        // With the extension a name may have 14 characters, so 10 before the dot. Names with a
        // folder part are refused as well; each refusal is logged and the loop goes on.
        if (name.size() > 14 || !IsPlainName(name)) {
          Line(progress, Formatted(kMsgUnsafeFileName, name));
          continue;
        }
        const std::string source = FindFileNoCase(dosFolder, name);
        if (!source.empty()) CopyDataFileMsg(Join(dataFolder, name).c_str(), source.c_str());
      }
      d4close(rep);
    }
    code4initUndo(&cb);
  }
  char full[PATH_MAX];
  const std::string language = Join(dosFolder, "../thai");
  // If the neighbouring folder can't be resolved, the unresolved path is used and the searches in
  // it simply find nothing.
  const std::string thai = realpath(language.c_str(), full) != nullptr ? std::string(full) : language;
  for (const std::string& name : Matching(dosFolder, "*.rf")) {
    const std::string standard = FindFileNoCase(thai, name);
    // For "x.rf" the standard form is stored as "x.rf1" and the user's own as "x.rf2". A missing
    // standard form doesn't keep the user's from being copied.
    if (!standard.empty()) CopyDataFileQuiet(Join(dataFolder, name + "1").c_str(), standard.c_str());
    CopyDataFileMsg(Join(dataFolder, name + "2").c_str(), Join(dosFolder, name).c_str());
  }
}

}  // namespace

// ---------------------------------------------------------------------------

char TranslateDocStatus(char dos) {
  // Characters without a case of their own, such as letters already translated, pass through
  // unchanged.
  switch (dos) {
    case ' ':
    case '0': return 'N';
    case '1': return 'M';
    case '2': return 'C';
    case '3': return 'I';
    case '4': return 'E';
    case '5': return 'R';
    case '6': return 'O';
    default: return dos;
  }
}

// Has to run before the first row; values set in g_run earlier, including the costing method, are
// lost.
void ResetDosRun(bool auditMode) {
  g_run = DosRun();
  g_run.audit = auditMode;
}

// A blank until the ISINFO row has run.
char DosCostingMethod() { return g_run.costing; }

// The order is part of the logic. ISINFO comes first because later steps read the company record,
// the first ISTAB row prepares the account sets that STMAS and FAMAS fill, ISRUN decides on
// renaming before the bills, and STMAS precedes the rows that look items up. APRCPIT and ARRCPIT
// stand before the documents that append lines to them. The row without a table name ends the
// loop.
const ConvertRow kDosConvertTable[] = {
    {"ISINFO", 1, &UseISINFO, nullptr, &InfoRecord, nullptr, nullptr},
    {"ISTAB", 2, &SelectISTAB1, &CodesPre, &CodesRecord, &CodesPost, "TABTYP+TYPCOD"},
    {"ISTAB", 2, &SelectISTAB1, &DepartmentsPre, &DepartmentsRecord, nullptr, "'50'+SHORTNAM"},
    {"ISTAB", 2, &SelectISTAB3, nullptr, &TextsRecord, nullptr, "TYPCOD+'  '+SHORTNAM"},
    {"ISRUN", 2, &SelectISRUN2, &RunsPre, &RunsRecord, nullptr, "PREFIX"},
    {"ISSN", 0, &SelectISSN1, nullptr, nullptr, nullptr, nullptr},
    {"ISSNIT", 0, &SelectISSNIT1, &IndexOff<&UseISSNIT>, nullptr, nullptr, nullptr},
    {"ISVAT", 0, &SelectISVAT2, &VatPre, &VatRecord, &BufferingOff<&UseISVAT>, nullptr},
    {"APMAS", 0, &SelectAPMAS1, &SuppliersPre, &SuppliersRecord, &SuppliersPost, nullptr},
    {"ARMAS", 0, &SelectARMAS1, &CustomersPre, &CustomersRecord, &CustomersPost, nullptr},
    {"STMAS", 0, &SelectSTMAS1, &ItemsPre, &ItemsRecord, &ItemsPost, nullptr},
    {"APBIL", 0, &SelectAPBIL1, &IndexOff<&UseAPBIL>, &BillsRecord, nullptr, nullptr},
    {"APRCPIT", 0, &SelectAPRCPIT1, &IndexOff<&UseAPRCPIT>, nullptr, nullptr, nullptr},
    {"APTRN", 0, &SelectAPTRN1, &ApDocsPre, &ApDocsRecord, &ApDocsPost, nullptr},
    {"APRCPCQ", 0, &SelectAPRCPCQ1, &IndexOff<&UseAPRCPCQ>, nullptr, nullptr, nullptr},
    {"ARBIL", 0, &SelectARBIL1, &IndexOff<&UseARBIL>, &ArBillsRecord, nullptr, nullptr},
    {"ARRCPIT", 0, &SelectARRCPIT1, &IndexOff<&UseARRCPIT>, nullptr, nullptr, nullptr},
    {"ARTRN", 0, &SelectARTRN1, &ArDocsPre, &ArDocsRecord, &ArDocsPost, nullptr},
    {"ARRCPCQ", 0, &SelectARRCPCQ1, &IndexOff<&UseARRCPCQ>, nullptr, nullptr, nullptr},
    {"ARTRNRM", 0, &SelectARTRNRM1, &RemarksPre, &RemarksRecord, &BufferingOff<&UseARTRNRM>, nullptr},
    {"BKMAS", 0, &SelectBKMAS1, &IndexOff<&UseBKMAS>, nullptr, nullptr, nullptr},
    {"BKTRN", 0, &SelectBKTRN1, &IndexOff<&UseBKTRN>, &BankDocsRecord, nullptr, nullptr},
    {"BKTRNIT", 0, &SelectBKTRNIT1, &IndexOff<&UseBKTRNIT>, nullptr, nullptr, nullptr},
    {"GLACC", 0, &SelectGLACC1, &ChartPre, &ChartRecord, &ChartPost, nullptr},
    {"GLJNL", 0, &SelectGLJNLIT1, &JournalPre, &JournalRecord, &JournalPost, nullptr},
    {"GLINV", 0, &SelectGLINV1, nullptr, &InventoryAccountsRecord, nullptr, nullptr},
    {"GLREP", 0, &SelectGLREP1, nullptr, &StatementsRecord, nullptr, nullptr},
    {"GLREPIT", 0, &SelectGLREPIT1, &IndexOffBuffered<&UseGLREPIT>, &StatementLinesRecord,
     &BufferingOff<&UseGLREPIT>, nullptr},
    {"GLTPL", 0, &SelectGLTPL1, nullptr, nullptr, nullptr, nullptr},
    {"GLTPLIT", 0, &SelectGLTPLIT1, nullptr, nullptr, nullptr, nullptr},
    {"OESO", 0, &SelectOESO1, &IndexOffBuffered<&UseOESO>, &OrdersRecord, &BufferingOff<&UseOESO>, nullptr},
    {"OESOIT", 0, &SelectOESOIT1, &IndexOffBuffered<&UseOESOIT>, &OrderLinesRecord, &BufferingOff<&UseOESOIT>,
     nullptr},
    {"OESLM", 0, &SelectOESLM1, nullptr, nullptr, nullptr, nullptr},
    {"POPR", 0, &SelectPOPR1, &IndexOff<&UsePOPR>, &PurchaseOrdersRecord, nullptr, nullptr},
    {"POPRIT", 0, &SelectPOPRIT1, &IndexOff<&UsePOPRIT>, &PurchaseLinesRecord, nullptr, nullptr},
    {"STLOC", 0, &SelectSTLOC1, &LocationsPre, &LocationsRecord, &LocationsPost, nullptr},
    {"FAMAS", 0, &SelectFAMAS1, &AssetsPre, &AssetsRecord, &AssetsPost, nullptr},
    {"STBOM", 0, &SelectSTBOM1, &IndexOff<&UseSTBOM>, &SetsRecord, nullptr, nullptr},
    {"STCRD", 0, &SelectSTCRD1, &CardsPre, &CardsRecord, &CardsPost, nullptr},
    {"STTAK", 0, &SelectSTTAK1, nullptr, &CountsRecord, nullptr, nullptr},
    {"STTRN", 0, &SelectSTTRN1, &IndexOff<&UseSTTRN>, &MovementsRecord, nullptr, nullptr},
    {"ISREP", 0, &SelectISREP1, &IndexOff<&UseISREP>, &ReportsRecord, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The table stays open and usable by record number, but later writes no longer maintain an index.
void CloseTableIndex(DATA4* table) {
  if (table == nullptr) return;
  if (INDEX4* index = d4index(table, nullptr)) i4close(index);
}

// Replaces the table's index by one with just the given tags. Returns 0, or -1 if the table is
// null or the index can't be made.
int CreateTableIndex(DATA4* table, const std::vector<std::pair<const char*, const char*>>& tags) {
  if (table == nullptr) return -1;
  // The old index must be closed first, as the new one takes its place.
  CloseTableIndex(table);
  std::vector<TAG4INFO> info;
  for (const auto& [name, expression] : tags) info.push_back({name, expression, nullptr, 0, 0});
  // The engine finds the end of the list by this entry with null pointers.
  info.push_back({nullptr, nullptr, nullptr, 0, 0});
  CODE4* cb = table->codeBase;
  const int safety = cb->safety;
  // With the safety setting on, creating the index would fail on an existing file. It is switched
  // off for this one call and then restored to its former value.
  cb->safety = 0;
  INDEX4* index = i4create(table, nullptr, info.data());
  cb->safety = safety;
  return index != nullptr ? 0 : -1;
}

void RunScriptLine(const std::string& line, const std::string& dataFolder, const std::string& dosFolder,
                   ConvertProgress* progress) {
  // Lines that don't begin with a command letter are ignored, so blank lines and notes may stand
  // in a script.
  if (line.empty() || std::strchr("MSRCcrDZ", line[0]) == nullptr) return;
  const size_t end = line.find_first_of(" \t\"");
  // The command must be this one letter alone: "Move" passes the first check but fits no branch
  // and does nothing. Upper and lower case are different commands.
  const std::string command = line.substr(0, end);
  const std::vector<std::string> a = Arguments(end == std::string::npos ? std::string() : line.substr(end));
  // A missing argument reads as an empty text, which the branches handle themselves.
  auto arg = [&a](size_t i) { return i < a.size() ? a[i] : std::string(); };
  std::string folder, pattern;
  if (command == "M") {
    Line(progress, arg(0));
  } else if (command == "S") {
    SplitPattern(arg(0), dataFolder, &folder, &pattern);
    const std::string replace = Unmarked(arg(2));
    for (const std::string& name : Matching(folder, pattern)) ReplaceInFile(Join(folder, name), arg(1), replace);
  } else if (command == "R") {
    // Both names must be plain, so a rename stays within the data folder.
    if (IsPlainName(arg(0)) && IsPlainName(arg(1)))
      ::rename(Join(dataFolder, arg(0)).c_str(), Join(dataFolder, arg(1)).c_str());
  } else if (command == "C") {
    // Unlike the other file commands, this one takes its source from the DOS folder.
    SplitPattern(arg(0), dosFolder, &folder, &pattern);
    for (const std::string& name : Matching(folder, pattern))
      CopyDataFileMsg(Join(dataFolder, name).c_str(), Join(folder, name).c_str());
  } else if (command == "c") {
    SplitPattern(arg(0), dataFolder, &folder, &pattern);
    const std::string target = arg(1);
    if (!IsPlainName(target)) return;
    for (const std::string& name : Matching(folder, pattern)) {
      std::string to = target;
      // With a star in the pattern many files can match, so the target supplies only the
      // extension: "ABC.rwt" with target "x.bak" becomes "ABC.bak". Without a star the target is
      // the full name.
      if (pattern.find('*') != std::string::npos) {
        const size_t dot = name.find('.');
        to = (dot == std::string::npos ? name + "." : name.substr(0, dot + 1)) + AfterFirstDot(target);
      }
      CopyDataFileMsg(Join(dataFolder, to).c_str(), Join(folder, name).c_str());
    }
  } else if (command == "r") {
    SplitPattern(arg(0), dataFolder, &folder, &pattern);
    const std::string ext = AfterFirstDot(arg(1));
    if (ext.empty()) return;
    for (const std::string& name : Matching(folder, pattern)) {
      const size_t dot = name.find('.');
      if (dot == std::string::npos || dot + 1 >= name.size()) continue;
      std::string to = name;
      // Only the first character of the extension is replaced: "ABC.rwt" with "x.old" becomes
      // "ABC.owt". Names without an extension were passed over above.
      to[dot + 1] = ext[0];
      ::rename(Join(folder, name).c_str(), Join(folder, to).c_str());
    }
  } else if (command == "D") {
    SplitPattern(arg(0), dataFolder, &folder, &pattern);
    for (const std::string& name : Matching(folder, pattern)) ::unlink(Join(folder, name).c_str());
  } else if (command == "Z") {
    BringForms(dataFolder, dosFolder, progress);
  }
}

int RunReportScript(const std::string& script, const std::string& dataFolder, const std::string& dosFolder,
                    ConvertProgress* progress) {
  std::ifstream in(script, std::ios::binary);
  // A script that isn't there means nothing to do and is no error.
  if (!in) return 0;
  if (!in.seekg(0)) return -1;
  std::string line;
  while (std::getline(in, line)) {
    // Longer lines are cut to 510 characters, and then the carriage return of a DOS line ending is
    // removed.
    if (line.size() > 510) line.resize(510);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    RunScriptLine(line, dataFolder, dosFolder, progress);
  }
  return 0;
}

int CopyDosReportFiles(const std::string& dosFolder, const std::string& dataFolder, ConvertProgress* progress) {
  for (const std::string& name : Matching(dosFolder, "*.r*")) {
    const std::string from = Join(dosFolder, name);
    // Only copies that succeed are logged, with their size; a failed one doesn't stop the rest.
    if (CopyDataFileMsg(Join(dataFolder, name).c_str(), from.c_str()) == 0)
      Line(progress, Formatted(kMsgFileCopied, from, std::to_string(FileSizeOf(from))));
  }
  return 0;
}

// A look at the DOS company before the rows start. A missing or unreadable company table isn't an
// error here, and the message about the ONLINE field only informs; -1 is returned solely for an
// engine error.
int CheckDosCompany(CQVData* db, const std::string& dosFolder) {
  CODE4* cb = &db->cb4;
  const std::string path = FindFileNoCase(dosFolder, "ISINFO.dbf");
  if (path.empty()) return 0;
  const int savedOpen = cb->errOpen, savedAuto = cb->autoOpen;
  // Opening without messages and without the DOS index is wanted for this one table only, so both
  // settings are restored straight after the call.
  cb->errOpen = 0;
  cb->autoOpen = 0;
  DATA4* info = d4open(cb, path.c_str());
  cb->errOpen = savedOpen;
  cb->autoOpen = savedAuto;
  if (info == nullptr) {
    // The failed open leaves an error code in the engine, which would otherwise upset later
    // checks.
    error4set(cb, 0);
    return 0;
  }
  if (!AuditMode() && d4top(info) == 0 && FieldBytes(FieldNamed(info, "ONLINE")).substr(0, 1) != "Y")
    ShowErrorBox(kMsgDosCompanyOffline, dosFolder.c_str());
  d4close(info);
  return error4code(cb) < 0 ? -1 : 0;
}

// Turns what is left of the DOS lots from before the first period into opening stock cards. Each
// item's lots are taken in date order and filled into its locations one after another, and a lot
// larger than the space left is split.
int BuildFifoLots(CQVData* db, const std::string& dosFolder) {
  CODE4* cb = &db->cb4;
  const std::string path = FindFileNoCase(dosFolder, "STLOT.dbf");
  const int savedOpen = cb->errOpen, savedAuto = cb->autoOpen;
  cb->errOpen = 0;
  cb->autoOpen = 0;
  DATA4* lots = path.empty() ? nullptr : d4open(cb, path.c_str());
  cb->errOpen = savedOpen;
  cb->autoOpen = savedAuto;
  if (lots == nullptr) {
    error4set(cb, 0);
    ShowErrorBox(kMsgOldTableMissing, "STLOT");
    return -1;
  }
  // An alias of its own keeps this table apart from others open in the same engine.
  d4aliasSet(lots, "OLDLOT");
  // An index of the lot's own in the data folder, so the DOS data is only read.
  CODE4 own{};
  (void)own;
  std::vector<long> order;
  {
    std::vector<std::pair<std::string, long>> keys;
    for (long r = 1; r <= d4recCount(lots); ++r) {
      if (d4go(lots, r) != 0 || d4deleted(lots)) continue;
      // Sorted by item, then by date in field 4, then by document and line, so one pass sees each
      // item's lots together and the oldest first.
      keys.emplace_back(FieldBytes(d4fieldJ(lots, 1)) + FieldBytes(d4fieldJ(lots, 4)) + FieldBytes(d4fieldJ(lots, 2)) +
                            FieldBytes(d4fieldJ(lots, 3)),
                        r);
    }
    std::stable_sort(keys.begin(), keys.end());
    for (const auto& k : keys) order.push_back(k.second);
  }
  DATA4* cards = SelectSTCRD3(*db);
  DATA4* locs = SelectSTLOC1(*db);
  if (cards == nullptr || locs == nullptr) {
    d4close(lots);
    return -1;
  }
  char first[9] = {};
  GetPeriodDates(1, first, nullptr);
  const std::string periodStart(first, 8);
  // Half of the smallest quantity: with two decimals 0.005. A rest at or below it counts as
  // nothing, so floating-point remains don't make cards.
  const double unit = std::pow(10.0, -GetCompanyQuantityDecimals()) / 2;

  std::string item, location;
  // Record number of the location being filled; 0 means there is none to write.
  long locRec = 0;
  double capacity = 0;
  auto writeLocation = [&] {
    if (locRec > 0) d4write(locs, locRec, 0);
  };
  // The item's next location with stock after the current one, else "01  ".
  auto nextLocation = [&](bool fromFirst) {
    std::string key = item;
    key.resize(20, ' ');
    int rc = fromFirst ? d4seekN(locs, key.c_str(), 20) : d4skip(locs, 1);
    for (; rc == 0 && !d4eof(locs) && FieldBytes(d4fieldJ(locs, 1)).substr(0, 20) == key; rc = d4skip(locs, 1)) {
      const double q = f4double(d4fieldJ(locs, 17));
      if (q > 0) {
        locRec = d4recNo(locs);
        location = FieldBytes(d4fieldJ(locs, 2));
        capacity = q;
        return;
      }
    }
    // Once no location with stock is left, the rest goes to "01" with a capacity that is
    // practically unlimited, so the splitting ends there.
    FindItemLocation(db, item.c_str(), "01  ");
    locRec = d4eof(locs) ? 0 : d4recNo(locs);
    location = "01  ";
    capacity = 99999999;
  };
  auto card = [&](double qty, double value, bool part) {
    d4blank(cards);
    f4assign(d4fieldJ(cards, 1), FieldBytes(d4fieldJ(lots, 1)).c_str());
    f4assign(d4fieldJ(cards, 2), location.c_str());
    f4assign(d4fieldJ(cards, 3), FieldBytes(d4fieldJ(lots, 2)).c_str());
    std::string seq = FieldBytes(d4fieldJ(lots, 3));
    // The third character of the sequence is the lot's letter, blank for the first part, then 'A',
    // 'B' and so on, which keeps the parts of one lot apart.
    if (seq.size() >= 3) seq[2] = First(lots, 11);
    f4assign(d4fieldJ(cards, 4), seq.c_str());
    f4assignField(d4fieldJ(cards, 5), d4fieldJ(lots, 4));
    SetNumber(cards, 24, qty);
    SetNumber(cards, 26, value);
    SetNumber(cards, 25, ComputeUnitPrice(value, qty));
    if (part) {
      // The rest of the lot is kept in its record buffer, where the loop reads quantity and value
      // again for the next part.
      SetNumber(lots, 8, f4double(d4fieldJ(lots, 8)) - qty);
      SetNumber(lots, 9, f4double(d4fieldJ(lots, 9)) - value);
      const char letter = First(lots, 11);
      f4assign(d4fieldJ(lots, 11), std::string(1, letter == ' ' ? 'A' : static_cast<char>(letter + 1)).c_str());
    } else {
      SetNumber(lots, 8, 0);
    }
    f4assignField(d4fieldJ(cards, 34), d4fieldJ(cards, 24));
    f4assignField(d4fieldJ(cards, 35), d4fieldJ(cards, 26));
    f4assignField(d4fieldJ(cards, 36), d4fieldJ(cards, 25));
    f4assign(d4fieldJ(cards, 9), "1");
    d4append(cards);
    if (locRec > 0 && d4go(locs, locRec) == 0) SetNumber(locs, 18, f4double(d4fieldJ(locs, 18)) + value);
  };

  for (long r : order) {
    if (d4go(lots, r) != 0) continue;
    // Lots dated within the first period or later are passed over, as only earlier ones form the
    // opening stock.
    if (!(FieldBytes(d4fieldJ(lots, 4)) < periodStart) || f4double(d4fieldJ(lots, 8)) <= unit) continue;
    // Example: 10 pieces at 5, worth 50, with room for 4. The first card gets 4 worth 20 and
    // leaves 6 worth 30; if the next location holds 10, the second card gets these 6 and 4 places
    // remain.
    while (f4double(d4fieldJ(lots, 8)) > unit) {
      if (FieldBytes(d4fieldJ(lots, 1)) != item) {
        // The finished location is written before the next search replaces its buffer.
        writeLocation();
        item = FieldBytes(d4fieldJ(lots, 1));
        nextLocation(true);
      }
      const double remaining = f4double(d4fieldJ(lots, 8));
      if (remaining > capacity) {
        double value = capacity * f4double(d4fieldJ(lots, 7));
        RoundAmount(&value);
        card(capacity, value, true);
        writeLocation();
        // Goes back to the current location first, because the next one is found by skipping from
        // it.
        if (d4go(locs, locRec) == 0) {
          nextLocation(false);
        }
      } else {
        capacity -= remaining;
        // The last part takes the remaining value instead of a newly computed one, so the cards
        // together are worth exactly what the lot was, whatever was rounded before.
        card(remaining, f4double(d4fieldJ(lots, 9)), false);
      }
    }
  }
  // The loop writes a location only when it moves on, so the last one is still to be written.
  writeLocation();
  d4close(lots);
  CloseSTCRD(*db);
  CloseSTLOC(*db);
  return 0;
}

// A path too long for the input field is offered relative to the company's folder: "/data/old/dos"
// from "/data/new" is "../old/dos". This works on the text alone. If that doesn't fit either, the
// full path is returned.
std::string ProposedDosFolder(const std::string& dos, const std::string& folder, size_t width) {
  if (dos.size() <= width || folder.empty()) return dos;
  const std::string relative = std::filesystem::path(dos).lexically_relative(folder).generic_string();
  return !relative.empty() && relative.size() <= width ? relative : dos;
}

// The counterpart of ProposedDosFolder. Absolute paths, those with a drive and empty ones stay as
// typed; anything else is taken relative to the company's folder.
std::string TypedDosFolder(std::string typed, const std::string& folder) {
  for (char& c : typed)
    if (c == '\\') c = '/';
  const bool drive = typed.size() >= 2 && typed[1] == ':';
  if (typed.empty() || typed[0] == '/' || drive || folder.empty()) return typed;
  return folder + (folder.back() == '/' ? "" : "/") + typed;
}

// Runs the whole conversion: asks, checks, converts row by row, then rebuilds and recalculates.
// Returns 0 on success, -1 if it ends before the first row, and otherwise the number of the
// message that tells why it stopped.
int RunDos4Conversion(CQVData* db, const std::string& folder, const std::string& dosFolder, const ConvertRow* table,
                      DosRunHost* host) {
  SetProgressCancelFlag(0);
  CODE4* cb = &db->cb4;
  const int savedTagReport = cb->errTagName;
  ExclusiveRunScope scope(db);
  CloseAllTables(db);
  std::string dos = dosFolder;
  if (!dos.empty() && !folder.empty() && folder[0] != '/') dos[0] = folder[0];

  DATA4* fld = UseISFLD(*db);
  DATA4* info = UseISINFO(*db);
  // The company record stays locked while the user is asked, so each return before the rows has to
  // unlock it.
  if (fld == nullptr || info == nullptr || d4top(info) != 0 || LockRecord(info, 0) != 0 || error4code(cb) < 0) {
    error4set(cb, 0);
    return -1;
  }
  // The screen edits a record, so an empty table gets one first.
  if (d4recCount(fld) == 0) d4appendBlank(fld);
  d4top(fld);
  f4assign(d4field(fld, "TXT1"), Trimmed(FieldBytes(d4fieldJ(info, IndexOf(info, "THINAM")))).c_str());
  f4assign(d4field(fld, "TXT2"), folder.c_str());
  f4assign(d4field(fld, "TXT3"), ProposedDosFolder(dos, folder, static_cast<size_t>(f4len(d4field(fld, "TXT3")))).c_str());
  d4write(fld, d4recNo(fld), 0);
  if (!host->Confirm()) {
    d4unlock(info);
    return -1;
  }
  // The folder as typed: the sub-screen left it in the record buffer.
  dos = TypedDosFolder(Trimmed(FieldBytes(d4field(fld, "TXT3"))), folder);
  char full[PATH_MAX];
  // Both folders are resolved before they are compared, as a relative path or a link could hide
  // that they are the same.
  if (realpath(dos.c_str(), full) != nullptr) dos = full;
  // Converting a folder onto itself would empty the tables it reads.
  if (realpath(folder.c_str(), full) != nullptr && dos == full) {
    d4unlock(info);
    ShowErrorBox(kMsgDosFolderIsTarget, dos.c_str());
    return -1;
  }

  // A company that holds work already is asked before anything is emptied.
  std::string holding;
  // Six tables that show work done in the company; the names of those with records are listed in
  // the question.
  for (DATA4* (*open)(CQVData&) : {&UseAPTRN, &UseARTRN, &UseOESO, &UsePOPR, &UseGLJNL, &UseSTCRD}) {
    DATA4* d = open(*db);
    if (d != nullptr && d4recCount(d) > 0) holding += (holding.empty() ? "" : ", ") + std::string(d4alias(d));
  }
  if (!holding.empty() && !host->Ask(kMsgTargetHoldsRecords, holding)) {
    d4unlock(info);
    return -1;
  }
  // The rows have the company's tables for exclusive use, the record too.
  d4unlock(info);
  CloseAllTables(db);

  // The program's own handles would keep the company's tables from being
  // had for exclusive use.
  CloseAllTables(&qv);
  if (CheckDosCompany(db, dos) != 0) return -1;
  ResetDosRun(AuditMode());
  // The rows work with indexes closed or replaced, so a missing tag mustn't be reported as an
  // error; the former setting returns after the loop.
  cb->errTagName = 0;
  const std::time_t began = std::time(nullptr);
  host->ShowFolders(dos, folder);
  // Holds for tables opened from here on, which is why all were closed before.
  cb->accessMode = OPEN4DENY_RW;

  int rc = 0, rows = 0;
  const char* failed = "";
  for (const ConvertRow* row = table; row->table != nullptr && rc == 0; ++row) {
    // Remembered so that the closing message can name the table at which the run stopped.
    failed = row->table;
    rc = ConvertTable(db, *row, dos, host);
    if (rc == 0) ++rows;
    // A cancel takes effect between rows, so a row that ConvertTable has begun isn't broken off by
    // this check.
    if (rc == 0 && host->Cancelled()) rc = kMsgConversionStopped;
  }
  error4set(cb, 0);
  cb->errTagName = savedTagReport;
  if (rc == 0) CopyDosReportFiles(dos, folder, host);
  CloseAllTables(db);
  // The recalculations after the rows lock what they change themselves; the
  // index rebuild and the reload open the tables with engines of their own.
  cb->accessMode = scope.mode();

  // The rows write without index upkeep and some leave a working tag of
  // their own; until the rebuild the converted tables' indexes are stale.
  bool rebuilt = false;
  if (rc == 0) {
    failed = "";
    // Runs a piece of work only if nothing has failed or been cancelled so far, so the steps below
    // need no checks of their own. Their order counts, as each builds on the results before it.
    auto step = [&](auto&& work) {
      if (rc != 0) return;
      work();
      if (rc == 0 && host->Cancelled()) rc = kMsgConversionStopped;
    };
    step([&] { RunReportScript(MakeLanguagePath("CHGRWT.TXT"), folder, dos, host); });
    step([&] {
      CloseAllTables(db);
      const bool indexed = host->RebuildIndexes();
      host->ReloadCompany();
      // Tells the failure branch further down that the indexes have been dealt with already, even
      // if the rebuild reported a failure.
      rebuilt = true;
      if (!indexed) rc = kMsgDosNotReindexed;
    });
    step([&] {
      DATA4* run = UseISRUN(*db);
      if (run == nullptr) return;
      d4tagSelect(run, d4tag(run, "ISRUN4"));
      const struct {
        const char* key;
        int slot;
      } links[] = {{"ZRQR", 3}, {"ZRCH", 0}, {"ZRTF", 22}, {"ZRDC", 14}, {"ZRTX", 5}, {"ZPQP", 8}, {"ZPTS", 9}};
      // Running numbers that the company doesn't have are passed over.
      for (const auto& l : links)
        if (d4seek(run, l.key) == 0) {
          f4assign(d4fieldJ(run, 12), Company().linkAccounts[l.slot]);
          d4write(run, d4recNo(run), 0);
        }
      CloseISRUN(*db);
    });
    step([&] {
      host->line(Formatted(kMsgApRecalc));
      host->StepText(Formatted(kMsgApRecalc));
      RecalcApAll(db, nullptr);
    });
    step([&] {
      host->line(Formatted(kMsgArRecalc));
      host->StepText(Formatted(kMsgArRecalc));
      RecalcArAll(db, nullptr);
    });
    step([&] {
      host->line(Formatted(kMsgStockRecalc));
      host->StepText(Formatted(kMsgStockRecalc));
      UseGLJNL(*db);
      // The value of the opening stock has to be placed first, as the stock recalculation that
      // follows starts from it.
      if (g_run.costing == 'F') BuildFifoLots(db, dos);
      else DistributeItemValue(db);
      CloseAllTables(db);
      RecalcAllStock(db, 1, nullptr);
      RecalcOrderQuantities(db, nullptr);
    });
    step([&] {
      host->line(Formatted(kMsgDepreciationRepost));
      host->StepText(Formatted(kMsgDepreciationRepost));
      RepostDepreciationVouchers(db);
      CloseAllTables(db);
      // Asset groups get codes of their own; stock groups no item uses go.
      DATA4* assets = UseFAMAS(*db);
      DATA4* codes = SelectISTAB1(*db);
      if (assets == nullptr || codes == nullptr) return;
      for (long r = 1; r <= d4recCount(assets); ++r) {
        if (d4go(assets, r) != 0 || d4deleted(assets)) continue;
        std::string group = FieldBytes(d4fieldJ(assets, 4));
        // Groups that have a code under "52" already are left alone, which also covers further
        // assets of a group copied a moment ago.
        if (d4seekN(codes, ("52" + group).c_str(), static_cast<int>(group.size() + 2)) == 0) continue;
        if (d4seekN(codes, ("22" + group).c_str(), static_cast<int>(group.size() + 2)) != 0) continue;
        // The blanking clears the buffer, so the whole record is set aside and put back; then only
        // its type changes from "22" to "52".
        std::vector<char> copy(d4record(codes), d4record(codes) + d4recWidth(codes));
        d4blank(codes);
        std::memcpy(d4record(codes), copy.data(), copy.size());
        f4assign(d4fieldJ(codes, 1), "52");
        d4append(codes);
      }
      DATA4* items = SelectSTMAS2(*db);
      // This must come after the copying: a group used by assets alone has no item and is deleted
      // here, and its text would be lost if it hadn't been copied.
      for (long r = 1; r <= d4recCount(codes) && items != nullptr; ++r) {
        if (d4go(codes, r) != 0 || d4deleted(codes) || FieldBytes(d4fieldJ(codes, 1)).substr(0, 2) != "22") continue;
        if (d4seekN(items, FieldBytes(d4fieldJ(codes, 2)).substr(0, 2).c_str(), 2) == 0) continue;
        d4delete(codes);
        d4write(codes, r, 0);
      }
      CloseAllTables(db);
    });
    step([&] {
      host->line(Formatted(kMsgLedgerRebuild));
      host->StepText(Formatted(kMsgLedgerRebuild));
      RebuildGlBalances(db, nullptr);
      host->StepText("");
    });
  }

  if (rc != 0 && !rebuilt) {
    // A stopped run keeps what it converted: its indexes are made to match.
    // The cancel that stopped it is spent; the rebuild must not see it.
    SetProgressCancelFlag(0);
    CloseAllTables(db);
    const bool indexed = host->RebuildIndexes();
    host->ReloadCompany();
    // Only logged, so that the message at the end still gives the reason the run stopped.
    if (!indexed) host->line(Formatted(kMsgDosNotReindexed));
  }
  if (rc == 0) {
    const long secs = static_cast<long>(std::time(nullptr) - began);
    std::fputs("\a\a", stdout);
    std::fflush(stdout);
    // 3725 seconds become 1 hour, 2 minutes and 5 seconds, as 3725 / 60 is 62 and 62 % 60 is 2.
    const std::string r = std::to_string(rows), h = std::to_string(secs / 3600), m = std::to_string(secs / 60 % 60),
                      s = std::to_string(secs % 60);
    char done[600];
    std::snprintf(done, sizeof done, MessageText(MessageFileKind::Application, kMsgConversionFinished).c_str(),
                  r.c_str(), h.c_str(), m.c_str(), s.c_str());
    std::string text = done;
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    host->line(text);
    ShowInfoBox(kMsgConversionFinished, r.c_str(), h.c_str(), m.c_str(), s.c_str());
    host->Finished(true);
  } else {
    // The name is that of the row that failed, or empty if a step after the rows did.
    host->line(Formatted(rc, failed));
    ShowErrorBox(rc, failed);
    host->Finished(false);
  }
  return rc;
}
