// A company for the payables tests: the stock company (24 monthly periods
// from January 2026), the payables tables open in the form's database
// object, suppliers added with or without a balance record, and one field
// of a stored record read back by its key.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "stock/stock_fixture.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"

namespace qvtest {

class ApFixture : public StockFixture {
 public:
  void setUpAp(FieldValues company = {}) {
    setUpCompany(company);
    for (DATA4* d : {UseAPMAS(db), UseAPBAL(db), UseAPTRN(db), UseAPRCPIT(db)}) ASSERT_NE(d, nullptr);
    messages.boxes.clear();
  }

  // A supplier owing balance, last purchase on lastPurchase; with bf its
  // balance record holding bf brought forward.
  void addSupplier(const std::string& code, double balance, const std::string& lastPurchase = "",
                   const double* bf = nullptr) {
    append(db.APMAS_data, {{"SUPCOD", code}, {"SUPNAM", "Supplier " + code}, {"BALANCE", Num(balance)},
                           {"LASPUR", lastPurchase}});
    if (bf != nullptr) append(db.APBAL_data, {{"SUPCOD", code}, {"BEGBAL", Num(*bf)}});
  }

  void onSupplier(const std::string& code) {
    SelectAPMAS1(db);
    ASSERT_EQ(d4seek(db.APMAS_data, PadText(code, 10).c_str()), 0) << code;
  }

  // A numeric field of the record stored under key on tag, read through an
  // engine of its own; NAN when there is none.
  double number(const char* table, const char* tag, const std::string& key, const char* field) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    d4tagSelect(d, d4tag(d, tag));
    if (d4seek(d, PadText(key, 10).c_str()) != 0) return std::nan("");
    return f4double(d4field(d, field));
  }
  std::string text(const char* table, const char* tag, const std::string& key, const char* field) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    d4tagSelect(d, d4tag(d, tag));
    if (d4seek(d, PadText(key, 10).c_str()) != 0) return "<none>";
    return f4str(d4field(d, field));
  }
  // The payment items (APRCPIT) as "paying>paid kind amount", sorted.
  std::vector<std::string> paymentItems() {
    Writer w;
    DATA4* d = w.open(data() + "/APRCPIT.DBF");
    std::vector<std::string> out;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      char amount[32];
      std::snprintf(amount, sizeof amount, "%.2f", f4double(d4field(d, "PAYAMT")));
      out.push_back(TrimmedRight(f4str(d4field(d, "RCPNUM"))) + ">" + TrimmedRight(f4str(d4field(d, "DOCNUM"))) +
                    " " + f4str(d4field(d, "RECTYP")) + " " + amount);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  int live(const char* table) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    int n = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) n += d4deleted(d) ? 0 : 1;
    return n;
  }
};

}  // namespace qvtest
