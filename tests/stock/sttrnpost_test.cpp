// Stock documents posted line by line: issues, quantity and cost
// adjustments and transfers checked against balances worked out by hand,
// shortages under each policy, the cancellation with a deleted item, the
// two-step receipt that moves no balance, and every posting all or nothing
// when a write or a lock fails or the program is killed.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <string>
#include <vector>

#include "data/company.h"
#include "data/filter.h"
#include "data/runno.h"
#include "ledger/journal.h"
#include "qvtable_isrun.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "qvtable_sttrn.h"
#include "report/rwtglobals.h"
#include "report/rwtreport.h"
#include "stock/recalcstock.h"
#include "stock/stockio.h"
#include "stock/sttrnpost.h"
#include "stock_fixture.h"
#include "support/processes.h"

namespace qvtest {
namespace {

class SttrnPostTest : public StockFixture {
 public:
  StockDocumentPosting p;

  void SetUp() override {
    StockFixture::SetUp();
    setUpLedgerCompany(true, true);
    ASSERT_NE(UseSTTRN(db), nullptr);
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "JU"}, {"JNLTYP", "05"}});
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "RL"}, {"JNLTYP", "06"}});
    appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "CA"}, {"JNLTYP", "07"}});
  }

  void reopen() {
    openStock();
    ASSERT_NE(UseSTTRN(db), nullptr);
    ASSERT_NE(UseISRUN(db), nullptr);
  }

  // A document header of the kind, current on STTRN.
  void document(const std::string& doc, char kind, const std::string& date = "20260310",
                const std::string& destination = "") {
    append(db.STTRN_data, {{"DOCNUM", doc}, {"DOCDAT", date}, {"POSOPR", std::string(1, kind)},
                           {"LOCCOD", "01"}, {"PEOPLE", destination}, {"DOCSTAT", "N"}});
    p = StockDocumentPosting{};
    p.db = &db;
    p.kind = kind;
    // The form keeps its document type's running-number record current.
    ASSERT_EQ(SeekRunningNumber(&db, doc.substr(0, 2).c_str(), nullptr), 0);
  }
  // Stands on the document again (after the tables were reopened).
  void onDocument(const std::string& doc, char kind) {
    SelectSTTRN1(db);
    ASSERT_EQ(d4seek(db.STTRN_data, PadText(doc, 12).c_str()), 0);
    p.db = &db;
    p.kind = kind;
    ASSERT_EQ(SeekRunningNumber(&db, doc.substr(0, 2).c_str(), nullptr), 0);
  }
  // A line typed into the grid and added.
  int line(const std::string& item, double qty, double value = 0, FieldValues more = {}) {
    StartStockDocumentLine(p, false);
    STCRD_FLD* s = GetFldSTCRD(db);
    if (!item.empty()) f4assign(s->stkcod, item.c_str());
    if (qty != 0 || item.empty()) f4assignDouble(s->trnqty, qty);
    f4assignDouble(s->tfactor, 1);
    f4assign(s->tqucod, "PC");
    f4assignDouble(s->trnval, value);
    f4assignDouble(s->unitpr, qty != 0 ? std::fabs(value / qty) : 0);
    if (Trimmed(f4str(s->loccod)).empty()) f4assign(s->loccod, "01");
    for (const auto& [k, v] : more) f4assign(d4field(db.STCRD_data, k.c_str()), v.c_str());
    return AddStockDocumentLine(p);
  }
  bool onLine(const std::string& doc, const std::string& seq) {
    SelectSTCRD3(db);
    if (d4seek(db.STCRD_data, (PadText(doc, 12) + PadText(seq, 3)).c_str()) != 0) return false;
    // The transfer's own line, not its twin.
    while (f4str(GetFldSTCRD(db)->posopr)[0] == '3') d4skip(db.STCRD_data, 1);
    return true;
  }
  int changeQty(const std::string& doc, const std::string& seq, double qty) {
    EXPECT_TRUE(onLine(doc, seq));
    RememberStockDocumentLine(p);
    f4assignDouble(GetFldSTCRD(db)->trnqty, qty);
    return ChangeStockDocumentLine(p);
  }
  int remove(const std::string& doc, const std::string& seq) {
    EXPECT_TRUE(onLine(doc, seq));
    return RemoveStockDocumentLine(p);
  }
  std::string docField(const std::string& doc, const char* name) {
    Writer w;
    DATA4* d = w.open(data() + "/STTRN.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4str(d4field(d, "DOCNUM"))) == PadText(doc, 12))
      {
        std::string v = Trimmed(f4str(d4field(d, name)));
        return v.substr(std::min(v.size(), v.find_first_not_of(' ')));
      }
    return "(none)";
  }
  // The live lines of a document: "item location code quantity" each.
  std::vector<std::string> lines(const std::string& doc) {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(data() + "/STCRD.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d) || std::string(f4str(d4field(d, "DOCNUM"))) != PadText(doc, 12)) continue;
      char buf[80];
      std::snprintf(buf, sizeof buf, "%s %s %s %g", Trimmed(f4str(d4field(d, "STKCOD"))).c_str(),
                    Trimmed(f4str(d4field(d, "LOCCOD"))).c_str(), f4str(d4field(d, "POSOPR")),
                    f4double(d4field(d, "TRNQTY")));
      out.push_back(buf);
    }
    return out;
  }
  std::pair<double, double> item(const std::string& code) {
    auto m = itemFields(code, {"TOTBAL", "TOTVAL"});
    return {m["TOTBAL"], m["TOTVAL"]};
  }
  static std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::string state() { return tablesState({"STTRN", "STCRD", "STLOC", "STMAS", "GLJNL", "GLJNLIT", "GLBAL"}); }
};

// Issues, quantity adjustments both ways and a cost adjustment of an
// average item, added, changed and removed, against the moving average
// worked out by hand; each document's voucher balances.
TEST_F(SttrnPostTest, LinesOfEachKindFollowTheCalculator) {
  addItem("A", "AVS", {{"STNPR", "4"}});
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 100), 0);
  std::vector<CalcLine> hand = {{"20260301" "0RR1", '0', 10, 100}};

  document("OU0000001", '6', "20260305");
  ASSERT_EQ(line("A", 3), 1);
  ASSERT_EQ(line("A", 1), 1);
  ASSERT_EQ(changeQty("OU0000001", "  1", 4), 1);
  ASSERT_EQ(remove("OU0000001", "  2"), 1);
  hand.push_back({"20260305" "6OU1", '6', 4, 0});
  EXPECT_EQ(lines("OU0000001"), (std::vector<std::string>{"A 01 6 4"}));
  EXPECT_EQ(docField("OU0000001", "NXTSEQ"), "2");

  // Down 2 becomes '8' and the next line starts with its item and quantity;
  // up 5 at 12 each is a receipt.
  document("JU0000001", '8', "20260307");
  ASSERT_EQ(line("A", -2), 1);
  StartStockDocumentLine(p, false);
  EXPECT_EQ(Trimmed(f4str(GetFldSTCRD(db)->stkcod)), "A");
  EXPECT_DOUBLE_EQ(f4double(GetFldSTCRD(db)->trnqty), 2);
  EXPECT_EQ(Trimmed(f4str(GetFldSTCRD(db)->loccod)), "");
  ASSERT_EQ(line("A", 5, 60), 1);
  EXPECT_EQ(lines("JU0000001"), (std::vector<std::string>{"A 01 8 -2", "A 01 1 5"}));
  hand.push_back({"20260307" "8JU1", '6', 2, 0});
  hand.push_back({"20260307" "1JU2", '1', 5, 60});

  // A cost adjustment is never refused, even on an item run short.
  document("CA0000001", '5', "20260308");
  ASSERT_EQ(line("A", 0.0001, 15), 1);
  hand.push_back({"20260308" "5CA1", '5', 0, 15});

  const CalcResult r = Calculate(hand, 4);
  EXPECT_NEAR(item("A").first, r.qty, 1e-6);
  EXPECT_NEAR(item("A").second, r.total, 0.005);
  EXPECT_NEAR(locField("A", "01", "LOCBAL"), r.qty, 1e-6);
  for (const char* doc : {"OU0000001", "JU0000001"}) {
    SCOPED_TRACE(doc);
    double sum = 0;
    for (const auto& [account, amount] : journal(doc)) sum += amount;
    EXPECT_NEAR(sum, 0, 0.005);
    EXPECT_FALSE(journal(doc).empty());
  }
}

// A shortage refused by the item's policy leaves no line and no trace
// (the ledger's balances only marked for rebuilding); 'Y' takes it; 'A'
// unauthorised refuses; a line bringing goods in never asks. A transfer
// moves no item balance: its location's shortage is the quantity cell's.
TEST_F(SttrnPostTest, ShortageFollowsThePolicy) {
  struct Case {
    const char* policy;
    char kind;
    double qty;
    int result;
    int message;  // the last box, 0 none
  };
  const Case cases[] = {{"N", '6', 5, -1, 4091}, {"Y", '6', 5, 1, 0}, {"A", '6', 5, -1, 4091},
                        {"N", '8', -5, -1, 4091}, {"N", '8', 5, 1, 0}, {"Y", '4', 5, 1, 0}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string code = "P" + std::to_string(++n);
    SCOPED_TRACE(code + " '" + c.policy + "' kind " + c.kind);
    addItem(code, "AVG", {{"NEGALLOW", c.policy}, {"STNPR", "3"}}, {"01", "02"});
    ASSERT_EQ(addLine(code, "RR" + std::to_string(n), "20260301", '0', 2, 20), 0);
    const std::string before = state();
    const std::string doc = std::string(c.kind == '6' ? "OU" : c.kind == '8' ? "JU" : "RL") + "00000" + std::to_string(n);
    document(doc, c.kind, "20260305", c.kind == '4' ? "02" : "");
    messages.boxes.clear();
    const std::string withHeader = tablesState({"STTRN", "STCRD", "STLOC", "STMAS", "GLJNL", "GLJNLIT"});
    EXPECT_EQ(line(code, c.qty), c.result);
    EXPECT_EQ(messages.boxes.empty() ? 0 : messages.boxes.back().number, c.message);
    if (c.result == -1) {
      EXPECT_EQ(tablesState({"STTRN", "STCRD", "STLOC", "STMAS", "GLJNL", "GLJNLIT"}), withHeader);
      EXPECT_TRUE(lines(doc).empty());
    } else {
      EXPECT_NE(state(), before);
    }
  }
}

// A transfer moves the goods and their cost from one location to the
// other; removing it takes its twin along and puts both back.
TEST_F(SttrnPostTest, TransferAndItsRemoval) {
  addItem("T", "AVS", {{"STNPR", "2"}}, {"01", "02"});
  ASSERT_EQ(addLine("T", "RR1", "20260301", '0', 10, 70), 0);
  const auto before = item("T");
  document("RL0000001", '4', "20260305", "02");
  ASSERT_EQ(line("T", 4, 0, {{"PEOPLE", "02"}}), 1);
  EXPECT_EQ(lines("RL0000001"), (std::vector<std::string>{"T 01 4 4", "T 02 3 4"}));
  EXPECT_NEAR(locField("T", "01", "LOCBAL"), 6, 1e-9);
  EXPECT_NEAR(locField("T", "02", "LOCBAL"), 4, 1e-9);
  EXPECT_NEAR(item("T").first, before.first, 1e-9);
  EXPECT_NEAR(item("T").second, before.second, 0.005);
  ASSERT_EQ(remove("RL0000001", "  1"), 1);
  EXPECT_TRUE(lines("RL0000001").empty());
  EXPECT_NEAR(locField("T", "01", "LOCBAL"), 10, 1e-9);
  EXPECT_NEAR(locField("T", "02", "LOCBAL"), 0, 1e-9);
}

// The two-step receipt turns the document to '1' and changes no balance,
// neither then nor after the whole item is recalculated; it is done once.
TEST_F(SttrnPostTest, TwoStepReceiptMovesNoBalance) {
  addItem("T", "AVS", {{"STNPR", "2"}}, {"01", "02"});
  ASSERT_EQ(addLine("T", "RR1", "20260301", '0', 10, 70), 0);
  document("RL0000001", '4', "20260305", "02");
  p.twoStep = true;
  ASSERT_EQ(line("T", 4, 0, {{"PEOPLE", "02"}}), 1);
  ASSERT_EQ(EndStockDocumentLines(p), 1);
  auto balances = [&] {
    return std::vector<double>{locField("T", "01", "LOCBAL"), locField("T", "02", "LOCBAL"),
                               locField("T", "01", "LOCVAL"), locField("T", "02", "LOCVAL"), item("T").first,
                               item("T").second};
  };
  const auto before = balances();
  ASSERT_EQ(ConfirmTransferReceipt(p), 1);
  EXPECT_EQ(docField("RL0000001", "POSOPR"), "1");
  EXPECT_EQ(balances(), before);
  EXPECT_EQ(ConfirmTransferReceipt(p), 0);
  SelectSTMAS1(db);
  ASSERT_EQ(d4seek(db.STMAS_data, PadText("T", 20).c_str()), 0);
  ASSERT_EQ(RecalcItemStock(&db, 0), 0);
  EXPECT_EQ(balances(), before);
}

// Cancelling reverses every line (one of a deleted item is only dropped),
// leaves the document 'C' without lines or voucher, and the stock as before
// the document.
TEST_F(SttrnPostTest, CancellationWithADeletedItem) {
  addItem("A", "AVS", {{"STNPR", "4"}});
  addItem("GONE", "AVS", {{"STNPR", "4"}});
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 100), 0);
  ASSERT_EQ(addLine("GONE", "RR2", "20260301", '0', 10, 100), 0);
  const auto before = item("A");
  document("OU0000001", '6', "20260305");
  ASSERT_EQ(line("A", 3), 1);
  ASSERT_EQ(line("GONE", 2), 1);
  ASSERT_EQ(EndStockDocumentLines(p), 1);
  EXPECT_EQ(docField("OU0000001", "TRNVAL"), "50.00");
  EXPECT_FALSE(journal("OU0000001").empty());
  SelectSTMAS1(db);
  ASSERT_EQ(d4seek(db.STMAS_data, PadText("GONE", 20).c_str()), 0);
  ASSERT_EQ(d4delete(db.STMAS_data), 0);
  ASSERT_EQ(d4flush(db.STMAS_data), 0);
  onDocument("OU0000001", '6');
  ASSERT_EQ(CancelStockDocument(p, 2), 1);
  EXPECT_EQ(docField("OU0000001", "DOCSTAT"), "C");
  EXPECT_EQ(docField("OU0000001", "NXTSEQ"), "0");
  EXPECT_TRUE(lines("OU0000001").empty());
  EXPECT_TRUE(journal("OU0000001").empty());
  EXPECT_NEAR(item("A").first, before.first, 1e-9);
  EXPECT_NEAR(item("A").second, before.second, 0.005);
}

// A line's posting, a cancellation and a re-post fail at every write and
// at every lock with one message and everything as it was.
TEST_F(SttrnPostTest, EveryFailedWriteOrLockPutsTheDocumentBack) {
  addItem("A", "AVS", {{"STNPR", "4"}}, {"01", "02"});
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 100), 0);
  for (const char* sale : {"IV1", "IV2", "IV3", "IV4", "IV5", "IV6"})
    ASSERT_EQ(addLine("A", sale, "20260320", '9', 1, 50), 0);
  document("OU0000001", '6', "20260305");
  ASSERT_EQ(line("A", 3), 1);
  document("RL0000001", '4', "20260306", "02");
  ASSERT_EQ(line("A", 2, 0, {{"PEOPLE", "02"}}), 1);
  SCOPED_TRACE("add");
  expectFailuresPutBack({[&] { return state(); },
                         [&] {
                           reopen();
                           onDocument("OU0000001", '6');
                           return line("A", 1) == 1 ? 0 : -1;
                         }},
                        400);
  SCOPED_TRACE("cancel");
  expectFailuresPutBack({[&] { return state(); },
                         [&] {
                           reopen();
                           onDocument("OU0000001", '6');
                           return CancelStockDocument(p, 0) == 1 ? 0 : -1;
                         }},
                        400);
}

// Killed at any write of a cancellation: the next opening finds the
// document, its lines and the cards as before.
TEST_F(SttrnPostTest, KilledCancellationIsPutBack) {
  addItem("A", "AVS", {{"STNPR", "4"}});
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 100), 0);
  document("OU0000001", '6', "20260305");
  ASSERT_EQ(line("A", 3), 1);
  ASSERT_EQ(line("A", 2), 1);
  CloseAllTables(&db);
  expectKilledWritesPutBack({[&] { return state(); },
                             [&] {
                               reopen();
                               onDocument("OU0000001", '6');
                               return CancelStockDocument(p, 0) == 1 ? 0 : -1;
                             }},
                            3);
}

// Two processes add issue lines of one item to their own documents at the
// same time: every line lands once, the card equals the calculator and each
// document's total its lines.
TEST_F(SttrnPostTest, TwoProcessesPostOneItemInTwoDocuments) {
  constexpr int kLines = 40;
  addItem("A", "AVS", {{"STNPR", "4"}});
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 1000, 5000), 0);
  document("OU0000001", '6', "20260305");
  document("OU0000002", '6', "20260306");
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [&](int child) -> int {
    if (OpenCompanyData(&db) != 0) return 5;
    reopen();
    const std::string doc = child == 0 ? "OU0000001" : "OU0000002";
    for (int i = 0; i < kLines; ++i) {
      for (int attempt = 0;; ++attempt) {
        onDocument(doc, '6');
        if (line("A", 1 + i % 3) == 1) break;
        // The next attempt reads the tables afresh, as a new entry does.
        error4set(&db.cb4, 0);
        CloseAllTables(&db);
        if (OpenCompanyData(&db) != 0) return 5;
        reopen();
        if (attempt > 500) return 6;
        usleep(1000 + 1000 * (attempt % 20));
      }
    }
    onDocument(doc, '6');
    return EndStockDocumentLines(p) == 1 ? 0 : 7;
  });
  ReleaseAndWait(go, children);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  reopen();
  std::vector<CalcLine> hand = {{"20260301" "0RR1", '0', 1000, 5000}};
  double issued = 0;
  for (const StoredCard& c : card("A")) {
    if (c.code != '6') continue;
    hand.push_back({c.key, '6', c.qty, 0});
    issued += c.qty;
  }
  double typed = 0;
  for (int i = 0; i < kLines; ++i) typed += 1 + i % 3;
  EXPECT_NEAR(issued, 2 * typed, 1e-9);
  const CalcResult r = Calculate(hand, 4);
  EXPECT_NEAR(item("A").first, r.qty, 1e-9);
  EXPECT_NEAR(item("A").second, r.total, 0.005);
  for (const char* doc : {"OU0000001", "OU0000002"}) {
    SCOPED_TRACE(doc);
    EXPECT_EQ(lines(doc).size(), static_cast<size_t>(kLines));
    double sum = 0;
    Writer w;
    DATA4* d = w.open(data() + "/STCRD.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (!d4deleted(d) && std::string(f4str(d4field(d, "DOCNUM"))) == PadText(doc, 12))
        sum += f4double(d4field(d, "TRNVAL"));
    }
    EXPECT_NEAR(std::stod(docField(doc, "TRNVAL")), sum, 0.005);
  }
}

// Approving twice logs the second approval with the date of the first; a
// withdrawal blanks approver and date. A range approves the normal
// documents of its type and dates and counts the cancelled one an error.
TEST_F(SttrnPostTest, ApprovalsAndRangeApproval) {
  auto logTexts = [&] {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(program + "/SECURE/ISLOG.DBF");
    for (int rc = d ? d4top(d) : -1; rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      out.push_back(Trimmed(f4str(d4field(d, "MSGTEXT"))));
    return out;
  };
  document("OU0000001", '6', "20260305");
  ASSERT_EQ(WriteStockApproval(&db, true, 2), 1);
  const std::string first = docField("OU0000001", "APPROVE");
  EXPECT_EQ(first.size(), 8u);
  // Approved before on another day.
  f4assign(GetFldSTTRN(db)->approve, "20260101");
  ASSERT_EQ(d4write(db.STTRN_data, d4recNo(db.STTRN_data), 0), 0);
  d4unlock(db.STTRN_data);
  ASSERT_EQ(WriteStockApproval(&db, true, 2), 1);
  ASSERT_EQ(WriteStockApproval(&db, false, 2), 1);
  EXPECT_EQ(docField("OU0000001", "APPROVE"), "");
  EXPECT_EQ(docField("OU0000001", "AUTHID"), "");
  const auto log = logTexts();
  ASSERT_GE(log.size(), 3u);
  EXPECT_NE(log[log.size() - 2].find("01/01/26"), std::string::npos) << log[log.size() - 2];

  document("OU0000002", '6', "20260306");
  append(db.STTRN_data, {{"DOCNUM", "OU0000003"}, {"DOCDAT", "20260307"}, {"POSOPR", "6"}, {"DOCSTAT", "C"}});
  append(db.STTRN_data, {{"DOCNUM", "OU0000004"}, {"DOCDAT", "20260420"}, {"POSOPR", "6"}, {"DOCSTAT", "N"}});
  append(db.STTRN_data, {{"DOCNUM", "JU0000001"}, {"DOCDAT", "20260306"}, {"POSOPR", "8"}, {"DOCSTAT", "N"}});
  messages.boxes.clear();
  StockApprovalRange r;
  r.docType = "OU";
  r.date1 = "20260301";
  r.date2 = "20260331";
  int approved = 0, failed = 0;
  ApproveStockDocumentRange(&db, r, &approved, &failed);
  EXPECT_EQ(approved, 2);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgStockNotApprovable, kMsgStockRangeApproved}));
  EXPECT_NE(docField("OU0000002", "APPROVE"), "");
  EXPECT_EQ(docField("OU0000003", "APPROVE"), "");
  EXPECT_EQ(docField("OU0000004", "APPROVE"), "");
  EXPECT_EQ(docField("JU0000001", "APPROVE"), "");
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// A print recorded: the first copy is not logged; under re-print control
// (the type's level or the company's) every later copy is logged 557 with
// the last print; without it only a print a supervisor allowed is logged
// (564). A failed write leaves the document as it was.
TEST_F(SttrnPostTest, PrintsAreCountedAndRePrintsLogged) {
  auto events = [&] {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(program + "/SECURE/ISLOG.DBF");
    for (int rc = d ? d4top(d) : -1; rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      out.push_back(Trimmed(f4str(d4field(d, "EVENT"))) + " " + Trimmed(f4str(d4field(d, "MSGTEXT"))));
    return out;
  };
  struct Step {
    char level;
    int before;
    int count;
    std::vector<std::string> log;  // what this step adds
  };
  document("OU0000001", '6', "20260305");
  const Step steps[] = {
      {'1', 1, 1, {}},
      {'1', 1, 2, {"57 Re-print OU0000001 ADMIN 10/03/26 09:15:00, copy 2"}},
      {'0', 2, 3, {"64 Print the document"}},
      {'0', 1, 4, {}},
      {' ', 2, 5, {"64 Print the document"}},
  };
  SetSessionUser("ADMIN", 9, 'E');
  size_t seen = events().size();
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string("level '") + s.level + "' count " + std::to_string(s.count));
    EXPECT_EQ(RecordStockDocumentPrint(&db, s.level, s.before, "20260310", "09:15:00"), s.count);
    EXPECT_EQ(docField("OU0000001", "PRNCNT"), std::to_string(s.count));
    EXPECT_EQ(docField("OU0000001", "USERPRN"), "ADMIN");
    const auto log = events();
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(seen), log.end()), s.log);
    seen = log.size();
  }
  EXPECT_FALSE(StockPreviewMayPrint('1'));
  EXPECT_TRUE(StockPreviewMayPrint('0'));
  const std::string before = state();
  SetWriteScopeTestHook([](int, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange ? -1 : 0; });
  EXPECT_EQ(RecordStockDocumentPrint(&db, '1', 1, "20260311", "10:00:00"), -1);
  SetWriteScopeTestHook(nullptr);
  EXPECT_EQ(state(), before);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The shipped forms of the four kinds load in both languages; the issue's
// prints the document of its type with its lines and the total.
TEST_F(SttrnPostTest, TheShippedFormsPrintTheDocument) {
  namespace fs = std::filesystem;
  const unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  for (const char* lang : {"ENG", "THAI"})
    for (const char* form : {"STTRN4.RL", "STTRN5.RL", "STTRN6.RL", "STTRN8.RL"}) {
      SCOPED_TRACE(std::string(lang) + "/" + form);
      fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/" + lang + "/" + form, program + "/" + form,
                    fs::copy_options::overwrite_existing);
      CRwtReport probe(&db, rights, nullptr, nullptr);
      EXPECT_EQ(probe.LoadTemplate((program + "/" + form).c_str(), {}), 0);
    }
  fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/STTRN6.RL", program + "/STTRN6.RL",
                fs::copy_options::overwrite_existing);
  addItem("PEN", "AVS", {{"STNPR", "4"}});
  ASSERT_EQ(addLine("PEN", "RR1", "20260301", '0', 10, 40), 0);
  document("OU0000001", '6', "20260305");
  f4assign(GetFldSTTRN(db)->remark, "Office use");
  ASSERT_EQ(line("PEN", 3, 0, {{"STKDES", "Blue pen"}}), 1);
  ASSERT_EQ(line("PEN", 2, 0, {{"STKDES", "Blue pen"}}), 1);
  ASSERT_EQ(EndStockDocumentLines(p), 1);
  SetReportPathVariables(data(), program + "/SECURE");
  CRwtReport report(&db, rights, nullptr, nullptr);
  const std::string out = data() + "/OUT.TXT";
  ASSERT_EQ(report.LoadTemplate((program + "/STTRN6.RL").c_str(), ReportPathVariables()), 0);
  report.ForceOutputFile(out, 0);
  const int rc = report.Run();
  SetReportPathVariables("", "");
  ASSERT_EQ(rc, 0);
  std::ifstream file(out, std::ios::binary);
  std::istringstream in(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
  std::vector<std::string> body;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    while (!l.empty() && l.back() == ' ') l.pop_back();
    if (l.rfind("PEN", 0) == 0 || l.find("Total") != std::string::npos || l.rfind("Document No.", 0) == 0 ||
        l.rfind("Remark", 0) == 0)
      body.push_back(l);
  }
  // Each line costed at the average of 4.00.
  const std::vector<std::string> expected = {
      "Document No. OU0000001    Date 05/03/26 Dept.",
      "Remark Office use",
      "PEN                  01   Blue pen                                   3.0000 PC           12.00",
      "PEN                  01   Blue pen                                   2.0000 PC            8.00",
      "                                                                           Total         20.00"};
  EXPECT_EQ(body, expected);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// A line's posting killed at any write: the next opening puts back the
// line, the cards, the voucher and the header.
TEST_F(SttrnPostTest, KilledLinePostingIsPutBack) {
  addItem("A", "AVS", {{"STNPR", "4"}});
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 100), 0);
  document("OU0000001", '6', "20260305");
  ASSERT_EQ(line("A", 3), 1);
  CloseAllTables(&db);
  expectKilledWritesPutBack({[&] { return state(); },
                             [&] {
                               reopen();
                               onDocument("OU0000001", '6');
                               return line("A", 2) == 1 ? 0 : -1;
                             }},
                            2);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Every shipped form of the four kinds (form 1 and its narrow, extended and
// narrow extended variants), printed over a document of its kind in both
// languages, gives its expected file (QV_STOCK_EXPECTED_DUMP=DIR writes
// them there); the prints write nothing into the tables.
TEST_F(SttrnPostTest, EveryShippedFormPrintsItsExpectedFile) {
  // A transfer moves value only where cost is kept by location; there its
  // form shows what the goods cost.
  CloseAllTables(&db);
  {
    Writer w;
    DATA4* info = w.open(data() + "/ISINFO.DBF");
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(d4go(info, 1), 0);
    f4assign(d4field(info, "LOC_COST"), "Y");
    ASSERT_EQ(d4write(info, 1, 0), 0);
  }
  ASSERT_EQ(OpenCompanyData(&db), 0);
  reopen();
  ASSERT_TRUE(Company().costByLocation);
  addItem("PEN", "AVS", {{"STNPR", "4"}}, {"01", "02"});
  ASSERT_EQ(addLine("PEN", "RR1", "20260301", '0', 20, 80), 0);
  document("OU0000001", '6', "20260305");
  f4assign(GetFldSTTRN(db)->remark, "Office use");
  ASSERT_EQ(line("PEN", 3, 0, {{"STKDES", "Blue pen"}}), 1);
  ASSERT_EQ(line("PEN", 2, 0, {{"STKDES", "Blue pen"}}), 1);
  ASSERT_EQ(EndStockDocumentLines(p), 1);
  document("JU0000001", '8', "20260306");
  ASSERT_EQ(line("PEN", -1, 0, {{"STKDES", "Blue pen"}}), 1);
  ASSERT_EQ(EndStockDocumentLines(p), 1);
  document("RL0000001", '4', "20260307", "02");
  ASSERT_EQ(line("PEN", 4, 0, {{"PEOPLE", "02"}, {"STKDES", "Blue pen"}}), 1);
  ASSERT_EQ(EndStockDocumentLines(p), 1);
  document("CA0000001", '5', "20260308");
  ASSERT_EQ(line("PEN", 0.0001, 15, {{"STKDES", "Blue pen"}, {"REFKEY", "RR1         001"}}), 1);
  ASSERT_EQ(EndStockDocumentLines(p), 1);
  // Approved once and printed twice.
  DATA4* docs = db.STTRN_data;
  for (int rc = d4top(docs); rc == 0 && !d4eof(docs); rc = d4skip(docs, 1)) {
    f4assign(GetFldSTTRN(db)->approve, "20260309");
    f4assign(GetFldSTTRN(db)->authid, "ADMIN");
    f4assignDouble(GetFldSTTRN(db)->prncnt, 2);
    d4write(docs, d4recNo(docs), 0);
  }
  d4unlock(docs);
  CloseAllTables(&db);
  const std::string before = ReadWhole(data() + "/STTRN.DBF") + ReadWhole(data() + "/STCRD.DBF");
  reopen();
  const unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const char* dump = std::getenv("QV_STOCK_EXPECTED_DUMP");
  struct Form {
    const char* name;
    const char* type;
  };
  const Form forms[] = {{"STTRN4.RL", "RL"},  {"STTRN4.RN", "RL"},  {"STTRN5.RL", "CA"},  {"STTRN5.RN", "CA"},
                        {"STTRN6.RL", "OU"},  {"STTRN6.RN", "OU"},  {"STTRN6.RLX", "OU"}, {"STTRN6.RNX", "OU"},
                        {"STTRN8.RL", "JU"},  {"STTRN8.RN", "JU"},  {"STTRN8.RLX", "JU"}, {"STTRN8.RNX", "JU"}};
  for (const char* language : {"ENG", "THAI"})
    for (const Form& f : forms) {
      std::string file = std::string(f.name) + "." + language + ".txt";
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      SCOPED_TRACE(file);
      SetReportPathVariables(data(), program + "/SECURE");
      CRwtReport report(&db, rights, nullptr, nullptr);
      const std::string out = data() + "/OUT.TXT";
      std::filesystem::remove(out);
      ASSERT_EQ(report.LoadTemplate((std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/" + f.name).c_str(),
                                    ReportPathVariables()),
                0);
      // The document's own, as printing the document shown does.
      const std::string key = PadText(std::string(f.type) + "0000001", 12);
      report.SetRange(0, 0, 0, key.c_str(), key.c_str(), 0);
      report.ForceOutputFile(out, 0);
      EXPECT_EQ(report.Run(), 0);
      SetReportPathVariables("", "");
      const std::string text = ReadWhole(out);
      EXPECT_NE(text.find(std::string(f.type) + "0000001"), std::string::npos);
      // Four pens at the average of 4.00 leave for the other location.
      if (std::string(f.type) == "RL") EXPECT_NE(text.find("16.00"), std::string::npos) << text;
      if (dump != nullptr) std::ofstream(std::string(dump) + "/" + file, std::ios::binary) << text;
      EXPECT_EQ(text, ReadWhole(std::string(QV_SOURCE_DIR) + "/tests/stock/expected/" + file));
    }
  CloseAllTables(&db);
  EXPECT_EQ(ReadWhole(data() + "/STTRN.DBF") + ReadWhole(data() + "/STCRD.DBF"), before);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// A two-step transfer's confirmation is one write of its header: refused
// by the write scope it leaves the document unconfirmed and every balance
// as it was; the next confirmation goes through.
TEST_F(SttrnPostTest, AFailedConfirmationIsPutBack) {
  addItem("T", "AVS", {{"STNPR", "2"}}, {"01", "02"});
  ASSERT_EQ(addLine("T", "RR1", "20260301", '0', 10, 70), 0);
  document("RL0000001", '4', "20260305", "02");
  p.twoStep = true;
  ASSERT_EQ(line("T", 4, 0, {{"PEOPLE", "02"}}), 1);
  ASSERT_EQ(EndStockDocumentLines(p), 1);
  const std::string before = state();
  SetWriteScopeTestHook([](int, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange ? -1 : 0; });
  EXPECT_EQ(ConfirmTransferReceipt(p), 0);
  SetWriteScopeTestHook(nullptr);
  reopen();
  onDocument("RL0000001", '4');
  p.twoStep = true;
  EXPECT_EQ(state(), before);
  EXPECT_EQ(docField("RL0000001", "POSOPR"), "4");
  ASSERT_EQ(ConfirmTransferReceipt(p), 1);
  EXPECT_EQ(docField("RL0000001", "POSOPR"), "1");
  EXPECT_NEAR(locField("T", "01", "LOCBAL"), 6, 1e-9);
  EXPECT_NEAR(locField("T", "02", "LOCBAL"), 4, 1e-9);
}

}  // namespace
}  // namespace qvtest
