// The ledger company with a VAT rate of 7 and a withholding minimum of
// 1,000, a plain form over its tables for the slip and VAT line callbacks,
// and readers of ISVAT and ISTAX through an engine of their own.
#pragma once

#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/company.h"
#include "forms/screendef.h"
#include "ledger_fixture.h"
#include "qvtable_apmas.h"
#include "qvtable_armas.h"
#include "qvtable_isfld.h"
#include "qvtable_istax.h"
#include "qvtable_isvat.h"
namespace qvtest {

class TaxFixture : public LedgerFixture {
 public:
  void SetUp() override {
    LedgerFixture::SetUp();
    {
      Writer w;
      DATA4* info = w.open(data() + "/ISINFO.DBF");
      ASSERT_NE(info, nullptr);
      ASSERT_EQ(d4go(info, 1), 0);
      f4assign(d4field(info, "VATRAT"), "7");
      f4assignDouble(d4field(info, "MINTAXAMT"), 1000.0);
      ASSERT_EQ(d4write(info, 1, 0), 0);
    }
    ASSERT_EQ(OpenCompanyData(&db), 0);
    ASSERT_NE(UseISTAX(db), nullptr);
    ASSERT_NE(UseISVAT(db), nullptr);
    ASSERT_NE(UseISFLD(db), nullptr);
    ASSERT_NE(UseAPMAS(db), nullptr);
    ASSERT_NE(UseARMAS(db), nullptr);
    d4blank(db.ISFLD_data);
    d4blank(db.ISTAX_data);
    d4blank(db.ISVAT_data);
    form.db = &db;
    messages.boxes.clear();
  }

  // Runs the family's callback of that name on text; the text after the call.
  int call(const CallbackEntry* family, const char* name, std::string& text) {
    ScreenCallback f = FindCallback(family, name);
    EXPECT_NE(f, nullptr) << name;
    if (f == nullptr) return -99;
    CallbackCall c;
    c.text = &text;
    c.form = &form;
    return f(c);
  }
  int call(const CallbackEntry* family, const char* name, const char* value) {
    std::string text = value;
    return call(family, name, text);
  }

  std::string slip(const char* name) { return TrimmedRight(f4str(d4field(db.ISTAX_data, name))); }
  double slipNumber(const char* name) { return f4double(d4field(db.ISTAX_data, name)); }
  std::string entry(const char* name) { return TrimmedRight(f4str(d4field(db.ISVAT_data, name))); }
  void setSlip(const char* name, const char* value) { f4assign(d4field(db.ISTAX_data, name), value); }
  void setEntry(const char* name, const char* value) { f4assign(d4field(db.ISVAT_data, name), value); }
  double param(const char* name) { return f4double(d4field(db.ISFLD_data, name)); }
  std::string paramText(const char* name) { return TrimmedRight(f4str(d4field(db.ISFLD_data, name))); }

  // Field values of every live record of a table of the data folder.
  std::vector<std::string> column(const char* file, const char* field, bool withDeleted = false) {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(data() + "/" + file);
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (withDeleted || !d4deleted(d)) out.push_back(TrimmedRight(f4str(d4field(d, field))));
    return out;
  }

  FormScreen form;
};

}  // namespace qvtest
