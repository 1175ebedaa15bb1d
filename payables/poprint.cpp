#include "payables/poprint.h"

#include <string>

#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "qvtables.h"
#include "stock/stockio.h"

namespace {

std::string Field(FIELD4* f) { return FieldText(f); }
bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// "TAXID": the billing supplier's tax ID when the order names one ("***"
// when it is no longer on file), else the supplier's; an ID of zeros only
// prints blank where the company allows a blank one.
const void* ReportTaxId(CRwtReport* report, const char*) {
  static std::string out;
  out.clear();
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  if (db == nullptr || db->POPR_data == nullptr || UseAPMAS(*db) == nullptr) return out.c_str();
  DATA4* suppliers = db->APMAS_data;
  const std::string billBy = Field(GetFldPOPR(*db)->billbe);
  const std::string supplier = Field(GetFldPOPR(*db)->supcod);
  const long was = d4recNo(suppliers);
  d4tagSelect(suppliers, d4tag(suppliers, "APMAS1"));
  if (!Blank(billBy)) {
    if (d4seekN(suppliers, billBy.data(), 10) != 0) {
      if (was > 0) d4go(suppliers, was);
      out = "***";
      return out.c_str();
    }
    out = Field(GetFldAPMAS(*db)->taxid);
    d4seekN(suppliers, supplier.data(), 10);
    return out.c_str();
  }
  if (d4seekN(suppliers, supplier.data(), 10) != 0) return out.c_str();
  out = Field(GetFldAPMAS(*db)->taxid);
  if (Company().blankTaxIdAllowed && out.size() >= 13 && out.substr(0, 13).find_first_not_of('0') == std::string::npos)
    out.clear();
  return out.c_str();
}

// "SeekSup": APMAS on the order's supplier; prints nothing.
const void* ReportSeekSupplier(CRwtReport* report, const char*) {
  static const char empty[] = "";
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  if (db == nullptr || db->POPR_data == nullptr || UseAPMAS(*db) == nullptr) return empty;
  d4tagSelect(db->APMAS_data, d4tag(db->APMAS_data, "APMAS1"));
  d4seekN(db->APMAS_data, f4ptr(GetFldPOPR(*db)->supcod), 10);
  return empty;
}

}  // namespace

const RwtCallback kPoPrintCallbacks[] = {
    {"TAXID", &ReportTaxId},
    {"SeekSup", &ReportSeekSupplier},
    {nullptr, nullptr},
};

