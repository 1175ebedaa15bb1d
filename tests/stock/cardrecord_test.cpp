// The stock tables as the costing relies on them, the work record, the
// movement signs and the cost price of a line.
#include "stock/cardrecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "stock_fixture.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"

namespace qvtest {
namespace {

// Field counts, the fields the costing reads by position, and the tags.
TEST(StockTables, MatchTheLayout) {
  struct Table {
    const char* name;
    int fields, tags;
    // Positions count from 1, as d4fieldJ does. A field inserted ahead of one of these shifts it,
    // and code that reads by position would then take the wrong column.
    std::vector<std::pair<int, const char*>> positions;
  };
  const Table tables[] = {
      {"STMAS", 69, 12, {{1, "STKCOD"}, {4, "STKTYP"}, {9, "ACCCOD"}, {12, "NEGALLOW"}, {16, "STNPR"},
                         {22, "LPURPR"}, {44, "TOTBAL"}, {45, "TOTVAL"}, {49, "UNITPR"}}},
      {"STLOC", 68, 4, {{1, "STKCOD"}}},
      {"STCRD", 45, 15, {{1, "STKCOD"}, {2, "LOCCOD"}, {5, "DOCDAT"}, {9, "POSOPR"}, {24, "XTRNQTY"},
                         {25, "XUNITPR"}, {26, "XTRNVAL"}, {29, "RUNKEY"}, {36, "REMUNITPR"}, {45, "CALCPASS"}}},
      {"STTRN", 23, 3, {{1, "DOCNUM"}, {15, "DOCSTAT"}, {23, "APPROVE"}}},
  };
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  for (const Table& t : tables) {
    SCOPED_TRACE(t.name);
    std::string path = std::string(QV_BINARY_DIR) + "/schema-tables/" + t.name + ".DBF";
    DATA4* d = d4open(&cb, path.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4numFields(d), t.fields);
    for (const auto& [j, name] : t.positions) EXPECT_STREQ(f4name(d4fieldJ(d, j)), name) << j;
    int tags = 0;
    // d4tagNext returns the first tag when given null and null after the last one, so the loop
    // counts each tag once.
    for (TAG4* tag = d4tagNext(d, nullptr); tag != nullptr; tag = d4tagNext(d, tag)) ++tags;
    EXPECT_EQ(tags, t.tags);
    d4close(d);
  }
  code4initUndo(&cb);
}

class CardTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
  }
  // An empty location becomes "01" and an empty sequence "001". price goes to UNITPR, unitCost to
  // XUNITPR and remUnitCost to REMUNITPR; the cost price cases set only the last two.
  void addLine(const CardLine& l) {
    FieldValues v = {{"STKCOD", l.item}, {"LOCCOD", l.location.empty() ? "01" : l.location},
                     {"DOCNUM", l.doc},  {"SEQNUM", l.seq.empty() ? "001" : l.seq},
                     {"DOCDAT", l.date}, {"POSOPR", std::string(1, l.code)},
                     {"TQUCOD", l.unit}, {"TRNQTY", Num(l.qty)}, {"TFACTOR", Num(l.factor)},
                     {"UNITPR", Num(l.price)}, {"XUNITPR", Num(l.unitCost)}, {"REMUNITPR", Num(l.remUnitCost)}};
    append(db.STCRD_data, v);
  }
  // The functions under test take only the database and work on the current records, so the item,
  // its location "01" and the card line must all be positioned first. The keys are padded to the
  // field widths, 20 for the item and 4 for the location.
  void standOn(const std::string& item, const std::string& doc) {
    SelectSTMAS1(db);
    ASSERT_EQ(d4seek(db.STMAS_data, PadText(item, 20).c_str()), 0);
    SelectSTLOC1(db);
    ASSERT_EQ(d4seek(db.STLOC_data, (PadText(item, 20) + "01  ").c_str()), 0);
    ASSERT_TRUE(seekLine(doc));
  }
};

// Same-date lines stand in tags 1, 2, 8 and 9 in the order of their running
// keys: date, movement code, document key.
TEST_F(CardTest, SameDateLinesFollowTheirRunningKeys) {
  addItem("A", "AVG");
  // The lines are appended out of order, so a tag that fell back on record order would fail. By
  // key, 4 January comes first, then on the 5th code 0 (PO0009, 001 before 002), code 1 (PO0001)
  // and code 9 (SI0002). PO0001 follows PO0009 because the code ranks above the document.
  addLine({"A", "01", "SI0002", "001", "20260105", '9'});
  addLine({"A", "01", "PO0009", "002", "20260105", '0'});
  addLine({"A", "01", "PO0009", "001", "20260105", '0'});
  addLine({"A", "01", "PO0001", "001", "20260105", '1'});
  addLine({"A", "01", "PO0000", "001", "20260104", '1'});
  standOn("A", "SI0002");
  for (const char* tag : {"STCRD1", "STCRD2", "STCRD8", "STCRD9"}) {
    SCOPED_TRACE(tag);
    DATA4* d = db.STCRD_data;
    d4tagSelect(d, d4tag(d, tag));
    std::vector<std::string> order;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      order.push_back(std::string(f4str(GetFldSTCRD(db)->docnum)).substr(0, 6) + f4str(GetFldSTCRD(db)->seqnum));
    std::vector<std::string> expected = {"PO0000001", "PO0009001", "PO0009002", "PO0001001"};
    // The tag names differ only in their last digit, so comparing them as text picks out STCRD1
    // and STCRD2.
    if (std::string(tag) < "STCRD8") expected.push_back("SI0002001");  // incoming lines only in 8 and 9
    EXPECT_EQ(order, expected);
  }
}

TEST(MovementSign, EveryCode) {
  // The index is the movement code: 1 brings goods in, -1 takes them out, 0 moves nothing.
  const int signs[] = {1, 1, 1, 1, -1, 0, -1, -1, -1, -1, 1, -1, 0, 0, 0};
  for (int code = 0; code <= 14; ++code) EXPECT_EQ(GetMovementSign(code), signs[code]) << code;
  EXPECT_EQ(GetMovementSign(-1), 0);
  // Codes above 9 continue in character order after '9', so ':' is 10 and ';' is 11.
  EXPECT_EQ(MovementCodeOf(':'), 10);
  EXPECT_EQ(MovementCodeOf('='), 13);
  EXPECT_EQ(MovementCodeOf('>'), 14);
  // A blank is no movement. It gives -1, for which GetMovementSign returns 0.
  EXPECT_EQ(MovementCodeOf(' '), -1);
}

TEST_F(CardTest, LoadSaveAndRestore) {
  addItem("A", "AVG");
  append(db.STCRD_data,
         {{"STKCOD", "A"}, {"DOCNUM", "SI1"}, {"SEQNUM", "001"}, {"DOCDAT", "20260203"}, {"POSOPR", ";"},
                {"TRNQTY", "3"}, {"TQUCOD", "BX"}, {"TFACTOR", "12"}, {"DISC", "5%"}, {"DISCAMT", "1.5"},
                {"TRNVAL", "40"}, {"NETVAL", "41"}, {"XTRNQTY", "36"}, {"XTRNVAL", "72.5"}, {"POSTAMT", "7"},
                {"RETVAL", "2.25"}, {"REMVAL", "9"}, {"REMUNITPR", "1.125"}, {"ACCNUMDR", "1100"},
                {"ACCNUMCR", "5100"}});
  standOn("A", "SI1");
  StockCardRecord r;
  // The record is filled with a non-zero pattern, so a field that LoadCardRecord forgets to set
  // cannot pass as 0.
  std::memset(&r, 0x55, sizeof r);
  LoadCardRecord(&db, &r);
  EXPECT_EQ(r.code, 11);
  EXPECT_EQ(r.sign, -1);
  // The quantity comes from XTRNQTY, in base units: 3 boxes of 12 are 36. Old and new start out
  // equal.
  EXPECT_EQ(r.newQty, 36);
  EXPECT_EQ(r.oldQty, 36);
  EXPECT_EQ(r.newValue, 72.5);
  EXPECT_EQ(r.oldValue, 72.5);
  // The new amounts start at 0, while the old ones take the stored values: POSTAMT 7, NETVAL 41,
  // RETVAL 2.25.
  EXPECT_EQ(r.newAmount, 0);
  EXPECT_EQ(r.newReval, 0);
  EXPECT_EQ(r.oldPosted, 7);
  EXPECT_EQ(r.oldAmount, 41);
  EXPECT_EQ(r.oldReval, 2.25);
  EXPECT_EQ(r.oldRemValue, 9);
  EXPECT_EQ(r.oldRemUnitCost, 1.125);
  // The text fields are read by length, with their padding, and not as terminated strings.
  EXPECT_EQ(std::string(r.date, 8), "20260203");
  EXPECT_EQ(std::string(r.accounts[0], 15), PadText("1100", 15));
  EXPECT_EQ(std::string(r.accounts[1], 15), PadText("5100", 15));

  // The amounts must be saved before the fields are overwritten below, since RestoreCardAmounts
  // takes them from the record r.
  SaveCardAmounts(&db, &r);
  STCRD_FLD* f = GetFldSTCRD(db);
  f4assignDouble(f->trnqty, 99);
  f4assignDouble(f->tfactor, 1);
  f4assign(f->tqucod, "PC");
  f4assign(f->disc, "");
  f4assignDouble(f->discamt, 0);
  f4assignDouble(f->trnval, 0);
  f4assignDouble(f->netval, 0);
  RestoreCardAmounts(&db, &r);
  EXPECT_EQ(f4double(f->trnqty), 3);
  EXPECT_EQ(f4double(f->tfactor), 12);
  EXPECT_EQ(f4double(f->discamt), 1.5);
  EXPECT_EQ(f4double(f->trnval), 40);
  EXPECT_EQ(f4double(f->netval), 41);
  EXPECT_STREQ(f4str(f->tqucod), "BX");
  EXPECT_EQ(std::string(f4str(f->disc)), PadText("5%", 10));
}

// GetCostPrice: each case is an item, its card and the line priced.
struct CostCase {
  const char* name;
  const char* set;
  FieldValues item;
  std::vector<CardLine> card;  // item "A", location "01"
  CardLine line;               // the line priced (appended last)
  // The average handed to GetCostPrice; 0 means there is none.
  double average;
  double price;
  // What the price was taken from: a receipt's document number, a field name such as STNPR, AVGPR
  // for the average argument, or empty when no price was found.
  const char* source;
};

TEST_F(CardTest, CostPriceCases) {
  auto P = [](const char* doc, const char* date, char code, double cost, const char* unit = "PC", double factor = 1,
              double remCost = 0) {
    CardLine l{"A", "01", doc, "001", date, code};
    l.unitCost = cost;
    l.unit = unit;
    l.factor = factor;
    l.remUnitCost = remCost;
    return l;
  };
  CardLine sale = P("SI1", "20260310", '9', 0);
  // A line in boxes of 12, for the cases where the line is not in the base unit.
  CardLine saleBox = P("SI1", "20260310", '9', 0, "BX", 12);
  // An AVG item takes the average argument first, then the last usable receipt, while a FIFO item
  // prefers a receipt's REMUNITPR, then the standard price, then the average. A last purchase is
  // discounted and brought to the base unit: 100 less 10% is 90, and 120 less 20 is 100, which
  // over a factor of 10 gives 10.
  const CostCase cases[] = {
      {"average argument wins", "AVG", {{"STNPR", "3"}}, {P("PO1", "20260101", '0', 7)}, sale, 5.5, 5.5, "AVGPR"},
      {"average item: last receipt", "AVG", {{"STNPR", "3"}},
       {P("PO1", "20260101", '0', 7), P("PO2", "20260201", '1', 8)}, sale, 0, 8, "PO2"},
      {"later purchase not taken", "AVG", {}, {P("PO1", "20260101", '0', 7), P("PO2", "20260401", '0', 9)}, sale, 0,
       7, "PO1"},
      {"same-day purchase taken", "AVG", {}, {P("PO1", "20260101", '0', 7), P("PO2", "20260310", '0', 9)}, sale, 0,
       9, "PO2"},
      {"zero price skipped", "AVG", {}, {P("PO1", "20260101", '0', 7), P("PO2", "20260201", '0', 0)}, sale, 0, 7,
       "PO1"},
      {"other codes not receipts", "AVG", {}, {P("PO1", "20260101", '0', 7), P("SR1", "20260201", '2', 11)}, sale, 0,
       7, "PO1"},
      {"other unit, both base", "AVG", {}, {P("PO1", "20260101", '0', 6, "KG", 1)}, sale, 0, 6, "PO1"},
      {"other unit, receipt factor 0", "AVG", {}, {P("PO1", "20260101", '0', 6, "KG", 0)}, sale, 0, 6, "PO1"},
      {"other unit, line not base", "AVG", {{"STNPR", "3"}}, {P("PO1", "20260101", '0', 6, "KG", 1)}, saleBox, 0, 3,
       "STNPR"},
      {"same unit in a box", "AVG", {}, {P("PO1", "20260101", '0', 60, "BX", 12)}, saleBox, 0, 60, "PO1"},
      {"fifo: standard then receipt", "FIFO", {{"STNPR", "3"}}, {P("PO1", "20260101", '0', 7, "PC", 1, 6.5)}, sale,
       5, 6.5, "PO1"},
      {"fifo: standard kept", "FIFO", {{"STNPR", "3"}}, {}, sale, 5, 3, "STNPR"},
      {"fifo: average when no standard", "FIFO", {}, {}, sale, 5, 5, "AVGPR"},
      {"standard only", "AVG", {{"STNPR", "3"}}, {}, sale, 0, 3, "STNPR"},
      {"nothing positive", "AVG", {}, {}, sale, 0, 0, ""},
      {"last purchase same unit", "AVG",
       {{"LPURPR", "100"}, {"LPDISC", "10%"}, {"LPURQU", "PC"}, {"LPURFAC", "1"}}, {}, sale, 0, 90, "LPURPR"},
      {"last purchase in boxes, line base", "AVG",
       {{"LPURPR", "120"}, {"LPDISC", "20"}, {"LPURQU", "BX"}, {"LPURFAC", "10"}}, {}, sale, 0, 10, "LPURPR"},
      {"last purchase other unit, line not base", "AVG",
       {{"STNPR", "3"}, {"LPURPR", "120"}, {"LPURQU", "CT"}, {"LPURFAC", "10"}}, {}, saleBox, 0, 3, "STNPR"},
  };
  for (const CostCase& c : cases) {
    SCOPED_TRACE(c.name);
    static int n = 0;
    // Every case gets its own item, C1, C2 and so on, because all of them share one set of tables
    // and receipts of an earlier case must not count.
    std::string item = "C" + std::to_string(++n);
    addItem(item, c.set, c.item);
    for (CardLine l : c.card) {
      l.item = item;
      // The document number gets the item as prefix, so standOn finds this case's line and not the
      // SI1 of another.
      l.doc = item + l.doc;
      addLine(l);
    }
    CardLine l = c.line;
    l.item = item;
    l.doc = item + l.doc;
    addLine(l);
    standOn(item, l.doc);
    // Fifteen characters and a terminator; the result is compared padded with blanks to 15.
    char source[16] = {};
    EXPECT_DOUBLE_EQ(GetCostPrice(&db, c.average, "19000101", source), c.price);
    std::string expected = c.source;
    // Only receipt numbers were prefixed above: in the second case PO2 is expected as C2PO2, while
    // names such as STNPR stay as they are.
    if (expected.rfind("PO", 0) == 0) expected = item + expected;
    EXPECT_EQ(std::string(source, 15), PadText(expected, 15));
  }
}

// With cost by location, only receipts at the line's location count.
class CardByLocationTest : public CardTest {
 public:
  void SetUp() override {
    // This calls the base fixture and not CardTest, so that the company is set up once, with
    // LOC_COST on.
    StockFixture::SetUp();
    setUpCompany({{"LOC_COST", "Y"}});
  }
};

TEST_F(CardByLocationTest, CostPriceByLocation) {
  addItem("A", "AVG", {}, {"01", "02"});
  CardLine p1{"A", "01", "PO1", "001", "20260101", '0'};
  p1.unitCost = 7;
  // The receipt at location 02 is later and dearer, so it would win with 9 if the location did not
  // count.
  CardLine p2{"A", "02", "PO2", "001", "20260201", '0'};
  p2.unitCost = 9;
  addLine(p1);
  addLine(p2);
  addLine({"A", "01", "SI1", "001", "20260310", '9'});
  standOn("A", "SI1");
  char source[16] = {};
  EXPECT_DOUBLE_EQ(GetCostPrice(&db, 0, "", source), 7);
  EXPECT_EQ(std::string(source, 15), PadText("PO1", 15));
}

}  // namespace
}  // namespace qvtest
