// A company with stock tables for the costing tests: price decimals 4,
// quantity decimals 2, an average and a FIFO account set, and helpers that
// append items, locations and card lines and open the stock tables in the
// form's database object.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "data/company_fixture.h"
#include "data/periods.h"
#include "qvtables.h"

namespace qvtest {

struct CardLine {
  std::string item, location, doc, seq, date;
  char code;
  double qty = 0, factor = 1, price = 0, unitCost = 0, remUnitCost = 0;
  std::string unit = "PC";
};

class StockFixture : public CompanyFixture {
 public:
  void SetUp() override {
    CompanyFixture::SetUp();
    setUpCompany(false);
  }

  void setUpCompany(bool costByLocation) {
    writeCompany({{"DSIMLPRI", "4"}, {"DSIMLQTY", "2"}, {"LOC_COST", costByLocation ? "Y" : "N"}});
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "AVG"}, {"METHOD", "A"}});
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "FIFO"}, {"METHOD", "F"}});
    ASSERT_EQ(OpenCompanyData(&db), 0);
  }

  void addItem(const std::string& code, const std::string& set, FieldValues more = {}) {
    FieldValues v = {{"STKCOD", code}, {"ACCCOD", set}, {"STKTYP", "0"}, {"QUCOD", "PC"}};
    for (const auto& [k, x] : more) v[k] = x;
    appendRecord(data() + "/STMAS.DBF", v);
    appendRecord(data() + "/STLOC.DBF", {{"STKCOD", code}, {"LOCCOD", "01"}});
  }

  void addLine(const CardLine& l) {
    char buf[64];
    FieldValues v = {{"STKCOD", l.item}, {"LOCCOD", l.location.empty() ? "01" : l.location},
                     {"DOCNUM", l.doc},  {"SEQNUM", l.seq.empty() ? "001" : l.seq},
                     {"DOCDAT", l.date}, {"POSOPR", std::string(1, l.code)},
                     {"TQUCOD", l.unit}};
    auto num = [&](const char* name, double x) {
      std::snprintf(buf, sizeof buf, "%.7f", x);
      v[name] = buf;
    };
    num("TRNQTY", l.qty);
    num("TFACTOR", l.factor);
    num("UNITPR", l.price);
    num("XUNITPR", l.unitCost);
    num("REMUNITPR", l.remUnitCost);
    appendRecord(data() + "/STCRD.DBF", v);
  }

  // Opens the stock tables in db with the card clone and stands STMAS,
  // STLOC and STCRD on the item's records and the given card line.
  void standOn(const std::string& item, const std::string& doc) {
    ASSERT_NE(UseSTMAS(db), nullptr);
    ASSERT_NE(UseSTLOC(db), nullptr);
    ASSERT_NE(UseSTCRD(db), nullptr);
    ASSERT_NE(UseISACC(db), nullptr);
    OpenStockClones(&db);
    ASSERT_NE(db.STCRDX_data, nullptr);
    SelectSTMAS1(db);
    ASSERT_EQ(d4seek(db.STMAS_data, Pad(item, 20).c_str()), 0);
    SelectSTLOC1(db);
    ASSERT_EQ(d4seek(db.STLOC_data, (Pad(item, 20) + "01  ").c_str()), 0);
    SelectSTCRD3(db);
    ASSERT_EQ(d4seek(db.STCRD_data, Pad(doc, 12).c_str()), 0);
  }

  static std::string Pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
  }
};

}  // namespace qvtest
