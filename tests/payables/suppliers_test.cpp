// Supplier file records: the withholding-tax description with its options,
// and the change of a supplier's code through every table that holds it.
// What the supplier file shares with the customer file (a new party, its
// opening balance, the new code) runs for both in
// tests/stock/tradeparty_test.cpp.
#include <gtest/gtest.h>

#include "ap_fixture.h"
#include "base/textutil.h"
#include "data/codechange.h"
#include "forms/codetable.h"
#include "payables/apfilters.h"
#include "payables/suppliers.h"
#include "qvtable_apbal.h"
#include "qvtable_apbil.h"
#include "qvtable_apmas.h"
#include "qvtable_artrnrm.h"
#include "qvtable_bktrn.h"
#include "qvtable_isrun.h"
#include "qvtable_istax.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "qvtable_istab.h"

namespace qvtest {
namespace {

class SuppliersTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "SU"}, {"DOCNUM", "0000003"}});
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "CU"}, {"DOCNUM", "0000001"}});
    setUpAp();
    ASSERT_NE(UseISRUN(db), nullptr);
  }
  void TearDown() override {
    ResetCodeChangeRegistry();
    ApFixture::TearDown();
  }
};

TEST_F(SuppliersTest, TheTaxDescriptionSetsItsOptions) {
  // The withholding form as the code-table screen adds it.
  DATA4* codes = UseISTAB(db);
  ASSERT_NE(codes, nullptr);
  d4blank(codes);
  f4assign(d4field(codes, "TABTYP"), "55");
  f4assign(d4field(codes, "TYPCOD"), "S53");
  ASSERT_EQ(AppendCodeEntry(&db), 0);
  struct Case {
    const char* typed;
    const char* description;
    const char* type;
    const char* condition;
    double rate;
    int result;
  };
  const Case cases[] = {{"Services;tS53,c1,r3", "Services", "S53 ", "1", 3, 1},
                        {"Rent;r5", "Rent", "OLD ", "9", 5, 1},
                        {"Transport", "Transport", "OLD ", "9", 1, 1},
                        {"", "Old", "OLD ", "9", 1, 1},
                        // No form of the table: refused, nothing changes.
                        {"Services;t53,c1,r3", "Old", "OLD ", "9", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    messages.boxes.clear();
    d4blank(db.APMAS_data);
    f4assign(d4field(db.APMAS_data, "TAXDES"), "Old");
    f4assign(d4field(db.APMAS_data, "TAXTYP"), "OLD");
    f4assign(d4field(db.APMAS_data, "TAXCOND"), "9");
    f4assignDouble(d4field(db.APMAS_data, "TAXRAT"), 1);
    std::string text = c.typed;
    EXPECT_EQ(ApplySupplierTaxDescription(&db, &text), c.result);
    EXPECT_EQ(messages.numbers(), c.result == 1 ? std::vector<int>{} : std::vector<int>{kMsgNoSuchWhtForm});
    EXPECT_EQ(TrimmedRight(std::string(f4str(d4field(db.APMAS_data, "TAXDES")))), c.description);
    EXPECT_EQ(std::string(f4str(d4field(db.APMAS_data, "TAXTYP"))), c.type);
    EXPECT_EQ(std::string(f4str(d4field(db.APMAS_data, "TAXCOND"))), c.condition);
    EXPECT_DOUBLE_EQ(f4double(d4field(db.APMAS_data, "TAXRAT")), c.rate);
    if (*c.typed != '\0' && c.result == 1) EXPECT_EQ(text, c.description);
  }
}

class SupplierCodeChangeTest : public SuppliersTest {
 protected:
  // S001 in every table that holds a supplier code, as supplier and as the
  // supplier billed, and rows of S002 and of customers that keep theirs.
  void SetUp() override {
    SuppliersTest::SetUp();
    const double bf = 0;
    addSupplier("S001", 0, "", &bf);
    addSupplier("S002", 0, "", &bf);
    for (DATA4* d : {UseBKTRN(db), UseAPBIL(db), UseSTCRD(db), UsePOPR(db), UsePOPRIT(db), UseSTMAS(db), UseISTAX(db),
                     UseARTRNRM(db)})
      ASSERT_NE(d, nullptr);
    append(db.APTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "RR1"}, {"SUPCOD", "S001"}});
    append(db.APTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "RR2"}, {"SUPCOD", "S002"}, {"BILLBE", "S001"}});
    append(db.BKTRN_data, {{"BKTRNTYP", "QP"}, {"CHQNUM", "Q1"}, {"CUSCOD", "S001"}});
    append(db.BKTRN_data, {{"BKTRNTYP", "bP"}, {"CHQNUM", "Q2"}, {"CUSCOD", "S001"}});
    append(db.BKTRN_data, {{"BKTRNTYP", "QR"}, {"CHQNUM", "Q3"}, {"CUSCOD", "S001"}});  // a customer's
    append(db.APBIL_data, {{"BILNUM", "BL1"}, {"SUPCOD", "S001"}});
    append(db.STCRD_data, {{"DOCNUM", "RR1"}, {"POSOPR", "0"}, {"PEOPLE", "S001"}});
    append(db.STCRD_data, {{"DOCNUM", "GR1"}, {"POSOPR", ">"}, {"PEOPLE", "S001"}});
    append(db.STCRD_data, {{"DOCNUM", "IV1"}, {"POSOPR", "9"}, {"PEOPLE", "S001"}});  // a customer's sale
    append(db.POPR_data, {{"RECTYP", "0"}, {"PONUM", "PO1"}, {"SUPCOD", "S001"}});
    append(db.POPR_data, {{"RECTYP", "0"}, {"PONUM", "PO2"}, {"SUPCOD", "S002"}, {"BILLBE", "S001"}});
    append(db.POPRIT_data, {{"PONUM", "PO1"}, {"SUPCOD", "S001"}});
    append(db.STMAS_data, {{"STKCOD", "A1"}, {"SUPCOD", "S001"}});
    append(db.ISTAX_data, {{"REFNUM", "RR1"}, {"PEOPLE", "S001"}});
    append(db.ARTRNRM_data, {{"DOCNUM", "S001"}, {"KEYTAIL", "F1"}, {"REMARK", "r1"}});
    append(db.ARTRNRM_data, {{"DOCNUM", "S0011"}, {"KEYTAIL", "F1"}, {"REMARK", "other"}});
  }
  std::string codes(const char* table, const char* field) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    std::string out;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) out += TrimmedRight(std::string(f4str(d4field(d, field)))) + ";";
    return out;
  }
  std::map<std::string, std::string> everyTable() {
    return {{"APMAS", codes("APMAS", "SUPCOD")},   {"APBAL", codes("APBAL", "SUPCOD")},
            {"APTRN", codes("APTRN", "SUPCOD")},   {"APTRN.BILLBE", codes("APTRN", "BILLBE")},
            {"BKTRN", codes("BKTRN", "CUSCOD")},   {"APBIL", codes("APBIL", "SUPCOD")},
            {"STCRD", codes("STCRD", "PEOPLE")},   {"POPR", codes("POPR", "SUPCOD")},
            {"POPR.BILLBE", codes("POPR", "BILLBE")}, {"POPRIT", codes("POPRIT", "SUPCOD")},
            {"STMAS", codes("STMAS", "SUPCOD")},   {"ISTAX", codes("ISTAX", "PEOPLE")},
            {"ARTRNRM", codes("ARTRNRM", "DOCNUM")}};
  }
  const std::map<std::string, std::string> changed = {
      {"APMAS", "N001;S002;"},  {"APBAL", "N001;S002;"},        {"APTRN", "N001;S002;"},
      {"APTRN.BILLBE", ";N001;"}, {"BKTRN", "N001;N001;S001;"}, {"APBIL", "N001;"},
      {"STCRD", "N001;N001;S001;"}, {"POPR", "N001;S002;"},     {"POPR.BILLBE", ";N001;"},
      {"POPRIT", "N001;"},      {"STMAS", "N001;"},             {"ISTAX", "N001;"},
      {"ARTRNRM", "N001;S0011;"}};
};

TEST_F(SupplierCodeChangeTest, TheNewCodeReachesEveryTableTheBilledSupplierAndTheRemarks) {
  onSupplier("S001");
  std::vector<std::string> notDone;
  EXPECT_EQ(ChangeSupplierCodeTo(&db, "N001", &notDone), kCascadeDone);
  EXPECT_TRUE(notDone.empty());
  EXPECT_EQ(everyTable(), changed);
}

TEST_F(SupplierCodeChangeTest, ARecordHeldElsewhereStopsItBeforeTheSupplierAndASecondRunCompletes) {
  const auto before = everyTable();
  Writer other;
  DATA4* theirs = other.open(data() + "/POPR.DBF");
  ASSERT_EQ(d4lock(theirs, 1), 0);
  lockWait.cancel = true;
  onSupplier("S001");
  std::vector<std::string> notDone;
  EXPECT_EQ(ChangeSupplierCodeTo(&db, "N001", &notDone), kCascadeIncomplete);
  EXPECT_FALSE(notDone.empty());
  const auto half = everyTable();
  for (const char* kept : {"APMAS", "ARTRNRM", "POPR"}) EXPECT_EQ(half.at(kept), before.at(kept)) << kept;

  d4unlock(theirs);
  lockWait.cancel = false;
  notDone.clear();
  onSupplier("S001");
  EXPECT_EQ(ChangeSupplierCodeTo(&db, "N001", &notDone), kCascadeDone);
  EXPECT_EQ(everyTable(), changed);
}

}  // namespace
}  // namespace qvtest
