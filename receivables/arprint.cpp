#include "receivables/arprint.h"

#include <string>

#include "data/company.h"
#include "data/filter.h"
#include "qvtable_armas.h"
#include "stock/stockio.h"

namespace {

bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// The customer table of the run: the one the template or the form opened,
// else opened now.
DATA4* Customers(CQVData* db) {
  if (DATA4* open = code4data(&db->cb4, "ARMAS")) return open;
  return UseARMAS(*db);
}

std::string DocumentText(CQVData* db, const char* field) {
  DATA4* docs = db != nullptr ? code4data(&db->cb4, "ARTRN") : nullptr;
  FIELD4* f = docs != nullptr ? d4field(docs, field) : nullptr;
  return f != nullptr ? FieldText(f) : std::string();
}

const void* ReportTaxId(CRwtReport* report, const char*) {
  static std::string out;
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  out = db != nullptr ? PrintedDocumentTaxId(db, DocumentText(db, "CUSCOD"), DocumentText(db, "BILLTO")) : "";
  return out.c_str();
}

// ARMAS on the document's customer, for the template's ARMAS fields.
const void* ReportSeekCustomer(CRwtReport* report, const char*) {
  static const char empty[] = "";
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  DATA4* customers = db != nullptr ? Customers(db) : nullptr;
  if (customers == nullptr) return empty;
  std::string code = DocumentText(db, "CUSCOD");
  code.resize(10, ' ');
  TAG4* tag = d4tagSelected(customers);
  d4tagSelect(customers, d4tag(customers, "ARMAS1"));
  if (d4seekN(customers, code.data(), 10) != 0) d4goEof(customers);
  d4tagSelect(customers, tag);
  return empty;
}

}  // namespace

std::string PrintedDocumentTaxId(CQVData* db, const std::string& customerIn, const std::string& billToIn) {
  DATA4* customers = db != nullptr ? Customers(db) : nullptr;
  if (customers == nullptr) return "";
  std::string customer = customerIn, billTo = billToIn;
  customer.resize(10, ' ');
  billTo.resize(10, ' ');
  const bool billed = !Blank(billTo);
  const long was = d4recNo(customers);
  TAG4* tag = d4tagSelected(customers);
  d4tagSelect(customers, d4tag(customers, "ARMAS1"));
  std::string out;
  if (d4seekN(customers, (billed ? billTo : customer).data(), 10) != 0) {
    out = billed ? "***" : "";
  } else {
    out = FieldText(d4field(customers, "TAXID"));
    if (Company().blankTaxIdAllowed && out.size() >= 13 &&
        out.substr(0, 13).find_first_not_of('0') == std::string::npos)
      out.clear();
  }
  d4tagSelect(customers, tag);
  if (was > 0 && was <= d4recCount(customers)) d4go(customers, was);
  return out;
}

int ArFirstPrintCommand(ArDocKind kind) {
  switch (kind) {
    case kArDeposit: return 42800;
    case kArCashSale: return 42807;
    case kArCreditSale: return 42817;
    case kArOtherIncome: return 42836;
    case kArDebitNote: return 42843;
    case kArCreditNote: return 42854;
    case kArReceipt: return 42868;
  }
  return 0;
}

int ArPrintCommandFor(ArDocKind kind, int command) {
  constexpr int kPrintButton = 53517;
  if (command == kPrintButton || command == kCmdArPrintKeyFirst) return ArFirstPrintCommand(kind);
  if (command > kCmdArPrintKeyFirst && command <= kCmdArPrintKeyFirst + 8) {
    const int n = command - kCmdArPrintKeyFirst + 1;
    return n <= ArDocKindInfoOf(kind).printForms ? 42816 + n : 0;
  }
  if (command == kCmdArPrintReceiptVat || command == kCmdArReceiptVatKey)
    return kind == kArReceipt ? kCmdArReceiptVatFirst : 0;
  if (command >= kCmdArReceiptVatFirst && command <= kCmdArReceiptVatLast) return kind == kArReceipt ? command : 0;
  if (command >= kCmdArPrintFirst && command <= kCmdArPrintLast) return command;
  return 0;
}

const RwtCallback kArPrintCallbacks[] = {
    {"TAXID", &ReportTaxId},
    {"SeekCus", &ReportSeekCustomer},
    {nullptr, nullptr},
};
