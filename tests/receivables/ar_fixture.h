// A company for the receivables tests: the stock company (24 monthly
// periods from January 2026), the receivables tables open in the form's
// database object, and helpers that add customers and documents and read
// back what is stored.
#pragma once

#include <string>

#include "data/killed_writes.h"
#include "stock/stock_fixture.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"

namespace qvtest {

class ArFixture : public StockFixture {
 public:
  void setUpAr(FieldValues company = {}) {
    setUpCompany(company);
    for (DATA4* d : {UseARMAS(db), UseARBAL(db), UseARTRN(db), UseARRCPIT(db), UseARTRNRM(db)}) ASSERT_NE(d, nullptr);
    messages.boxes.clear();
  }

  // A customer with a balance and a latest-sale date, and its balance
  // record when bf is given (brought forward, and IV3).
  void addCustomer(const std::string& code, double balance, const std::string& lastSale = "",
                   const double* bf = nullptr, double iv3 = 0) {
    append(db.ARMAS_data, {{"CUSCOD", code}, {"CUSNAM", "Customer " + code}, {"BALANCE", Num(balance)},
                           {"LASIVC", lastSale}});
    if (bf != nullptr) append(db.ARBAL_data, {{"CUSCOD", code}, {"BEGBAL", Num(*bf)}, {"IV3", Num(iv3)}});
  }

  // Stands ARMAS on the customer.
  void onCustomer(const std::string& code) {
    SelectARMAS1(db);
    ASSERT_EQ(d4seek(db.ARMAS_data, PadText(code, 10).c_str()), 0) << code;
  }
};

}  // namespace qvtest
