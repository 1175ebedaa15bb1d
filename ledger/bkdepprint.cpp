#include "ledger/bkdepprint.h"

#include <string>

#include "base/numbertext.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "ledger/bankrecord.h"
#include "qvdef.h"
using namespace bankrec;

namespace {

// The cheque of the current slip item, in the clone (opened on first use:
// the report walks the slips in BKTRN itself).
DATA4* ItemCheque(CQVData* db) {
  // The report's own handles (the table set's when the form has them open).
  DATA4* items = db != nullptr ? code4data(&db->cb4, "BKTRNIT") : nullptr;
  DATA4* slips = db != nullptr && db->BKTRN_data != nullptr ? db->BKTRN_data
                                                            : (db != nullptr ? code4data(&db->cb4, "BKTRN") : nullptr);
  if (items == nullptr || slips == nullptr) return nullptr;
  if (db->BKTRNX_data == nullptr) {
    db->BKTRNX_data = d4openClone(slips);
    if (db->BKTRNX_data == nullptr) return nullptr;
    d4aliasSet(db->BKTRNX_data, "BKTRNX");
  }
  DATA4* clone = db->BKTRNX_data;
  const std::string number = FieldBytes(d4field(items, "CHQNUM"));
  const long rec = FindByNumber(clone, number, "QR", 0);
  if (rec <= 0 || d4go(clone, rec) != 0) return nullptr;
  return clone;
}

// c_bqchq(DATE | CUST | NAME | BANK | AMT).
const void* ChequeValue(CRwtReport* report, const char* argument) {
  static std::string out;
  out.clear();
  DATA4* cheque = ItemCheque(report->TableSet());
  if (cheque == nullptr) return out.c_str();
  const std::string what = argument != nullptr ? Trimmed(argument) : std::string();
  if (what == "DATE") {
    const std::string d = FieldBytes(d4field(cheque, "CHQDAT"));
    if (!IsBlank(d)) out = d.substr(6, 2) + "/" + d.substr(4, 2) + "/" + d.substr(2, 2);
  } else if (what == "CUST") {
    out = Trimmed(FieldBytes(d4field(cheque, "CUSCOD")));
  } else if (what == "NAME") {
    out = Trimmed(FieldBytes(d4field(cheque, "NAME")));
  } else if (what == "BANK") {
    out = Trimmed(FieldBytes(d4field(cheque, "BNKCOD")) + " " + FieldBytes(d4field(cheque, "BRANCH")));
  } else if (what == "AMT") {
    char text[48];
    FormatGroupedNumber(text, f4double(d4field(cheque, "AMOUNT")), 20, 2);
    out = Trimmed(text);
  }
  return out.c_str();
}

}  // namespace

const RwtCallback kDepositSlipPrintCallbacks[] = {
    {"c_bqchq", &ChequeValue},
    {nullptr, nullptr},
};
