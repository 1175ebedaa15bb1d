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
  void setUpAp(FieldValues company = {});

  // A supplier owing balance, last purchase on lastPurchase; with bf its
  // balance record holding bf brought forward.
  void addSupplier(const std::string& code, double balance, const std::string& lastPurchase = "",
                   const double* bf = nullptr) {
    append(db.APMAS_data, {{"SUPCOD", code}, {"SUPNAM", "Supplier " + code}, {"BALANCE", Num(balance)},
                           {"LASPUR", lastPurchase}});
    if (bf != nullptr) append(db.APBAL_data, {{"SUPCOD", code}, {"BEGBAL", Num(*bf)}});
  }

  void onSupplier(const std::string& code);

  // A numeric field of the record stored under key on tag, read through an
  // engine of its own; NAN when there is none.
  double number(const char* table, const char* tag, const std::string& key, const char* field);
  std::string text(const char* table, const char* tag, const std::string& key, const char* field);
  // The payment items (APRCPIT) as "paying>paid kind amount", sorted.
  std::vector<std::string> paymentItems();
  int live(const char* table);
};

}  // namespace qvtest
