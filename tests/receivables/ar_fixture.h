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
    ASSERT_EQ(d4seek(db.ARMAS_data, Pad(code, 10).c_str()), 0) << code;
  }

  // A field of a stored record found by its key on a tag, read through an
  // engine of its own; "<none>" when there is no such record.
  std::string stored(const char* table, const char* tag, const std::string& key, const char* field) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    if (d == nullptr) return "<no table>";
    d4tagSelect(d, d4tag(d, tag));
    if (d4seek(d, key.c_str()) != 0) return "<none>";
    return f4str(d4field(d, field));
  }
  double storedNumber(const char* table, const char* tag, const std::string& key, const char* field) {
    std::string s = stored(table, tag, key, field);
    if (!s.empty() && s.front() == '<') return -99999999;
    return s.find_first_not_of(' ') == std::string::npos ? 0 : std::stod(s);
  }
  // Period 5 starts on 10 May 2026: 1 to 9 May lie in no period.
  void leaveGapBeforePeriod5() {
    {
      Writer w;
      DATA4* d = w.open(data() + "/ISPRD.DBF");
      ASSERT_EQ(d4go(d, 1), 0);
      f4assign(d4field(d, "BEG5"), "20260510");
      ASSERT_EQ(d4write(d, 1, 1), 0);
    }
    ReloadPeriodTable(&qv);
  }
  int countRecords(const char* table) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    int n = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) ++n;
    return n;
  }
};

}  // namespace qvtest
