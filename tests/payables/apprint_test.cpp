// The purchase documents printed on their shipped forms with an amount whose
// words run past the room beside the totals: the words print whole,
// carried onto the next line, on every layout in both languages.
#include "payables/apprint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ap_fixture.h"
#include "base/textutil.h"
#include "data/company.h"
#include "report/mastercallbacks.h"
#include "report/rwtglobals.h"
#include "report/sharedcallbacks.h"
#include "support/files.h"
#include "support/printedwords.h"
#include "qvtable_stcrd.h"

namespace qvtest {
namespace {

// Prints one cash purchase through the report engine on eight form layouts and checks that its
// amount in words comes out whole. SetUp prepares the company, the supplier and the report
// callbacks. For each layout, print installs the form, runs the report into a text file shared by
// all the runs and returns its text, which the test searches before the next run.
class ApPrintTest : public ApFixture {
 public:
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp({{"THINAM", "Siam Widgets Co., Ltd."}, {"ENGNAM", "Siam Widgets Co., Ltd."}, {"TAXID", "0105556000011"},
             {"ORGNUM", "0"}});
    ASSERT_NE(UseSTCRD(db), nullptr);
    SetReportPathVariables(data(), program + "/SECURE");
    // The English library text goes into the THAI folder, where print also puts the forms of both
    // languages, so Thai layouts run with it too.
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/LIB.TXT", program + "/THAI/LIB.TXT",
                               std::filesystem::copy_options::overwrite_existing);
    // Saved before the install below, so that TearDown can put back the callbacks that were there
    // before this test.
    global_ = GlobalReportCallbacks;
    InstallReportCallbackFamilies({kSharedReportCallbacks, kMasterReportCallbacks});
    output = data() + "/OUT.TXT";
    append(db.APMAS_data, {{"SUPCOD", "V001"}, {"SUPNAM", "Lampang Ceramics"}, {"TAXID", "0525559000456"}});
  }
  void TearDown() override {
    GlobalReportCallbacks = global_;
    SetReportPathVariables("", "");
    SetSessionUser("", 0, 'T');
    ApFixture::TearDown();
  }
  // The form goes to the THAI folder whatever its language; the session user's 'E' or 'T' carries
  // the language. Failures here are EXPECTs because an ASSERT cannot return from a function that
  // yields a string.
  std::string print(const char* language, const char* form, const char* number) {
    const std::string path = program + "/THAI/" + form;
    CopyFormAsInstalled(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/" + form, path);
    SetSessionUser("CLERK", 9, std::string(language) == "ENG" ? 'E' : 'T');
    auto report = std::make_unique<CRwtReport>(&db, rights_, nullptr, kApPrintCallbacks);
    report->ForceOutputFile(output, 0);
    std::vector<RwtPathVariable> vars = {{"DATA_PATH", data()}, {"SECURE_PATH", program + "/SECURE"}};
    messages.boxes.clear();
    EXPECT_EQ(report->LoadTemplate(path.c_str(), vars), 0) << form;
    const std::string key = PadText(number, 12);
    // The same padded number as both ends of the range selects the one document.
    report->SetRange(0, 0, 0, key.c_str(), key.c_str(), 0);
    EXPECT_EQ(report->Run(), 0) << form;
    // A message box of any kind counts as a failure of this form.
    for (const MessageBoxRequest& b : messages.boxes) ADD_FAILURE() << form << ": " << b.number << " " << b.text;
    return ReadFile(output);
  }

  std::string output;
  unsigned char rights_[8] = {1, 1, 1, 1, 1, 1, 1, 1};

 private:
  const RwtCallback* global_ = nullptr;
};

// An amount whose words run past the room beside the totals prints them
// whole on every layout of the cash purchase in both languages. The
// layouts are the purchase side's own; the sales side's are ArPrintTest's.
TEST_F(ApPrintTest, ALongAmountInWordsPrintsWhole) {
  // The figures agree: 72,689,511.93 plus 5,088,265.84 VAT gives 77,777,777.77, the net amount put
  // into words below.
  append(db.APTRN_data, {{"RECTYP", "1"}, {"DOCNUM", "RR0000077"}, {"DOCDAT", "20260305"}, {"SUPCOD", "V001"},
                         {"REFNUM", "INV-77"}, {"AMOUNT", "72689511.93"}, {"AFTDISC", "72689511.93"},
                         {"VATAMT", "5088265.84"}, {"NETAMT", "77777777.77"}, {"CSHPAY", "77777777.77"},
                         {"DOCSTAT", "N"}});
  // One line of quantity 1 carries the whole amount before VAT.
  append(db.STCRD_data, {{"DOCNUM", "RR0000077"}, {"SEQNUM", "001"}, {"STKCOD", "W-100"}, {"STKDES", "Blue widget"},
                         {"TRNQTY", "1"}, {"UNITPR", "72689511.93"}, {"TRNVAL", "72689511.93"},
                         {"DOCDAT", "20260305"}});
  struct Case {
    const char* language;
    const char* form;
    int right;
  };
  const Case cases[] = {{"ENG", "APCSH.RL", 100},  {"ENG", "APCSH.RN", 80},  {"ENG", "APCSH.RLX", 100},
                        {"ENG", "APCSH.RNX", 80},  {"THAI", "APCSH.RL", 100}, {"THAI", "APCSH.RN", 80},
                        {"THAI", "APCSH.RLX", 100}, {"THAI", "APCSH.RNX", 80}};
  for (const Case& c : cases) {
    const std::string words = AmountInWords(77777777.77, std::string(c.language) == "THAI");
    // Guards the premise: shorter words could fit beside the totals, and the check would pass with
    // nothing carried over.
    ASSERT_GT(words.size(), 60u);
    const std::string printed = print(c.language, c.form, "RR0000077");
    EXPECT_NE(printed.find("RR0000077"), std::string::npos) << c.form << "\n" << printed;
    EXPECT_TRUE(WordsPrintedWhole(printed, words, c.right)) << c.language << " " << c.form;
  }
}

}  // namespace
}  // namespace qvtest
