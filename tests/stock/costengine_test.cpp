// The cost engine on small cards written as a document writes them: count
// lines, quantity adjustments, unit and document checks, items without
// locations, and a second run that changes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/progress.h"
#include "stock/costengine.h"
#include "stock/passstamp.h"
#include "stock/recalcstock.h"
#include "stock/stockio.h"
#include "stock_fixture.h"
#include "qvtable_aptrn.h"
#include "qvtable_artrn.h"
#include "qvtable_isfld.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_sttrn.h"

namespace qvtest {
namespace {

class CostEngineTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
    ASSERT_NE(UseSTTRN(db), nullptr);
    ASSERT_NE(UseAPTRN(db), nullptr);
    ASSERT_NE(UseARTRN(db), nullptr);
  }

  // The documents the lines name.
  void header(const std::string& doc, char kind = ' ') {
    if (doc.rfind("RR", 0) == 0) append(db.APTRN_data, {{"DOCNUM", doc}});
    else if (doc.rfind("IV", 0) == 0) append(db.ARTRN_data, {{"DOCNUM", doc}});
    else append(db.STTRN_data, {{"DOCNUM", doc}, {"POSOPR", std::string(1, kind)}});
  }
  // A line written straight into the card (no pass), as an import leaves it.
  void rawLine(const std::string& item, const std::string& doc, const std::string& date, char code, double qty,
               double amount, FieldValues more = {}) {
    FieldValues v = {{"STKCOD", item}, {"LOCCOD", "01"}, {"DOCNUM", doc}, {"SEQNUM", "001"},
                     {"DOCDAT", date}, {"POSOPR", std::string(1, code)}, {"TRNQTY", Num(qty)},
                     {"TFACTOR", "1"}, {"TQUCOD", "PC"}, {"NETVAL", Num(amount)}, {"XTRNQTY", Num(qty)},
                     {"UNITPR", Num(qty != 0 ? std::fabs(amount / qty) : 0)}};
    for (const auto& [k, x] : more) v[k] = x;
    append(db.STCRD_data, v);
  }
  int run(const std::string& item) {
    SelectSTMAS1(db);
    EXPECT_EQ(d4seek(db.STMAS_data, PadText(item, 20).c_str()), 0);
    return RecalcItemStock(&db, 0);
  }
  std::string lineField(const std::string& doc, const char* name, const std::string& item = "A") {
    Writer w;
    DATA4* d = w.open(data() + "/STCRD.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4str(d4field(d, "DOCNUM"))) == PadText(doc, 12) &&
          std::string(f4str(d4field(d, "STKCOD"))) == PadText(item, 20))
        return f4str(d4field(d, name));
    return "(none)";
  }
  bool logged(int number) { return LogText().find(std::to_string(number) + "\t") != std::string::npos; }
};

// Of two count lines of one location and day only the one with the
// greater document key stays; it becomes the difference between the count
// and the quantity before it, and the issue it turns into is costed.
TEST_F(CostEngineTest, TwoCountLinesOnOneDay) {
  addItem("A", "AVG", {{"STNPR", "4"}});
  header("RR1"), header("TK1", ':'), header("TK2", ':'), header("IV1");
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 50), 0);
  ASSERT_EQ(addLine("A", "IV1", "20260320", '9', 1, 0), 0);
  rawLine("A", "TK1", "20260310", ':', 0, 0, {{"LINSTAT", "5"}, {"CNTQTY", "7"}});
  rawLine("A", "TK2", "20260310", ':', 0, 0, {{"LINSTAT", "5"}, {"CNTQTY", "8"}});
  ASSERT_EQ(run("A"), 0);
  EXPECT_EQ(lineField("TK1", "POSOPR"), "(none)");
  EXPECT_EQ(lineField("TK2", "POSOPR"), ";");
  EXPECT_NEAR(std::stod(lineField("TK2", "XTRNQTY")), -2, 1e-9);
  EXPECT_NEAR(std::stod(lineField("TK2", "XTRNVAL")), -10, 1e-9);
  auto m = itemFields("A", {"TOTBAL", "TOTVAL"});
  EXPECT_NEAR(m["TOTBAL"], 7, 1e-9);
  EXPECT_NEAR(m["TOTVAL"], 35, 1e-9);
  Writer w;
  DATA4* l = w.open(data() + "/STLOC.DBF");
  ASSERT_EQ(d4top(l), 0);
  EXPECT_EQ(std::string(f4str(d4field(l, "LTAKDAT"))), "20260310");
}

// A quantity adjustment stored as code 1 with a negative quantity becomes
// code 8 and takes the goods out; a positive one stored as code 8 becomes
// a receipt.
TEST_F(CostEngineTest, QuantityAdjustmentFollowsItsSign) {
  addItem("A", "AVG", {{"STNPR", "4"}});
  header("RR1"), header("JU1", '8'), header("JU2", '8');
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 50), 0);
  rawLine("A", "JU1", "20260305", '1', -3, 0);
  rawLine("A", "JU2", "20260306", '8', 2, 12, {{"TRNVAL", "12"}});
  ASSERT_EQ(run("A"), 0);
  EXPECT_EQ(lineField("JU1", "POSOPR"), "8");
  EXPECT_EQ(lineField("JU2", "POSOPR"), "1");
  EXPECT_NEAR(std::stod(lineField("JU1", "XTRNVAL")), -15, 1e-9);
  auto m = itemFields("A", {"TOTBAL", "TOTVAL"});
  EXPECT_NEAR(m["TOTBAL"], 9, 1e-9);
  EXPECT_NEAR(m["TOTVAL"], 47, 1e-9);
  EXPECT_FALSE(logged(kLogCodeNotDocumentKind)) << LogText();
}

// The checks against documents and units: each finding once in the log;
// an issue whose stock quantity disagrees with its units is corrected, a
// receipt only reported.
TEST_F(CostEngineTest, DocumentAndUnitChecks) {
  addItem("A", "AVG", {{"STNPR", "4"}, {"CQUCOD", "BX"}, {"CFACTOR", "10"}});
  ASSERT_NE(UseISFLD(db), nullptr);
  if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {});
  d4top(db.ISFLD_data);
  f4assign(d4field(db.ISFLD_data, "METHOD"), "Y");
  header("RR1"), header("OU1", '4'), header("JU1", '8');
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 50), 0);
  ASSERT_EQ(addLine("A", "RR2", "20260302", '0', 2, 12, {{"TQUCOD", "BX"}, {"TFACTOR", "12"}}), 0);
  rawLine("A", "OU1", "20260303", '6', 2, 0, {{"XTRNQTY", "5"}});      // kind 4 document, issue line
  rawLine("A", "JU1", "20260304", '1', 1, 5, {{"XTRNQTY", "3"}, {"TRNVAL", "5"}});
  rawLine("A", "IV9", "20260305", '9', 1, 0);                          // no such invoice
  rawLine("A", "XX1", "2026AB01", '0', 1, 1);                          // no date
  rawLine("A", "RR3", "20260306", '0', 1, 1, {{"LOCCOD", ""}});        // no location
  ASSERT_EQ(run("A"), 0);
  const std::string log = LogText();
  for (int n : {kLogCodeNotDocumentKind, kLogDocumentMissing, kLogUnitFactor, kLogQuantityNotUnits,
                kLogInvalidDate, kLogLineWithoutLocation})
    EXPECT_TRUE(logged(n)) << n << "\n" << log;
  EXPECT_NE(log.find("IV9"), std::string::npos);
  EXPECT_NE(log.find("RR2"), std::string::npos);  // RR2 has no document and an unknown factor
  // The stock quantity follows its units; the receipt keeps its own.
  EXPECT_NEAR(std::stod(lineField("OU1", "XTRNQTY")), 2, 1e-9);
  EXPECT_NEAR(std::stod(lineField("JU1", "XTRNQTY")), 3, 1e-9);
  // A second run finds the same and corrects nothing more.
  ClearLog();
  ASSERT_EQ(run("A"), 0);
  EXPECT_EQ(LogText(), log);
}

// A component line whose set line is gone is reported, or deleted while
// the set form's orphan removal is on; an issue's stock quantity is
// written rounded to the quantity decimals.
TEST_F(CostEngineTest, OrphanComponentsAndRoundedQuantities) {
  addItem("A", "AVG", {{"STNPR", "4"}});
  header("RR1"), header("IV1"), header("IV2"), header("OU1", '6');
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 50), 0);
  rawLine("A", "IV1", "20260302", '9', 1, 0, {{"PSTKCOD", "S"}});
  rawLine("A", "OU1", "20260303", '6', 3, 0, {{"TFACTOR", "0.333333"}, {"XTRNQTY", "3"}});
  ASSERT_EQ(run("A"), 0);
  EXPECT_TRUE(logged(kLogSetLineMissing)) << LogText();
  EXPECT_EQ(lineField("IV1", "POSOPR"), "9");
  EXPECT_EQ(lineField("OU1", "XTRNQTY"), "        1.000000");
  SetOrphanRemoval(true);
  ASSERT_EQ(run("A"), 0);
  SetOrphanRemoval(false);
  EXPECT_EQ(lineField("IV1", "POSOPR"), "(none)");
  EXPECT_NEAR(itemFields("A", {"TOTBAL"})["TOTBAL"], 9, 1e-9);
}

// Each mode runs its own steps: 10 the card passes, 11 the period
// rebuild, 12 the totals from the locations; 3 and others nothing.
TEST_F(CostEngineTest, ModesRunTheirOwnSteps) {
  addItem("A", "AVG", {{"STNPR", "4"}});
  header("RR1"), header("IV1");
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 50), 0);
  ASSERT_EQ(addLine("A", "IV1", "20260302", '9', 4, 40), 0);
  auto scramble = [&] {
    ASSERT_TRUE(seekLine("IV1"));
    f4assignDouble(d4field(db.STCRD_data, "RUNQTY"), 77);
    d4write(db.STCRD_data, d4recNo(db.STCRD_data), 0);
    SelectSTLOC1(db);
    ASSERT_EQ(d4seek(db.STLOC_data, (PadText("A", 20) + "01  ").c_str()), 0);
    f4assignDouble(d4field(db.STLOC_data, "QTY03"), 5);
    d4write(db.STLOC_data, d4recNo(db.STLOC_data), 0);
    SelectSTMAS1(db);
    ASSERT_EQ(d4seek(db.STMAS_data, PadText("A", 20).c_str()), 0);
    f4assignDouble(d4field(db.STMAS_data, "TOTBAL"), 99);
    d4write(db.STMAS_data, d4recNo(db.STMAS_data), 0);
    d4unlock(db.STCRD_data), d4unlock(db.STLOC_data), d4unlock(db.STMAS_data);
  };
  struct Case {
    int mode;
    double runQty, periodQty, total;
  } cases[] = {
      {3, 77, 5, 99}, {12, 77, 5, 5}, {11, 77, 6, 99}, {10, 10, 5, 99}, {0, 10, 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    scramble();
    SelectSTMAS1(db);
    ASSERT_EQ(d4seek(db.STMAS_data, PadText("A", 20).c_str()), 0);
    ASSERT_EQ(CostEngineDispatch(&db, c.mode, nullptr), 0);
    d4unlock(db.STCRD_data), d4unlock(db.STLOC_data), d4unlock(db.STMAS_data);
    EXPECT_NEAR(std::stod(lineField("IV1", "RUNQTY")), c.runQty, 1e-9);
    EXPECT_NEAR(locField("A", "01", "QTY03"), c.periodQty, 1e-9);
    EXPECT_NEAR(itemFields("A", {"TOTBAL"})["TOTBAL"], c.total, 1e-9);
  }
}

// An item without location records gets location "01"; lines before the
// first period stay in the brought-forward balance, which the rebuild
// leaves alone.
TEST_F(CostEngineTest, ItemWithoutLocations) {
  addItem("A", "AVG", {{"STNPR", "4"}, {"OPNBAL", "5"}, {"OPNVAL", "20"}}, {});
  header("RR0"), header("RR1");
  rawLine("A", "RR0", "20251201", '0', 5, 20, {{"XTRNVAL", "20"}});
  rawLine("A", "RR1", "20260201", '0', 5, 30, {{"XTRNVAL", "30"}});
  ASSERT_EQ(run("A"), 0);
  EXPECT_NEAR(locField("A", "01", "LOCBAL"), 5, 1e-9);
  auto m = itemFields("A", {"TOTBAL", "TOTVAL", "OPNBAL"});
  EXPECT_NEAR(m["TOTBAL"], 5, 1e-9);  // the location's brought forward is 0
  EXPECT_NEAR(m["TOTVAL"], 30, 1e-9);
  EXPECT_NEAR(m["OPNBAL"], 5, 1e-9);
  EXPECT_NEAR(locField("A", "01", "QTY02"), 5, 1e-9);
}

// With cost by location off a transfer moves the quantity between the
// locations and no value; the item keeps both.
TEST_F(CostEngineTest, TransferWithoutCostByLocationMovesNoValue) {
  addItem("A", "AVG", {{"STNPR", "4"}}, {"01", "02"});
  header("RR1"), header("TR1", '4');
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 50), 0);
  rawLine("A", "TR1", "20260305", '4', 4, 0, {{"PEOPLE", "02"}});
  rawLine("A", "TR1", "20260305", '3', 4, 0, {{"LOCCOD", "02"}, {"PEOPLE", "01"}});
  ASSERT_EQ(run("A"), 0);
  EXPECT_NEAR(locField("A", "01", "LOCBAL"), 6, 1e-9);
  EXPECT_NEAR(locField("A", "02", "LOCBAL"), 4, 1e-9);
  EXPECT_NEAR(locField("A", "01", "VAL03"), 50, 1e-9);
  EXPECT_NEAR(locField("A", "02", "VAL03"), 0, 1e-9);
  auto m = itemFields("A", {"TOTBAL", "TOTVAL"});
  EXPECT_NEAR(m["TOTBAL"], 10, 1e-9);
  EXPECT_NEAR(m["TOTVAL"], 50, 1e-9);
}

}  // namespace
}  // namespace qvtest
namespace qvtest {
namespace {

class RangeRunTest : public CostEngineTest {
 public:
  void range(const std::string& from, const std::string& to) {
    ASSERT_NE(UseISFLD(db), nullptr);
    if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {});
    d4top(db.ISFLD_data);
    f4assign(d4field(db.ISFLD_data, "STKCOD1"), from.c_str());
    f4assign(d4field(db.ISFLD_data, "STKCOD2"), to.c_str());
  }
  int count(const char* table, const std::string& item, const char* extra = nullptr, const std::string& value = "") {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    int n = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4str(d4field(d, "STKCOD"))) == PadText(item, 20) &&
          (extra == nullptr || std::string(f4str(d4field(d, extra))) == value))
        ++n;
    return n;
  }
};

// The range run: a transfer out without its transfer in gets one, a line
// unlike its document takes the document's date, a transfer in without
// its transfer out is reported (deleted for a set), the second record of
// a code goes, a service item ends without locations and totals, the code
// 13 values are blanked once per company; the stamp is blank at the end.
TEST_F(RangeRunTest, RepairsTransfersAndRecalculatesTheRange) {
  addItem("A", "AVG", {{"STNPR", "4"}}, {"01", "02"});
  addItem("B");
  addItem("B");
  addItem("SV", "AVG", {{"STKTYP", "3"}, {"TOTBAL", "5"}});
  addItem("S", "AVG", {{"STKTYP", "1"}}, {});
  header("RR1");
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 50), 0);
  append(db.STTRN_data,
         {{"DOCNUM", "TR1"}, {"POSOPR", "4"}, {"DOCDAT", "20260305"}, {"LOCCOD", "01"}, {"PEOPLE", "02"}});
  append(db.STTRN_data,
         {{"DOCNUM", "TR2"}, {"POSOPR", "4"}, {"DOCDAT", "20260306"}, {"LOCCOD", "01"}, {"PEOPLE", "02"}});
  rawLine("A", "TR1", "20260305", '4', 4, 0, {{"PEOPLE", "02"}});
  rawLine("A", "TR2", "20260307", '4', 1, 0, {{"PEOPLE", "02"}});
  rawLine("A", "TR9", "20260308", '3', 2, 0, {{"LOCCOD", "02"}, {"PEOPLE", "01"}});
  rawLine("S", "TR8", "20260308", '3', 2, 0, {{"LOCCOD", "02"}, {"PEOPLE", "01"}});
  rawLine("A", "IV5", "20260309", '=', 0, 0, {{"XTRNVAL", "5"}});
  range("", "");
  messages.answers = {kButtonOk};
  ClearLog();
  ASSERT_EQ(RecalcStock(&db, 0, nullptr), 0);
  const std::string log = LogText();
  EXPECT_EQ(count("STCRD", "A", "POSOPR", "3"), 3);  // TR1's and TR2's twins, TR9
  EXPECT_EQ(count("STCRD", "S"), 0);
  EXPECT_EQ(lineField("TR2", "DOCDAT"), "20260306");
  EXPECT_NE(log.find(std::to_string(kLogTransferHeader) + "\t"), std::string::npos) << log;
  EXPECT_NE(log.find(std::to_string(kLogTransferInAlone) + "\t"), std::string::npos) << log;
  EXPECT_EQ(count("STMAS", "B"), 1);
  EXPECT_EQ(count("STLOC", "SV"), 0);
  EXPECT_NEAR(itemFields("SV", {"TOTBAL"})["TOTBAL"], 0, 1e-9);
  EXPECT_NEAR(locField("A", "02", "LOCBAL"), 4 + 1 + 2, 1e-9);
  EXPECT_NEAR(itemFields("A", {"TOTBAL"})["TOTBAL"], 12, 1e-9);
  EXPECT_NEAR(std::stod(lineField("IV5", "XTRNVAL")), 0, 1e-9);
  EXPECT_EQ(PassStamp(), kBlankPassStamp);
  // The code 13 fix ran once.
  ASSERT_EQ(OpenCompanyData(&db), 0);
  openStock();
  ASSERT_TRUE(seekLine("IV5"));
  f4assignDouble(d4field(db.STCRD_data, "XTRNVAL"), 7);
  d4write(db.STCRD_data, d4recNo(db.STCRD_data), 0);
  d4unlock(db.STCRD_data);
  range("", "");
  messages.answers = {kButtonOk};
  ASSERT_EQ(RecalcStock(&db, 0, nullptr), 0);
  EXPECT_NEAR(std::stod(lineField("IV5", "XTRNVAL")), 7, 1e-9);
}

struct Bar : ProgressPanelView {
  long upper = 0, pos = 0;
  std::string text;
  bool hasBar() const override { return true; }
  void setBarRange(long, long u) override { upper = u; }
  void setBarPos(long p) override { pos = p; }
  void setLineText(int line, const std::string& t) override {
    if (line == 0) text = t;
  }
};

// The whole-file run: stock items, then sets; a service item is counted
// on the bar and left as it is; the bar ends at the number of items.
TEST_F(RangeRunTest, WholeFileRunLeavesServiceItems) {
  addItem("A", "AVG", {{"STNPR", "4"}});
  addItem("SV", "AVG", {{"STKTYP", "3"}, {"TOTBAL", "5"}});
  header("RR1");
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 50), 0);
  SetSessionUser("U", 1, 'E');
  Bar bar;
  ProgressPanelLogic panel(&bar);
  CloseAllTables(&db);
  ASSERT_EQ(RecalcAllStock(&db, 1, &panel), 0);
  EXPECT_EQ(bar.text, "Calculating Stock");
  EXPECT_EQ(bar.upper, 2);
  EXPECT_EQ(bar.pos, 2);
  EXPECT_EQ(count("STLOC", "SV"), 1);
  EXPECT_NEAR(itemFields("SV", {"TOTBAL"})["TOTBAL"], 5, 1e-9);
  EXPECT_NEAR(itemFields("A", {"TOTBAL"})["TOTBAL"], 10, 1e-9);
}

// A range without items: the log stays empty and says so; a stopped run
// ends after the item it was on.
TEST_F(RangeRunTest, EmptyRangeAndStop) {
  addItem("A", "AVG", {}, {"01"});
  addItem("B", "AVG", {}, {"01"});
  for (const char* item : {"A", "B"}) {
    std::string doc = std::string("RR") + item;
    header(doc);
    ASSERT_EQ(addLine(item, doc, "20260301", '0', 10, 50), 0);
  }
  range("X", "Y");
  // Run from its window: no log of a caller is open.
  SetRunLogNotice(0);
  CloseRunLog();
  messages.boxes.clear();
  ASSERT_EQ(RecalcStock(&db, 0, nullptr), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNothingToReport});
  // Both scrambled; the stop asked before the run leaves both alone, the
  // stop asked while A runs leaves B.
  for (const char* item : {"A", "B"}) {
    SelectSTMAS1(db);
    ASSERT_EQ(d4seek(db.STMAS_data, PadText(item, 20).c_str()), 0);
    f4assignDouble(d4field(db.STMAS_data, "TOTBAL"), 99);
    d4write(db.STMAS_data, d4recNo(db.STMAS_data), 0);
    d4unlock(db.STMAS_data);
  }
  range("", "");
  SetStockRecalcStop(true);
  ASSERT_EQ(RecalcStock(&db, 0, nullptr), 0);
  EXPECT_NEAR(itemFields("A", {"TOTBAL"})["TOTBAL"], 99, 1e-9);
  SetStockRecalcStop(false);
  static int seen = 0;
  SetWriteScopeTestHook([](int, WriteScopeStage) {
    if (++seen == 3) SetStockRecalcStop(true);
    return 0;
  });
  ASSERT_EQ(RecalcStock(&db, 0, nullptr), 0);
  SetWriteScopeTestHook(nullptr);
  SetStockRecalcStop(false);
  EXPECT_NEAR(itemFields("A", {"TOTBAL"})["TOTBAL"], 10, 1e-9);
  EXPECT_NEAR(itemFields("B", {"TOTBAL"})["TOTBAL"], 99, 1e-9);
}

// A whole-file run's log: a run without findings shows nothing and says
// so (633); a run with a finding hands its log, under the recalculation
// heading and with the entry's wording, to the preview. A run that is one
// step of a caller's (after a branch merge) writes into the caller's log
// and leaves it open.
TEST_F(RangeRunTest, WholeFileRunShowsItsLog) {
  std::vector<std::string> shown;
  SetRunLogHooks({nullptr, [&](const std::string& path) {
                    std::ifstream in(path, std::ios::binary);
                    shown.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                  }});
  addItem("A", "AVG", {{"STNPR", "4"}});
  header("RR1");
  ASSERT_EQ(addLine("A", "RR1", "20260301", '0', 10, 50), 0);
  CloseAllTables(&db);
  SetRunLogNotice(0);
  CloseRunLog();
  messages.boxes.clear();
  ClearLog();
  ASSERT_EQ(RecalcAllStock(&db, 0, nullptr), 0);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(runLog.entries.empty()) << LogText();
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgNothingToReport});

  ASSERT_NE(UseSTCRD(db), nullptr);
  rawLine("A", "IV9", "20260305", '9', 1, 0);  // no such invoice
  CloseAllTables(&db);
  messages.boxes.clear();
  ASSERT_EQ(RecalcAllStock(&db, 0, nullptr), 0);
  SetRunLogHooks({});
  EXPECT_TRUE(messages.numbers().empty());
  ASSERT_EQ(runLog.Numbers(), std::vector<int>{kLogDocumentMissing}) << LogText();
  EXPECT_NE(runLog.entries[0].text.find("IV9"), std::string::npos);
  EXPECT_FALSE(IsRunLogOpen());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Stock recalculation"), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find(runLog.entries[0].text), std::string::npos) << shown[0];

  // Inside a caller's log.
  OpenRunLog(nullptr, 0);
  SetRunLogHooks({nullptr, [&](const std::string&) { shown.emplace_back(); }});
  messages.boxes.clear();
  ClearLog();
  ASSERT_EQ(RecalcAllStock(&db, 0, nullptr), 0);
  SetRunLogHooks({});
  EXPECT_TRUE(messages.numbers().empty());
  EXPECT_EQ(runLog.Numbers(), std::vector<int>{kLogDocumentMissing}) << LogText();
  EXPECT_TRUE(IsRunLogOpen()) << "the caller ends its own log";
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace qvtest
