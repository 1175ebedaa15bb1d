// The deposit slip printed on its shipped forms: the slip, each cheque on it
// with its date, drawer and amount, and the amounts under them.
#include "ledger/bkdepprint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bank_fixture.h"
#include "report/rwtglobals.h"
#include "report/sharedcallbacks.h"
#include "support/files.h"
#include "support/printedwords.h"

namespace qvtest {
namespace {

class DepositSlipPrintTest : public BankFixture {
 public:
  void SetUp() override {
    BankFixture::SetUp();
    SetReportPathVariables(data(), program + "/SECURE");
    output = data() + "/OUT.TXT";
    global_ = GlobalReportCallbacks;
    GlobalReportCallbacks = kSharedReportCallbacks;
    appendRecord(data() + "/BKTRN.DBF",
                 {{"BKTRNTYP", "BQ"}, {"CHQNUM", "BQ0000001"}, {"CHQDAT", "20260306"}, {"BNKACC", "01"},
                  {"CHQSTAT", "01"}, {"AMOUNT", "8000"}, {"CHARGE", "100"}, {"VATAMT", "7"}, {"REMCUT", "3"},
                  {"NETAMT", "7896"}, {"REMARK", "Monday deposit"}});
    for (const auto& [number, amount, name] : {std::tuple{"QR00000001", "5000", "Khun Somchai"},
                                               std::tuple{"QR00000002", "3000", "Siam Trading"}}) {
      addCheque({{"BKTRNTYP", "QR"}, {"CHQNUM", number}, {"CHQSTAT", "01"}, {"AMOUNT", amount}, {"NAME", name},
                 {"CUSCOD", "C001"}, {"CHQDAT", "20260305"}, {"REFDOC", "BQ0000001"}, {"BNKACC", "01"}});
      appendRecord(data() + "/BKTRNIT.DBF", {{"DOCNUM", "BQ0000001"}, {"CHQNUM", number}});
    }
  }
  void TearDown() override {
    GlobalReportCallbacks = global_;
    SetReportPathVariables("", "");
    BankFixture::TearDown();
  }
  std::string print(const char* language, const char* form, const RwtCallback* callbacks = kDepositSlipPrintCallbacks) {
    const std::string path = program + "/THAI/" + form;
    const std::string shipped = std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/" + form;
    if (std::string(language) == "THAI")
      CopyFormAsInstalled(shipped, path);
    else
      std::filesystem::copy_file(shipped, path, std::filesystem::copy_options::overwrite_existing);
    CloseAllTables(&db);
    EXPECT_EQ(OpenCompanyData(&db), 0);
    auto report = std::make_unique<CRwtReport>(&db, rights_, nullptr, callbacks);
    report->ForceOutputFile(output, 0);
    EXPECT_EQ(report->RunTemplate(path.c_str(), 0, 0), 0);
    return ReadFile(output);
  }

  std::string output;
  unsigned char rights_[8] = {1, 1, 1, 1, 1, 1, 1, 1};

 private:
  const RwtCallback* global_ = nullptr;
};

TEST_F(DepositSlipPrintTest, BothFormsShowTheSlipAndEachChequeOnIt) {
  struct Case {
    const char* language;
    const char* form;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"ENG", "BKDEP.RL", {"CHEQUE DEPOSIT SLIP", "BQ0000001", "Monday deposit", "QR00000001", "05/03/26",
                           "Khun Somchai", "5,000.00", "QR00000002", "Siam Trading", "3,000.00", "8,000.00", "100.00",
                           "7,896.00"}},
      {"ENG", "BKDEP.RN", {"CHEQUE DEPOSIT SLIP", "QR00000001", "Khun Somchai", "5,000.00", "3,000.00", "7,896.00"}},
      {"THAI", "BKDEP.RL", {"BQ0000001", "QR00000002", "Siam Trading", "3,000.00", "7,896.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + "/" + c.form);
    const std::string text = print(c.language, c.form);
    for (const std::string& s : c.shown) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    // The slip is printed once, not once per table record.
    EXPECT_EQ(text.find("QR00000001", text.find("QR00000001") + 1), std::string::npos) << text;
  }
}

// The bank forms of deposits, withdrawals, transfers and the rest: a long
// amount in words is carried onto the next line whole, in both languages.
TEST_F(DepositSlipPrintTest, ABankFormCarriesLongAmountWordsOntoTheNextLine) {
  const double amount = 77777777.77;
  for (const auto& [type, number] : {std::pair{"BD", "BD0000001"}, std::pair{"BW", "BW0000001"},
                                     std::pair{"BT", "BT0000001"}, std::pair{"BU", "BU0000001"},
                                     std::pair{"BV", "BV0000001"}})
    appendRecord(data() + "/BKTRN.DBF", {{"BKTRNTYP", type}, {"CHQNUM", number}, {"TRNDAT", "20260306"},
                                         {"BNKACC", "01"}, {"AMOUNT", "77777777.77"}, {"NETAMT", "77777777.77"}});
  for (const char* language : {"ENG", "THAI"})
    for (const char* form : {"BKTRN0", "BKTRN1", "BKTRN2", "BKTRN3", "BKTRN4"})
      for (const auto& [suffix, right] : {std::pair{".RL", 100}, std::pair{".RN", 80}}) {
        const std::string name = std::string(form) + suffix;
        SCOPED_TRACE(std::string(language) + "/" + name);
        const std::string text = print(language, name.c_str(), nullptr);
        EXPECT_TRUE(WordsPrintedWhole(text, AmountInWords(amount, std::string(language) == "THAI"), right));
      }
}

// The cheque keeps its lines where the cheque paper has them: the words
// have one line, as wide as the paper, and print whole up to the amounts
// it holds; a longer text is cut at the edge, never carried below.
TEST_F(DepositSlipPrintTest, TheChequeWordsFillTheirLineToThePapersEdge) {
  const struct {
    const char* language;
    const char* amount;  // the longest words the line holds whole
  } cases[] = {{"ENG", "23322.73"}, {"THAI", "11111170.71"}};
  for (const auto& c : cases)
    appendRecord(data() + "/BKTRN.DBF", {{"BKTRNTYP", "QP"}, {"CHQNUM", std::string("QP") + c.language},
                                         {"CHQDAT", "20260306"}, {"BNKACC", "01"}, {"CHQSTAT", "01"},
                                         {"NAME", "Siam Supplies"}, {"AMOUNT", c.amount}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const bool thai = std::string(c.language) == "THAI";
    const std::string words = AmountInWords(std::atof(c.amount), thai);
    const std::string text = print(c.language, "BKPCHQ.RN1", nullptr);
    const size_t at = text.find(words);
    ASSERT_NE(at, std::string::npos) << words << "\n" << text;
    const size_t from = text.rfind('\n', at) + 1;
    const std::string line = text.substr(from, text.find('\n', at) - from);
    EXPECT_LE(PrintedColumns(line), 90) << line;
    // Nothing moves: the figures still end the line after the words.
    std::string below = text.substr(text.find('\n', at) + 1);
    below = below.substr(0, below.find('\n'));
    if (!below.empty() && below.back() == '\r') below.pop_back();
    EXPECT_EQ(below.size(), 76u) << text;
    EXPECT_NE(below.find_first_not_of(' '), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace qvtest
