// A company for the catalogue tests: the payables and receivables fixture
// companies (24 monthly periods from January 2026) with the scope record
// open, a scope stand-in that runs the start functions without a window,
// and the family callbacks called by name.
#pragma once

#include <cmath>
#include <string>

#include "payables/ap_fixture.h"
#include "data/filter.h"
#include "qvtable_apbil.h"
#include "qvtable_arbal.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_isfld.h"
#include "report/reporttable.h"
#include "reports/catreport.h"
#include "reports/partyside.h"

namespace qvtest {

// The start functions reach the run through ScopeRun, and N and T pass the same run to the
// callbacks, so what a start leaves in it is there for callbacks called with the same TestScope.
class TestScope : public ReportScope {
 public:
  TestScope(CQVData& db, const RwtCallback* family) : db_(db), run(&db, kRights, nullptr, family) {}
  CQVData& ScopeTables() override { return db_; }
  CScopeReport* ScopeRun() override { return &run; }
  void RedisplayScope() override { ++redisplays; }

  // Static, so the pointer handed to the run stays valid for as long as the run lives.
  static constexpr unsigned char kRights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  CQVData& db_;
  CCatalogueReport run;
  int redisplays = 0;
};

class CatalogueFixture : public ApFixture {
 public:
  // Call it after the base SetUp and before the helpers below, which use the table pointers in db
  // directly. A failed assertion leaves only this function; the caller's set-up carries on.
  void setUpBooks() {
    setUpAp();
    for (DATA4* d : {UseARMAS(db), UseARBAL(db), UseARTRN(db), UseARRCPIT(db), UseAPBIL(db), UseARBIL(db),
                     UseISFLD(db)})
      ASSERT_NE(d, nullptr);
    d4blank(db.ISFLD_data);
    // Clearing the changed flag keeps CodeBase from writing the buffer to the file when it next
    // moves or closes the table.
    d4changed(db.ISFLD_data, 0);
  }

  // Fields not named keep what the buffer held, so blank the record first when a case must start
  // clean.
  void scope(const FieldValues& values) {
    for (const auto& [name, value] : values) {
      FIELD4* f = d4field(db.ISFLD_data, name.c_str());
      ASSERT_NE(f, nullptr) << name;
      f4assign(f, value.c_str());
    }
    d4changed(db.ISFLD_data, 0);
  }

  // A null bf adds no ARBAL record at all, while a pointer to 0 adds one with a zero BEGBAL.
  void addCustomer(const std::string& code, double balance, const std::string& lastSale = "",
                   const double* bf = nullptr) {
    append(db.ARMAS_data, {{"CUSCOD", code}, {"CUSNAM", "Customer " + code}, {"BALANCE", Num(balance)},
                           {"LASIVC", lastSale}});
    if (bf != nullptr) append(db.ARBAL_data, {{"CUSCOD", code}, {"BEGBAL", Num(*bf)}});
  }
  void onCustomer(const std::string& code) {
    SelectARMAS1(db);
    // d4seek accepts a partial key, so without the padding a missing "C1" could match "C10".
    ASSERT_EQ(d4seek(db.ARMAS_data, PadText(code, 10).c_str()), 0) << code;
  }

  // A payables document; kind is the record-type letter.
  void apDoc(char kind, const std::string& number, const std::string& date, const std::string& supplier,
             double net, FieldValues more = {}) {
    FieldValues v = {{"RECTYP", std::string(1, kind)}, {"DOCNUM", number}, {"DOCDAT", date},
                     {"SUPCOD", supplier},             {"NETAMT", Num(net)}, {"REMAMT", Num(net)},
                     {"DUEDAT", date},                 {"DOCSTAT", "N"},   {"BILREF", "~"},
                     {"CMPLAPP", "N"}};
    // Values in more replace the defaults: net 500 with REMAMT "200" in more gives a document of
    // 500 with 200 remaining.
    for (const auto& [k, x] : more) v[k] = x;
    append(db.APTRN_data, v);
  }
  void arDoc(char kind, const std::string& number, const std::string& date, const std::string& customer,
             double net, FieldValues more = {}) {
    FieldValues v = {{"RECTYP", std::string(1, kind)}, {"DOCNUM", number}, {"DOCDAT", date},
                     {"CUSCOD", customer},             {"NETAMT", Num(net)}, {"REMAMT", Num(net)},
                     {"DUEDAT", date},                 {"DOCSTAT", "N"},   {"BILREF", "~"},
                     {"CMPLAPP", "N"}};
    for (const auto& [k, x] : more) v[k] = x;
    append(db.ARTRN_data, v);
  }
  // Adds the line only; the document's REMAMT stays as apDoc stored it.
  void apLine(const std::string& payment, const std::string& document, double amount) {
    append(db.APRCPIT_data, {{"RCPNUM", payment}, {"DOCNUM", document}, {"RECTYP", "3"}, {"PAYAMT", Num(amount)}});
  }
  void arLine(const std::string& receipt, const std::string& document, double amount, const char* kind = "3") {
    append(db.ARRCPIT_data, {{"RCPNUM", receipt}, {"DOCNUM", document}, {"RECTYP", kind}, {"PAYAMT", Num(amount)}});
  }

  // The table must end with an entry whose name is null, or the loop runs past it.
  static const RwtCallback* Find(const RwtCallback* table, const char* name) {
    for (const RwtCallback* c = table; c->name != nullptr; ++c)
      if (std::string(c->name) == name) return c;
    return nullptr;
  }
  static double N(TestScope& s, const RwtCallback* table, const char* name, const char* argument = "") {
    const RwtCallback* c = Find(table, name);
    // NaN equals nothing, so a misspelt name fails the comparison instead of crashing.
    if (c == nullptr) return std::nan("");
    return *static_cast<const double*>(c->function(&s.run, argument));
  }
  // For callbacks that return text; the untyped result can't be checked, so a numeric one must go
  // through N.
  static std::string T(TestScope& s, const RwtCallback* table, const char* name, const char* argument = "") {
    const RwtCallback* c = Find(table, name);
    if (c == nullptr) return "<none>";
    return static_cast<const char*>(c->function(&s.run, argument));
  }

  // The records a filtered walk of d keeps, by field 1 (the number), with
  // the numeric field named after a colon when given.
  static std::string Walk(DATA4* d, const char* field = nullptr) {
    // Two records with a field named give, for example, "A1:100.00 A2:50.50"; an empty walk gives
    // an empty string.
    std::string out;
    for (int rc = GoTopDbf(d); rc == 0 && !d4eof(d); rc = SkipDbf(d, 1)) {
      if (!out.empty()) out += " ";
      // d4fieldJ counts from 1, so this is the record's second field.
      std::string n = f4str(d4fieldJ(d, 2));
      while (!n.empty() && n.back() == ' ') n.pop_back();
      out += n;
      if (field != nullptr) {
        char buf[40];
        std::snprintf(buf, sizeof buf, ":%.2f", f4double(d4field(d, field)));
        out += buf;
      }
    }
    return out;
  }
};

}  // namespace qvtest
