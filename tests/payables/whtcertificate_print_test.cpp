// Withholding-tax certificates of expenses paid to a supplier, printed on
// the shipped certificate forms in both languages over slips saved as the
// slip dialog saves them: the slip's line in its monthly form, the box of
// its form and of its payer condition marked, the tax in words whole (on a
// second line where it needs one) and the whole certificate on one page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ap_fixture.h"
#include "base/cp874literal.h"
#include "data/runno.h"
#include "ledger/taxreports.h"
#include "ledger/wht.h"
#include "payables/apdockind.h"
#include "payables/apheader.h"
#include "payables/suppliers.h"
#include "report/rwtglobals.h"
#include "report/sharedcallbacks.h"
#include "support/files.h"
#include "support/printedwords.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istax.h"

namespace qvtest {
namespace {

class WhtCertificatePrint : public ApFixture {
 public:
  void SetUp() override {
    ApFixture::SetUp();
    const char* expense = ApDocKindInfoOf(kApOtherExpense).docType;
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", expense}, {"PREFIX", expense}, {"DOCNUM", "0000001"}});
    setUpAp({{"THINAM", "Siam Widgets Co., Ltd."}, {"ENGNAM", "Siam Widgets Co., Ltd."}, {"TAXID", "0105556000017"}});
    for (DATA4* d : {UseISTAX(db), UseISFLD(db), UseISRUN(db)}) ASSERT_NE(d, nullptr);
    SetReportPathVariables(data(), program + "/SECURE");
    global_ = GlobalReportCallbacks;
    GlobalReportCallbacks = kSharedReportCallbacks;
    output = data() + "/OUT.TXT";
    // As the supplier file adds one.
    PrepareNewSupplier(&db);
    APMAS_FLD* s = GetFldAPMAS(db);
    f4assign(s->supcod, "V001");
    f4assign(s->prenam, "Co.");
    f4assign(s->supnam, "Siam Logistics");
    f4assign(s->taxid, "0105556012341");
    f4assign(s->taxdes, "Transport");
    f4assign(s->taxtyp, "S53");
    f4assign(s->taxcond, "1");
    f4assignDouble(s->taxrat, 3);
    ASSERT_EQ(SaveNewSupplier(&db), 1);
  }
  void TearDown() override {
    GlobalReportCallbacks = global_;
    SetReportPathVariables("", "");
    SetSessionUser("", 0, 'T');
    ApFixture::TearDown();
  }

  // An expense of the supplier on day of March with tax withheld at 3 % of
  // base; the expense's number, which keys its slip.
  std::string payWithTax(const char* day, double base) {
    const char* expense = ApDocKindInfoOf(kApOtherExpense).docType;
    d4blank(db.APTRN_data);
    APTRN_FLD* f = GetFldAPTRN(db);
    f4assign(f->rectyp, "2");
    f4assign(f->docnum, (std::string(expense) + kNewDocNumber).c_str());
    f4assign(f->docdat, (std::string("202603") + day).c_str());
    f4assign(f->docstat, "N");
    f4assign(f->supcod, "V001");
    EXPECT_EQ(AppendApDocumentHeader(&db, expense), 1);
    const std::string number = Trimmed(f4str(f->docnum));
    EXPECT_EQ(SaveSupplierWhtSlip(&db, {base, 3, "S53", '1', "Transport"}), 1);
    return number;
  }

  std::string certificate(const char* language, const char* form, const std::string& slip) {
    return PrintShippedForm(db, rights_, WhtReportCallbacks(), program, data(), language, form, slip, output, messages.boxes);
  }

  std::string output;
  unsigned char rights_[8] = {1, 1, 1, 1, 1, 1, 1, 1};

 private:
  const RwtCallback* global_ = nullptr;
};

std::string LineHolding(const std::string& text, const std::string& what) {
  const size_t at = text.find(what);
  if (at == std::string::npos) return "<none>";
  const size_t from = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  std::string line = text.substr(from, text.find('\n', at) - from);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The number printed after the label.
std::string NumberAfter(const std::string& line, const std::string& label) {
  const size_t at = line.find(label);
  if (at == std::string::npos) return "<no label>";
  const size_t from = line.find_first_not_of(' ', at + label.size());
  const size_t to = line.find_first_not_of("0123456789", from);
  return line.substr(from, to - from);
}

const char* const kForms[] = {"ISTAX.RL", "ISTAX.RL1", "ISTAX.RL2", "ISTAX.RN", "ISTAX.RN1", "ISTAX.RN2"};

// Three slips of March's PND.53: 30.00 on 1,000.00, then the two amounts
// whose English words run longest within ten million baht.
TEST_F(WhtCertificatePrint, TheSlipsLineItsBoxesAndItsTaxInWords) {
  const std::string small = payWithTax("05", 1000.00);
  const std::string middle = payWithTax("10", 781892.67);   // 23,456.78 withheld
  const std::string large = payWithTax("15", 329218107.00);  // 9,876,543.21 withheld
  struct Slip {
    const std::string& number;
    const char* line;
    double tax;
  };
  const Slip slips[] = {{small, "1", 30.00}, {middle, "2", 23456.78}, {large, "3", 9876543.21}};
  for (const char* language : {"ENG", "THAI"})
    for (const char* form : kForms)
      for (const Slip& s : slips) {
        SCOPED_TRACE(std::string(language) + " " + form + " " + s.number);
        const bool thai = std::string(language) == "THAI";
        const std::string text = certificate(language, form, s.number);
        const std::string label = thai ? QV_CP874("ลำดับที่ในแบบ") : "Form line";
        const std::string formLine = LineHolding(text, label);
        // The line in the form, then the boxes: PND.53 marked, no other.
        EXPECT_EQ(NumberAfter(formLine, label), s.line) << formLine;
        EXPECT_NE(formLine.find(thai ? "[X] 53" : "[X] PND.53"), std::string::npos) << formLine;
        EXPECT_EQ(formLine.find("[X]"), formLine.rfind("[X]")) << formLine;
        EXPECT_EQ(formLine.find("S53"), std::string::npos) << formLine;
        const std::string payer = LineHolding(text, "(4)");
        EXPECT_NE(payer.find("[X](1)"), std::string::npos) << payer;
        EXPECT_EQ(payer.find("[X]"), payer.rfind("[X]")) << payer;
        EXPECT_TRUE(WordsWhole(text, AmountInWords(s.tax, thai), 110)) << text;
        // One page: the only form feed ends it.
        EXPECT_EQ(text.find('\f'), text.rfind('\f')) << text;
      }
}

}  // namespace
}  // namespace qvtest
