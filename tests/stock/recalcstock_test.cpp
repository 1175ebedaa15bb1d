// The whole-file recalculation on a generated company: it reproduces what
// the documents' own postings left, a second run changes nothing, and a
// run that fails or is killed at any write leaves every item as it was or
// as the run makes it, with the next run finishing the work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/killed_writes.h"
#include "data/writescope.h"
#include "stock/costengine.h"
#include "stock/passstamp.h"
#include "stock/recalcstock.h"
#include "stock/stockio.h"
#include "stock_fixture.h"
#include "support/processes.h"
#include "qvtable_aptrn.h"
#include "qvtable_artrn.h"
#include "qvtable_stcrd.h"
#include "qvtable_sttrn.h"

namespace qvtest {
namespace {

using Fields = std::set<std::string>;

// The fields that differ between two states, record by record (for the
// failure message).
inline std::string Differences(const std::string& a, const std::string& b) {
  std::istringstream ia(a), ib(b);
  std::string la, lb, out;
  int shown = 0;
  while (std::getline(ia, la) && std::getline(ib, lb) && shown < 40) {
    if (la == lb) continue;
    ++shown;
    std::istringstream fa(la), fb(lb);
    std::string x, y, head;
    fa >> head;
    fb >> y;
    out += head;
    std::string key;
    while (fa >> x && fb >> y) {
      if (key.empty() && x.rfind("DOCNUM=", 0) == 0) out += " " + x;
      if (x.rfind("STKCOD=", 0) == 0 || x.rfind("LOCCOD=", 0) == 0) out += " " + x;
      if (x != y) out += " [" + x + " -> " + y + "]";
    }
    out += "\n";
  }
  return out;
}

class RecalcAllTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    company(false);
  }
  void TearDown() override {
    EndPassStampRun();
    StockFixture::TearDown();
  }
  void company(bool costByLocation) {
    byLocation_ = costByLocation;
    setUpLedgerCompany(true, true, {{"LOC_COST", costByLocation ? "Y" : "N"}});
    ASSERT_NE(UseSTTRN(db), nullptr);
    ASSERT_NE(UseAPTRN(db), nullptr);
    ASSERT_NE(UseARTRN(db), nullptr);
  }

  // Average items at two locations, bought, sold, issued and returned in
  // random order, some documents dated back, some sales beyond the stock.
  void generate(unsigned seed, int lines) {
    std::mt19937 rng(seed);
    const std::vector<std::string> items = {"A1", "A2", "A3"};
    for (const std::string& i : items) addItem(i, "AVS", {{"STNPR", "3"}}, {"01", "02"});
    // A FIFO item with enough stock that no issue runs past its layers, and
    // a set of two of A1 and one of it.
    if (withFifoAndSets) {
      addItem("F1", "FIFO", {{"STNPR", "3"}}, {"01", "02"});
      if (withSets) {
        addItem("S", "AVS", {{"STKTYP", "1"}}, {});
        append(db.STBOM_data, {{"PSTKCOD", "S"}, {"SEQNUM", "1"}, {"STKCOD", "A1"}, {"BOMQTY", "2"}});
        append(db.STBOM_data, {{"PSTKCOD", "S"}, {"SEQNUM", "2"}, {"STKCOD", "F1"}, {"BOMQTY", "1"}});
      }
      append(db.APTRN_data, {{"DOCNUM", "RRF"}});
      ASSERT_NE(addLine("F1", "RRF", "20260101", '0', 300, 1500), -1);
    }
    std::vector<std::tuple<std::string, std::string, std::string>> sales;  // document, item, date
    for (int n = 0; n < lines; ++n) {
      const std::string item = items[rng() % items.size()];
      const std::string loc = rng() % 3 == 0 ? "02" : "01";
      int day = rng() % 5 == 0 ? static_cast<int>(rng() % (n + 1)) : n;
      char date[16];
      std::snprintf(date, sizeof date, "2026%02d%02d", 1 + day / 28 % 6, 1 + day % 28);
      const double qty = 1 + rng() % 6;
      int kind = static_cast<int>(rng() % (withFifoAndSets ? 13 : 11));
      char num[16];
      std::snprintf(num, sizeof num, "%05d", n);
      if (kind < 4) {
        std::string doc = std::string("RR") + num;
        append(db.APTRN_data, {{"DOCNUM", doc}});
        ASSERT_NE(addLine(item, doc, date, '0', qty, qty * (4 + rng() % 5)), -1);
      } else if (kind < 7) {
        std::string doc = std::string("IV") + num;
        append(db.ARTRN_data, {{"DOCNUM", doc}});
        ASSERT_NE(addLine(item, doc, date, '9', qty, qty * 10, {}, loc), -1);
        sales.push_back({doc, item, date});
      } else if (kind < 8) {
        std::string doc = std::string("OU") + num;
        append(db.STTRN_data, {{"DOCNUM", doc}, {"POSOPR", "6"}});
        ASSERT_NE(addLine(item, doc, date, '6', qty, 0, {}, loc), -1);
      } else if (kind < 9 && !sales.empty()) {
        // A return is dated on or after its sale: one before it is valued
        // by whichever of the two a pass meets first.
        auto [sale, saleItem, saleDate] = sales[rng() % sales.size()];
        if (saleDate > date) std::snprintf(date, sizeof date, "%s", saleDate.c_str());
        std::string doc = std::string("SR") + num;
        append(db.ARTRN_data, {{"DOCNUM", doc}});
        ASSERT_NE(addLine(saleItem, doc, date, '2', 1, 10, {{"RETSTK", "Y"}, {"REFKEY", PadText(sale, 12) + "001"}}),
                  -1);
      } else if (kind < 10) {
        std::string doc = std::string("RT") + num;
        append(db.APTRN_data, {{"DOCNUM", doc}});
        ASSERT_NE(addLine(item, doc, date, '7', 1, 5, {{"RETSTK", "Y"}}), -1);
      } else if (kind < 11) {
        std::string doc = std::string("TR") + num;
        append(db.STTRN_data, {{"DOCNUM", doc}, {"POSOPR", "4"}, {"DOCDAT", date}, {"LOCCOD", "01"}, {"PEOPLE", "02"}});
        ASSERT_NE(addLine(item, doc, date, '4', qty, 0, {{"PEOPLE", "02"}}), -1);
      } else if (kind < 12 && withSets) {
        std::string doc = std::string("IS") + num;
        append(db.ARTRN_data, {{"DOCNUM", doc}});
        ASSERT_NE(addLine("S", doc, date, '9', 1, 30), -1);
      } else {
        const bool receipt = rng() % 3 == 0;
        std::string doc = std::string(receipt ? "RF" : "IF") + num;
        append(receipt ? db.APTRN_data : db.ARTRN_data, {{"DOCNUM", doc}});
        ASSERT_NE(addLine("F1", doc, date, receipt ? '0' : '9', qty, receipt ? qty * (4 + rng() % 5) : qty * 10), -1);
      }
    }
  }

  // A table's live records, one text per record, without the fields named.
  std::vector<std::string> records(const char* table, const Fields& without = {}, const std::string& item = "") {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      if (!item.empty() && std::string(f4str(d4field(d, "STKCOD"))) != PadText(item, 20)) continue;
      std::string text;
      for (int i = 1; i <= d4numFields(d); ++i) {
        FIELD4* f = d4fieldJ(d, i);
        if (without.count(f4name(f)) != 0) continue;
        // Numbers by value: a blank number and a zero are the same.
        std::string value = f4str(f);
        if (f4type(f) == 'N') {
          char buf[40];
          std::snprintf(buf, sizeof buf, "%.6f", f4double(f));
          value = buf;
        }
        for (char& ch : value)
          if (ch == ' ') ch = '_';
        text += std::string(f4name(f)) + "=" + value + " ";
      }
      out.push_back(text);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The derived state the recalculation owns (the dates and averages it
  // rebuilds on rules of its own left out).
  std::string stockState(const std::string& item = "") {
    std::ostringstream out;
    for (const std::string& r : records("STCRD", {"CALCPASS"}, item)) out << "C " << r << "\n";
    for (const std::string& r : records("STLOC", {"LOCUNITPR", "LPURDAT", "LSELDAT", "LMOVDAT", "LTAKDAT"}, item))
      out << "L " << r << "\n";
    // Without cost by location the item's running fields are its card's end
    // state (a line added at the end starts from it); with it they are the
    // scratch of whichever location's pass ran last, and each location
    // keeps its own end state.
    Fields without = {"UNITPR", "LPURDAT", "LPURPR", "LPDISC", "LSELLQU", "LSELLFAC", "LSELLPR",
                      "LSDISC", "LSELDAT", "LMOVDAT", "LPURQU", "LPURFAC"};
    if (byLocation_) without.insert({"MRUNKEY", "MREMBAL", "MREMVAL"});
    for (const std::string& r : records("STMAS", without, item)) out << "M " << r << "\n";
    return out.str();
  }
  std::string fullState() {
    std::ostringstream out;
    for (const char* t : {"STLOC", "STMAS", "GLJNLIT"})
      for (const std::string& r : records(t)) out << t << " " << r << "\n";
    for (const std::string& r : records("STCRD", {"CALCPASS"})) out << "STCRD " << r << "\n";
    return out.str();
  }
  // The running fields, location periods and item totals scrambled: the
  // recalculation must rebuild them.
  void scramble() {
    CloseAllTables(&db);
    Writer w;
    DATA4* c = w.open(data() + "/STCRD.DBF");
    for (int rc = d4top(c); rc == 0 && !d4eof(c); rc = d4skip(c, 1)) {
      if (std::string(f4str(d4field(c, "STKCOD"))) == PadText("S", 20)) continue;  // a set line runs no state
      f4assign(d4field(c, "RUNKEY"), "");
      f4assignDouble(d4field(c, "RUNQTY"), 99);
      d4write(c, d4recNo(c), 0);
    }
    DATA4* l = w.open(data() + "/STLOC.DBF");
    for (int rc = d4top(l); rc == 0 && !d4eof(l); rc = d4skip(l, 1)) {
      f4assignDouble(d4field(l, "QTY03"), 1234);
      f4assignDouble(d4field(l, "LOCBAL"), -7);
      d4write(l, d4recNo(l), 0);
    }
    DATA4* m = w.open(data() + "/STMAS.DBF");
    for (int rc = d4top(m); rc == 0 && !d4eof(m); rc = d4skip(m, 1)) {
      f4assignDouble(d4field(m, "TOTVAL"), 1);
      d4write(m, d4recNo(m), 0);
    }
  }
  int runAll() {
    CloseAllTables(&db);
    return RecalcAllStock(&db, 0, nullptr);
  }
  std::vector<std::string> itemCodes() {
    std::vector<std::string> codes = stockItems();
    if (withSets) codes.push_back("S");
    return codes;
  }
  std::vector<std::string> stockItems() {
    if (withFifoAndSets) return {"A1", "A2", "A3", "F1"};
    return {"A1", "A2", "A3"};
  }
  // FIFO items and sets in the generated company.
  bool withFifoAndSets = true;
  bool withSets = false;
  bool byLocation_ = false;

  // First in, first out worked out by hand: what is on hand is the newest
  // receipts, the oldest of them in part at its unit cost.
  void expectFifoValue(const std::string& item) {
    std::vector<std::pair<std::string, std::pair<double, double>>> layers;
    double onHand = 0;
    for (const StoredCard& s : card(item)) {
      if (s.code == '0') layers.push_back({s.key, {s.qty, s.value}});
      onHand += GetMovementSign(MovementCodeOf(s.code)) * s.qty;
    }
    std::sort(layers.begin(), layers.end());
    double left = onHand, value = 0;
    for (auto it = layers.rbegin(); it != layers.rend() && left > 1e-9; ++it) {
      double take = std::min(left, it->second.first);
      value += take == it->second.first ? it->second.second : Round2(take * it->second.second / it->second.first);
      left -= take;
    }
    auto m = itemFields(item, {"TOTBAL", "TOTVAL"});
    EXPECT_NEAR(m["TOTBAL"], onHand, 1e-6) << item;
    EXPECT_NEAR(m["TOTVAL"], value, 0.05) << item;
  }
};

// The run puts back what the documents' postings left, set sales and their
// component lines included; quantities are the sums of the movements, every
// voucher balances, and a second run changes nothing and writes no voucher
// line.
TEST_F(RecalcAllTest, ReproducesThePostingsAndChangesNothingTheSecondTime) {
  withSets = true;
  for (auto [seed, byLocation] : {std::pair{3u, false}, {11u, false}, {17u, false}, {19u, false}, {5u, true},
                                   {7u, true}, {9u, true}, {13u, true}}) {
    SCOPED_TRACE(std::to_string(seed) + (byLocation ? " by location" : ""));
    StockFixture::SetUp();
    company(byLocation);
    generate(seed, 120);
    const std::string incremental = stockState();
    const std::vector<std::string> journalBefore = records("GLJNLIT");
    scramble();
    ClearLog();
    ASSERT_EQ(runAll(), 0);
    EXPECT_EQ(Differences(incremental, stockState()), "");
    EXPECT_EQ(LogText(), "");
    // Quantities: brought forward plus the signed movements.
    if (withFifoAndSets) expectFifoValue("F1");
    for (const std::string& item : stockItems())
      for (const char* loc : {"01", "02"}) {
        double q = 0;
        for (const StoredCard& s : card(item))
          if (s.location == PadText(loc, 4)) q += GetMovementSign(MovementCodeOf(s.code)) * s.qty;
        EXPECT_NEAR(locField(item, loc, "LOCBAL"), q, 1e-6) << item << loc;
      }
    std::map<std::string, double> net;
    {
      Writer w;
      DATA4* d = w.open(data() + "/GLJNLIT.DBF");
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        if (d4deleted(d)) continue;
        double a = f4double(d4field(d, "AMOUNT"));
        net[f4str(d4field(d, "VOUCHER"))] += f4str(d4field(d, "SIDE"))[0] == '0' ? a : -a;
      }
    }
    EXPECT_GT(net.size(), 20u);
    for (const auto& [voucher, sum] : net) EXPECT_NEAR(sum, 0, 0.001) << voucher;
    EXPECT_EQ(records("GLJNLIT"), journalBefore);
    const std::string once = fullState();
    ASSERT_EQ(runAll(), 0);
    EXPECT_EQ(Differences(once, fullState()), "");
    TearDown();
  }
}

// With sets: component lines of every set sale on the component cards;
// after the run each set line is worth its components, quantities are the
// movements, every voucher balances, and a second run changes nothing.
TEST_F(RecalcAllTest, SetsAreWorthTheirComponents) {
  withSets = true;
  for (bool byLocation : {false, true}) {
    SCOPED_TRACE(byLocation ? "by location" : "one cost");
    StockFixture::SetUp();
    company(byLocation);
    generate(21, 120);
    scramble();
    ASSERT_EQ(runAll(), 0);
    int setLines = 0;
    for (const StoredCard& line : card("S")) {
      if (line.code != '9') continue;
      ++setLines;
      double components = 0;
      const std::string docKey = line.key.substr(9);
      Writer w;
      DATA4* d = w.open(data() + "/STCRD.DBF");
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && std::string(f4str(d4field(d, "PSTKCOD"))) == PadText("S", 20) &&
            std::string(f4str(d4field(d, "DOCNUM"))) + f4str(d4field(d, "SEQNUM")) == docKey)
          components += f4double(d4field(d, "XTRNVAL"));
      EXPECT_NEAR(line.value, components, 0.005) << line.key;
    }
    EXPECT_GT(setLines, 3);
    for (const std::string& item : stockItems())
      for (const char* loc : {"01", "02"}) {
        double q = 0;
        for (const StoredCard& s : card(item))
          if (s.location == PadText(loc, 4)) q += GetMovementSign(MovementCodeOf(s.code)) * s.qty;
        EXPECT_NEAR(locField(item, loc, "LOCBAL"), q, 1e-6) << item << loc;
      }
    expectFifoValue("F1");
    std::map<std::string, double> net;
    {
      Writer w;
      DATA4* d = w.open(data() + "/GLJNLIT.DBF");
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        if (d4deleted(d)) continue;
        double a = f4double(d4field(d, "AMOUNT"));
        net[f4str(d4field(d, "VOUCHER"))] += f4str(d4field(d, "SIDE"))[0] == '0' ? a : -a;
      }
    }
    for (const auto& [voucher, sum] : net) EXPECT_NEAR(sum, 0, 0.001) << voucher;
    const std::string once = fullState();
    ASSERT_EQ(runAll(), 0);
    EXPECT_EQ(Differences(once, fullState()), "");
    TearDown();
  }
}

int g_failAt = 0;
int FailWrite(int n, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange && n == g_failAt ? -1 : 0; }
int FailLock(int n) { return n == g_failAt ? -1 : 0; }

// The n-th write of an item's save (or the n-th lock it asks for) fails,
// for a spread of n: that item
// stays as it was (named in the log), the others are done; the next run
// gives the uninterrupted result.
TEST_F(RecalcAllTest, AFailedWriteLeavesItsItemAsItWas) {
  generate(5, 60);
  scramble();
  const std::string scrambled = fullState();
  CloseAllTables(&db);
  const auto files = snapshot(data());
  std::map<std::string, std::string> before, after;
  for (const std::string& i : itemCodes()) before[i] = stockState(i);
  ASSERT_EQ(runAll(), 0);
  for (const std::string& i : itemCodes()) after[i] = stockState(i);
  const std::string done = fullState();
  static int writes;
  writes = 0;
  auto restore = [&] {
    CloseAllTables(&db);
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
  };
  restore();
  SetWriteScopeTestHook([](int w, WriteScopeStage) {
    writes = std::max(writes, w);
    return 0;
  });
  ASSERT_EQ(runAll(), 0);
  SetWriteScopeTestHook(nullptr);
  ASSERT_GT(writes, 20);
  for (int n = 1; n <= writes; n += n < 8 ? 1 : 13) {
    SCOPED_TRACE(n);
    restore();
    ASSERT_EQ(fullState(), scrambled);
    ClearLog();
    g_failAt = n;
    SetWriteScopeTestHook(FailWrite);
    ASSERT_EQ(runAll(), 0);
    SetWriteScopeTestHook(nullptr);
    int failed = 0;
    for (const std::string& i : itemCodes()) {
      std::string now = stockState(i);
      ASSERT_TRUE(now == before[i] || now == after[i]) << i;
      failed += now == before[i] ? 1 : 0;
    }
    // The count restarts with each item's save: every item with n writes
    // or more is put back.
    EXPECT_GE(failed, 1);
    EXPECT_NE(LogText().find(std::to_string(kLogItemNotRecalculated)), std::string::npos);
    ASSERT_EQ(runAll(), 0);
    EXPECT_EQ(fullState(), done);
  }
  // The n-th lock an item's recalculation asks for is refused.
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE("lock " + std::to_string(n));
    restore();
    ClearLog();
    g_failAt = n;
    SetStockLockTestHook(FailLock);
    ASSERT_EQ(runAll(), 0);
    SetStockLockTestHook(nullptr);
    int failed = 0;
    for (const std::string& i : itemCodes()) {
      std::string now = stockState(i);
      ASSERT_TRUE(now == before[i] || now == after[i]) << i;
      failed += now == before[i] ? 1 : 0;
    }
    EXPECT_GE(failed, 1);
    EXPECT_NE(LogText().find(std::to_string(kLogItemNotRecalculated)), std::string::npos);
    ASSERT_EQ(runAll(), 0);
    EXPECT_EQ(fullState(), done);
  }
}

// A program killed at the n-th write of a run: after the next opening each
// item is as it was or as the run made it, and running again completes it.
TEST_F(RecalcAllTest, KilledAtAWriteEachItemIsBeforeOrAfter) {
  generate(7, 60);
  scramble();
  CloseAllTables(&db);
  const auto files = snapshot(data());
  std::map<std::string, std::string> before, after;
  for (const std::string& i : itemCodes()) before[i] = stockState(i);
  static int writes;
  writes = 0;
  SetWriteScopeTestHook([](int w, WriteScopeStage) {
    writes = std::max(writes, w);
    return 0;
  });
  ASSERT_EQ(runAll(), 0);
  SetWriteScopeTestHook(nullptr);
  for (const std::string& i : itemCodes()) after[i] = stockState(i);
  const std::string done = fullState();
  ASSERT_GT(writes, 20);
  for (int n = 1; n <= writes; n += n < 6 ? 1 : 17) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    CloseAllTables(&db);
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      qvtest::KillAtWrite(n);
      if (OpenCompanyData(&db) != 0) _exit(5);
      _exit(RecalcAllStock(&db, 0, nullptr) == 0 ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(OpenCompanyData(&db), 0);
    CloseAllTables(&db);
    for (const std::string& i : itemCodes()) {
      std::string now = stockState(i);
      ASSERT_TRUE(now == before[i] || now == after[i]) << i;
    }
    ASSERT_EQ(runAll(), 0);
    EXPECT_EQ(fullState(), done);
  }
}

// A return on its sale's date stands before the sale in the card order: it
// takes the cost the pass has reached there, keeps its link to the sale, and
// a run over the card after a back-dated purchase changes nothing.
TEST_F(RecalcAllTest, AReturnOnItsSalesDateTakesTheCostThePassReached) {
  addItem("R", "AVS", {{"STNPR", "3"}}, {"01"});
  for (const char* doc : {"P0", "P1"}) append(db.APTRN_data, {{"DOCNUM", doc}});
  for (const char* doc : {"S1", "CN"}) append(db.ARTRN_data, {{"DOCNUM", doc}});
  ASSERT_EQ(addLine("R", "P1", "20260301", '0', 3, 10), 0);
  ASSERT_EQ(addLine("R", "S1", "20260305", '9', 3, 60), 0);
  ASSERT_EQ(addLine("R", "CN", "20260305", '2', 1, 20, {{"RETSTK", "Y"}, {"REFKEY", PadText("S1", 12) + "001"}}), 0);
  // Dated back: 4 for 16.67 stand before the return.
  ASSERT_EQ(addLine("R", "P0", "20260201", '0', 1, 6.67), 0);
  ASSERT_TRUE(seekLine("CN"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 4.17, 1e-9);
  EXPECT_EQ(std::string(f4str(GetFldSTCRD(db)->refkey)), PadText("S1", 12) + "001");
  ASSERT_TRUE(seekLine("S1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 12.50, 1e-9);  // 5 for 20.84 before it
  const std::string once = fullState();
  ASSERT_EQ(runAll(), 0);
  EXPECT_EQ(Differences(once, fullState()), "");
}

// A run that posts leaves the journal as it found it: another process can
// write to it, and the lines are in the file for any reader.
TEST_F(RecalcAllTest, AfterARunThatPostsOthersWriteToTheJournal) {
  generate(1, 30);
  CloseAllTables(&db);
  {
    // A sale's cost changed behind the card: the run puts it back and posts
    // the difference.
    Writer w;
    DATA4* c = w.open(data() + "/STCRD.DBF");
    int rc = d4top(c);
    while (rc == 0 && !d4eof(c) && f4str(d4field(c, "POSOPR"))[0] != '9') rc = d4skip(c, 1);
    ASSERT_FALSE(d4eof(c));
    f4assignDouble(d4field(c, "XTRNVAL"), f4double(d4field(c, "XTRNVAL")) + 50);
    ASSERT_EQ(d4write(c, d4recNo(c), 0), 0);
  }
  const std::vector<std::string> before = records("GLJNLIT");
  ASSERT_EQ(runAll(), 0);
  const std::vector<std::string> after = records("GLJNLIT");
  EXPECT_NE(after, before);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const std::string path = data() + "/GLJNLIT.DBF";
  auto children = ForkWaiting(go, 1, [&](int) -> int {
    Writer w;
    w.cb.errOpen = 0;
    DATA4* d = w.open(path);
    if (d == nullptr) return 3;
    d4blank(d);
    f4assign(d4field(d, "VOUCHER"), "OTHER");
    return d4append(d) == 0 ? 0 : 4;
  });
  ReleaseAndWait(go, children);
  EXPECT_EQ(records("GLJNLIT").size(), after.size() + 1);
}

// Tables another user holds: question 659; declining answers -1 with the
// settings put back, accepting runs shared. A year-end run (exclusive)
// answers -1 without asking. A run's stamp is new and ends as 32.
TEST_F(RecalcAllTest, TablesInUseAndThePassStamp) {
  generate(1, 10);
  CloseAllTables(&db);
  const int mode = db.cb4.accessMode;
  Writer other;
  ASSERT_NE(other.open(data() + "/STCRD.DBF"), nullptr);
  messages.boxes.clear();
  messages.answers = {kButtonNo};
  EXPECT_EQ(RecalcAllStock(&db, 0, nullptr), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgTablesInUse});
  EXPECT_EQ(db.cb4.accessMode, mode);
  EXPECT_EQ(error4code(&db.cb4), 0);
  messages.boxes.clear();
  EXPECT_EQ(RecalcAllStock(&db, 1, nullptr), -1);
  EXPECT_TRUE(messages.numbers().empty());
  error4set(&db.cb4, -120);
  EXPECT_EQ(RecalcAllStock(&db, 1, nullptr), -1);
  EXPECT_EQ(error4code(&db.cb4), 0);
  messages.answers = {kButtonYes};
  EXPECT_EQ(RecalcAllStock(&db, 0, nullptr), 0);
  EXPECT_EQ(PassStamp(), kBlankPassStamp);
  int last = BeginPassStampRun();
  for (int i = 0; i < 200; ++i) {
    int stamp = BeginPassStampRun();
    ASSERT_NE(stamp, last);
    ASSERT_GE(stamp, 49);
    ASSERT_LE(stamp, 206);
    last = stamp;
  }
  EndPassStampRun();
}

}  // namespace
}  // namespace qvtest
