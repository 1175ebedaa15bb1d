// Customer and supplier checks on a company's tables: the authorisation a
// credit limit or an exposure needs, the credit warnings, the VAT rate a
// note takes over and the referred document, also when another process
// holds it.
#include "forms/custcheck.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/company_fixture.h"
#include "forms/screendef.h"
#include "support/processes.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"

namespace {

using qvtest::CompanyFixture;
using qvtest::FieldValues;

// Thresholds and levels are paired by position. With 10000 at level 3 and 50000 at level 5, an
// amount of 10000 still needs 3, 10000.01 needs 5, and 60000 is above both and needs 5 + 1 = 6. A
// last level of 9 stays 9. With all thresholds zero the function returns false.
TEST(CreditAuthorizationLevel, TheFirstThresholdNotBelowTheAmountOrOneAboveTheLastSet) {
  struct Case {
    double thresholds[5];
    int levels[5];
    double amount;
    bool set;
    int level;
  } cases[] = {
      {{10000, 50000, 0, 0, 0}, {3, 5, 0, 0, 0}, 60000, true, 6},
      {{10000, 50000, 0, 0, 0}, {3, 5, 0, 0, 0}, 40000, true, 5},
      {{10000, 50000, 0, 0, 0}, {3, 5, 0, 0, 0}, 5000, true, 3},
      {{10000, 50000, 0, 0, 0}, {3, 5, 0, 0, 0}, 10000, true, 3},
      {{10000, 50000, 0, 0, 0}, {3, 5, 0, 0, 0}, 10000.01, true, 5},
      // A zero fifth threshold counts like the others.
      {{10000, 20000, 30000, 40000, 0}, {1, 2, 3, 4, 0}, 50000, true, 5},
      {{10000, 20000, 30000, 40000, 0}, {1, 2, 3, 4, 0}, 40000, true, 4},
      {{10000, 20000, 30000, 40000, 0}, {1, 2, 3, 4, 0}, 35000, true, 4},
      // All five set: above the fifth, its level.
      {{10000, 20000, 30000, 40000, 50000}, {1, 2, 3, 4, 6}, 90000, true, 6},
      {{10000, 0, 0, 0, 0}, {9, 0, 0, 0, 0}, 20000, true, 9},
      {{0, 0, 0, 0, 0}, {1, 2, 3, 4, 5}, 20000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    // Starting at -1, a level the function fails to set cannot pass for a real one.
    int level = -1;
    double counting = -1;
    ASSERT_EQ(CreditAuthorizationLevel(c.amount, c.thresholds, c.levels, &level, &counting), c.set);
    // The level is compared only when the function reports that thresholds are set.
    if (c.set) { EXPECT_EQ(level, c.level); }
  }
}

// Runs the checks on a company's tables written for each test. The form points at the fixture's
// database, and the checks work on whatever record is current there, so a test has to position the
// table before it calls them.
class CustomerCheckTest : public CompanyFixture {
 protected:
  void SetUp() override {
    // The base fixture goes first because it provides the program directory whose message file is
    // extended next.
    CompanyFixture::SetUp();
    // Appending keeps the lines already in the file. The stream is a temporary that closes at the
    // end of the statement, so the texts are on disk before a check asks for them.
    std::ofstream(program + "/THAI/IS.TXT", std::ios::app)
        << "4003\tover %s by %s (%s %s %s)\n4084\tover, no level\n4089\tlimit %s to %s\n4218\theld %s\n"
           "4219\tmissing %s\n4235\ttype\n4256\tcustomer %s\n";
    form.db = &db;
  }
  void TearDown() override { CompanyFixture::TearDown(); }

  void openCompany(FieldValues values) {
    // The company record is written before the tables are opened, and the boxes are emptied
    // afterwards so that a test counts only its own.
    writeCompany(values);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    messages.boxes.clear();
  }
  std::string path(const char* table) const { return data() + "/" + table + ".DBF"; }

  // The customer record of db: the form's current customer.
  void customer(const FieldValues& values) {
    // The record is written to the file by path and then sought through the database's own handle,
    // which makes it the current customer.
    appendRecord(path("ARMAS"), values);
    DATA4* armas = UseARMAS(db);
    ASSERT_NE(armas, nullptr);
    ASSERT_EQ(d4seek(armas, values.at("CUSCOD").c_str()), 0);
  }

  FormScreen form;
};

TEST_F(CustomerCheckTest, ACreditLimitChangeAsksForTheLevelItNeeds) {
  // With these settings a limit of 15000 falls under the second threshold and needs level 2, while
  // 50000 is above the fourth and needs 4 + 1 = 5.
  openCompany({{"CRLINE_A", "10000"}, {"CRLINE_B", "20000"}, {"CRLINE_C", "30000"}, {"CRLINE_D", "40000"},
               {"CRLINE_E", "0"}, {"CRLINE_A_L", "1"}, {"CRLINE_B_L", "2"}, {"CRLINE_C_L", "3"},
               {"CRLINE_D_L", "4"}, {"CRLINE_E_L", "0"}});
  struct Case {
    int mode;
    double stored;
    const char* typed;
    int asked;   // level asked for, 0 none
    int answer;  // 1 granted
    int result;
  } cases[] = {
      {2, 10000, "50000", 5, 1, 1},
      {2, 10000, "50000", 5, 0, 0},
      {2, 10000, "15000", 2, 1, 1},
      {2, 10000, "10000.00", 0, 0, 1},  // unchanged
      {1, 0, "50000", 5, 0, 0},         // a new customer's limit is a change from zero
      {1, 0, "0", 0, 0, 1},
      {0, 10000, "90000", 0, 0, 1},     // browse: nothing to check
  };
  // The stored limit is passed separately from the typed text, and the two are compared as
  // amounts: 10000.00 typed over 10000 is no change and asks nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.typed);
    messages.boxes.clear();
    // Prepares the reply to the one box that may appear: 1 grants the change and 0 refuses it.
    messages.answers = {c.answer};
    form.mode = c.mode;
    std::string text = c.typed;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    EXPECT_EQ(AuthorizeCreditLineChange(call, c.stored), c.result);
    if (c.asked == 0) {
      EXPECT_TRUE(messages.boxes.empty());
      continue;
    }
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].number, 4089);
    // The level goes along with the box itself, so whoever answers it has to hold that level.
    EXPECT_EQ(messages.boxes[0].requiredLevel, c.asked);
  }
}

TEST_F(CustomerCheckTest, CreditWarningsAndTheOverCreditCheck) {
  // Exposure is the balance plus the cheques: 8000 + 3000 = 11000 is over a limit of 10000, while
  // 6000 + 3000 = 9000 is within it. With CRCHKSO set to Y the open orders add 2000 and the same
  // 9000 becomes 11000. A limit of zero means no check.
  struct Case {
    const char* name;
    const char* limit;
    const char* balance;
    const char* cheques;
    const char* defaultLevel;
    const char* countOrders;
    std::vector<int> warned;   // WarnCustomerCreditLimit
    // The check asks for authorisation with 4003 when a default level is set. With level 0 it
    // shows 4084 and lets the customer pass.
    std::vector<int> checked;  // CheckCustomerCreditLimit, answered "refused"
    int checkResult;
  } cases[] = {
      {"no limit", "0", "90000", "0", "3", "N", {}, {}, 1},
      {"within", "10000", "6000", "3000", "3", "N", {}, {}, 1},
      {"over, default level", "10000", "8000", "3000", "3", "N", {4003}, {4003}, 0},
      {"over, no level", "10000", "8000", "3000", "0", "N", {4003}, {4084}, 1},
      {"over with the open orders", "10000", "6000", "3000", "0", "Y", {4003}, {4084}, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs fresh tables and its own company settings, so the fixture is taken down and
    // set up again inside the test. The framework's own calls still enclose the loop, which keeps
    // the pairs balanced.
    TearDown();
    SetUp();
    openCompany({{"OVRCRAUTH", c.defaultLevel}, {"CRCHKSO", c.countOrders}});
    const std::string code = "C" + std::to_string(++n);
    customer({{"CUSCOD", code}, {"CRLINE", c.limit}, {"BALANCE", c.balance}, {"CHQRCV", c.cheques}});
    // An open line: 4 of 10 outstanding of 5,000.00 counts 2,000.00.
    appendRecord(path("OESOIT"), {{"RECTYP", "0"}, {"CUSCOD", code}, {"ORDQTY", "10"}, {"REMQTY", "4"},
                                  {"TRNVAL", "5000"}});
    EXPECT_EQ(WarnCustomerCreditLimit(&db), 1);
    EXPECT_EQ(messages.numbers(), c.warned);
    if (!c.warned.empty() && std::string(c.countOrders) == "Y") {
      // The open order amount, 5000 * 4 / 10, has to appear in the text when orders are counted.
      EXPECT_NE(messages.boxes[0].text.find("2,000.00"), std::string::npos) << messages.boxes[0].text;
    }
    messages.boxes.clear();
    // A refusal makes the result depend on the box: 0 when authorisation was asked for, 1 when
    // there was nothing to authorise.
    messages.answers = {0};
    EXPECT_EQ(CheckCustomerCreditLimit(&db), c.checkResult);
    EXPECT_EQ(messages.numbers(), c.checked);
    if (c.checked == std::vector<int>{4003}) { EXPECT_EQ(messages.boxes[0].requiredLevel, 3); }
  }
}

TEST_F(CustomerCheckTest, TheVatRateOfADocumentSnapsToTheRatesInUse) {
  // The company's own rate of 9 is among the rates a computed one can snap to.
  openCompany({{"VATRAT", "9"}});
  struct Case {
    const char* rate;
    const char* total;
    const char* vat;
    const char* type;
    double expected;
  } cases[] = {
      {"0", "1070", "70", "1", 7},  {"0", "1070", "72", "1", 7}, {"0", "1070", "85", "1", 9},
      {"0", "1000", "100", "0", 10}, {"0", "1000", "0", "0", 0},  {"7.5", "1000", "0", "0", 7.5},
      {"0", "0", "0", "0", 0},
  };
  // Taken on the net amount, 70 on 1000 is 7 percent, 72 on 998 is about 7.2 and 85 on 985 about
  // 8.6, which are expected as 7, 7 and 9. A rate stored in the document, such as 7.5, is used
  // unchanged, and a zero total gives 0 instead of a division by zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.total) + " " + c.vat);
    appendRecord(path("ARTRN"), {{"VATRAT", c.rate}, {"TOTAL", c.total}, {"VATAMT", c.vat}, {"FLGVAT", c.type}});
    DATA4* artrn = UseARTRN(db);
    ASSERT_NE(artrn, nullptr);
    // The document just appended is the last record, and the rate is read from the current one.
    ASSERT_EQ(d4go(artrn, d4recCount(artrn)), 0);
    EXPECT_DOUBLE_EQ(GetArDocVatRate(&db), c.expected);
  }
}

TEST_F(CustomerCheckTest, AReferredDocumentHeldByAnotherProcessIsRefused) {
  openCompany({{"VATRAT", "7"}, {"ACCNUM31", "1130-00"}});
  appendRecord(path("ARTRN"), {{"DOCNUM", "IV0000001"}, {"FLGVAT", "1"}, {"CUSCOD", "C1"}, {"REMAMT", "500"},
                               {"VATRAT", "7"}});
  // The note being entered refers to the invoice.
  appendRecord(path("ARTRN"), {{"DOCNUM", "CN0000001"}, {"ADVNUM", "IV0000001"}, {"CUSCOD", "C1"}});
  DATA4* artrn = UseARTRN(db);
  ASSERT_NE(artrn, nullptr);
  // Record 1 is the invoice and record 2 the note that names it in ADVNUM.
  ASSERT_EQ(d4go(artrn, 2), 0);
  // This changes the record buffer only. The lookup has to read the invoice through the same table
  // handle, so it must set the unsaved entry aside and put it back.
  f4assign(d4field(artrn, "YOUREF"), "typed, not saved");

  auto lookup = [&](char expected, const char* party) {
    RefDocument ref;
    ref.expectedType = expected;
    // The code is padded with blanks to ten characters, the way a fixed-width field holds it.
    std::snprintf(ref.partyCode, sizeof ref.partyCode, "%-10s", party);
    int r = LookupArRefDocument(&db, &ref);
    // The entry is back with what was typed.
    EXPECT_EQ(d4recNo(artrn), 2);
    EXPECT_EQ(std::string(f4str(d4field(artrn, "YOUREF"))).substr(0, 16), "typed, not saved");
    return std::pair{r, ref};
  };

  // Another process keeps the invoice locked until letGo, so the refusal comes from a real lock
  // between processes.
  qvtest::RecordHolder holder(path("ARTRN"), 1);
  auto [held, heldRef] = lookup('1', "C1");
  EXPECT_EQ(held, 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{4218});
  // The record number keeps its starting value of -1 when the lookup is refused.
  EXPECT_EQ(heldRef.record, -1);  // nothing taken over
  holder.letGo();

  messages.boxes.clear();
  auto [taken, ref] = lookup('1', "C1");
  EXPECT_EQ(taken, 1);
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_EQ(ref.record, 1);
  EXPECT_DOUBLE_EQ(ref.amount, 500);
  EXPECT_DOUBLE_EQ(ref.vatRate, 7);
  // Releases what this engine has locked in the table, so the following lookups do not start with
  // the invoice still held.
  d4unlock(artrn);

  // Another type, or another customer's document, is refused.
  EXPECT_EQ(lookup('0', "C1").first, 0);
  EXPECT_EQ(lookup('1', "C2").first, 0);
  // The wrong type gives 4235 and the wrong customer 4256, in the order of the two calls.
  EXPECT_EQ(messages.numbers(), (std::vector<int>{4235, 4256}));
  messages.boxes.clear();
  // A number not on file is reported and taken with the company's defaults.
  f4assign(d4field(artrn, "ADVNUM"), "IV0000099");
  auto [missing, none] = lookup('1', "C1");
  // Unlike a held or mismatched document, an unknown number does not stop the entry: the result is
  // 1 with no record.
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{4219});
  EXPECT_EQ(none.record, -1);
  // The default account is the company's ACCNUM31. Only its first seven characters are compared,
  // so padding after them does not matter.
  EXPECT_EQ(std::string(PostingDefaultAccount()).substr(0, 7), "1130-00");
}

}  // namespace

namespace {

TEST_F(CustomerCheckTest, ACustomerAddedFromADocumentGetsThePlaceholderOrAFreeCode) {
  openCompany({});
  appendRecord(path("ARMAS"), {{"CUSCOD", "C1"}});
  DATA4* armas = UseARMAS(db);
  ASSERT_NE(armas, nullptr);
  ASSERT_NE(UseARBAL(db), nullptr);
  // In mode 1 a customer is being added and in mode 2 edited. The same typed C1 is therefore a
  // duplicate in one case and the customer's own code in the other.
  struct Case {
    int mode;
    const char* typed;
    int result;
    const char* text;  // the text afterwards
    std::vector<int> boxes;
  } cases[] = {
      {1, "", 1, kNewPartyCode, {}},
      {1, "C2", 1, "C2", {}},
      {1, "C1", 0, "C1", {1029}},
      {2, "C1", 1, "C1", {}},  // the customer's own code while editing it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.typed);
    messages.boxes.clear();
    // Every case starts from the stored customer again, because an adding case blanks the record
    // buffer.
    ASSERT_EQ(d4seek(armas, "C1"), 0);
    if (c.mode == 1) d4blank(armas);
    form.mode = c.mode;
    // Cleared so that a request seen afterwards comes from this call.
    form.redisplayRequest = 0;
    std::string text = c.typed;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    EXPECT_EQ(AddCustomerCodeCheck(call), c.result);
    // The check can write through call.text: an empty code is replaced by the placeholder, while a
    // typed one stays even when it is refused.
    EXPECT_EQ(text.substr(0, std::strlen(c.text)), c.text);
    EXPECT_EQ(messages.numbers(), c.boxes);
    if (*c.typed == 0) {
      // The field pointer is not ended by a null, so the length of two is given explicitly. An
      // empty code also fills the customer type with two F9 bytes, and the redisplay request lets
      // the form show the filled values.
      EXPECT_EQ(std::string(f4ptr(d4field(armas, "CUSTYP")), 2), "\xF9\xF9");
      EXPECT_EQ(form.redisplayRequest, 1);
    }
  }
}

}  // namespace
