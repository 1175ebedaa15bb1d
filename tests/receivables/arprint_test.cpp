// The sales documents printed on their shipped forms: a tax invoice carries
// what the Revenue Code asks of one (both parties with their tax IDs and
// branches, the number, the date, the goods and the VAT apart from the
// value); the notes their original invoice, old and correct values and the
// difference; the receipt the documents it settles. The tax ID the forms
// print for a customer is tested with the supplier's in
// tests/stock/tradeparty_test.cpp.
#include "receivables/arprint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ar_fixture.h"
#include "base/textutil.h"
#include "data/company.h"
#include "report/mastercallbacks.h"
#include "report/rwtglobals.h"
#include "report/sharedcallbacks.h"
#include "support/files.h"
#include "support/printedwords.h"
#include "qvtable_arrcpit.h"
#include "qvtable_arship.h"
#include "qvtable_stcrd.h"

namespace qvtest {
namespace {

// Prints sales documents through the report engine into a text file and searches that text for the
// words and amounts a reader must find. SetUp stores a company, its customers and invoice
// IV0000001; a test appends any further records it needs and calls print, which installs one form,
// runs it over a single document key and returns the output. The checks are then plain searches of
// that string. The callback pointer, path variables and session user live outside the fixture, so
// TearDown has to reset them.
class ArPrintTest : public ArFixture {
 public:
  void SetUp() override {
    ArFixture::SetUp();
    // Names and addresses are stored with the same text in the plain and the ENG fields, so the
    // expected words do not depend on which set a form reads. The company's ORGNUM of 0 is what
    // the invoice test expects to see as "Head office".
    setUpAr({{"THINAM", "Siam Widgets Co., Ltd."}, {"ENGNAM", "Siam Widgets Co., Ltd."},
             {"ADDR01ENG", "99 Rama IV Road"}, {"ADDR02ENG", "Bangkok 10500"}, {"ADDR01", "99 Rama IV Road"},
             {"ADDR02", "Bangkok 10500"}, {"TAXID", "0105556000011"}, {"ORGNUM", "0"}});
    // The tables the sales document form keeps open, as its forms read them.
    for (DATA4* d : {UseSTCRD(db), UseARRCPIT(db), UseARSHIP(db)}) ASSERT_NE(d, nullptr);
    SetReportPathVariables(data(), program + "/SECURE");
    // The report writer's own messages, so that a failure names its cause.
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/LIB.TXT", program + "/THAI/LIB.TXT",
                               std::filesystem::copy_options::overwrite_existing);
    // Saved before the install below, so that TearDown can put the pointer back whatever the
    // install does to it.
    global_ = GlobalReportCallbacks;
    InstallReportCallbackFamilies({kSharedReportCallbacks, kMasterReportCallbacks});
    output = data() + "/OUT.TXT";
    // ORGNUM 2 is the branch the invoice test expects to see printed as "Branch No. 00002".
    append(db.ARMAS_data, {{"CUSCOD", "C001"}, {"CUSNAM", "Chiang Mai Traders"}, {"ADDR01", "12 Nimman Road"},
                           {"ADDR03", "Chiang Mai"}, {"ZIPCOD", "50200"}, {"TAXID", "0505559000123"},
                           {"ORGNUM", "2"}});
    append(db.ARMAS_data, {{"CUSCOD", "C002"}, {"CUSNAM", "Walk-in"}, {"TAXID", "0000000000000"}});
    // The header's figures are stored, not calculated, and must agree with the lines below: 10 x
    // 100 + 5 x 100 = 1,500, 7% of that is 105, and together 1,605. The due date is 5 March plus
    // 30 days, 4 April. Changing a line means changing these and the amounts the tests expect.
    append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260305"},
                           {"DUEDAT", "20260404"}, {"PAYTRM", "30"}, {"CUSCOD", "C001"}, {"FLGVAT", "2"},
                           {"VATRAT", "7"}, {"AMOUNT", "1500"}, {"AFTDISC", "1500"}, {"TOTAL", "1500"},
                           {"VATAMT", "105"}, {"NETAMT", "1605"}, {"ORGNUM", "2"}, {"DOCSTAT", "N"}});
    line("IV0000001", "001", "W-100", "Blue widget", "10", "100", "1000");
    line("IV0000001", "002", "W-200", "Red widget", "5", "100", "500");
    // A line of the same document that must stay off the paper: its 999 is not in the header's
    // 1,500, and the invoice test checks that its description does not appear.
    line("IV0000001", "@@@", "W-300", "Taken out", "1", "999", "999");
  }
  // The outside state is reset before the base fixture closes down, so a later test in the same
  // process does not start with this one's callbacks, paths or user.
  void TearDown() override {
    GlobalReportCallbacks = global_;
    SetReportPathVariables("", "");
    SetSessionUser("", 0, 'T');
    ArFixture::TearDown();
  }
  // The value is taken as given, not worked out from quantity and price, so callers must pass
  // figures that agree. The line's date is fixed at 5 March, also for documents dated otherwise.
  void line(const char* doc, const char* seq, const char* item, const char* name, const char* qty,
            const char* price, const char* value) {
    append(db.STCRD_data, {{"DOCNUM", doc}, {"SEQNUM", seq}, {"STKCOD", item}, {"STKDES", name},
                           {"TRNQTY", qty}, {"TQUCOD", "EA"}, {"UNITPR", price}, {"TRNVAL", value},
                           {"DOCDAT", "20260305"}});
  }
  // The document printed on a shipped form, from its key to the same key.
  std::string print(const char* language, const char* form, const char* number) {
    // Both languages install to the same THAI folder under the same form name, so each print has
    // to copy its own form first.
    const std::string path = program + "/THAI/" + form;
    CopyFormAsInstalled(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/" + form, path);
    // An English user prints the English forms.
    SetSessionUser("CLERK", 9, std::string(language) == "ENG" ? 'E' : 'T');
    auto report = std::make_unique<CRwtReport>(&db, rights_, nullptr, kArPrintCallbacks);
    report->ForceOutputFile(output, 0);
    // Document numbers are sought at 12 characters, so IV0000001 gets three trailing blanks. Using
    // one key as both ends of the range keeps the other documents out.
    const std::string key = PadText(number, 12);
    messages.boxes.clear();
    // EXPECT and not ASSERT, because gtest's fatal assertions only compile in functions returning
    // void.
    EXPECT_EQ(RangePrint(report.get(), path.c_str(), key.c_str(), key.c_str(), 0), 0) << form;
    // A run can return 0 and still have shown a message; any box raised since the clear above
    // counts as a failure, with its number and text.
    for (const MessageBoxRequest& b : messages.boxes) ADD_FAILURE() << form << ": " << b.number << " " << b.text;
    return ReadFile(output);
  }
  // Returns the load's code without running when the template does not load, otherwise the code of
  // the run. The range is set between the two, on the loaded template.
  int RangePrint(CRwtReport* report, const char* path, const char* from, const char* to, int) {
    std::vector<RwtPathVariable> vars = {{"DATA_PATH", data()}, {"SECURE_PATH", program + "/SECURE"}};
    int rc = report->LoadTemplate(path, vars);
    if (rc != 0) return rc;
    report->SetRange(0, 0, 0, from, to, 0);
    return report->Run();
  }

  std::string output;
  unsigned char rights_[8] = {1, 1, 1, 1, 1, 1, 1, 1};

 private:
  const RwtCallback* global_ = nullptr;
};

// An exact, case-sensitive search: it tells that the words are somewhere in the output, not where
// on the page.
bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

TEST_F(ArPrintTest, TheTaxInvoiceCarriesBothPartiesTheGoodsAndTheVatApart) {
  for (const char* form : {"ARIVC.RL", "ARIVC.RN", "ARIVC.RLX", "ARIVC.RNX"}) {
    SCOPED_TRACE(form);
    const std::string text = print("ENG", form, "IV0000001");
    for (const char* shown : {"TAX INVOICE", "Siam Widgets Co., Ltd.", "99 Rama IV Road", "0105556000011",
                              "Head office", "IV0000001", "05/03/26", "C001", "Chiang Mai Traders", "12 Nimman Road",
                              "0505559000123", "Branch No. 00002", "W-100", "Blue widget", "Red widget", "1,500.00",
                              "105.00", "1,605.00"})
      EXPECT_TRUE(Has(text, shown)) << shown << "\n" << text;
    EXPECT_FALSE(Has(text, "Taken out")) << text;
  }
  // The Thai form is searched only for stored data, which reads the same in either language, and
  // not for its headings.
  const std::string thai = print("THAI", "ARIVC.RL", "IV0000001");
  for (const char* shown : {"IV0000001", "0505559000123", "Blue widget", "1,605.00"})
    EXPECT_TRUE(Has(thai, shown)) << shown << "\n" << thai;
}

TEST_F(ArPrintTest, ANoteShowsTheOriginalInvoiceItsValueTheCorrectValueAndTheDifference) {
  struct Case {
    const char* form;
    const char* type;
    const char* number;
    const char* correct;
  };
  // The note's 200 is taken off for type 5 and added for type 4: 1,500 - 200 = 1,300 and 1,500 +
  // 200 = 1,700. Neither result is stored in the record, so the form has to work it out.
  for (const Case& c : {Case{"ARRET.RL", "5", "CN0000001", "1,300.00"}, Case{"ARDN.RL", "4", "DR0000001", "1,700.00"}}) {
    SCOPED_TRACE(c.form);
    // SONUM names the original invoice. The note is dated 10 March, so the 05/03/26 expected below
    // is not its own date. Its VAT is 7% of 200, 14, which makes 214.
    append(db.ARTRN_data, {{"RECTYP", c.type}, {"DOCNUM", c.number}, {"DOCDAT", "20260310"}, {"CUSCOD", "C001"},
                           {"SONUM", "IV0000001"}, {"IVCAMT", "1500"}, {"VATRAT", "7"}, {"AMOUNT", "200"},
                           {"VATAMT", "14"}, {"NETAMT", "214"}, {"DOCSTAT", "N"}});
    line(c.number, "001", "W-100", "Blue widget", "2", "100", "200");
    const std::string text = print("ENG", c.form, c.number);
    for (const std::string& shown : {std::string(c.number), std::string("IV0000001"), std::string("05/03/26"),
                                    std::string("1,500.00"), std::string(c.correct), std::string("200.00"),
                                    std::string("14.00"), std::string("214.00"), std::string("0505559000123")})
      EXPECT_TRUE(Has(text, shown)) << shown << "\n" << text;
  }
}

TEST_F(ArPrintTest, AReceiptListsTheDocumentsItSettles) {
  // What was received adds up to what is settled: 560 cash + 1,000 by cheque + 45 tax = 1,605.
  append(db.ARTRN_data, {{"RECTYP", "9"}, {"DOCNUM", "RE0000001"}, {"DOCDAT", "20260320"}, {"CUSCOD", "C001"},
                         {"IVCAMT", "1605"}, {"TAX", "45"}, {"CSHRCV", "560"}, {"CHQRCV", "1000"},
                         {"NETAMT", "1605"}, {"VATAMT", "105"}, {"TOTAL", "1500"}, {"DOCSTAT", "N"}});
  // This record ties the receipt to the invoice. The due date 04/04/26 expected below is stored
  // only on the invoice, so it prints only if the form follows the link.
  append(db.ARRCPIT_data, {{"RCPNUM", "RE0000001"}, {"DOCNUM", "IV0000001"}, {"RECTYP", "3"}, {"PAYAMT", "1605"},
                           {"VATAMT", "105"}});
  for (const char* form : {"ARRCP.RL", "ARRCPV.RL"}) {
    SCOPED_TRACE(form);
    const std::string text = print("ENG", form, "RE0000001");
    for (const char* shown : {"RE0000001", "IV0000001", "05/03/26", "04/04/26", "1,605.00", "45.00", "560.00",
                              "1,000.00", "Chiang Mai Traders"})
      EXPECT_TRUE(Has(text, shown)) << shown << "\n" << text;
  }
}

// An amount whose words run past the room beside the totals prints them
// whole, carried onto the next line, on every layout in both languages.
// The layouts are the sales invoice's own; the purchase side's are
// ApPrintTest's.
TEST_F(ArPrintTest, ALongAmountInWordsPrintsWhole) {
  // The amounts are chosen for a net of many digits, hence many words: 72,689,511.93 plus 7% VAT,
  // 5,088,265.84 after rounding, is 77,777,777.77.
  append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV0000077"}, {"DOCDAT", "20260305"}, {"CUSCOD", "C001"},
                         {"FLGVAT", "2"}, {"VATRAT", "7"}, {"AMOUNT", "72689511.93"}, {"AFTDISC", "72689511.93"},
                         {"TOTAL", "72689511.93"}, {"VATAMT", "5088265.84"}, {"NETAMT", "77777777.77"},
                         {"DOCSTAT", "N"}});
  line("IV0000077", "001", "W-100", "Blue widget", "1", "72689511.93", "72689511.93");
  struct Case {
    const char* language;
    const char* form;
    int right;
  };
  const Case cases[] = {{"ENG", "ARIVC.RL", 100},  {"ENG", "ARIVC.RN", 80},  {"ENG", "ARIVC.RLX", 100},
                        {"ENG", "ARIVC.RNX", 80},  {"THAI", "ARIVC.RL", 100}, {"THAI", "ARIVC.RN", 80},
                        {"THAI", "ARIVC.RLX", 100}, {"THAI", "ARIVC.RNX", 80}};
  for (const Case& c : cases) {
    const std::string words = AmountInWords(77777777.77, std::string(c.language) == "THAI");
    // Guards the test data: a short phrase would fit beside the totals and the check would prove
    // nothing about carrying over.
    ASSERT_GT(words.size(), 60u);
    EXPECT_TRUE(WordsPrintedWhole(print(c.language, c.form, "IV0000077"), words, c.right))
        << c.language << " " << c.form;
  }
}

}  // namespace
}  // namespace qvtest
