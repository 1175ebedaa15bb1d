#include "receivables/oeprint.h"

#include <string>

#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "qvtable_armas.h"
#include "qvtable_oeso.h"
#include "stock/stockio.h"

namespace {

// The bill-to customer's tax ID when the document names one, else the
// customer's; "***" for a bill-to code no longer on file. A Thai user sees
// nothing for an ID of thirteen zeros.
const void* ReportTaxId(CRwtReport* report, const char*) {
  static std::string out;
  out.clear();
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  if (db == nullptr || db->OESO_data == nullptr || UseARMAS(*db) == nullptr) return out.c_str();
  const std::string billTo = FieldBytes(GetFldOESO(*db)->billto);
  const std::string customer = FieldBytes(GetFldOESO(*db)->cuscod);
  const std::string code = IsBlank(billTo) ? customer : billTo;
  DATA4* customers = db->ARMAS_data;
  const long was = d4recNo(customers);
  SelectARMAS1(*db);
  if (d4seekN(customers, code.data(), 10) != 0) {
    if (was > 0) d4go(customers, was);
    out = IsBlank(billTo) ? "" : "***";
    return out.c_str();
  }
  out = FieldBytes(GetFldARMAS(*db)->taxid);
  if (SessionLanguage() != 'E' && out.size() >= 13 && out.substr(0, 13).find_first_not_of('0') == std::string::npos)
    out.clear();
  // The customer stays current for the template's other fields.
  if (!IsBlank(billTo)) d4seekN(customers, customer.data(), 10);
  return out.c_str();
}

// ARMAS on the document's customer; prints nothing.
const void* ReportSeekCustomer(CRwtReport* report, const char*) {
  static const char empty[] = "";
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  if (db == nullptr || db->OESO_data == nullptr || UseARMAS(*db) == nullptr) return empty;
  SelectARMAS1(*db);
  d4seekN(db->ARMAS_data, f4ptr(GetFldOESO(*db)->cuscod), 10);
  return empty;
}

}  // namespace

const RwtCallback kOePrintCallbacks[] = {
    {"TAXID", &ReportTaxId},
    {"SeekCus", &ReportSeekCustomer},
    {nullptr, nullptr},
};
