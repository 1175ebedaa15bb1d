/*
 * Fills, computes, filters, deletes and stamps withholding-tax slips in the current ISTAX record.
 * A slip starts from a payables, bank, voucher or sales document, or is prepared for editing; the
 * dialog's callbacks then change its fields and call ComputeWithholdingTax. That reads the amount
 * before tax from ISFLD AMT1 and writes the amount paid and the tax back to the slip. The payee
 * and description last accepted live in variables of this file, shared by whichever slip dialog is
 * open, so a start or prepare function must run before the callbacks do. The code works on the
 * records the db already stands on, so callers position the source document first.
 */
#include "ledger/wht.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istax.h"
namespace {

// The payee and description of the slip in the dialog, so that leaving a
// field unchanged does not fill the defaults again.
std::string g_payee;
std::string g_description;
// The remembered payee's defaults are on the slip: the check that runs again
// as the dialog closes must not put them back over what was typed since.
bool g_payeeDefaults = false;

// Null when the table is not open. The callbacks that find no slip then answer 1 and let the entry
// pass, while KeepWhtSlip drops the record.
ISTAX_FLD* SlipFields(CQVData* db) { return db != nullptr && db->ISTAX_data != nullptr ? GetFldISTAX(*db) : nullptr; }
ISFLD_FLD* Params(CQVData* db) { return db != nullptr && db->ISFLD_data != nullptr ? GetFldISFLD(*db) : nullptr; }

// Missing text, or text that does not start with a number, counts as 0.
double TypedNumber(const CallbackCall& call) { return call.text != nullptr ? std::atof(call.text->c_str()) : 0.0; }
char TypedChar(const CallbackCall& call) {
  return call.text != nullptr && !call.text->empty() ? (*call.text)[0] : ' ';
}
// Form mode 1 is adding a slip; PayeeCheck treats mode 2 as editing one.
bool Adding(const CallbackCall& call) { return call.form != nullptr && call.form->mode == 1; }

// "v_taxdat": a blank date blanks the month; adding, the month follows.
int TaxDateCheck(CallbackCall& call) {
  ISTAX_FLD* s = SlipFields(call.form != nullptr ? call.form->db : nullptr);
  if (s == nullptr || call.text == nullptr) return 1;
  const std::string date = PadText(*call.text, 8);
  if (IsBlank(date)) {
    SetFieldText(s->taxprd, std::string(8, ' '));
  } else {
    // The month is kept as the first day of the month: a date of 20260315 gives 20260301. When
    // editing, the stored month stays, so a slip can belong to another month than its date.
    SetFieldText(s->taxdat, date);
    if (Adding(call)) SetFieldText(s->taxprd, date.substr(0, 6) + "01");
  }
  call.form->RequestRedisplay();
  return 1;
}

// "f_refnum": only in the grid of a grid-mode form.
int RefNumberEnterable(CallbackCall& call) { return call.form != nullptr && call.form->gridMode == 1 ? 1 : 0; }

// Fills the payee's name, address and ids; with defaults also the payment
// description, rate, type and condition.
struct PayeeFields {
  const char* title;
  const char* name;
  const char* addr[4];
  const char* taxId;
  const char* branch;
  const char* description;
  const char* rate;
  const char* type;
  const char* condition;
};
// The members are field names in the master file, so FillPayee serves both sides. The supplier and
// customer tables differ just in the field of the name.
constexpr PayeeFields kSupplierFields{"PRENAM", "SUPNAM", {"ADDR01", "ADDR02", "ADDR03", "ZIPCOD"},
                                      "TAXID",  "ORGNUM", "TAXDES",
                                      "TAXRAT", "TAXTYP", "TAXCOND"};
constexpr PayeeFields kCustomerFields{"PRENAM", "CUSNAM", {"ADDR01", "ADDR02", "ADDR03", "ZIPCOD"},
                                      "TAXID",  "ORGNUM", "TAXDES",
                                      "TAXRAT", "TAXTYP", "TAXCOND"};

// The master must already stand on the payee's record. Without defaults the slip's rate, type,
// condition and description stay as they are.
void FillPayee(CQVData* db, DATA4* m, const PayeeFields& pf, bool defaults) {
  ISTAX_FLD* s = SlipFields(db);
  if (s == nullptr || m == nullptr) return;
  SetFieldText(s->prenam, FieldBytes(d4field(m, pf.title)));
  SetFieldText(s->name, FieldBytes(d4field(m, pf.name)));
  std::string addr;
  // Four parts are joined by three 0xA0 bytes. An empty part still leaves its separator, so each
  // part keeps its place in the joined text.
  for (int i = 0; i < 4; ++i) {
    if (i > 0) addr += '\xA0';
    addr += TrimmedRight(FieldBytes(d4field(m, pf.addr[i])));
  }
  SetFieldText(s->addr, addr);
  SetFieldText(s->taxid, FieldBytes(d4field(m, pf.taxId)));
  if (FIELD4* b = d4field(m, pf.branch)) f4assignDouble(s->orgnum, f4double(b));
  if (!defaults) return;
  // From here PayeeCheck treats the remembered code as settled, also while adding.
  g_payeeDefaults = true;
  const std::string description = FieldBytes(d4field(m, pf.description));
  SetFieldText(s->taxdes, description);
  // Remembered without trailing blanks, the form in which DescriptionCheck compares, so leaving
  // the filled-in description alone does not parse it again.
  g_description = TrimmedRight(description);
  if (ISFLD_FLD* p = Params(db)) SetFieldText(p->desc, description);
  if (FIELD4* r = d4field(m, pf.rate)) f4assignDouble(s->taxrat, f4double(r));
  // A blank type on the master keeps the slip's type, such as one a start function set. The rate
  // and the condition are taken over even when zero or blank.
  const std::string type = FieldBytes(d4field(m, pf.type));
  if (!IsBlank(type)) SetFieldText(s->taxtyp, type);
  SetFieldText(s->taxcond, FieldBytes(d4field(m, pf.condition)));
}

// Shared body of the supplier and customer checks. The code is validated first, compared with the
// remembered one, then sought in the master. A new payee brings its name and address; the
// withholding defaults come with it when adding, or when editing if the user agrees to the
// question. The amounts are computed again just when the defaults were taken.
int PayeeCheck(CallbackCall& call, DATA4* master, const PayeeFields& pf, int (*validate)(CallbackCall&),
               int question) {
  if (validate(call) == 0) return 0;
  if (call.text == nullptr || call.form == nullptr) return 1;
  const std::string code = PadText(*call.text, 10);
  // While adding, an equal code is skipped only once the defaults are on the slip. A start
  // function may have remembered the document's customer without filling anything, and the first
  // check must still fill it.
  if ((call.form->mode == 2 || g_payeeDefaults) && TrimmedRight(code) == TrimmedRight(g_payee)) return 1;
  // The seek is done here, after validation, so FillPayee does not depend on where the validation
  // left the master.
  const bool found = master != nullptr && !IsBlank(code) &&
                     d4seekN(master, code.c_str(), 10) == 0 && !d4eof(master);
  if (found) {
    const bool defaults = Adding(call) || (call.form->mode == 2 && AskMessageBox(question));
    FillPayee(call.form->db, master, pf, defaults);
    if (defaults) ComputeWithholdingTax(call.form);
  }
  // The code is remembered even when it was blank or not found; the slip's payee fields are then
  // left untouched.
  g_payee = code;
  call.form->RequestRedisplay();
  return 1;
}

// Selects the payee file for the seek by code in PayeeCheck; null without a form or db.
DATA4* Master(CallbackCall& call, bool supplier) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr) return nullptr;
  return supplier ? SelectAPMAS1(*db) : SelectARMAS1(*db);
}

int SupplierCheck(CallbackCall& call) {
  return PayeeCheck(call, Master(call, true), kSupplierFields, &ValidateSupplierCode, kMsgWhtSupplierDefaults);
}
int CustomerCheck(CallbackCall& call) {
  return PayeeCheck(call, Master(call, false), kCustomerFields, &ValidateCustomerCode, kMsgWhtCustomerDefaults);
}

// "v_taxdes": the description and its markers.
int DescriptionCheck(CallbackCall& call) {
  if (call.text == nullptr) return 1;
  // A blank text goes to the check registered as "notblank"; if none is registered, the blank is
  // accepted.
  if (CallbackCall c = call; IsBlank(*call.text)) {
    // The shared non-blank check refuses with its own message.
    if (ScreenCallback notBlank = ResolveCallback(nullptr, "notblank"); notBlank != nullptr && notBlank(c) == 0)
      return 0;
  }
  ISTAX_FLD* s = SlipFields(call.form != nullptr ? call.form->db : nullptr);
  // After a description is accepted, the markers are gone from the text and the remainder is
  // remembered. A second run of the check therefore ends here and does not overwrite a type or
  // rate changed since.
  if (TrimmedRight(*call.text) == g_description) {
    if (s != nullptr) SetFieldText(s->taxdes, *call.text);
    return 1;
  }
  const WhtDescription d = ParseWhtDescription(*call.text);
  if (s != nullptr) {
    // Only the markers that were typed touch the slip. The group goes to AUTHID, and the type is
    // padded to the field's four characters, so "S53" becomes "S53 ".
    if (d.hasType) SetFieldText(s->taxtyp, PadText(d.type, 4));
    if (d.hasCondition) SetFieldText(s->taxcond, std::string(1, d.condition));
    if (d.hasRate) f4assignDouble(s->taxrat, d.rate);
    if (d.hasGroup) SetFieldText(s->authid, std::string(1, d.group));
    SetFieldText(s->taxdes, d.text);
  }
  g_description = TrimmedRight(d.text);
  *call.text = d.text;
  // Markers may have changed the rate, type or condition, so the tax has to follow.
  if (call.form != nullptr) ComputeWithholdingTax(call.form);
  return 1;
}

// Entry checks remembering a value as it was when the field was entered.
int RememberAmount(CallbackCall& call) {
  // ISFLD AMT2 holds the amount before tax as it was on entering the field; AmountBeforeTaxCheck
  // compares with it. RememberRate uses AMT3 and RememberCondition uses VATFLAG in the same way.
  if (ISFLD_FLD* p = Params(call.form != nullptr ? call.form->db : nullptr)) f4assignDouble(p->amt2, f4double(p->amt1));
  return 1;
}
int RememberRate(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (ISFLD_FLD* p = Params(db); p != nullptr && SlipFields(db) != nullptr)
    f4assignDouble(p->amt3, f4double(SlipFields(db)->taxrat));
  return 1;
}
int RememberCondition(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (ISFLD_FLD* p = Params(db); p != nullptr && SlipFields(db) != nullptr)
    SetFieldText(p->vatflag, FieldBytes(SlipFields(db)->taxcond));
  return 1;
}

// A payment below the company's minimum is warned about but accepted. When editing, an amount that
// is unchanged after rounding skips the computation, so a tax typed by hand survives passing
// through the field.
int AmountBeforeTaxCheck(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  ISFLD_FLD* p = Params(db);
  if (p == nullptr) return 1;
  const double typed = TypedNumber(call);
  const double minimum = Company().minimumWithholdingPayment;
  if (typed > 0 && typed < minimum) ShowWarningBox(kMsgWhtBelowMinimum, minimum);
  if (Adding(call) || RoundedAmount(typed) != RoundedAmount(f4double(p->amt2))) {
    f4assignDouble(p->amt1, typed);
    ComputeWithholdingTax(call.form);
  }
  return 1;
}

int RateCheck(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  ISTAX_FLD* s = SlipFields(db);
  ISFLD_FLD* p = Params(db);
  if (s == nullptr || p == nullptr) return 1;
  const double typed = TypedNumber(call);
  // A difference under 0.005 counts as no change: 3.004 against 3.00 leaves a stored slip alone.
  // When adding, the tax is computed each time.
  if (Adding(call) || std::fabs(typed - f4double(p->amt3)) >= 0.005) {
    f4assignDouble(s->taxrat, typed);
    ComputeWithholdingTax(call.form);
  }
  return 1;
}

int ConditionCheck(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  ISTAX_FLD* s = SlipFields(db);
  ISFLD_FLD* p = Params(db);
  if (s == nullptr || p == nullptr) return 1;
  const char typed = TypedChar(call);
  // When editing, the same condition leaves the stored amounts alone, as with the amount and the
  // rate.
  if (!Adding(call) && typed == FieldBytes(p->vatflag)[0]) return 1;
  SetFieldText(s->taxcond, std::string(1, typed));
  ComputeWithholdingTax(call.form);
  return 1;
}

// The conditions that have a formula of their own. With another value the user types the amount
// paid and the tax is kept.
bool Conditioned(char c) { return c == '1' || c == '2' || c == '3'; }

// "f_amount": the amount paid is typed only without a condition.
int AmountEnterable(CallbackCall& call) {
  ISTAX_FLD* s = SlipFields(call.form != nullptr ? call.form->db : nullptr);
  return s != nullptr && Conditioned(FieldBytes(s->taxcond)[0]) ? 0 : 1;
}

int AmountCheck(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  ISTAX_FLD* s = SlipFields(db);
  ISFLD_FLD* p = Params(db);
  // Without a condition the amount paid is also the amount before tax, so AMT1 follows it. With
  // one, AMOUNT is a result of AMT1 and must not be fed back into it.
  if (s != nullptr && p != nullptr && !Conditioned(FieldBytes(s->taxcond)[0])) f4assignDouble(p->amt1, TypedNumber(call));
  if (call.form != nullptr) call.form->RequestRedisplay();
  return 1;
}

// "v_taxamt": a typed tax other than the condition's is said, and kept.
int TaxAmountCheck(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  ISTAX_FLD* s = SlipFields(db);
  ISFLD_FLD* p = Params(db);
  if (s == nullptr || p == nullptr) return 1;
  const char condition = FieldBytes(s->taxcond)[0];
  const double rate = f4double(s->taxrat);
  double expected = 0;
  if (ExpectedWhtTax(condition, f4double(p->amt1), rate, &expected) && RoundedAmount(TypedNumber(call)) != expected)
    ShowErrorBox(kMsgWhtTaxCondition1 + (condition - '1'), expected, rate);
  return 1;
}

// A type on file is taken at once; otherwise the code table's own check
// (with its list) decides.
int TypeCheck(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db != nullptr && call.text != nullptr && SeekCodeEntry(db, "55", PadText(*call.text, 4).c_str()) == 0) return 1;
  return CheckCodeOfType(call, "55");
}
int CustomerTypeCheck(CallbackCall& call) {
  // Customer slips take types beginning with 'Z'; the other letters are refused before the code
  // table is asked.
  if (TypedChar(call) != 'Z') {
    ShowErrorBox(kMsgWhtCustomerType);
    return 0;
  }
  return TypeCheck(call);
}

// MatchCodePattern answers 0 for a match, hence the comparison.
bool Matches(const std::string& pattern, const std::string& value) {
  return MatchCodePattern(PadText(pattern, 4).c_str(), value.c_str()) == 0;
}

}  // namespace

// Pure arithmetic that touches no record, shared by the dialog, the check of a typed tax and the
// saving without a dialog. The flags tell the caller which fields to write; one left false means
// the slip keeps its value.
WhtComputation ComputeWhtByCondition(std::string_view type, char condition, double base, double rate,
                                     double currentTax) {
  WhtComputation r;
  // The comparison includes the trailing blank, so the type must come at its full four characters.
  if (type == "S01 " && rate < 0.0001) {
    r.amountSet = true;
    r.amount = base;
    return r;
  }
  double tax = currentTax;
  switch (condition) {
    case '1':
      // The tax is taken out of the payment: 1000 at 3 gives a tax of 30 and an amount of 1000.
      tax = base * rate * 0.01;
      r.amountSet = true;
      r.amount = base;
      break;
    case '2':
      // The base is what the payee receives after tax, so the tax is worked out on the grossed-up
      // sum: 970 at 3 gives 970 x 3 / 97 = 30 and an amount of 1000.
      tax = base * rate / (100.0 - rate);
      r.amountSet = true;
      r.amount = base + tax;
      break;
    case '3': {
      // The payer bears the tax, and that tax is income taxed once more: 1000 at 3 gives t = 30,
      // an amount of 1030 and a tax of 1.03 x 30 = 30.90. t is rounded first because it becomes
      // part of the amount.
      const double t = RoundedAmount(base * rate * 0.01);
      r.amountSet = true;
      r.amount = base + t;
      tax = (rate * 0.01 + 1.0) * t;
      break;
    }
    default:
      break;
  }
  r.taxSet = true;
  r.tax = RoundedAmount(tax);
  return r;
}

// On false, the caller's tax variable is left unchanged.
bool ExpectedWhtTax(char condition, double base, double rate, double* tax) {
  if (!Conditioned(condition)) return false;
  *tax = ComputeWhtByCondition("", condition, base, rate, 0).tax;
  return true;
}

// With a rate of 3, condition '3' turns 1030 back into 1030 x 100 / 103 = 1000, and condition '2'
// turns 1000 with a tax of 30 into 970.
double WhtBaseOfSlip(char condition, double amount, double tax, double rate) {
  double base = amount;
  if (condition == '3')
    base = amount * 100.0 / (rate + 100.0);
  else if (condition == '2')
    base = amount - tax;
  return RoundedAmount(base);
}

// Runs the formulas of ComputeWhtByCondition backwards from the tax. The early return also keeps
// the divisions below from meeting a zero rate.
WhtPaid WhtPaidForTax(char condition, double tax, double rate) {
  WhtPaid paid;
  if (rate < 0.0001 || CompareAmounts(tax, 0) <= 0) return paid;
  switch (condition) {
    case '2':  // the tax on top of what the payee gets
      // A tax of 30 at 3 gives a base of 30 x 97 / 3 = 970 and an amount of 1000.
      paid.base = tax * (100.0 - rate) / rate;
      paid.amount = paid.base + tax;
      break;
    case '3': {  // the tax paid for the payee, itself taxed once more
      // A tax of 30.90 at 3 gives t = 30.90 / 1.03 = 30, a base of 1000 and an amount of 1030.
      const double t = tax / (rate * 0.01 + 1.0);
      paid.base = t * 100.0 / rate;
      paid.amount = paid.base + t;
      break;
    }
    default:
      // Condition '1' and a slip without a condition share this: 30 at 3 gives 1000 for both
      // values.
      paid.base = paid.amount = tax * 100.0 / rate;
      break;
  }
  paid.base = RoundedAmount(paid.base);
  paid.amount = RoundedAmount(paid.amount);
  return paid;
}

// "Rent;tS53 c1 r5 gA" gives the text "Rent", type "S53", condition '1', rate 5 and group 'A'. The
// 50-character limit is applied before the split, so markers beyond it are lost. Marker letters
// are lower case, characters that start no marker are skipped, and a repeated marker replaces the
// earlier one.
WhtDescription ParseWhtDescription(std::string_view typed) {
  WhtDescription d;
  std::string text(typed.substr(0, 50));
  const size_t semi = text.find(';');
  if (semi == std::string::npos) {
    d.text = text;
    return d;
  }
  d.text = text.substr(0, semi);
  const std::string rest = text.substr(semi + 1);
  for (size_t i = 0; i < rest.size();) {
    const char c = rest[i];
    if (c == 't' && i + 1 <= rest.size()) {
      // The type runs to the next blank or comma, or to the end. A 't' with nothing behind it
      // gives an empty type that still counts as given.
      size_t end = rest.find_first_of(" ,", i + 1);
      if (end == std::string::npos) end = rest.size();
      d.hasType = true;
      d.type = rest.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == 'c' && i + 1 < rest.size()) {
      d.hasCondition = true;
      d.condition = rest[i + 1];
      i += 2;
    } else if (c == 'g' && i + 1 < rest.size()) {
      d.hasGroup = true;
      d.group = rest[i + 1];
      i += 2;
    } else if (c == 'r') {
      char* end = nullptr;
      const std::string tail = rest.substr(i + 1);
      const double v = std::strtod(tail.c_str(), &end);
      // strtod leaves end at the start when it finds no number. The rate is then not set, and the
      // step below passes just the letter 'r'.
      if (end != tail.c_str()) {
        d.hasRate = true;
        d.rate = v;
      }
      i += 1 + static_cast<size_t>(end - tail.c_str());
    } else {
      ++i;
    }
  }
  return d;
}

// The base is read from AMT1 and not from AMOUNT, which this function overwrites. With conditions
// '1' to '3', running it again therefore gives the same figures.
void ComputeWithholdingTax(FormScreen* form) {
  if (form == nullptr) return;
  CQVData* db = form->db;
  ISTAX_FLD* s = SlipFields(db);
  ISFLD_FLD* p = Params(db);
  if (s == nullptr || p == nullptr) return;
  const WhtComputation r = ComputeWhtByCondition(FieldBytes(s->taxtyp), FieldBytes(s->taxcond)[0], f4double(p->amt1),
                                                 f4double(s->taxrat), f4double(s->taxamt));
  if (r.amountSet) f4assignDouble(s->amount, r.amount);
  if (r.taxSet) f4assignDouble(s->taxamt, r.tax);
  form->RequestRedisplay();
}

int DeleteDocumentWhtSlips(CQVData* db, const char* key) {
  if (db == nullptr || UseISTAX(*db) == nullptr) return -1;
  DATA4* t = db->ISTAX_data;
  // The selected order is saved here and put back after the commit, whether or not the deletes
  // worked, so the caller's browsing order is kept.
  TAG4* order = d4tagSelected(t);
  d4tagSelect(t, GetTagISTAX(*db)->tag1);
  const std::string k = PadText(key != nullptr ? key : "", 12);
  int deleted = 0;
  WriteScope save;
  // Each pass seeks the key afresh instead of skipping on from a deleted record, and ends when no
  // slip with the key is found.
  while (d4seekN(t, k.c_str(), 12) == 0 && !d4eof(t)) {
    if (save.Delete(t) != 0) break;
    ++deleted;
  }
  const int rc = save.Commit();
  d4tagSelect(t, order);
  // The count is reported only if the whole write scope was committed.
  return rc == 0 ? deleted : -1;
}

// Clearing the flag lets the next check while adding fill the payee's defaults even for this same
// code. When editing, the equal code is still skipped.
void RememberWhtPayee(const std::string& code) {
  g_payee = code;
  g_payeeDefaults = false;
}
void RememberWhtDescription(const std::string& text) { g_description = TrimmedRight(text); }

bool KeepWhtSlip(CQVData* db, WhtRegisterScope& scope) {
  ISTAX_FLD* s = SlipFields(db);
  if (s == nullptr) return false;
  if (FieldBytes(s->cancel)[0] == '*' || FieldBytes(s->refnum)[0] == '*') return false;
  // The type is compared at its padded width of four characters.
  if (!IsBlank(scope.type) && FieldBytes(s->taxtyp) != PadText(scope.type, 4)) return false;
  const bool late = FieldBytes(s->late)[0] == 'Y';
  const std::string month = FieldBytes(s->taxprd).substr(0, 6);
  const std::string date = FieldBytes(s->taxdat);
  // Late mode lists just the slips marked late, of the month if one is given; the from and to
  // dates play no part in it.
  if (scope.lateMode) {
    if (!late) return false;
    if (!IsBlank(scope.month) && month != scope.month) return false;
  } else if (!IsBlank(scope.month)) {
    // The month is tested before the late mark, so lateFound tells of late slips of the asked
    // month alone. It is set before the department is tested and is not reset here, so each run
    // needs a fresh scope.
    if (month != scope.month) return false;
    if (late) {
      scope.lateFound = true;
      return false;
    }
  } else if ((!IsBlank(scope.from) && date < scope.from) || (!IsBlank(scope.to) && date > scope.to)) {
    return false;
  }
  return Matches(scope.department, FieldBytes(s->depcod));
}

// The header declares this array without a size, so the null pair is its end mark; new entries go
// before it.
const CallbackEntry kWhtSlipCallbacks[] = {
    {"v_taxdat", &TaxDateCheck},      {"f_refnum", &RefNumberEnterable}, {"v_supcod", &SupplierCheck},
    {"v_cuscod", &CustomerCheck},     {"v_taxdes", &DescriptionCheck},   {"f_savamt1", &RememberAmount},
    {"v_amt1", &AmountBeforeTaxCheck}, {"f_taxrat", &RememberRate},      {"v_taxrat", &RateCheck},
    {"f_taxcond", &RememberCondition}, {"v_taxcond", &ConditionCheck},   {"f_amount", &AmountEnterable},
    {"v_amount", &AmountCheck},       {"v_taxamt", &TaxAmountCheck},     {"v_taxtypZ", &CustomerTypeCheck},
    {"v_taxtypS", &TypeCheck},        {nullptr, nullptr},
};

namespace {

// The slip blanked, the dialog's amount and remembered values cleared.
ISTAX_FLD* BlankSlip(CQVData* db) {
  // Every start function calls this first, because it also clears the remembered payee and
  // description that they may set afterwards.
  if (db == nullptr || UseISTAX(*db) == nullptr) return nullptr;
  d4blank(db->ISTAX_data);
  if (ISFLD_FLD* p = Params(db)) {
    f4assignDouble(p->amt1, 0);
    SetFieldText(p->desc, "");
  }
  g_payee.clear();
  g_description.clear();
  g_payeeDefaults = false;
  return GetFldISTAX(*db);
}

}  // namespace

bool IsCustomerWhtType(std::string_view type) { return !type.empty() && type[0] == 'Z'; }

// APTRN must stand on the document and APMAS on its supplier. The order matters: document fields
// first, then the supplier's defaults, then the figures that need the supplier's rate and
// condition.
void StartSupplierWhtSlip(CQVData* db) {
  ISTAX_FLD* s = BlankSlip(db);
  if (s == nullptr) return;
  DATA4* doc = db->APTRN_data;
  DATA4* sup = db->APMAS_data;
  const std::string date = FieldBytes(d4field(doc, "DOCDAT"));
  SetFieldText(s->refnum, FieldBytes(d4field(doc, "DOCNUM")));
  SetFieldText(s->taxdat, date);
  if (!IsBlank(date)) SetFieldText(s->taxprd, date.substr(0, 6) + "01");
  SetFieldText(s->people, FieldBytes(d4field(doc, "SUPCOD")));
  SetFieldText(s->depcod, FieldBytes(d4field(doc, "DEPCOD")));
  f4assignDouble(s->orgnum, f4double(d4field(doc, "ORGNUM")));
  f4assignDouble(s->taxamt, f4double(d4field(doc, "TAX")));
  if (sup != nullptr) {
    FillPayee(db, sup, kSupplierFields, true);
    // The document's branch, not the supplier's.
    f4assignDouble(s->orgnum, f4double(d4field(doc, "ORGNUM")));
  }
  // With the supplier's defaults already filled, this makes PayeeCheck skip the unchanged code, so
  // the document's branch set above is not replaced by the supplier's.
  g_payee = FieldBytes(d4field(doc, "SUPCOD"));
  // The tax the document withheld gives what it was withheld from, at the
  // supplier's rate and condition: the clerk checks them rather than
  // working them out again.
  const WhtPaid paid = WhtPaidForTax(FieldBytes(s->taxcond)[0], f4double(s->taxamt), f4double(s->taxrat));
  // With no tax withheld, or a rate below 0.0001, both figures are zero: AMOUNT stays blank and
  // AMT1 becomes 0.
  if (CompareAmounts(paid.amount, 0) != 0) f4assignDouble(s->amount, paid.amount);
  if (ISFLD_FLD* p = Params(db)) f4assignDouble(p->amt1, paid.base);
}

int AppendWhtSlip(CQVData* db) {
  if (db == nullptr || db->ISTAX_data == nullptr) return -1;
  WriteScope save;
  save.Append(db->ISTAX_data);
  return save.Commit() == 0 ? 1 : -1;
}

// The answers of 0 come before ISTAX is blanked, so a refused call leaves the slip record alone.
int SaveSupplierWhtSlip(CQVData* db, const SupplierWhtSlip& slip) {
  if (db == nullptr || UseISTAX(*db) == nullptr || UseISFLD(*db) == nullptr || db->APTRN_data == nullptr) return 0;
  DATA4* suppliers = SelectAPMAS1(*db);
  const std::string supplier = FieldBytes(GetFldAPTRN(*db)->supcod);
  // The seek also places APMAS on the supplier, which StartSupplierWhtSlip reads from the current
  // record.
  if (suppliers == nullptr || IsBlank(supplier) || d4seekN(suppliers, supplier.c_str(), 10) != 0 ||
      d4eof(suppliers))
    return 0;
  StartSupplierWhtSlip(db);
  ISTAX_FLD* s = SlipFields(db);
  // A rate of 0 is a given rate and replaces the supplier's; just a negative one keeps it.
  if (slip.rate >= 0) f4assignDouble(s->taxrat, slip.rate);
  if (!IsBlank(slip.type)) SetFieldText(s->taxtyp, PadText(slip.type, 4));
  if (slip.condition != ' ') SetFieldText(s->taxcond, std::string(1, slip.condition));
  if (!IsBlank(slip.description)) SetFieldText(s->taxdes, slip.description);
  // Replaces the base that the start function derived from the document's tax; the figures below
  // are then worked out from the given base.
  f4assignDouble(Params(db)->amt1, slip.base);
  // The same steps as ComputeWithholdingTax, which cannot be used here because it needs a form.
  // The overrides must be on the slip by now, since rate, type and condition are read back from
  // it.
  const WhtComputation r = ComputeWhtByCondition(FieldBytes(s->taxtyp), FieldBytes(s->taxcond)[0], slip.base,
                                                 f4double(s->taxrat), f4double(s->taxamt));
  if (r.amountSet) f4assignDouble(s->amount, r.amount);
  if (r.taxSet) f4assignDouble(s->taxamt, r.tax);
  return AppendWhtSlip(db);
}

void StartBankWhtSlip(CQVData* db) {
  ISTAX_FLD* s = BlankSlip(db);
  if (s == nullptr) return;
  DATA4* doc = db->BKTRN_data;
  const std::string date = FieldBytes(d4field(doc, "TRNDAT"));
  SetFieldText(s->refnum, FieldBytes(d4field(doc, "CHQNUM")));
  SetFieldText(s->taxdat, date);
  if (!IsBlank(date)) SetFieldText(s->taxprd, date.substr(0, 6) + "01");
  SetFieldText(s->depcod, FieldBytes(d4field(doc, "DEPCOD")));
  f4assignDouble(s->taxamt, f4double(d4field(doc, "REMCUT")));
  // Starting values: as no payee is remembered, the first payee found while adding replaces the
  // rate and the condition, and also the type if the payee has one.
  f4assignDouble(s->taxrat, 3.0);
  SetFieldText(s->taxtyp, "S53 ");
  SetFieldText(s->taxcond, "1");
}

void StartVoucherWhtSlip(CQVData* db, const char* number, const char* date) {
  ISTAX_FLD* s = BlankSlip(db);
  if (s == nullptr) return;
  const std::string day = date != nullptr ? date : "";
  SetFieldText(s->refnum, number != nullptr ? number : "");
  SetFieldText(s->taxdat, day);
  // A null or blank date leaves the month blank, as the slip was blanked before.
  if (!IsBlank(day)) SetFieldText(s->taxprd, day.substr(0, 6) + "01");
}

void StartCustomerWhtSlip(CQVData* db) {
  ISTAX_FLD* s = BlankSlip(db);
  if (s == nullptr) return;
  DATA4* doc = db->ARTRN_data;
  const std::string day = WorkingDate();
  SetFieldText(s->refnum, FieldBytes(d4field(doc, "DOCNUM")));
  SetFieldText(s->people, FieldBytes(d4field(doc, "CUSCOD")));
  SetFieldText(s->taxdat, day);
  if (!IsBlank(day)) SetFieldText(s->taxprd, day.substr(0, 6) + "01");
  // Only the code is remembered, not that defaults were filled, so the first customer check while
  // adding still brings the name, address and withholding defaults.
  g_payee = FieldBytes(d4field(doc, "CUSCOD"));
}

void PrepareWhtSlipEdit(CQVData* db) {
  ISTAX_FLD* s = SlipFields(db);
  ISFLD_FLD* p = Params(db);
  if (s == nullptr || p == nullptr) return;
  // AMT1 is not stored with the slip, so it is recovered here before the dialog opens; otherwise
  // the first computation would start from another slip's amount.
  f4assignDouble(p->amt1, WhtBaseOfSlip(FieldBytes(s->taxcond)[0], f4double(s->amount), f4double(s->taxamt),
                                        f4double(s->taxrat)));
  SetFieldText(p->desc, FieldBytes(s->taxdes));
  g_payee = FieldBytes(s->people);
  g_description = TrimmedRight(FieldBytes(s->taxdes));
}

namespace {

// ISRUN's reprint level of the slip's type: ' ' without a type record.
char ReprintLevel(CQVData* db) {
  // The current ISRUN record is taken as it stands; the caller must have placed it on the slip's
  // document type.
  DATA4* run = db->ISRUN_data;
  if (run == nullptr || d4recNo(run) < 1 || d4eof(run)) return ' ';
  return FieldBytes(GetFldISRUN(*db)->reprn_lev)[0];
}

}  // namespace

bool WhtPrintCountControlled(CQVData* db) {
  if (db == nullptr) return false;
  // The company's setting comes first and covers every document type; the exception for "DP" and
  // "VR" applies to the type's own level alone. A blank or '0' level means no control.
  if (Company().reprintLevel >= 1) return true;
  ISTAX_FLD* s = SlipFields(db);
  const std::string type = s != nullptr ? FieldBytes(s->refnum).substr(0, 2) : "";
  const char level = ReprintLevel(db);
  // The document type is the first two characters of the slip's document number.
  return type != "DP" && type != "VR" && level >= '1' && level <= '9';
}

int RecordWhtCertificatePrint(CQVData* db, int beforePrintResult, const char* runDate, const char* runTime) {
  ISTAX_FLD* s = SlipFields(db);
  if (s == nullptr) return -1;
  // Level '0' means prints are not counted: the present count is returned and nothing is locked,
  // logged or written.
  if (ReprintLevel(db) == '0') return f4int(s->prncnt);
  DATA4* t = db->ISTAX_data;
  const long rec = d4recNo(t);
  if (rec < 1 || LockRecord(t, 0) != 0) return -1;
  // Another user may have printed it since this form read it.
  d4go(t, rec);
  // Read under the lock, so two users printing at once do not both store the same count.
  const int count = f4int(s->prncnt);
  // A first print has a count of 0 and is not logged as a re-print. The log entry is put together
  // before the stamps below are overwritten, as it reports who printed last and when.
  if (count > 0 && WhtPrintCountControlled(db)) {
    const std::string date = FieldBytes(s->prndat);
    // The stored 20260315 is shown as 15/03/26; a blank date gives an empty text.
    std::string shown = date.size() >= 8 && !IsBlank(date) ? date.substr(6, 2) + "/" + date.substr(4, 2) + "/" +
                                                                   date.substr(2, 2)
                                                             : std::string();
    const std::string what = TrimmedRight(FieldBytes(s->refnum)) + " " + shown + " " + TrimmedRight(FieldBytes(s->userprn)) + " " +
                             TrimmedRight(FieldBytes(s->prntim));
    WriteActivityLog(db, kMsgLogReprint, what.c_str(), count + 1);
  } else if (beforePrintResult == 2) {
    WriteActivityLog(db, kMsgLogPrintAuthorised, TrimmedRight(FieldBytes(s->refnum)).c_str());
  }
  SetFieldText(s->userprn, SessionUserId());
  f4assignDouble(s->prncnt, count + 1);
  SetFieldText(s->prndat, runDate != nullptr ? runDate : "");
  SetFieldText(s->prntim, runTime != nullptr ? runTime : "");
  const int rc = d4write(t, rec, 0);
  // The lock is released whether or not the write succeeded.
  d4unlock(t);
  return rc == 0 ? count + 1 : -1;
}
