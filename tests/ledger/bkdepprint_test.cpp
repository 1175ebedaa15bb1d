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
  std::string print(const char* language, const char* form) {
    const std::string path = program + "/THAI/" + form;
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/" + form, path,
                               std::filesystem::copy_options::overwrite_existing);
    CloseAllTables(&db);
    EXPECT_EQ(OpenCompanyData(&db), 0);
    auto report = std::make_unique<CRwtReport>(&db, rights_, nullptr, kDepositSlipPrintCallbacks);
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

}  // namespace
}  // namespace qvtest
