// A company for the quotation and sales-order tests: the receivables
// company linked to the ledger (so orders can be invoiced through the
// pickers), customers, two items on two locations, and helpers that enter
// documents through the order's own line events and read back the back
// orders the lines imply, worked out from the stored lines.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ar_fixture.h"
#include "data/actlog.h"
#include "data/company.h"
#include "receivables/oecommands.h"
#include "receivables/oedoc.h"
#include "stock/orderqty.h"
#include "stock/stockitems.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_arship.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_isvat.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stmas.h"
#include "qvtable_stpri.h"

namespace qvtest {

struct OeLineSpec {
  std::string item;
  std::string location = "01";
  double qty = 1;
  double factor = 1;
  double price = 100;
  std::string disc;
  char vat = ' ';
};

class OeFixture : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpLedgerCompany(true, false);
    openOe();
    append(db.ARMAS_data, {{"CUSCOD", "C001"}, {"CUSNAM", "Customer"}, {"ACCNUM", "1300"}, {"PAYTRM", "30"}});
    addItem("A1", "AVG", {{"NEGALLOW", "Y"}}, {"01", "02"});
    addItem("B2", "AVG", {{"NEGALLOW", "Y"}}, {"01", "02"});
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "SO"}, {"DOCTYP", "SO"}});
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "QT"}, {"DOCTYP", "QT"}});
    SetWorkingDate("20260215");
    messages.boxes.clear();
  }
  void openOe() {
    for (DATA4* d : {UseARMAS(db), UseARBAL(db), UseARTRN(db), UseISVAT(db), UseGLJNL(db), UseGLJNLIT(db),
                     UseGLACC(db), UseISRUN(db), UseOESO(db), UseOESOIT(db), UseARRCPIT(db), UseARTRNRM(db),
                     UseISTAB(db), UseSTPRI(db), UseARSHIP(db)})
      ASSERT_NE(d, nullptr);
    SelectOESO1(db);
  }

  OeDoc docOf(OeDocKind kind) {
    OeDoc d;
    d.db = &db;
    d.kind = kind;
    return d;
  }

  // A header appended as the form's add does, then its lines through the
  // line events and line entry ended. Stands OESO on it.
  void enter(OeDocKind kind, const std::string& number, const std::vector<OeLineSpec>& lines, int days = 30,
             const std::string& flgvat = "0") {
    append(db.OESO_data, {{"RECTYP", std::string(1, OeKindChar(kind))}, {"SONUM", number}, {"SODAT", "20260210"},
                          {"DLVDAT", "20260220"}, {"CUSCOD", "C001"}, {"FLGVAT", flgvat}, {"VATRAT", "7"},
                          {"PAYTRM", std::to_string(days)}, {"DOCSTAT", "N"}});
    onOe(number);
    OeDoc doc = docOf(kind);
    for (const OeLineSpec& l : lines) ASSERT_EQ(addLine(doc, l), 1) << l.item;
    ASSERT_EQ(EndOeLines(doc), 1);
  }
  int addLine(OeDoc& doc, const OeLineSpec& l) {
    StartOeLine(doc);
    OESOIT_FLD* it = GetFldOESOIT(db);
    f4assign(it->stkcod, l.item.c_str());
    f4assign(it->loccod, l.location.c_str());
    f4assignDouble(it->ordqty, l.qty);
    f4assignDouble(it->remqty, l.qty);
    f4assignDouble(it->tfactor, l.factor);
    f4assignDouble(it->unitpr, l.price);
    f4assign(it->tqucod, "PC");
    f4assign(it->disc, l.disc.c_str());
    f4assignN(it->itemvat, &l.vat, 1);
    ApplyOeLineDiscount(&db);
    return AddOeLine(doc);
  }
  void onItem(const std::string& item) {
    SelectSTMAS1(db);
    ASSERT_EQ(d4seek(db.STMAS_data, PadText(item, 20).c_str()), 0) << item;
  }
  void onOe(const std::string& number) {
    SelectOESO1(db);
    ASSERT_EQ(d4seek(db.OESO_data, PadText(number, 12).c_str()), 0) << number;
  }
  // Stands OESOIT on a line of a document, as the grid does for an edit.
  void onOeLine(const std::string& number, const std::string& seq) {
    SelectOESOIT1(db);
    ASSERT_EQ(d4seek(db.OESOIT_data, (PadText(number, 12) + seq).c_str()), 0) << number << seq;
  }
  std::string header(const std::string& number, const char* field) {
    return stored("OESO", "OESO1", PadText(number, 12), field);
  }
  double headerNumber(const std::string& number, const char* field) {
    return storedNumber("OESO", "OESO1", PadText(number, 12), field);
  }
  double lineNumber(const std::string& number, const std::string& seq, const char* field) {
    return storedNumber("OESOIT", "OESOIT1", PadText(number, 12) + seq, field);
  }

  // The back orders the stored lines imply: factor x outstanding over the
  // live sales-order lines, by item + location and by item ("" location).
  std::map<std::string, double> impliedBackOrders() {
    std::map<std::string, double> out;
    Writer w;
    DATA4* d = w.open(data() + "/OESOIT.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d) || f4str(d4field(d, "RECTYP"))[0] != '0') continue;
      const std::string item = Trimmed(f4str(d4field(d, "STKCOD")));
      const std::string loc = Trimmed(f4str(d4field(d, "LOCCOD")));
      const double q = f4double(d4field(d, "TFACTOR")) * f4double(d4field(d, "REMQTY"));
      out[item + "/" + loc] += q;
      out[item + "/"] += q;
    }
    return out;
  }
  // What STLOC and STMAS hold, in the same shape.
  std::map<std::string, double> storedBackOrders(const std::vector<std::string>& items,
                                                 const std::vector<std::string>& locations) {
    std::map<std::string, double> out;
    for (const std::string& item : items) {
      out[item + "/"] = itemFields(item, {"TOTRES"})["TOTRES"];
      for (const std::string& loc : locations) out[item + "/" + loc] = locField(item, loc, "LOCRES");
    }
    return out;
  }
  void expectBackOrdersMatchLines() {
    auto implied = impliedBackOrders();
    auto stored = storedBackOrders({"A1", "B2"}, {"01", "02"});
    for (const auto& [key, value] : stored) EXPECT_NEAR(value, implied[key], 0.0001) << key;
  }
  // Every line keeps ordered = cancelled + outstanding + delivered (the
  // card lines taken against it).
  void expectLinesAddUp() {
    Writer w;
    DATA4* d = w.open(data() + "/OESOIT.DBF");
    DATA4* c = w.open(data() + "/STCRD.DBF");
    d4tagSelect(c, d4tag(c, "STCRD10"));
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      const std::string key = std::string(f4str(d4field(d, "SONUM"))) + f4str(d4field(d, "SEQNUM")) +
                              f4str(d4field(d, "STKCOD"));
      double delivered = 0;
      for (int r = d4seek(c, key.c_str()); r == 0 && !d4eof(c); r = d4skip(c, 1)) {
        if (std::string(f4str(d4field(c, "REFKEY"))) + f4str(d4field(c, "STKCOD")) != key) break;
        if (!d4deleted(c)) delivered += f4double(d4field(c, "TRNQTY"));
      }
      if (f4str(d4field(d, "RECTYP"))[0] != '0') continue;
      EXPECT_NEAR(f4double(d4field(d, "ORDQTY")),
                  f4double(d4field(d, "CANQTY")) + f4double(d4field(d, "REMQTY")) + delivered, 0.0001)
          << key;
    }
  }
};

}  // namespace qvtest
