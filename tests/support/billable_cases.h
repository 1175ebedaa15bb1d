// Which documents a billing slip may take, as cases each side runs over
// its own documents (ARTRN, APTRN): one on no slip that is not cancelled,
// not a receipt or payment, and a deposit only without VAT and outside
// audit mode. The kinds are the record kinds both sides share (3 a credit
// sale or purchase, 5 a credit note or a return, 9 a receipt or payment,
// 0 a deposit).
#pragma once

#include <vector>

namespace qvtest {

struct BillableCase {
  const char* name;
  const char* kind;
  const char* status;
  const char* vat;   // FLGVAT: 0 none, 1 included, 2 excluded
  const char* slip;  // BILREF: "~" on no slip
  bool audit;
  bool billable;
};

inline const std::vector<BillableCase>& BillableCases() {
  static const std::vector<BillableCase> cases = {
      {"a credit document on no slip", "3", "N", "1", "~", false, true},
      {"a credit note or a return", "5", "N", "2", "~", false, true},
      {"a receipt or a payment never", "9", "N", "0", "~", false, false},
      {"a cancelled document never", "3", "C", "2", "~", false, false},
      {"a document on a slip already", "3", "N", "2", "BL0000009", false, false},
      {"a deposit without VAT", "0", "N", "0", "~", false, true},
      {"a deposit with VAT included", "0", "N", "1", "~", false, false},
      {"a deposit with VAT excluded", "0", "N", "2", "~", false, false},
      {"a deposit in audit mode", "0", "N", "0", "~", true, false},
  };
  return cases;
}

}  // namespace qvtest
