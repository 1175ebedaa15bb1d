/*
 * Supplies the functions that a report template can call by name, through the name table at the
 * end. Each receives the run object and the raw argument text; those that need a value let the run
 * evaluate that text as an expression. Results go back as a pointer to one shared string or one
 * shared number, so a caller must use a result before it asks for another. Range values come from
 * the ISFLD record of the run's table set, and document and account lookups seek in its tables
 * while holding the place they had. A value that cannot be found mostly prints as blank, zero or
 * N/A instead of stopping the report.
 */
#include "report/sharedcallbacks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/amountwords.h"
#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/dates.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/runno.h"
#include "data/tableplace.h"
#include "qvtable_glacc.h"
namespace {

// The no-break space of code page 874; cvt_blank turns it back into an ordinary blank.
constexpr char kNoBreakSpace = '\xA0';

// The results: valid until the next callback.
std::string g_text;
double g_number = 0;

// Takes its own copy, so callers may pass local buffers or the text of f4str, whose buffer
// CodeBase uses again on the next call.
const void* Text(std::string s) {
  g_text = std::move(s);
  return g_text.c_str();
}
const void* Number(double v) {
  g_number = v;
  return &g_number;
}

// Drops one blank at most and turns a null argument into an empty string.
std::string SkipLeadingBlank(const char* argument) {
  std::string a = argument != nullptr ? argument : "";
  if (!a.empty() && a[0] == ' ') a.erase(0, 1);
  return a;
}

// The argument's first part (to the first comma or blank) and the rest.
void SplitArgument(const char* argument, std::string* first, std::string* rest) {
  const std::string a = SkipLeadingBlank(argument);
  // The expression itself can hold neither comma nor blank, since the first of them ends it.
  // "NETAMT, 2" splits into "NETAMT" and "2"; without a separator the rest is empty.
  const size_t at = a.find_first_of(", ");
  *first = a.substr(0, at);
  *rest = at == std::string::npos ? std::string() : a.substr(at + 1);
  while (!rest->empty() && (rest->front() == ' ' || rest->front() == ',')) rest->erase(0, 1);
  *rest = TrimmedFieldText(*rest);
}

// Text is converted by atof, so text that does not start with a number counts as 0. On false, *out
// is left unchanged.
bool EvaluateNumber(CRwtReport* r, const std::string& expression, double* out) {
  const RwtValue* v = r->EvaluateExpression(expression.c_str());
  if (v == nullptr) return false;
  *out = v->type == 'n' ? v->number : std::atof(v->text.c_str());
  return true;
}

bool EvaluateText(CRwtReport* r, const std::string& expression, std::string* out) {
  const RwtValue* v = r->EvaluateExpression(expression.c_str());
  if (v == nullptr) return false;
  if (v->type == 'n') {
    char buf[64];
    // %g keeps six significant digits and drops trailing zeros: 12.50 becomes "12.5".
    std::snprintf(buf, sizeof buf, "%g", v->number);
    *out = buf;
  } else if (v->type == 'L') {
    *out = v->logical ? "T" : "F";
  } else {
    *out = v->text;
  }
  return true;
}

// Callers treat any language other than 'E' as Thai.
bool English() { return SessionLanguage() == 'E'; }

// Each character (at most 30) followed by a no-break space.
std::string SpacedOut(const std::string& s) {
  // The last character gets its space as well: "123" becomes six bytes. Input beyond 30 characters
  // is dropped.
  std::string out;
  for (size_t i = 0; i < s.size() && i < 30; ++i) {
    out += s[i];
    out += kNoBreakSpace;
  }
  return out;
}

// The buffer lives only during this call, so the words are returned as a string of their own.
std::string Words(double amount, const char* unit, const char* cents) {
  char out[kAmountWordsSize];
  return TrimmedFieldText(FormatAmountWords(out, amount, unit, cents));
}

std::string BahtWords(double amount) {
  char out[kAmountWordsSize];
  return FormatBahtText(out, amount);
}

std::string Framed(const std::string& words) { return "(" + words + ")."; }

// --- Amounts ----------------------------------------------------------------

const void* n_round(CRwtReport* r, const char* arg) {
  std::string expression, places;
  SplitArgument(arg, &expression, &places);
  int d = places.empty() ? 2 : std::atoi(places.c_str());
  // The ten decimals printed below leave room for the digit after the last one kept; a number of
  // places outside 0 to 4 falls back to 2.
  if (d < 0 || d > 4) d = 2;
  double v = 0;
  if (!EvaluateNumber(r, expression, &v)) return Number(0);
  char text[64];
  std::snprintf(text, sizeof text, "%23.10f", v);
  const char* point = std::strchr(text, '.');
  // Rounds half away from zero by looking at the printed digits, not the binary value. 1.005 is
  // stored slightly below its half, but prints as 1.0050000000; with two places the first dropped
  // digit is 5, so 0.005 is added and the result is 1.01. For a negative value the half is
  // subtracted.
  if (point != nullptr && point[d + 1] >= '5') {
    const double half = 0.5 * std::pow(10.0, -d);
    v += v >= 0 ? half : -half;
    std::snprintf(text, sizeof text, "%23.10f", v);
    point = std::strchr(text, '.');
  }
  // Cuts instead of printing with fewer decimals, which would round a second time. With 0 places
  // the text ends at the point, "3.", which atof still reads as 3.
  std::string cut(text, point != nullptr ? static_cast<size_t>(point - text) + 1 + static_cast<size_t>(d)
                                         : std::strlen(text));
  return Number(std::atof(cut.c_str()));
}

const void* t_baht(CRwtReport* r, const char* arg) {
  double v = 0;
  if (!EvaluateNumber(r, SkipLeadingBlank(arg), &v)) return Text("");
  return Text(Framed(BahtWords(v)));
}
const void* tx_baht(CRwtReport* r, const char* arg) {
  double v = 0;
  if (!EvaluateNumber(r, SkipLeadingBlank(arg), &v)) return Text("");
  return Text(BahtWords(v));
}
const void* e_baht(CRwtReport* r, const char* arg) {
  double v = 0;
  if (!EvaluateNumber(r, SkipLeadingBlank(arg), &v)) return Text("");
  return Text(Framed(Words(v, "BAHT", "STANG")));
}
const void* ex_baht(CRwtReport* r, const char* arg) {
  double v = 0;
  if (!EvaluateNumber(r, SkipLeadingBlank(arg), &v)) return Text("");
  return Text(Words(v, "BAHT", "STANG"));
}
// The second part of the argument replaces the currency prefix, for example "NETAMT, EUR:". The
// prefix stays outside the brackets when the words are framed, and cents are worded with "/100" in
// place of a unit name.
const void* DollarWords(CRwtReport* r, const char* arg, bool framed) {
  std::string expression, prefix;
  SplitArgument(arg, &expression, &prefix);
  if (prefix.empty()) prefix = "US$:";
  double v = 0;
  if (!EvaluateNumber(r, expression, &v)) return Text("");
  const std::string words = Words(v, "", "/100");
  return Text(prefix + (framed ? Framed(words) : words));
}
const void* d_baht(CRwtReport* r, const char* arg) { return DollarWords(r, arg, true); }
const void* dx_baht(CRwtReport* r, const char* arg) { return DollarWords(r, arg, false); }

// --- Company ----------------------------------------------------------------

const void* p_addr(CRwtReport*, const char*) {
  // Trailing blanks go first, then the first line is cut to 50 bytes, so that the second line
  // follows it directly after one no-break space.
  std::string first = TrimmedFieldText(Company().address1).substr(0, 50);
  return Text(first + kNoBreakSpace + Company().address2);
}
const void* p_addr1(CRwtReport*, const char*) { return Text(Company().address1); }
const void* p_addr2(CRwtReport*, const char*) { return Text(Company().address2); }
const void* p_telnum(CRwtReport*, const char*) { return Text(Company().telephone); }
const void* p_taxid(CRwtReport*, const char*) { return Text(Company().taxId); }
const void* p_taxid_x(CRwtReport*, const char*) { return Text(SpacedOut(Company().taxId)); }

const void* p_expandBlank(CRwtReport* r, const char* arg) {
  std::string expression, count;
  SplitArgument(arg, &expression, &count);
  int n = count.empty() ? 0 : std::atoi(count.c_str());
  // The upper limit equals that of SpacedOut. Without a count n is 0 and the result is empty.
  n = std::max(0, std::min(n, 30));
  std::string text;
  if (!EvaluateText(r, expression, &text)) return Text("");
  // Pads or cuts to exactly n characters, so the number of printed boxes does not depend on the
  // value: "AB" with 4 gives A, B and two blanks, each followed by its no-break space.
  text.resize(static_cast<size_t>(n), ' ');
  return Text(SpacedOut(text));
}

// The company's branch; with an argument, the branch number it gives (a
// document's party), blank when that is below 0 (no branch recorded).
const void* p_orgtxt(CRwtReport* r, const char* arg) {
  int branch = Company().branchNumber;
  const std::string expression = SkipLeadingBlank(arg != nullptr ? arg : "");
  if (!IsBlank(expression)) {
    double n = 0;
    if (!EvaluateNumber(r, expression, &n) || n < 0) return Text("");
    // Adding a half before the cut rounds to the nearest whole number, which is enough because
    // negative values have already returned.
    branch = static_cast<int>(n + 0.5);
  }
  char buf[64];
  // Branch 0 is the head office; other numbers are padded to five digits, so 3 prints as "Branch
  // No. 00003".
  if (branch == 0) return Text(English() ? " Head office" : QV_CP874("สำนักงานใหญ่"));
  if (English())
    std::snprintf(buf, sizeof buf, "Branch No. %.05d", branch);
  else
    std::snprintf(buf, sizeof buf, "%s%.05d", QV_CP874("สาขาที่."), branch);
  return Text(buf);
}
const void* p_orgnum(CRwtReport*, const char*) {
  // The head office, number 0, prints nothing here, whereas p_orgnum_00009 prints a 0 as "00000".
  if (Company().branchNumber < 1) return Text("");
  char buf[32];
  std::snprintf(buf, sizeof buf, "%05d", Company().branchNumber);
  return Text(buf);
}
const void* p_orgstr(CRwtReport*, const char*) { return Text(Company().branchText); }
const void* p_orgnum_00009(CRwtReport* r, const char* arg) {
  const std::string expression = SkipLeadingBlank(arg);
  const RwtValue* v = r->EvaluateExpression(expression.c_str());
  // Unlike the other callbacks, this one tells the user when its argument cannot be evaluated,
  // quoting the call as it stands in the template.
  if (v == nullptr) {
    const std::string what = "p_orgnum_00009( " + expression + " )";
    ShowMessage(kMsgError, 21, what.c_str());
    return Text("");
  }
  const double n = v->type == 'n' ? v->number : std::atof(v->text.c_str());
  char buf[64];
  std::snprintf(buf, sizeof buf, "%05.0f", n);
  return Text(buf);
}

// --- Session and run ----------------------------------------------------------

const void* p_userid(CRwtReport*, const char*) { return Text(TrimmedFieldText(SessionUserId())); }
const void* p_module(CRwtReport* r, const char*) {
  const CQVData* db = r->TableSet();
  return Text(db != nullptr && db->moduleCode != nullptr ? db->moduleCode : "");
}
const void* d_prndat(CRwtReport* r, const char*) { return Text(r->GetRunDate() != nullptr ? r->GetRunDate() : ""); }
const void* s_prntim(CRwtReport* r, const char*) {
  // Keeps hours and minutes when the time is written as HH:MM:SS.
  return Text(std::string(r->GetRunTime() != nullptr ? r->GetRunTime() : "").substr(0, 5));
}

// Counts the present printing in: a stored 2 gives 3. The field itself is not changed here, and an
// owner table without PRNCNT gives 0.
const void* n_prncnt(CRwtReport* r, const char*) {
  FIELD4* count = FieldNamed(r->GetOwnerTable(), "PRNCNT");
  return Number(count != nullptr ? f4double(count) + 1 : 0);
}

// Finds a table only if it is already open under this alias; it does not open one.
DATA4* TableOf(CRwtReport* r, const char* alias) {
  CQVData* db = r->TableSet();
  return db != nullptr ? code4data(&db->cb4, alias) : nullptr;
}

const void* AccountName(CRwtReport* r, const char* arg, const char* field) {
  std::string value;
  if (!EvaluateText(r, SkipLeadingBlank(arg), &value)) return Text("");
  DATA4* accounts = TableOf(r, "GLACC");
  // The template may not use GLACC itself, so it is opened on first need.
  if (accounts == nullptr && r->TableSet() != nullptr) accounts = UseGLACC(*r->TableSet());
  if (accounts == nullptr) return Text("");
  // Must come before the tag change and the seek, so that the place it holds is the one the report
  // was using.
  TablePlace keep(accounts, TablePlace::kPosition);
  d4tagSelect(accounts, d4tagDefault(accounts));
  // CodeBase accepts a key shorter than the tag as a partial match. Filling up to 15 characters
  // keeps account "11" from finding "1101".
  value.resize(15, ' ');
  if (d4seek(accounts, value.c_str()) != 0) return Text("");
  FIELD4* name = FieldNamed(accounts, field);
  return Text(name != nullptr ? f4str(name) : "");
}
const void* p_accnam(CRwtReport* r, const char* arg) { return AccountName(r, arg, "ACCNAM"); }
const void* p_accnam2(CRwtReport* r, const char* arg) { return AccountName(r, arg, "ACCNAM2"); }

// Looks in the scope record; null when there is no table set or no such field, and callers choose
// their own substitute.
FIELD4* ParameterField(CRwtReport* r, const char* name) {
  CQVData* db = r->TableSet();
  return db != nullptr ? FieldNamed(db->ISFLD_data, name) : nullptr;
}

const void* p_month(CRwtReport* r, const char* arg) {
  double value = 0;
  if (!EvaluateNumber(r, SkipLeadingBlank(arg), &value)) return Text("N/A");
  int n = static_cast<int>(value);
  // A positive argument is a period number; zero or below counts back from ASPERIOD. With ASPERIOD
  // 2, an argument of 0 gives period 2, and -3 gives -1, which becomes 11 after adding 12. The
  // year is wrapped once only.
  if (n <= 0) {
    FIELD4* asOf = ParameterField(r, "ASPERIOD");
    const int base = asOf != nullptr ? f4int(asOf) : 0;
    n = base + n;
    if (n < 1) n += 12;
  }
  char start[9] = {};
  if (GetPeriodDates(n, start, nullptr) != 0) return Text("N/A");
  // The month comes from the period's first day, written YYYYMMDD, not from the period number: if
  // period 1 starts on 1 April, it prints as April. An unfilled date yields a number below 1 and
  // so N/A.
  const int month = (start[4] - '0') * 10 + (start[5] - '0');
  if (month < 1 || month > 12) return Text("N/A");
  if (English()) return Text(std::string(kEnglishMonthNames[month - 1]).substr(0, 3));
  return Text(kThaiMonthAbbrevs[month - 1]);
}

std::string EngineDatePicture(CRwtReport* r) {
  CQVData* db = r->TableSet();
  // Follows the date format set on the table set's CodeBase object, so dates look the same as
  // elsewhere in that set.
  return db != nullptr ? code4dateFormat(&db->cb4) : "DD/MM/YY";
}

std::string FormattedDate(CRwtReport* r, const std::string& date, const std::string& picture) {
  // A blank date stays empty, so the picture's separators are not printed on their own.
  if (TrimmedFieldText(date).empty()) return "";
  char out[64];
  FormatDate(date.c_str(), out, picture.c_str());
  return out;
}

const void* format_date(CRwtReport* r, const char* arg) {
  std::string expression, picture;
  SplitArgument(arg, &expression, &picture);
  std::string date;
  if (!EvaluateText(r, expression, &date)) return Text("");
  // The picture is all that follows the first separator: "DOCDAT, DD/MM/YYYY" prints the full
  // year, "DOCDAT" alone uses the engine's picture.
  return Text(FormattedDate(r, date, picture.empty() ? EngineDatePicture(r) : picture));
}

const void* cvt_blank(CRwtReport* r, const char* arg) {
  std::string text;
  if (!EvaluateText(r, SkipLeadingBlank(arg), &text)) return Text("");
  for (char& c : text)
    if (c == kNoBreakSpace) c = ' ';
  return Text(text);
}

// --- Range values ---------------------------------------------------------------

template <const char* Field>
const void* RangeText(CRwtReport* r, const char*) {
  FIELD4* f = ParameterField(r, Field);
  return Text(f != nullptr ? f4str(f) : "");
}

// A string literal cannot be a template argument, so the macro gives each callback a named array
// for its field name and a function with the signature the name table needs.
#define QV_RANGE(fn, field)            \
  constexpr char k_##fn[] = field;     \
  const void* fn(CRwtReport* r, const char* a) { return RangeText<k_##fn>(r, a); }

// These return the field's text as stored. Date1 therefore gives a date field as YYYYMMDD, while
// Date1n below puts it through the date picture. Some fields have two names, such as AsDate and
// date_as, so both have to be kept for templates that use either.
QV_RANGE(Stk1, "STKCOD1") QV_RANGE(Stk2, "STKCOD2") QV_RANGE(Cus1, "CUSCOD1") QV_RANGE(Cus2, "CUSCOD2")
QV_RANGE(Sup1, "SUPCOD1") QV_RANGE(Sup2, "SUPCOD2") QV_RANGE(Slm1, "SLMCOD1") QV_RANGE(Slm2, "SLMCOD2")
QV_RANGE(Doc1, "DOCNUM1") QV_RANGE(Doc2, "DOCNUM2") QV_RANGE(Date1, "DATE1") QV_RANGE(Date2, "DATE2")
QV_RANGE(dQTDate1, "QTDATE1") QV_RANGE(dQTDate2, "QTDATE2") QV_RANGE(Acc1, "ACCNUM1") QV_RANGE(Acc2, "ACCNUM2")
QV_RANGE(Area1, "AREACOD1") QV_RANGE(Area2, "AREACOD2") QV_RANGE(Loc1, "LOCCOD1") QV_RANGE(Loc2, "LOCCOD2")
QV_RANGE(Fas1, "FASCOD1") QV_RANGE(Fas2, "FASCOD2") QV_RANGE(Chq1, "CHQNUM1") QV_RANGE(Chq2, "CHQNUM2")
QV_RANGE(StkGrp1, "STKGRP1") QV_RANGE(StkGrp2, "STKGRP2") QV_RANGE(AccCod1, "ACCCOD1") QV_RANGE(AccCod2, "ACCCOD2")
QV_RANGE(Bank1, "BNKACC1") QV_RANGE(Bank2, "BNKACC2") QV_RANGE(FasGrp1, "FASGRP1") QV_RANGE(FasGrp2, "FASGRP2")
QV_RANGE(QTStat1, "QTSTAT1") QV_RANGE(QTStat2, "QTSTAT2") QV_RANGE(AsDate, "ASDATE") QV_RANGE(date_as, "ASDATE")
QV_RANGE(CusTyp1, "CUSTYP1") QV_RANGE(CusTyp2, "CUSTYP2") QV_RANGE(SlmTyp1, "SLMTYP1") QV_RANGE(SlmTyp2, "SLMTYP2")
QV_RANGE(SOCancel1, "SOCANCEL1") QV_RANGE(SOCancel2, "SOCANCEL2") QV_RANGE(SupTyp1, "SUPTYP1")
QV_RANGE(SupTyp2, "SUPTYP2") QV_RANGE(POCancel1, "POCANCEL1") QV_RANGE(POCancel2, "POCANCEL2")
QV_RANGE(ChqStat1, "CHQSTAT1") QV_RANGE(ChqStat2, "CHQSTAT2") QV_RANGE(AsPeriod, "ASPERIOD") QV_RANGE(Dep1, "DEP1")
QV_RANGE(Dep2, "DEP1") QV_RANGE(Book1, "BOOK1") QV_RANGE(Book2, "BOOK2") QV_RANGE(AgeDate, "AGEDATE")
QV_RANGE(date_age, "AGEDATE") QV_RANGE(dPosDat1, "POSDAT1") QV_RANGE(dPosDat2, "POSDAT2")

#undef QV_RANGE

const void* DateN(CRwtReport* r, const char* field) {
  FIELD4* f = ParameterField(r, field);
  return Text(f != nullptr ? FormattedDate(r, f4str(f), EngineDatePicture(r)) : "");
}
const void* Date1n(CRwtReport* r, const char*) { return DateN(r, "DATE1"); }
const void* Date2n(CRwtReport* r, const char*) { return DateN(r, "DATE2"); }

const void* PeriodN(CRwtReport* r, const char* field) {
  FIELD4* f = ParameterField(r, field);
  char buf[16];
  // Two places wide, so period 3 prints with a leading blank and lines up with 12; a missing field
  // prints as 0.
  std::snprintf(buf, sizeof buf, "%2d", f != nullptr ? f4int(f) : 0);
  return Text(buf);
}
const void* Period1(CRwtReport* r, const char*) { return PeriodN(r, "PERIOD1"); }
const void* Period2(CRwtReport* r, const char*) { return PeriodN(r, "PERIOD2"); }

const void* BookName(CRwtReport* r, const char* field) {
  FIELD4* f = ParameterField(r, field);
  CQVData* db = r->TableSet();
  if (f == nullptr || db == nullptr) return Text("");
  // Not found leaves the record blank: the description is then blanks.
  SeekBookRunningNumber(db, "GL", f4str(f));
  // Tested after the seek, because that call works on this table. The field is then taken by
  // position, counted from 1, so a change in the column order of ISRUN would change what prints.
  if (db->ISRUN_data == nullptr) return Text("");
  // The book's description: the fourth field of its running-number record.
  return Text(f4str(d4fieldJ(db->ISRUN_data, 4)));
}
const void* Book1s(CRwtReport* r, const char*) { return BookName(r, "BOOK1"); }
const void* Book2s(CRwtReport* r, const char*) { return BookName(r, "BOOK2"); }

// --- Documents of receipt and payment lines ---------------------------------------

bool DocumentField(CRwtReport* report, const char* alias, const std::string& key, const char* fieldName,
                   DocumentFieldValue* out) {
  // False means only that the table is not open or has no such field, and *out is then untouched.
  // A key that is not found still returns true, with blank values, so callers cannot tell it from
  // an empty field.
  DATA4* docs = TableOf(report, alias);
  FIELD4* field = FieldNamed(docs, fieldName);
  if (docs == nullptr || field == nullptr) return false;
  // The report may be reading this very table, so its place is held before the tag and the record
  // change.
  TablePlace keep(docs, TablePlace::kPosition);
  d4tagSelect(docs, d4tagDefault(docs));
  // Set before the seek, so it is right for a missing document too.
  out->isNumber = f4type(field) == 'N' || f4type(field) == 'F' || f4type(field) == 'B';
  if (d4seek(docs, key.c_str()) != 0) {
    // Blanks in the field's own width keep the column layout, and let callers look at the first
    // character.
    out->text.assign(static_cast<size_t>(f4len(field)), ' ');
    out->number = 0;
    return true;
  }
  if (f4type(field) == 'D')
    out->text = FormattedDate(report, f4str(field), EngineDatePicture(report));
  else
    out->text = f4str(field);
  out->number = out->isNumber ? f4double(field) : 0;
  return true;
}

std::string FieldText(CRwtReport* r, const char* alias, const char* field) {
  FIELD4* f = FieldNamed(TableOf(r, alias), field);
  return f != nullptr ? f4str(f) : "";
}

const void* DocText(CRwtReport* r, const char* docAlias, const std::string& key, const char* field) {
  DocumentFieldValue v;
  if (!DocumentField(r, docAlias, key, field, &v)) return Text("");
  return Text(v.text);
}
const void* DocNumber(CRwtReport* r, const char* docAlias, const std::string& key, const char* field) {
  DocumentFieldValue v;
  if (!DocumentField(r, docAlias, key, field, &v)) return Number(0);
  // A character field is converted, so "0012" gives 12 and the blanks of a missing document give
  // 0.
  return Number(v.isNumber ? v.number : std::atof(v.text.c_str()));
}
std::string FieldArgument(const char* arg) { return TrimmedFieldText(SkipLeadingBlank(arg)); }

// Receivables: the settled document (ARRCPIT DOCNUM) and the paying one (RCPNUM).
std::string Settled(CRwtReport* r) { return FieldText(r, "ARRCPIT", "DOCNUM"); }
std::string Paying(CRwtReport* r) { return FieldText(r, "ARRCPIT", "RCPNUM"); }
// The key comes from the table that is searched: SONUM of the current ARTRN record leads to
// another seek in ARTRN. FieldText returns a copy, so the key survives the move to the other
// record.
const void* get_ivcdat(CRwtReport* r, const char*) { return DocText(r, "ARTRN", FieldText(r, "ARTRN", "SONUM"), "DOCDAT"); }
const void* arrcpit_get_ivcdat(CRwtReport* r, const char*) { return DocText(r, "ARTRN", Settled(r), "DOCDAT"); }
const void* arrcpit_get_duedat(CRwtReport* r, const char*) { return DocText(r, "ARTRN", Settled(r), "DUEDAT"); }
const void* arrcpit_get_sonum(CRwtReport* r, const char*) { return DocText(r, "ARTRN", Settled(r), "SONUM"); }
const void* arrcpit_get_youref(CRwtReport* r, const char*) { return DocText(r, "ARTRN", Settled(r), "YOUREF"); }
const void* arrcpit_get_iv_data(CRwtReport* r, const char* a) {
  // The temporary string from FieldArgument lives until the end of the whole expression, so the
  // pointer is good throughout the lookup.
  return DocText(r, "ARTRN", Settled(r), FieldArgument(a).c_str());
}
const void* n_arrcpit_get_iv_data(CRwtReport* r, const char* a) {
  return DocNumber(r, "ARTRN", Settled(r), FieldArgument(a).c_str());
}
const void* arrcpit_get_re_data(CRwtReport* r, const char* a) {
  return DocText(r, "ARTRN", Paying(r), FieldArgument(a).c_str());
}
const void* n_arrcpit_get_re_data(CRwtReport* r, const char* a) {
  return DocNumber(r, "ARTRN", Paying(r), FieldArgument(a).c_str());
}

// Payables: the same over APRCPIT and APTRN.
std::string Paid(CRwtReport* r) { return FieldText(r, "APRCPIT", "DOCNUM"); }
std::string PayingAp(CRwtReport* r) { return FieldText(r, "APRCPIT", "RCPNUM"); }
// As with get_ivcdat, the key, here PONUM, is read from the searched table itself before the seek.
const void* get_rcvdat(CRwtReport* r, const char*) { return DocText(r, "APTRN", FieldText(r, "APTRN", "PONUM"), "DOCDAT"); }
const void* aprcpit_get_rcvdat(CRwtReport* r, const char*) { return DocText(r, "APTRN", Paid(r), "DOCDAT"); }
const void* aprcpit_get_refnum(CRwtReport* r, const char*) { return DocText(r, "APTRN", Paid(r), "REFNUM"); }
const void* aprcpit_get_youref(CRwtReport* r, const char*) { return DocText(r, "APTRN", Paid(r), "YOUREF"); }
const void* aprcpit_get_rr_data(CRwtReport* r, const char* a) {
  return DocText(r, "APTRN", Paid(r), FieldArgument(a).c_str());
}
const void* n_aprcpit_get_rr_data(CRwtReport* r, const char* a) {
  return DocNumber(r, "APTRN", Paid(r), FieldArgument(a).c_str());
}
const void* aprcpit_get_ps_data(CRwtReport* r, const char* a) {
  return DocText(r, "APTRN", PayingAp(r), FieldArgument(a).c_str());
}
const void* n_aprcpit_get_ps_data(CRwtReport* r, const char* a) {
  return DocNumber(r, "APTRN", PayingAp(r), FieldArgument(a).c_str());
}

// ' ' for a line of type '0'; '?' when the amount applied differs from the
// document's; '!' when the document is still open ('N'); else ' '.
const void* CompletenessMark(CRwtReport* r, const char* lineAlias, const char* docAlias) {
  DATA4* lines = TableOf(r, lineAlias);
  FIELD4* type = FieldNamed(lines, "RECTYP");
  FIELD4* applied = FieldNamed(lines, "PAYAMT");
  // Without the line's table or fields there is nothing to compare, and the mark is blank as well.
  if (type == nullptr || applied == nullptr || f4str(type)[0] == '0') return Text(" ");
  DocumentFieldValue amount, status;
  // A document that is not found compares as amount 0 with a blank status, so a line with a
  // payment gets '?'.
  const std::string key = FieldText(r, lineAlias, "DOCNUM");
  if (!DocumentField(r, docAlias, key, "NETAMT", &amount) || !DocumentField(r, docAlias, key, "CMPLAPP", &status))
    return Text(" ");
  // The amount is tested before the status: 500 applied to a document of 800 gives '?' even when
  // its status is 'N'. Only when 800 meets 800 does the 'N' show as '!'.
  if (CompareAmounts(f4double(applied), amount.number) != 0) return Text("?");
  return Text(status.text[0] == 'N' ? "!" : " ");
}
const void* arrcpit_chk_cmplapp(CRwtReport* r, const char*) { return CompletenessMark(r, "ARRCPIT", "ARTRN"); }
const void* aprcpit_chk_cmplapp(CRwtReport* r, const char*) { return CompletenessMark(r, "APRCPIT", "APTRN"); }

}  // namespace

// Opens the lookup to callbacks defined elsewhere, with the same results for a missing key or
// field.
bool GetArTrnField(CRwtReport* report, const std::string& key, const char* fieldName, DocumentFieldValue* out) {
  return DocumentField(report, "ARTRN", key, fieldName, out);
}
bool GetApTrnField(CRwtReport* report, const std::string& key, const char* fieldName, DocumentFieldValue* out) {
  return DocumentField(report, "APTRN", key, fieldName, out);
}

// The name is made from the function's own identifier, so renaming a function also changes the
// name by which templates reach it.
#define QV_ENTRY(fn) {#fn, &fn}

// A callback is reachable by name only through its entry here. New entries go before the null
// pair, which marks the end of the table.
const RwtCallback kSharedReportCallbacks[] = {
    QV_ENTRY(n_round), QV_ENTRY(t_baht), QV_ENTRY(tx_baht), QV_ENTRY(e_baht), QV_ENTRY(ex_baht),
    QV_ENTRY(d_baht), QV_ENTRY(dx_baht), QV_ENTRY(p_addr), QV_ENTRY(p_addr1), QV_ENTRY(p_addr2),
    QV_ENTRY(p_telnum), QV_ENTRY(p_taxid), QV_ENTRY(p_taxid_x), QV_ENTRY(p_expandBlank), QV_ENTRY(p_orgtxt),
    QV_ENTRY(p_orgnum), QV_ENTRY(p_orgstr), QV_ENTRY(p_orgnum_00009), QV_ENTRY(p_userid), QV_ENTRY(p_module),
    QV_ENTRY(d_prndat), QV_ENTRY(s_prntim), QV_ENTRY(n_prncnt), QV_ENTRY(p_accnam), QV_ENTRY(p_accnam2),
    QV_ENTRY(p_month), QV_ENTRY(format_date), QV_ENTRY(cvt_blank),
    QV_ENTRY(Stk1), QV_ENTRY(Stk2), QV_ENTRY(Cus1), QV_ENTRY(Cus2), QV_ENTRY(Sup1), QV_ENTRY(Sup2),
    QV_ENTRY(Slm1), QV_ENTRY(Slm2), QV_ENTRY(Doc1), QV_ENTRY(Doc2), QV_ENTRY(Date1), QV_ENTRY(Date2),
    QV_ENTRY(dQTDate1), QV_ENTRY(dQTDate2), QV_ENTRY(Acc1), QV_ENTRY(Acc2), QV_ENTRY(Area1), QV_ENTRY(Area2),
    QV_ENTRY(Loc1), QV_ENTRY(Loc2), QV_ENTRY(Fas1), QV_ENTRY(Fas2), QV_ENTRY(Chq1), QV_ENTRY(Chq2),
    QV_ENTRY(StkGrp1), QV_ENTRY(StkGrp2), QV_ENTRY(AccCod1), QV_ENTRY(AccCod2), QV_ENTRY(Bank1), QV_ENTRY(Bank2),
    QV_ENTRY(FasGrp1), QV_ENTRY(FasGrp2), QV_ENTRY(QTStat1), QV_ENTRY(QTStat2), QV_ENTRY(AsDate),
    QV_ENTRY(date_as), QV_ENTRY(CusTyp1), QV_ENTRY(CusTyp2), QV_ENTRY(SlmTyp1), QV_ENTRY(SlmTyp2),
    QV_ENTRY(SOCancel1), QV_ENTRY(SOCancel2), QV_ENTRY(SupTyp1), QV_ENTRY(SupTyp2), QV_ENTRY(POCancel1),
    QV_ENTRY(POCancel2), QV_ENTRY(ChqStat1), QV_ENTRY(ChqStat2), QV_ENTRY(AsPeriod), QV_ENTRY(Dep1),
    QV_ENTRY(Dep2), QV_ENTRY(Book1), QV_ENTRY(Book2), QV_ENTRY(AgeDate), QV_ENTRY(date_age),
    QV_ENTRY(dPosDat1), QV_ENTRY(dPosDat2), QV_ENTRY(Date1n), QV_ENTRY(Date2n), QV_ENTRY(Period1),
    QV_ENTRY(Period2), QV_ENTRY(Book1s), QV_ENTRY(Book2s),
    QV_ENTRY(get_ivcdat), QV_ENTRY(arrcpit_get_ivcdat), QV_ENTRY(arrcpit_get_duedat), QV_ENTRY(arrcpit_get_sonum),
    QV_ENTRY(arrcpit_get_youref), QV_ENTRY(arrcpit_get_iv_data), QV_ENTRY(n_arrcpit_get_iv_data),
    QV_ENTRY(arrcpit_get_re_data), QV_ENTRY(n_arrcpit_get_re_data), QV_ENTRY(get_rcvdat),
    QV_ENTRY(aprcpit_get_rcvdat), QV_ENTRY(aprcpit_get_refnum), QV_ENTRY(aprcpit_get_youref),
    QV_ENTRY(aprcpit_get_rr_data), QV_ENTRY(n_aprcpit_get_rr_data), QV_ENTRY(aprcpit_get_ps_data),
    QV_ENTRY(n_aprcpit_get_ps_data), QV_ENTRY(arrcpit_chk_cmplapp), QV_ENTRY(aprcpit_chk_cmplapp),
    {nullptr, nullptr}};

#undef QV_ENTRY
