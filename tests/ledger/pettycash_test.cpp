// Petty cash: reimbursements gather open disbursements, are paid by payment
// lines and posted; cancelling or deleting one frees what it gathered; every
// save is all or nothing.
#include "ledger/pettycash.h"

#include <gtest/gtest.h>

#include "bank_fixture.h"
#include "base/textutil.h"
#include "data/company.h"
#include "ledger/journal.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_bktrn.h"
#include "qvtable_glptt.h"

namespace qvtest {
namespace {

// One row of GLPTTIT as a test states it. An empty department is allowed and makes a group of its
// own, as "5200/" does in the gathering test.
struct PettyLine {
  const char* account;
  const char* department;
  double amount;
  const char* description;
};

class PettyCashTest : public BankFixture {
 public:
  void SetUp() override {
    BankFixture::SetUp();
    // The counters stand at 0000001, and the numbering test also stores DP0000001, so a new
    // disbursement there has to come out as DP0000002.
    for (const char* type : {"DP", "VR"})
      appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", type}, {"PREFIX", type}, {"DOCNUM", "0000001"}});
    // A method kept in the cheque register and a transfer paid from bank 01.
    appendRecord(data() + "/ISRUN.DBF",
                 {{"DOCTYP", "ZP"}, {"PREFIX", "CQ"}, {"SRV_VATTYP", "Y"}, {"ACCNUM01", "2300"}, {"SHORTNAM", "01"}});
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "ZP"}, {"PREFIX", "TR"}, {"SRV_VATTYP", "N"}, {"SHORTNAM", "01"}});
  }

  // Writes the lines and then the header straight into the files, past the ledger code, so the
  // document has no voucher until a routine under test posts one. The header's AMOUNT is the sum
  // of the lines: 300 and 200 give 500, and an empty list gives 0.
  void addDocument(char kind, const char* number, const char* date, const std::vector<PettyLine>& lines,
                   const FieldValues& more = {}) {
    double total = 0;
    for (const PettyLine& l : lines) {
      appendRecord(data() + "/GLPTTIT.DBF", {{"DOCNUM", number}, {"ACCNUM", l.account}, {"DEPCOD", l.department},
                                             {"DESCRP", l.description}, {"AMOUNT", std::to_string(l.amount)}});
      total += l.amount;
    }
    // A disbursement (kind '1') starts as N, while a reimbursement starts as R, the status it
    // keeps until its payments cover its amount.
    FieldValues values = {{"RECTYP", std::string(1, kind)}, {"DOCNUM", number},  {"DOCDAT", date},
                          {"DOCSTAT", kind == '1' ? "N" : "R"},  {"AMOUNT", std::to_string(total)}};
    // Applied last, so a test can add fields such as REFNUM or CHQAMT, or replace one of the
    // defaults above.
    for (const auto& [k, v] : more) values[k] = v;
    appendRecord(data() + "/GLPTT.DBF", values);
  }
  // Adds the payment row alone. The reimbursement's CHQAMT is not touched, so a test that needs
  // the paid total must set it itself.
  void addPayment(const char* document, const char* cheque, double amount) {
    appendRecord(data() + "/APRCPCQ.DBF", {{"RCPNUM", document}, {"CHQNUM", cheque}, {"PAYAMT", std::to_string(amount)}});
  }
  // The document made current in db.
  void go(const char* number) {
    // d4seek searches by the selected tag, so GLPTT1 is chosen first, and the key is padded to the
    // 12 characters of a document number. A failed assertion here ends this helper but not the
    // calling test. Tests call it again between steps instead of relying on the record the
    // previous routine left current.
    DATA4* d = UseGLPTT(db);
    ASSERT_NE(d, nullptr);
    d4tagSelect(d, d4tag(d, "GLPTT1"));
    ASSERT_EQ(d4seek(d, PadText(number, 12).c_str()), 0) << number;
  }
  std::string field(const char* number, const char* name) { return row("GLPTT", "DOCNUM", number)[name]; }
  // Debit less credit of an account over the voucher.
  double net(const std::string& number, const char* account) {
    // The first 15 characters of a line's key are the account and the rest is the department, so
    // the departments of one account are added together. Side '0' counts as debit: a result of
    // -200 means 200 more credited than debited.
    double n = 0;
    for (const auto& [key, side, amount] : voucher(number))
      if (TrimmedRight(key.substr(0, 15)) == account) n += side == '0' ? amount : -amount;
    return n;
  }
  void setLedgerLink(bool on) {
    {
      // The inner block ends the writer's life before the company data is opened again below.
      Writer w;
      DATA4* d = w.open(data() + "/ISINFO.DBF");
      ASSERT_EQ(d4top(d), 0);
      f4assign(d4field(d, "LINKGL"), on ? "Y" : "N");
      ASSERT_EQ(d4write(d, d4recNo(d), 1), 0);
    }
    // Opening the company again makes db work with the changed setting. It also gives up the
    // record that was current, so go() has to come after this call and not before it.
    ASSERT_EQ(OpenCompanyData(&db), 0);
  }
  // The first two bounds let through all documents of these tests, so the dates alone decide:
  // DP0000004 of 20260402 falls outside.
  PettyCashRange march{"", std::string(12, 'z'), "20260301", "20260331"};
};

// The credit side of a reimbursement's voucher for the payments it has.
TEST_F(PettyCashTest, APostedReimbursementCreditsItsPaymentsAndPettyCashWithTheRest) {
  // The last three amounts are net debits, so credits are negative, and with the ledger link on
  // they cancel the 500 debited to the expense accounts. For the part payment, 200 goes to 2300
  // and the unpaid 300 to petty cash: 500 - 200 - 300 = 0. The status is N when the payments reach
  // 500 and R otherwise.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, double>> payments;
    bool link;
    char status;
    double clearing2300, bank1140, pettyCash;
  };
  const Case cases[] = {
      {"paid by one cheque", {{"CQ0000000001", 500}}, true, 'N', -500, 0, 0},
      {"cheque and transfer", {{"CQ0000000001", 300}, {"TR0000000001", 200}}, true, 'N', -300, -200, 0},
      {"paid in part", {{"CQ0000000001", 200}}, true, 'R', -200, 0, -300},
      {"no payment", {}, true, 'R', 0, 0, -500},
      {"ledger link off", {{"CQ0000000001", 500}}, false, 'N', 0, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own number, so net() cannot pick up lines left by an earlier case.
    const std::string number = "VR000000" + std::to_string(++n);
    double paid = 0;
    for (const auto& [cheque, amount] : c.payments) {
      addPayment(number.c_str(), cheque, amount);
      paid += amount;
    }
    addDocument('0', number.c_str(), "20260310", {{"5100", "D1", 300, "fuel"}, {"5200", "", 200, "post"}},
                {{"CHQAMT", std::to_string(paid)}});
    setLedgerLink(c.link);
    go(number.c_str());
    EXPECT_EQ(SetReimbursementStatus(&db, true), c.status);
    ASSERT_EQ(PostReimbursement(&db), 1);
    // With the link off the status is still worked out and posting still returns 1; the missing
    // voucher is the only difference.
    if (!c.link) {
      EXPECT_TRUE(voucher(number).empty());
      continue;
    }
    EXPECT_DOUBLE_EQ(net(number, "5100"), 300);
    EXPECT_DOUBLE_EQ(net(number, "5200"), 200);
    EXPECT_DOUBLE_EQ(net(number, "L124"), 0);  // the Dummy Account nets to zero
    EXPECT_DOUBLE_EQ(net(number, "2300"), c.clearing2300);
    EXPECT_DOUBLE_EQ(net(number, "1140"), c.bank1140);
    EXPECT_DOUBLE_EQ(net(number, "L132"), c.pettyCash);
  }
}

TEST_F(PettyCashTest, CreatingLinesGathersOpenDisbursementsOfTheRangeByAccountAndDepartment) {
  // Of the five disbursements below, the first two qualify. The others are already taken by
  // VR0000009, dated in April, or without lines.
  addDocument('1', "DP0000001", "20260305", {{"5100", "D1", 100, "taxi"}, {"5200", "", 50, "stamps"}});
  addDocument('1', "DP0000002", "20260306", {{"5100", "D1", 40, "bus"}, {"5100", "D2", 10, "bus"}});
  addDocument('1', "DP0000003", "20260307", {{"5100", "D1", 999, "taken"}}, {{"REFNUM", "VR0000009"}});
  addDocument('1', "DP0000004", "20260402", {{"5100", "D1", 999, "april"}});
  addDocument('1', "DP0000005", "20260308", {});
  addDocument('0', "VR0000001", "20260310", {});
  go("VR0000001");
  messages.boxes.clear();
  // The result is 2 although three lines are written, so it must not be read as a line count.
  ASSERT_EQ(CreateReimbursementLines(&db, march), 2);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgPettyLinesExceedPayments});  // nothing paid yet
  std::map<std::string, std::pair<double, std::string>> lines;
  for (const Row& r : rows("GLPTTIT"))
    if (r["DOCNUM"] == "VR0000001") lines[r["ACCNUM"] + "/" + r["DEPCOD"]] = {r.num("AMOUNT"), r["DESCRP"]};
  // 5100/D1 joins 100 and 40 into 140 and keeps the description of the first line met, "taxi". D2
  // stays apart because the department is part of the group.
  const std::map<std::string, std::pair<double, std::string>> expected = {
      {"5100/D1", {140, "taxi"}}, {"5100/D2", {10, "bus"}}, {"5200/", {50, "stamps"}}};
  EXPECT_EQ(lines, expected);
  EXPECT_DOUBLE_EQ(row("GLPTT", "DOCNUM", "VR0000001").num("AMOUNT"), 200);
  EXPECT_EQ(field("VR0000001", "DOCSTAT"), "R");
  for (const char* taken : {"DP0000001", "DP0000002"}) EXPECT_EQ(field(taken, "REFNUM"), "VR0000001");
  EXPECT_EQ(field("DP0000003", "REFNUM"), "VR0000009");
  for (const char* left : {"DP0000004", "DP0000005"}) EXPECT_EQ(field(left, "REFNUM"), "");
  // Creating the lines also posts the voucher; with no payment yet, the whole 200 is credited to
  // petty cash.
  EXPECT_DOUBLE_EQ(net("VR0000001", "L132"), -200);

  // A reimbursed disbursement can be neither changed nor cancelled.
  go("DP0000001");
  messages.boxes.clear();
  EXPECT_FALSE(PettyCashChangeAllowed(&db));
  EXPECT_EQ(CancelPettyCashDocument(&db), 0);
  // Both refusals show their own message, in the order of the two calls above.
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgPettyReimbursed, kMsgPettyReimbursedNoCancel}));
  EXPECT_EQ(field("DP0000001", "DOCSTAT"), "N");

  // Cancelling the reimbursement frees them and removes its voucher; a
  // second one gathers them again, and deleting it frees them too.
  go("VR0000001");
  ASSERT_EQ(CancelPettyCashDocument(&db), 1);
  EXPECT_EQ(field("VR0000001", "DOCSTAT"), "C");
  for (const char* freed : {"DP0000001", "DP0000002"}) EXPECT_EQ(field(freed, "REFNUM"), "");
  EXPECT_TRUE(voucher("VR0000001").empty());
  addDocument('0', "VR0000002", "20260311", {});
  go("VR0000002");
  ASSERT_EQ(CreateReimbursementLines(&db, march), 2);
  go("VR0000002");
  messages.boxes.clear();
  // Deleting takes two steps: the document must first be cancelled, and the refusal leaves it as
  // it was, so the cancel that follows still succeeds.
  EXPECT_EQ(DeletePettyCashDocument(&db), 0);  // not cancelled
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgPettyNotCancelled});
  ASSERT_EQ(CancelPettyCashDocument(&db), 1);
  go("VR0000002");
  ASSERT_EQ(DeletePettyCashDocument(&db), 1);
  for (const char* freed : {"DP0000001", "DP0000002"}) EXPECT_EQ(field(freed, "REFNUM"), "");
  for (const Row& r : rows("GLPTTIT")) EXPECT_NE(r["DOCNUM"], "VR0000002");
  for (const Row& r : rows("GLPTT")) EXPECT_NE(r["DOCNUM"], "VR0000002");
  // An open disbursement cancelled loses its lines and amount.
  go("DP0000004");
  ASSERT_EQ(CancelPettyCashDocument(&db), 1);
  EXPECT_EQ(field("DP0000004", "DOCSTAT"), "C");
  EXPECT_DOUBLE_EQ(row("GLPTT", "DOCNUM", "DP0000004").num("AMOUNT"), 0);
  // Cancelling removes the lines but keeps the header with status C and amount 0; deleting, as
  // above, removes the header too.
  for (const Row& r : rows("GLPTTIT")) EXPECT_NE(r["DOCNUM"], "DP0000004");
}

// A reimbursement's header edited: what was typed is written, and the
// voucher follows the new date; a disbursement has no voucher to follow.
TEST_F(PettyCashTest, AnEditedHeaderIsWrittenAsTypedAndItsVoucherFollows) {
  addDocument('0', "VR0000001", "20260310", {{"5100", "D1", 500, "fuel"}});
  addDocument('1', "DP0000001", "20260305", {{"5100", "D1", 100, "taxi"}});
  go("VR0000001");
  // The voucher must exist with the old date first, or the later date check would not show that
  // saving moved it.
  ASSERT_EQ(PostReimbursement(&db), 1);
  ASSERT_EQ(row("GLJNL", "VOUCHER", "VR0000001")["VOUDAT"], "20260310");
  go("VR0000001");
  // The assignments change only the current record in memory; SavePettyCashHeader writes them, as
  // the form would after typing.
  f4assign(d4field(UseGLPTT(db), "DOCDAT"), "20260312");
  f4assign(d4field(UseGLPTT(db), "REMARK"), "top-up");
  ASSERT_EQ(SavePettyCashHeader(&db), 1);
  EXPECT_EQ(field("VR0000001", "DOCDAT"), "20260312");
  EXPECT_EQ(field("VR0000001", "REMARK"), "top-up");
  EXPECT_EQ(row("GLJNL", "VOUCHER", "VR0000001")["VOUDAT"], "20260312");
  // Still 500 and not 1000: the save replaces the voucher's lines instead of adding a second set.
  EXPECT_DOUBLE_EQ(net("VR0000001", "5100"), 500);

  go("DP0000001");
  f4assign(d4field(UseGLPTT(db), "REMARK"), "taxi fares");
  ASSERT_EQ(SavePettyCashHeader(&db), 1);
  EXPECT_EQ(field("DP0000001", "REMARK"), "taxi fares");
  EXPECT_TRUE(voucher("DP0000001").empty());
}

TEST_F(PettyCashTest, ANewNumberTakenMeanwhileMovesToTheNextFreeOne) {
  addDocument('1', "DP0000001", "20260305", {{"5100", "D1", 100, "taxi"}});
  DATA4* d = UseGLPTT(db);
  d4blank(d);
  // The placeholder after the prefix asks for a number to be given. A number typed in full, as
  // further down, is never moved on: if it is taken, the call returns -1 with a message.
  f4assign(d4field(d, "DOCNUM"), (std::string("DP") + kNewDocNumber).c_str());
  ASSERT_EQ(NumberPettyCashDocument(&db), 0);
  EXPECT_EQ(std::string(f4str(d4field(d, "DOCNUM"))), "DP0000002   ");
  f4assign(d4field(d, "DOCNUM"), "DP0000001");
  messages.boxes.clear();
  EXPECT_EQ(NumberPettyCashDocument(&db), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgDuplicateDocument});
}

TEST_F(PettyCashTest, APaymentLineMakesItsChequeAndTakingItOffRemovesIt) {
  addDocument('0', "VR0000001", "20260310", {{"5100", "D1", 500, "fuel"}});
  go("VR0000001");
  // The routine takes its input from the current records of both tables. The test fills in the
  // date and name of the cheque; its type, status, bank and amount are expected to come from the
  // routine, the bank being the 01 of the CQ method.
  DATA4* pay = UseAPRCPCQ(db);
  DATA4* cheque = UseBKTRN(db);
  d4blank(pay);
  f4assign(d4field(pay, "CHQNUM"), "CQ0000000007");
  f4assignDouble(d4field(pay, "PAYAMT"), 500);
  d4blank(cheque);
  f4assign(d4field(cheque, "CHQDAT"), "20260312");
  f4assign(d4field(cheque, "NAME"), "Cash");
  ASSERT_EQ(AddPettyCashPaymentLine(&db, true), 1);
  const Row c = row("BKTRN", "CHQNUM", "CQ0000000007");
  EXPECT_EQ(c["BKTRNTYP"], "QP");
  EXPECT_EQ(c["CHQSTAT"], "05");
  EXPECT_EQ(c["BNKACC"], "01");
  EXPECT_DOUBLE_EQ(c.num("AMOUNT"), 500);
  EXPECT_EQ(field("VR0000001", "DOCSTAT"), "N");
  EXPECT_DOUBLE_EQ(row("GLPTT", "DOCNUM", "VR0000001").num("CHQAMT"), 500);
  EXPECT_DOUBLE_EQ(net("VR0000001", "2300"), -500);
  // The same number again is refused.
  go("VR0000001");
  d4blank(pay);
  f4assign(d4field(pay, "CHQNUM"), "CQ0000000007");
  f4assignDouble(d4field(pay, "PAYAMT"), 10);
  messages.boxes.clear();
  EXPECT_EQ(AddPettyCashPaymentLine(&db, true), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgPettyChequeNumberUsed});
  // The refused line must leave no row behind, so the first payment is still the single one.
  EXPECT_EQ(rows("APRCPCQ").size(), 1u);

  // Removal works on the current payment line together with the current reimbursement, so both are
  // positioned first.
  go("VR0000001");
  d4tagSelect(pay, d4tag(pay, "APRCPCQ1"));
  ASSERT_EQ(d4seek(pay, "VR0000001   "), 0);
  ASSERT_EQ(RemovePettyCashPaymentLine(&db), 1);
  EXPECT_TRUE(rows("APRCPCQ").empty());
  for (const Row& r : rows("BKTRN")) EXPECT_NE(r["CHQNUM"], "CQ0000000007");
  EXPECT_EQ(field("VR0000001", "DOCSTAT"), "R");
  // With the payment gone the voucher is posted afresh and the full 500 falls back on petty cash.
  EXPECT_DOUBLE_EQ(net("VR0000001", "L132"), -500);
}

TEST_F(PettyCashTest, CreatingLinesFailedOrKilledAtAnyWriteIsBeforeOrAfter) {
  addDocument('1', "DP0000001", "20260305", {{"5100", "D1", 100, "taxi"}, {"5200", "", 50, "stamps"}});
  addDocument('1', "DP0000002", "20260306", {{"5100", "D1", 40, "bus"}});
  addDocument('0', "VR0000001", "20260310", {});
  addPayment("VR0000001", "TR0000000001", 100);
  // The step finds its own record at the start, so it does not depend on a position left from
  // before. It reports 1 for success and 0 for anything else, turning the 2 of
  // CreateReimbursementLines into that form.
  expectAllOrNothing([this] {
    DATA4* d = UseGLPTT(db);
    d4tagSelect(d, d4tag(d, "GLPTT1"));
    if (d4seek(d, "VR0000001   ") != 0) return 0;
    // addPayment left CHQAMT unset, so the paid 100 is put into the record here; the gathered
    // lines come to 190, more than was paid.
    f4assignDouble(d4field(d, "CHQAMT"), 100);
    return CreateReimbursementLines(&db, march) == 2 ? 1 : 0;
  });
}

}  // namespace
}  // namespace qvtest
