// FIFO costing: the cost of every line and the running state before it
// checked against an independent calculator of layers, over histories
// entered in any order; returns, value adjustments, shortages and the
// refusal to cut a receipt below its returns.
#include "stock/fifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/writescope.h"
#include "stock/recalc.h"
#include "stock/stockitems.h"
#include "stock_fixture.h"
#include "qvtable_stcrd.h"

namespace qvtest {
namespace {

// One line as a user enters it: a receipt ('0', '1'), an issue ('6', '9'),
// a purchase return ('7', of the receipt `source`), a value adjustment ('5',
// of `source`) or a sales return ('2', of the sale `source`).
struct FifoOp {
  std::string doc;
  const char* date;
  char code;
  double qty, amount;
  std::string source = "";
  char goods = 'Y';
};

// FIFO as a clerk works it out by hand: the receipts, in date order, are
// the layers, each less what was returned from it and plus its value
// adjustments; the issues, in date order, take the layers one after the
// other whatever their dates: part of a layer at its unit cost (never more
// than what is left of it), a whole layer at what is left of it, beyond the
// last layer at the standard cost.
struct FifoCalc {
  struct Layer {
    std::string doc, key, date;
    double qty, value;
  };
  struct State {
    std::string key;  // the layer's key, "-" when none is left, "" when none ever was
    double qty = 0, value = 0;
  };
  std::map<std::string, double> cost;  // by document
  std::map<std::string, State> before;
  std::map<std::string, bool> late;
  std::vector<std::string> notApplied;
  State end;
  double qty = 0, value = 0;

  static double R2(double v) { return std::round(v * 100 + (v >= 0 ? 1e-7 : -1e-7)) / 100; }
  static double Unit(double v, double q) {
    return std::fabs(q) < 0.00005 ? 0 : std::round(std::fabs(v / q) * 10000 + 1e-7) / 10000;
  }
  static std::string Key(const FifoOp& op) {
    std::string doc = op.doc;
    doc.resize(12, ' ');
    return std::string(op.date) + op.code + doc + "001";
  }

  FifoCalc(std::vector<FifoOp> ops, double standard) {
    std::sort(ops.begin(), ops.end(), [](const FifoOp& a, const FifoOp& b) { return Key(a) < Key(b); });
    // A sales return is a layer worth what its sale cost: the sales are
    // costed first, then again with the returns in place.
    for (int round = 0; round < 2; ++round) run(ops, standard);
  }

  void run(const std::vector<FifoOp>& ops, double standard) {
    std::vector<Layer> layers;
    std::map<std::string, size_t> byDoc;
    for (const FifoOp& op : ops)
      if (op.code == '0' || op.code == '1' || op.code == '3' || (op.code == '2' && op.goods == 'Y')) {
        double v = op.code == '2' ? returnValue(op) : op.amount;
        byDoc[op.doc] = layers.size();
        layers.push_back({op.doc, Key(op), op.date, op.qty, v});
      }
    std::vector<const FifoOp*> issues;
    qty = value = 0;
    notApplied.clear();
    for (const FifoOp& op : ops) {
      if (op.code == '7') {
        Layer& l = layers[byDoc.at(op.source)];
        double q = op.goods == 'Y' ? op.qty : 0;
        double v;
        if (std::fabs(q - l.qty) < 1e-9)
          v = l.value;
        else if (q < l.qty)
          v = op.amount;
        else {
          notApplied.push_back(op.doc);
          continue;
        }
        l.qty -= q;
        l.value = R2(l.value - v);
        cost[op.doc] = v;
      } else if (op.code == '5') {
        Layer& l = layers[byDoc.at(op.source)];
        l.value = R2(l.value + op.amount);
        cost[op.doc] = op.amount;
      }
    }
    size_t at = 0;
    State s;
    if (!layers.empty()) s = {layers[0].key, layers[0].qty, layers[0].value};
    for (const FifoOp& op : ops) {
      before[Key(op)] = s;
      bool issue = op.code == '4' || op.code == '6' || op.code == '9' ||
                   (op.code == '7' && std::find(notApplied.begin(), notApplied.end(), op.doc) != notApplied.end());
      if (op.code == '0' || op.code == '1' || op.code == '3') qty += op.qty, value += op.amount;
      if (op.code == '2' && op.goods == 'Y') qty += op.qty, value += layers[byDoc.at(op.doc)].value;
      if (op.code == '5') value += op.amount;
      if (op.code == '7' && !issue) value -= cost[op.doc], qty -= op.goods == 'Y' ? op.qty : 0;
      if (!issue) continue;
      double n = op.code == '7' && op.goods != 'Y' ? 0 : op.qty, c = 0;
      bool took = n > 0;
      while (n > 1e-9 && s.key != "-") {
        if (layers.empty()) {
          s = {"-", 0, 0};
          break;
        }
        double unit = Unit(layers[at].value, layers[at].qty);
        if (s.qty - n > 1e-9) {
          double part = std::min(R2(n * unit), s.value);
          c += part;
          s.qty -= n;
          s.value = R2(s.value - part);
          n = 0;
          break;
        }
        if (s.value > 0) c += s.value;
        n -= s.qty;
        if (std::fabs(n) < 1e-9) {
          s.qty = s.value = 0;
          break;
        }
        if (++at >= layers.size()) {
          s = {"-", 0, 0};
          break;
        }
        s = {layers[at].key, layers[at].qty, layers[at].value};
      }
      if (s.key == "" && took) s = {"-", 0, 0};
      if (n > 1e-9) c += standard * n;
      c = R2(c);
      late[op.doc] = took && (s.key == "-" || layers[at].date > std::string(op.date));
      if (s.key == "-") s.qty = s.value = 0;
      cost[op.doc] = c;
      qty -= op.qty;
      value -= c;
    }
    end = s;
    value = R2(value);
  }

  double returnValue(const FifoOp& op) const {
    auto sale = cost.find(op.source);
    return sale == cost.end() ? 0 : sale->second;
  }
};

class FifoTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
  }

  int add(const std::string& item, const FifoOp& op) {
    FieldValues more;
    if (!op.source.empty()) more["REFKEY"] = PadText(op.source, 12) + "001";
    if (op.code == '7' || op.code == '2') more["RETSTK"] = std::string(1, op.goods);
    return addLine(item, op.doc, op.date, op.code, op.code == '5' ? 0 : op.qty, op.amount, more);
  }

  // The whole card again, as the item recalculation runs it: layers
  // rebuilt, then one pass in recalculation mode from the first line.
  int recalculate(const std::string& item) {
    ResetStockLockCount();
    WriteScope save;
    std::string code = PadText(item, 20);
    if (SeekAndLockStockItem(&db, code.c_str()) != 0 || FifoPrePass(&db, 'F') != 0) save.Fail();
    SelectSTCRD1(db);
    int rc = -1;
    if (d4seek(db.STCRD_data, code.c_str()) >= 0 && !d4eof(db.STCRD_data) &&
        FindItemLocation(&db, code.c_str(), "01  ") == 0) {
      STCRD_FLD* c = GetFldSTCRD(db);
      f4assign(c->runkey, "");
      f4assignDouble(c->runqty, 0);
      f4assignDouble(c->runval, 0);
      StockCardRecord r;
      LoadCardRecord(&db, &r);
      SetStockPolicy(ItemStockPolicy(&db));
      rc = FifoCardPass(&db, kCardRecalc, &r, "DUMY");
    }
    if (rc < 0 || save.Write(db.STMAS_data, d4recNo(db.STMAS_data)) != 0) save.Fail();
    return save.Commit() == 0 && rc >= 0 ? 0 : -1;
  }

  // Every line of the card and the item's totals as the calculator has them.
  void expectCard(const std::string& item, const std::vector<FifoOp>& ops, double standard) {
    FifoCalc calc(ops, standard);
    std::vector<StoredCard> stored = card(item);
    ASSERT_EQ(stored.size(), ops.size());
    for (const StoredCard& line : stored) {
      SCOPED_TRACE(line.key);
      std::string doc = line.key.substr(9, 12);
      while (!doc.empty() && doc.back() == ' ') doc.pop_back();
      if (calc.cost.count(doc)) {
        EXPECT_NEAR(line.value, calc.cost[doc], 0.001);
      }
      const FifoCalc::State& s = calc.before[line.key];
      if (s.key == "-") {
        EXPECT_EQ(line.runkey[0], '-');
      } else if (!s.key.empty()) {
        EXPECT_EQ(line.runkey, s.key);
      }
      EXPECT_NEAR(line.runQty, s.qty, 0.001);
      EXPECT_NEAR(line.runValue, s.value, 0.001);
    }
    auto totals = itemFields(item, {"TOTBAL", "TOTVAL", "MREMBAL", "MREMVAL"});
    EXPECT_NEAR(totals["TOTBAL"], calc.qty, 0.001);
    EXPECT_NEAR(totals["TOTVAL"], calc.value, 0.001);
    EXPECT_NEAR(totals["MREMBAL"], calc.end.qty, 0.001);
    EXPECT_NEAR(totals["MREMVAL"], calc.end.value, 0.001);
    EXPECT_NEAR(locField(item, "01", "LOCBAL"), calc.qty, 0.001);
  }
};

// Document numbers of one item's history, kept apart from other items'.
std::vector<FifoOp> Prefixed(std::vector<FifoOp> ops, const std::string& prefix) {
  for (FifoOp& op : ops) {
    op.doc = prefix + op.doc;
    if (!op.source.empty()) op.source = prefix + op.source;
  }
  return ops;
}

struct FifoCase {
  const char* name;
  double standard;
  std::vector<FifoOp> ops;  // in the order they are entered
  std::map<std::string, double> cost;  // what the case is about
};

TEST_F(FifoTest, CostsAgainstTheCalculator) {
  const FifoCase cases[] = {
      {"two layers, an issue across them",
       0,
       {{"P1", "20260301", '0', 10, 50}, {"P2", "20260302", '0', 10, 60}, {"S1", "20260310", '9', 15, 200}},
       {{"S1", 80}}},
      {"a layer used up exactly, the next issue from the next layer",
       0,
       {{"P1", "20260301", '0', 10, 50}, {"P2", "20260302", '0', 10, 60}, {"S1", "20260310", '9', 10, 0},
        {"S2", "20260311", '6', 3, 0}},
       {{"S1", 50}, {"S2", 18}}},
      {"partial slices at the layer's unit cost, never above what is left",
       0,
       {{"P1", "20260301", '0', 3, 10}, {"S1", "20260302", '9', 1, 0}, {"S2", "20260303", '9', 1, 0},
        {"S3", "20260304", '9', 1, 0}},
       {{"S1", 3.33}, {"S2", 3.33}, {"S3", 3.34}}},
      {"a receipt inserted before an issue becomes its layer",
       0,
       {{"P1", "20260301", '0', 10, 50}, {"S1", "20260310", '9', 15, 0}, {"P2", "20260305", '0', 10, 60}},
       {{"S1", 80}}},
      {"a receipt inserted before issues that already went past its place",
       0,
       {{"P1", "20260301", '0', 10, 50}, {"P3", "20260320", '0', 10, 70}, {"S1", "20260302", '9', 12, 0},
        {"S2", "20260325", '9', 3, 0}, {"P2", "20260305", '0', 10, 60}},
       {{"S1", 62}, {"S2", 18}}},
      {"an issue dated before its layer",
       0,
       {{"P1", "20260305", '0', 10, 50}, {"S1", "20260301", '9', 5, 0}},
       {{"S1", 25}}},
      {"issues beyond the last layer at the standard cost",
       7,
       {{"P1", "20260301", '0', 10, 50}, {"S1", "20260305", '9', 12, 0}, {"S2", "20260306", '9', 3, 0}},
       {{"S1", 64}, {"S2", 21}}},
      {"a receipt after the shortage takes the issues back",
       7,
       {{"P1", "20260301", '0', 10, 50}, {"S1", "20260305", '9', 12, 0}, {"S2", "20260306", '9', 3, 0},
        {"P2", "20260310", '0', 10, 80}},
       {{"S1", 66}, {"S2", 24}}},
      {"purchase return of a whole layer at its exact remaining value",
       0,
       {{"P1", "20260301", '0', 3, 10}, {"P2", "20260302", '0', 10, 60}, {"R1", "20260303", '7', 3, 9.99, "P1"},
        {"S1", "20260304", '9', 5, 0}},
       {{"R1", 10}, {"S1", 30}}},
      {"purchase return of part of a layer at its entered amount",
       0,
       {{"P1", "20260301", '0', 10, 50}, {"P2", "20260302", '0', 10, 60}, {"S1", "20260303", '9', 2, 0},
        {"R1", "20260304", '7', 4, 21, "P1"}, {"S2", "20260305", '9', 6, 0}},
       {{"R1", 21}, {"S1", 9.67}, {"S2", 31.33}}},
      {"purchase return without goods takes value only",
       0,
       {{"P1", "20260301", '0', 10, 50}, {"R1", "20260304", '7', 0, 10, "P1", 'N'}, {"S1", "20260305", '9', 5, 0}},
       {{"R1", 10}, {"S1", 20}}},
      {"a value adjustment on a layer already used recosts its issues",
       0,
       {{"P1", "20260301", '0', 10, 50}, {"P2", "20260302", '0', 10, 60}, {"S1", "20260303", '9', 4, 0},
        {"A1", "20260304", '5', 0, 10, "P1"}, {"S2", "20260305", '9', 8, 0}},
       {{"S1", 24}, {"S2", 48}}},
      {"sales return of a whole sale is a layer at the sale's cost",
       0,
       {{"P1", "20260301", '0', 10, 50}, {"P2", "20260302", '0', 10, 60}, {"S1", "20260303", '9', 4, 0},
        {"C1", "20260304", '2', 4, 0, "S1"}, {"S2", "20260305", '9', 20, 0}},
       {{"S1", 20}, {"S2", 110}}},
  };
  int n = 0;
  for (const FifoCase& s : cases) {
    SCOPED_TRACE(s.name);
    std::string item = "F" + std::to_string(++n);
    addItem(item, "FIFO", {{"STNPR", Num(s.standard)}});
    std::vector<FifoOp> ops = Prefixed(s.ops, item + "-");
    for (const FifoOp& op : ops) EXPECT_GE(add(item, op), 0) << op.doc;
    expectCard(item, ops, s.standard);
    FifoCalc calc(ops, s.standard);
    for (const auto& [doc, value] : s.cost) EXPECT_NEAR(calc.cost[item + "-" + doc], value, 0.001) << doc;
  }
}

// The worked example: 10 at 5.00 and 10 at 6.00, an issue of 15 costs 80.00
// and leaves the second layer with 5 worth 30.00.
TEST_F(FifoTest, IssueAcrossTwoLayers) {
  addItem("F", "FIFO");
  ASSERT_EQ(add("F", {"P1", "20260301", '0', 10, 50}), 0);
  ASSERT_EQ(add("F", {"P2", "20260302", '0', 10, 60}), 0);
  ASSERT_EQ(add("F", {"S1", "20260310", '9', 15, 200}), 0);
  ASSERT_TRUE(seekLine("S1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 80, 1e-9);
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xunitpr), 5.3333, 1e-9);
  auto item = itemFields("F", {"MREMBAL", "MREMVAL", "TOTBAL", "TOTVAL"});
  EXPECT_NEAR(item["MREMBAL"], 5, 1e-9);
  EXPECT_NEAR(item["MREMVAL"], 30, 1e-9);
  EXPECT_NEAR(item["TOTBAL"], 5, 1e-9);
  EXPECT_NEAR(item["TOTVAL"], 30, 1e-9);
  // Taking the issue back (removed, or its document cancelled) leaves both
  // layers whole.
  for (int mode : {kCardRemove, kCardCancel}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(removeLine("S1", mode), 0);
    EXPECT_FALSE(seekLine("S1"));
    item = itemFields("F", {"MREMBAL", "MREMVAL", "TOTBAL", "TOTVAL"});
    EXPECT_NEAR(item["TOTBAL"], 20, 1e-9);
    EXPECT_NEAR(item["TOTVAL"], 110, 1e-9);
    EXPECT_NEAR(item["MREMBAL"], 10, 1e-9);
    EXPECT_NEAR(item["MREMVAL"], 50, 1e-9);
    if (mode == kCardRemove) {
      ASSERT_EQ(add("F", {"S1", "20260310", '9', 15, 200}), 0);
    }
  }
}

TEST_F(FifoTest, ShortagesUnderThePolicy) {
  struct Case {
    const char* policy;
    int result;
  } cases[] = {{"N", 605}, {"A", 605}, {"Y", 0}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    std::string item = "SH" + std::to_string(++n);
    addItem(item, "FIFO", {{"NEGALLOW", c.policy}, {"STNPR", "4"}});
    ASSERT_EQ(add(item, {item + "P1", "20260305", '0', 10, 50}), 0);
    // Dated before the only layer: costed from it, reported all the same.
    EXPECT_EQ(add(item, {item + "S1", "20260301", '9', 5, 0}), c.result);
    // Beyond the last layer.
    EXPECT_EQ(add(item, {item + "S2", "20260310", '9', 7, 0}), c.result);
    if (c.result != 0) {
      EXPECT_EQ(std::string(StockShortageItem()), PadText(item, 20));
    }
    ASSERT_TRUE(seekLine(item + "S2"));
    EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 25 + 8, 1e-9);
    EXPECT_EQ(itemFields(item, {"MREMBAL"})["MREMBAL"], 0);
  }
}

// A return of more than its receipt still holds is not applied (2675): the
// goods go out as an issue from the layers.
TEST_F(FifoTest, ReturnOfMoreThanIsLeft) {
  addItem("F", "FIFO");
  ASSERT_EQ(add("F", {"P1", "20260301", '0', 10, 50}), 0);
  ASSERT_EQ(add("F", {"P2", "20260302", '0', 10, 60}), 0);
  ClearLog();
  ASSERT_EQ(add("F", {"R1", "20260303", '7', 12, 70, "P1"}), 0);
  EXPECT_NE(LogText().find("2675\tF                    20260303 R1-001  more than receipt P1001 holds, not applied"),
            std::string::npos)
      << LogText();
  EXPECT_EQ(LogText().find("2694\t"), std::string::npos);
  ASSERT_TRUE(seekLine("R1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 62, 1e-9);  // 10 x 5.00 + 2 x 6.00
  EXPECT_EQ(f4str(GetFldSTCRD(db)->linstat)[0], '6');
  ASSERT_TRUE(seekLine("P1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->retqty), 0, 1e-9);
  // Brought down to what is there, it is applied.
  ClearLog();
  ASSERT_EQ(changeLine("R1", 10, 50), 0);
  ASSERT_TRUE(seekLine("P1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->retqty), -10, 1e-9);
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->remval), 0, 1e-9);
  ASSERT_TRUE(seekLine("R1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 50, 1e-9);
  EXPECT_EQ(LogText(), "");
  auto item = itemFields("F", {"TOTBAL", "TOTVAL"});
  EXPECT_NEAR(item["TOTBAL"], 10, 1e-9);
  EXPECT_NEAR(item["TOTVAL"], 60, 1e-9);
  // A return whose receipt is not on the card is logged and goes out as an
  // issue; without goods it says so too.
  ClearLog();
  ASSERT_EQ(add("F", {"R2", "20260304", '7', 1, 6, "NOSUCH"}), 0);
  EXPECT_NE(LogText().find("2015\t"), std::string::npos) << LogText();
  ASSERT_TRUE(seekLine("R2"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 6, 1e-9);
  ClearLog();
  ASSERT_EQ(add("F", {"R3", "20260305", '7', 0, 6, "NOSUCH", 'N'}), 0);
  EXPECT_NE(LogText().find("2694\t"), std::string::npos) << LogText();
  // An adjustment dated before its receipt is applied and logged.
  ClearLog();
  ASSERT_EQ(add("F", {"A1", "20260301", '5', 0, 10, "P2"}), 0);
  EXPECT_NE(LogText().find("2679\tF                    20260301 A1-001  adjustment before its receipt of 20260302"),
            std::string::npos)
      << LogText();
  ASSERT_TRUE(seekLine("P2"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->remval), 70, 1e-9);
}

// A sale that runs past the last receipt takes its own return as a layer:
// the return keeps its value from then on (marked '4') and says so.
TEST_F(FifoTest, SaleTakingItsOwnReturn) {
  addItem("F", "FIFO", {{"STNPR", "7"}});
  ASSERT_EQ(add("F", {"P1", "20260301", '0', 2, 10}), 0);
  ASSERT_EQ(add("F", {"S1", "20260302", '9', 3, 0}), 0);
  ASSERT_TRUE(seekLine("S1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 17, 1e-9);
  ClearLog();
  ASSERT_EQ(add("F", {"C1", "20260303", '2', 1, 0, "S1"}), 0);
  EXPECT_NE(LogText().find("2677\t"), std::string::npos) << LogText();
  ASSERT_TRUE(seekLine("C1"));
  EXPECT_EQ(f4str(GetFldSTCRD(db)->linstat)[0], '4');
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 5.67, 1e-9);
  ASSERT_TRUE(seekLine("S1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 15.67, 1e-9);
  auto item = itemFields("F", {"TOTBAL", "TOTVAL"});
  EXPECT_NEAR(item["TOTBAL"], 0, 1e-9);
  EXPECT_NEAR(item["TOTVAL"], 0, 1e-9);
}

// Cutting a receipt below what was returned from it is refused and writes
// nothing.
TEST_F(FifoTest, ReceiptCutBelowItsReturns) {
  addItem("F", "FIFO");
  ASSERT_EQ(add("F", {"P1", "20260301", '0', 10, 50}), 0);
  ASSERT_EQ(add("F", {"R1", "20260303", '7', 4, 20, "P1"}), 0);
  ASSERT_EQ(add("F", {"S1", "20260304", '9', 3, 0}), 0);
  std::vector<StoredCard> before = card("F");
  auto totals = itemFields("F", {"TOTBAL", "TOTVAL", "MREMBAL", "MREMVAL"});
  messages.boxes.clear();
  EXPECT_EQ(changeLine("P1", 3, 15), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{2016});
  std::vector<StoredCard> after = card("F");
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].key, before[i].key);
    EXPECT_EQ(after[i].qty, before[i].qty);
    EXPECT_EQ(after[i].value, before[i].value);
  }
  EXPECT_EQ(itemFields("F", {"TOTBAL", "TOTVAL", "MREMBAL", "MREMVAL"}), totals);
  // Down to the returned 4 is allowed.
  EXPECT_EQ(changeLine("P1", 4, 20), 0);
  EXPECT_NEAR(itemFields("F", {"TOTBAL"})["TOTBAL"], -3, 1e-9);
}

// Removing returns and adjustments gives their receipt back its layer.
TEST_F(FifoTest, RemovingReturnsAndAdjustments) {
  addItem("F", "FIFO");
  ASSERT_EQ(add("F", {"P1", "20260301", '0', 10, 50}), 0);
  ASSERT_EQ(add("F", {"R1", "20260303", '7', 4, 21, "P1"}), 0);
  ASSERT_EQ(add("F", {"A1", "20260304", '5', 0, 6, "P1"}), 0);
  ASSERT_EQ(add("F", {"S1", "20260305", '9', 6, 0}), 0);
  ASSERT_TRUE(seekLine("S1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 35, 1e-9);  // 50 - 21 + 6
  ASSERT_EQ(removeLine("R1"), 0);
  ASSERT_EQ(removeLine("A1"), 0);
  expectCard("F", {{"P1", "20260301", '0', 10, 50}, {"S1", "20260305", '9', 6, 0}}, 0);
  ASSERT_TRUE(seekLine("P1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->retqty), 0, 1e-9);
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->retval), 0, 1e-9);
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->remval), 50, 1e-9);
}

// Random histories of receipts, issues, returns and value adjustments,
// changes and removals, entered in any date order: after each step the
// card is the calculator's, and a recalculation of the whole card (layers
// rebuilt, returns and adjustments applied again, one pass) changes none of
// its lines.
TEST_F(FifoTest, RandomHistoriesMatchTheCalculator) {
  std::mt19937 random(28);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::string item = "R" + std::to_string(round);
    addItem(item, "FIFO", {{"STNPR", "3"}});
    std::vector<FifoOp> ops;
    static const char* const kDates[] = {"20260301", "20260302", "20260303", "20260304", "20260305",
                                         "20260306", "20260307", "20260308"};
    // A receipt that a return or adjustment refers to stays as it is.
    auto referred = [&](const std::string& doc) {
      return std::any_of(ops.begin(), ops.end(), [&](const FifoOp& o) { return o.source == doc; });
    };
    for (int step = 0; step < 24; ++step) {
      int what = static_cast<int>(random() % 12);
      std::string doc = "D" + std::to_string(round) + "-" + std::to_string(step);
      const char* date = kDates[random() % 8];
      std::vector<size_t> free;
      for (size_t i = 0; i < ops.size(); ++i)
        if (ops[i].code == '0' && ops[i].qty >= 2 && !referred(ops[i].doc)) free.push_back(i);
      if (what < 4 || ops.empty()) {
        FifoOp op{doc, date, '0', double(random() % 9 + 1), double(random() % 9000 + 100) / 100};
        ops.push_back(op);
        ASSERT_EQ(add(item, op), 0) << doc;
      } else if (what < 7) {
        FifoOp op{doc, date, random() % 2 ? '9' : '6', double(random() % 7 + 1), 0};
        ops.push_back(op);
        ASSERT_GE(add(item, op), 0) << doc;
      } else if (what == 7 && !free.empty()) {
        const FifoOp& receipt = ops[free[random() % free.size()]];
        FifoOp op{doc, date, '7', double(random() % static_cast<int>(receipt.qty - 1) + 1),
                  double(random() % 2000 + 1) / 100, receipt.doc};
        ops.push_back(op);
        ASSERT_GE(add(item, op), 0) << doc;
      } else if (what == 8 && !free.empty()) {
        const FifoOp& receipt = ops[free[random() % free.size()]];
        FifoOp op{doc, date, '5', 0, double(random() % 2000 + 1) / 100, receipt.doc};
        ops.push_back(op);
        ASSERT_GE(add(item, op), 0) << doc;
      } else if (what < 10) {
        size_t i = random() % ops.size();
        FifoOp& op = ops[i];
        if (op.code != '0' && op.code != '6' && op.code != '9') continue;
        if (op.code == '0' && referred(op.doc)) continue;
        op.qty = double(random() % 9 + 1);
        if (op.code == '0') op.amount = double(random() % 9000 + 100) / 100;
        ASSERT_GE(changeLine(op.doc, op.qty, op.amount), 0) << op.doc;
      } else {
        size_t i = random() % ops.size();
        if (referred(ops[i].doc)) continue;
        ASSERT_GE(removeLine(ops[i].doc), 0) << ops[i].doc;
        ops.erase(ops.begin() + static_cast<long>(i));
      }
      SCOPED_TRACE(step);
      expectCard(item, ops, 3);
      if (HasFailure()) return;
    }
    auto stored = [&] {
      std::vector<std::string> out;
      for (const StoredCard& l : card(item)) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s %.2f %.2f %s %.2f %.2f", l.key.c_str(), l.qty, l.value, l.runkey.c_str(),
                      l.runQty, l.runValue);
        out.push_back(buf);
      }
      return out;
    };
    std::vector<std::string> incremental = stored();
    ASSERT_EQ(recalculate(item), 0);
    EXPECT_EQ(stored(), incremental);
    expectCard(item, ops, 3);
  }
}

// With cost by location each location's card is FIFO of its own; a
// transfer out is an issue at its location and its twin a layer at the
// destination, worth what the transfer cost. Random histories of both
// locations and transfers between them: every line, each location's
// balance and running state and the item's totals as the calculator has
// them, the twin always the out line's.
class FifoByLocationTest : public FifoTest {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany({{"LOC_COST", "Y"}});
  }
  struct LocOp {
    FifoOp op;
    std::string location;
  };
  void expectLocations(const std::string& item, const std::vector<LocOp>& ops) {
    std::vector<FifoOp> first, second;
    for (const LocOp& o : ops) (o.location == "01" ? first : second).push_back(o.op);
    FifoCalc one(first, 3);
    std::vector<FifoOp> twins = second;
    for (const LocOp& o : ops)
      if (o.op.code == '4') twins.push_back({o.op.doc, o.op.date, '3', o.op.qty, one.cost[o.op.doc]});
    FifoCalc two(twins, 3);
    for (const StoredCard& line : card(item)) {
      SCOPED_TRACE(line.location + " " + line.key);
      std::string doc = line.key.substr(9, 12);
      while (!doc.empty() && doc.back() == ' ') doc.pop_back();
      FifoCalc& calc = line.location == "01  " ? one : two;
      if (line.code == '3') {
        EXPECT_NEAR(line.value, one.cost[doc], 0.001);
      } else if (calc.cost.count(doc)) {
        EXPECT_NEAR(line.value, calc.cost[doc], 0.001);
      }
      const FifoCalc::State& s = calc.before[line.key];
      if (s.key == "-") {
        EXPECT_EQ(line.runkey[0], '-');
      } else if (!s.key.empty()) {
        EXPECT_EQ(line.runkey, s.key);
      }
      EXPECT_NEAR(line.runQty, s.qty, 0.001);
      EXPECT_NEAR(line.runValue, s.value, 0.001);
    }
    EXPECT_NEAR(locField(item, "01", "LOCBAL"), one.qty, 0.001);
    EXPECT_NEAR(locField(item, "01", "LOCVAL"), one.value, 0.001);
    EXPECT_NEAR(locField(item, "02", "LOCBAL"), two.qty, 0.001);
    EXPECT_NEAR(locField(item, "02", "LOCVAL"), two.value, 0.001);
    EXPECT_NEAR(locField(item, "01", "RUNQTY"), one.end.qty, 0.001);
    EXPECT_NEAR(locField(item, "02", "RUNVAL"), two.end.value, 0.001);
    auto totals = itemFields(item, {"TOTBAL", "TOTVAL"});
    EXPECT_NEAR(totals["TOTBAL"], one.qty + two.qty, 0.001);
    EXPECT_NEAR(totals["TOTVAL"], one.value + two.value, 0.001);
  }
};

TEST_F(FifoByLocationTest, RandomHistoriesWithTransfers) {
  std::mt19937 random(2802);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::string item = "L" + std::to_string(round);
    addItem(item, "FIFO", {{"STNPR", "3"}}, {"01", "02"});
    std::vector<LocOp> ops;
    static const char* const kDates[] = {"20260301", "20260302", "20260303", "20260304", "20260305", "20260306"};
    for (int step = 0; step < 18; ++step) {
      int what = static_cast<int>(random() % 10);
      std::string doc = "L" + std::to_string(round) + "-" + std::to_string(step);
      const char* date = kDates[random() % 6];
      std::string location = random() % 3 ? "01" : "02";
      if (what < 4 || ops.empty()) {
        LocOp o{{doc, date, '0', double(random() % 9 + 1), double(random() % 9000 + 100) / 100}, location};
        ops.push_back(o);
        ASSERT_EQ(addLine(item, doc, date, '0', o.op.qty, o.op.amount, {}, location), 0) << doc;
      } else if (what < 6) {
        LocOp o{{doc, date, '9', double(random() % 6 + 1), 0}, location};
        ops.push_back(o);
        ASSERT_GE(addLine(item, doc, date, '9', o.op.qty, 0, {}, location), 0) << doc;
      } else if (what < 8) {
        LocOp o{{doc, date, '4', double(random() % 6 + 1), 0}, "01"};
        ops.push_back(o);
        ASSERT_GE(addLine(item, doc, date, '4', o.op.qty, 0, {{"PEOPLE", "02"}}), 0) << doc;
      } else if (what == 8) {
        LocOp& o = ops[random() % ops.size()];
        o.op.qty = double(random() % 8 + 1);
        if (o.op.code == '0') o.op.amount = double(random() % 9000 + 100) / 100;
        ASSERT_GE(changeLine(o.op.doc, o.op.qty, o.op.amount), 0) << o.op.doc;
      } else {
        size_t i = random() % ops.size();
        if (ops[i].op.code == '4') continue;  // a transfer goes with its document, twin and all
        ASSERT_GE(removeLine(ops[i].op.doc), 0) << ops[i].op.doc;
        ops.erase(ops.begin() + static_cast<long>(i));
      }
      SCOPED_TRACE(step);
      expectLocations(item, ops);
      if (HasFailure()) return;
    }
  }
}

// A return at another location than its receipt is not taken off the
// receipt: without goods it says so (2178).
TEST_F(FifoByLocationTest, ReturnAtAnotherLocation) {
  addItem("F", "FIFO", {}, {"01", "02"});
  ASSERT_EQ(addLine("F", "P1", "20260301", '0', 10, 50), 0);
  ClearLog();
  ASSERT_EQ(addLine("F", "R1", "20260302", '7', 0, 10, {{"RETSTK", "N"}, {"REFKEY", PadText("P1", 12) + "001"}}, "02"),
            0);
  EXPECT_NE(LogText().find("2178\t"), std::string::npos) << LogText();
  ASSERT_TRUE(seekLine("P1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->remval), 50, 1e-9);
  ASSERT_TRUE(seekLine("R1"));
  EXPECT_EQ(f4str(GetFldSTCRD(db)->linstat)[0], '6');
}

// The year end's brought-forward mark lives in a field no pass writes.
TEST_F(FifoTest, BroughtForwardMarkSurvivesThePasses) {
  addItem("F", "FIFO");
  ASSERT_EQ(add("F", {"P1", "20251231", '0', 10, 50}), 0);
  ASSERT_TRUE(seekLine("P1"));
  f4assign(d4field(db.STCRD_data, "BFMARK"), "-BF-");
  ASSERT_EQ(d4write(db.STCRD_data, d4recNo(db.STCRD_data), 0), 0);
  d4unlock(db.STCRD_data);
  ASSERT_EQ(add("F", {"S1", "20260310", '9', 4, 0}), 0);
  ASSERT_EQ(add("F", {"P0", "20251201", '0', 1, 9}), 0);
  ASSERT_TRUE(seekLine("P1"));
  EXPECT_EQ(std::string(f4str(d4field(db.STCRD_data, "BFMARK"))), "-BF-");
  EXPECT_NE(f4str(GetFldSTCRD(db)->runkey)[0], '-');
  ASSERT_TRUE(seekLine("S1"));
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->xtrnval), 9 + 15, 1e-9);
}

}  // namespace
}  // namespace qvtest
