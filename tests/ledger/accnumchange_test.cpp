// The account-number change: a posting account is renamed wherever the
// company holds it and the next posting uses the new number; a summary
// account renames only its children's parent; a number on file is refused;
// a customer record another process holds stops the change, and a second
// run finishes it.
#include "ledger/accnumchange.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "chart_fixture.h"
#include "data/codechange.h"
#include "data/periods.h"
#include "forms/screendef.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "support/processes.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_glacc.h"
#include "qvtable_isrun.h"

namespace qvtest {
namespace {

// Fixture for the account-number change. SetUp plants account 1110 in the tables that keep account
// numbers, then opens the company. The tests seek an account, call ChangeAccountNumber with the
// new number, and count what the files hold afterwards. Account 1120 and its few records are the
// control that must not move.
class AccountNumberChangeTest : public ChartFixture {
 public:
  void SetUp() override {
    ChartFixture::SetUp();
    account("1000", "", true, '1');
    account("1100", "1000", true);
    account("1110", "1100", false);
    account("1120", "1100", false);
    account("2000", "", true, '2');
    account("2100", "2000", false);
    // 1110 wherever an account number is kept.
    const FieldValues a = {{"ACCNUM", "1110"}};
    // Two lines of 1110 and one of 1120. A change that rewrote every line rather than the matching
    // ones would show in the count of 1120.
    appendRecord(data() + "/GLJNLIT.DBF", {{"ACCNUM", "1110"}, {"VOUCHER", "JV1"}, {"AMOUNT", "10"}});
    appendRecord(data() + "/GLJNLIT.DBF", {{"ACCNUM", "1110"}, {"VOUCHER", "JV2"}, {"AMOUNT", "20"}});
    appendRecord(data() + "/GLJNLIT.DBF", {{"ACCNUM", "1120"}, {"VOUCHER", "JV2"}, {"AMOUNT", "20"}});
    appendRecord(data() + "/GLBAL.DBF", {{"ACCNUM", "1110"}, {"DEPCOD", "D1"}});
    appendRecord(data() + "/GLBAL.DBF", {{"ACCNUM", "1110"}});
    appendRecord(data() + "/GLINV.DBF", a);
    appendRecord(data() + "/GLBUD.DBF", a);
    appendRecord(data() + "/GLTPLIT.DBF", a);
    appendRecord(data() + "/GLPTTIT.DBF", a);
    // C1 must stay the first customer: the held-record test locks ARMAS record 1, and postCashSale
    // goes to record 1 for its customer.
    appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", "C1"}, {"ACCNUM", "1110"}});
    appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", "C2"}, {"ACCNUM", "1120"}});
    appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S1"}, {"ACCNUM", "1110"}});
    appendRecord(data() + "/BKMAS.DBF", {{"BNKACC", "01"}, {"ACCNUM", "1110"}});
    // One record holds the number in two fields, so a change that stops at the first match in a
    // record fails here; ISRUN and ISACC below do the same.
    appendRecord(data() + "/STCRD.DBF", {{"ACCNUMDR", "1110"}, {"ACCNUMCR", "1110"}});
    appendRecord(data() + "/ISRUN.DBF", {{"ACCNUM03", "1110"}, {"ACCNUM12", "1110"}});
    appendRecord(data() + "/ISACC.DBF", {{"ACCNUM01", "1110"}, {"ACCNUM06", "1110"}});
    // Both report lines hold the same text, but only the one of type A means an account; the N
    // line must still read 1110 afterwards.
    appendRecord(data() + "/GLREPIT.DBF", {{"LINTYP", "A"}, {"SRCDAT", "1110"}});
    appendRecord(data() + "/GLREPIT.DBF", {{"LINTYP", "N"}, {"SRCDAT", "1110"}});
    // The company record: cash (slot 0) is 1110.
    Writer w;
    DATA4* info = w.open(data() + "/ISINFO.DBF");
    ASSERT_EQ(d4go(info, 1), 0);
    f4assign(d4field(info, "ACCNUM00"), "1110");
    f4assign(d4field(info, "ACCNUM44"), "1110");
    f4assign(d4field(info, "ACCNUM11"), "2100");  // sales
    f4assign(d4field(info, "LINKGL"), "Y");
    ASSERT_EQ(d4write(info, 1, 0), 0);
    d4close(info);
    // Opened only after the company record is written, so that link slot 0 in memory starts as
    // 1110.
    ASSERT_EQ(OpenCompanyData(&db), 0);
    openChart();
    // Drops what came up during setup, since a test compares the whole list of message numbers.
    messages.boxes.clear();
  }

  // A cash sale of 100 posted as voucher number: cash (slot 0) debited,
  // sales (slot 11) credited. The posted lines as account and side.
  std::vector<std::pair<std::string, char>> postCashSale(const char* number) {
    // Twelve calendar months of 2026, where February has 28 days. For m = 3 this gives BEG3
    // 20260301 and END3 20260331, the period that takes the sale of 20260310.
    FieldValues periods;
    for (int m = 1; m <= 12; ++m) {
      static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      char date[16];
      std::snprintf(date, sizeof date, "2026%02d01", m);
      periods["BEG" + std::to_string(m)] = date;
      std::snprintf(date, sizeof date, "2026%02d%02d", m, days[m - 1]);
      periods["END" + std::to_string(m)] = date;
    }
    appendRecord(data() + "/ISPRD.DBF", periods);
    // The periods were appended after the company was opened, so the table in memory has to be
    // read again before posting.
    ReloadPeriodTable(&qv);
    // This record names no accounts of its own, which leaves cash and sales to the company's link
    // slots.
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "HS"}});
    appendRecord(data() + "/ARTRN.DBF",
                 {{"DOCNUM", number}, {"DOCDAT", "20260310"}, {"CSHRCV", "100"}, {"NETVAL", "100"}, {"CUSCOD", "C1"}});
    DATA4* artrn = UseARTRN(db);
    DATA4* isrun = UseISRUN(db);
    DATA4* armas = UseARMAS(db);
    EXPECT_TRUE(artrn != nullptr && isrun != nullptr && armas != nullptr);
    // The record count is also the number of the last record, here the one just appended. The
    // sale, its document type and the customer must be current before the posting call.
    d4go(artrn, d4recCount(artrn));
    d4go(isrun, d4recCount(isrun));
    d4go(armas, 1);
    EXPECT_EQ(PostArVoucher(&db, 3, 0), 1);
    std::vector<std::pair<std::string, char>> lines;
    Writer w;
    DATA4* d = w.open(data() + "/GLJNLIT.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && Trim(f4str(d4field(d, "VOUCHER"))) == number)
        lines.emplace_back(Trim(f4str(d4field(d, "ACCNUM"))), f4str(d4field(d, "SIDE"))[0]);
    // Sorted by account, then side, so the caller's comparison does not depend on the order in
    // which the lines were written.
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // How many records of the table hold value in the field.
  int count(const char* table, const char* field, const char* value) {
    // Opens the table afresh on each call, so the result comes from the file and not from the
    // position or buffers of the tables in db.
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    int n = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && Trim(f4str(d4field(d, field))) == value) ++n;
    return n;
  }

  // A field that held 1110 before the change, with the number of records that did.
  struct Place {
    const char* table;
    const char* field;
    int records;
  };
  // These counts mirror SetUp: another 1110 record added there needs its count raised here, or
  // both the old and new number checks go wrong.
  const std::vector<Place> places = {
      {"GLJNLIT", "ACCNUM", 2},   {"GLBAL", "ACCNUM", 2},    {"GLINV", "ACCNUM", 1},   {"GLBUD", "ACCNUM", 1},
      {"GLTPLIT", "ACCNUM", 1},   {"GLPTTIT", "ACCNUM", 1},  {"ARMAS", "ACCNUM", 1},   {"APMAS", "ACCNUM", 1},
      {"BKMAS", "ACCNUM", 1},     {"STCRD", "ACCNUMDR", 1},  {"STCRD", "ACCNUMCR", 1}, {"ISRUN", "ACCNUM03", 1},
      {"ISRUN", "ACCNUM12", 1},   {"ISACC", "ACCNUM01", 1},  {"ISACC", "ACCNUM06", 1}, {"GLREPIT", "SRCDAT", 2},
      {"ISINFO", "ACCNUM00", 1},  {"ISINFO", "ACCNUM44", 1}, {"GLACC", "ACCNUM", 1},
  };
};

TEST_F(AccountNumberChangeTest, APostingAccountIsRenamedEverywhereAndPostedUnderItsNewNumber) {
  ASSERT_EQ(Trim(Company().linkAccounts[0]), "1110");  // cash, as the company opened
  // ChangeAccountNumber is given only the new number; the account to rename is the one this seek
  // makes current.
  ASSERT_TRUE(SeekAccount(&db, "1110"));
  std::vector<std::string> notDone;
  ASSERT_EQ(ChangeAccountNumber(&db, "1115", &notDone), kCascadeDone);
  EXPECT_TRUE(notDone.empty());
  for (const Place& p : places) {
    // GLREPIT has 2 records, of which 1 changes, so 2 - 1 = 1 must keep 1110; for the other places
    // the remainder is 0.
    const int expectedNew = std::string(p.table) == "GLREPIT" ? 1 : p.records;  // a constant line keeps its text
    EXPECT_EQ(count(p.table, p.field, "1115"), expectedNew) << p.table << "." << p.field;
    EXPECT_EQ(count(p.table, p.field, "1110"), p.records - expectedNew) << p.table << "." << p.field;
  }
  EXPECT_EQ(count("GLJNLIT", "ACCNUM", "1120"), 1);
  EXPECT_EQ(count("ARMAS", "ACCNUM", "1120"), 1);
  // The slot in memory follows the change without the company being opened again.
  EXPECT_EQ(Trim(Company().linkAccounts[0]), "1115");
  EXPECT_EQ(treeFaults(), "");
  // The next posting takes cash from the slot: the new number.
  using Lines = std::vector<std::pair<std::string, char>>;
  EXPECT_EQ(postCashSale("HS0000001"), (Lines{{"1115", '0'}, {"2100", '1'}}));
  EXPECT_EQ(count("GLJNLIT", "ACCNUM", "1110"), 0);
}

TEST_F(AccountNumberChangeTest, ASummaryAccountRenamesOnlyItsChildrensParent) {
  ASSERT_TRUE(SeekAccount(&db, "1100"));
  ASSERT_EQ(ChangeAccountNumber(&db, "1190"), kCascadeDone);
  auto c = chart();
  EXPECT_EQ(c.count("1100"), 0u);
  EXPECT_EQ(c.at("1190").parent, "1000");
  EXPECT_EQ(c.at("1110").parent, "1190");
  EXPECT_EQ(c.at("1120").parent, "1190");
  // Journal lines name posting accounts, so renaming their summary account leaves them as they
  // were.
  EXPECT_EQ(count("GLJNLIT", "ACCNUM", "1110"), 2);
  EXPECT_EQ(treeFaults(), "");
}

TEST_F(AccountNumberChangeTest, ANumberOnFileIsRefusedBeforeAnyWrite) {
  FormScreen form;
  form.db = &db;
  ASSERT_TRUE(SeekAccount(&db, "1110"));
  // Runs the form's check on its own copy of the text, with 1110 as the current account.
  auto check = [&](std::string text) {
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    return ValidateChangedAccountNumber(call);
  };
  EXPECT_EQ(check("1120"), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgCodeExists});
  EXPECT_EQ(check("               "), 0);
  EXPECT_EQ(check("1130"), 1);
  // The change itself refuses a number on file too, so a caller that skips the form's check still
  // writes nothing.
  EXPECT_EQ(ChangeAccountNumber(&db, "1120"), kCascadeRefused);
  EXPECT_EQ(count("GLJNLIT", "ACCNUM", "1110"), 2);
  EXPECT_EQ(Trim(f4str(GetFldGLACC(db)->accnum)), "1110");  // still on the account
}

TEST_F(AccountNumberChangeTest, AHeldCustomerStopsTheChangeAndASecondRunFinishesIt) {
  // Another user's program: the customer C1 held until told.
  RecordHolder holder(data() + "/ARMAS.DBF", 1);

  // Makes the wait for the held record end in a cancel, so that the first run gives up on it.
  lockWait.cancel = true;
  ASSERT_TRUE(SeekAccount(&db, "1110"));
  std::vector<std::string> notDone;
  EXPECT_EQ(ChangeAccountNumber(&db, "1115", &notDone), kCascadeIncomplete);
  // Only the table with the held record is reported.
  ASSERT_EQ(notDone.size(), 1u);
  EXPECT_EQ(notDone[0], "ARMAS");
  bool named = false;
  for (const auto& box : messages.boxes) named = named || box.text.find("ARMAS") != std::string::npos;
  EXPECT_TRUE(named);
  // The account record keeps 1110 while a table is unfinished, which is what lets the second run
  // seek it again.
  EXPECT_EQ(count("GLACC", "ACCNUM", "1110"), 1);  // the old number still valid
  EXPECT_EQ(count("ARMAS", "ACCNUM", "1110"), 1);

  holder.letGo();
  lockWait.cancel = false;

  ASSERT_TRUE(SeekAccount(&db, "1110"));
  notDone.clear();
  EXPECT_EQ(ChangeAccountNumber(&db, "1115", &notDone), kCascadeDone);
  // Covers the tables changed in the first run as well as ARMAS: only the constant report line may
  // still hold 1110.
  for (const Place& p : places) EXPECT_EQ(count(p.table, p.field, "1110"), std::string(p.table) == "GLREPIT" ? 1 : 0) << p.table;
  EXPECT_EQ(count("GLACC", "ACCNUM", "1115"), 1);
}

}  // namespace
}  // namespace qvtest
