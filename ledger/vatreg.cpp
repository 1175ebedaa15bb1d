/*
 * Supplies the checks behind the VAT entry and scope forms, plus the renumbering and the record
 * filter of the register. The forms reach the checks by name through the two tables at the end; a
 * check reads the typed text from its call, may write to the current ISVAT or ISFLD buffer, and
 * answers with its result. RenumberVatEntries walks one month and writes running numbers in a
 * single write scope. KeepVatEntry judges the current record against a scope and notes there when
 * a late entry was passed over, which lets the caller offer a late run.
 */
#include "ledger/vatreg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/dates.h"
#include "data/qvdata.h"
#include "data/tableplace.h"
#include "data/writescope.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_isfld.h"
#include "qvtable_isvat.h"
namespace {

// The last name the name field accepted, kept while its dialog is open.
std::string g_acceptedName;

// A date as the user reads it: the year in the company's era.
std::string ShownDate(const std::string& date) {
  // The result has at least three characters, three blanks standing in for a date that formats
  // shorter, because InvoiceNumberCheck cuts off the first three.
  char out[48] = {};
  FormatDate(date.c_str(), out, EraDatePicture("DD/MM/YYYY").c_str());
  return std::string(out).size() >= 3 ? out : "   ";
}

// These helpers pass a missing form, table set or table on as null, so a callback needs one test;
// a non-null entry also proves that call.form is set.
CQVData* Db(CallbackCall& call) { return call.form != nullptr ? call.form->db : nullptr; }
ISVAT_FLD* Entry(CQVData* db) { return db != nullptr && db->ISVAT_data != nullptr ? GetFldISVAT(*db) : nullptr; }
ISFLD_FLD* Params(CQVData* db) { return db != nullptr && db->ISFLD_data != nullptr ? GetFldISFLD(*db) : nullptr; }
bool Adding(const CallbackCall& call) { return call.form != nullptr && call.form->mode == 1; }
bool Editing(const CallbackCall& call) { return call.form != nullptr && call.form->mode == 2; }
double CompanyVatRate() { return std::atof(Company().vatRateText); }

// "w_flag": '*' a cancelled document, '-' a kind-5 document.
int FlagText(CallbackCall& call) {
  CQVData* db = Db(call);
  ISVAT_FLD* v = Entry(db);
  ISFLD_FLD* p = Params(db);
  if (v == nullptr || p == nullptr) return 1;
  char flag = ' ';
  // Cancellation is tested first, so a cancelled kind-5 document shows the asterisk.
  if (FieldBytes(v->docstat)[0] == 'C')
    flag = '*';
  else if (FieldBytes(v->rectyp)[0] == '5')
    flag = '-';
  SetFieldText(p->vatflag, std::string(1, flag));
  return 1;
}

// "v_vatdup": a second entry of the side and number needs confirmation.
int DocumentNumberCheck(CallbackCall& call) {
  CQVData* db = Db(call);
  ISVAT_FLD* v = Entry(db);
  if (v == nullptr || call.text == nullptr) return 1;
  // Padded to field width so that it compares equal to the stored number and fills the key.
  const std::string number = PadText(*call.text, 12);
  if (IsBlank(number)) return 0;
  // Leaving the entry's own number unchanged while editing is no duplicate.
  if (Editing(call) && number == FieldBytes(v->docnum)) return 1;
  const std::string side = FieldBytes(v->vattyp).substr(0, 1);
  const int duplicate =
      IsDuplicateKey(call.form, number.c_str(), 12, nullptr, GetTagISVAT(*db)->tag1, side.c_str(), 1, 0, Editing(call));
  if (duplicate == 1 && !AskMessageBox(kMsgVatDuplicateDocument)) return 0;
  return 1;
}

// "v_refdup": another entry of the side with the tax-invoice number needs
// confirmation, shown with that entry's month, dates and amounts.
int InvoiceNumberCheck(CallbackCall& call) {
  CQVData* db = Db(call);
  ISVAT_FLD* v = Entry(db);
  if (v == nullptr || call.text == nullptr) return 1;
  const std::string number = PadText(*call.text, 15);
  if (IsBlank(number)) return 1;
  if (Editing(call) && number == FieldBytes(v->refnum)) return 1;
  DATA4* t = db->ISVAT_data;
  std::string month, taxDate, docDate;
  double amounts[5] = {};
  bool found = false;
  {
    // The search moves the table off the entry on the form, so everything the question shows is
    // copied to locals before the block ends.
    TablePlace place(t);
    // Built before the seek, because v reads the current record and would show another entry's
    // side afterwards. One side character and 15 of the number make the 16 compared.
    const std::string key = FieldBytes(v->vattyp).substr(0, 1) + number;
    d4tagSelect(t, GetTagISVAT(*db)->tag5);
    for (int rc = d4seekN(t, key.c_str(), 16); rc == 0 && !d4eof(t); rc = d4skip(t, 1)) {
      if (FieldBytes(v->vattyp).substr(0, 1) + FieldBytes(v->refnum) != key) break;
      // When editing, the entry itself is found under its own key and must not count.
      if (d4deleted(t) || (Editing(call) && d4recNo(t) == place.rec())) continue;
      // Dropping the first three characters turns DD/MM/YYYY into MM/YYYY.
      month = ShownDate(FieldBytes(v->vatprd)).substr(3);
      taxDate = ShownDate(FieldBytes(v->vatdat));
      docDate = ShownDate(FieldBytes(v->docdat));
      FIELD4* f[5] = {v->amt01, v->vat01, v->amt02, v->vat02, v->deduct};
      for (int i = 0; i < 5; ++i) amounts[i] = f4double(f[i]);
      found = true;
      break;
    }
  }
  if (!found) return 1;
  return AskMessageBox(kMsgVatDuplicateInvoice, month.c_str(), taxDate.c_str(), docDate.c_str(), amounts[0],
                       amounts[1], amounts[2], amounts[3], amounts[4])
             ? 1
             : 0;
}

// "v_vatdat": the tax-invoice date; adding, the month and the document's
// date and (sales) number follow it.
int TaxInvoiceDateCheck(CallbackCall& call) {
  ISVAT_FLD* v = Entry(Db(call));
  if (call.text == nullptr) return 1;
  const std::string date = PadText(*call.text, 8);
  if (IsBlank(date)) return 0;
  if (v == nullptr) return 1;
  // Stored at once rather than when the form is saved, as the fields below are derived from it.
  SetFieldText(v->vatdat, date);
  const bool sales = FieldBytes(v->vattyp)[0] == 'S';
  if (Adding(call)) {
    // While adding, 20240315 sets the month to 20240301. A document date already entered stays,
    // and a sale takes the first 12 characters of its invoice number as document number.
    SetFieldText(v->vatprd, date.substr(0, 6) + "01");
    if (IsBlank(FieldBytes(v->docdat))) SetFieldText(v->docdat, date);
    if (sales) SetFieldText(v->docnum, FieldBytes(v->refnum).substr(0, 12));
  }
  // Reaches the case the block above leaves out: a sales entry added by hand, now being edited,
  // that has no document date yet.
  if (sales && FieldBytes(v->selfadd)[0] == 'Y' && IsBlank(FieldBytes(v->docdat))) SetFieldText(v->docdat, date);
  call.form->RequestRedisplay();
  return 1;
}

// Only warns: the typed VAT is accepted even when it differs from the rate's, for either pair of
// amounts.
int VatOn(CallbackCall& call, bool refundable) {
  ISVAT_FLD* v = Entry(Db(call));
  if (v == nullptr || call.text == nullptr) return 1;
  const double base = f4double(refundable ? v->amt01 : v->amt02);
  const double rate = CompanyVatRate();
  if (VatDiffers(std::atof(call.text->c_str()), base, rate)) ShowErrorBox(kMsgVatAmountDiffers, rate);
  return 1;
}
int VatAmountCheck(CallbackCall& call) { return VatOn(call, true); }
int NonRefundableVatCheck(CallbackCall& call) { return VatOn(call, false); }

// "f_selfadd": only entries added by hand.
int SelfAddedEnterable(CallbackCall& call) {
  ISVAT_FLD* v = Entry(Db(call));
  return v != nullptr && FieldBytes(v->selfadd)[0] == 'Y' ? 1 : 0;
}

// "v_vatprd", "v_taxprd": a month's first and last day into DATE1, DATE2.
int MonthCheck(CallbackCall& call) {
  // A blank month is accepted and leaves DATE1 and DATE2 as they were.
  if (call.text == nullptr || IsBlank(*call.text)) return 1;
  ISFLD_FLD* p = Params(Db(call));
  if (p == nullptr) return 1;
  char first[9] = {}, last[9] = {};
  // Only year and month count: 202402 gives 20240201 and 20240229.
  const std::string month = PadText(*call.text, 6).substr(0, 6);
  GetMonthBounds(month.c_str(), first, last);
  SetFieldText(p->date1, first);
  SetFieldText(p->date2, last);
  return 1;
}

// "v_descrp": the name, with title, tax number and branch after a ';'.
int NameCheck(CallbackCall& call) {
  if (call.text == nullptr || IsBlank(*call.text)) return 0;
  // The field's text is replaced by the bare name below, so checking it again finds the accepted
  // name and leaves the entry alone.
  if (*call.text == g_acceptedName) return 1;
  ISVAT_FLD* v = Entry(Db(call));
  const VatName n = SplitVatName(*call.text);
  if (v != nullptr) {
    // Without a semicolon, title, tax number and branch keep their values; with one, title and tax
    // number are overwritten even if nothing was typed for them.
    if (n.split) {
      SetFieldText(v->prenam, n.title);
      SetFieldText(v->taxid, n.taxId);
      if (n.hasBranch) f4assignDouble(v->orgnum, n.branch);
    }
    SetFieldText(v->descrp, n.name);
  }
  *call.text = n.name;
  g_acceptedName = n.name;
  if (call.form != nullptr) call.form->RequestRedisplay();
  return 1;
}

int VatLineAdd(CallbackCall&) { return 0; }
// Marks the entry as changed by hand; the fill functions for documents set this mark back to N.
int VatLineEdit(CallbackCall& call) {
  if (ISVAT_FLD* v = Entry(Db(call))) SetFieldText(v->selfedit, "Y");
  return 0;
}

}  // namespace

// "Name;Title 123 5" gives name, title, tax number 123 and branch 5. The words after the semicolon
// are parted by white space, so a title can't contain a blank, and missing words stay empty.
VatName SplitVatName(std::string_view typed) {
  VatName n;
  const size_t semi = typed.find(';');
  if (semi == std::string_view::npos) {
    n.name = std::string(typed);
    return n;
  }
  n.split = true;
  n.name = std::string(typed.substr(0, semi));
  std::istringstream words{std::string(typed.substr(semi + 1))};
  std::string branch;
  words >> n.title >> n.taxId >> branch;
  if (!branch.empty()) {
    // Text that doesn't start with a number becomes branch 0.
    n.hasBranch = true;
    n.branch = std::atoi(branch.c_str());
  }
  return n;
}

// A base of 1000 at rate 7 gives 70; the rate is in percent.
double ExpectedVat(double base, double rate) { return RoundedAmount(base * rate * 0.01); }

// Both sides pass through the same rounding, which is what makes the exact comparison of doubles
// usable.
bool VatDiffers(double typed, double base, double rate) { return RoundedAmount(typed) != ExpectedVat(base, rate); }

// The month overwrites the first three digits: 12 at width 8 in 202403 goes from 00000012 to
// 03/00012, leaving width less three digits for the number. A width under 3 or a short month gives
// the plain number.
std::string VatSequenceText(int n, int width, std::string_view month) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*d", width, n);
  std::string s(digits);
  if (s.size() >= 3 && month.size() >= 6) {
    s[0] = month[4];
    s[1] = month[5];
    s[2] = '/';
  }
  return s;
}

// Collects the records in the chosen order first and writes afterwards, so the writes can't
// disturb the walk. Returns how many were numbered, 0 if none matched, or -1 on failure.
int RenumberVatEntries(CQVData* db, char side, const std::string& month, bool byTaxDate,
                       const std::string& department) {
  if (IsBlank(month)) {
    ShowErrorBox(kMsgVatRenumberNoMonth);
    return -1;
  }
  if (db == nullptr || UseISVAT(*db) == nullptr) return -1;
  DATA4* t = db->ISVAT_data;
  ISVAT_FLD* v = GetFldISVAT(*db);
  // The caller's order is remembered and selected again after the commit, whether or not it
  // succeeded.
  TAG4* order = d4tagSelected(t);
  d4tagSelect(t, byTaxDate ? GetTagISVAT(*db)->tag4 : GetTagISVAT(*db)->tag2);
  std::vector<long> records;
  const std::string key = std::string(1, side) + month.substr(0, 6);
  for (int rc = d4seekN(t, key.c_str(), 7); rc == 0 && !d4eof(t); rc = d4skip(t, 1)) {
    // The entries are sorted by side and month, so the first one beyond either ends the walk.
    if (FieldBytes(v->vattyp)[0] != side || FieldBytes(v->vatprd).substr(0, 6) > month.substr(0, 6)) break;
    if (d4deleted(t) || FieldBytes(v->docnum)[0] == '*') continue;
    // A result of 0 means that the department matches the pattern.
    if (MatchCodePattern(PadText(department, 4).c_str(), FieldBytes(v->depcod).c_str()) != 0) continue;
    records.push_back(d4recNo(t));
  }
  const int width = f4len(v->vatseq);
  WriteScope save;
  int n = 0;
  for (long rec : records) {
    // One unreachable record fails the whole scope rather than leaving a gap in the numbers.
    if (d4go(t, rec) != 0) {
      save.Fail();
      break;
    }
    SetFieldText(v->vatseq, VatSequenceText(++n, width, month));
    if (save.Write(t, rec) != 0) break;
  }
  const int rc = save.Commit();
  d4tagSelect(t, order);
  return rc == 0 ? n : -1;
}

// Expects scope.month as six characters, 202403, or blank. A late run takes late entries only, a
// month run regular ones only, and a run without a month goes by tax date and takes both.
bool KeepVatEntry(CQVData* db, VatRegisterScope& scope) {
  ISVAT_FLD* v = Entry(db);
  if (v == nullptr || d4deleted(db->ISVAT_data)) return false;
  if (FieldBytes(v->vattyp)[0] != scope.side || FieldBytes(v->docnum)[0] == '*') return false;
  const bool late = FieldBytes(v->vatlate)[0] == 'Y';
  const std::string month = FieldBytes(v->vatprd).substr(0, 6);
  const bool withMonth = !IsBlank(scope.month);
  if (scope.lateMode) {
    if (!late) return false;
  } else if (withMonth) {
    if (late) {
      // Only a late entry of the month asked for raises the flag; it is still left out of this
      // run.
      if (month == scope.month) scope.lateFound = true;
      return false;
    }
  } else {
    // Dates as YYYYMMDD compare correctly as text. Both bounds are inclusive, and a blank one is
    // open.
    const std::string date = FieldBytes(v->vatdat);
    if ((!IsBlank(scope.from) && date < scope.from) || (!IsBlank(scope.to) && date > scope.to)) return false;
  }
  // This applies to late runs too; with a blank month they take late entries of every month.
  if (withMonth && month != scope.month) return false;
  return MatchCodePattern(PadText(scope.department, 4).c_str(), FieldBytes(v->depcod).c_str()) == 0;
}

// Both month names share one check, so either fills the same two dates. The null pair closes the
// table and must stay last.
const CallbackEntry kVatLineCallbacks[] = {
    {"w_flag", &FlagText},
    {"v_vatdup", &DocumentNumberCheck},
    {"v_refdup", &InvoiceNumberCheck},
    {"v_vatdat", &TaxInvoiceDateCheck},
    {"v_vatamt", &VatAmountCheck},
    {"v_vatamt2", &NonRefundableVatCheck},
    {"f_selfadd", &SelfAddedEnterable},
    {"v_vatprd", &MonthCheck},
    {"v_taxprd", &MonthCheck},
    {"v_descrp", &NameCheck},
    {"ivcvat_Add", &VatLineAdd},
    {"ivcvat_Edit", &VatLineEdit},
    {nullptr, nullptr},
};

// The scope form needs just the month check, which derives its date range.
const CallbackEntry kVatScopeCallbacks[] = {
    {"v_vatprd", &MonthCheck},
    {nullptr, nullptr},
};
