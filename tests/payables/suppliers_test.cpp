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
#include "support/codechange_cases.h"

namespace qvtest {
namespace {

// Checks how a typed withholding-tax line is split into fields of the APMAS buffer, and how a new
// supplier code spreads from APMAS to the tables that refer to it. The fixture writes the ISRUN
// rows and opens the tables. The derived fixture then plants S001 in stored rows, describes the
// outcome as data and leaves the running to the shared code-change cases. The code-change registry
// is reset before the base teardown.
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
  // S53 is the one form this test adds to ISTAB, so a line asking for tS53 is accepted and one
  // asking for t53 is refused.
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
  // Text before the semicolon is the description; t, c and r set type, condition and rate, and
  // what is left out keeps its old value. So Rent;r5 raises the rate from 1 to 5 and leaves type
  // OLD and condition 9. The blank after S53 and OLD is field padding, which f4str returns.
  const Case cases[] = {{"Services;tS53,c1,r3", "Services", "S53 ", "1", 3, 1},
                        {"Rent;r5", "Rent", "OLD ", "9", 5, 1},
                        {"Transport", "Transport", "OLD ", "9", 1, 1},
                        {"", "Old", "OLD ", "9", 1, 1},
                        // No form of the table: refused, nothing changes.
                        {"Services;t53,c1,r3", "Old", "OLD ", "9", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    messages.boxes.clear();
    // Every case starts from the same old values, so a field the call must leave alone cannot show
    // a result of the case before.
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
    // An accepted line is cut down to its description in the caller's string too. Empty text is
    // left out because the record keeps Old there.
    if (*c.typed != '\0' && c.result == 1) EXPECT_EQ(text, c.description);
  }
}

// Each row planted in SetUp appears as one value, in record order, in the expected strings of
// suppliers. A row added, dropped or moved here needs the same change there.
class SupplierCodeChangeTest : public CodeChangeCases<SuppliersTest> {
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
    // RR2 belongs to S002 but is billed by S001, so its SUPCOD must stay while its BILLBE changes.
    // RR1 has no BILLBE, which gives the empty first value in the expected ;N001; string.
    append(db.APTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "RR2"}, {"SUPCOD", "S002"}, {"BILLBE", "S001"}});
    // CUSCOD holds supplier and customer codes alike, so the transaction type decides: the QP and
    // bP rows change, the QR row keeps S001.
    append(db.BKTRN_data, {{"BKTRNTYP", "QP"}, {"CHQNUM", "Q1"}, {"CUSCOD", "S001"}});
    append(db.BKTRN_data, {{"BKTRNTYP", "bP"}, {"CHQNUM", "Q2"}, {"CUSCOD", "S001"}});
    append(db.BKTRN_data, {{"BKTRNTYP", "QR"}, {"CHQNUM", "Q3"}, {"CUSCOD", "S001"}});  // a customer's
    append(db.APBIL_data, {{"BILNUM", "BL1"}, {"SUPCOD", "S001"}});
    // PEOPLE is shared in the same way, and POSOPR tells the sides apart: the rows with 0 and >
    // change, the one with 9 stays.
    append(db.STCRD_data, {{"DOCNUM", "RR1"}, {"POSOPR", "0"}, {"PEOPLE", "S001"}});
    append(db.STCRD_data, {{"DOCNUM", "GR1"}, {"POSOPR", ">"}, {"PEOPLE", "S001"}});
    append(db.STCRD_data, {{"DOCNUM", "IV1"}, {"POSOPR", "9"}, {"PEOPLE", "S001"}});  // a customer's sale
    append(db.POPR_data, {{"RECTYP", "0"}, {"PONUM", "PO1"}, {"SUPCOD", "S001"}});
    append(db.POPR_data, {{"RECTYP", "0"}, {"PONUM", "PO2"}, {"SUPCOD", "S002"}, {"BILLBE", "S001"}});
    append(db.POPRIT_data, {{"PONUM", "PO1"}, {"SUPCOD", "S001"}});
    append(db.STMAS_data, {{"STKCOD", "A1"}, {"SUPCOD", "S001"}});
    append(db.ISTAX_data, {{"REFNUM", "RR1"}, {"PEOPLE", "S001"}});
    append(db.ARTRNRM_data, {{"DOCNUM", "S001"}, {"KEYTAIL", "F1"}, {"REMARK", "r1"}});
    // S0011 begins with S001, so a match on the leading characters alone would rename this remark
    // as well.
    append(db.ARTRNRM_data, {{"DOCNUM", "S0011"}, {"KEYTAIL", "F1"}, {"REMARK", "other"}});
  }
  // S001 becomes N001, as supplier and as the supplier billed; another
  // user holds the first order.
  const CodeChangeSide suppliers = {{{"APMAS", "SUPCOD", "N001;S002;"},
                                     {"APBAL", "SUPCOD", "N001;S002;"},
                                     {"APTRN", "SUPCOD", "N001;S002;"},
                                     {"APTRN", "BILLBE", ";N001;"},
                                     {"BKTRN", "CUSCOD", "N001;N001;S001;"},
                                     {"APBIL", "SUPCOD", "N001;"},
                                     {"STCRD", "PEOPLE", "N001;N001;S001;"},
                                     {"POPR", "SUPCOD", "N001;S002;"},
                                     {"POPR", "BILLBE", ";N001;"},
                                     {"POPRIT", "SUPCOD", "N001;"},
                                     {"STMAS", "SUPCOD", "N001;"},
                                     {"ISTAX", "PEOPLE", "N001;"},
                                     {"ARTRNRM", "DOCNUM", "N001;S0011;"}},
                                    "POPR",
                                    1,
                                    {"APMAS.SUPCOD", "ARTRNRM.DOCNUM", "POPR.SUPCOD"}};
  int change(std::vector<std::string>* notDone) {
    // The call is given only the new code, so the supplier to rename must be the current record
    // first.
    onSupplier("S001");
    return ChangeSupplierCodeTo(&db, "N001", notDone);
  }
};

TEST_F(SupplierCodeChangeTest, TheNewCodeReachesEveryTableTheBilledSupplierAndTheRemarks) {
  RunChangeCase(suppliers, [this](std::vector<std::string>* notDone) { return change(notDone); });
}

// The held record is the first of POPR, PO1. The change is passed as a callable because the case
// needs it twice: one run that stops at the lock and one that completes.
TEST_F(SupplierCodeChangeTest, ARecordHeldElsewhereStopsItBeforeTheSupplierAndASecondRunCompletes) {
  RunHeldCase(suppliers, [this](std::vector<std::string>* notDone) { return change(notDone); });
}

}  // namespace
}  // namespace qvtest
