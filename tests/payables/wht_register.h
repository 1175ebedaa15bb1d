// The withholding-tax slips of one document as a month's register of one
// tax form reads them, through an engine of their own.
#pragma once

#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/qvdata.h"
#include "ledger/wht.h"
#include "qvtable_istax.h"
namespace qvtest {

struct RegisterSlip {
  double amount = 0, rate = 0, tax = 0;
  std::string description, payee;
};

inline std::vector<RegisterSlip> SlipsInRegister(const char* month, const char* form, const std::string& number) {
  std::vector<RegisterSlip> out;
  CQVData reader{};
  if (InitDatabase(&reader.cb4) != 0) return out;
  if (DATA4* slips = UseISTAX(reader)) {
    WhtRegisterScope scope;
    scope.month = month;
    scope.type = form;
    for (int rc = d4top(slips); rc == 0 && !d4eof(slips); rc = d4skip(slips, 1)) {
      if (!KeepWhtSlip(&reader, scope) || TrimmedRight(f4str(d4field(slips, "REFNUM"))) != number) continue;
      out.push_back({f4double(d4field(slips, "AMOUNT")), f4double(d4field(slips, "TAXRAT")),
                     f4double(d4field(slips, "TAXAMT")), TrimmedRight(f4str(d4field(slips, "TAXDES"))),
                     TrimmedRight(f4str(d4field(slips, "PEOPLE")))});
    }
  }
  CloseAllTables(&reader);
  code4initUndo(&reader.cb4);
  return out;
}

}  // namespace qvtest
