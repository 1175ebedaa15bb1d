// A fixture tax invoice run through the runner on the shipped forms (English
// and Thai) into text equal to the expected files beside this test: the
// seller with its tax ID and head office, the buyer with its tax ID and
// branch, the number and date, the goods, the value and the VAT apart, the
// total and the amount in words. A line taken out of the invoice is not on it.
#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "reports/catalogue_fixture.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_stcrd.h"

namespace qvtest {
namespace {

// Reads in binary so that the comparison below is byte for byte. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The language folder as the installation writes it: code page 874.
void InstallLanguageFolder(const std::string& language, const std::string& target) {
  std::filesystem::create_directories(target);
  iconv_t cd = iconv_open("CP874", "UTF-8");
  for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language)) {
    std::string text = ReadAll(entry.path().string());
    // A character takes one byte in code page 874 and one to three in UTF-8, so twice the input is
    // ample; the extra 16 keep the buffer non-empty for an empty file.
    std::string out(text.size() * 2 + 16, '\0');
    char* in = text.data();
    size_t inLeft = text.size();
    char* o = out.data();
    size_t outLeft = out.size();
    // iconv moves the pointers and counts outLeft down, so what it wrote is the buffer size less
    // outLeft. For 300 bytes of Thai text, 100 letters, the buffer is 616, outLeft ends at 516 and
    // the resize leaves 100.
    iconv(cd, &in, &inLeft, &o, &outLeft);
    out.resize(out.size() - outLeft);
    std::ofstream(target + "/" + entry.path().filename().string(), std::ios::binary) << out;
  }
  iconv_close(cd);
}

class TaxInvoiceRun : public CatalogueFixture {
 public:
  void SetUp() override {
    CatalogueFixture::SetUp();
    setUpAp({{"THINAM", "Siam Widgets Co., Ltd."}, {"ENGNAM", "Siam Widgets Co., Ltd."},
             {"ADDR01", "99 Rama IV Road"}, {"ADDR02", "Bangkok 10500"}, {"ADDR01ENG", "99 Rama IV Road"},
             {"ADDR02ENG", "Bangkok 10500"}, {"TELNUM", "02-123-4567"}, {"TAXID", "0105556000011"},
             {"ORGNUM", "0"}});
    for (DATA4* d : {UseARMAS(db), UseARTRN(db), UseSTCRD(db)}) ASSERT_NE(d, nullptr);
    append(db.ARMAS_data, {{"CUSCOD", "C001"}, {"CUSNAM", "Chiang Mai Traders Ltd."}, {"ADDR01", "12 Nimman Road"},
                           {"ADDR02", "Suthep"}, {"ADDR03", "Chiang Mai"}, {"ZIPCOD", "50200"},
                           {"TAXID", "0505559000123"}, {"ORGNUM", "2"}});
    // The amounts must agree with the lines: 1000 + 550 = 1550, less 50 is 1500, 7 per cent of
    // that is 105, and 1500 + 105 = 1605. The due date is the 30 days of PAYTRM after 5 March.
    append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV6900017"}, {"DOCDAT", "20260305"}, {"DUEDAT", "20260404"},
                           {"PAYTRM", "30"}, {"CUSCOD", "C001"}, {"YOUREF", "PO 4410"}, {"FLGVAT", "2"},
                           {"VATRAT", "7"}, {"AMOUNT", "1550"}, {"DISCAMT", "50"}, {"AFTDISC", "1500"},
                           {"TOTAL", "1500"}, {"VATAMT", "105"}, {"NETAMT", "1605"}, {"ORGNUM", "2"},
                           {"DOCSTAT", "N"}});
    line("001", "W-100", "Blue widget", "10", "100", "", "1000");
    line("002", "W-200", "Red widget", "5", "110", "50", "550");
    // The sequence @@@ marks the line as taken out. Its 999 is not in the 1550 above, and if it
    // were printed the text would differ from the expected file.
    line("@@@", "W-300", "Taken out", "1", "999", "", "999");
    // The runner is another process that reads the tables from disk, so they are closed before it
    // starts.
    CloseAllTables(&db);
  }
  void line(const char* seq, const char* item, const char* name, const char* qty, const char* price,
            const char* disc, const char* value) {
    append(db.STCRD_data, {{"DOCNUM", "IV6900017"}, {"SEQNUM", seq}, {"STKCOD", item}, {"STKDES", name},
                           {"TRNQTY", qty}, {"TQUCOD", "EA"}, {"UNITPR", price}, {"DISC", disc},
                           {"TRNVAL", value}, {"DOCDAT", "20260305"}});
  }
};

TEST_F(TaxInvoiceRun, TheFixtureInvoiceEqualsItsExpectedText) {
  for (const char* language : {"ENG", "THAI"}) {
    SCOPED_TRACE(language);
    const std::string lang = program + "/LANG/" + language;
    InstallLanguageFolder(language, lang);
    const std::string output = data() + "/ARIVC.OUT";
    const std::string form = lang + "/ARIVC.RL";
    // The number is padded with blanks to 12 characters, and the same key serves as both ends of
    // the range, so just this invoice is selected.
    const std::string key = "IV6900017   ";
    const bool english = std::string(language) == "ENG";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (english)
        execl(QV_RWTRUN, "rwtrun", "--english", "--lang", lang.c_str(), "--from", key.c_str(), "--to", key.c_str(),
              form.c_str(), data().c_str(), output.c_str(), static_cast<char*>(nullptr));
      else
        execl(QV_RWTRUN, "rwtrun", "--lang", lang.c_str(), "--from", key.c_str(), "--to", key.c_str(), form.c_str(),
              data().c_str(), output.c_str(), static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit ends the child without running the test program's
      // exit handlers, and 127 then fails the status check in the parent.
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // An expectation, not an assertion, so that a failing runner still gets its output compared
    // and shown below.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string expected = std::string(QV_SOURCE_DIR) + "/tests/reports/expected/arivc." +
                                 (english ? "eng" : "thai") + ".txt";
    EXPECT_EQ(ReadAll(output), ReadAll(expected)) << ReadAll(output);
  }
}

}  // namespace
}  // namespace qvtest
