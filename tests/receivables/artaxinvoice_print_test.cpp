// A credit sale saved as its form saves it (customer through the customer
// save, lines through the line grid's events with their discount text,
// the document posted at the end of line entry), printed on the shipped
// tax-invoice forms in both languages: the line discount shows, a long Thai
// item name prints whole, the buyer's name carries its prefix and both
// branches print as head office or "branch 0000n", never "00000".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ar_fixture.h"
#include "base/cp874literal.h"
#include "base/textutil.h"
#include "data/runno.h"
#include "engine/date4.h"
#include "receivables/arheader.h"
#include "receivables/arlines.h"
#include "receivables/arprint.h"
#include "receivables/customers.h"
#include "ledger/taxreports.h"
#include "report/mastercallbacks.h"
#include "report/rwtglobals.h"
#include "report/sharedcallbacks.h"
#include "stock/linecells.h"
#include "support/files.h"
#include "support/printedwords.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isfld.h"
#include "qvtable_isvat.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"

namespace qvtest {
namespace {

// 26 and 25 print cells, 32 and 34 bytes: a cut at 28 bytes parts a word.
const std::string kLongName = QV_CP874("เมล็ดกาแฟคั่วเข้มพิเศษ 1000 กรัม");
const std::string kOtherName = QV_CP874("ชาเขียวมัทฉะญี่ปุ่นชั้นดี 5000 ซอง");

class ArTaxInvoicePrint : public ArFixture {
 public:
  void SetUp() override {
    ArFixture::SetUp();
    // The invoice series as the running-number setup keeps it.
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "IV"}, {"PREFIX", "IV"}, {"DOCNUM", "0000001"}, {"JNLTYP", "03"}});
    setUpLedgerCompany(true, false,
                       {{"THINAM", "Siam Widgets Co., Ltd."}, {"ENGNAM", "Siam Widgets Co., Ltd."},
                        {"ADDR01", "99 Rama IV Road"}, {"ADDR01ENG", "99 Rama IV Road"}, {"TAXID", "0105556000011"},
                        {"ORGNUM", "0"}});
    for (DATA4* d : {UseARMAS(db), UseARBAL(db), UseARTRN(db), UseISVAT(db), UseGLJNL(db), UseGLJNLIT(db),
                     UseGLACC(db), UseOESO(db), UseOESOIT(db), UseARRCPIT(db), UseARTRNRM(db)})
      ASSERT_NE(d, nullptr);
    openStock();
    SetReportPathVariables(data(), program + "/SECURE");
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/LIB.TXT", program + "/THAI/LIB.TXT",
                               std::filesystem::copy_options::overwrite_existing);
    global_ = GlobalReportCallbacks;
    InstallReportCallbackFamilies({kSharedReportCallbacks, kMasterReportCallbacks});
    output = data() + "/OUT.TXT";
    addItem("COF-100", "AVS", {{"STKDES", kLongName}, {"SQUCOD", "PC"}});
    addItem("TEA-050", "AVS", {{"STKDES", kOtherName}, {"SQUCOD", "PC"}});
    ASSERT_EQ(addLine("COF-100", "RR0000001", "20260201", '1', 100, 10000), 0);
    ASSERT_EQ(addLine("TEA-050", "RR0000001", "20260201", '1', 100, 5000), 0);
    addCustomer("C001", QV_CP874("บริษัท"), QV_CP874("เชียงใหม่เทรดดิ้ง จำกัด"), 2);
    addCustomer("C002", QV_CP874("หจก."), QV_CP874("ลำปางพาณิชย์"), 0);
  }
  void TearDown() override {
    GlobalReportCallbacks = global_;
    SetReportPathVariables("", "");
    SetSessionUser("", 0, 'T');
    ArFixture::TearDown();
  }

  // As the customer form adds one.
  void addCustomer(const char* code, const std::string& prefix, const std::string& name, int branch) {
    ASSERT_EQ(PrepareNewCustomer(&db), 1);
    ARMAS_FLD* f = GetFldARMAS(db);
    f4assign(f->cuscod, code);
    f4assign(f->prenam, prefix.c_str());
    f4assign(f->cusnam, name.c_str());
    f4assign(f->addr01, "12 Nimman Road");
    f4assign(f->taxid, "0505559000123");
    f4assignLong(f->orgnum, branch);
    f4assign(f->paytrm, "30");
    ASSERT_EQ(SaveNewCustomer(&db), 1);
  }

  // A credit sale of both items, each line with a "5%" discount typed into
  // its discount cell; the document's number.
  std::string sell(const char* customer) {
    onCustomer(customer);
    DATA4* docs = db.ARTRN_data;
    d4blank(docs);
    ARTRN_FLD* f = GetFldARTRN(db);
    f4assign(f->rectyp, "3");
    f4assign(f->docnum, (std::string("IV") + kNewDocNumber).c_str());
    f4assign(f->docdat, "20260305");
    f4assign(f->duedat, "20260404");
    f4assign(f->paytrm, "30");
    f4assign(f->flgvat, "2");
    f4assignDouble(f->vatrat, 7);
    f4assign(f->docstat, "N");
    f4assign(f->srv_vattyp, "-");
    f4assign(f->cmplapp, "N");
    f4assign(f->cuscod, customer);
    f4assign(f->orgnum, f4str(GetFldARMAS(db)->orgnum));
    EXPECT_EQ(AppendArDocumentHeader(&db, "IV"), 1);
    ArPosting p;
    ArDocSnapshot image;
    p.db = &db;
    p.kind = kArCreditSale;
    p.image = &image;
    p.vatRate = 7;
    for (const char* item : {"COF-100", "TEA-050"}) {
      StartArLine(p, "01");
      STCRD_FLD* s = GetFldSTCRD(db);
      SelectSTMAS1(db);
      EXPECT_EQ(d4seek(db.STMAS_data, PadText(item, 20).c_str()), 0);
      f4assign(s->stkcod, item);
      f4assign(s->stkdes, f4str(d4field(db.STMAS_data, "STKDES")));
      f4assign(s->tqucod, "PC");
      f4assignDouble(s->tfactor, 1);
      f4assignDouble(s->trnqty, 10);
      f4assignDouble(s->unitpr, 150);
      f4assign(s->disc, "5%");
      ApplyStockLineDiscount(&db);
      EXPECT_EQ(AddArSalesLine(p), 1);
    }
    EXPECT_EQ(EndArLines(p), 1);
    EXPECT_TRUE(messages.boxes.empty()) << messages.boxes.front().number;
    return Trimmed(f4str(f->docnum));
  }

  std::string print(const char* language, const char* form, const std::string& number) {
    return PrintShippedForm(db, rights_, kArPrintCallbacks, program, data(), language, form, number, output, messages.boxes);
  }

  std::string output;
  unsigned char rights_[8] = {1, 1, 1, 1, 1, 1, 1, 1};

 private:
  const RwtCallback* global_ = nullptr;
};

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    at = end + 1;
  }
  return out;
}

// The text printed from a column up to the next gap of two blanks.
std::string RunAt(const std::string& line, size_t column) {
  if (column >= line.size()) return "";
  const size_t gap = line.find("  ", column);
  return Trimmed(line.substr(column, gap == std::string::npos ? std::string::npos : gap - column));
}

// The name as printed: from where its first word starts, carried on at the
// same column of the next line when it wraps.
std::string PrintedName(const std::string& text, const std::string& name) {
  const std::vector<std::string> lines = LinesOf(text);
  const std::string start = name.substr(0, name.find(' '));
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t column = lines[i].find(start);
    if (column == std::string::npos) continue;
    std::string printed = RunAt(lines[i], column);
    // A wrapped name goes on alone on the line below.
    if (i + 1 < lines.size() && column < lines[i + 1].size() && lines[i + 1][column] != ' ' &&
        lines[i + 1].find_first_not_of(' ') == column)
      printed += " " + RunAt(lines[i + 1], column);
    return printed;
  }
  return "<not printed>";
}

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::string g_output;
void ToFile(CRwtReport* report) { report->ForceOutputFile(g_output, 0); }

TEST_F(ArTaxInvoicePrint, DiscountsNamesPrefixAndBranchesAsTheRevenueAsks) {
  const std::string branchSale = sell("C001");
  const std::string headOfficeSale = sell("C002");
  ASSERT_NE(branchSale, headOfficeSale);
  struct Form {
    const char* name;
    bool discountColumn;
  };
  for (const char* language : {"THAI", "ENG"})
    for (const Form form : {Form{"ARIVC.RL", true}, Form{"ARIVC.RLX", true}, Form{"ARIVC.RN", false},
                            Form{"ARIVC.RNX", false}}) {
      SCOPED_TRACE(std::string(language) + " " + form.name);
      const bool thai = std::string(language) == "THAI";
      const std::string text = print(language, form.name, branchSale);
      for (const std::string& name : {kLongName, kOtherName}) EXPECT_EQ(PrintedName(text, name), name) << text;
      if (form.discountColumn)
        for (const std::string& line : LinesOf(text))
          if (Has(line, "COF-100") || Has(line, "TEA-050")) EXPECT_TRUE(Has(line, "5%")) << line;
      EXPECT_TRUE(Has(text, QV_CP874("บริษัท เชียงใหม่เทรดดิ้ง จำกัด"))) << text;
      // The seller is the head office, the buyer branch 2.
      EXPECT_TRUE(Has(text, thai ? QV_CP874("สำนักงานใหญ่") : "Head office")) << text;
      EXPECT_TRUE(Has(text, thai ? QV_CP874("สาขาที่.00002") : "Branch No. 00002")) << text;

      const std::string head = print(language, form.name, headOfficeSale);
      EXPECT_TRUE(Has(head, QV_CP874("หจก. ลำปางพาณิชย์"))) << head;
      EXPECT_FALSE(Has(head, " 00000")) << head;
      EXPECT_FALSE(Has(head, thai ? QV_CP874("สาขาที่") : "Branch No.")) << head;
    }
}

// The month's sales register of both sales: its lines numbered, each
// buyer's branch as on the invoice, the month in the company's era.
TEST_F(ArTaxInvoicePrint, TheSalesRegisterNumbersItsLinesInTheCompanysEra) {
  const std::string branchSale = sell("C001");
  const std::string headOfficeSale = sell("C002");
  g_output = output;
  struct Case {
    const char* language;
    bool buddhist;
    const char* month;
  };
  for (const Case c : {Case{"THAI", true, "03/2569"}, Case{"ENG", true, "03/2569"}, Case{"THAI", false, "03/2026"},
                       Case{"ENG", false, "03/2026"}}) {
    SCOPED_TRACE(std::string(c.language) + (c.buddhist ? " B.E." : " A.D."));
    const bool thai = std::string(c.language) == "THAI";
    SetBuddhistEra(c.buddhist ? 1 : 0);
    SetSessionUser("CLERK", 9, thai ? 'T' : 'E');
    CopyFormAsInstalled(std::string(QV_SOURCE_DIR) + "/resources/lang/" + c.language + "/ISVATS.RL",
                        program + "/THAI/ISVATS.RL");
    TaxRegisterRun run;
    run.db = &db;
    run.rights = rights_;
    run.templateName = "isvats.rf1, 1";
    run.prepare = &ToFile;
    // The month as the register's prompt leaves it.
    ASSERT_NE(UseISFLD(db), nullptr);
    f4assign(d4field(db.ISFLD_data, "VATPRD"), "202603");
    VatRegisterScope scope;
    scope.month = "202603";
    ASSERT_EQ(PrintVatRegister(run, scope), 0);
    const std::string text = ReadFile(output);
    EXPECT_TRUE(Has(text, c.month)) << text;
    std::vector<std::string> body;
    for (const std::string& line : LinesOf(text))
      if (Has(line, branchSale) || Has(line, headOfficeSale)) body.push_back(line);
    ASSERT_EQ(body.size(), 2u) << text;
    EXPECT_EQ(body[0].substr(0, 5), "    1") << body[0];
    EXPECT_EQ(body[1].substr(0, 5), "    2") << body[1];
    EXPECT_TRUE(Has(body[0], thai ? QV_CP874("สาขาที่.00002") : "Branch No. 00002")) << body[0];
    EXPECT_TRUE(Has(body[1], thai ? QV_CP874("สำนักงานใหญ่") : "Head office")) << body[1];
    // The same date on the invoice and the register: the era of the company.
    EXPECT_TRUE(Has(body[0], c.buddhist ? "05/03/69" : "05/03/26")) << body[0];
    const std::string invoice = print(c.language, "ARIVC.RL", branchSale);
    EXPECT_TRUE(Has(invoice, c.buddhist ? "05/03/69" : "05/03/26")) << invoice;
  }
  SetBuddhistEra(0);
}

}  // namespace
}  // namespace qvtest
