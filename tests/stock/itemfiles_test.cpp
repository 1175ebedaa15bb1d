// The item-file rules: the reorder line in force, the season day, the
// balance-forward check, the opening balances of the locations grid,
// deleting a location or an item, the save of an item, item-owned account
// sets, the base-price adjustment and the serial units' print rule.
#include <gtest/gtest.h>

#include <iconv.h>

#include <fstream>

#include <filesystem>

#include "data/actlog.h"
#include "data/killed_writes.h"
#include "forms/screendef.h"
#include "stock/bfreport.h"
#include "stock/itemcallbacks.h"
#include "stock/itemfiles.h"
#include "stock_fixture.h"
#include "support/processes.h"
#include "qvtable_artrnrm.h"
#include "qvtable_isfld.h"
#include "qvtable_oesoit.h"
#include "qvtable_poprit.h"
#include "qvtable_stcod.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stmin.h"
#include "qvtable_stpri.h"
#include "qvtable_sttak.h"

namespace qvtest {
namespace {

// Runs the item-file functions on tables in the test's data directory and checks the results
// through field values, record counts and numbered message boxes. Most tests place the current
// item or location with goItem and goLocation, type into the record buffer, then call the
// function, which takes its record from that buffer. Failure tests hand a state reader and a
// repeatable call to expectAllOrNothing or to the killed-process helper. Message boxes, the
// lock-wait answer and the write hooks are shared state, so tests clear or reset them around a
// call. The callback tests further down reuse this setup and look their functions up by name.
class ItemFilesTest : public StockFixture {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
    // These tables are opened on top of what the fixture has open. The reopen step in
    // expectAllOrNothing has to repeat the ones its calls write, because closing all tables drops
    // them too.
    ASSERT_NE(UseSTMIN(db), nullptr);
    ASSERT_NE(UseSTPRI(db), nullptr);
    ASSERT_NE(UseISFLD(db), nullptr);
    ASSERT_NE(UseARTRNRM(db), nullptr);
    // The range and date scope is read from record 1, so an empty table gets one blank record.
    // Without it setScope would have nothing to fill.
    if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {});
    d4go(db.ISFLD_data, 1);
  }
  // The n-th write of the call fails, for n = 1, 2 ... until the call has
  // fewer writes: each failure answers -1 and leaves every table as it was;
  // the call that finally runs whole gives what one never failed gives.
  void expectAllOrNothing(const FailingCall& c, const std::function<void()>& checkResult = {}) {
    // The starting state is read while the tables are still open. They are closed before the
    // snapshot, so the copied bytes are those of closed files, and each reopen puts exactly these
    // bytes back.
    const std::string before = c.state();
    CloseAllTables(&db);
    const auto files = snapshot(data());
    // Closes before overwriting the files, so that no open handle keeps a view of the previous
    // contents, then opens the company again together with the extra tables the calls need.
    auto reopen = [&] {
      CloseAllTables(&db);
      for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
      ASSERT_EQ(OpenCompanyData(&db), 0);
      openStock();
      ASSERT_NE(UseSTMIN(db), nullptr);
      ASSERT_NE(UseSTPRI(db), nullptr);
      ASSERT_NE(UseARTRNRM(db), nullptr);
    };
    reopen();
    // The undisturbed run comes first and supplies the expected end state. The check that it
    // differs from the start keeps the later comparisons meaningful: a call that changed nothing
    // would pass all of them.
    ASSERT_EQ(c.call(), 0);
    const std::string after = c.state();
    ASSERT_NE(before, after);
    if (checkResult) checkResult();
    reopen();
    // Static so that the hook below can read it without a capture; the loop changes it between
    // calls while the same hook stays installed.
    static int failAt = 0;
    // Refuses just the write whose number equals failAt, at the stage before the change. With
    // failAt at 3, writes 1 and 2 go through and the third is refused, so the call has two
    // finished changes to take back.
    SetWriteScopeTestHook(
        [](int n, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange && n == failAt ? -1 : 0; });
    int n = 1, result = -1;
    // The tables are not restored between attempts, so each call starts from what the failed one
    // before it left. A call of three writes fails for n = 1, 2 and 3 and runs whole at n = 4. The
    // limit of 100 ends the loop for a call that keeps failing, and the result is then still -1.
    for (; n < 100; ++n) {
      SCOPED_TRACE(n);
      failAt = n;
      result = c.call();
      if (result != -1) break;
      ASSERT_EQ(c.state(), before);
    }
    // Removed before the final checks so that later writes run unhindered. A final n above 2 means
    // at least two different writes were refused, so the call really has several steps to keep
    // together.
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_GT(n, 2);
    EXPECT_EQ(c.state(), after);
  }
  // Hands over the boxes shown since the last call and empties the list, so two calls in a row
  // check two separate stretches of the test.
  std::vector<int> boxNumbers() {
    std::vector<int> out;
    for (const auto& b : messages.boxes) out.push_back(b.number);
    messages.boxes.clear();
    return out;
  }
  // Leaves the item as the current record, which is where the functions under test take it from.
  // The key is the code padded to 20 characters, and 0 from the seek means an exact match. It
  // returns nothing because the ASSERT macros only work in a void function.
  void goItem(const std::string& code) {
    SelectSTMAS1(db);
    ASSERT_EQ(d4seek(db.STMAS_data, PadText(code, 20).c_str()), 0) << code;
  }
  // The location key is the item code padded to 20 characters followed by the location padded to
  // 4. The item's own record is not moved, so tests that need both call goItem as well.
  void goLocation(const std::string& code, const std::string& loc) {
    SelectSTLOC1(db);
    ASSERT_EQ(d4seek(db.STLOC_data, (PadText(code, 20) + PadText(loc, 4)).c_str()), 0) << code << loc;
  }
  // Only the named fields are written; the others keep what an earlier call put there. The second
  // range adjustment below depends on this: it names no amount and still works with the 10 percent
  // of the first.
  void setScope(const FieldValues& v) {
    d4go(db.ISFLD_data, 1);
    for (const auto& [k, x] : v) f4assign(d4field(db.ISFLD_data, k.c_str()), x.c_str());
    ASSERT_EQ(d4write(db.ISFLD_data, 1, 0), 0);
  }
  // Reads through a handle of its own, so the open tables keep their current record and buffer.
  // Records marked deleted are not counted, and the code is compared over its full 20 characters,
  // so A does not match A1.
  int count(const char* table, const std::string& item) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    int n = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && std::string(f4str(d4field(d, "STKCOD"))).substr(0, 20) == PadText(item, 20)) ++n;
    return n;
  }
  // An item with opening figures at its locations, the item's totals their sums.
  void addOpeningItem(const std::string& code, const std::string& set,
                      std::vector<std::tuple<std::string, double, double>> locs, FieldValues more = {}) {
    double q = 0, v = 0;
    for (auto& [l, lq, lv] : locs) {
      q += lq;
      v += lv;
    }
    FieldValues item = {{"OPNBAL", Num(q)}, {"OPNVAL", Num(v)}, {"TOTBAL", Num(q)}, {"TOTVAL", Num(v)}};
    // Applied after the sums so that a case can contradict them: with 10 at its only location and
    // OPNBAL given as 11, the item no longer agrees with its locations.
    for (auto& [k, x] : more) item[k] = x;
    // The item is added with an empty location list because its location rows follow below with
    // their own opening figures. Each row starts with its balance equal to its opening, as if
    // nothing had moved yet.
    addItem(code, set, item, {});
    for (auto& [l, lq, lv] : locs)
      append(db.STLOC_data, {{"STKCOD", code}, {"LOCCOD", l}, {"OPNBAL", Num(lq)}, {"OPNVAL", Num(lv)},
                             {"LOCBAL", Num(lq)}, {"LOCVAL", Num(lv)}});
  }
  // Writes the card line straight into the table, without a costing pass, so neither the item's
  // nor the location's figures move. That lets a test set lots against openings that do not match
  // them. The date decides whether the line counts as an opening lot: those of 2025 do, those of
  // 2026 do not.
  void addLot(const std::string& item, const std::string& loc, const std::string& seq, const std::string& date,
              double qty, double value) {
    append(db.STCRD_data, {{"STKCOD", item}, {"LOCCOD", loc}, {"DOCNUM", seq}, {"SEQNUM", "001"},
                           {"DOCDAT", date}, {"POSOPR", "1"}, {"TRNQTY", Num(qty)}, {"XTRNQTY", Num(qty)},
                           {"TFACTOR", "1"}, {"XTRNVAL", Num(value)}, {"TRNVAL", Num(value)}});
  }
};

// --- Reorder seasons ---------------------------------------------------------

TEST_F(ItemFilesTest, TheReorderLineInForceIsTheLastSeasonStartedByTheDate) {
  addItem("A");
  addItem("B");
  for (auto [day, min] : {std::pair{"03/01", "10"}, {"06/15", "20"}, {"11/01", "30"}})
    append(db.STMIN_data, {{"STKCOD", "A"}, {"LOCCOD", "01"}, {"BEGDAY", day}, {"MINQTY", min}});
  // A line of another location never counts.
  append(db.STMIN_data, {{"STKCOD", "A"}, {"LOCCOD", "02"}, {"BEGDAY", "01/01"}, {"MINQTY", "99"}});
  // The month and day of the date are compared with the starting days, and the latest one not
  // after it wins. 14 June still falls under 03/01 with 10, and 15 June starts 20. 15 January
  // precedes 03/01, so the line of 11/01 from the year before holds, with 30.
  struct Case {
    const char* date;
    double min;
  } cases[] = {
      {"20260301", 10},  // the first day of a season
      {"20260614", 10},  {"20260615", 20}, {"20261031", 20}, {"20261231", 30},
      {"20260115", 30},  // before the first season of the year: the last one
  };
  goLocation("A", "01");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    setScope({{"ASDATE", c.date}});
    EXPECT_EQ(FindStockMinRecord(&db)[0], ':');
    EXPECT_EQ(f4double(GetFldSTMIN(db)->minqty), c.min);
  }
  // With no line on file the answer is '}' instead of ':', and the buffer is blank. Otherwise the
  // caller would read the quantity left from item A's season.
  goLocation("B", "01");
  EXPECT_EQ(FindStockMinRecord(&db)[0], '}');
  EXPECT_EQ(f4double(GetFldSTMIN(db)->minqty), 0);
  EXPECT_EQ(std::string(f4str(GetFldSTMIN(db)->stkcod)), std::string(20, ' '));
}

TEST(SeasonDay, MonthsAndTheirLengths) {
  // The text has no year, so 02/29 is accepted while 02/30 and 04/31 are not. Month 00, day 00,
  // letters and an empty text are refused.
  for (auto [text, ok] : {std::pair{"02/29", true}, {"01/31", true}, {"12/31", true}, {"02/30", false},
                          {"04/31", false}, {"13/01", false}, {"00/10", false}, {"05/00", false}, {"ab/01", false},
                          {"", false}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(IsValidSeasonDay(text), ok);
  }
}

// --- Balance forward -----------------------------------------------------------

TEST_F(ItemFilesTest, BalanceForwardResultsWithAndWithoutMessages) {
  // Each item breaks one rule, or shows which rule is met first. NEG has 1 at its location against
  // an item value of -1, so its sums disagree too, yet the negative figure is what is reported.
  // LOCNEG has -2 and 2, which do add up to the item's 0, leaving only the negative location to
  // find. SET has no location and still passes because of its type.
  addOpeningItem("GOOD", "AVG", {{"01", 10, 100}, {"02", 5, 50}});
  addOpeningItem("NEG", "AVG", {{"01", 1, 1}}, {{"OPNVAL", "-1"}});
  addOpeningItem("NOLOC", "AVG", {});
  addOpeningItem("SET", "AVG", {}, {{"STKTYP", "1"}});
  addOpeningItem("SUM", "AVG", {{"01", 10, 100}}, {{"OPNBAL", "11"}});
  addOpeningItem("LOCNEG", "AVG", {{"01", -2, 0}, {"02", 2, 0}}, {{"OPNBAL", "0"}});
  struct Case {
    const char* item;
    int result;
  } cases[] = {{"GOOD", 0}, {"NEG", 2603}, {"NOLOC", 2165}, {"SET", 0}, {"SUM", 2657}, {"LOCNEG", 2682}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    goItem(c.item);
    messages.boxes.clear();
    // The second argument decides only whether boxes are shown; the result is the same either way.
    // An item in order also gets a box, 2659, although its result is 0, while the item of type 1
    // gets none.
    EXPECT_EQ(CheckBalanceForward(&db, 0), c.result);
    EXPECT_TRUE(boxNumbers().empty());
    EXPECT_EQ(CheckBalanceForward(&db, 1), c.result);
    std::vector<int> shown = boxNumbers();
    if (c.item == std::string("SET")) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0], c.result == 0 ? 2659 : c.result);
    }
  }
}

TEST_F(ItemFilesTest, FifoLotsAreCheckedPerLocationOrForTheWholeItem) {
  for (bool perLocation : {true, false}) {
    SCOPED_TRACE(perLocation);
    // The company setting is changed in the file with the tables closed, so that opening the
    // company again picks it up. The three stock tables are emptied too, or the second round would
    // find a second item F with the first round's lots.
    CloseAllTables(&db);
    {
      Writer w;
      DATA4* info = w.open(data() + "/ISINFO.DBF");
      d4go(info, 1);
      f4assign(d4field(info, "LOC_COST"), perLocation ? "Y" : "N");
      ASSERT_EQ(d4write(info, 1, 0), 0);
      for (const char* t : {"STMAS", "STLOC", "STCRD"}) {
        DATA4* d = w.open(data() + "/" + t + ".DBF");
        d4zap(d, 1, d4recCount(d));
      }
    }
    ASSERT_EQ(OpenCompanyData(&db), 0);
    openStock();
    // The openings 10, 4 and 6 make 20, and so do the opening lots of 10, 3 and 7, both worth 200.
    // Checked as a whole the item is therefore in order, while location by location 02 and 03 each
    // differ. The 2026 line would mend 02 if it counted (3 + 1 = 4) and would spoil the whole
    // item's total.
    addOpeningItem("F", "FIFO", {{"01", 10, 100}, {"02", 4, 40}, {"03", 6, 60}});
    addLot("F", "01", "LOT1", "20251201", 10, 100);
    addLot("F", "02", "LOT2", "20251201", 3, 30);   // one short at 02
    addLot("F", "03", "LOT3", "20251201", 5, 50);   // and at 03
    addLot("F", "03", "LOT4", "20251215", 2, 20);   // 03's second lot makes it one too many
    addLot("F", "02", "IN", "20260105", 1, 10);     // dated in the year: not a lot
    goItem("F");
    messages.boxes.clear();
    // 14 + 6 + 7 = the item's 20 short by one at 02 and over by one at 03
    EXPECT_EQ(CheckBalanceForward(&db, 0), perLocation ? 2658 : 0);
    EXPECT_TRUE(boxNumbers().empty());
    EXPECT_EQ(CheckBalanceForward(&db, 1), perLocation ? 2658 : 0);
    // With cost by location each of the two wrong locations gets its own box. Without it the
    // single box is the one for an item in order.
    EXPECT_EQ(boxNumbers(), (perLocation ? std::vector<int>{2658, 2658} : std::vector<int>{2659}));
  }
}

// The report's lot handle shows the opening lots only: a lot listed by a
// template under its item never includes a line dated in the year.
TEST_F(ItemFilesTest, TheBalanceForwardReportsLotHandleHoldsOnlyOpeningLots) {
  addOpeningItem("F", "FIFO", {{"01", 10, 100}}, {{"OPNBAL", "11"}});  // out of order: printed
  addLot("F", "01", "OPENLOT", "20251201", 10, 100);
  addLot("F", "01", "YEARLINE", "20260105", 1, 10);
  const std::string lang = data() + "/lang";
  std::filesystem::create_directories(lang);
  const char* kTemplate =
      "[print options]\nOutput=Screen\nLines=60\nRight=80\nTop=0\n"
      "[master file]\nFile=STMAS\nSystem=DATA_PATH\nTag=STMAS1\n"
      "[item file]\nFile=STLOTX\nSystem=DATA_PATH\nTag=STCRD8\n"
      "[report frame]\nBo:~C\nIh:lots;1 STLOTX->STKCOD STMAS->STKCOD\nIb:   ~L           ~T;1 STLOTX->STKCOD STMAS->STKCOD\n[end frame]\n"
      "[data spec]\n~C: 20 \"\",\"STKCOD\",\"\"\n~L: 12 \"\",\"STLOTX->DOCNUM\",\"\"\n"
      "~T: 8 \"\",\"STLOTX->DOCDAT\",\"\"\n";
  // The same template goes under both names, so the test does not depend on which of the two the
  // report loads.
  for (const char* name : {"STOPN.RWT", "STOPN_NL.RWT"}) std::ofstream(lang + "/" + name) << kTemplate;
  SetLanguageDir(lang.c_str());
  SetReportPathVariables(data(), data());
  // The item range from A to Z takes in F, the only item on file.
  setScope({{"STKCOD1", "A"}, {"STKCOD2", "Z"}});
  const std::string out = data() + "/bf.txt";
  ASSERT_EQ(PrintBalanceForwardCheck(&db, nullptr, nullptr, out), 0);
  SetLanguageDir(nullptr);
  std::ifstream in(out);
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Finding the opening lot proves that the lot line was printed at all; without that check an
  // empty report would also lack the line of the year.
  EXPECT_NE(printed.find("OPENLOT"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("YEARLINE"), std::string::npos) << printed;
  // The lot handle gets its own filter back (none) after the run.
  EXPECT_EQ(db.STLOTX_data->pFilter, nullptr);
}

// --- Locations grid -------------------------------------------------------------

TEST_F(ItemFilesTest, ChangingAnOpeningQuantityMovesTheItemTotalsAndAverages) {
  addOpeningItem("A", "AVG", {{"01", 10, 100}, {"02", 0, 0}});
  addOpeningItem("B", "AVG", {{"01", 10, 100}});
  // Without cost by location the location keeps quantities only, as the
  // recalculation leaves it; with it, its value and average too.
  {
    goItem("B");
    goLocation("B", "01");
    // The new figures are typed into the buffer only, and SaveLocationOpening stores them. The old
    // 10 and 100 are passed along because the item moves by the difference: 126 - 100 = 26 brings
    // its value from 100 to 126.
    f4assignDouble(GetFldSTLOC(db)->opnbal, 12);
    f4assignDouble(GetFldSTLOC(db)->opnval, 126);
    ASSERT_EQ(SaveLocationOpening(&db, false, 10, 100), 0);
    EXPECT_EQ(locField("B", "01", "LOCBAL"), 12);
    EXPECT_EQ(locField("B", "01", "LOCVAL"), 0);
    EXPECT_EQ(locField("B", "01", "LOCUNITPR"), 0);
    EXPECT_EQ(itemFields("B", {"TOTVAL"})["TOTVAL"], 126);
    // Switching to cost by location needs the tables closed, the company record changed and the
    // company opened again, since the setting is taken up on opening. The check on Company() makes
    // sure the second half really runs under the new rule.
    CloseAllTables(&db);
    {
      Writer w;
      DATA4* company = w.open(data() + "/ISINFO.DBF");
      ASSERT_EQ(d4go(company, 1), 0);
      f4assign(d4field(company, "LOC_COST"), "Y");
      ASSERT_EQ(d4write(company, 1, 0), 0);
    }
    ASSERT_EQ(OpenCompanyData(&db), 0);
    openStock();
    ASSERT_TRUE(Company().costByLocation);
  }
  goItem("A");
  goLocation("A", "01");
  f4assignDouble(GetFldSTLOC(db)->opnbal, 12);
  f4assignDouble(GetFldSTLOC(db)->opnval, 126);
  ASSERT_EQ(SaveLocationOpening(&db, false, 10, 100), 0);
  // The quantity goes from 10 to 12 and the value from 100 to 126, so the average becomes 126 / 12
  // = 10.5 for the item and for location 01. Location 02 was not touched and stays at 0.
  auto f = itemFields("A", {"OPNBAL", "TOTBAL", "OPNVAL", "TOTVAL", "UNITPR"});
  EXPECT_EQ(f["OPNBAL"], 12);
  EXPECT_EQ(f["TOTBAL"], 12);
  EXPECT_EQ(f["OPNVAL"], 126);
  EXPECT_EQ(f["TOTVAL"], 126);
  EXPECT_EQ(f["UNITPR"], 10.5);
  EXPECT_EQ(locField("A", "01", "LOCBAL"), 12);
  EXPECT_EQ(locField("A", "01", "LOCVAL"), 126);
  EXPECT_EQ(locField("A", "01", "LOCUNITPR"), 10.5);
  EXPECT_EQ(locField("A", "02", "LOCBAL"), 0);
}

TEST_F(ItemFilesTest, ANewLocationWithoutOpeningLeavesTheItemAlone) {
  addOpeningItem("A", "AVG", {{"01", 10, 100}});
  goItem("A");
  const std::string before = tablesState({"STMAS"});
  SetStockLockTestHook([](int) { return -1; });  // any lock of the item would fail
  // Blanking the buffer leaves the opening at zero, so there is nothing to add to the item. For a
  // new row the old quantity and value passed are 0.
  d4blank(db.STLOC_data);
  f4assign(GetFldSTLOC(db)->stkcod, "A");
  f4assign(GetFldSTLOC(db)->loccod, "03");
  ASSERT_EQ(SaveLocationOpening(&db, true, 0, 0), 0);
  SetStockLockTestHook(nullptr);
  EXPECT_EQ(tablesState({"STMAS"}), before);
  EXPECT_EQ(locField("A", "03", "LOCBAL"), 0);
  // A new location with an opening balance adds it to the item.
  goItem("A");
  d4blank(db.STLOC_data);
  f4assign(GetFldSTLOC(db)->stkcod, "A");
  f4assign(GetFldSTLOC(db)->loccod, "04");
  f4assignDouble(GetFldSTLOC(db)->opnbal, 5);
  f4assignDouble(GetFldSTLOC(db)->opnval, 20);
  ASSERT_EQ(SaveLocationOpening(&db, true, 0, 0), 0);
  // 10 + 5 gives 15 and 100 + 20 gives 120, so the average falls from 10 to 120 / 15 = 8.
  auto f = itemFields("A", {"OPNBAL", "TOTBAL", "TOTVAL", "UNITPR"});
  EXPECT_EQ(f["OPNBAL"], 15);
  EXPECT_EQ(f["TOTVAL"], 120);
  EXPECT_EQ(f["UNITPR"], 8);
  EXPECT_EQ(locField("A", "04", "LOCBAL"), 5);
}

TEST_F(ItemFilesTest, ALocationRowAndTheItemTotalsAreSavedTogether) {
  addOpeningItem("A", "AVG", {{"01", 10, 100}});
  // The call finds its records and types the figures again on every run. The helper reopens the
  // tables between some runs and repeats the call after failures, so nothing typed earlier can be
  // relied on.
  FailingCall c{[&] { return tablesState({"STMAS", "STLOC"}); },
                [&] {
                  goItem("A");
                  goLocation("A", "01");
                  f4assignDouble(GetFldSTLOC(db)->opnbal, 12);
                  f4assignDouble(GetFldSTLOC(db)->opnval, 126);
                  return SaveLocationOpening(&db, false, 10, 100);
                }};
  expectAllOrNothing(c);
}

TEST_F(ItemFilesTest, LocationDeleteRefusals) {
  addOpeningItem("A", "AVG", {{"01", 0, 0}, {"02", 0, 0}, {"03", 0, 0}, {"04", 0, 0}, {"05", 0, 0}});
  // Stores one field of one location directly, so that locations 02, 03 and 04 each have a single
  // reason to be refused: a balance, an opening value, or a figure of one period. 01 is refused as
  // the main location although all its figures are zero.
  auto set = [&](const char* loc, const char* field, const char* value) {
    goLocation("A", loc);
    f4assign(d4field(db.STLOC_data, field), value);
    ASSERT_EQ(d4write(db.STLOC_data, d4recNo(db.STLOC_data), 0), 0);
  };
  set("02", "LOCBAL", "1");
  set("03", "OPNVAL", "5");
  set("04", "QTY07", "2");
  struct Case {
    const char* loc;
    int box;
  } cases[] = {{"01", 2680}, {"02", 2637}, {"03", 2017}, {"04", 2018}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loc);
    goItem("A");
    goLocation("A", c.loc);
    messages.boxes.clear();
    EXPECT_EQ(DeleteItemLocation(&db), -1);
    EXPECT_EQ(boxNumbers(), std::vector<int>{c.box});
  }
  // None of the four refusals removed a row. Location 05 has neither stock, opening nor movement,
  // so it can go and 4 remain.
  EXPECT_EQ(count("STLOC", "A"), 5);
  goItem("A");
  goLocation("A", "05");
  EXPECT_EQ(DeleteItemLocation(&db), 0);
  EXPECT_EQ(count("STLOC", "A"), 4);
}

TEST_F(ItemFilesTest, ADuplicateMainLocationMayBeDeletedWithItsStock) {
  addOpeningItem("A", "AVG", {{"01", 0, 0}}, {{"TOTBAL", "3"}, {"TOTVAL", "30"}});
  append(db.STLOC_data, {{"STKCOD", "A"}, {"LOCCOD", "01"}, {"LOCBAL", "3"}, {"LOCVAL", "30"}});
  goItem("A");
  SelectSTLOC1(db);
  // Reached by record number, because both rows have the same key and a seek could not tell them
  // apart. The appended duplicate is the last record and carries the stock of 3 worth 30, which
  // its deletion takes off the item's totals, leaving 0.
  d4go(db.STLOC_data, d4recCount(db.STLOC_data));
  ASSERT_EQ(DeleteItemLocation(&db), 0);
  EXPECT_EQ(count("STLOC", "A"), 1);
  auto f = itemFields("A", {"TOTBAL", "TOTVAL"});
  EXPECT_EQ(f["TOTBAL"], 0);
  EXPECT_EQ(f["TOTVAL"], 0);
}

// --- Opening lots ------------------------------------------------------------------

TEST_F(ItemFilesTest, OpeningLotsCarryTheOpeningOfTheLocationAndTheItem) {
  addItem("F", "FIFO", {}, {"01", "02"});
  addItem("A", "AVG");
  // Types a new lot the way the form does: the item is current, the card buffer is blanked, and
  // only the location, number, date, quantity and value are filled in. The rest of the line is
  // left to AddOpeningLot.
  auto typeLot = [&](const char* loc, const char* seq, const char* date, double qty, double value) {
    goItem("F");
    d4blank(db.STCRD_data);
    STCRD_FLD* c = GetFldSTCRD(db);
    f4assign(c->stkcod, "F");
    f4assign(c->loccod, loc);
    f4assign(c->docnum, seq);
    f4assign(c->docdat, date);
    f4assignDouble(c->xtrnqty, qty);
    f4assignDouble(c->xtrnval, value);
    return AddOpeningLot(&db);
  };
  // Makes a lot the current card line by walking from the item's first line in key order and
  // comparing the three characters of its number. It answers false when the end of the table is
  // reached.
  auto goLot = [&](const char* seq) {
    SelectSTCRD1(db);
    for (int rc = d4seek(db.STCRD_data, PadText("F", 20).c_str()); rc >= 0 && !d4eof(db.STCRD_data);
         rc = d4skip(db.STCRD_data, 1))
      if (std::string(f4str(GetFldSTCRD(db)->docnum)).substr(0, 3) == seq) return true;
    return false;
  };
  ASSERT_EQ(typeLot("01", "  1", "20251110", 10, 100), 0);
  ASSERT_EQ(typeLot("02", "  2", "20251201", 4, 48), 0);
  // The two lots add up to 10 + 4 = 14 and 100 + 48 = 148. Item and locations started at zero, so
  // their openings now come from the lots alone, and the balance-forward check passes.
  auto f = itemFields("F", {"OPNBAL", "OPNVAL", "TOTBAL", "TOTVAL"});
  EXPECT_EQ(f["OPNBAL"], 14);
  EXPECT_EQ(f["OPNVAL"], 148);
  EXPECT_EQ(f["TOTBAL"], 14);
  EXPECT_EQ(f["TOTVAL"], 148);
  EXPECT_EQ(locField("F", "02", "OPNBAL"), 4);
  goItem("F");
  EXPECT_EQ(CheckBalanceForward(&db, 0), 0);

  // A changed lot moves the opening by the difference.
  ASSERT_TRUE(goLot("  1"));
  f4assignDouble(GetFldSTCRD(db)->xtrnqty, 12);
  f4assignDouble(GetFldSTCRD(db)->xtrnval, 126);
  // The old 10 and 100 are passed because the buffer already holds the new figures. The opening
  // moves by 2 and 26, from 14 to 16 and from 148 to 174.
  ASSERT_EQ(ChangeOpeningLot(&db, 10, 100), 0);
  f = itemFields("F", {"OPNBAL", "OPNVAL"});
  EXPECT_EQ(f["OPNBAL"], 16);
  EXPECT_EQ(f["OPNVAL"], 174);
  EXPECT_EQ(locField("F", "01", "OPNVAL"), 126);

  // A deleted lot takes its opening with it; only FIFO items have lots.
  goItem("F");
  ASSERT_TRUE(goLot("  2"));
  ASSERT_EQ(DeleteOpeningLot(&db), 0);
  EXPECT_EQ(count("STCRD", "F"), 1);
  // Removing the lot of 4 brings the opening from 16 to 12, and location 02 back to 0.
  EXPECT_EQ(itemFields("F", {"OPNBAL"})["OPNBAL"], 12);
  EXPECT_EQ(locField("F", "02", "OPNBAL"), 0);
  goItem("F");
  EXPECT_EQ(CheckBalanceForward(&db, 0), 0);
  goItem("A");
  messages.boxes.clear();
  EXPECT_EQ(DeleteOpeningLot(&db), -1);
  EXPECT_EQ(boxNumbers(), std::vector<int>{2166});
}

TEST_F(ItemFilesTest, ALotAndItsRecalculationAreSavedTogether) {
  addItem("F", "FIFO");
  // A lot touches the card, the location and the item, so all three tables are part of the
  // compared state. A refused write in any of them has to leave no trace of the lot.
  FailingCall c{[&] { return tablesState({"STMAS", "STLOC", "STCRD"}); },
                [&] {
                  goItem("F");
                  d4blank(db.STCRD_data);
                  STCRD_FLD* l = GetFldSTCRD(db);
                  f4assign(l->stkcod, "F");
                  f4assign(l->loccod, "01");
                  f4assign(l->docnum, "  1");
                  f4assign(l->docdat, "20251110");
                  f4assignDouble(l->xtrnqty, 10);
                  f4assignDouble(l->xtrnval, 100);
                  return AddOpeningLot(&db);
                }};
  expectAllOrNothing(c, [&] { EXPECT_EQ(itemFields("F", {"OPNBAL"})["OPNBAL"], 10); });
}

// --- Deleting and saving an item ----------------------------------------------

TEST_F(ItemFilesTest, ItemDeleteRefusals) {
  addOpeningItem("CARD", "AVG", {{"01", 0, 0}});
  addLine("CARD", "RR0001", "20260105", '0', 1, 10);
  addOpeningItem("STOCK", "AVG", {{"01", 0, 0}, {"02", 0, 0}});
  addOpeningItem("OPEN", "AVG", {{"01", 0, 0}, {"02", 2, 20}});
  addOpeningItem("MOVED", "AVG", {{"01", 0, 0}, {"02", 0, 0}});
  goLocation("STOCK", "02");
  f4assignDouble(GetFldSTLOC(db)->locbal, 1);
  d4write(db.STLOC_data, d4recNo(db.STLOC_data), 0);
  // The helper made the balance equal to the opening, so the balance is set to zero here.
  // Otherwise the item would be refused for its stock before its opening was looked at.
  goLocation("OPEN", "02");
  f4assignDouble(GetFldSTLOC(db)->locbal, 0);
  f4assignDouble(GetFldSTLOC(db)->locval, 0);
  d4write(db.STLOC_data, d4recNo(db.STLOC_data), 0);
  goLocation("MOVED", "02");
  f4assign(d4field(db.STLOC_data, "VAL24"), "-3");
  d4write(db.STLOC_data, d4recNo(db.STLOC_data), 0);
  struct Case {
    const char* item;
    int result;
  } cases[] = {{"CARD", 2601}, {"STOCK", 2637}, {"OPEN", 2017}, {"MOVED", 2018}};
  // Taken after all the preparing writes, so the comparison at the end covers the four refused
  // deletes alone. Here the result is the number of the box shown, unlike the delete of a
  // location, which answers -1.
  const std::string before = tablesState({"STMAS", "STLOC"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    goItem(c.item);
    messages.boxes.clear();
    EXPECT_EQ(DeleteStockItem(&db), c.result);
    EXPECT_EQ(boxNumbers(), std::vector<int>{c.result});
  }
  EXPECT_EQ(tablesState({"STMAS", "STLOC"}), before);
}

TEST_F(ItemFilesTest, ADeletedItemTakesItsLocationsSetLinesPricesSeasonsAndRemarks) {
  // Both locations are at zero, since stock, an opening or movements would have the delete
  // refused. KEPT stands beside GONE in the same set and among the reorder lines, to show that
  // only records of the deleted code go.
  addOpeningItem("GONE", "AVG", {{"01", 0, 0}, {"02", 0, 0}});
  addOpeningItem("KEPT", "AVG", {{"01", 0, 0}});
  append(db.STBOM_data, {{"PSTKCOD", "SET1"}, {"SEQNUM", "  1"}, {"STKCOD", "GONE"}, {"BOMQTY", "1"}});
  append(db.STBOM_data, {{"PSTKCOD", "SET1"}, {"SEQNUM", "  2"}, {"STKCOD", "KEPT"}, {"BOMQTY", "1"}});
  append(db.STPRI_data, {{"STKCOD", "GONE"}, {"QU", "PC"}, {"PRICE1", "5"}});
  append(db.STPRI_data, {{"STKCOD", "GONE"}, {"QU", "BX"}, {"PRICE1", "50"}});
  append(db.STMIN_data, {{"STKCOD", "GONE"}, {"LOCCOD", "01"}, {"BEGDAY", "01/01"}});
  append(db.STMIN_data, {{"STKCOD", "KEPT"}, {"LOCCOD", "01"}, {"BEGDAY", "01/01"}});
  // The remark's key is the item code padded to 20 characters plus a line number of three, so the
  // delete has to find it by the front part of the key.
  append(db.ARTRNRM_data, {{"DOCNUM", PadText("GONE", 20) + "  1"}});
  FailingCall c{[&] { return tablesState({"STMAS", "STLOC", "STBOM", "STPRI", "STMIN", "ARTRNRM"}); },
                [&] {
                  goItem("GONE");
                  return DeleteStockItem(&db);
                }};
  expectAllOrNothing(c, [&] {
    EXPECT_EQ(count("STMAS", "GONE"), 0);
    EXPECT_EQ(count("STLOC", "GONE"), 0);
    EXPECT_EQ(count("STBOM", "GONE"), 0);
    EXPECT_EQ(count("STPRI", "GONE"), 0);
    EXPECT_EQ(count("STMIN", "GONE"), 0);
    EXPECT_EQ(count("STMAS", "KEPT"), 1);
    EXPECT_EQ(count("STBOM", "KEPT"), 1);
    EXPECT_EQ(count("STMIN", "KEPT"), 1);
  });
}

TEST_F(ItemFilesTest, ANewItemGetsItsMainLocationAndADuplicateCodeIsRefused) {
  addItem("A", "AVG", {}, {});
  goItem("A");
  // The new item starts as a copy of the one on screen.
  f4assign(GetFldSTMAS(db)->stkcod, "B");
  f4assign(GetFldSTMAS(db)->stkcods, "");
  ASSERT_EQ(SaveStockItem(&db, true, 0, 0), 0);
  EXPECT_EQ(count("STMAS", "B"), 1);
  EXPECT_EQ(locField("B", "01", "LOCBAL"), 0);
  // Record 2 is the new item. Its creator must be the user who saved it, not what the copied
  // buffer of A brought along.
  EXPECT_EQ(readField(data() + "/STMAS.DBF", "CREBY", 2), readField(data() + "/STMAS.DBF", "USERID", 2));
  // Someone stored C meanwhile: the save under the append lock refuses it.
  goItem("A");
  // The record is added behind the open table, after the form has taken A as its pattern. The save
  // answers 1 with box 1029, the count of 1 is the other program's record, and no location row is
  // made for the refused item.
  appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "C"}, {"STKTYP", "0"}});
  f4assign(GetFldSTMAS(db)->stkcod, "C");
  messages.boxes.clear();
  EXPECT_EQ(SaveStockItem(&db, true, 0, 0), 1);
  EXPECT_EQ(count("STMAS", "C"), 1);
  EXPECT_EQ(count("STLOC", "C"), 0);
  EXPECT_EQ(boxNumbers(), std::vector<int>{1029});
}

// --- Reorder lines and price-list entries ------------------------------------

// A line typed for an item location, or an entry for an item, belongs to it
// whatever the buffer held; a failed write stores nothing and says so.
TEST_F(ItemFilesTest, ReorderLinesAndPriceEntriesBelongToTheirOwnerOrAreNotStored) {
  addItem("A", "AVG", {}, {"01", "02"});
  addItem("B", "AVG", {}, {});
  // Static so that the hook can read it without a capture. The failing round comes first, so the
  // zero counts show that nothing was stored, and the second round then stores one of each.
  static bool failing;
  SetWriteScopeTestHook([](int, WriteScopeStage stage) { return failing && stage == WriteScopeStage::BeforeChange ? -1 : 0; });
  for (bool fail : {true, false}) {
    SCOPED_TRACE(fail);
    failing = fail;
    messages.boxes.clear();
    goLocation("A", "02");
    d4blank(db.STMIN_data);
    // Item B is typed on purpose. The line must come out under item A and location 02, because
    // that location row is the current one; the price entry below gets the same treatment from the
    // current item.
    f4assign(GetFldSTMIN(db)->stkcod, "B");
    f4assign(GetFldSTMIN(db)->begday, "10/01");
    f4assignDouble(GetFldSTMIN(db)->minqty, 120);
    EXPECT_EQ(AddReorderLine(&db), fail ? -1 : 0);
    goItem("A");
    d4blank(db.STPRI_data);
    f4assign(GetFldSTPRI(db)->stkcod, "B");
    f4assign(GetFldSTPRI(db)->qu, "PC");
    f4assignDouble(GetFldSTPRI(db)->factor, 1);
    f4assignDouble(GetFldSTPRI(db)->minqty, 10);
    f4assignDouble(GetFldSTPRI(db)->price1, 205);
    EXPECT_EQ(AddPriceEntry(&db), fail ? -1 : 0);
    // Both calls report their own failure, hence the same number twice. The round that succeeds
    // shows nothing.
    const std::vector<int> shown = fail ? std::vector<int>{kMsgStockNotWritten, kMsgStockNotWritten} : std::vector<int>{};
    EXPECT_EQ(boxNumbers(), shown);
    EXPECT_EQ(count("STMIN", "A"), fail ? 0 : 1);
    EXPECT_EQ(count("STPRI", "A"), fail ? 0 : 1);
    EXPECT_EQ(count("STMIN", "B") + count("STPRI", "B"), 0);
  }
  SetWriteScopeTestHook(nullptr);
  EXPECT_EQ(readField(data() + "/STMIN.DBF", "LOCCOD", 1), "02  ");
  EXPECT_EQ(readField(data() + "/STPRI.DBF", "USERID", 1).substr(0, 5), "ADMIN");
}

// A process killed at any write of an item's save (a new item with its
// main location; an item whose changed opening recalculates its cards) or
// of an item's delete: the next opening finds every table as before.
TEST_F(ItemFilesTest, AKilledItemSaveOrDeleteLeavesTheTablesAsBefore) {
  addOpeningItem("MOVED", "AVG", {{"01", 10, 100}, {"02", 0, 0}});
  for (int i = 1; i <= 8; ++i)
    ASSERT_EQ(addLine("MOVED", "RR000" + std::to_string(i), "2026010" + std::to_string(i), '0', 1, 10 + i), 0);
  // The location's opening typed meanwhile; the cards do not know it yet.
  goLocation("MOVED", "01");
  // Only the location row gets the new opening of 12 and 120; the item's record still has 10 and
  // 100. Saving the item with the new figures later has to recalculate all eight receipts, which
  // gives the kill many writes to hit.
  f4assignDouble(GetFldSTLOC(db)->opnbal, 12);
  f4assignDouble(GetFldSTLOC(db)->opnval, 120);
  ASSERT_EQ(d4write(db.STLOC_data, d4recNo(db.STLOC_data), 0), 0);
  addOpeningItem("GONE", "AVG", {{"01", 0, 0}, {"02", 0, 0}, {"03", 0, 0}});
  addItem("PLAIN", "AVG", {}, {});
  for (const char* set : {"SET1", "SET2"})
    append(db.STBOM_data, {{"PSTKCOD", set}, {"SEQNUM", "  1"}, {"STKCOD", "GONE"}, {"BOMQTY", "1"}});
  for (const char* unit : {"PC", "BX"}) append(db.STPRI_data, {{"STKCOD", "GONE"}, {"QU", unit}, {"PRICE1", "5"}});
  for (const char* day : {"01/01", "10/01"}) append(db.STMIN_data, {{"STKCOD", "GONE"}, {"LOCCOD", "01"}, {"BEGDAY", day}});
  for (const char* line : {"  1", "  2"}) append(db.ARTRNRM_data, {{"DOCNUM", PadText("GONE", 20) + line}});
  CloseAllTables(&db);
  // Opens the extra tables after the stock tables, because the compared state takes in their
  // records too and the delete writes to them.
  auto reopen = [&] {
    openStock();
    ASSERT_NE(UseSTMIN(db), nullptr);
    ASSERT_NE(UseSTPRI(db), nullptr);
    ASSERT_NE(UseARTRNRM(db), nullptr);
  };
  const auto everything = [&] { return tablesState({"STMAS", "STLOC", "STCRD", "STBOM", "STPRI", "STMIN", "ARTRNRM"}); };
  SCOPED_TRACE("a new item");
  // The call answers 1 for a completed save and 0 otherwise, the reverse of SaveStockItem's own 0
  // for success. It starts from PLAIN each time, so every attempt builds the same new item.
  ExpectKilledAtEveryWriteBeforeOrAfter(*this, everything, reopen, [&] {
    goItem("PLAIN");
    f4assign(GetFldSTMAS(db)->stkcod, "FRESH");
    return SaveStockItem(&db, true, 0, 0) == 0 ? 1 : 0;
  }, 2);
  SCOPED_TRACE("an opening changed after movements");
  // The old opening of 10 and 100 goes in as arguments while the buffer holds 12 and 120; the
  // difference between them is what makes the save recalculate the cards.
  ExpectKilledAtEveryWriteBeforeOrAfter(*this, everything, reopen, [&] {
    goItem("MOVED");
    f4assignDouble(GetFldSTMAS(db)->opnbal, 12);
    f4assignDouble(GetFldSTMAS(db)->opnval, 120);
    return SaveStockItem(&db, false, 10, 100) == 0 ? 1 : 0;
  }, 10);
  SCOPED_TRACE("a delete");
  ExpectKilledAtEveryWriteBeforeOrAfter(*this, everything, reopen, [&] {
    goItem("GONE");
    return DeleteStockItem(&db) == 0 ? 1 : 0;
  }, 10);
}

// A process killed at any write of a location row with the item's totals,
// an opening lot with its recalculation, or a service item with its own
// set: the next opening finds the tables as before.
TEST_F(ItemFilesTest, AKilledLocationLotOrServiceItemSaveLeavesTheTablesAsBefore) {
  addOpeningItem("A", "AVG", {{"01", 10, 100}});
  addItem("F", "FIFO");
  addItem("SVC1", "", {{"STKTYP", "3"}}, {});
  CloseAllTables(&db);
  // These three saves write only tables that openStock opens, so the reminder lines, prices and
  // remarks need not be reopened here.
  auto reopen = [&] { openStock(); };
  const auto everything = [&] { return tablesState({"STMAS", "STLOC", "STCRD", "ISACC"}); };
  SCOPED_TRACE("a location row");
  ExpectKilledAtEveryWriteBeforeOrAfter(*this, everything, reopen, [&] {
    goItem("A");
    goLocation("A", "01");
    f4assignDouble(GetFldSTLOC(db)->opnbal, 12);
    f4assignDouble(GetFldSTLOC(db)->opnval, 126);
    return SaveLocationOpening(&db, false, 10, 100) == 0 ? 1 : 0;
  }, 2);
  SCOPED_TRACE("an opening lot");
  ExpectKilledAtEveryWriteBeforeOrAfter(*this, everything, reopen, [&] {
    goItem("F");
    d4blank(db.STCRD_data);
    STCRD_FLD* l = GetFldSTCRD(db);
    f4assign(l->stkcod, "F");
    f4assign(l->loccod, "01");
    f4assign(l->docnum, "  1");
    f4assign(l->docdat, "20251110");
    f4assignDouble(l->xtrnqty, 10);
    f4assignDouble(l->xtrnval, 100);
    return AddOpeningLot(&db) == 0 ? 1 : 0;
  }, 3);
  SCOPED_TRACE("a service item");
  // The account code is blanked so that the save has to create a set of its own. The item and its
  // set are two records in different tables, and a kill between them must not leave one without
  // the other.
  ExpectKilledAtEveryWriteBeforeOrAfter(*this, everything, reopen, [&] {
    goItem("SVC1");
    f4assign(GetFldSTMAS(db)->stkcod, "SVC2");
    f4assign(GetFldSTMAS(db)->acccod, "");
    f4assign(GetFldSTMAS(db)->qucod, "HR");
    d4blank(db.ISACC_data);
    f4assign(d4field(db.ISACC_data, "ACCNUM03"), "4230");
    return SaveServiceItem(&db, true) == 0 ? 1 : 0;
  }, 2);
}

// --- Item-owned account sets -----------------------------------------------------

TEST(SetCode, Increase) {
  // The last character counts up through the ASCII characters from '0' to 'z', so '9' is followed
  // by ':'. A 'z' goes back to '0' and carries to the left: 00zz becomes 0100. There is no next
  // code after zzzz, nor when the carry meets '{', which lies beyond 'z'.
  struct Case {
    const char* from;
    const char* to;  // null: none
  } cases[] = {{"0001", "0002"}, {"00z9", "00z:"}, {"00zz", "0100"}, {"0zzz", "1000"}, {"zzzz", nullptr},
               {"z{zz", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    // The buffer has one byte more than the code and starts zeroed. The comparison takes exactly
    // four characters and does not depend on a terminator being written.
    char next[5] = {0};
    EXPECT_EQ(NextSetCode(c.from, next), c.to != nullptr);
    if (c.to != nullptr) {
      EXPECT_EQ(std::string(next, 4), c.to);
    }
  }
}

TEST_F(ItemFilesTest, ItemOwnedSetsTakeTheNextFreeCode) {
  addItem("SVC1", "", {{"STKTYP", "3"}, {"STKDES", "Repair"}}, {});
  goItem("SVC1");
  // Four blanks mean that the item has no set yet. MaintainItemAccountSet writes the new code back
  // here and also into the item's buffer.
  char code[5] = "    ";
  d4blank(db.ISACC_data);
  f4assign(d4field(db.ISACC_data, "ACCNUM01"), "5100");
  // Mode 1 creates a set from the account buffer and answers 1 when it has done so.
  ASSERT_EQ(MaintainItemAccountSet(&db, 1, code), 1);
  EXPECT_EQ(std::string(code, 4), "0001");
  EXPECT_EQ(std::string(f4str(GetFldSTMAS(db)->acccod)), "0001");
  // 0002 is a shared set already: the next one skips it.
  appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "0002"}, {"METHOD", "A"}});
  std::memcpy(code, "    ", 4);
  d4blank(db.ISACC_data);
  ASSERT_EQ(MaintainItemAccountSet(&db, 1, code), 1);
  EXPECT_EQ(std::string(code, 4), "0003");
  // Looks a set up through a separate handle, so that only what was really stored is seen. The key
  // is the set type S followed by the code. The three output strings are optional and are left
  // alone when the set is not found.
  auto seekSet = [&](const char* key, std::string* method = nullptr, std::string* des = nullptr,
                     std::string* acc = nullptr) {
    Writer w;
    DATA4* sets = w.open(data() + "/ISACC.DBF");
    d4tagSelect(sets, d4tag(sets, "ISACC1"));
    if (d4seek(sets, key) != 0) return false;
    if (method) *method = f4str(d4field(sets, "METHOD"));
    if (des) *des = std::string(f4str(d4field(sets, "ACCDES"))).substr(0, 6);
    if (acc) *acc = std::string(f4str(d4field(sets, "ACCNUM01"))).substr(0, 4);
    return true;
  };
  std::string method, des, acc;
  // The method '-' marks a set as owned by one item, the description is copied from the item, and
  // the account is the one typed into the buffer.
  ASSERT_TRUE(seekSet("S0001", &method, &des, &acc));
  EXPECT_EQ(method, "-");
  EXPECT_EQ(des, "Repair");
  EXPECT_EQ(acc, "5100");
  // Deleting the item's set.
  std::memcpy(code, "0001", 4);
  // Mode 3 deletes. It answers 1 when a set was removed and 0 when there was none, and the second
  // answer is not an error.
  ASSERT_EQ(MaintainItemAccountSet(&db, 3, code), 1);
  EXPECT_FALSE(seekSet("S0001"));
  // An item whose set is gone may still be deleted.
  std::memcpy(code, "0001", 4);
  EXPECT_EQ(MaintainItemAccountSet(&db, 3, code), 0);
}

TEST_F(ItemFilesTest, AServiceItemIsSavedWithItsOwnSetOrNotAtAll) {
  addItem("SVC1", "", {{"STKTYP", "3"}}, {});
  // Copies SVC1 under another code with a blank account code and a typed unit. The account buffer
  // is blanked after the item is placed, so each attempt starts with just the one account of
  // column 03.
  auto typeItem = [&](const char* code) {
    goItem("SVC1");
    f4assign(GetFldSTMAS(db)->stkcod, code);
    f4assign(GetFldSTMAS(db)->acccod, "");
    f4assign(GetFldSTMAS(db)->qucod, "HR");
    d4blank(db.ISACC_data);
    f4assign(d4field(db.ISACC_data, "ACCNUM03"), "4230");
  };
  FailingCall c{[&] { return tablesState({"STMAS", "ISACC", "STLOC"}); },
                [&] {
                  typeItem("SVC2");
                  return SaveServiceItem(&db, true);
                }};
  expectAllOrNothing(c, [&] {
    EXPECT_EQ(count("STMAS", "SVC2"), 1);
    EXPECT_EQ(count("STLOC", "SVC2"), 0) << "a service item has no location";
    goItem("SVC2");
    EXPECT_EQ(std::string(f4str(GetFldSTMAS(db)->acccod)), "0001");
    EXPECT_EQ(std::string(f4str(GetFldSTMAS(db)->squcod)), "HR");
  });
  // A code on file is refused and makes no set.
  typeItem("SVC2");
  // SVC2 is on file from the last run of the helper, so the code is taken. The answer is 1 and the
  // item count stays at 1.
  EXPECT_EQ(SaveServiceItem(&db, true), 1);
  EXPECT_EQ(count("STMAS", "SVC2"), 1);
  Writer w;
  DATA4* sets = w.open(data() + "/ISACC.DBF");
  // Counts the live sets marked as item-owned. One belongs to the stored SVC2; a second would mean
  // that the refused save had made its set before it looked at the code.
  int owned = 0;
  for (int rc = d4top(sets); rc == 0 && !d4eof(sets); rc = d4skip(sets, 1))
    if (!d4deleted(sets) && f4str(d4field(sets, "METHOD"))[0] == '-') ++owned;
  EXPECT_EQ(owned, 1);
}

TEST_F(ItemFilesTest, ADeletedServiceItemTakesItsSetAndRemarksOrNothing) {
  addItem("SVC1", "0001", {{"STKTYP", "3"}}, {});
  addItem("SVC2", "0002", {{"STKTYP", "3"}}, {});
  // Two items with a set each show that only the deleted item's set goes. The remark is stored
  // under the padded code, so it has to go together with the item.
  appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "0001"}, {"METHOD", "-"}});
  appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "0002"}, {"METHOD", "-"}});
  append(db.ARTRNRM_data, {{"DOCNUM", PadText("SVC1", 20)}, {"REMARK", "kept with the item"}});
  FailingCall c{[&] { return tablesState({"STMAS", "ISACC", "ARTRNRM"}); },
                [&] {
                  goItem("SVC1");
                  return DeleteServiceItem(&db);
                }};
  expectAllOrNothing(c, [&] {
    EXPECT_EQ(count("STMAS", "SVC1"), 0);
    EXPECT_EQ(count("STMAS", "SVC2"), 1);
    Writer w;
    DATA4* sets = w.open(data() + "/ISACC.DBF");
    std::vector<std::string> left;
    for (int rc = d4top(sets); rc == 0 && !d4eof(sets); rc = d4skip(sets, 1))
      if (!d4deleted(sets)) left.push_back(std::string(f4str(d4field(sets, "ACCCOD"))).substr(0, 4));
    EXPECT_EQ(std::count(left.begin(), left.end(), "0001"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "0002"), 1);
  });
  // An item whose set is gone is deleted alone.
  addItem("SVC3", "0009", {{"STKTYP", "5"}}, {});
  goItem("SVC3");
  EXPECT_EQ(DeleteServiceItem(&db), 0);
  EXPECT_EQ(count("STMAS", "SVC3"), 0);
}

TEST_F(ItemFilesTest, TheStockFormsListNoItemOwnedSet) {
  // The filter reads the method from the current buffer, so no record has to be stored. It answers
  // 40 for a set marked '-' and 30 for the others, a blank method included.
  d4blank(db.ISACC_data);
  f4assign(d4field(db.ISACC_data, "METHOD"), "-");
  EXPECT_EQ(ItemAccountSetFilter(db.ISACC_data), 40);
  for (const char* m : {"A", "F", " "}) {
    f4assign(d4field(db.ISACC_data, "METHOD"), m);
    EXPECT_EQ(ItemAccountSetFilter(db.ISACC_data), 30) << m;
  }
}

// --- Base prices ------------------------------------------------------------------

TEST(BasePrice, MethodsAndSteps) {
  // Methods 1 and 3 add and take off a percentage, 2 and 4 an amount, 5 sets the price to the
  // value and 0 leaves it. A step of 0 means no rounding, so 10 percent on 200 gives 220 as it is;
  // with a step of 5 the mode picks the direction.
  struct Case {
    double old;
    char method;
    double value, step;
    int mode;
    double result;
  } cases[] = {
      {200, '1', 10, 0, 2, 220}, {200, '3', 10, 0, 2, 180}, {200, '2', 15, 0, 2, 215},
      {200, '4', 15, 0, 2, 185}, {200, '5', 99, 0, 2, 99},  {200, '0', 10, 0, 2, 200},
      {200, '1', 7, 5, 1, 215},  // 214 up to the next 5
      {200, '1', 7, 5, 2, 215},  // 214 to the nearest 5
      {200, '1', 7, 5, 3, 210},  // 214 down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.method) + " " + std::to_string(c.value) + " step " + std::to_string(c.step));
    EXPECT_DOUBLE_EQ(AdjustedPrice(c.old, c.method, c.value, c.step, c.mode), c.result);
  }
}

TEST_F(ItemFilesTest, ARangeAdjustmentChangesTheChosenColumnsOfTheItemsInRange) {
  FieldValues prices = {{"SELLPR1", "200"}, {"SELLPR2", "100"}, {"SELLPR3", "50"}, {"SELLPR4", "10"},
                        {"SELLPR5", "1"}};
  for (const char* code : {"A1", "A2", "B1"}) {
    FieldValues v = prices;
    v["STKGRP"] = code[1] == '2' ? "G2" : "G1";
    addItem(code, "AVG", v, {});
  }
  auto price = [&](const char* item, const char* col) { return itemFields(item, {col})[col]; };
  // Column choice 0 means all five prices, so 200 becomes 220 and 1 becomes 1.1. Both the code
  // range and the group range must hold, which leaves A1 alone. A unit and a factor that are
  // filled in replace the sales unit and its factor.
  setScope({{"STKCOD1", "A"}, {"STKCOD2", "AZ"}, {"STKGRP1", "G1"}, {"STKGRP2", "G1"}, {"WHICHPRI", "0"},
            {"METHOD", "1"}, {"AMT1", "10"}, {"ROUNDUP", "2"}, {"ROUNDNEAR", "0"}, {"QUCOD", "BX"},
            {"FACTOR", "12"}});
  messages.boxes.clear();
  EXPECT_EQ(AdjustBasePrices(&db), 1);
  EXPECT_EQ(boxNumbers(), std::vector<int>{4104});
  EXPECT_EQ(price("A1", "SELLPR1"), 220);
  EXPECT_EQ(price("A1", "SELLPR5"), 1.1);
  EXPECT_EQ(price("A1", "SFACTOR"), 12);
  EXPECT_EQ(readField(data() + "/STMAS.DBF", "SQUCOD", 1), "BX");
  EXPECT_EQ(price("A2", "SELLPR1"), 200);  // outside the groups
  EXPECT_EQ(price("B1", "SELLPR1"), 200);  // outside the codes
  // One column only, and a range above every code.
  setScope({{"STKCOD1", "A"}, {"STKCOD2", "Z"}, {"STKGRP1", ""}, {"STKGRP2", "ZZZZ"}, {"WHICHPRI", "2"},
            {"METHOD", "3"}, {"QUCOD", ""}, {"FACTOR", "0"}});
  // The amount of 10 is still in the scope record, so method 3 takes 10 percent off the second
  // price: 100 becomes 90. All three items fall within the wider ranges, and the first price keeps
  // the 220 of the earlier run.
  EXPECT_EQ(AdjustBasePrices(&db), 3);
  EXPECT_EQ(price("A1", "SELLPR1"), 220);
  EXPECT_EQ(price("B1", "SELLPR2"), 90);
  setScope({{"STKCOD1", "ZZ"}, {"STKCOD2", "ZZZ"}});
  const std::string before = tablesState({"STMAS"});
  messages.boxes.clear();
  // An empty range still ends with box 4104, but the answer is 0 and no item is written.
  EXPECT_EQ(AdjustBasePrices(&db), 0);
  EXPECT_EQ(boxNumbers(), std::vector<int>{4104});
  EXPECT_EQ(tablesState({"STMAS"}), before);
}

TEST_F(ItemFilesTest, AnItemHeldByAnotherProcessKeepsItsPricesAndTheRestChange) {
  for (const char* code : {"A", "B", "C"}) addItem(code, "AVG", {{"SELLPR1", "100"}}, {});
  setScope({{"STKCOD1", "A"}, {"STKCOD2", "C"}, {"STKGRP1", ""}, {"STKGRP2", "ZZZZ"}, {"WHICHPRI", "1"},
            {"METHOD", "2"}, {"AMT1", "5"}, {"ROUNDNEAR", "0"}});
  // A second handle locks the record of B, as another program would. With the wait set to be given
  // up, the adjustment reports B with 4100, goes on to C and ends with 4104, answering 2 for the
  // two items it changed.
  Writer other;
  DATA4* held = other.open(data() + "/STMAS.DBF");
  d4tagSelect(held, d4tag(held, "STMAS1"));
  ASSERT_EQ(d4seek(held, PadText("B", 20).c_str()), 0);
  ASSERT_EQ(d4lock(held, d4recNo(held)), 0);
  lockWait.cancel = true;
  messages.boxes.clear();
  EXPECT_EQ(AdjustBasePrices(&db), 2);
  EXPECT_EQ(boxNumbers(), (std::vector<int>{4100, 4104}));
  d4unlock(held);
  EXPECT_EQ(itemFields("A", {"SELLPR1"})["SELLPR1"], 105);
  EXPECT_EQ(itemFields("B", {"SELLPR1"})["SELLPR1"], 100);
  EXPECT_EQ(itemFields("C", {"SELLPR1"})["SELLPR1"], 105);
}

// --- Content ----------------------------------------------------------------------

std::string Cp874(const std::string& utf8) {
  // CP874 is a single-byte code page, so the result is never longer than the UTF-8 text and a
  // buffer of the same size is enough; a Thai letter shrinks from three bytes to one. A character
  // it lacks makes the conversion fail, and the empty string returned is how the caller notices.
  iconv_t cd = iconv_open("CP874", "UTF-8");
  std::string out(utf8.size(), '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* to = out.data();
  const size_t done = iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return "";
  out.resize(out.size() - outLeft);
  return out;
}

class PlainForm : public FormScreen {};

// Gives the name used by the screen file something to resolve to, so that loading the form raises
// no warning about it.
int NoList(CallbackCall&) { return 0; }
// The shared item list lives in the global screen table.
const CallbackEntry kGlobalStandIn[] = {{"stmassl", NoList}, {nullptr, nullptr}};

TEST_F(ItemFilesTest, TheStockRangePromptLoadsInBothLanguages) {
  // The callback table is global, so the previous one is kept and put back at the end for the
  // tests that follow.
  const CallbackEntry* previous = GetScreenCallbackTable();
  SetScreenCallbackTable(kGlobalStandIn);
  for (const char* language : {"THAI", "ENG"}) {
    SCOPED_TRACE(language);
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/GTKREP.G", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = Cp874(text.str());
    ASSERT_FALSE(bytes.empty());
    // Both languages are written into the same THAI folder, one after the other, because that is
    // where the form loads from in this test. The files in the source tree are UTF-8 and are
    // converted first.
    std::ofstream(program + "/THAI/GTKREP.G", std::ios::binary) << bytes;
    PlainForm form;
    form.db = &db;
    form.currentTable = db.ISFLD_data;
    ASSERT_GE(form.LoadScreenFile("GTKREP.G", nullptr), 0);
    for (const std::string& w : form.warnings) ADD_FAILURE() << w;
    ASSERT_EQ(form.FieldCount(), 3u);
    for (const char* name : {"STKCOD1", "STKCOD2", "TXT1"}) {
      FieldDesc* f = nullptr;
      // A field of the form is recognised by the table field it is bound to, not by a name on the
      // screen, so this also proves that the binding to the scope record worked.
      for (auto& d : form.fields)
        if (d->field == d4field(db.ISFLD_data, name)) f = d.get();
      EXPECT_NE(f, nullptr) << name;
    }
  }
  SetScreenCallbackTable(previous);
}

// --- Serial units -----------------------------------------------------------------

TEST(SerialPrint, ApprovalAndRePrintRules) {
  // Setting 1 refuses an approved document with 78, setting 2 one that is not approved with 77,
  // and a blank setting ignores approval. A first print needs the right, or gives 564. A re-print
  // needs the right and at least the re-print level, or gives 557: level 4 fails against 5, and
  // level 9 fails without the right.
  struct Case {
    char setting;
    bool approved;
    int count, reprintLevel;
    bool right;
    int level;
    int result;
  } cases[] = {
      {' ', false, 0, 5, true, 1, 0},   {' ', true, 0, 5, true, 1, 0},   {'1', true, 0, 5, true, 1, 78},
      {'1', false, 0, 5, true, 1, 0},   {'2', false, 0, 5, true, 1, 77}, {'2', true, 0, 5, true, 1, 0},
      {' ', false, 0, 5, false, 9, 564},  // first print without the right
      {' ', false, 1, 5, true, 4, 557},   // re-print below the level
      {' ', false, 1, 5, true, 5, 0},     {' ', false, 1, 0, true, 1, 0},  // no re-print level: as a first print
      {' ', false, 2, 5, false, 9, 557},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.setting) + (c.approved ? " approved" : "") + " count " + std::to_string(c.count));
    EXPECT_EQ(SerialPrintRule(c.setting, c.approved, c.count, c.reprintLevel, c.right, c.level), c.result);
  }
}

}  // namespace
}  // namespace qvtest

// --- Item callbacks ---------------------------------------------------------------

namespace qvtest {
namespace {

// Takes the place of the unit table check. Only XX and a missing text are refused, so the tests
// can try a bad unit without any unit table; a blank unit passes.
int AcceptUnit(CallbackCall& call) { return call.text != nullptr && *call.text != "XX" ? 1 : 0; }
const CallbackEntry kUnitStandIn[] = {{"v_qutab", AcceptUnit}, {nullptr, nullptr}};

class ItemCallbacksTest : public ItemFilesTest {
 protected:
  // Finds the callback by its name in the item table and runs it on the fixture's form, text and
  // field. The text is a member so that a test can read what the callback made of it. A name that
  // is not found gives -99, which none of the expected results uses. Mode 1 stands for adding and
  // 2 for editing.
  int Call(const char* name, std::string value, int mode = 1) {
    form.db = &db;
    form.currentTable = db.STMAS_data;
    form.mode = mode;
    text = std::move(value);
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    call.desc = &desc;
    ScreenCallback f = FindCallback(kStockItemCallbacks, name);
    EXPECT_NE(f, nullptr) << name;
    return f != nullptr ? f(call) : -99;
  }
  PlainForm form;
  FieldDesc desc;
  std::string text;
};

// A lot number is not blank, digits stand right-aligned, and an item has
// one lot of a number at a location; lines of the year are no lots.
TEST_F(ItemCallbacksTest, LotNumbersAreRightAlignedAndOncePerLocation) {
  addItem("A", "FIFO", {}, {"01", "02"});
  addLot("A", "01", "  1", "20251201", 5, 50);
  addLot("A", "02", "  2", "20251202", 5, 50);
  addLot("A", "01", "  5", "20260210", 5, 50);
  // Digits are moved to the right of the three places, so 1 and a blank with 1 both meet the
  // stored lot. The same number is free at location 02, where only lot 2 exists. Lot 5 at 01 is
  // dated in 2026 and does not block the number. A1 is not all digits and stays on the left.
  struct Case {
    const char* location;
    const char* typed;
    int result;
    const char* stored;
    std::vector<int> boxes;
  } cases[] = {
      {"01", "1", 0, "  1", {1029}}, {"01", " 1", 0, "  1", {1029}}, {"01", "3", 1, "  3", {}},
      {"02", "1", 1, "  1", {}},     {"02", "2", 0, "  2", {1029}},  {"01", "5", 1, "  5", {}},
      {"01", "", 0, "", {}},         {"01", "A1", 1, "A1 ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.location) + "/" + c.typed);
    d4blank(db.STCRD_data);
    f4assign(GetFldSTCRD(db)->stkcod, "A");
    f4assign(GetFldSTCRD(db)->loccod, c.location);
    messages.boxes.clear();
    EXPECT_EQ(Call("vlot_seqnum", c.typed, 2), c.result);
    // The text is compared when the number was accepted or a box was shown. An empty entry is
    // refused silently, and nothing is claimed about its text.
    if (c.result == 1 || !c.boxes.empty()) EXPECT_EQ(text, c.stored);
    EXPECT_EQ(boxNumbers(), c.boxes);
  }
}

TEST_F(ItemCallbacksTest, NewCodesAndBarCodesMustBeFree) {
  addItem("A", "AVG", {{"BARCOD", "885000"}}, {});
  addItem("B", "AVG", {}, {});
  goItem("B");
  // An empty item code is refused without a box, while an empty bar code is accepted, since an
  // item need not have one. The code check on v_stkcod_dup applies only when adding; v_stkcod_x
  // also refuses a code on file in mode 2, with box 4.
  struct Case {
    const char* name;
    const char* value;
    int mode, result;
    std::vector<int> boxes;
  } cases[] = {
      {"v_stkcod_dup", "A", 1, 0, {1029}}, {"v_stkcod_dup", "NEW", 1, 1, {}}, {"v_stkcod_dup", "", 1, 0, {}},
      {"v_stkcod_dup", "A", 2, 1, {}},     // editing: the code is not entered
      {"barcod_chkdup", "885000", 2, 0, {1029}}, {"barcod_chkdup", "885001", 2, 1, {}},
      {"barcod_chkdup", "", 1, 1, {}},
      {"v_stkcod_x", "A", 2, 0, {4}},       {"v_stkcod_x", "", 2, 0, {}}, {"v_stkcod_x", "Z", 2, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " '" + c.value + "'");
    goItem("B");
    messages.boxes.clear();
    EXPECT_EQ(Call(c.name, c.value, c.mode), c.result);
    EXPECT_EQ(boxNumbers(), c.boxes);
  }
}

TEST_F(ItemCallbacksTest, TheSmallUnitFillsThePurchaseAndSalesUnits) {
  const CallbackEntry* previous = GetScreenCallbackTable();
  SetScreenCallbackTable(kUnitStandIn);
  addItem("S", "AVG", {{"PQUCOD", "BX"}, {"PFACTOR", "12"}}, {});
  addItem("E", "", {{"STKTYP", "5"}, {"PQUCOD", "BX"}, {"SQUCOD", "BX"}}, {});
  // Joins the purchase unit, the sales unit and both factors into one string. BXPC121 reads as BX,
  // PC, 12 and 1; two blank units with factors of 0 give four blanks and 00.
  auto units = [&] {
    STMAS_FLD* m = GetFldSTMAS(db);
    return FieldBytes(m->pqucod) + FieldBytes(m->squcod) + std::to_string(int(f4double(m->pfactor))) +
           std::to_string(int(f4double(m->sfactor)));
  };
  goItem("S");
  EXPECT_EQ(Call("vST_qucod", "PC"), 1);
  EXPECT_EQ(units(), "BXPC121");  // a purchase unit already given stays
  EXPECT_EQ(Call("vST_qucod", "XX"), 0);
  goItem("E");
  // For the item of type 5 even a blank unit is carried over and sets both factors to 0, although
  // the purchase and sales units held BX before.
  EXPECT_EQ(Call("vST_qucod", "  "), 1);
  EXPECT_EQ(units(), "    00");
  EXPECT_EQ(Call("vST_qucod", "HR"), 1);
  EXPECT_EQ(units(), "HRHR11");  // an expense item's units always follow
  SetScreenCallbackTable(previous);
}

TEST_F(ItemCallbacksTest, BigUnitRatioSeasonDaysAndReorderLines) {
  addItem("A", "AVG", {{"CQUCOD", "BX"}}, {"01"});
  addItem("B", "AVG", {}, {});
  goItem("A");
  messages.boxes.clear();
  // Item A has a big unit, so a ratio of 0 is refused with box 13. Item B has none, so 0.001 is
  // accepted, but the text is turned into 0.
  EXPECT_EQ(Call("vST_cfactor", "0"), 0);
  EXPECT_EQ(boxNumbers(), std::vector<int>{13});
  EXPECT_EQ(Call("vST_cfactor", "12"), 1);
  goItem("B");
  EXPECT_EQ(Call("vST_cfactor", "0.001"), 1);
  EXPECT_EQ(text, "0");
  EXPECT_EQ(Call("v_mmdd", "02/29"), 1);
  EXPECT_EQ(Call("v_mmdd", "02/30"), 0);
  // The current item is still B, and B is typed into the row as well. The stored line nevertheless
  // belongs to A at 01, so the owner comes from the current location row.
  goLocation("A", "01");
  d4blank(db.STMIN_data);
  f4assign(GetFldSTMIN(db)->stkcod, "B");  // whatever the row showed before
  f4assign(GetFldSTMIN(db)->begday, "03/01");
  EXPECT_EQ(Call("stmin_Add", ""), 1);
  EXPECT_EQ(FieldBytes(GetFldSTMIN(db)->stkcod), PadText("A", 20));
  EXPECT_EQ(FieldBytes(GetFldSTMIN(db)->loccod), "01  ");
  EXPECT_EQ(count("STMIN", "A"), 1);
  EXPECT_EQ(count("STMIN", "B"), 0);
}

TEST_F(ItemCallbacksTest, ACodeChangeLeavesTheOldCodeNowhere) {
  addOpeningItem("OLD", "AVG", {{"01", 0, 0}, {"02", 0, 0}});
  addLine("OLD", "RR0001", "20260105", '0', 1, 10);
  append(db.STBOM_data, {{"PSTKCOD", "SET1"}, {"SEQNUM", "  1"}, {"STKCOD", "OLD"}, {"BOMQTY", "1"}});
  append(db.STPRI_data, {{"STKCOD", "OLD"}, {"QU", "PC"}, {"PRICE1", "5"}});
  append(db.STMIN_data, {{"STKCOD", "OLD"}, {"LOCCOD", "01"}, {"BEGDAY", "01/01"}});
  // The remark keeps its code in DOCNUM and the rest of its key in a second field, so it is
  // checked by record number further down and not through count, which reads STKCOD.
  append(db.ARTRNRM_data, {{"DOCNUM", "OLD"}, {"KEYTAIL", "        @1"}, {"REMARK", "note"}});
  goItem("OLD");
  ASSERT_EQ(ChangeStockItemCode(&db, "NEW"), 0);
  // A zero count for the old code alone could also mean that the record was lost, so each table
  // must hold the new code too.
  for (const char* t : {"STMAS", "STLOC", "STCRD", "STBOM", "STPRI", "STMIN"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(count(t, "OLD"), 0);
    EXPECT_GE(count(t, "NEW"), 1);
  }
  EXPECT_EQ(readField(data() + "/ARTRNRM.DBF", "DOCNUM", 1).substr(0, 3), "NEW");
  // The same code again is refused.
  goItem("NEW");
  EXPECT_EQ(ChangeStockItemCode(&db, "NEW"), -1);
}

// Every table the code lives in, one record each (the order and purchase
// lines, the count, the alternative codes too), and its remarks: a line
// another program holds stops the change with the item and its remarks
// keeping the old code and nothing logged; the second run completes it.
TEST_F(ItemCallbacksTest, ACodeHeldByAnotherProgramChangesOnlyOnTheSecondRun) {
  addOpeningItem("OLD", "AVG", {{"01", 0, 0}});
  addItem("SET1", "AVG", {{"STKTYP", "1"}}, {"01"});
  addLine("OLD", "RR0001", "20260105", '0', 1, 10);
  // Here the old code is the parent of another item's line, in a different field from the item's
  // own. The same goes for the set line below in which OLD is the set itself.
  append(db.STCRD_data, {{"STKCOD", "PART"}, {"PSTKCOD", "OLD"}, {"DOCNUM", "IV0001"}, {"SEQNUM", "  1"},
                         {"DOCDAT", "20260106"}, {"LOCCOD", "01"}});
  append(db.STBOM_data, {{"PSTKCOD", "SET1"}, {"SEQNUM", "  1"}, {"STKCOD", "OLD"}, {"BOMQTY", "1"}});
  append(db.STBOM_data, {{"PSTKCOD", "OLD"}, {"SEQNUM", "  1"}, {"STKCOD", "PART"}, {"BOMQTY", "1"}});
  append(db.STPRI_data, {{"STKCOD", "OLD"}, {"QU", "PC"}, {"PRICE1", "5"}});
  append(db.STMIN_data, {{"STKCOD", "OLD"}, {"LOCCOD", "01"}, {"BEGDAY", "01/01"}});
  for (DATA4* (*use)(CQVData&) : {&UseOESOIT, &UsePOPRIT, &UseSTTAK, &UseSTCOD}) ASSERT_NE(use(db), nullptr);
  append(db.OESOIT_data, {{"SONUM", "SO0001"}, {"STKCOD", "OLD"}});
  append(db.POPRIT_data, {{"PONUM", "PO0001"}, {"STKCOD", "OLD"}});
  append(db.STTAK_data, {{"STKCOD", "OLD"}, {"LOCCOD", "01"}});
  append(db.STCOD_data, {{"STKCOD", "OLD"}});
  append(db.ARTRNRM_data, {{"DOCNUM", "OLD"}, {"KEYTAIL", "        @1"}, {"REMARK", "note"}});
  // Like count, but for any field, since the code also stands in parent fields. It reads through
  // its own handle and skips deleted records.
  auto holding = [&](const char* table, const char* field, const char* code) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    int n = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && Trimmed(f4str(d4field(d, field))) == code) ++n;
    return n;
  };
  struct Place {
    const char* table;
    const char* field;
  } places[] = {{"STMAS", "STKCOD"},  {"STLOC", "STKCOD"},  {"STCRD", "STKCOD"}, {"STCRD", "PSTKCOD"},
                {"STBOM", "PSTKCOD"}, {"STBOM", "STKCOD"},  {"OESOIT", "STKCOD"}, {"POPRIT", "STKCOD"},
                {"STTAK", "STKCOD"},  {"STCOD", "STKCOD"},  {"STMIN", "STKCOD"}, {"STPRI", "STKCOD"}};
  // Requires exactly one record per place before the change. A count of one under the new code
  // afterwards then proves that nothing was missed, lost or doubled.
  for (const Place& p : places) ASSERT_EQ(holding(p.table, p.field, "OLD"), 1) << p.table << "." << p.field;
  // Counts the records of the activity log, which lives in the program directory and not with the
  // company's data. A log that cannot be opened counts as 0.
  auto logged = [&] {
    Writer w;
    DATA4* d = w.open(program + "/SECURE/ISLOG.DBF");
    return d != nullptr ? d4recCount(d) : 0L;
  };
  const long log = logged();
  {
    // The price line, last of the list, is held elsewhere and the wait is given up.
    RecordHolder holder(data() + "/STPRI.DBF", 1);
    lockWait.cancel = true;
    goItem("OLD");
    // After the stopped run only the item, the held price line, the remark and the log are
    // checked. The other places are left open here; what matters is that the second run brings
    // every one of them to the new code.
    EXPECT_NE(ChangeStockItemCode(&db, "NEW"), 0);
    EXPECT_EQ(holding("STMAS", "STKCOD", "OLD"), 1);
    EXPECT_EQ(holding("STPRI", "STKCOD", "OLD"), 1);
    EXPECT_EQ(readField(data() + "/ARTRNRM.DBF", "DOCNUM", 1).substr(0, 3), "OLD");
    EXPECT_EQ(logged(), log);
  }
  lockWait.cancel = false;
  // The item can still be found under its old code, which is what makes a second run possible. By
  // now the holder's block has ended and the wait is no longer given up.
  goItem("OLD");
  ASSERT_EQ(ChangeStockItemCode(&db, "NEW"), 0);
  for (const Place& p : places) {
    SCOPED_TRACE(std::string(p.table) + "." + p.field);
    EXPECT_EQ(holding(p.table, p.field, "OLD"), 0);
    EXPECT_EQ(holding(p.table, p.field, "NEW"), 1);
  }
  EXPECT_EQ(readField(data() + "/ARTRNRM.DBF", "DOCNUM", 1).substr(0, 3), "NEW");
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

TEST_F(ItemFilesTest, TheLotListLoadsInBothLanguages) {
  for (const char* language : {"THAI", "ENG"}) {
    SCOPED_TRACE(language);
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/RIVOZUVE.LU", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::ofstream(program + "/THAI/RIVOZUVE.LU", std::ios::binary) << Cp874(text.str());
    PlainForm form;
    form.db = &db;
    form.currentTable = db.STCRD_data;
    FieldDesc desc;
    desc.name = "REFKEY";
    LookupDesc* lookup = form.LoadLookup("STLOTSL", desc, 1);
    ASSERT_NE(lookup, nullptr);
    for (const std::string& w : form.warnings) ADD_FAILURE() << w;
    ASSERT_NE(lookup->table, nullptr);
    // The list runs on STCRDX_data while the form's own table is STCRD_data. Moving through the
    // list therefore leaves the card line being edited where it is.
    EXPECT_EQ(*lookup->table, db.STCRDX_data);
    EXPECT_EQ(lookup->columnCount, 5);
  }
  // A chosen lot gives its document key; a cancelled list nothing.
  addItem("F", "FIFO");
  addLot("F", "01", "LOT1", "20251201", 10, 100);
  // Appending left the new lot as the current record, so its number can be kept for the runner
  // below, which uses it on the list's handle of the same table.
  long chosen = d4recNo(db.STCRD_data);
  for (int answer : {1, 0}) {
    // Stands in for the user at the list: it moves to the lot and answers 1 for chosen or 0 for
    // cancelled. It moves in both rounds, so the cancelled one shows that the answer counts and
    // not the position.
    SetSelectListRunner([&](LookupDesc& lookup, FieldDesc*, std::string*, int) {
      d4go(*lookup.table, chosen);
      return answer;
    });
    PlainForm form;
    form.db = &db;
    form.currentTable = db.STCRD_data;
    FieldDesc desc;
    std::string text = "typed";
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    call.desc = &desc;
    EXPECT_EQ(SelectOpeningLot(call), answer);
    // The key is the document number padded to 12 characters plus the sequence 001, so 15
    // characters in all. On a cancel the typed text stays as it was.
    EXPECT_EQ(text, answer == 1 ? PadText("LOT1", 12) + "001" : "typed");
  }
  // The runner refers to local variables of this test, so it must be taken out before they go.
  SetSelectListRunner(nullptr);
}

}  // namespace
}  // namespace qvtest
