// Catalogue reports run as the report window runs them, through the
// runner's "--report" over a fixture company of two suppliers and two
// customers (every document kind, a returned payment, two departments,
// periods 1 to 3) into text files equal to the expected files beside this
// test. The expected figures were worked out by hand from the fixture.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "reports/catalogue_fixture.h"
#include "reports/catalogue_runner.h"
#include "qvtable_apmas.h"
#include "qvtable_arbal.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_bktrn.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"

namespace qvtest {
namespace {

// The item range starts blank: the scope record the program keeps between
// reports may hold another company's first item.
const char kWholeFixture[] =
    "DATE1=20250101\nDATE2=20261231\nCUSCOD2=ZZZZ\nSLMCOD2=ZZZZ\nAREACOD2=ZZZZ\nCUSTYP2=ZZ\nSTKCOD1=\n";

// The fixture writes its books to disk, closes them and hands the folders to RunCatalogueReport,
// which reads them again for each run. A test then looks at three things: the exit status, the
// complaints in err and the text in the output file.
class CatalogueRun : public CatalogueFixture {
 public:
  void SetUp() override {
    CatalogueFixture::SetUp();
    setUpBooks();
    // S002 stands above its CRLINE (200 against 150) and S001 well below (1100 against 5000), and
    // the customers repeat the figures. A report that compares the two fields thus has one case of
    // either kind.
    append(db.APMAS_data, {{"SUPCOD", "S001"}, {"SUPNAM", "Alpha Supply"}, {"BALANCE", "1100"}, {"CRLINE", "5000"}});
    append(db.APMAS_data, {{"SUPCOD", "S002"}, {"SUPNAM", "Beta Trading"}, {"BALANCE", "200"}, {"CRLINE", "150"}});
    append(db.ARMAS_data, {{"CUSCOD", "C001"}, {"CUSNAM", "Ocean Retail"}, {"BALANCE", "1100"}, {"CRLINE", "5000"}});
    append(db.ARMAS_data, {{"CUSCOD", "C002"}, {"CUSNAM", "Hill Foods"}, {"BALANCE", "200"}, {"CRLINE", "150"}});
    // Payables: every kind, D1 and D2, a cancelled invoice, a returned payment.
    apDoc('0', "AE0001", "20260105", "S001", 100, {{"DUEDAT", "20260110"}, {"DEPCOD", "D1"}});
    apDoc('1', "HP0001", "20260106", "S001", 250, {{"REMAMT", "0"}, {"DEPCOD", "D1"}});
    // The figures tie together: 400 paid and 600 remaining make 1000, and the 400 is the line of
    // PS0001 below. Due on 9 February, it is 50 days overdue on 31 March and falls between the
    // overdue limits of 30 and 60 days.
    apDoc('3', "RR0001", "20260110", "S001", 1000, {{"REMAMT", "600"}, {"PAYAMT", "400"}, {"DUEDAT", "20260209"}, {"DEPCOD", "D1"}});
    // Due on 16 April, 16 days after the 31 March used by the ageing scopes, so it is the invoice
    // that is not yet due there.
    apDoc('3', "RR0002", "20260215", "S001", 500, {{"DUEDAT", "20260416"}, {"DEPCOD", "D2"}});
    apDoc('4', "CP0001", "20260220", "S002", 80, {{"DUEDAT", "20260321"}, {"DEPCOD", "D2"}, {"DNTYP", "2"}});
    apDoc('5', "GR0001", "20260301", "S002", 200, {{"DEPCOD", "D1"}, {"DNTYP", "2"}});
    apDoc('7', "OE0001", "20260305", "S002", 90, {{"REMAMT", "0"}, {"DEPCOD", "D2"}});
    apDoc('3', "RR0003", "20260120", "S002", 700, {{"DOCSTAT", "C"}, {"DEPCOD", "D1"}});
    // Dated before 2026, so a scope that begins in January 2026 leaves it out, while the lists
    // that begin on 20251101 take it in.
    apDoc('3', "RR0004", "20251201", "S002", 300, {{"DEPCOD", "D1"}});
    apDoc('9', "PS0001", "20260225", "S001", 400, {{"REMAMT", "0"}, {"DEPCOD", "D1"}});
    // The returned payment is told by DOCSTAT R, with its 150 in RCVAMT; the receivables twin
    // RE0002 holds the amount in IVCAMT instead.
    apDoc('9', "PS0002", "20260310", "S002", 150, {{"REMAMT", "0"}, {"DOCSTAT", "R"}, {"RCVAMT", "150"}, {"DEPCOD", "D1"}});
    // Ties a payment to the invoice it settles. The 400 agrees with PAYAMT on RR0001, whereas
    // RR0004 is entered without a PAYAMT because the payment of 150 against it came back.
    apLine("PS0001", "RR0001", 400);
    apLine("PS0002", "RR0004", 150);
    // Receivables: the same figures on the sales side.
    arDoc('0', "AI0001", "20260105", "C001", 100, {{"DUEDAT", "20260110"}, {"DEPCOD", "D1"}});
    arDoc('1', "HS0001", "20260106", "C001", 250, {{"REMAMT", "0"}, {"DEPCOD", "D1"}});
    arDoc('3', "IV0001", "20260110", "C001", 1000, {{"REMAMT", "600"}, {"PAYAMT", "400"}, {"DUEDAT", "20260209"}, {"DEPCOD", "D1"}});
    arDoc('3', "IV0002", "20260215", "C001", 500, {{"DUEDAT", "20260416"}, {"DEPCOD", "D2"}});
    arDoc('4', "DR0001", "20260220", "C002", 80, {{"DUEDAT", "20260321"}, {"DEPCOD", "D2"}, {"DNTYP", "2"}});
    arDoc('5', "SR0001", "20260301", "C002", 200, {{"DEPCOD", "D1"}, {"DNTYP", "2"}});
    arDoc('7', "OI0001", "20260305", "C002", 90, {{"REMAMT", "0"}, {"DEPCOD", "D2"}});
    arDoc('3', "IV0003", "20260120", "C002", 700, {{"DOCSTAT", "C"}, {"DEPCOD", "D1"}});
    arDoc('3', "IV0004", "20251201", "C002", 300, {{"DEPCOD", "D1"}});
    arDoc('9', "RE0001", "20260225", "C001", 400, {{"REMAMT", "0"}, {"DEPCOD", "D1"}});
    arDoc('9', "RE0002", "20260310", "C002", 150, {{"REMAMT", "0"}, {"DOCSTAT", "R"}, {"IVCAMT", "150"}, {"DEPCOD", "D1"}});
    arLine("RE0001", "IV0001", 400);
    arLine("RE0002", "IV0004", 150);
    // The table is opened here if it is not open yet. The cheque of 150 from C002 carries the date
    // and amount of the returned receipt RE0002.
    append(db.BKTRN_data != nullptr ? db.BKTRN_data : UseBKTRN(db),
           {{"BKTRNTYP", "RC"}, {"CHQNUM", "CQ0001"}, {"CHQDAT", "20260310"}, {"CUSCOD", "C002"},
            {"DEPCOD", "D1"}, {"AMOUNT", "150"}, {"REMAMT", "150"}, {"CHQSTAT", "21"}});
    // The runs read the company from its folder, so the records must be on disk and the tables
    // released before the first one. It also lets the snapshot of the table files show the
    // finished company.
    CloseAllTables(&db);
    // Both languages are installed, because the cases run their reports in English and in Thai.
    InstallLanguage("THAI", program + "/LANG/THAI");
    InstallLanguage("ENG", program + "/LANG/ENG");
    InstallReportCatalogue();
  }
  // The functions, the scope factory and the family tables are registered for the whole process,
  // so they are withdrawn before the base fixture removes the company.
  void TearDown() override {
    ClearReportFunctions();
    SetScopeReportFactory(nullptr);
    RegisterReportFamilyTable(ReportFamily::kPayables, nullptr);
    RegisterReportFamilyTable(ReportFamily::kReceivables, nullptr);
    CatalogueFixture::TearDown();
  }

  // Runs the report into OUT.TXT of the data folder; its exit status. The
  // scope starts from ranges that hold the whole fixture, so that no case
  // depends on the day it runs (the default dates are the current period);
  // the case's own lines come after them and win.
  int run(const std::string& key, const std::string& scopeText, const char* language, std::string* err) {
    // With kListScope, for example, DATE1 comes twice, first as 20250101 and then as 20251101, and
    // the second one holds.
    return RunCatalogueReport(program, data(), key, std::string(kWholeFixture) + scopeText, language, output(), err);
  }
  // The file lies in the program folder. The runs of a test share this one path, so a text has to
  // be read before the next run replaces it.
  std::string output() const { return program + "/OUT.TXT"; }
  // The data folder's table files, to see that a run writes none.
  std::map<std::string, std::string> tables() const { return TableFiles(data()); }
};

// One scope serves both families, since the limits are given once with the AP prefix and once with
// AR. On 31 March 2026, RR0002 has 16 days to go and is inside the first limit of 30, while RR0001
// is 50 days late and is past the first overdue limit but inside the second.
const char kAgeingScope[] =
    "AGEDATE=20260331\nLINE=0\nAPNOTDUE1=30\nAPNOTDUE2=60\nAPOVRDUE1=30\nAPOVRDUE2=60\nAPOVRDUE3=90\n"
    "ARNOTDUE1=30\nARNOTDUE2=60\nAROVRDUE1=30\nAROVRDUE2=60\nAROVRDUE3=90\n";

// The dates begin in November 2025 to take in the invoices of 1 December. The narrower start in
// kWholeFixture's place would be wrong for neither list, as both ranges hold all the documents.
const char kListScope[] = "LINE=0\nDEP1=*\nASDATE=20260201\nDATE1=20251101\nDATE2=20261231\n";

// Differs from kListScope in ASDATE alone. By 31 March the invoice due on 9 February and the note
// due on 21 March are late and the one due on 16 April is not; on 1 February none of the three
// would be.
const char kDueScope[] = "LINE=0\nDEP1=*\nASDATE=20260331\nDATE1=20251101\nDATE2=20261231\n";

// The same limits and day as kAgeingScope, but the day is given in ASDATE instead of AGEDATE.
const char kBalanceAgeingScope[] =
    "ASDATE=20260331\nLINE=0\nAPNOTDUE1=30\nAPNOTDUE2=60\nAPOVRDUE1=30\nAPOVRDUE2=60\nAPOVRDUE3=90\n"
    "ARNOTDUE1=30\nARNOTDUE2=60\nAROVRDUE1=30\nAROVRDUE2=60\nAROVRDUE3=90\n";

struct Expected {
  // Either form finds the report: the key of its row in the report window, or the name of its
  // template in lower case.
  const char* key;  // UTF-8 key or template
  const char* language;
  const char* scope;
  const char* file;  // expected output beside this test
};

TEST_F(CatalogueRun, TemplatesPrintTheExpectedFiles) {
  const Expected cases[] = {
      {"\u0E23/\u0E072C1", "ENG", kAgeingScope, "apaging.eng.txt"},
      {"\u0E23/\u0E071C1", "ENG", kAgeingScope, "araging.eng.txt"},
      {"apaging", "THAI", kAgeingScope, "apaging.thai.txt"},
      {"araging", "THAI", kAgeingScope, "araging.thai.txt"},
      {"\u0E23/\u0E072C2", "ENG", kAgeingScope, "apagedet.eng.txt"},
      {"apagedet", "THAI", kAgeingScope, "apagedet.thai.txt"},
      {"\u0E23/\u0E071C2", "ENG", kAgeingScope, "aragedet.eng.txt"},
      {"aragedet", "THAI", kAgeingScope, "aragedet.thai.txt"},
      {"\u0E23/\u0E072E", "ENG", "LINE=0\n", "apmasovr.eng.txt"},
      {"apmasovr", "THAI", "LINE=0\n", "apmasovr.thai.txt"},
      {"\u0E23/\u0E071E", "ENG", "LINE=0\n", "armasovr.eng.txt"},
      {"armasovr", "THAI", "LINE=0\n", "armasovr.thai.txt"},
      {"\u0E23/\u0E07291", "ENG", kDueScope, "aprcppay.eng.txt"},
      {"aprcppay", "THAI", kDueScope, "aprcppay.thai.txt"},
      {"\u0E23/\u0E07292", "ENG", kDueScope, "aprcpdat.eng.txt"},
      {"aprcpdat", "THAI", kDueScope, "aprcpdat.thai.txt"},
      {"\u0E23/\u0E07191", "ENG", kDueScope, "arrcpdat.eng.txt"},
      {"arrcpdat", "THAI", kDueScope, "arrcpdat.thai.txt"},
      {"\u0E23/\u0E07195", "ENG", kDueScope, "arrcpnum.eng.txt"},
      {"arrcpnum", "THAI", kDueScope, "arrcpnum.thai.txt"},
      {"\u0E23/\u0E07196", "ENG", kDueScope, "arrcpcus.eng.txt"},
      {"arrcpcus", "THAI", kDueScope, "arrcpcus.thai.txt"},
      {"\u0E23/\u0E07245", "ENG", kDueScope, "aprcvdud.eng.txt"},
      {"aprcvdud", "THAI", kDueScope, "aprcvdud.thai.txt"},
      {"\u0E23/\u0E07244", "ENG", kDueScope, "aprcvdus.eng.txt"},
      {"aprcvdus", "THAI", kDueScope, "aprcvdus.thai.txt"},
      {"\u0E23/\u0E07149", "ENG", kDueScope, "arivdued.eng.txt"},
      {"arivdued", "THAI", kDueScope, "arivdued.thai.txt"},
      {"\u0E23/\u0E07147", "ENG", kDueScope, "arivduec.eng.txt"},
      {"arivduec", "THAI", kDueScope, "arivduec.thai.txt"},
      {"\u0E23/\u0E072A2", "ENG", kBalanceAgeingScope, "apbaldet.eng.txt"},
      {"apbaldet", "THAI", kBalanceAgeingScope, "apbaldet.thai.txt"},
      {"\u0E23/\u0E071A2", "ENG", kBalanceAgeingScope, "arbaldet.eng.txt"},
      {"arbaldet", "THAI", kBalanceAgeingScope, "arbaldet.thai.txt"},
      {"\u0E23/\u0E072A4", "ENG", kBalanceAgeingScope, "apbalagd.eng.txt"},
      {"apbalagd", "THAI", kBalanceAgeingScope, "apbalagd.thai.txt"},
      {"\u0E23/\u0E071A4", "ENG", kBalanceAgeingScope, "arbalagd.eng.txt"},
      {"arbalagd", "THAI", kBalanceAgeingScope, "arbalagd.thai.txt"},
      {"\u0E23/\u0E072A1", "ENG", "ASDATE=20260228\nLINE=0\n", "apbalsum.eng.txt"},
      {"apbalsum", "THAI", "ASDATE=20260228\nLINE=0\n", "apbalsum.thai.txt"},
      {"\u0E23/\u0E071A1", "ENG", "ASDATE=20260331\nLINE=0\n", "arbalsum.eng.txt"},
      {"arbalsum", "THAI", "ASDATE=20260331\nLINE=0\n", "arbalsum.thai.txt"},
      {"\u0E23/\u0E07241", "ENG", "LINE=0\nDEP1=D1\nDATE1=20251101\nDATE2=20261231\n", "aptrnrrn.eng.txt"},
      {"aptrnrrn", "THAI", "LINE=0\nDEP1=D1\nDATE1=20251101\nDATE2=20261231\n", "aptrnrrn.thai.txt"},
      {"\u0E23/\u0E07141", "ENG", "LINE=0\nDEP1=*\n", "artrnivn.eng.txt"},
      {"artrnivn", "THAI", "LINE=0\nDEP1=   *\n", "artrnivn.thai.txt"},
      {"\u0E23/\u0E07221", "ENG", kListScope, "aptrnhpn.eng.txt"},
      {"aptrnhpn", "THAI", kListScope, "aptrnhpn.thai.txt"},
      {"\u0E23/\u0E07251", "ENG", kListScope, "aptrnoen.eng.txt"},
      {"aptrnoen", "THAI", kListScope, "aptrnoen.thai.txt"},
      {"\u0E23/\u0E07271", "ENG", kListScope, "aptrncpn.eng.txt"},
      {"aptrncpn", "THAI", kListScope, "aptrncpn.thai.txt"},
      {"\u0E23/\u0E07281", "ENG", kListScope, "aptrngrn.eng.txt"},
      {"aptrngrn", "THAI", kListScope, "aptrngrn.thai.txt"},
      {"\u0E23/\u0E07211", "ENG", kListScope, "aptrnaen.eng.txt"},
      {"aptrnaen", "THAI", kListScope, "aptrnaen.thai.txt"},
      {"\u0E23/\u0E07121", "ENG", "LINE=0\nDEP1=*\nASDATE=20260201\n", "artrnhsn.eng.txt"},
      {"artrnhsn", "THAI", "LINE=0\nDEP1=*\nASDATE=20260201\n", "artrnhsn.thai.txt"},
      {"\u0E23/\u0E07151", "ENG", "LINE=0\nDEP1=*\nASDATE=20260201\n", "artrnoin.eng.txt"},
      {"artrnoin", "THAI", "LINE=0\nDEP1=*\nASDATE=20260201\n", "artrnoin.thai.txt"},
      {"\u0E23/\u0E07171", "ENG", "LINE=0\nDEP1=*\nASDATE=20260201\n", "artrndrn.eng.txt"},
      {"artrndrn", "THAI", "LINE=0\nDEP1=*\nASDATE=20260201\n", "artrndrn.thai.txt"},
      {"\u0E23/\u0E07181", "ENG", "LINE=0\nDEP1=*\nASDATE=20260201\n", "artrnsrn.eng.txt"},
      {"artrnsrn", "THAI", "LINE=0\nDEP1=*\nASDATE=20260201\n", "artrnsrn.thai.txt"},
      {"\u0E23/\u0E07111", "ENG", "LINE=0\nDEP1=*\nASDATE=20260201\n", "artrnain.eng.txt"},
      {"artrnain", "THAI", "LINE=0\nDEP1=*\nASDATE=20260201\n", "artrnain.thai.txt"},
      {"\u0E23/\u0E07222", "ENG", kListScope, "aptrnhpd.eng.txt"},
      {"aptrnhpd", "THAI", kListScope, "aptrnhpd.thai.txt"},
      {"\u0E23/\u0E07242", "ENG", kListScope, "aptrnrrd.eng.txt"},
      {"aptrnrrd", "THAI", kListScope, "aptrnrrd.thai.txt"},
      // The dates and suppliers typed in the form choose the documents.
      {"aptrnrrd", "ENG", "LINE=0\nDEP1=*\nDATE1=20260101\nDATE2=20260131\nSUPCOD1=S001\nSUPCOD2=S001\n",
       "aptrnrrd-range.eng.txt"},
      {"\u0E23/\u0E07252", "ENG", kListScope, "aptrnoed.eng.txt"},
      {"aptrnoed", "THAI", kListScope, "aptrnoed.thai.txt"},
      {"\u0E23/\u0E07272", "ENG", kListScope, "aptrncpd.eng.txt"},
      {"aptrncpd", "THAI", kListScope, "aptrncpd.thai.txt"},
      {"\u0E23/\u0E07282", "ENG", kListScope, "aptrngrd.eng.txt"},
      {"aptrngrd", "THAI", kListScope, "aptrngrd.thai.txt"},
      {"\u0E23/\u0E07212", "ENG", kListScope, "aptrnaed.eng.txt"},
      {"aptrnaed", "THAI", kListScope, "aptrnaed.thai.txt"},
      {"\u0E23/\u0E07122", "ENG", kListScope, "artrnhsd.eng.txt"},
      {"artrnhsd", "THAI", kListScope, "artrnhsd.thai.txt"},
      {"\u0E23/\u0E07142", "ENG", kListScope, "artrnivd.eng.txt"},
      {"artrnivd", "THAI", kListScope, "artrnivd.thai.txt"},
      {"\u0E23/\u0E07152", "ENG", kListScope, "artrnoid.eng.txt"},
      {"artrnoid", "THAI", kListScope, "artrnoid.thai.txt"},
      {"\u0E23/\u0E07172", "ENG", kListScope, "artrndrd.eng.txt"},
      {"artrndrd", "THAI", kListScope, "artrndrd.thai.txt"},
      {"\u0E23/\u0E07182", "ENG", kListScope, "artrnsrd.eng.txt"},
      {"artrnsrd", "THAI", kListScope, "artrnsrd.thai.txt"},
      {"\u0E23/\u0E07112", "ENG", kListScope, "artrnaid.eng.txt"},
      {"artrnaid", "THAI", kListScope, "artrnaid.thai.txt"},
      {"\u0E23/\u0E07223", "ENG", kListScope, "aptrnhps.eng.txt"},
      {"aptrnhps", "THAI", kListScope, "aptrnhps.thai.txt"},
      {"\u0E23/\u0E07243", "ENG", kListScope, "aptrnrrs.eng.txt"},
      {"aptrnrrs", "THAI", kListScope, "aptrnrrs.thai.txt"},
      {"\u0E23/\u0E07253", "ENG", kListScope, "aptrnoes.eng.txt"},
      {"aptrnoes", "THAI", kListScope, "aptrnoes.thai.txt"},
      {"\u0E23/\u0E07273", "ENG", kListScope, "aptrncps.eng.txt"},
      {"aptrncps", "THAI", kListScope, "aptrncps.thai.txt"},
      {"\u0E23/\u0E07283", "ENG", kListScope, "aptrngrs.eng.txt"},
      {"aptrngrs", "THAI", kListScope, "aptrngrs.thai.txt"},
      {"\u0E23/\u0E07213", "ENG", kListScope, "aptrnaes.eng.txt"},
      {"aptrnaes", "THAI", kListScope, "aptrnaes.thai.txt"},
      {"\u0E23/\u0E07123", "ENG", kListScope, "artrnhsc.eng.txt"},
      {"artrnhsc", "THAI", kListScope, "artrnhsc.thai.txt"},
      {"\u0E23/\u0E07143", "ENG", kListScope, "artrnivc.eng.txt"},
      {"artrnivc", "THAI", kListScope, "artrnivc.thai.txt"},
      {"\u0E23/\u0E07153", "ENG", kListScope, "artrnoic.eng.txt"},
      {"artrnoic", "THAI", kListScope, "artrnoic.thai.txt"},
      {"\u0E23/\u0E07173", "ENG", kListScope, "artrndrc.eng.txt"},
      {"artrndrc", "THAI", kListScope, "artrndrc.thai.txt"},
      {"\u0E23/\u0E07183", "ENG", kListScope, "artrnsrc.eng.txt"},
      {"artrnsrc", "THAI", kListScope, "artrnsrc.thai.txt"},
      {"\u0E23/\u0E07113", "ENG", kListScope, "artrnaic.eng.txt"},
      {"artrnaic", "THAI", kListScope, "artrnaic.thai.txt"},
  };
  // Taken before the first run and compared after the last, so a report that writes to a table of
  // the company fails the test.
  const auto before = tables();
  // QV_CATALOGUE_DUMP=DIR keeps the outputs and the company there.
  const char* dump = std::getenv("QV_CATALOGUE_DUMP");
  // The folder named by the variable must exist already, because the copy creates LANG and DAT
  // inside it but not its parents.
  if (dump != nullptr)
    std::filesystem::copy(program + "/LANG", std::string(dump) + "/LANG",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  if (dump != nullptr)
    std::filesystem::copy(data(), std::string(dump) + "/DAT",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  for (const Expected& c : cases) {
    std::string err;
    // ASSERT and not EXPECT: after a failed run, the output file could still hold the text of the
    // case before.
    ASSERT_EQ(run(c.key, c.scope, c.language, &err), 0) << c.file << ": " << err;
    EXPECT_EQ(err, "") << c.file;  // loads and runs without a warning
    // Kept in memory, because the second run writes to the same file.
    const std::string first = ReadFile(output());
    // Saved ahead of the comparison, so that the text of a failing case is kept as well. Binary
    // mode leaves the bytes as the report wrote them.
    if (dump != nullptr) std::ofstream(std::string(dump) + "/" + c.file, std::ios::binary) << first;
    // EXPECT lets the loop go on, so one run of the test names each file that differs.
    EXPECT_EQ(first, ReadFile(std::string(QV_SOURCE_DIR) + "/tests/reports/expected/" + c.file)) << c.file;
    // A second run prints the same.
    ASSERT_EQ(run(c.key, c.scope, c.language, &err), 0) << err;
    // Compared with the first output and not with the expected file, so that something left behind
    // by the first run, such as a sort order, shows up as a fault of its own.
    EXPECT_EQ(ReadFile(output()), first) << c.file;
  }
  // Compared inside EXPECT_TRUE, so that a failure does not print the contents of the table files.
  EXPECT_TRUE(tables() == before);
}

// Sets fields of the records of d whose key field holds one of the keys.
void Update(DATA4* d, const char* key, const std::map<std::string, FieldValues>& values) {
  // Walks the records from the top until the end of the table; a return code other than 0 from the
  // engine ends the walk too.
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    // The value is copied into a string of its own, and the blanks that pad a DBF field are then
    // cut off, since the keys of the map are written without them.
    std::string k = f4str(d4field(d, key));
    while (!k.empty() && k.back() == ' ') k.pop_back();
    const auto it = values.find(k);
    // Records that the map does not name stay as they are.
    if (it == values.end()) continue;
    for (const auto& [name, value] : it->second) {
      FIELD4* f = d4field(d, name.c_str());
      // A field name that the table does not have stops here, before a null pointer is assigned
      // through.
      ASSERT_NE(f, nullptr) << name;
      f4assign(f, value.c_str());
    }
    // Written back under its own record number before the loop skips to the next record.
    ASSERT_EQ(d4write(d, d4recNo(d), 1), 0) << k;
  }
}

// The receivables reports that group by salesman and territory, the billing
// slips, the customer lists, the sales history and the sales orders,
// backorders, cancelled lines and quotations: salesmen, territories and
// types on the fixture's customers and documents, balance records, billing
// slips, orders and quotations with their lines, and the stock card's sales.
TEST_F(CatalogueRun, ReceivablesAndOrderTemplatesPrintTheExpectedFiles) {
  // C003 has no documents, which shows what a report does with a customer who has nothing to list.
  // It also keeps the groupings apart: SM01 has C001 and C003, while area CNX has C002 and C003.
  append(UseARMAS(db), {{"CUSCOD", "C003"}, {"CUSNAM", "River Shop"}, {"SLMCOD", "SM01"}, {"AREACOD", "CNX"},
                        {"CUSTYP", "01"}, {"CRLINE", "1000"}});
  Update(db.ARMAS_data, "CUSCOD",
         {{"C001", {{"SLMCOD", "SM01"}, {"AREACOD", "BKK"}, {"CUSTYP", "01"}}},
          {"C002", {{"SLMCOD", "SM02"}, {"AREACOD", "CNX"}, {"CUSTYP", "02"}}}});
  const FieldValues bkk1 = {{"SLMCOD", "SM01"}, {"AREACOD", "BKK"}};
  const FieldValues cnx2 = {{"SLMCOD", "SM02"}, {"AREACOD", "CNX"}};
  // Some documents differ from their customer on purpose: IV0002 carries SM02 although C001
  // belongs to SM01, and DR0001 carries SM01 although C002 belongs to SM02. A report that takes
  // the salesman from the wrong table gives other totals.
  Update(UseARTRN(db), "DOCNUM",
         {{"AI0001", bkk1}, {"HS0001", bkk1},
          {"IV0001", {{"SLMCOD", "SM01"}, {"AREACOD", "BKK"}, {"BILREF", "BL0001"}}},
          {"IV0002", {{"SLMCOD", "SM02"}, {"AREACOD", "BKK"}, {"BILREF", "BL0001"}}},
          {"DR0001", {{"SLMCOD", "SM01"}, {"AREACOD", "CNX"}}},
          {"SR0001", {{"SLMCOD", "SM02"}, {"AREACOD", "CNX"}, {"BILREF", "BL0002"}}},
          {"OI0001", cnx2}, {"IV0003", cnx2},
          {"IV0004", {{"SLMCOD", "SM02"}, {"AREACOD", "CNX"}, {"BILREF", "BL0002"}}},
          {"RE0001", {{"SLMCOD", "SM01"}, {"AREACOD", "BKK"}, {"CMPLDAT", "20260228"}}},
          {"RE0002", {{"SLMCOD", "SM02"}, {"AREACOD", "CNX"}, {"CMPLDAT", "20260312"}}}});
  // The field names join a document kind and a period: HS0001 of January is the 250 in HS1, IV0002
  // of February the 500 in IV2, and RE0001 of February the 400 in RE2.
  append(UseARBAL(db), {{"CUSCOD", "C001"}, {"BEGBAL", "0"}, {"HS1", "250"}, {"IV1", "1000"}, {"IV2", "500"},
                        {"RE2", "400"}});
  // The opening 300 is IV0004 of December 2025, which comes before the first period; DR0001 falls
  // in period 2, and SR0001 and RE0002 in period 3.
  append(db.ARBAL_data, {{"CUSCOD", "C002"}, {"BEGBAL", "300"}, {"DR2", "80"}, {"SR3", "200"}, {"RE3", "150"}});
  append(db.ARBAL_data, {{"CUSCOD", "C003"}, {"BEGBAL", "0"}});
  // The 1500 is the sum of IV0001 (1000) and IV0002 (500), the two invoices whose BILREF was set
  // to BL0001 above.
  append(UseARBIL(db), {{"BILNUM", "BL0001"}, {"BILDAT", "20260201"}, {"CUSCOD", "C001"}, {"BILOUT", "20260203"},
                        {"APPDAT", "20260215"}, {"NETAMT", "1500"}, {"DOCSTAT", "N"}});
  append(db.ARBIL_data, {{"BILNUM", "BL0002"}, {"BILDAT", "20260305"}, {"CUSCOD", "C002"}, {"BILOUT", "20260306"},
                         {"APPDAT", "20260310"}, {"NETAMT", "300"}, {"DOCSTAT", "N"}});
  // A cancelled slip, to which no document refers and which has neither a BILOUT nor an APPDAT
  // date.
  append(db.ARBIL_data, {{"BILNUM", "BL0003"}, {"BILDAT", "20260306"}, {"CUSCOD", "C002"}, {"NETAMT", "80"},
                         {"DOCSTAT", "C"}});
  // Orders and quotations; SO0003 is cancelled, SO0004 has no department.
  struct Order {
    // Orders have kind 0 and quotations kind 5, and both go to the same table. The member status
    // is stored in DLVBY and until in DLVDAT; of the records here, the quotations alone fill
    // status.
    const char *kind, *number, *date, *dep, *salesman, *customer, *area, *status, *until, *net, *docstat;
  } orders[] = {{"0", "SO0001", "20260108", "D1", "SM01", "C001", "BKK", "", "20260115", "535", "N"},
                {"0", "SO0002", "20260212", "D2", "SM02", "C002", "CNX", "", "20260220", "214", "N"},
                {"0", "SO0003", "20260213", "D1", "SM01", "C002", "CNX", "", "20260220", "100", "C"},
                {"0", "SO0004", "20260220", "", "SM01", "C001", "BKK", "", "20260225", "50", "N"},
                {"5", "QT0001", "20260105", "D1", "SM01", "C001", "", "01", "20260204", "321", "N"},
                {"5", "QT0002", "20260210", "D2", "SM02", "C002", "", "02", "20260311", "107", "N"}};
  for (const Order& o : orders)
    append(UseOESO(db), {{"RECTYP", o.kind}, {"SONUM", o.number}, {"SODAT", o.date}, {"DEPCOD", o.dep},
                         {"SLMCOD", o.salesman}, {"CUSCOD", o.customer}, {"AREACOD", o.area}, {"DLVBY", o.status},
                         {"DLVDAT", o.until}, {"NETAMT", o.net}, {"DOCSTAT", o.docstat}});
  struct Line {
    const char *kind, *number, *seq, *date, *customer, *item, *location, *dep, *ordered, *cancelled, *reason,
        *cancelDate, *remaining, *price;
  } lines[] = {{"0", "SO0001", "001", "20260108", "C001", "A100", "L1", "D1", "10", "0", "", "", "4", "50"},
               {"0", "SO0001", "002", "20260108", "C001", "B200", "L1", "D1", "5", "2", "01", "20260120", "0", "20"},
               {"0", "SO0002", "001", "20260212", "C002", "A100", "L2", "D2", "4", "0", "", "", "4", "50"},
               {"0", "SO0002", "002", "20260212", "C002", "B200", "L2", "D2", "3", "1", "02", "20260215", "2", "20"},
               {"5", "QT0001", "001", "20260105", "C001", "A100", "L1", "D1", "6", "0", "", "", "6", "50"}};
  // The line's single date is used for both SODAT and DLVDAT.
  for (const Line& l : lines)
    append(UseOESOIT(db), {{"RECTYP", l.kind}, {"SONUM", l.number}, {"SEQNUM", l.seq}, {"SODAT", l.date},
                           {"DLVDAT", l.date}, {"CUSCOD", l.customer}, {"STKCOD", l.item}, {"LOCCOD", l.location},
                           {"DEPCOD", l.dep}, {"ORDQTY", l.ordered}, {"CANQTY", l.cancelled},
                           {"CANCELTYP", l.reason}, {"CANCELDAT", l.cancelDate}, {"REMQTY", l.remaining},
                           {"UNITPR", l.price}});
  // The two items belong to different suppliers, so a grouping by supplier has two groups.
  append(UseSTMAS(db), {{"STKCOD", "A100"}, {"STKDES", "Widget"}, {"SUPCOD", "S001"}});
  append(db.STMAS_data, {{"STKCOD", "B200"}, {"STKDES", "Bolt"}, {"SUPCOD", "S002"}});
  // The stock card: sales ('9'), a return ('2') and a purchase that is none.
  struct Card {
    // The values agree with the documents: the two lines of IV0001, 700 and 300, make its 1000,
    // and HS0001, IV0002, IV0004 and SR0001 match their single lines. The party goes to PEOPLE,
    // which holds customers and, for RR0001, a supplier, so a sales report has to go by the kind
    // of movement.
    const char *doc, *seq, *date, *move, *party, *salesman, *dep, *item, *qty, *value;
  } cards[] = {{"HS0001", "001", "20260106", "9", "C001", "SM01", "D1", "A100", "5", "250"},
               {"IV0001", "001", "20260110", "9", "C001", "SM01", "D1", "A100", "10", "700"},
               {"IV0001", "002", "20260110", "9", "C001", "SM01", "D1", "B200", "15", "300"},
               {"IV0002", "001", "20260215", "9", "C001", "SM02", "D2", "B200", "25", "500"},
               {"IV0004", "001", "20251201", "9", "C002", "SM02", "D1", "A100", "6", "300"},
               {"SR0001", "001", "20260301", "2", "C002", "SM02", "D1", "A100", "4", "200"},
               {"RR0001", "001", "20260110", "0", "S001", "", "D1", "A100", "20", "800"}};
  for (const Card& c : cards)
    append(UseSTCRD(db), {{"DOCNUM", c.doc}, {"SEQNUM", c.seq}, {"DOCDAT", c.date}, {"POSOPR", c.move},
                          {"PEOPLE", c.party}, {"SLMCOD", c.salesman}, {"DEPCOD", c.dep}, {"STKCOD", c.item},
                          {"LOCCOD", "L1"}, {"TRNQTY", c.qty}, {"NETVAL", c.value}});
  // The setup closed the tables before these records were added, so they are closed again for the
  // runs to find everything on disk.
  CloseAllTables(&db);

  // No dates or customers here: those ranges come from kWholeFixture, which run() puts in front.
  const char* kDocs = "LINE=0\nDEP1=*\nASDATE=20260331\n";
  // Switches on the seven document kinds of the receivables for the reports that let the user
  // choose among them.
  const char* kKinds = "LINE=0\nDEP1=*\nARAI=Y\nARHS=Y\nARIV=Y\nARDN=Y\nARSR=Y\nAROI=Y\nARRE=Y\n";
  // kWholeFixture gives no upper end for the items, locations, document numbers and cancel
  // reasons, so they are opened up here.
  const char* kLines =
      "LINE=0\nDEP1=*\nSTKCOD2=ZZZZ\nLOCCOD2=ZZZZ\nCUSCOD2=ZZZZ\nDATE1=20250101\nDATE2=20261231\nDOCNUM2=ZZZZ\n"
      "SOCANCEL2=ZZ\n";
  // The file name identifies a case, not the key, since a report can come several times with
  // different scopes: oeson runs for DEP1=* and again for D1. Two of the cases at the end give a
  // range whose first value is above its second, one of dates and one of customers.
  const struct Case {
    const char* key;
    const char* scope;
    const char* file;  // without the language
  } cases[] = {
      {"artrnais", kDocs, "artrnais"},
      {"artrnhss", kDocs, "artrnhss"}, {"artrnhsa", kDocs, "artrnhsa"}, {"artrnhsb", kDocs, "artrnhsb"},
      {"artrnivs", kDocs, "artrnivs"}, {"artrniva", kDocs, "artrniva"}, {"artrnivb", kDocs, "artrnivb"},
      {"artrndrs", kDocs, "artrndrs"}, {"artrndra", kDocs, "artrndra"}, {"artrndrb", kDocs, "artrndrb"},
      {"artrnsrs", kDocs, "artrnsrs"}, {"artrnsra", kDocs, "artrnsra"}, {"artrnsrb", kDocs, "artrnsrb"},
      {"arivdues", kDocs, "arivdues"}, {"arstate", kDocs, "arstate"},
      {"arbildat", "LINE=0\nCUSCOD2=ZZZZ\n", "arbildat"}, {"arbildue", "LINE=0\nCUSCOD2=ZZZZ\n", "arbildue"},
      {"arbilout", "LINE=0\nCUSCOD2=ZZZZ\nPRNZERO=N\n", "arbilout"},
      {"arrcpdue", kDocs, "arrcpdue"}, {"arrcpslm", kDocs, "arrcpslm"}, {"arrcpcmp", kDocs, "arrcpcmp"},
      {"arbalags", kBalanceAgeingScope, "arbalags"},
      {"armassta", "LINE=0\nPERIOD1=2\n", "armassta"},
      {"aragislm", kAgeingScope, "aragislm"}, {"arageslm", kAgeingScope, "arageslm"},
      {"arcrd", "LINE=0\nPERIOD1=1\nPERIOD2=3\nCUSCOD2=ZZZZ\n", "arcrd"},
      {"armast", "LINE=0\n", "armast"}, {"armasat", "LINE=0\n", "armasat"}, {"armassa", "LINE=0\n", "armassa"},
      {"archeck", kKinds, "archeck"}, {"arvalvat", kDocs, "arvalvat"},
      {"arsalcus", kDocs, "arsalcus"}, {"arsalstk", kDocs, "arsalstk"}, {"arsalslm", kDocs, "arsalslm"},
      {"arsalcux", kDocs, "arsalcux"},
      {"arsa_asd", kKinds, "arsa_asd"}, {"arsa_ass", kKinds, "arsa_ass"}, {"arsa_acd", kKinds, "arsa_acd"},
      {"arsa_acs", kKinds, "arsa_acs"},
      {"arsalprd", "LINE=0\nPERIOD1=2\n", "arsalprd"},
      {"armasum1", "LINE=0\nCUSCOD2=ZZZZ\n", "armasum1"}, {"armasum2", "LINE=0\nCUSCOD2=ZZZZ\n", "armasum2"},
      {"oeson", kDocs, "oeson"}, {"oeson", "LINE=0\nDEP1=D1\n", "oeson-d1"}, {"oesod", kDocs, "oesod"}, {"oesoc", kDocs, "oesoc"}, {"oesos", kDocs, "oesos"},
      {"oesoa", kDocs, "oesoa"}, {"oesob", kDocs, "oesob"},
      {"oeqtn", kDocs, "oeqtn"}, {"oeqtd", kDocs, "oeqtd"}, {"oeqtc", kDocs, "oeqtc"}, {"oeqts", kDocs, "oeqts"},
      {"oeqta", kDocs, "oeqta"},
      {"oebakstk", kLines, "oebakstk"}, {"oebakso", kLines, "oebakso"}, {"oebakcus", kLines, "oebakcus"},
      {"oebakslm", kLines, "oebakslm"}, {"oebaksup", kLines, "oebaksup"},
      {"oecanstk", kLines, "oecanstk"}, {"oecanso", kLines, "oecanso"}, {"oecancus", kLines, "oecancus"},
      {"oecantyp", kLines, "oecantyp"},
      // Ranges typed in the form choose the documents; each after its
      // report's run with the whole fixture, so that a reused sort order
      // still follows the new ranges. The last one is typed backwards.
      {"artrnivs", "LINE=0\nDEP1=*\nDATE1=20260101\nDATE2=20260131\n", "artrnivs-jan"},
      {"arivdues", "LINE=0\nDEP1=*\nASDATE=20260331\nCUSCOD1=C002\nCUSCOD2=C002\n", "arivdues-c002"},
      {"artrniva", "LINE=0\nDEP1=*\nSLMCOD1=SM02\nSLMCOD2=SM02\n", "artrniva-sm02"},
      {"oesob", "LINE=0\nDEP1=*\nDOCNUM1=SO0002\nDOCNUM2=SO0004\n", "oesob-so2to4"},
      {"armast", "LINE=0\nCUSTYP1=02\nCUSTYP2=02\n", "armast-typ02"},
      {"arrcpslm", "LINE=0\nDEP1=*\nDATE1=20260331\nDATE2=20260301\n", "arrcpslm-backward"},
      {"arsa_acs", "LINE=0\nDEP1=*\nARAI=Y\nARHS=Y\nARIV=Y\nARDN=Y\nARSR=Y\nAROI=Y\nARRE=Y\nCUSCOD1=C003\nCUSCOD2=C002\n",
       "arsa_acs-backward"},
  };
  const auto before = tables();
  const char* dump = std::getenv("QV_CATALOGUE_DUMP");
  // The cases run in the order listed, which the range cases at the end rely on, and each one runs
  // in both languages before the next.
  for (const Case& c : cases)
    for (const char* language : {"ENG", "THAI"}) {
      // The case "oeson-d1", for example, is compared with oeson-d1.eng.txt and oeson-d1.thai.txt.
      const std::string file = std::string(c.file) + (language[0] == 'E' ? ".eng.txt" : ".thai.txt");
      std::string err;
      // Stops at a run that fails, as the output file could otherwise be the one of the run
      // before.
      ASSERT_EQ(run(c.key, c.scope, language, &err), 0) << file << ": " << err;
      EXPECT_EQ(err, "") << file;
      const std::string first = ReadFile(output());
      if (dump != nullptr) std::ofstream(std::string(dump) + "/" + file, std::ios::binary) << first;
      EXPECT_EQ(first, ReadFile(std::string(QV_SOURCE_DIR) + "/tests/reports/expected/" + file)) << file;
      ASSERT_EQ(run(c.key, c.scope, language, &err), 0) << err;
      // The repeat uses the same language and scope, so a difference can come only from what the
      // first run left behind.
      EXPECT_EQ(ReadFile(output()), first) << file;
    }
  EXPECT_TRUE(tables() == before);
}

// A start function with a result other than 0, which the run must turn into exit status 1.
int Refuse(ReportScope&) { return -1; }

// A report whose start function refuses writes nothing, no output and no
// table.
TEST_F(CatalogueRun, ARefusedStartLeavesNoOutput) {
  const auto before = tables();
  // Takes the place of the real start function under the same name, so the report is still found
  // and gets as far as its start.
  RegisterReportStartFunction("ap_aging", &Refuse);
  std::string err;
  EXPECT_EQ(run("apaging", kAgeingScope, "ENG", &err), 1);
  EXPECT_NE(err.find("did not start"), std::string::npos) << err;
  // No run of this test has succeeded before, so a file here could come only from the refused one.
  EXPECT_FALSE(std::filesystem::exists(output()));
  EXPECT_TRUE(tables() == before);
  // A scope line that names no scope field stops the run before it starts.
  RegisterPayablesReports();
  // The real start function has just been registered again, so the failure is due to the scope
  // line and not to Refuse. The complaint must name the field, so that the user can find the line.
  EXPECT_EQ(run("apaging", "NOSUCHFIELD=1\n", "ENG", &err), 1);
  EXPECT_NE(err.find("NOSUCHFIELD"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(output()));
}

// A start that leaves an engine error box behind it, as a report that moves
// to a record its table does not hold does, then goes on as such a report
// did: the run itself ends well and the runner's stream stays quiet.
ReportStartFn g_agingStart = nullptr;
// A start function is a plain function pointer and can carry no state, which is why the real one
// is handed over through g_agingStart.
int StartPastTheEnd(ReportScope& scope) {
  CQVData& db = scope.ScopeTables();
  DATA4* masters = UseAPMAS(db);
  // One past the last record: the fixture has two suppliers, so this asks for record 3.
  d4go(masters, d4recCount(masters) + 1);
  // Clears the engine's error code, because CodeBase calls return at once while a negative code is
  // set, and the report must go on. The box has been raised by then.
  error4set(&db.cb4, 0);
  return g_agingStart(scope);
}

// The run tests see every engine error box of a run: the catalogue's runner
// reports it on the complaints every case expects empty.
TEST_F(CatalogueRun, AnEngineErrorBoxFailsTheRun) {
  // Fetched before the replacement is registered. Fetched afterwards it would be StartPastTheEnd
  // itself, which would then call itself without end.
  g_agingStart = ReportStartFunction(*FindReportEntryByName("ap_aging"));
  ASSERT_NE(g_agingStart, nullptr);
  RegisterReportStartFunction("ap_aging", &StartPastTheEnd);
  std::string err;
  // The status is 0 in spite of the error, so the status alone does not reveal it; the complaints
  // do.
  EXPECT_EQ(run("apaging", kAgeingScope, "ENG", &err), 0);
  // A result of 0 from rfind with start 0 means that the complaints begin with this text.
  EXPECT_EQ(err.rfind("engine: Error No :", 0), 0u) << err;
  EXPECT_NE(err.find("-70"), std::string::npos) << err;
  // The runner adds no complaint of its own, because the report itself ended well.
  EXPECT_EQ(err.find("rwtrun:"), std::string::npos) << err;
}

// The built runner knows the catalogue.
TEST_F(CatalogueRun, TheBuiltRunnerRunsAReportByKey) {
  const std::string scopeFile = program + "/SCOPE.TXT";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the child process reads it.
  std::ofstream(scopeFile) << kAgeingScope;
  const std::string lang = program + "/LANG/ENG";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // execl takes a variable number of arguments and stops at a null pointer, so the last one is
    // cast to be passed as a pointer and not as an integer. On success the call does not return.
    execl(QV_RWTRUN, "rwtrun", "--english", "--lang", lang.c_str(), "--report", "\u0E23/\u0E072C1", "--scope",
          scopeFile.c_str(), data().c_str(), output().c_str(), static_cast<char*>(nullptr));
    // Reached only when the program could not be started. _exit leaves at once, so the child
    // neither goes on with the tests nor runs the fixture's cleanup on the parent's files. The
    // status of 127 then fails the check below.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit status has a meaning only after a normal exit; a runner ended by a signal fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The same expected file as the first case of TemplatesPrintTheExpectedFiles, although
  // kWholeFixture is not part of this scope file.
  EXPECT_EQ(ReadFile(output()), ReadFile(std::string(QV_SOURCE_DIR) + "/tests/reports/expected/apaging.eng.txt"));
}

}  // namespace
}  // namespace qvtest
