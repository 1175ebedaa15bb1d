#include "payables/poprint.h"

#include <string>

#include "base/textutil.h"
#include "data/qvdata.h"
#include "payables/apprint.h"
#include "qvtable_apmas.h"
#include "qvtable_popr.h"
#include "stock/stockio.h"

namespace {

// "TAXID": the billing supplier's tax ID when the order names one ("***"
// when it is no longer on file), else the supplier's, as on the documents.
const void* ReportTaxId(CRwtReport* report, const char*) {
  static std::string out;
  out.clear();
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  if (db == nullptr || db->POPR_data == nullptr) return out.c_str();
  out = PrintedSupplierTaxId(db, FieldBytes(GetFldPOPR(*db)->supcod), FieldBytes(GetFldPOPR(*db)->billbe));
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

