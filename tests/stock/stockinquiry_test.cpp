// The stock balance inquiry printed to a file: an item's locations at the
// as-of date, the template chosen by the second right byte, a set of three
// components whose shares add up, a service item that prints nothing, and
// tables left as they were byte for byte.
#include "stock/stockinquiry.h"

#include <fstream>
#include <sstream>

#include "report/rwtreport.h"
#include "stock_fixture.h"
#include "qvtable_isfld.h"

namespace qvtest {
namespace {

// Binary mode keeps the line ends as printed. A file that cannot be opened gives an empty string,
// which fails a search for expected text.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The inquiry takes its input from the current ISFLD record, which print fills in before each
// call. Its result is a text file that the tests search.
class StockInquiryTest : public StockFixture {
 public:
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
    ASSERT_NE(UseISFLD(db), nullptr);
    // print assigns into the current ISFLD record, so an empty table gets one blank record, and
    // d4top then stands on it.
    if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {});
    d4top(db.ISFLD_data);
    for (const char* name : {"STLOCQ", "STLOCQB", "STSETQ"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name + ".RWT",
                                 program + "/THAI/" + name + ".RWT",
                                 std::filesystem::copy_options::overwrite_existing);
    SetReportPathVariables(data(), program + "/SECURE");
    // The last day of March 2026, later than the receipts in these tests, so an inquiry without a
    // date counts all of them.
    SetWorkingDate("20260331");
    // Leaves only the messages of the inquiry itself for the tests to print.
    messages.boxes.clear();
  }
  // Answers the inquiry's own code: the tests expect 0 when something was printed and 1 when there
  // was nothing to print. Only the item and the date are assigned here, so other ISFLD input set
  // by a test beforehand stays.
  int print(const std::string& item, const std::string& date = "", bool secondRight = true) {
    ISFLD_FLD* p = GetFldISFLD(db);
    f4assign(p->inq_stkcod, item.c_str());
    f4assign(p->inq_date, date.c_str());
    const unsigned char rights[8] = {1, static_cast<unsigned char>(secondRight ? 1 : 0), 1, 1, 1, 1, 1, 1};
    // Removes the last output, so a file found afterwards comes from this call.
    std::filesystem::remove(out());
    return PrintStockInquiry(&db, rights, nullptr, out());
  }
  std::string out() const { return program + "/INQ.TXT"; }
};

TEST_F(StockInquiryTest, AnItemByLocationAtTheDate) {
  // 10 worth 100 arrive at location 01 in January and 5 worth 60 at 02 in February. Neither
  // location holds 15 or 160, so those figures can only come from a total over both.
  addItem("A", "AVG", {{"STKDES2", "Bolt"}}, {"01", "02"});
  ASSERT_EQ(addLine("A", "RR0000001", "20260110", '0', 10, 100), 0);
  ASSERT_EQ(addLine("A", "RR0000002", "20260210", '0', 5, 60, {}, "02"), 0);
  const std::string before = tablesState({"STMAS", "STLOC", "STCRD"});
  ASSERT_EQ(print("A", "20260131"), 0) << ::testing::PrintToString(messages.numbers());
  std::string text = ReadText(out());
  EXPECT_NE(text.find("Bolt"), std::string::npos) << text;
  EXPECT_NE(text.find("10.00"), std::string::npos) << text;
  EXPECT_EQ(text.find("15.00"), std::string::npos) << text;  // February's receipt is after the date
  EXPECT_NE(text.find("100.00"), std::string::npos) << text;
  // A blank date is the working date: both receipts.
  ASSERT_EQ(print("A"), 0);
  text = ReadText(out());
  EXPECT_NE(text.find("15.00"), std::string::npos) << text;
  // Without the second right byte no value is shown.
  ASSERT_EQ(print("A", "", false), 0);
  text = ReadText(out());
  EXPECT_NE(text.find("15.00"), std::string::npos) << text;
  // 160.00 would be the total value, 100 + 60; the quantity 15.00 must still be there.
  EXPECT_EQ(text.find("160.00"), std::string::npos) << text;
  // Three inquiries later the records are byte for byte the same.
  EXPECT_EQ(tablesState({"STMAS", "STLOC", "STCRD"}), before);
}

TEST_F(StockInquiryTest, ASetOfThreeSharesItsPrices) {
  addItem("CX", "AVG", {{"STNPR", "10"}, {"SELLPR1", "30"}});
  addItem("CY", "AVG", {{"STNPR", "20"}, {"SELLPR1", "30"}});
  addItem("CZ", "AVG", {{"STNPR", "10"}, {"SELLPR1", "40"}});
  addItem("S", "AVG", {{"STKTYP", "1"}});
  // Only CX gets stock, which fixes the on-hand figure checked at the end.
  ASSERT_EQ(addLine("CX", "RR0000001", "20260110", '0', 7, 70), 0);
  int seq = 0;
  for (const auto& [component, qty] : std::vector<std::pair<std::string, std::string>>{{"CX", "1"}, {"CY", "2"}, {"CZ", "1"}}) {
    char n[4];
    // SEQNUM is three wide and right-aligned: the first component gets two blanks and a 1.
    std::snprintf(n, sizeof n, "%3d", ++seq);
    append(db.STBOM_data, {{"PSTKCOD", "S"}, {"SEQNUM", n}, {"STKCOD", component}, {"BOMQTY", qty}});
  }
  // Input for two sets at location 01, with 100 and 200 as the purchase and selling price of one
  // set. It must be in the record before print is called.
  ISFLD_FLD* p = GetFldISFLD(db);
  f4assign(p->inq_loccod, "01");
  f4assignDouble(p->inq_qty, 2);
  f4assignDouble(p->inq_purpr, 100);
  f4assignDouble(p->inq_sellpr, 200);
  const std::string before = tablesState({"STMAS", "STLOC", "STCRD", "STBOM"});
  ASSERT_EQ(print("S"), 0) << ::testing::PrintToString(messages.numbers());
  const std::string text = ReadText(out());
  // One line per component: code, per set, quantity, on hand, the two shares per unit.
  std::map<std::string, std::vector<double>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string code;
    words >> code;
    // Headings, totals and other lines do not begin with a component's code and are passed over.
    if (code != "CX" && code != "CY" && code != "CZ") continue;
    std::vector<double> numbers;
    for (std::string w; words >> w;) {
      // atof stops at a comma, so 1,234.50 would read as 1 if the separators stayed in.
      w.erase(std::remove(w.begin(), w.end(), ','), w.end());
      numbers.push_back(std::atof(w.c_str()));
    }
    lines[code] = numbers;
  }
  ASSERT_EQ(lines.size(), 3u) << text;
  double purchase = 0, selling = 0;
  for (const auto& [code, n] : lines) {
    ASSERT_EQ(n.size(), 5u) << code << "\n" << text;
    // Two sets are asked for, so CY with 2 per set must show 4.
    EXPECT_DOUBLE_EQ(n[1], 2 * n[0]) << code;
    // A share is per unit, so it is multiplied by the quantity per set before adding up to the
    // price of the whole set.
    purchase += n[0] * n[3];
    selling += n[0] * n[4];
  }
  // A set holds 1 + 2 + 1 = 4 units. A share printed to two decimals is off by at most 0.005,
  // which makes at most 0.02 over the four.
  EXPECT_NEAR(purchase, 100, 0.02) << text;
  EXPECT_NEAR(selling, 200, 0.02) << text;
  EXPECT_DOUBLE_EQ(lines["CX"][2], 7);
  EXPECT_EQ(tablesState({"STMAS", "STLOC", "STCRD", "STBOM"}), before);
}

TEST_F(StockInquiryTest, ServiceItemsPrintNothing) {
  addItem("V", "AVG", {{"STKTYP", "3"}});
  // A service and an unknown code give the same answer, 1. The missing file proves something only
  // because print removed the old one first.
  EXPECT_EQ(print("V"), 1);
  EXPECT_FALSE(std::filesystem::exists(out()));
  EXPECT_EQ(print("NONE"), 1);
  // The right decides the template only for type '0'. Type '2' gets the set template even without
  // it, and type '4' has none, shown by an empty name.
  EXPECT_EQ(StockInquiryTemplate('0', true), "STLOCQ");
  EXPECT_EQ(StockInquiryTemplate('0', false), "STLOCQB");
  EXPECT_EQ(StockInquiryTemplate('2', false), "STSETQ");
  EXPECT_EQ(StockInquiryTemplate('4', true), "");
}

}  // namespace
}  // namespace qvtest
