// The customer file's record work: a new customer's defaults, the deletion
// rules, ship-to codes, and the change of a customer's code in every table
// that holds it. What the customer file shares with the supplier file (a
// new party, its opening balance, the new code) runs for both in
// tests/stock/tradeparty_test.cpp.
#include <gtest/gtest.h>

#include "ar_fixture.h"
#include "data/codechange.h"
#include "data/writescope.h"
#include "forms/screendef.h"
#include "receivables/arfilters.h"
#include "receivables/customers.h"
#include "stock/shipto.h"
#include "support/codechange_cases.h"
#include "qvtable_arbal.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_arship.h"
#include "qvtable_bktrn.h"
#include "qvtable_isrun.h"
#include "qvtable_issn.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"

namespace qvtest {
namespace {

// Runs the customer file's functions on a test company's tables and checks return codes, message
// numbers and what is stored afterwards. The functions take the database and work from the current
// ARMAS record, so a test first stands ARMAS on a customer or fills its buffer. SetUp seeds the
// number series and the default account and registers the code-change openers, which TearDown
// clears again. A derived fixture adds rows for C001 to further tables and passes its expected
// results to the shared code-change cases.
class CustomersTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "SU"}, {"DOCNUM", "0000001"}});
    // DOCNUM is the next number to hand out, not the last one used: the first customer saved from
    // this series becomes CU0000005.
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "CU"}, {"DOCNUM", "0000005"}});
    setUpAr({{"ACCNUM02", "1130"}});
    ASSERT_NE(UseISRUN(db), nullptr);
    // The registry is kept outside the fixture object, so what is registered here would last into
    // later tests if TearDown did not reset it.
    RegisterReceivablesCodeChangeOpeners();
  }
  void TearDown() override {
    ResetCodeChangeRegistry();
    ArFixture::TearDown();
  }
  // The customer typed on the form: code, name, and the opening balance
  // typed into the balance record's field.
  void typeNewCustomer(const std::string& code, double opening) {
    // The order matters: blanking clears the record buffer, PrepareNewCustomer puts the defaults
    // into it, and the typed fields go on top. Blanking later would wipe the defaults. Nothing is
    // written here; both records wait in their buffers for SaveNewCustomer.
    d4blank(db.ARMAS_data);
    PrepareNewCustomer(&db);
    f4assign(d4field(db.ARMAS_data, "CUSCOD"), code.c_str());
    f4assign(d4field(db.ARMAS_data, "CUSNAM"), "New customer");
    d4blank(db.ARBAL_data);
    f4assignDouble(d4field(db.ARBAL_data, "BEGBAL"), opening);
  }
  double openingOf(const std::string& code) { return storedNumber("ARBAL", "ARBAL1", code, "BEGBAL"); }
  // A field of C001's balance record.
  void setBalanceField(const char* name, double value) {
    // d4seek searches by the selected tag, so the tag comes first. A failed ASSERT in this helper
    // leaves only the helper, and the calling test runs on.
    SelectARBAL1(db);
    ASSERT_EQ(d4seek(db.ARBAL_data, "C001"), 0);
    f4assignDouble(d4field(db.ARBAL_data, name), value);
    ASSERT_EQ(d4write(db.ARBAL_data, d4recNo(db.ARBAL_data), 1), 0);
  }
};

// What the save of a new customer shares with a supplier's is run for both
// sides with the party records (tests/stock/tradeparty_test.cpp); the
// customer's own defaults are these.
TEST_F(CustomersTest, ANewCustomerStartsWithTheReceivablesAccountAndTypeOfTheCompany) {
  // The code is the series prefix followed by the **NEW** marker, which the save replaces with the
  // number drawn. The defaults are checked twice, in the buffer before the save and on file after
  // it.
  typeNewCustomer("CU**NEW** ", 500);
  EXPECT_EQ(std::string(f4str(d4field(db.ARMAS_data, "ACCNUM"))), PadText("1130", 15));
  EXPECT_EQ(std::string(f4str(d4field(db.ARMAS_data, "CUSTYP"))), "00");
  ASSERT_EQ(SaveNewCustomer(&db), 1);
  EXPECT_EQ(stored("ARMAS", "ARMAS1", "CU0000005", "ACCNUM"), PadText("1130", 15));
  EXPECT_DOUBLE_EQ(openingOf("CU0000005"), 500);
}

TEST_F(CustomersTest, DeletionRules) {
  struct Case {
    const char* name;
    std::function<void()> fixture;
    int answer;          // to question 4603, when asked
    int result, level;
    std::vector<int> shown;
  };
  // The question depends on the period amounts and not on the opening balance: 300 alone passes
  // silently, 0.01 and -25 both ask, and 0.004 counts as nothing. A document, order or billing
  // slip refuses outright, with no question to answer.
  const Case cases[] = {
      {"opening balance only", [] {}, 0, 1, 0, {}},
      {"a period amount of 0.01", [this] { setBalanceField("HS1", 0.01); }, kButtonOk, 1, 9, {kMsgCustomerHasActivity}},
      {"a negative period amount, confirmed",
       [this] { setBalanceField("RE12NY", -25); }, kButtonOk, 1, 9, {kMsgCustomerHasActivity}},
      {"a period amount, refused", [this] { setBalanceField("IV3", 0.01); }, kButtonCancel, 0, 0,
       {kMsgCustomerHasActivity}},
      {"below a satang", [this] { setBalanceField("IV3", 0.004); }, 0, 1, 0, {}},
      {"a document names it", [this] { append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV1"}, {"CUSCOD", "C001"}}); },
       0, 0, 0, {kMsgCustomerHasDocuments}},
      {"a sales order names it", [this] { append(db.OESO_data, {{"SONUM", "SO1"}, {"CUSCOD", "C001"}}); }, 0, 0, 0,
       {kMsgCustomerHasDocuments}},
      {"a billing slip names it", [this] { append(db.ARBIL_data, {{"BILNUM", "BI1"}, {"CUSCOD", "C001"}}); }, 0, 0, 0,
       {kMsgCustomerHasDocuments}},
  };
  ASSERT_NE(UseOESO(db), nullptr);
  ASSERT_NE(UseARBIL(db), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double bf = 300;
    addCustomer("C001", 300, "", &bf);
    // This runs after addCustomer because setBalanceField looks up C001's balance record, and
    // before onCustomer so that ARMAS stands on C001 for the check.
    c.fixture();
    onCustomer("C001");
    messages.boxes.clear();
    if (c.answer != 0) messages.answers.push_back(c.answer);
    // Starting at -1, a value no case expects, shows that the check sets the level even when it
    // refuses.
    int level = -1;
    EXPECT_EQ(CheckCustomerDeletable(&db, &level), c.result);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(messages.numbers(), c.shown);
    // Clean up for the next case: the customer and whatever names it.
    for (DATA4* d : {db.ARMAS_data, db.ARBAL_data, db.ARTRN_data, db.OESO_data, db.ARBIL_data})
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        // d4delete only marks the record in the buffer; d4write puts the mark on file. A sales
        // order left over from one case would refuse the billing slip case with the same message,
        // and that case would then pass without testing ARBIL.
        d4delete(d);
        d4write(d, d4recNo(d), 1);
      }
  }
}

TEST_F(CustomersTest, DeletingACustomerTakesItsBalanceRecordAndRemarksInOneSave) {
  const double bf = 0;
  addCustomer("C001", 0, "", &bf);
  addCustomer("C002", 0, "", &bf);
  // The first 12 characters are the padded customer code and go to DOCNUM; the rest, such as @1,
  // goes to KEYTAIL.
  for (const char* key : {"C001        @1", "C001        @2", "C002        @1"})
    append(db.ARTRNRM_data, {{"DOCNUM", std::string(key, 12)}, {"KEYTAIL", std::string(key + 12)}, {"REMARK", "r"}});
  const std::string before = tablesState({"ARMAS", "ARBAL", "ARTRNRM"});
  onCustomer("C001");
  // Static because the hook below is a lambda without captures, which cannot read an ordinary
  // local variable.
  static int n;
  // C001 has four records to delete: the customer, its balance and two remarks. Each round makes a
  // different one of these changes fail, and the tables must then read as before, including
  // changes already made in that round.
  for (n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == n ? -1 : 0; });
    onCustomer("C001");
    EXPECT_EQ(DeleteCustomer(&db), -1);
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(tablesState({"ARMAS", "ARBAL", "ARTRNRM"}), before);
  }
  onCustomer("C001");
  ASSERT_EQ(DeleteCustomer(&db), 1);
  EXPECT_EQ(stored("ARMAS", "ARMAS1", "C001", "CUSCOD"), "<none>");
  EXPECT_EQ(stored("ARBAL", "ARBAL1", "C001", "CUSCOD"), "<none>");
  // The remark left is C002's.
  EXPECT_EQ(countRecords("ARTRNRM"), 1);
  EXPECT_EQ(countRecords("ARMAS"), 1);
}

TEST_F(CustomersTest, AShipToCodeMustBeFilledAndFreeForItsCustomer) {
  ASSERT_NE(UseARSHIP(db), nullptr);
  append(db.ARSHIP_data, {{"CUSCOD", "C001"}, {"SHIPTO", "01"}});
  append(db.ARSHIP_data, {{"CUSCOD", "C002"}, {"SHIPTO", "02"}});
  // Record number of C001's address 01, the first row appended above.
  const long first = 1;
  FormScreen form;
  form.db = &db;
  struct Case {
    const char* name;
    int mode;        // 1 adding, 2 editing record 1
    const char* code;
    int ok;
  };
  // 02 is on file under C002 only, so it is free for C001 whether adding or editing.
  const Case cases[] = {{"blank", 1, "    ", 0},
                        {"on file for the customer", 1, "01", 0},
                        {"another customer's code", 1, "02", 1},
                        {"a new code", 1, "03", 1},
                        {"its own code while edited", 2, "01", 1},
                        {"another address's code while edited", 2, "02", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.boxes.clear();
    form.mode = c.mode;
    if (c.mode == 2) {
      ASSERT_EQ(d4go(db.ARSHIP_data, first), 0);
    } else {
      // While adding, the customer is known only from the blank record's CUSCOD, so it is filled
      // in before the check.
      d4blank(db.ARSHIP_data);
      f4assign(d4field(db.ARSHIP_data, "CUSCOD"), "C001");
    }
    std::string text = c.code;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    EXPECT_EQ(varship_chkdup(call), c.ok);
    // A blank code is refused without a message; only a code already on file brings up a box.
    EXPECT_EQ(messages.boxes.size(), c.ok || std::string(c.code) == "    " ? 0u : 1u);
  }
}

// Starts from the CustomersTest company and adds the rows that the expected lists in customers
// describe. Those lists follow the order of appending, not key order (N001 comes before C002), so
// a row added or moved in SetUp needs the same change there.
class CustomerCodeChangeTest : public CodeChangeCases<CustomersTest> {
 protected:
  // The code C001 in every table that holds a customer code, and rows of
  // C002 and of other kinds that must keep theirs.
  void SetUp() override {
    CustomersTest::SetUp();
    const double bf = 0;
    addCustomer("C001", 0, "", &bf);
    addCustomer("C002", 0, "", &bf);
    for (DATA4* d : {UseBKTRN(db), UseARBIL(db), UseSTCRD(db), UseOESO(db), UseOESOIT(db), UseISSN(db), UseARSHIP(db)})
      ASSERT_NE(d, nullptr);
    append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV1"}, {"CUSCOD", "C001"}});
    append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV2"}, {"CUSCOD", "C001"}});
    append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV3"}, {"CUSCOD", "C002"}});
    // BKTRNTYP decides whose code CUSCOD is: the QR and bR rows take the new code, while the QP
    // row keeps C001.
    append(db.BKTRN_data, {{"BKTRNTYP", "QR"}, {"CHQNUM", "Q1"}, {"CUSCOD", "C001"}});
    append(db.BKTRN_data, {{"BKTRNTYP", "bR"}, {"CHQNUM", "Q2"}, {"CUSCOD", "C001"}});
    append(db.BKTRN_data, {{"BKTRNTYP", "QP"}, {"CHQNUM", "Q3"}, {"CUSCOD", "C001"}});  // a supplier's
    append(db.ARBIL_data, {{"BILNUM", "BI1"}, {"CUSCOD", "C001"}});
    // PEOPLE holds customer and supplier codes alike, and POSOPR tells them apart: the 9 row
    // changes and the 0 row stays.
    append(db.STCRD_data, {{"DOCNUM", "IV1"}, {"POSOPR", "9"}, {"PEOPLE", "C001"}});
    append(db.STCRD_data, {{"DOCNUM", "RR1"}, {"POSOPR", "0"}, {"PEOPLE", "C001"}});  // a supplier's receipt
    append(db.OESO_data, {{"SONUM", "SO1"}, {"CUSCOD", "C001"}});
    append(db.OESOIT_data, {{"SONUM", "SO1"}, {"CUSCOD", "C001"}});
    append(db.ISSN_data, {{"SERIAL", "S1"}, {"CUSCOD", "C001"}});
    append(db.ARSHIP_data, {{"CUSCOD", "C001"}, {"SHIPTO", "01"}});
    append(db.ARTRNRM_data, {{"DOCNUM", "C001"}, {"KEYTAIL", "@1"}, {"REMARK", "r1"}});
    append(db.ARTRNRM_data, {{"DOCNUM", "C001"}, {"KEYTAIL", "@2"}, {"REMARK", "r2"}});
    // C0011 begins with C001, so a change that compared only the leading characters would wrongly
    // rename this remark.
    append(db.ARTRNRM_data, {{"DOCNUM", "C0011"}, {"KEYTAIL", "@1"}, {"REMARK", "other"}});
  }
  // C001 becomes N001; another user holds the second sale.
  const CodeChangeSide customers = {{{"ARMAS", "CUSCOD", "N001;C002;"},
                                     {"ARBAL", "CUSCOD", "N001;C002;"},
                                     {"ARTRN", "CUSCOD", "N001;N001;C002;"},
                                     {"BKTRN", "CUSCOD", "N001;N001;C001;"},
                                     {"ARBIL", "CUSCOD", "N001;"},
                                     {"STCRD", "PEOPLE", "N001;C001;"},
                                     {"OESO", "CUSCOD", "N001;"},
                                     {"OESOIT", "CUSCOD", "N001;"},
                                     {"ISSN", "CUSCOD", "N001;"},
                                     {"ARSHIP", "CUSCOD", "N001;"},
                                     {"ARTRNRM", "DOCNUM", "N001;N001;C0011;"}},
                                    "ARTRN",
                                    2,
                                    {"ARMAS.CUSCOD", "ARTRNRM.DOCNUM", "ARTRN.CUSCOD"}};
  // Goes back to C001 on every call, since the change takes the old code from the current ARMAS
  // record and only the new one as an argument.
  int change(std::vector<std::string>* notDone) {
    onCustomer("C001");
    return ChangeCustomerCodeTo(&db, "N001", notDone);
  }
};

TEST_F(CustomerCodeChangeTest, TheNewCodeReachesEveryTableAndTheRemarks) {
  RunChangeCase(customers, [this](std::vector<std::string>* notDone) { return change(notDone); });
}

TEST_F(CustomerCodeChangeTest, ARecordHeldElsewhereStopsTheChangeAndASecondRunCompletesIt) {
  RunHeldCase(customers, [this](std::vector<std::string>* notDone) { return change(notDone); });
}

}  // namespace
}  // namespace qvtest
