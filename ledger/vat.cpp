#include "ledger/vat.h"

#include <cstring>
#include <map>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "ledger/posting.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_isvat.h"
namespace {

std::string g_description(200, ' ');
std::map<const CQVData*, std::string> g_joined;

bool Positioned(DATA4* d) { return d != nullptr && d4recNo(d) >= 1 && !d4eof(d) && !d4bof(d); }

std::string Text(DATA4* d, const char* name) {
  FIELD4* f = d != nullptr ? d4field(d, name) : nullptr;
  if (f == nullptr || !Positioned(d)) return f != nullptr ? std::string(static_cast<size_t>(f4len(f)), ' ') : "";
  return std::string(f4ptr(f), static_cast<size_t>(f4len(f)));
}
double Number(DATA4* d, const char* name) {
  FIELD4* f = d != nullptr ? d4field(d, name) : nullptr;
  return f != nullptr && Positioned(d) ? f4double(f) : 0.0;
}
bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

void Set(DATA4* v, const char* name, const std::string& value) {
  if (FIELD4* f = d4field(v, name)) f4assignN(f, value.data(), value.size());
}
void SetNumber(DATA4* v, const char* name, double value) {
  if (FIELD4* f = d4field(v, name)) f4assignDouble(f, value);
}
std::string MonthOf(const std::string& date) { return date.substr(0, 6) + "01"; }

void Describe(DATA4* master, int message) {
  if (message == -1) {
    g_description.assign(200, ' ');
  } else if (!PostedFlag()) {
    char text[320];
    GetMessageText(message, text);
    const char* value = master != nullptr ? EvalExpression(master, text) : nullptr;
    std::string d = value != nullptr && *value ? value : text;
    d.resize(200, ' ');
    g_description = d;
  } else {
    g_description = PostingDescription();
    g_description.resize(200, ' ');
  }
  ClearPostedFlag();
}

// The amount a document's VAT is charged on: with VAT included (type 1) the
// net value of a type 9 document, else the net amount less the VAT; without,
// the total.
double DocumentVatBase(DATA4* t) {
  const bool included = Text(t, "FLGVAT") == "1";
  double base;
  if (included && Text(t, "RECTYP") == "9")
    base = Number(t, "NETVAL");
  else if (included)
    base = Number(t, "NETAMT") - Number(t, "VATAMT");
  else
    base = Number(t, "TOTAL");
  RoundAmount(&base);
  return base;
}

// The customer or supplier named by a tax-invoice code, else the current
// one: tax id, name and title into the entry.
void FillParty(DATA4* v, DATA4* master, const std::string& code, const char* nameField, const char* taxField) {
  if (!Blank(code) && master != nullptr) {
    const long back = d4recNo(master);
    TAG4* tag = d4tagSelected(master);
    d4tagSelect(master, d4tagDefault(master));
    const bool found = d4seekN(master, code.c_str(), static_cast<int>(code.size())) == 0 && !d4eof(master);
    if (found) {
      Set(v, "TAXID", Text(master, taxField));
      Set(v, "DESCRP", Text(master, nameField));
      Set(v, "PRENAM", Text(master, "PRENAM"));
    } else {
      Set(v, "TAXID", std::string(15, '*'));
      Set(v, "DESCRP", std::string(60, '*'));
    }
    d4tagSelect(master, tag);
    if (back >= 1) d4go(master, back);
    return;
  }
  Set(v, "TAXID", Text(master, taxField));
  Set(v, "DESCRP", Text(master, nameField));
  Set(v, "PRENAM", Text(master, "PRENAM"));
}

// Seeks side + number; the entry's record or 0.
long FindEntry(DATA4* v, char side, const std::string& number) {
  std::string key = std::string(1, side) + number;
  if (d4seekN(v, key.c_str(), 13) != 0 || d4eof(v)) return 0;
  return d4recNo(v);
}

// Rewrites, removes or adds the entry of one document. keep: the document
// has VAT to report; fill fills the buffer.
int Maintain(CQVData* db, char side, const std::string& number, bool keep, void (*fill)(CQVData*)) {
  DATA4* v = SelectISVAT1(*db);
  if (v == nullptr) return 0;
  WriteScope save;
  const long rec = FindEntry(v, side, number);
  if (rec != 0) {
    if (LockRecord(v, 0) != 0) {
      save.Fail();
      save.Commit();
      return 0;
    }
    if (keep) {
      fill(db);
      save.Write(v, rec);
    } else {
      save.Delete(v);
    }
  } else if (keep) {
    d4blank(v);
    fill(db);
    save.Append(v);
  }
  return save.Commit() == 0 ? 1 : 0;
}

int DeleteEntries(CQVData* db, char side, const char* number) {
  DATA4* v = SelectISVAT1(*db);
  if (v == nullptr) return 0;
  WriteScope save;
  const std::string n(number, 12);
  for (long rec; (rec = FindEntry(v, side, n)) != 0;)
    if (save.Delete(v) != 0) break;
  return save.Commit() == 0 ? 1 : 0;
}

}  // namespace

void FillSalesVatRecord(CQVData* db) {
  DATA4* v = UseISVAT(*db);
  DATA4* t = UseARTRN(*db);
  DATA4* m = UseARMAS(*db);
  if (v == nullptr || t == nullptr) return;
  const std::string taxDate = Text(t, "VATDAT");
  const std::string date = Blank(taxDate) ? Text(t, "DOCDAT") : taxDate;
  Set(v, "VATTYP", "S");
  Set(v, "DOCDAT", date);
  Set(v, "VATDAT", date);
  Set(v, "VATPRD", MonthOf(date));
  Set(v, "RECTYP", Text(t, "RECTYP"));
  Set(v, "VATLATE", " ");
  Set(v, "DOCNUM", Text(t, "DOCNUM"));
  Set(v, "REFNUM", Text(t, "DOCNUM"));
  Set(v, "DEPCOD", Text(t, "DEPCOD"));
  double base = DocumentVatBase(t);
  SetNumber(v, "AMT01", base);
  SetNumber(v, "VAT01", Number(t, "VATAMT"));
  SetNumber(v, "AMT02", 0);
  SetNumber(v, "VAT02", 0);
  SetNumber(v, "DEDUCT", 0);
  Set(v, "SELFADD", "N");
  Set(v, "SELFEDIT", "N");
  Set(v, "DOCSTAT", Text(t, "DOCSTAT"));
  FillParty(v, m, TrimmedRight(Text(t, "BILLTO")), "CUSNAM", "TAXID");
  SetNumber(v, "ORGNUM", Number(t, "ORGNUM"));
}

void FillPurchaseVatRecord(CQVData* db) {
  DATA4* v = UseISVAT(*db);
  DATA4* t = UseAPTRN(*db);
  DATA4* m = UseAPMAS(*db);
  if (v == nullptr || t == nullptr) return;
  const std::string docDate = Text(t, "DOCDAT");
  const std::string taxDate = Text(t, "VATDAT");
  const std::string month = Text(t, "VATPRD");
  Set(v, "VATTYP", "P");
  Set(v, "DOCDAT", docDate);
  Set(v, "VATDAT", Blank(taxDate) ? docDate : taxDate);
  Set(v, "VATPRD", MonthOf(!Blank(month) ? month : !Blank(taxDate) ? taxDate : docDate));
  Set(v, "RECTYP", Text(t, "RECTYP"));
  Set(v, "VATLATE", Text(t, "VATLATE"));
  Set(v, "DOCNUM", Text(t, "DOCNUM"));
  Set(v, "REFNUM", Text(t, "REFNUM"));
  Set(v, "DEPCOD", Text(t, "DEPCOD"));
  double base = DocumentVatBase(t);
  double vat = Number(t, "VATAMT");
  double baseOut = 0, vatOut = 0;
  if (Text(t, "PVATPRORAT") == "Y") {
    const double pct = Number(t, "PVAT_NRF");
    baseOut = base * pct * 0.01;
    vatOut = vat * pct * 0.01;
    RoundAmount(&baseOut);
    RoundAmount(&vatOut);
    base -= baseOut;
    vat -= vatOut;
    RoundAmount(&base);
    RoundAmount(&vat);
  }
  SetNumber(v, "AMT01", base);
  SetNumber(v, "VAT01", vat);
  SetNumber(v, "AMT02", baseOut);
  SetNumber(v, "VAT02", vatOut);
  SetNumber(v, "DEDUCT", 0);
  Set(v, "SELFADD", "N");
  Set(v, "SELFEDIT", "N");
  Set(v, "DOCSTAT", Text(t, "DOCSTAT"));
  FillParty(v, m, TrimmedRight(Text(t, "BILLBE")), "SUPNAM", "TAXID");
  SetNumber(v, "ORGNUM", Number(t, "ORGNUM"));
}

void FillBankVatRecord(CQVData* db) {
  DATA4* v = UseISVAT(*db);
  DATA4* t = db->BKTRN_data;
  if (v == nullptr || t == nullptr) return;
  const std::string taxDate = Text(t, "VATDAT");
  const std::string month = Text(t, "VATPRD");
  Set(v, "VATTYP", "P");
  Set(v, "DOCDAT", Text(t, "TRNDAT"));
  Set(v, "VATDAT", taxDate);
  Set(v, "VATPRD", MonthOf(!Blank(month) ? month : taxDate));
  Set(v, "RECTYP", "4");
  Set(v, "VATLATE", Text(t, "VATLATE"));
  Set(v, "DOCNUM", Text(t, "CHQNUM"));
  Set(v, "DEPCOD", Text(t, "BKTRNTYP") == "BQ" ? Text(t, "DEPCOD") : "    ");
  Set(v, "REFNUM", Text(t, "REFNUM"));
  Set(v, "DESCRP", Text(t, "NAME"));
  SetNumber(v, "AMT01", Number(t, "CHARGE"));
  SetNumber(v, "VAT01", Number(t, "VATAMT"));
  SetNumber(v, "AMT02", 0);
  SetNumber(v, "VAT02", 0);
  SetNumber(v, "DEDUCT", 0);
  Set(v, "SELFADD", "N");
  Set(v, "SELFEDIT", "N");
  Set(v, "DOCSTAT", "N");
  Set(v, "TAXID", Text(t, "TAXID"));
  SetNumber(v, "ORGNUM", Number(t, "ORGNUM"));
}

int WriteSalesVat(CQVData* db, int message) {
  DATA4* t = UseARTRN(*db);
  if (SelectISVAT1(*db) == nullptr || t == nullptr) return 0;
  Describe(UseARMAS(*db), message);
  const bool keep = Text(t, "FLGVAT") != "0" && !Blank(Text(t, "VATDAT"));
  return Maintain(db, 'S', Text(t, "DOCNUM"), keep, FillSalesVatRecord);
}

int WritePurchaseVat(CQVData* db, int message, int* warnSwitch) {
  DATA4* t = UseAPTRN(*db);
  DATA4* v = SelectISVAT1(*db);
  if (v == nullptr || t == nullptr) return 0;
  Describe(UseAPMAS(*db), message);
  const std::string number = Text(t, "DOCNUM");
  // An entry split by hand in the register is left as it is.
  int entries = 0;
  double vat = 0;
  const std::string key = "P" + number;
  for (int rc = d4seekN(v, key.c_str(), 13); rc == 0 && !d4eof(v); rc = d4skip(v, 1)) {
    if (Text(v, "VATTYP") + Text(v, "DOCNUM") != key) break;
    ++entries;
    vat += Number(v, "VAT01") + Number(v, "VAT02");
  }
  if (entries > 1) {
    if (warnSwitch != nullptr && *warnSwitch) {
      if (CompareAmounts(vat, Number(t, "VATAMT")) == 0)
        ShowWarningBox(kMsgSplitVatAgrees);
      else
        ShowErrorBox(kMsgSplitVatDiffers);
      *warnSwitch = 0;
    }
    return 1;
  }
  const bool keep = Text(t, "FLGVAT") != "0" && !Blank(Text(t, "VATDAT"));
  return Maintain(db, 'P', number, keep, FillPurchaseVatRecord);
}

int WriteBankVat(CQVData* db, int mode) {
  DATA4* t = db->BKTRN_data;
  if (SelectISVAT1(*db) == nullptr || t == nullptr) return 0;
  double vat = Number(t, "VATAMT");
  const bool keep = mode != 2 && GetAmountSign(&vat) > 0;
  return Maintain(db, 'P', Text(t, "CHQNUM"), keep, FillBankVatRecord);
}

int DeleteSalesVat(CQVData* db, const char* number) { return DeleteEntries(db, 'S', number); }
int DeletePurchaseVat(CQVData* db, const char* number) { return DeleteEntries(db, 'P', number); }

const char* JoinCustomerName(CQVData* db) {
  DATA4* m = UseARMAS(*db);
  std::string& s = g_joined[db];
  s = TrimmedRight(Text(m, "PRENAM")) + "\xA0" + TrimmedRight(Text(m, "CUSNAM"));
  return s.c_str();
}

const char* JoinSupplierName(CQVData* db) {
  DATA4* m = UseAPMAS(*db);
  std::string& s = g_joined[db];
  s = TrimmedRight(Text(m, "PRENAM")) + "\xA0" + TrimmedRight(Text(m, "SUPNAM"));
  return s.c_str();
}

const char* JoinSupplierAddress(CQVData* db) {
  DATA4* m = UseAPMAS(*db);
  std::string& s = g_joined[db];
  s = TrimmedRight(Text(m, "ADDR01")) + "\xA0" + TrimmedRight(Text(m, "ADDR02")) + "\xA0" + TrimmedRight(Text(m, "ADDR03"));
  return s.c_str();
}

const char* VatDescription() { return g_description.c_str(); }
