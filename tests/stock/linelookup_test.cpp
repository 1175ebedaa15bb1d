// The document-line lookups: quantity breaks and discount entries of the
// price list, quoted prices, the party's last card line, unit factors, and
// the pick lists over a scripted list; every lookup leaves the tables it
// walked as it found them.
#include "stock/linelookup.h"

#include <iconv.h>

#include <fstream>
#include <sstream>

#include "forms/callbacks.h"
#include "forms/screendef.h"
#include "stock/linecells.h"
#include "stock_fixture.h"
#include "qvtable_istab.h"
#include "qvtable_oesoit.h"
#include "qvtable_stmas.h"
#include "qvtable_stpri.h"

namespace qvtest {
namespace {

// CP874 is a single-byte code page and UTF-8 spends at least one byte on a character, so a buffer
// of the input's length always suffices. iconv counts outLeft down as it writes, and the final
// resize cuts the unused tail. A character CP874 cannot hold gives an empty string.
std::string ToCp874(const std::string& utf8) {
  iconv_t cd = iconv_open("CP874", "UTF-8");
  std::string out(utf8.size(), '\0');
  // iconv takes a non-const input pointer although it only reads through it, hence the cast.
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* to = out.data();
  const size_t done = iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return "";
  out.resize(out.size() - outLeft);
  return out;
}

class LookupForm : public FormScreen {
 public:
  // Counts the calls instead of drawing, so a test can tell a pick that was taken from one that
  // was refused.
  void RefreshGridRow(FieldDesc&) override { ++refreshed; }
  int refreshed = 0;
};

// Where a table stands: tag, record and buffer.
struct Place {
  // Compared as a pointer, so another tag of the same table counts as a change even when the
  // record is the same.
  TAG4* tag;
  long record;
  std::string buffer;
  bool operator==(const Place&) const = default;
};
Place PlaceOf(DATA4* d) {
  // The record buffer is not a terminated string, so its length comes from d4recWidth. The copy is
  // taken from memory and therefore includes field changes not yet written.
  return {d4tagSelected(d), d4recNo(d), std::string(d4record(d), static_cast<size_t>(d4recWidth(d)))};
}

class LineLookupTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
    // Opens the tables that places() and the helpers reach through db's members; a table that
    // fails to open stops the set-up here.
    for (DATA4* d : {UseSTPRI(db), UseOESOIT(db), UseISTAB(db)}) ASSERT_NE(d, nullptr);
    SetWorkingDate("20260315");
    form.db = &db;
    form.currentTable = db.STCRD_data;
    messages.boxes.clear();
  }
  // The runners are lambdas that capture locals of a test by reference, so they must not outlive
  // it. The lookup source points into this fixture's tables and is dropped before the base class
  // tears down.
  void TearDown() override {
    SetSelectListRunner(nullptr);
    SetPriceMenuRunner(nullptr);
    SetLineLookupSource(nullptr, nullptr);
    StockFixture::TearDown();
  }

  // Column 1 is fixed at 1, so a lookup reading the wrong price column shows up at once. With flag
  // 'Y' the entry is a discount and column2 is its percentage: 5 comes back as "5%", right-aligned
  // in ten characters. Empty dates leave the entry without a time limit.
  void addPrice(const std::string& item, const std::string& unit, double factor, double minimum, char flag,
                double column2, const std::string& from = "", const std::string& to = "") {
    append(db.STPRI_data, {{"STKCOD", item}, {"QU", unit}, {"FACTOR", Num(factor)}, {"MINQTY", Num(minimum)},
                           {"DISCFLG", std::string(1, flag)}, {"PRICE1", "1"}, {"PRICE2", Num(column2)},
                           {"BEGDAT", from}, {"ENDDAT", to}});
  }
  // Every record is for party C1 and item A with the same sequence number, so the document number
  // is what tells them apart. The expiry goes into DLVDAT; kind '5' is a quotation and '0' an
  // order line.
  void addQuote(const std::string& doc, char kind, const std::string& date, const std::string& expiry, double qty,
                double price, const std::string& unit = "BX", const std::string& disc = "") {
    append(db.OESOIT_data, {{"RECTYP", std::string(1, kind)}, {"SONUM", doc}, {"SEQNUM", "  1"},
                            {"SODAT", date}, {"DLVDAT", expiry}, {"CUSCOD", "C1"}, {"STKCOD", "A"},
                            {"TQUCOD", unit}, {"ORDQTY", Num(qty)}, {"UNITPR", Num(price)}, {"DISC", disc}});
  }
  // The library's list file in the program's language folder.
  void installLookups(const char* language = "ENG") {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/RIVOZUVE.LU",
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The target is the THAI folder whichever language is asked for, so a second call replaces the
    // list file of the first. The source text is UTF-8 and is stored as CP874.
    std::ofstream(program + "/THAI/RIVOZUVE.LU", std::ios::binary) << ToCp874(text.str());
  }
  std::vector<Place> places() {
    return {PlaceOf(db.STPRI_data), PlaceOf(db.STMAS_data), PlaceOf(db.OESOIT_data), PlaceOf(db.STCRD_data),
            PlaceOf(db.ISTAB_data)};
  }

  LookupForm form;
};

TEST_F(LineLookupTest, PriceListBreaksAndDiscountEntries) {
  addItem("A", "AVG", {{"SQUCOD", "PC"}, {"SELLPR2", "120"}});
  addPrice("A", "BX", 1, 1, ' ', 100);
  addPrice("A", "BX", 1, 10, ' ', 90);
  addPrice("A", "BX", 1, 10, 'Y', 5);
  struct Case {
    double qty;
    double price;
    std::string discount;
  };
  // A break applies from its minimum upwards, the minimum included: 12 and 10 both reach the break
  // at 10 and get 90 with 5%, while 5 reaches only the break at 1 and gets 100 with a blank
  // discount.
  for (const Case& c : {Case{12, 90, "        5%"}, Case{5, 100, std::string(10, ' ')}, Case{10, 90, "        5%"}}) {
    SCOPED_TRACE(c.qty);
    // The caller's tables stand elsewhere, one with an unsaved change.
    SelectSTPRI2(db);
    d4top(db.STPRI_data);
    d4top(db.STMAS_data);
    // Assigned after the d4top calls, because moving off a changed record would write it out. The
    // snapshot below then holds "typed", and a lookup that lost the unsaved text would fail the
    // comparison.
    f4assign(d4field(db.STMAS_data, "REMARK"), "typed");
    const auto before = places();
    double price = -1;
    // Filled with x so that the case without a discount proves the lookup writes ten blanks rather
    // than leaving the caller's text.
    char disc[11] = "xxxxxxxxxx";
    EXPECT_EQ(FindListPrice(&form, PadText("A", 20).c_str(), "BX", 1, c.qty, "20260315", 2, &price, disc), 1);
    EXPECT_DOUBLE_EQ(price, c.price);
    EXPECT_EQ(std::string(disc, 10), c.discount);
    EXPECT_EQ(places(), before);
    EXPECT_TRUE(messages.boxes.empty());
  }
  // The selling unit's own price, and a factor the list does not hold.
  double price = 0;
  char disc[11] = {0};
  // No price-list entry has unit PC; it is the item's SQUCOD, so the price for column 2 comes from
  // SELLPR2.
  EXPECT_EQ(FindListPrice(&form, PadText("A", 20).c_str(), "PC", 1, 3, "20260315", 2, &price, disc), 1);
  EXPECT_DOUBLE_EQ(price, 120);
  price = 7;
  // The entries for BX have factor 1, so asking with factor 12 finds none. The result is 0 and the
  // caller's price keeps its 7.
  EXPECT_EQ(FindListPrice(&form, PadText("A", 20).c_str(), "BX", 12, 3, "20260315", 2, &price, disc), 0);
  EXPECT_DOUBLE_EQ(price, 7);
}

TEST_F(LineLookupTest, ExpiredAndPricelessEntriesAreRefusedWithTheirMessage) {
  addItem("A");
  addPrice("A", "BX", 1, 1, ' ', 100, "20260101", "20260314");  // ended yesterday
  double price = 7;
  char disc[11] = {0};
  // The entry's last day is 14 March and the line is dated the 15th, so the price is refused with
  // a message and the output stays untouched.
  EXPECT_EQ(FindListPrice(&form, PadText("A", 20).c_str(), "BX", 1, 3, "20260315", 2, &price, disc), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgOnlyExpiredPrices});
  EXPECT_DOUBLE_EQ(price, 7);
  // Still valid on its last day; not yet valid before its first.
  messages.boxes.clear();
  EXPECT_EQ(FindListPrice(&form, PadText("A", 20).c_str(), "BX", 1, 3, "20260314", 2, &price, disc), 1);
  // A date before BEGDAT is refused as well, but silently: the message is kept for entries that
  // have run out.
  EXPECT_EQ(FindListPrice(&form, PadText("A", 20).c_str(), "BX", 1, 3, "20251231", 2, &price, disc), 0);
  EXPECT_TRUE(messages.boxes.empty());
  // A discount entry with no price before it.
  addItem("B");
  addPrice("B", "BX", 1, 5, 'Y', 5);
  // Quantity 6 reaches the discount's minimum of 5, yet no price entry exists to apply it to, so
  // nothing is found and the message says why.
  EXPECT_EQ(FindListPrice(&form, PadText("B", 20).c_str(), "BX", 1, 6, "20260315", 2, &price, disc), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgDiscountWithoutPrice});
}

TEST_F(LineLookupTest, QuotedPricesByQuantityDateAndOrder) {
  addQuote("QT0000001", '5', "20260301", "", 10, 95, "BX", "2%");
  addQuote("QT0000002", '5', "20260305", "20260331", 10, 93);
  addQuote("SO0000001", '0', "20260306", "", 1, 50);        // an order line, not a quotation
  addQuote("QT0000003", '5', "20260307", "20260310", 1, 80);  // expired
  addQuote("QT0000004", '5', "20260401", "", 1, 70);          // later than the line
  struct Case {
    double qty;
    std::deque<int> answers;
    int found;
    double price;
    int announced;
  };
  // At 9 neither quotation with minimum 10 applies, so the price keeps its -1 and no box appears.
  // At 10 and 25 both QT0000001 and QT0000002 qualify and each is announced. The answers decide
  // which price stays: OK then Cancel leaves 95 from the first quotation, while the unscripted run
  // ends on 93.
  for (const Case& c : {Case{9, {}, 0, -1, 0}, Case{10, {}, 1, 93, 2}, Case{25, {kButtonOk, kButtonCancel}, 1, 95, 2}}) {
    SCOPED_TRACE(c.qty);
    messages.boxes.clear();
    messages.answers = c.answers;
    d4top(db.OESOIT_data);
    const auto before = places();
    double price = -1;
    char disc[11] = {0}, ref[16] = {0};
    EXPECT_EQ(FindQuotedPrice(&form, PadText("C1", 10).c_str(), PadText("A", 20).c_str(), "BX", c.qty, "20260315", 1,
                              &price, disc, ref),
              c.found);
    EXPECT_DOUBLE_EQ(price, c.price);
    EXPECT_EQ(static_cast<int>(messages.boxes.size()), c.announced);
    for (const auto& b : messages.boxes) EXPECT_EQ(b.number, kMsgQuotedPrice);
    // The reference is filled with 15 blanks even when a price was found, so a caller cannot read
    // the quotation's number from it.
    if (c.found) EXPECT_EQ(std::string(ref, 15), std::string(15, ' '));
    EXPECT_EQ(places(), before);
  }
}

TEST_F(LineLookupTest, LastCardLinePassesOverOtherFactors) {
  addItem("A");
  // Returns the new record's number, which is what FindLastCardLine answers with on success.
  auto line = [&](const std::string& doc, const std::string& date, double factor, double price,
                  const std::string& party = "C1") {
    append(db.STCRD_data, {{"STKCOD", "A"}, {"LOCCOD", "01"}, {"DOCNUM", doc}, {"SEQNUM", "  1"},
                           {"DOCDAT", date}, {"POSOPR", "9"}, {"PEOPLE", party}, {"TQUCOD", "BX"},
                           {"TFACTOR", Num(factor)}, {"UNITPR", Num(price)}, {"DISC", "3%"}});
    return d4recNo(db.STCRD_data);
  };
  // Newest first for C1 in type IV: factor 12, then the older line in 6.
  const long older = line("IV0000001", "20260201", 6, 260);
  // Newer than the wanted line but in factor 12, so a search for factor 6 has to go on past it.
  // The two lines after it are decoys: one belongs to party C2, the other to document type RR.
  line("IV0000002", "20260210", 12, 500);
  line("IV0000003", "20260212", 6, 1, "C2");
  line("RR0000001", "20260301", 6, 9);
  d4top(db.STCRD_data);
  const auto before = places();
  StockCardKey key;
  // One key serves the three searches below, so a search must leave it usable for the next.
  key.Build(&db, PadText("C1", 10).c_str(), PadText("A", 20).c_str(), "IV");
  double price = 0;
  char disc[11] = {0};
  EXPECT_EQ(FindLastCardLine(key, &db, "BX", 6, &price, disc), older);
  EXPECT_DOUBLE_EQ(price, 260);
  EXPECT_EQ(std::string(disc, 10), PadText("3%", 10));
  EXPECT_EQ(FindLastCardLine(key, &db, "BX", 12, &price, disc) > 0, true);
  EXPECT_DOUBLE_EQ(price, 500);
  // The party has lines, but none in this unit and factor; the answer is -1, the same as for a
  // party without any line.
  EXPECT_EQ(FindLastCardLine(key, &db, "PC", 1, &price, disc), -1);
  StockCardKey nobody;
  nobody.Build(&db, PadText("C9", 10).c_str(), PadText("A", 20).c_str(), "IV");
  EXPECT_EQ(FindLastCardLine(nobody, &db, "BX", 6, &price, disc), -1);
  EXPECT_EQ(places(), before);
}

TEST_F(LineLookupTest, UnitFactorsBySource) {
  // The pairs are crossed on purpose in the expectations: PQUCOD goes with PFACTOR and CQUCOD with
  // CFACTOR. So CT gives 6 and PK gives 24, although the fields are listed here in another order.
  addItem("A", "AVG",
          {{"SQUCOD", "BX"}, {"SFACTOR", "12"}, {"CQUCOD", "PK"}, {"PFACTOR", "6"}, {"PQUCOD", "CT"},
           {"CFACTOR", "24"}});
  addPrice("A", "DZ", 12, 1, ' ', 10);
  append(db.ISTAB_data, {{"TABTYP", "20"}, {"TYPCOD", "KG"}, {"RATIO", "1000"}});
  // GetUnitFactor writes its result into TFACTOR of the source table's current record, so a line
  // has to exist before the source is set.
  append(db.STCRD_data, {{"STKCOD", "A"}});
  SetLineLookupSource(db.STCRD_data, nullptr);
  STMAS_FLD* m = GetFldSTMAS(db);
  d4tagSelect(db.STMAS_data, d4tag(db.STMAS_data, "STMAS1"));
  // GetUnitFactor takes no item code, so the item master must stand on the item beforehand.
  ASSERT_EQ(d4seek(db.STMAS_data, PadText("A", 20).c_str()), 0);
  struct Case {
    FIELD4* hint;
    const char* unit;
    int answer;
    double factor;
  };
  // The answer is 1 for a unit of the item or of its price list. KG is known only to the general
  // unit table: its ratio 1000 is still stored, but the answer is 0. ZZ is known nowhere and sets
  // the factor to 0.
  for (const Case& c : {Case{m->squcod, "BX", 1, 12}, Case{nullptr, "DZ", 1, 12}, Case{m->pqucod, "CT", 1, 6},
                        Case{nullptr, "PK", 1, 24}, Case{nullptr, "KG", 0, 1000}, Case{nullptr, "ZZ", 0, 0}}) {
    SCOPED_TRACE(c.unit);
    EXPECT_EQ(GetUnitFactor(&form, c.hint, c.unit), c.answer);
    EXPECT_DOUBLE_EQ(f4double(d4field(db.STCRD_data, "TFACTOR")), c.factor);
  }
  // SetLineUnitFactor differs from GetUnitFactor on an unknown unit: the line keeps its factor,
  // here 3, instead of being set to 0.
  f4assignDouble(d4field(db.STCRD_data, "TFACTOR"), 3);
  SetLineUnitFactor(&form, "ZZ");
  EXPECT_DOUBLE_EQ(f4double(d4field(db.STCRD_data, "TFACTOR")), 3);
  SetLineUnitFactor(&form, "KG");
  EXPECT_DOUBLE_EQ(f4double(d4field(db.STCRD_data, "TFACTOR")), 1000);
}

TEST_F(LineLookupTest, PickListsTakeOnlyWhatTheyMay) {
  installLookups();
  addItem("A", "AVG", {{"SELLPR1", "10"}, {"SELLPR3", "12.5"}});
  addQuote("QT0000001", '5', "20260301", "20260310", 1, 95);
  const long expired = d4recNo(db.OESOIT_data);
  addQuote("QT0000002", '5', "20260301", "", 1, 91, "PC");
  const long otherUnit = d4recNo(db.OESOIT_data);
  long chosen = 0;
  // Stands in for the user: it moves the list's table to the chosen record and accepts it. chosen
  // is captured by reference, so assigning it redirects the next pick, in whichever table that
  // list shows.
  SetSelectListRunner([&](LookupDesc& lookup, FieldDesc*, std::string*, int) {
    d4go(*lookup.table, chosen);
    return 1;
  });
  FieldDesc desc;
  // PickQuotedPrice has no arguments for party and item, so the key must be made before it is
  // called.
  MakeQuotePriceKey(PadText("C1", 10).c_str(), PadText("A", 20).c_str());
  struct Case {
    long record;
    std::deque<int> answers;
    int taken;
    std::vector<int> boxes;
  };
  // A quotation in PC cannot be taken for a line in BX, and no answer is scripted for its box. One
  // that ended on 10 March can still be taken on the 15th if the user confirms.
  for (const Case& c : {Case{otherUnit, {}, 0, {kMsgOtherUnit}}, Case{expired, {kButtonCancel}, 0, {kMsgQuoteExpired}},
                        Case{expired, {1}, 1, {kMsgQuoteExpired}}}) {
    chosen = c.record;
    messages.boxes.clear();
    messages.answers = c.answers;
    d4top(db.OESOIT_data);
    const auto before = places();
    double price = -1;
    char disc[11] = {0};
    std::string text;
    EXPECT_EQ(PickQuotedPrice("BX", "20260315", &price, disc, &text, nullptr, &form, &desc), c.taken);
    EXPECT_EQ(price, c.taken ? 95 : -1);
    EXPECT_EQ(messages.numbers(), c.boxes);
    EXPECT_EQ(places(), before);
  }
  // Of the three picks only the confirmed one refreshes the grid row; refusals leave it alone.
  EXPECT_EQ(form.refreshed, 1);

  // The base prices in a menu; the option price list only shows.
  append(db.STCRD_data, {{"STKCOD", "A"}});
  SetLineLookupSource(db.STCRD_data, nullptr);
  // An index from 0, so 2 means the third entry, SELLPR3.
  int menuChoice = 2;
  std::vector<std::string> shown;
  SetPriceMenuRunner([&](FormScreen*, FieldDesc*, const std::vector<std::string>& entries) {
    shown = entries;
    return menuChoice;
  });
  std::string text = "typed";
  FieldDesc priceDesc;
  EXPECT_EQ(PickPriceListPrice(&text, nullptr, &form, &priceDesc), 1);
  EXPECT_EQ(text, "12.5000");
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0], "#1        10.0000");
  addPrice("A", "BX", 1, 1, ' ', 100);
  // From here the scripted choice is a price-list record, no longer a quotation.
  chosen = d4recNo(db.STPRI_data);
  messages.boxes.clear();
  messages.answers = {28431};
  text = "typed";
  // This answer leads to the option price list, which takes no price: the result is 0 and the
  // typed text stays.
  EXPECT_EQ(PickPriceListPrice(&text, nullptr, &form, &priceDesc), 0);
  EXPECT_EQ(text, "typed");
  // The choice box, then the notice.
  ASSERT_EQ(messages.boxes.size(), 2u);
  EXPECT_EQ(messages.boxes[1].number, kMsgOptionPriceShown);
  messages.answers = {28430};
  // With the other answer the menu runs again, and entry 0 gives SELLPR1.
  menuChoice = 0;
  EXPECT_EQ(PickPriceListPrice(&text, nullptr, &form, &priceDesc), 1);
  EXPECT_EQ(text, "10.0000");
  // A unit of the item's price list.
  FieldDesc unitDesc;
  text.clear();
  // The runner still chooses the price-list record added above, whose unit is BX.
  EXPECT_EQ(PickPriceListUnit(&text, nullptr, &form, &unitDesc), 1);
  EXPECT_EQ(text, "BX");
}

TEST_F(LineLookupTest, TheListsLoadInBothLanguages) {
  for (const char* language : {"THAI", "ENG"}) {
    SCOPED_TRACE(language);
    installLookups(language);
    for (const char* name : {"QTPRISL", "STCRDSL", "STPRI_SQUSL", "STPRI_PRISL", "ARBOMMK", "STBOMMK", "POBOMMK",
                             "APBOMMK"}) {
      SCOPED_TRACE(name);
      // A fresh form for each name, so the warnings checked below belong to this list alone.
      LookupForm f;
      f.db = &db;
      f.currentTable = db.STCRD_data;
      FieldDesc desc;
      LookupDesc* lookup = f.LoadLookup(name, desc, 1);
      ASSERT_NE(lookup, nullptr);
      // Each warning raised while loading becomes a failure that carries its own text.
      for (const std::string& w : f.warnings) ADD_FAILURE() << w;
      ASSERT_NE(lookup->table, nullptr);
      // lookup->table points to the variable holding the table, so both the pointer and the open
      // table behind it are checked.
      EXPECT_NE(*lookup->table, nullptr);
      EXPECT_GT(lookup->columnCount, 3);
    }
  }
}

// The line cells' lookups are these: the list price of a break and the
// factor of a price-list unit reach a sales line through them.
TEST_F(LineLookupTest, TheLineCellsUseTheseLookups) {
  addItem("A", "AVG", {{"SQUCOD", "PC"}});
  addPrice("A", "BX", 1, 1, ' ', 100);
  addPrice("A", "BX", 1, 10, ' ', 90);
  addPrice("A", "DZ", 12, 1, ' ', 10);
  append(db.STCRD_data, {{"STKCOD", "A"}});
  d4tagSelect(db.STMAS_data, d4tag(db.STMAS_data, "STMAS1"));
  ASSERT_EQ(d4seek(db.STMAS_data, PadText("A", 20).c_str()), 0);
  double price = 0;
  char disc[11] = {0};
  // Called through the function table with &db where the direct call takes a form. Quantity 12
  // reaches the break at 10, hence 90.
  EXPECT_EQ(LineLookups().findListPrice(&db, PadText("A", 20).c_str(), "BX", 1, 12, "20260315", 2, &price, disc), 1);
  EXPECT_DOUBLE_EQ(price, 90);
  // DZ appears only in the price list, so its factor 12 on the card line shows that the price list
  // was consulted.
  EXPECT_EQ(LineLookups().getUnitFactor(&db, nullptr, "DZ"), 1);
  EXPECT_DOUBLE_EQ(f4double(d4field(db.STCRD_data, "TFACTOR")), 12);
}

}  // namespace
}  // namespace qvtest
