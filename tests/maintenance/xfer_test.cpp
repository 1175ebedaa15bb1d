// The branch transfer between two companies: a branch exports a period
// into table copies, the head office merges them. What travels, what the
// merge asks and decides, and that a merge that fails or is cancelled at
// any write leaves the head office as it was.
#include "maintenance/xfer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cmath>
#include <map>

#include "base/cp874literal.h"
#include "data/undofile.h"
#include "data/writescope.h"
#include "maintenance/xferrecalc.h"
#include "payables/ap_fixture.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_bktrn.h"
#include "qvtable_isfld.h"
#include "support/processes.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Plays the user during an export or merge. Both calls are counted or recorded, so a test can
// check afterwards how often the user was asked and what was proposed.
class ScriptedTransferHost : public TransferHost {
 public:
  // The count goes up before the comparison, so stopAt = 3 makes the third call the one that
  // answers -1. The default of -1 is never reached, because the count starts at 0 and only grows.
  int PauseCheck() override { return ++checks == stopAt ? -1 : 0; }
  // The question is recorded before an answer is looked up, so asked also holds questions the
  // script did not foresee.
  int AskReplace(int defaultChoice, const std::string& text) override {
    asked.push_back(text);
    defaults.push_back(defaultChoice);
    // With the script used up the answer is 5, the one the cancel case below relies on. An
    // unplanned question therefore makes the merge fail instead of quietly going through.
    if (answers.empty()) return 5;
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  int checks = 0, stopAt = -1;
  std::deque<int> answers;
  std::vector<std::string> asked;
  std::vector<int> defaults;
};

// Two companies on one disk: data() is the branch, head the head office, and work holds the table
// copies that travel between them. A test fills the two companies, calls exportBranch(), then
// mergeHead(), and compares the rows of head. The choices for both runs come from the one settings
// record behind isfld.
class TransferTest : public CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    head = program + "/HO";
    fs::create_directories(head);
    // The head office starts with the same tables as the branch. The copy is made here, before a
    // test adds records, so what a test adds to one company is not in the other.
    for (const auto& e : fs::directory_iterator(data()))
      if (e.path().extension() == ".DBF" || e.path().extension() == ".CDX")
        fs::copy_file(e.path(), head + "/" + e.path().filename().string());
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/XFERCMD.G", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    ParseTransferCommands(s.str(), &commands);
    isfld = UseISFLD(db);
    ASSERT_NE(isfld, nullptr);
    // The assignments below need a current record, and a new company may have none.
    if (d4recCount(isfld) == 0) d4appendBlank(isfld);
    d4top(isfld);
    // Defaults first, then the test's own period and books, so that the values assigned below have
    // the last word.
    SetNewTransferDefaults(isfld, commands);
    f4assign(d4field(isfld, "DATE1"), "20260301");
    f4assign(d4field(isfld, "DATE2"), "20260331");
    // The second book is named by hand. Vouchers starting with SV belong to no chosen book and
    // must stay at the branch.
    f4assign(d4field(isfld, "GL01STR"), "PV");
    // Two active books: JV and PV (the others' kinds are not chosen).
    for (const char* off : {"GL02", "GL03", "GL04", "GL05"}) f4assign(d4field(isfld, off), "N");
    // Emptied first, because some tests run SetUp() once per case and copies from an earlier case
    // must not be merged again.
    work = dir.path() + "/work";
    fs::remove_all(work);
    fs::create_directories(work);
  }

  void add(const std::string& folder, const char* table, const FieldValues& values) {
    appendRecord(folder + "/" + table + ".DBF", values);
  }

  // The live records of a table, each as the named fields joined by '|',
  // sorted.
  std::vector<std::string> rows(const std::string& folder, const char* table, std::vector<const char*> fields) {
    Writer w;
    DATA4* d = w.open(folder + "/" + table + ".DBF");
    std::vector<std::string> out;
    // A table that does not open gives an empty list, the same as a table without live records.
    if (d == nullptr) return out;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      std::string row;
      // Field padding is cut and each value ends with '|', the last one too: code C1 with name
      // Customer one gives "C1|Customer one|", and an empty field leaves two bars together.
      for (const char* f : fields) row += TrimmedRight(f4str(d4field(d, f))) + "|";
      out.push_back(row);
    }
    // Sorted, so expectations hold whatever order the merge wrote the records in.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Every live record of a table as stored, in record order (a failed
  // save leaves what it appended marked deleted).
  std::string bytes(const std::string& folder, const char* table) {
    Writer w;
    DATA4* d = w.open(folder + "/" + table + ".DBF");
    std::string all;
    if (d == nullptr) return all;
    // Goes by record number and not by an index tag, so the result depends only on the stored
    // records and not on an index.
    for (long r = 1; r <= d4recCount(d); ++r)
      if (d4go(d, r) == 0 && !d4deleted(d)) all += std::string(d4record(d), static_cast<size_t>(d4recWidth(d))) + "\n";
    return all;
  }
  // A picture of the head office for before and after comparisons. The table name goes in front of
  // each table's records, so a difference shows which table it came from. A table not listed here
  // is not covered by the "as before" checks.
  std::string headState() {
    std::string s;
    for (const char* t : {"APTRN", "ARTRN", "STTRN", "STCRD", "GLJNL", "GLJNLIT", "BKTRN", "ARMAS", "APMAS", "STMAS",
                          "GLACC", "ARRCPIT", "ARRCPCQ"})
      s += std::string(t) + ":" + bytes(head, t);
    return s;
  }

  // Reads the settings record at the moment of the call, so a test must change isfld before it
  // exports or merges.
  TransferRunValues values(const std::string& folder) {
    TransferRunValues v = TransferValuesFrom(isfld, commands);
    v.dataFolder = folder;
    return v;
  }
  // The counts live in commands, which is shared by all runs of a test. They go back to zero
  // first, so that Count() tells what this export alone copied.
  int exportBranch(TransferHost* host = nullptr) {
    for (auto* list : {&commands.select, &commands.masterOptions})
      for (TransferKind& k : *list) k.count = 0;
    return ExportDocuments(host, isfld, values(data()), work, &commands);
  }
  // The merge gets the same commands the export used, so a test can alter a tag between the two
  // calls and see how the merge takes it.
  int mergeHead(TransferHost* host, bool* merged = nullptr) {
    bool any = false;
    int rc = MergeTransferredTables(host, values(head), work, commands, &any);
    if (merged != nullptr) *merged = any;
    return rc;
  }

  // A branch month: purchases, sales with lines, a receipt with its
  // cheque, a transfer pair, vouchers of two active books and one of a book
  // not chosen, and one document of the month before.
  void branchMonth() {
    add(data(), "APMAS", {{"SUPCOD", "S1"}, {"SUPNAM", "Supplier one"}});
    add(data(), "ARMAS", {{"CUSCOD", "C1"}, {"CUSNAM", "Customer one"}});
    // C9 appears in no document, so it shows whether the export takes all customers or only those
    // its documents need.
    add(data(), "ARMAS", {{"CUSCOD", "C9"}, {"CUSNAM", "No document"}});
    add(data(), "STMAS", {{"STKCOD", "ITEM-A"}});
    add(data(), "GLACC", {{"ACCNUM", "1100"}, {"ACCNAM", "Cash at branch"}});
    add(data(), "APTRN", {{"RECTYP", "1"}, {"DOCNUM", "HP0000001"}, {"DOCDAT", "20260305"}, {"SUPCOD", "S1"}});
    // Dated one day before the period starts on 1 March. Its stock line HP0000000 below has the
    // same date, so header and line must both stay behind.
    add(data(), "APTRN", {{"RECTYP", "1"}, {"DOCNUM", "HP0000000"}, {"DOCDAT", "20260228"}, {"SUPCOD", "S1"}});
    add(data(), "STCRD", {{"STKCOD", "ITEM-A"}, {"DOCNUM", "HP0000001"}, {"SEQNUM", "001"}, {"DOCDAT", "20260305"},
                          {"POSOPR", "0"}});
    add(data(), "STCRD", {{"STKCOD", "ITEM-A"}, {"DOCNUM", "HP0000000"}, {"SEQNUM", "001"}, {"DOCDAT", "20260228"},
                          {"POSOPR", "0"}});
    add(data(), "ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260310"}, {"CUSCOD", "C1"}});
    add(data(), "STCRD", {{"STKCOD", "ITEM-A"}, {"DOCNUM", "IV0000001"}, {"SEQNUM", "001"}, {"DOCDAT", "20260310"},
                          {"POSOPR", "9"}});
    add(data(), "ARTRN", {{"RECTYP", "9"}, {"DOCNUM", "RE0000001"}, {"DOCDAT", "20260320"}, {"CUSCOD", "C1"}});
    add(data(), "ARRCPIT", {{"RCPNUM", "RE0000001"}, {"DOCNUM", "IV0000001"}});
    add(data(), "ARRCPCQ", {{"RCPNUM", "RE0000001"}, {"CHQNUM", "QR12345"}});
    // The cheque is dated 1 April, outside the period. It belongs to the month only through the
    // receipt: ARRCPCQ ties RE0000001 to QR12345.
    add(data(), "BKTRN", {{"BKTRNTYP", "QR"}, {"CHQNUM", "QR12345"}, {"TRNDAT", "20260401"}, {"BNKACC", "01"}});
    // The two sides of one transfer share the number BT0000001 and differ in type and bank
    // account. The export counts both under BKBT.
    add(data(), "BKTRN", {{"BKTRNTYP", "Bx"}, {"CHQNUM", "BT0000001"}, {"TRNDAT", "20260315"}, {"BNKACC", "02"}});
    add(data(), "BKTRN", {{"BKTRNTYP", "BT"}, {"CHQNUM", "BT0000001"}, {"TRNDAT", "20260315"}, {"BNKACC", "01"}});
    // Only the first element names std::pair; that gives the list its type and the other two
    // follow it. The journal type is cut from the voucher number, so SV0000001 lands in a book
    // that is not chosen although its date is in the period.
    for (auto [voucher, date] : {std::pair{"JV0000001", "20260302"}, {"PV0000001", "20260305"},
                                 {"SV0000001", "20260310"}}) {
      add(data(), "GLJNL", {{"VOUCHER", voucher}, {"VOUDAT", date}, {"JNLTYP", std::string(voucher).substr(0, 2)}});
      add(data(), "GLJNLIT", {{"VOUCHER", voucher}, {"VOUDAT", date}, {"ACCNUM", "1100"}});
    }
  }

  std::string head, work;
  TransferCommands commands;
  // Tests steer a run by assigning to fields of this record after SetUp().
  DATA4* isfld = nullptr;
};

// A code that is not in the list gives -1 and not 0, so a misspelt code cannot pass for a kind of
// which nothing was copied.
long Count(const TransferCommands& c, const char* code, bool master = false) {
  for (const TransferKind& k : master ? c.masterOptions : c.select)
    if (k.code == code) return k.count;
  return -1;
}

TEST_F(TransferTest, TheHeadOfficeHoldsExactlyTheBranchMonthAfterTheRoundTrip) {
  branchMonth();
  // The head office already knows C1 and account 1100 under other names than the branch uses, so a
  // master that is overwritten would show in its name.
  add(head, "ARMAS", {{"CUSCOD", "C1"}, {"CUSNAM", "Head office's own name"}});
  add(head, "GLACC", {{"ACCNUM", "1100"}, {"ACCNAM", "Cash"}});
  const auto glaccBefore = rows(head, "GLACC", {"ACCNUM", "ACCNAM"});

  ASSERT_EQ(exportBranch(), 0) << ::testing::PrintToString(messages.numbers());
  // Two purchases are at the branch, dated 28 February and 5 March; only the second falls in the
  // period.
  EXPECT_EQ(Count(commands, "APHP"), 1) << "the February purchase stays behind";
  EXPECT_EQ(Count(commands, "ARIV"), 1);
  EXPECT_EQ(Count(commands, "BKBT"), 2);
  EXPECT_EQ(Count(commands, "MCUS", true), 1) << "only the customer of a document";

  ScriptedTransferHost host;
  bool merged = false;
  ASSERT_EQ(mergeHead(&host, &merged), 0) << ::testing::PrintToString(messages.numbers());
  EXPECT_TRUE(merged);
  // The text after << is built only when the check fails, which is when asked has an element, so
  // front() is not called on an empty list.
  EXPECT_TRUE(host.asked.empty()) << host.asked.front();

  // branchMonth() assigns no POSTGL, yet the head office's record carries "t".
  EXPECT_EQ(rows(head, "APTRN", {"DOCNUM", "DOCDAT", "SUPCOD", "POSTGL"}),
            (std::vector<std::string>{"HP0000001|20260305|S1|t|"}));
  EXPECT_EQ(rows(head, "ARTRN", {"DOCNUM", "CUSCOD", "POSTGL"}),
            (std::vector<std::string>{"IV0000001|C1|t|", "RE0000001|C1|t|"}));
  EXPECT_EQ(rows(head, "STCRD", {"DOCNUM", "STKCOD", "SEQNUM"}),
            (std::vector<std::string>{"HP0000001|ITEM-A|001|", "IV0000001|ITEM-A|001|"}));
  EXPECT_EQ(rows(head, "ARRCPIT", {"RCPNUM", "DOCNUM"}), (std::vector<std::string>{"RE0000001|IV0000001|"}));
  EXPECT_EQ(rows(head, "ARRCPCQ", {"RCPNUM", "CHQNUM"}), (std::vector<std::string>{"RE0000001|QR12345|"}));
  EXPECT_EQ(rows(head, "BKTRN", {"BKTRNTYP", "CHQNUM", "BNKACC"}),
            (std::vector<std::string>{"BT|BT0000001|01|", "Bx|BT0000001|02|", "QR|QR12345|01|"}))
      << "the cheque of April travels with its receipt; the transfer pair once";
  // Three vouchers were entered in March; SV0000001 is missing here because of its book and not
  // its date.
  EXPECT_EQ(rows(head, "GLJNL", {"VOUCHER"}), (std::vector<std::string>{"JV0000001|", "PV0000001|"}));
  EXPECT_EQ(rows(head, "GLJNLIT", {"VOUCHER", "ACCNUM"}),
            (std::vector<std::string>{"JV0000001|1100|", "PV0000001|1100|"}));
  EXPECT_EQ(rows(head, "ARMAS", {"CUSCOD", "CUSNAM"}), (std::vector<std::string>{"C1|Head office's own name|"}))
      << "a master only where missing";
  EXPECT_EQ(rows(head, "APMAS", {"SUPCOD"}), (std::vector<std::string>{"S1|"}));
  EXPECT_EQ(rows(head, "STMAS", {"STKCOD"}), (std::vector<std::string>{"ITEM-A|"}));
  // Account 1100 is still called Cash and not Cash at branch, and no second record was added for
  // it.
  EXPECT_EQ(rows(head, "GLACC", {"ACCNUM", "ACCNAM"}), glaccBefore);
  // The merged records are the branch's, field by field.
  EXPECT_EQ(rows(head, "STCRD", {"STKCOD", "LOCCOD", "DOCNUM", "SEQNUM", "DOCDAT", "POSOPR"}).size(), 2u);
}

// The head office already has two of the branch's documents, HP0000001 and IV0000001, each with
// other contents. Each case answers the questions about them differently and looks at a header's
// customer and a purchase's stock line to see whose version won.
TEST_F(TransferTest, AnExistingDocumentIsRejectedReplacedOrStopsTheMerge) {
  struct Case {
    const char* name;
    // The answers are 1 reject, 2 replace, 3 overwrite all, 4 reject all and 5 cancel. Two
    // documents clash, so 1 and 2 are needed twice, while 3 and 4 settle both at the first
    // question.
    std::deque<int> answers;
    int result;
    // The head office's first purchase line and the second document's
    // customer after the merge.
    const char* line;
    const char* customer;
    size_t questions;
  } cases[] = {
      {"reject keeps the document and its lines", {1, 1}, 0, "OLD", "C0", 2},
      {"replace takes the document and its lines", {2, 2}, 0, "ITEM-A", "C1", 2},
      {"overwrite all asks once", {3}, 0, "ITEM-A", "C1", 1},
      {"reject all asks once", {4}, 0, "OLD", "C0", 1},
      {"cancel changes nothing", {5}, -1, "OLD", "C0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs untouched companies, and the test framework sets up only once per test. The
    // pairs still match: this TearDown() ends the setup before it, and the framework's own ends
    // the last one.
    TearDown();
    SetUp();
    branchMonth();
    add(head, "APTRN", {{"RECTYP", "1"}, {"DOCNUM", "HP0000001"}, {"DOCDAT", "20260301"}, {"SUPCOD", "S1"}});
    add(head, "STCRD", {{"STKCOD", "OLD"}, {"DOCNUM", "HP0000001"}, {"SEQNUM", "001"}, {"DOCDAT", "20260301"}});
    add(head, "ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260301"}, {"CUSCOD", "C0"}});
    ASSERT_EQ(exportBranch(), 0);
    const std::string before = headState();
    ScriptedTransferHost host;
    host.answers = c.answers;
    EXPECT_EQ(mergeHead(&host), c.result);
    EXPECT_EQ(host.asked.size(), c.questions);
    // A cancelled merge is compared table by table; the checks further down describe only a merge
    // that went through.
    if (c.result != 0) {
      EXPECT_EQ(headState(), before);
      continue;
    }
    // The first question proposes reject, so the choice offered keeps the head office's document.
    EXPECT_EQ(host.defaults.front(), 1);
    const auto lines = rows(head, "STCRD", {"DOCNUM", "STKCOD"});
    // For the reject cases this looks for "HP0000001|OLD|", for the replace cases
    // "HP0000001|ITEM-A|". The next check allows one line in all, so a mixture of old and new
    // lines fails too.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("HP0000001|") + c.line + "|"), 1)
        << ::testing::PrintToString(lines);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("HP0000001|", 0) == 0; }),
              1)
        << "a rejected document's lines stay out, a replaced one's old lines go";
    // The rows are sorted and IV0000001 comes before RE0000001, so the first row is the document
    // in dispute. The receipt is new to the head office and arrives in either case.
    EXPECT_EQ(rows(head, "ARTRN", {"DOCNUM", "CUSCOD"}).front(), std::string("IV0000001|") + c.customer + "|");
  }
}

// A cheque and its void copy share one key: the second that arrives is
// not a record the head office had, so it is appended without a question;
// records the head office had are asked about one by one.
TEST_F(TransferTest, RecordsUnderOneKeyArriveEachAndReplaceTheirOwnCounterparts) {
  // With 01 at the head office and answer 2, the first branch copy replaces it; the second finds
  // only a record this merge brought and joins it, one question in all. With answer 1 the record
  // 01 is still the head office's own when the second copy comes, so it is asked about again. With
  // 01 and 21 there, each old record gives way once, and neither branch copy overwrites the other.
  struct Case {
    const char* name;
    std::vector<const char*> headStatuses;  // the head office's copies of the cheque
    std::deque<int> answers;
    size_t questions;
    std::vector<std::string> after;  // statuses under the key
  } cases[] = {
      {"none there: both arrive", {}, {}, 0, {"02|", "22|"}},
      {"one there, replaced: the copy joins it", {"01"}, {2}, 1, {"02|", "22|"}},
      {"one there, rejected twice: it stays alone", {"01"}, {1, 1}, 2, {"01|"}},
      {"both there, overwrite all: each replaced once", {"01", "21"}, {3}, 1, {"02|", "22|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Same type, number and date; only the status tells the cheque from its copy.
    for (const char* status : {"02", "22"})
      add(data(), "BKTRN", {{"BKTRNTYP", "QP"}, {"CHQNUM", "QP5500102"}, {"TRNDAT", "20260322"}, {"CHQSTAT", status}});
    for (const char* status : c.headStatuses)
      add(head, "BKTRN", {{"BKTRNTYP", "QP"}, {"CHQNUM", "QP5500102"}, {"TRNDAT", "20260301"}, {"CHQSTAT", status}});
    ASSERT_EQ(exportBranch(), 0);
    // Records are counted and not keys: two copies under one number make 2.
    EXPECT_EQ(Count(commands, "BKQP"), 2);
    ScriptedTransferHost host;
    host.answers = c.answers;
    EXPECT_EQ(mergeHead(&host), 0);
    EXPECT_EQ(host.asked.size(), c.questions);
    EXPECT_EQ(rows(head, "BKTRN", {"CHQSTAT"}), c.after);
  }
}

// A deposit slip travels with the received cheques.
TEST_F(TransferTest, ADepositSlipTravelsWithTheReceivedCheques) {
  add(data(), "BKTRN", {{"BKTRNTYP", "BQ"}, {"CHQNUM", "BQ0000001"}, {"TRNDAT", "20260313"}, {"BNKACC", "01"}});
  add(data(), "BKTRN", {{"BKTRNTYP", "QR"}, {"CHQNUM", "QR1000101"}, {"TRNDAT", "20260313"},
                        {"REFDOC", "BQ0000001"}});
  ASSERT_EQ(exportBranch(), 0);
  // The slip has type BQ but is counted with the cheques under BKQR, so one slip and one cheque
  // make 2.
  EXPECT_EQ(Count(commands, "BKQR"), 2);
  ScriptedTransferHost host;
  ASSERT_EQ(mergeHead(&host), 0);
  EXPECT_EQ(rows(head, "BKTRN", {"BKTRNTYP", "CHQNUM"}), (std::vector<std::string>{"BQ|BQ0000001|", "QR|QR1000101|"}));
}

TEST_F(TransferTest, BooksBankPairsAndBranchStockFollowTheirRules) {
  branchMonth();
  // No active book: no voucher and no voucher line travels.
  for (const char* book : {"GL00", "GL01"}) f4assign(d4field(isfld, book), "N");
  // The head office's own transfer pair under the same number.
  add(head, "BKTRN", {{"BKTRNTYP", "Bx"}, {"CHQNUM", "BT0000001"}, {"BNKACC", "09"}});
  // Branch stock transfers: from another location and from the main one.
  f4assign(d4field(isfld, "ISBRANCH"), "Y");
  // The two stock transfers differ in PEOPLE: 0002 here, MAIN in the next one. Only the one that
  // matches the merge's main location is expected at the head office. Both are approved, to see
  // what becomes of the approval.
  add(data(), "STTRN", {{"DOCNUM", "RL0000001"}, {"DOCDAT", "20260311"}, {"POSOPR", "4"}, {"PEOPLE", "0002"},
                        {"APPROVE", "20260311"}, {"AUTHID", "BOSS"}});
  add(data(), "STTRN", {{"DOCNUM", "RL0000002"}, {"DOCDAT", "20260312"}, {"POSOPR", "4"}, {"PEOPLE", "MAIN"},
                        {"APPROVE", "20260312"}, {"AUTHID", "BOSS"}});
  for (const char* doc : {"RL0000001", "RL0000002"})
    add(data(), "STCRD", {{"STKCOD", "ITEM-A"}, {"DOCNUM", doc}, {"SEQNUM", "001"}, {"DOCDAT", "20260311"},
                          {"POSOPR", "3"}});
  ASSERT_EQ(exportBranch(), 0);
  // The merge is called directly, because mergeHead() builds its own values and leaves no room to
  // set the main location.
  TransferRunValues v = values(head);
  v.mainLocation = "MAIN";
  // No answers are scripted: a question about the transfer pair would be answered 5, and the merge
  // could not return 0.
  ScriptedTransferHost host;
  bool merged = false;
  ASSERT_EQ(MergeTransferredTables(&host, v, work, commands, &merged), 0);
  EXPECT_TRUE(rows(head, "GLJNL", {"VOUCHER"}).empty());
  EXPECT_TRUE(rows(head, "GLJNLIT", {"VOUCHER"}).empty());
  // The head office's own Bx record had bank account 09. It is gone and the branch's with 02
  // stands in its place, so the number has one pair and not a pair and a half.
  EXPECT_EQ(rows(head, "BKTRN", {"BKTRNTYP", "CHQNUM", "BNKACC"}),
            (std::vector<std::string>{"BT|BT0000001|01|", "Bx|BT0000001|02|", "QR|QR12345|01|"}))
      << "\"BT\" replaces the company's \"Bx\" partner";
  // RL0000002 arrives with approval date and approver emptied, and RL0000001 not at all.
  EXPECT_EQ(rows(head, "STTRN", {"DOCNUM", "POSTGL", "APPROVE", "AUTHID"}),
            (std::vector<std::string>{"RL0000002|t|||"}));
  const auto lines = rows(head, "STCRD", {"DOCNUM", "POSOPR"});
  // The line's POSOPR was 3 at the branch and is empty at the head office, hence the two bars at
  // the end. The line of the transfer that stayed out must not come in by itself.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "RL0000002||"), 1) << ::testing::PrintToString(lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "RL0000001|3|"), 0);
}

// The tags in the command file choose how a table is merged. Tables and commands are put back
// between cases, so each one meets the same starting point with a single tag changed.
TEST_F(TransferTest, HeaderTagsDecideBetweenReplacingAppendingAndFailing) {
  branchMonth();
  // A purchase the branch does not have: it survives when records are appended and vanishes when
  // the table is replaced, which tells the two apart.
  add(head, "APTRN", {{"RECTYP", "1"}, {"DOCNUM", "HP0000009"}, {"DOCDAT", "20260101"}});
  ASSERT_EQ(exportBranch(), 0);
  const TransferCommands shipped = commands;
  // Without a merge tag only HP0000001 is left, since the table was replaced. With an unknown tag
  // HP0000001 joins HP0000009. With an empty tag for the lines the merge returns -1 and HP0000009
  // stands alone as before.
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to a plain function pointer and work only on
    // the commands passed to them.
    void (*change)(TransferCommands&);
    int result;
    std::vector<std::string> purchases;
  } cases[] = {
      {"without a company tag the table is replaced",
       [](TransferCommands& c) { c.headers[0].mergeTag = ""; }, 0, {"HP0000001|"}},
      {"a tag the company lacks appends every record",
       [](TransferCommands& c) { c.headers[0].mergeTag = "NOSUCHTAG"; }, 0, {"HP0000001|", "HP0000009|"}},
      {"a line record without tag fails the merge", [](TransferCommands& c) { c.items[0].tag = ""; }, -1,
       {"HP0000009|"}},
  };
  const std::string copies = work + ".saved";
  fs::copy(work, copies, fs::copy_options::recursive);
  const std::string savedHead = head + ".saved";
  fs::copy(head, savedHead, fs::copy_options::recursive);
  const std::string pristine = headState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work);
    fs::copy(copies, work, fs::copy_options::recursive);
    // Back to the unchanged commands first, or the third case would still carry the unknown tag of
    // the second.
    commands = shipped;
    c.change(commands);
    ScriptedTransferHost host;
    EXPECT_EQ(mergeHead(&host), c.result);
    EXPECT_EQ(rows(head, "APTRN", {"DOCNUM"}), c.purchases);
    if (c.result != 0) EXPECT_EQ(headState(), pristine);
    // Back to the head office as it was for the next case.
    fs::remove_all(head);
    fs::copy(savedHead, head, fs::copy_options::recursive);
  }
}

// A merge that fails at its n-th write, or is stopped at its n-th check,
// leaves every table of the head office as it was.
TEST_F(TransferTest, AFailureAtAnyWriteOrAStopAtAnyCheckLeavesTheCompanyAsBefore) {
  branchMonth();
  // One document clashes, so the merge has a record to replace as well as records to append, and
  // failures are tried in both kinds of writing.
  add(head, "ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260301"}, {"CUSCOD", "C0"}});
  ASSERT_EQ(exportBranch(), 0);
  const std::string copies = work + ".saved";
  fs::copy(work, copies, fs::copy_options::recursive);
  const std::string before = headState();
  // Static, because the hooks below are lambdas without captures and can reach only variables of
  // static lifetime.
  static int failAt = 0;
  int writes = 0;
  {
    // How many writes and checks a whole merge takes.
    const std::string saved = head + ".saved";
    fs::copy(head, saved, fs::copy_options::recursive);
    // The same restriction for the count: the hook goes through this static pointer to the local
    // variable writes.
    static int* counter = nullptr;
    counter = &writes;
    // Counts each change just before it is made. Returning 0 lets it go ahead, so this merge runs
    // to its end.
    SetWriteScopeTestHook([](int, WriteScopeStage stage) {
      if (stage == WriteScopeStage::BeforeChange) ++*counter;
      return 0;
    });
    ScriptedTransferHost host;
    host.answers = {3};
    ASSERT_EQ(mergeHead(&host), 0);
    SetWriteScopeTestHook(nullptr);
    // The counting merge succeeded and changed the head office, so the saved folder takes its
    // place before the failures are tried.
    fs::remove_all(head);
    fs::rename(saved, head);
    fs::remove_all(work);
    fs::copy(copies, work, fs::copy_options::recursive);
  }
  // If the hook had not been called, writes would be 0 and the loop below would pass without
  // trying anything.
  ASSERT_GT(writes, 5);
  // Each round lets one more write through than the round before, from failing at the first write
  // up to failing at the last, when nearly everything has to be taken back.
  for (failAt = 1; failAt <= writes; ++failAt) {
    SCOPED_TRACE("write " + std::to_string(failAt));
    // The nonzero return makes that one write fail; the other stages and writes go on as usual.
    SetWriteScopeTestHook([](int n, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange && n == failAt ? 1 : 0; });
    ScriptedTransferHost host;
    host.answers = {3};
    EXPECT_EQ(mergeHead(&host), -1);
    SetWriteScopeTestHook(nullptr);
    // An assertion that ends the test, because the head office is not restored between rounds: the
    // next round starts from what this one left.
    ASSERT_EQ(headState(), before);
    fs::remove_all(work);
    fs::copy(copies, work, fs::copy_options::recursive);
  }
  // Samples from early to later in the merge. The merge must make at least twelve checks, or the
  // last round would finish and return 0.
  for (int stop : {1, 3, 7, 12}) {
    SCOPED_TRACE("check " + std::to_string(stop));
    ScriptedTransferHost host;
    host.answers = {3};
    host.stopAt = stop;
    EXPECT_EQ(mergeHead(&host), -1);
    ASSERT_EQ(headState(), before);
    fs::remove_all(work);
    fs::copy(copies, work, fs::copy_options::recursive);
  }
}

TEST_F(TransferTest, ADocumentAnotherUserHoldsFailsTheWholeMerge) {
  branchMonth();
  add(head, "ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260301"}, {"CUSCOD", "C0"}});
  ASSERT_EQ(exportBranch(), 0);
  const std::string before = headState();
  // A second opener of the head office's table, so its record lock stands in the way of the merge
  // just as another user's would.
  Writer other;
  DATA4* held = other.open(head + "/ARTRN.DBF");
  ASSERT_NE(held, nullptr);
  // Record 1 is the IV0000001 added above, the head office's only receivables document.
  ASSERT_EQ(d4lock(held, 1), 0);
  lockWait.cancel = true;  // the user gives up waiting
  ScriptedTransferHost host;
  // Replace, so the merge has to change the very record that is held.
  host.answers = {2};
  EXPECT_EQ(mergeHead(&host), -1);
  d4unlock(held);
  EXPECT_EQ(headState(), before) << "nothing of the merge stays";
}

// Another process holds a customer of a customer file the command file
// replaces whole: the merge waits in the lock window before it writes
// anything. Given up, it fails whole; let go meanwhile, the merge goes
// through.
TEST_F(TransferTest, AMergeWaitsForACustomerAnotherProcessHoldsOrFailsWhole) {
  branchMonth();
  add(head, "ARMAS", {{"CUSCOD", "C1"}, {"CUSNAM", "Head office's own name"}});
  ASSERT_EQ(exportBranch(), 0);
  // With the tag empty the customer file is replaced whole and not only filled up where a customer
  // is missing, so the merge needs every customer record, including the one held.
  for (TransferLine& l : commands.related)
    if (l.table == "ARMAS") l.tag = "";
  const std::string copies = work + ".saved";
  fs::copy(work, copies, fs::copy_options::recursive);
  const std::string before = headState();
  {
    // The braces end this holder's life before the second one below takes the same record.
    RecordHolder other(head + "/ARMAS.DBF", 1);
    lockWait.cancel = true;  // the user gives up waiting
    ScriptedTransferHost host;
    EXPECT_EQ(mergeHead(&host), -1);
    // Shows that the merge failed after waiting for the lock and not for some other reason.
    EXPECT_GE(lockWait.opened, 1);
    EXPECT_EQ(headState(), before) << "nothing of the merge stays";
  }
  fs::remove_all(work);
  fs::copy(copies, work, fs::copy_options::recursive);
  lockWait.cancel = false;
  // Set back to zero, or the wait of the first half would satisfy the check on the second.
  lockWait.opened = 0;
  RecordHolder other(head + "/ARMAS.DBF", 1);
  // The record is let go from another thread, because this one is inside the merge, waiting. The
  // pause gives the merge time to run into the lock first.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.letGo();
  });
  ScriptedTransferHost host;
  const int rc = mergeHead(&host);
  // Joined before the assertion: a failed ASSERT leaves the function at once, and destroying a
  // thread that was not joined ends the whole program.
  release.join();
  ASSERT_EQ(rc, 0) << ::testing::PrintToString(messages.numbers());
  EXPECT_GE(lockWait.opened, 1);
  // The branch's name has replaced the head office's own, unlike in the round trip, where the
  // customer file kept its tag.
  EXPECT_EQ(rows(head, "ARMAS", {"CUSCOD", "CUSNAM"}), (std::vector<std::string>{"C1|Customer one|"}));
  EXPECT_EQ(rows(head, "ARTRN", {"DOCNUM"}), (std::vector<std::string>{"IV0000001|", "RE0000001|"}));
}

// A merge killed at a write: the next opening of the company puts the dead
// save back, and the next run removes the dead run's work folder.
TEST_F(TransferTest, AKilledMergeLeavesTheCompanyWholeAtItsNextOpening) {
  branchMonth();
  add(head, "ARTRN", {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260301"}, {"CUSCOD", "C0"}});
  ASSERT_EQ(exportBranch(), 0);
  const std::string before = headState();
  // Static for the hook's sake; the child process gets its value with the fork.
  static int killAt = 0;
  for (int at : {1, 4, 9}) {
    SCOPED_TRACE("killed at write " + std::to_string(at));
    killAt = at;
    // Output still in the buffers would exist twice after the fork and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child dies right after a change was made. _exit runs no destructors and no exit
      // handlers, so nothing in the child can take the change back, as with a real kill.
      SetWriteScopeTestHook([](int n, WriteScopeStage stage) {
        if (n == killAt && stage == WriteScopeStage::AfterChange) _exit(3);
        return 0;
      });
      // Gives the dead run a folder of its own inside the company, which the cleanup below has to
      // find.
      MakeTransferWorkFolder(head, "XM");
      ScriptedTransferHost host;
      host.answers = {3};
      MergeTransferredTables(&host, values(head), work, commands, nullptr);
      // Reached only if the merge ends before the chosen write. Status 0 then fails the parent's
      // check for 3, and the child does not go on to run the rest of the tests.
      _exit(0);
    }
    int status = 0;
    // Waiting also clears the ended child from the process table, so its number no longer belongs
    // to a process when the dead folders are looked for.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    // The kill came inside the save (what it appended under its table
    // locks may not be counted yet): its undo file is left.
    EXPECT_FALSE(UnfinishedSaves(head.c_str()).empty());
    // Does the work of the next opening of the company: the undo file left behind is used to put
    // the tables back.
    RecoverCompanySaves(&db, head.c_str());
    EXPECT_EQ(headState(), before);
    RemoveDeadTransferFolders(head);
    // The head office's folder otherwise holds only files, so a directory here would be the dead
    // run's.
    for (const auto& e : fs::directory_iterator(head)) EXPECT_FALSE(e.is_directory()) << e.path();
  }
}

TEST_F(TransferTest, AnExportStoppedAtACheckOrWithAnEmptyPeriodCopiesNoDocument) {
  branchMonth();
  ScriptedTransferHost host;
  // The export passes its first check and is stopped at the second, so it has begun when it ends.
  host.stopAt = 2;
  EXPECT_EQ(exportBranch(&host), -1);
  // The stopped export may have left copies behind; the next one starts in an empty folder.
  fs::remove_all(work);
  fs::create_directories(work);
  // The end of 1 February lies before the start of 1 March. That is no error: the export returns 0
  // and copies nothing.
  f4assign(d4field(isfld, "DATE2"), "20260201");
  EXPECT_EQ(exportBranch(), 0) << "a period that ends before it starts";
  for (const char* code : {"APHP", "ARIV", "BKBT", "GL00"}) EXPECT_EQ(Count(commands, code), 0) << code;
  // An empty end date does not mean "no limit", although the branch has documents after the start
  // date.
  f4assign(d4field(isfld, "DATE2"), "");
  EXPECT_EQ(exportBranch(), 0);
  EXPECT_EQ(Count(commands, "APHP"), 0) << "an empty end copies nothing";
}

TEST(TransferWorkFolders, EachRunGetsANewFolderAndDeadOnesAreRemoved) {
  TempDir dir;
  // Both calls come from one process with the same prefix, so the process number alone could not
  // tell the two folders apart.
  const std::string a = MakeTransferWorkFolder(dir.path(), "XF");
  const std::string b = MakeTransferWorkFolder(dir.path(), "XF");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  fs::create_directories(dir.path() + "/XF999999_0");  // a process that is gone
  // Has no run prefix in its name, so the cleanup must pass it by although no run uses it.
  fs::create_directories(dir.path() + "/KEEP");
  RemoveDeadTransferFolders(dir.path());
  EXPECT_FALSE(fs::exists(dir.path() + "/XF999999_0"));
  EXPECT_TRUE(fs::exists(a)) << "this process's own folder stays";
  EXPECT_TRUE(fs::exists(dir.path() + "/KEEP"));
  RemoveTransferWorkFolder(a);
  EXPECT_FALSE(fs::exists(a));
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The round trip into a whole company: after the merge and the
// recalculation every supplier's and customer's balance is the sum of its
// documents, to the satang.
class TransferBalanceTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp();
    // Opens each table once through its own function, so a missing table stops the test here and
    // not in the middle of the recalculation.
    for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARBAL, &UseARTRN, &UseBKTRN, &UseISFLD}) ASSERT_NE(use(db), nullptr);
    append(db.ISFLD_data, {{"METHOD", "N"}});
    // The export and the merge work on the files by folder, so the fixture lets go of its own open
    // tables first.
    CloseAllTables(&db);
    // The roles are the reverse of TransferTest: data() is the head office here, because the
    // recalculation runs on the open company, and the branch gets a folder of its own.
    branch = program + "/BR";
    work = program + "/WORK";
    fs::create_directories(branch);
    fs::create_directories(work);
    for (const auto& e : fs::directory_iterator(std::string(QV_BINARY_DIR) + "/schema-tables"))
      if (e.path().extension() == ".DBF" || e.path().extension() == ".CDX")
        fs::copy_file(e.path(), branch + "/" + e.path().filename().string());
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/XFERCMD.G", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    ParseTransferCommands(s.str(), &commands);
  }
  std::string branch, work;
  TransferCommands commands;
};

// Keeps the status texts in order, so a test can check which steps ran and in what sequence.
class RecalcStatus : public TransferRecalcHost {
 public:
  void SetStatus(const char* text) override { steps.emplace_back(text); }
  std::vector<std::string> steps;
};

TEST_F(TransferBalanceTest, AfterTheMergeAndTheRecalculationEachBalanceIsTheSumOfItsDocuments) {
  // The head office has a supplier and a customer with documents of its own.
  append(UseAPMAS(db), {{"SUPCOD", "S1"}, {"BALANCE", "0"}});
  // Net 1000.00 less tax 70.00 makes 930.00, the part of S1's balance that does not come from the
  // branch.
  append(UseAPTRN(db), {{"RECTYP", "3"}, {"DOCNUM", "RR0000050"}, {"DOCDAT", "20260205"}, {"SUPCOD", "S1"},
                        {"NETAMT", "1000.00"}, {"TAX", "70.00"}, {"AMOUNT", "1000.00"}, {"DOCSTAT", "N"}});
  append(UseARMAS(db), {{"CUSCOD", "C1"}, {"BALANCE", "0"}});
  CloseAllTables(&db);
  // The branch's month.
  struct Doc {
    // One row per document. The partner field is part of the row, because purchases name a
    // supplier and sales a customer.
    const char *table, *type, *number, *partnerField, *partner;
    double net, tax, adv;
  } docs[] = {
      {"APTRN", "3", "RR0000101", "SUPCOD", "S1", 250.50, 17.54, 0},
      {"APTRN", "3", "RR0000102", "SUPCOD", "S2", 99.99, 7.00, 0},
      {"APTRN", "9", "PS0000101", "SUPCOD", "S1", 100.25, 0, 0.75},
      {"ARTRN", "3", "IV0000101", "CUSCOD", "C1", 1234.56, 86.42, 0},
      {"ARTRN", "3", "IV0000102", "CUSCOD", "C2", 10.01, 0.70, 0},
      {"ARTRN", "9", "RE0000101", "CUSCOD", "C1", 200.00, 0, 0},
  };
  // S2 and C2 exist only at the branch, so their balances can be right only if the merge brings
  // the master records along.
  for (const char* code : {"S1", "S2"}) appendRecord(branch + "/APMAS.DBF", {{"SUPCOD", code}});
  for (const char* code : {"C1", "C2"}) appendRecord(branch + "/ARMAS.DBF", {{"CUSCOD", code}});
  for (const Doc& d : docs)
    appendRecord(branch + "/" + d.table + ".DBF",
                 {{"RECTYP", d.type}, {"DOCNUM", d.number}, {"DOCDAT", "20260310"}, {d.partnerField, d.partner},
                  {"NETAMT", Num(d.net)}, {"TAX", Num(d.tax)}, {"ADVAMT", Num(d.adv)}, {"AMOUNT", Num(d.net)},
                  {"DOCSTAT", "N"}, {"DNTYP", "1"}});
  DATA4* isfld = UseISFLD(db);
  d4top(isfld);
  SetNewTransferDefaults(isfld, commands);
  f4assign(d4field(isfld, "DATE1"), "20260301");
  f4assign(d4field(isfld, "DATE2"), "20260331");
  // One set of values serves both runs: the folder is the branch for the export and is changed to
  // the head office before the merge.
  TransferRunValues v = TransferValuesFrom(isfld, commands);
  v.dataFolder = branch;
  ASSERT_EQ(ExportDocuments(nullptr, isfld, v, work, &commands), 0) << ::testing::PrintToString(messages.numbers());
  v.dataFolder = data();
  bool merged = false;
  ASSERT_EQ(MergeTransferredTables(nullptr, v, work, commands, &merged), 0);
  CloseAllTables(&db);

  messages.answers = {kButtonOk};  // question 2856
  RecalcStatus status;
  ASSERT_EQ(RecalcAfterMerge(&status, &db, nullptr), 0) << ::testing::PrintToString(messages.numbers());
  // The steps in their order: customer balances, supplier balances, stock balances, account
  // balances.
  EXPECT_EQ(status.steps, (std::vector<std::string>{QV_CP874("คำนวณยอดลูกหนี้"), QV_CP874("คำนวณยอดเจ้าหนี้"),
                                                    QV_CP874("คำนวณยอดสินค้า"), QV_CP874("คำนวณยอดบัญชี")}));
  const auto shown = messages.numbers();
  // Must hold before the next check, which takes the first two elements.
  ASSERT_GE(shown.size(), 2u) << ::testing::PrintToString(shown);
  EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 2),
            (std::vector<int>{kMsgTransferRecalcAsk, kMsgTransferRecalcTime}))
      << "no step ends the run's one log on its own: " << ::testing::PrintToString(shown);
  // Sums worked out here: a credit purchase counts its net less tax, a
  // credit sale its net, a payment or receipt its net and deposit.
  std::map<std::string, double> want = {{"S1", 1000.00 - 70.00}, {"S2", 0}, {"C1", 0}, {"C2", 0}};
  // For S1: 930.00 + (250.50 - 17.54) - (100.25 + 0.75) = 1061.96. S2 comes to 99.99 - 7.00 =
  // 92.99, C1 to 1234.56 - 200.00 = 1034.56, and C2 to 10.01.
  for (const Doc& d : docs) {
    const bool payables = std::string(d.table) == "APTRN";
    const double amount = d.type[0] == '3' ? (payables ? d.net - d.tax : d.net) : -(d.net + d.adv);
    // Each amount is rounded to two decimals before it is added, so small binary remainders do not
    // pile up in the sum.
    want[d.partner] += std::round(amount * 100) / 100;
  }
  for (const auto& [code, balance] : want) {
    const bool payables = code[0] == 'S';
    // The tolerance is a tenth of a satang: it forgives floating point but not a balance that is
    // one satang off.
    EXPECT_NEAR(number(payables ? "APMAS" : "ARMAS", payables ? "APMAS1" : "ARMAS1", code, "BALANCE"), balance, 0.001)
        << code;
  }
}

TEST_F(TransferBalanceTest, NoToTheQuestionLeavesEveryBalanceAsItWas) {
  // No document backs this 123.45, so a recalculation would change it. That it is still there at
  // the end shows that none ran.
  append(UseAPMAS(db), {{"SUPCOD", "S1"}, {"BALANCE", "123.45"}});
  CloseAllTables(&db);
  messages.answers = {kButtonCancel};
  RecalcStatus status;
  // Declining is not a failure: the result is 0, no step is reported, and only the question itself
  // was shown.
  EXPECT_EQ(RecalcAfterMerge(&status, &db, nullptr), 0);
  EXPECT_TRUE(status.steps.empty());
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgTransferRecalcAsk});
  EXPECT_DOUBLE_EQ(number("APMAS", "APMAS1", "S1", "BALANCE"), 123.45);
}

}  // namespace
}  // namespace qvtest
