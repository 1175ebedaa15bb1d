// Start-up folders, data versions and the opening of the company data.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company_fixture.h"
#include "qvtable_armas.h"
#include "qvtable_isfld.h"
#include "qvtable_isinfo.h"
#include "qvtable_isrun.h"

namespace {

using qvtest::CompanyFixture;
using qvtest::FieldValues;
using qvtest::reportedErrors;
namespace fs = std::filesystem;

// The buffer holds eight date characters and a ninth byte zeroed at the start, so the returned
// string ends after the day.
std::string today() {
  char d[9] = {};
  date4today(d);
  return d;
}

// ---------------------------------------------------------------------------
// Start-up paths.

class StartupPathsTest : public ::testing::Test {
 protected:
  // The three folder paths are global buffers that SetStartupPaths overwrites, so their text is
  // copied before each test and put back by TearDown.
  void SetUp() override {
    for (char* f : {is_path, sec_path, prog_path}) saved.emplace_back(f);
  }
  void TearDown() override {
    // The order must match the list in SetUp, because the saved texts are matched to the buffers
    // by position alone.
    char* f[] = {is_path, sec_path, prog_path};
    for (size_t i = 0; i < 3; ++i) std::snprintf(f[i], kPathSize, "%s", saved[i].c_str());
  }
  std::vector<std::string> saved;
};

TEST_F(StartupPathsTest, FoldersFromTheProgramFileAndTheCommandLine) {
  const std::string cwd = fs::current_path().string();
  // argv[0] is the program file and gives the program and SECURE folders; the data folder depends
  // on what follows it. In the relative case backslashes count as separators and ".." removes co1,
  // so acc\co1\..\co2 becomes acc/co2 under the current folder.
  struct Case {
    std::vector<const char*> argv;
    const char* program;
    const char* secure;
    std::string data;
    bool fromCommandLine;
  } cases[] = {
      {{"/opt/qv/bin/qv"}, "/opt/qv/bin", "/opt/qv/bin/SECURE", "/opt/qv/bin/DAT", false},
      {{"/opt/qv/qv", "-d/acc/co1"}, "/opt/qv", "/opt/qv/SECURE", "/acc/co1", true},
      // A relative folder is made absolute; either separator is taken.
      {{"/opt/qv/qv", "-dacc\\co1\\..\\co2"}, "/opt/qv", "/opt/qv/SECURE", cwd + "/acc/co2", true},
      {{"/opt/qv/qv", "-d/acc/co1/"}, "/opt/qv", "/opt/qv/SECURE", "/acc/co1", true},
      // Two arguments: the program folder's DAT whatever they say.
      {{"/opt/qv/qv", "-d/acc/co1", "-d/x"}, "/opt/qv", "/opt/qv/SECURE", "/opt/qv/DAT", false},
      {{"/opt/qv/qv", "/acc/co1"}, "/opt/qv", "/opt/qv/SECURE", "/opt/qv/DAT", false},
      // A program in the root.
      {{"/qv"}, "/.", "/SECURE", "/DAT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    ASSERT_EQ(SetStartupPaths(static_cast<int>(c.argv.size()), c.argv.data()), 0);
    EXPECT_STREQ(prog_path, c.program);
    EXPECT_STREQ(sec_path, c.secure);
    EXPECT_EQ(std::string(is_path), c.data);
    // True needs exactly one argument, and it must carry -d: a bare /acc/co1 or a second argument
    // falls back to DAT and gives false. OnlineMarkAndUnpostedVouchers relies on this flag to
    // suppress its notice.
    EXPECT_EQ(DataFolderFromCommandLine(), c.fromCommandLine);
    EXPECT_EQ(WorkingDate(), today());
  }
  const char* argv[] = {"/opt/qv/qv"};
  SetStartupPaths(1, argv);
  SetLanguageDir("/nowhere");
  EXPECT_STREQ(MakeLanguagePath("IS.TXT"), "/nowhere/IS.TXT");
  // A second call drops the folder given to SetLanguageDir and returns to THAI under the program
  // folder, so a language folder of one's own has to be set after the start-up paths.
  SetStartupPaths(1, argv);
  EXPECT_STREQ(MakeLanguagePath("IS.TXT"), "/opt/qv/THAI/IS.TXT");
}

TEST_F(StartupPathsTest, AFolderLongerThanThePathBuffersSetsNothing) {
  // After -d the folder is 301 characters long, a slash and 300 letters. The call has to refuse it
  // as a whole, not store a shortened path that could name another folder.
  std::string longArg = "-d/" + std::string(300, 'x');
  const char* argv[] = {"/opt/qv/qv", longArg.c_str()};
  // The copy is needed because is_path is the buffer itself; a pointer kept here would compare the
  // buffer with itself.
  const std::string before = is_path;
  EXPECT_EQ(SetStartupPaths(2, argv), -1);
  EXPECT_EQ(std::string(is_path), before);
}

// ---------------------------------------------------------------------------
// Versions.

using VersionTest = CompanyFixture;

// A missing file reads as 1.0, while a file that yields no positive number, such as "0", "word" or
// an empty one, reads as 93.0. With the write flag an existing 1.23 becomes 1.22 on disk and in
// the result, but a missing file is not created.
TEST_F(VersionTest, DataFolderVersions) {
  struct Case {
    const char* content;  // null: no file
    int write;
    double version;
    const char* after;  // file content afterwards, null: no file
  } cases[] = {
      {nullptr, 0, 1.0, nullptr},     {"1.22\n", 0, 1.22, "1.22\n"}, {"  1.5 text", 0, 1.5, "  1.5 text"},
      {"0\n", 0, 93.0, "0\n"},        {"word", 0, 93.0, "word"},     {"", 0, 93.0, ""},
      {"1.23\n", 1, 1.22, "1.22"},    {nullptr, 1, 1.0, nullptr},
  };
  const std::string file = data() + "/DB_VER.REF";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(none)");
    // Each case starts without the file, so the null cases do not find the content of the case
    // before.
    fs::remove(file);
    if (c.content) std::ofstream(file) << c.content;
    EXPECT_DOUBLE_EQ(ReadDbVersion(data().c_str(), c.write), c.version);
    if (c.after) {
      std::ifstream in(file);
      // The whole content is compared, line end included. That tells a file left alone, "1.22\n",
      // from a rewritten one, "1.22".
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.after);
    } else {
      EXPECT_FALSE(fs::exists(file));
    }
  }
}

// The results separate two failures: -1 while there is no DB_FILES folder, and -3 for a file whose
// content is not a positive number, "-2" included. ProgramDbVersion then gives back what the last
// read found, failures too.
TEST_F(VersionTest, ProgramVersion) {
  const std::string folder = program + "/DB_FILES";
  EXPECT_DOUBLE_EQ(ReadProgramDbVersion(), -1.0);
  fs::create_directories(folder);
  for (auto [content, version] : {std::pair{"1.23\n", 1.23}, {"0", -3.0}, {"word", -3.0}, {"-2", -3.0}}) {
    // The stream is a temporary, so it is closed at the end of this statement and the content is
    // on disk before the next line reads it.
    std::ofstream(folder + "/DB_VER.REF") << content;
    EXPECT_DOUBLE_EQ(ReadProgramDbVersion(), version) << content;
    EXPECT_DOUBLE_EQ(ProgramDbVersion(), version);
  }
}

// ---------------------------------------------------------------------------
// Opening.

using CompanyTest = CompanyFixture;

TEST_F(CompanyTest, CompanyFolderAndFieldText) {
  char path[kPathSize];
  EXPECT_EQ(IsCompanyFolder(data().c_str(), path), 1);
  EXPECT_EQ(std::string(path), data() + "/ISINFO.DBF");
  // A folder that exists but has no ISINFO.DBF gives the same 0 as a folder that does not exist.
  // The path argument may be null when the caller wants the answer alone.
  EXPECT_EQ(IsCompanyFolder((program + "/THAI").c_str(), nullptr), 0);
  EXPECT_EQ(IsCompanyFolder((program + "/none").c_str(), nullptr), 0);
  fs::rename(data() + "/ISINFO.DBF", data() + "/isinfo.dbf");  // names match in any case
  EXPECT_EQ(IsCompanyFolder(data().c_str(), nullptr), 1);

  writeCompany({{"THINAM", "Name"}});
  DATA4* d = UseISINFO(db);
  ASSERT_NE(d, nullptr);
  // The table has no current record just after opening, so it is moved to the first one before
  // field text is taken from the record buffer.
  d4top(d);
  char text[64];
  // The filler shows whether CopyFieldText ends the text itself. THINAM is 50 wide, so "Name" must
  // come back with 46 blanks and a terminator, not trimmed.
  std::memset(text, 'x', sizeof text);
  CopyFieldText(text, GetFldISINFO(db)->thinam);
  EXPECT_EQ(std::string(text), "Name" + std::string(46, ' '));
}

TEST_F(CompanyTest, LoadsTheCompanyValues) {
  // Most values differ from their neighbours, so a value loaded from the wrong field shows. Some
  // are deliberately out of range, such as "X" for NEGALLOW or "-5" for ARDUE2, to reach the
  // fallbacks checked below.
  FieldValues record = {
      {"THINAM", "Thai Co"},      {"ADDR01", "Thai street"},  {"ADDR02", "Thai town"},   {"TELNUM", "02-123"},
      {"ENGNAM", "English Co"},   {"ADDR01ENG", "Street"},    {"ADDR02ENG", "Town"},     {"WHOAMI", "Trade"},
      {"TAXID", "0105556012341"}, {"LINKGL", "Y"},            {"VATRAT", "7"},           {"FLGVAT", "2"},
      {"SEDITFAC", "N"},          {"PEDITFAC", " "},          {"CHGSALPR", "5"},         {"PVATPRORAT", "A"},
      {"PVAT_RF", "40"},          {"PVAT_NRF", "60"},         {"ARPREFER", "2"},         {"JNLBOOK27", "11"},
      {"JNLBOOK29", "29"},        {"JNLBOOK35", "35"},        {"PASPCQJNL", "07"},       {"JNLBOOK48", "48"},
      {"COSMTD", "A"},            {"BNKDEP", "D1"},           {"BNKPAY", "P1"},          {"ACCNUM00", "1111-00"},
      {"ACCNUM40", "4040-00"},    {"ACCNUM41", "not a slot"}, {"GLPICT", "9999-99"},     {"STPICT", "!!!-!!!!"},
      {"FAPICT", "!!-9999"},      {"MAINLOC", "02"},          {"NEGALLOW", "X"},         {"ISPERPETUA", "Y"},
      {"YEARTHAI", "1"},          {"ARDUE1", "0"},            {"ARDUE2", "-5"},          {"AROVR1", "90"},
      {"APDUE1", "45"},           {"APDUE2", "75"},           {"STAGE3", "365"},         {"OVRCRAUTH", "X"},
      {"CHKNEGLEV", "2"},         {"NEGAUTH", "7"},           {"MINTAXAMT", "1000"},     {"DSIMLPRI", "3"},
      {"DSIMLQTY", "2"},          {"DSIMLFAC", "4"},          {"LOC_COST", "Y"},         {"ST_DAT1", "Thai cap"},
      {"ST_DAT1ENG", "Caption"},  {"ST_DAT1USE", "Y"},        {"CAP12", "Thai 12"},      {"CAP12USE", "Y"},
      {"CRLINE_E", "5000"},       {"CRLINE_E_L", "4"},        {"APPROV_MET", "2"},       {"APPROV_LEV", "3"},
      {"VAT_INITEM", "Y"},        {"ORGNUM", "3"},            {"ORGSTR", "Branch 3"},
  };
  // SWITCHES holds one flag per character. The comments count from 1 and the string from 0, so
  // switches[16] is character 17. A blank does not mean the same for each flag: character 20 blank
  // gives false, character 29 blank gives true.
  std::string switches(30, ' ');
  switches[16] = 'Y';  // characters 17, 18, 19
  switches[17] = 'Y';
  switches[18] = 'N';
  switches[26] = 'Y';  // 27, 28
  switches[27] = 'Y';
  record["SWITCHES"] = switches;
  writeCompany(record);
  // The version has to be 1.23 for ORGNUM and ORGSTR to be read. With 1.22 the opening would also
  // show message 763, and the check for no boxes would fail.
  std::ofstream(data() + "/DB_VER.REF") << "1.23\n";
  ASSERT_EQ(OpenCompanyData(&db), 0);
  EXPECT_TRUE(messages.boxes.empty());
  const CompanyValues& c = Company();

  EXPECT_STREQ(c.thaiName, "Thai Co");
  EXPECT_STREQ(c.englishName, "English Co");
  // The status text joins the trimmed name and the data folder, while address, captions, telephone
  // and tax number below keep their field width in blanks: the address is 11 characters plus 39,
  // which makes 50.
  EXPECT_EQ(std::string(c.statusText), "Thai Co (" + data() + ")");
  EXPECT_EQ(std::string(c.address1), "Thai street" + std::string(39, ' '));
  EXPECT_EQ(std::string(c.captions[0]), "Thai cap" + std::string(16, ' '));
  // Caption fields count from 1 and the array from 0, so CAP12 is captions[11], and CAP12USE sets
  // captionUsed[11].
  EXPECT_EQ(std::string(c.captions[11]), "Thai 12" + std::string(17, ' '));
  EXPECT_TRUE(c.captionUsed[0]);
  EXPECT_FALSE(c.captionUsed[1]);
  EXPECT_TRUE(c.captionUsed[11]);
  EXPECT_EQ(std::string(c.telephone), "02-123" + std::string(9, ' '));
  EXPECT_EQ(std::string(c.taxId), "0105556012341    ");
  EXPECT_EQ(c.languageValue, 13);
  // The rate is kept as text of five characters with two decimals, so 7 becomes " 7.00" with a
  // leading blank.
  EXPECT_STREQ(c.vatRateText, " 7.00");
  EXPECT_STREQ(c.priceType, "2");
  EXPECT_STREQ(c.depositBank, "D1");
  EXPECT_STREQ(c.paidChequeBank, "P1");  // ISRUN has no payment method QP
  EXPECT_EQ(c.branchNumber, 3);
  EXPECT_EQ(std::string(c.branchText), "Branch 3       ");
  EXPECT_STREQ(c.accountPicture, "9999-99");
  EXPECT_STREQ(c.stockPicture, "!!!-!!!!");
  // The length counts the separator too: three places, a hyphen and four places make 8.
  EXPECT_EQ(c.stockPictureLength, 8);
  EXPECT_STREQ(c.mainLocation, "02  ");

  // Fields 29 and 35 fill two slots each; slot 7 is the book of the QP series.
  const char* books[kJournalBookSlots] = {"11", "  ", "29", "29", "  ", "  ", "07", "  ", "  ", "35", "35", "  ",
                                          "  ", "  ", "  ", "  ", "  ", "  ", "  ", "  ", "  ", "  ", "  ", "48"};
  // Slots without a book hold two blanks, not an empty string. JNLBOOK27 lands at index 0,
  // JNLBOOK29 at 2 and 3, PASPCQJNL at 6, JNLBOOK35 at 9 and 10, and JNLBOOK48 at 23.
  for (int i = 0; i < kJournalBookSlots; ++i) EXPECT_STREQ(c.journalBooks[i], books[i]) << i;
  EXPECT_STREQ(c.linkAccounts[0], "1111-00        ");
  EXPECT_STREQ(c.linkAccounts[40], "4040-00        ");
  // An account that was not given is fifteen blanks, the same width as a filled one, so code that
  // tests for an empty string would not notice it.
  EXPECT_STREQ(c.linkAccounts[1], "               ");

  EXPECT_TRUE(c.ledgerLink);
  EXPECT_TRUE(c.perpetualStock);
  EXPECT_TRUE(c.costByLocation);
  EXPECT_TRUE(c.lineVatFromItem);
  EXPECT_FALSE(c.salesAskUnit);
  // For these factor flags 'N' switches editing off and a blank leaves it on, so an unset field
  // must not be read as no.
  EXPECT_FALSE(c.salesFactorEditable);      // 'N'
  EXPECT_TRUE(c.purchaseFactorEditable);    // blank
  EXPECT_TRUE(c.stockDocumentFactorEditable);
  EXPECT_TRUE(c.blankTaxIdAllowed);         // character 17
  EXPECT_TRUE(c.billBeforeInactive);        // 18
  EXPECT_FALSE(c.billToInactive);           // 19 'N'
  EXPECT_FALSE(c.quotedPriceWithoutAsking); // 20 blank
  EXPECT_TRUE(c.updateForwardFromLots);     // 27
  EXPECT_FALSE(c.salesOrdersExemptFromPeriodCheck);  // 28 'Y'
  EXPECT_TRUE(c.purchaseOrdersExemptFromPeriodCheck);  // 29 blank

  EXPECT_EQ(c.customerListKey, 2);
  // The key is the character minus '0' without a digit check. A blank gives 32 - 48 = -16, so
  // users of the list keys have to expect a negative value, whereas the 'X' in OVRCRAUTH below
  // becomes 0.
  EXPECT_EQ(c.supplierListKey, ' ' - '0');  // a blank digit reads as it is
  EXPECT_EQ(c.negativeStockLevel, 7);
  EXPECT_EQ(c.overCreditLevel, 0);  // 'X' is no digit
  EXPECT_EQ(c.stockCheckMode, 2);
  // The rule is kept as the character '5', not the number 5, unlike the levels above; the same
  // holds for approvalMethod.
  EXPECT_EQ(c.priceChangeRule, '5');
  EXPECT_EQ(c.approvalMethod, '2');
  EXPECT_EQ(c.purchaseVatProrating, 'A');
  EXPECT_EQ(c.negativeStockPolicy, 'N');  // 'X' is no policy

  // ARDUE1 is "0" and ARDUE2 is "-5", so both take their defaults of 30 and 60 days. Positive
  // values such as 45 and 75 pass unchanged.
  EXPECT_EQ(c.arDue1, 30);  // 0 or less: the default
  EXPECT_EQ(c.arDue2, 60);
  EXPECT_EQ(c.arOverdue1, 90);
  EXPECT_EQ(c.apDue1, 45);
  EXPECT_EQ(c.apDue2, 75);
  EXPECT_EQ(c.stockAge3, 365);
  EXPECT_EQ(c.approvalLevel, 3);
  // The letter in the field name gives the index, A being 0, so CRLINE_E and CRLINE_E_L fill
  // element 4 of the two parallel arrays.
  EXPECT_EQ(c.creditLevels[4], 4);
  EXPECT_DOUBLE_EQ(c.creditLines[4], 5000.0);
  EXPECT_DOUBLE_EQ(c.vatRefundablePercent, 40.0);
  EXPECT_DOUBLE_EQ(c.vatNonRefundablePercent, 60.0);
  EXPECT_DOUBLE_EQ(c.minimumWithholdingPayment, 1000.0);
  EXPECT_DOUBLE_EQ(c.dataVersion, 1.23);

  EXPECT_TRUE(c.buddhistEra);
  // The era must also reach the program-wide setting that IsBuddhistEra reads, not just the
  // company values.
  EXPECT_EQ(IsBuddhistEra(), 1);
  // The three decimal counts differ, 3, 2 and 4, so a mix-up between price, quantity and factor
  // cannot pass.
  EXPECT_EQ(GetCompanyPriceDecimals(), 3);
  EXPECT_EQ(GetCompanyQuantityDecimals(), 2);
  EXPECT_EQ(GetCompanyFactorDecimals(), 4);
  // The log name comes from the last part of the data folder, padded to eight characters, and not
  // from the company's name.
  EXPECT_STREQ(LogCompanyName(), "DAT     ");

  // The tables this call opened are closed again.
  EXPECT_EQ(code4data(&db.cb4, "ISINFO"), nullptr);
  EXPECT_EQ(code4data(&db.cb4, "ISRUN"), nullptr);
  EXPECT_EQ(error4code(&db.cb4), 0);
}

TEST_F(CompanyTest, EnglishUserAndBlankEnglishName) {
  // The user comes before the opening, because loading picks one language for address1 and the
  // captions and keeps no second copy in those fields.
  SetSessionUser("ADMIN", 9, 'E');
  writeCompany({{"ENGNAM", ""},
                {"ADDR01", "Thai street"},
                {"ADDR01ENG", "Street"},
                {"ST_DAT1", "Thai cap"},
                {"ST_DAT1ENG", "Caption"}});
  ASSERT_EQ(OpenCompanyData(&db), 0);
  // A blank English name is replaced by the Thai one, so reports in English still have a name to
  // print. The address and caption come from their ENG fields.
  EXPECT_STREQ(Company().englishName, "Thai Co");
  EXPECT_EQ(std::string(Company().address1), "Street" + std::string(44, ' '));
  EXPECT_EQ(std::string(Company().captions[0]), "Caption" + std::string(17, ' '));
  EXPECT_EQ(Company().languageValue, 0);
}

TEST_F(CompanyTest, EveryOpeningReloadsTheValues) {
  writeCompany({{"CHKNEGLEV", "2"}, {"THINAM", "First"}});
  ASSERT_EQ(OpenCompanyData(&db), 0);
  EXPECT_EQ(Company().stockCheckMode, 2);

  Writer w;
  // The record is changed on disk through a separate engine object, so the new values can be seen
  // only by an opening that reads the table again.
  DATA4* d = w.open(data() + "/ISINFO.DBF");
  ASSERT_EQ(d4go(d, 1), 0);
  f4assign(d4field(d, "CHKNEGLEV"), "7");  // no mode: the earlier value stays
  f4assign(d4field(d, "THINAM"), "Second");
  ASSERT_EQ(d4write(d, 1, 0), 0);

  // The company values belong to the whole program, not to a form's object. Opening through a
  // second object replaces them, and they stay readable after that object is closed.
  CQVData second;
  ASSERT_EQ(InitFormDatabase(second, this), 0);
  ASSERT_EQ(OpenCompanyData(&second), 0);
  CloseFormDatabase(second);
  EXPECT_STREQ(Company().thaiName, "Second");
  EXPECT_EQ(Company().stockCheckMode, 2);
}

TEST_F(CompanyTest, PaidChequeBankFromThePaymentMethod) {
  // BNKPAY is the fallback, so it differs from both ISRUN records. The PC record carries "09" to
  // catch a search that stops at DOCTYP without comparing PREFIX; of "07 BANK" the first two
  // characters are used.
  writeCompany({{"BNKPAY", "P1"}});
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "ZP"}, {"PREFIX", "PC"}, {"SHORTNAM", "09"}});
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "ZP"}, {"PREFIX", "QP"}, {"SHORTNAM", "07 BANK"}});
  // A form that has ISRUN open keeps its order and record.
  DATA4* run = SelectISRUN2(db);
  ASSERT_NE(run, nullptr);
  // The form stands on record 1, not on the QP record, so a search that fails to restore the
  // position would show in d4recNo.
  ASSERT_EQ(d4go(run, 1), 0);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  EXPECT_STREQ(Company().paidChequeBank, "07");
  EXPECT_EQ(d4tagSelected(run), GetTagISRUN(db)->tag2);
  EXPECT_EQ(d4recNo(run), 1);
  // ISRUN was open before the call and must stay open under the same pointer. In
  // LoadsTheCompanyValues the opening had to open ISRUN itself and therefore closed it again.
  EXPECT_EQ(code4data(&db.cb4, "ISRUN"), run);

  // Without the running-number index the company record's bank counts.
  CloseISRUN(db);
  fs::remove(data() + "/ISRUN.CDX");
  ASSERT_EQ(OpenCompanyData(&db), 0);
  EXPECT_STREQ(Company().paidChequeBank, "P1");
}

TEST_F(CompanyTest, DataVersionAgainstTheProgramsAndTheBranchFields) {
  writeCompany({{"ORGNUM", "4"}});
  std::ofstream(data() + "/DB_VER.REF") << "1.22\n";
  ASSERT_EQ(OpenCompanyData(&db), 0);
  // Older data only warns. The opening still returns 0, but ORGNUM 4 is not read and the branch
  // number stays 0.
  ASSERT_EQ(messages.numbers(), std::vector<int>{763});
  EXPECT_EQ(messages.boxes[0].icon, kIconWarning);
  EXPECT_EQ(messages.boxes[0].text, "data 1.22 program 1.23");
  EXPECT_EQ(Company().branchNumber, 0);  // older data: the branch fields are not read

  // Data of 1.23 whose company record lacks the branch fields is marked 1.22.
  messages.boxes.clear();
  // The table is rebuilt with 247 fields first and filled afterwards, since writeCompany has to
  // write into the new layout.
  rewriteCompanyTable(247, 0);
  writeCompany();
  std::ofstream(data() + "/DB_VER.REF") << "1.23\n";
  ASSERT_EQ(OpenCompanyData(&db), 0);
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_DOUBLE_EQ(Company().dataVersion, 1.22);
  std::ifstream in(data() + "/DB_VER.REF");
  // The lower version is written back to the file as well as kept in dataVersion, so later
  // openings see 1.22 too.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1.22");
}

// A failed opening shows the message, writes nothing and leaves the tables
// of this call closed.
TEST_F(CompanyTest, FailedOpeningsChangeNothing) {
  // prepare runs on a freshly built fixture and may spoil the tables. folder then chooses what is
  // opened, so the first two cases need no preparation at all.
  struct Case {
    const char* name;
    std::function<void(CompanyFixture*)> prepare;
    std::string folder;  // the data folder, relative to the program folder
    int message;         // 0: the engine's own box
  };
  auto companyOf = [](int fieldCount, int widen) {
    // The counts are captured by value because the returned function runs after companyOf has
    // ended and its parameters are gone.
    return [fieldCount, widen](CompanyFixture* t) {
      t->rewriteCompanyTable(fieldCount, widen);
      t->writeCompany();
    };
  };
  Case cases[] = {
      {"missing folder", [](CompanyFixture*) {}, "/NONE", 630},
      {"no company", [](CompanyFixture*) {}, "/THAI", 630},
      {"record too long", companyOf(249, 2), "/DAT", 16},
      {"too few fields", companyOf(200, 0), "/DAT", 16},
      {"not online", [](CompanyFixture* t) { t->writeCompany({{"ONLINE", "N"}}); }, "/DAT", 50},
      {"running numbers without tag 4",
       [](CompanyFixture* t) {
         t->writeCompany();
         Writer w;
         w.cb.safety = 0;
         // With autoOpen off ISRUN opens without its index, and with safety off i4create may
         // replace the index file already there. The new index has the single tag ISRUN1, so
         // selecting tag 4 has to fail.
         w.cb.autoOpen = 0;
         DATA4* d = w.open(t->data() + "/ISRUN.DBF");
         const TAG4INFO tags[] = {{"ISRUN1", "DOCTYP", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
         ASSERT_NE(i4create(d, nullptr, tags), nullptr);
       },
       "/DAT", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is rebuilt by hand for each case, so damage done by one prepare does not reach
    // the next.
    TearDown();
    SetUp();
    c.prepare(this);
    std::snprintf(is_path, kPathSize, "%s", (program + c.folder).c_str());
    std::ofstream(data() + "/DB_VER.REF") << "1.23\n";
    // The snapshots come after the preparation and the version file, so a difference can only come
    // from the opening. THAI is included because one case uses it as the data folder.
    auto before = snapshot(data());
    auto beforeThai = snapshot(program + "/THAI");
    reportedErrors().clear();

    EXPECT_EQ(OpenCompanyData(&db), -1);
    if (c.message != 0) {
      // An assertion that stops the test is needed here, as the next line reads the first box and
      // there may be none.
      ASSERT_EQ(messages.numbers(), std::vector<int>{c.message});
      EXPECT_EQ(messages.boxes[0].icon, kIconError);
      EXPECT_TRUE(reportedErrors().empty());
    } else {
      EXPECT_TRUE(messages.boxes.empty());
      EXPECT_FALSE(reportedErrors().empty());
    }
    EXPECT_EQ(code4data(&db.cb4, "ISINFO"), nullptr);
    EXPECT_EQ(code4data(&db.cb4, "ISRUN"), nullptr);
    EXPECT_EQ(error4code(&db.cb4), 0);  // the object serves the next opening
    EXPECT_EQ(snapshot(data()), before);
    EXPECT_EQ(snapshot(program + "/THAI"), beforeThai);
  }
}

// A damaged running-number index fails the opening with the engine's box
// and leaves the object clean: another company then opens through it, and
// the damaged one fails the same way again.
TEST_F(CompanyTest, ADamagedRunningNumberIndexFailsOnlyThatCompany) {
  writeCompany({{"THINAM", "Second"}});
  // The copy is made before the index is damaged, so DAT2 is a sound company with the same
  // content.
  fs::copy(data(), program + "/DAT2", fs::copy_options::recursive);
  {
    // The inner block closes the stream, which puts the damaged bytes on disk before the first
    // opening.
    std::ofstream damaged(data() + "/ISRUN.CDX", std::ios::binary | std::ios::trunc);
    damaged << std::string(1024, '\x5A');
  }
  const std::string first = data();
  const std::string second = program + "/DAT2";
  // Alternating the folders checks both directions: a failure must not spoil the next opening, and
  // a success must not hide the damage when the first folder comes round again.
  for (const std::string& folder : {first, second, first, second}) {
    SCOPED_TRACE(folder);
    std::snprintf(is_path, kPathSize, "%s", folder.c_str());
    reportedErrors().clear();
    const bool damaged = folder == first;
    EXPECT_EQ(OpenCompanyData(&db), damaged ? -1 : 0);
    EXPECT_EQ(reportedErrors().empty(), !damaged);
    EXPECT_EQ(error4code(&db.cb4), 0);
    EXPECT_EQ(code4data(&db.cb4, "ISRUN"), nullptr);
    EXPECT_EQ(code4data(&db.cb4, "ISINFO"), nullptr);
    if (!damaged) {
      EXPECT_STREQ(Company().thaiName, "Second");
    }
  }
  // Opening the running numbers again after the failure gives nothing to
  // dereference.
  std::snprintf(is_path, kPathSize, "%s", first.c_str());
  // With errOpen off the engine does not report the failed open in a box, so the null result can
  // be checked on its own.
  db.cb4.errOpen = 0;
  EXPECT_EQ(SelectISRUN2(db), nullptr);
  // The error code stays set after the failed open and would make later engine calls give up at
  // once, so it is cleared before the object is used again.
  error4set(&db.cb4, 0);
  EXPECT_EQ(GetFldISRUN(db), nullptr);
}

TEST_F(CompanyTest, NotOnlineClosesEveryTableOfTheObject) {
  writeCompany({{"ONLINE", " "}, {"THINAM", "Thai Co"}, {"ENGNAM", "English Co"}});
  // ARMAS is opened beforehand, as by a form. Refusing a company that is not online closes tables
  // the call did not open itself and resets their pointers, so a form must not go on using a DATA4
  // it kept.
  ASSERT_NE(UseARMAS(db), nullptr);
  SetSessionUser("ADMIN", 9, 'E');
  EXPECT_EQ(OpenCompanyData(&db), -1);
  ASSERT_EQ(messages.numbers(), std::vector<int>{50});
  EXPECT_EQ(messages.boxes[0].text, "company English Co in " + data() + " is not online");
  EXPECT_EQ(code4data(&db.cb4, "ARMAS"), nullptr);
  EXPECT_EQ(db.ARMAS_data, nullptr);
}

// The online mark against unposted vouchers, in and out of audit mode.
TEST_F(CompanyTest, OnlineMarkAndUnpostedVouchers) {
  // answers are the replies handed to the message boxes in order, and shown the box numbers
  // expected. The notice 637 needs an unposted voucher, level 9 and a start without -d; each of
  // the first four cases changes one of these.
  struct Case {
    const char* name;
    bool audit;
    int level;
    bool unposted;
    bool commandLine;
    std::deque<int> answers;
    std::vector<int> shown;
    const char* onlineAfter;
  } cases[] = {
      {"notice once per run", false, 9, true, false, {}, {637}, "Y"},
      {"not a supervisor", false, 5, true, false, {}, {}, "Y"},
      {"all posted", false, 9, false, false, {}, {}, "Y"},
      {"started with -d", false, 9, true, true, {}, {}, "Y"},
      {"audit: mark cleared", true, 9, true, false, {kButtonOk}, {638}, " "},
      {"audit: mark kept", true, 9, true, false, {kButtonCancel}, {638, 636}, "Y"},
      {"audit: all posted", true, 9, false, false, {}, {}, "Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    writeCompany();
    appendRecord(data() + "/GLJNL.DBF", {{"VOUCHER", "JV0000001"}, {"TRNSTAT", "P"}});
    // The first voucher is posted in each case, so a check that looks at the first record alone
    // would miss the unposted one here.
    appendRecord(data() + "/GLJNL.DBF", {{"VOUCHER", "JV0000002"}, {"TRNSTAT", c.unposted ? "U" : "P"}});
    // argv keeps pointers into these two strings, so they must live until SetStartupPaths returns.
    // Without -d the data folder is DAT beside the program, the same folder the argument names.
    std::string argv0 = program + "/qv", arg = "-d" + data();
    const char* argv[] = {argv0.c_str(), arg.c_str()};
    ASSERT_EQ(SetStartupPaths(c.commandLine ? 2 : 1, argv), 0);
    SetAuditMode(c.audit);
    SetSessionUser("ADMIN", c.level, 'T');
    messages.answers = c.answers;

    EXPECT_EQ(OpenCompanyData(&db), 0);
    EXPECT_EQ(OpenCompanyData(&db), 0);  // a second form: the notice is not given again
    if (c.audit && !c.shown.empty()) {
      // In audit mode every opening asks while the mark is set.
      std::vector<int> shown = messages.numbers();
      // The list is cut to the expected length because the second opening may ask again. Taking
      // the smaller size keeps resize from adding zeros when too few boxes appeared.
      shown.resize(std::min(shown.size(), c.shown.size()));
      EXPECT_EQ(shown, c.shown);
    } else {
      EXPECT_EQ(messages.numbers(), c.shown);
    }
    // In the cleared case the mark ends blank, yet both openings return 0: audit mode lets in a
    // company that would otherwise be refused with message 50.
    EXPECT_EQ(readField(data() + "/ISINFO.DBF", "ONLINE"), c.onlineAfter);
    EXPECT_EQ(code4data(&db.cb4, "GLJNL"), nullptr);
    EXPECT_EQ(error4code(&db.cb4), 0);
  }
}

TEST_F(CompanyTest, ParameterRecordKeptBetweenForms) {
  writeCompany();
  ASSERT_EQ(OpenCompanyData(&db), 0);
  DATA4* first = UseISFLD(db);
  ASSERT_NE(first, nullptr);
  // The record is filled in memory and not appended, so the text can reach the second object only
  // through the copy made by SaveIsfldRecord.
  d4blank(first);
  f4assign(d4fieldJ(first, 1), "typed");
  SaveIsfldRecord(&db);

  CQVData other;
  ASSERT_EQ(InitFormDatabase(other, this), 0);
  DATA4* second = UseISFLD(other);
  ASSERT_NE(second, nullptr);
  RestoreIsfldRecord(&other);
  // The whole record is compared, d4recWidth bytes from its start, which takes in the deletion
  // mark as well as the fields.
  EXPECT_EQ(std::memcmp(d4record(first), d4record(second), static_cast<size_t>(d4recWidth(first))), 0);
  CloseFormDatabase(other);
}

TEST_F(CompanyTest, StockClones) {
  writeCompany({{"LOC_COST", "Y"}});
  ASSERT_EQ(OpenCompanyData(&db), 0);
  OpenStockClones(&db);
  // A clone is reachable by its alias in the engine and by a member of the object. Both must lead
  // to the same DATA4, and its selected tag must be the one given as order.
  struct Clone {
    const char* alias;
    DATA4* CQVData::* member;
    const char* order;
  } clones[] = {{"STLOTX", &CQVData::STLOTX_data, "STCRD9"},
                {"STCRDX", &CQVData::STCRDX_data, "STCRD8"},
                {"STLOCX", &CQVData::STLOCX_data, "STLOC1"}};
  for (const Clone& c : clones) {
    SCOPED_TRACE(c.alias);
    DATA4* d = code4data(&db.cb4, c.alias);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(db.*c.member, d);
    ASSERT_NE(d4tagSelected(d), nullptr);
    EXPECT_STREQ(t4alias(d4tagSelected(d)), c.order);
    // pFld is read as an array of field pointers, so its first entry has to be the table's field
    // 1; a wrong field structure attached to the clone would show here.
    auto** fields = static_cast<FIELD4**>(d->pFld);
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(std::string(f4name(fields[0])), std::string(f4name(d4fieldJ(d, 1))));
  }
  DATA4* lots = db.STLOTX_data;
  // A second call has to keep the open clones; opening them again would change the pointer that
  // forms may already hold.
  OpenStockClones(&db);  // once per object
  EXPECT_EQ(db.STLOTX_data, lots);
  EXPECT_TRUE(messages.boxes.empty());
}

// The set-up screen stores the journal numbering as Y or N; a digit
// stored by a conversion is a layout of its own.
TEST_F(CompanyTest, VoucherNumberingFromYesNoOrDigit) {
  // Y becomes 1, N and blank become 0, and a digit stands for itself, so "1" and Y would choose
  // the same layout.
  const std::pair<const char*, int> cases[] = {{"Y", 1}, {"N", 0}, {"", 0}, {"0", 0}, {"3", 3}, {"9", 9}};
  writeCompany();
  for (auto [stored, layout] : cases) {
    SCOPED_TRACE(stored);
    {
      // The inner block ends the writer before the company is opened, so the fresh object reads
      // the stored value from disk.
      Writer w;
      DATA4* d = w.open(data() + "/ISINFO.DBF");
      ASSERT_EQ(d4go(d, 1), 0);
      f4assign(d4field(d, "GLRUNNING"), stored);
      ASSERT_EQ(d4write(d, 1, 0), 0);
    }
    CQVData fresh;
    ASSERT_EQ(InitFormDatabase(fresh, this), 0);
    ASSERT_EQ(OpenCompanyData(&fresh), 0);
    CloseFormDatabase(fresh);
    EXPECT_EQ(Company().voucherNumbering, layout);
  }
}

}  // namespace
