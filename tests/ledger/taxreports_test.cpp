// The monthly registers printed to text files for a small company: the
// sales register and PND.53 as the shipped templates lay them out, with
// totals equal to the month's entries summed straight from the tables less
// late and detached ones; the second run of late entries; the template a
// command names.
#include "ledger/taxreports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/company.h"
#include "report/rwtglobals.h"
#include "report/sharedcallbacks.h"
#include "support/files.h"
#include "support/printedwords.h"
#include "tax_fixture.h"

namespace qvtest {
namespace {

// Prints tax registers and certificates to a text file and compares the file with expected lines,
// whole pages or sums taken from the tables. A test appends records, sets the month in the open
// ISFLD record, and either calls a Print function with the settings from run() or runs a template
// directly on a CRwtReport. The report hook writes to g_output and the question hook notes its
// message numbers in g_asked. Both are shared by all steps of a test: the file holds the last run
// only, and g_asked must be cleared before a step whose questions are checked.
std::string g_output;
// Given to the print functions as their prepare step. It takes the path from g_output at the
// moment it is called.
void ToFile(CRwtReport* report) { report->ForceOutputFile(g_output, 0); }
std::vector<int> g_asked;
// Records the question before agreeing to it, so a test can check both that the late run was
// offered and that it was printed.
bool AnswerYes(int message) {
  g_asked.push_back(message);
  return true;
}

// Adds to the tax company the English register templates, the report paths and hooks that need no
// user.
class TaxReportTest : public TaxFixture {
 public:
  void SetUp() override {
    TaxFixture::SetUp();
    namespace fs = std::filesystem;
    // English texts are put into the THAI folder under the same names, because that is the folder
    // in which this fixture keeps its templates.
    for (const char* t : {"ISVATS.RL", "ISTXS53.RL"})
      fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + t, program + "/THAI/" + t,
                    fs::copy_options::overwrite_existing);
    SetReportPathVariables(data(), program + "/SECURE");
    g_output = data() + "/OUT.TXT";
    // g_asked is global, so numbers left by an earlier test would otherwise count as questions of
    // this one.
    g_asked.clear();
    // The English templates print as the English program runs them.
    SetSessionUser("", 9, 'E');
    global_ = GlobalReportCallbacks;
    GlobalReportCallbacks = kSharedReportCallbacks;
  }
  // Language, callbacks and paths are process-wide. They are put back before the base class takes
  // the company down.
  void TearDown() override {
    SetSessionUser("", 0, 'T');
    GlobalReportCallbacks = global_;
    SetReportPathVariables("", "");
    TaxFixture::TearDown();
  }
  // Each call returns fresh settings, so a test can replace one hook, such as askLate, without
  // affecting its other runs. The result points to db and rights_ and must not outlive the
  // fixture.
  TaxRegisterRun run(const char* name) {
    TaxRegisterRun r;
    r.db = &db;
    r.rights = rights_;
    r.templateName = name;
    r.askLate = &AnswerYes;
    r.prepare = &ToFile;
    return r;
  }
  const RwtCallback* global_ = nullptr;
  unsigned char rights_[8] = {1, 1, 1, 1, 1, 1, 1, 1};
};

// Prints March three ways: with the late entries accepted, with them declined, and through the
// scope held in the parameter record. The middle run is compared line by line, as a whole page,
// and against a sum over the table.
TEST_F(TaxReportTest, SalesRegisterOfAMonth) {
  struct E {
    const char* side;
    const char* doc;
    const char* date;
    const char* month;
    const char* late;
    const char* name;
    const char* amount;
    const char* vat;
  };
  // Only the first two rows belong in the regular March register. The others each fail on one
  // point: marked late, document number starting with an asterisk, April's period, or the purchase
  // side.
  const E entries[] = {
      {"S", "IV0001", "20260303", "20260301", "", "Siam Trading", "1000.00", "70.00"},
      {"S", "IV0002", "20260315", "20260301", "", "Chiang Mai Rice", "12345.67", "864.20"},
      {"S", "IV0003", "20260310", "20260301", "Y", "Late Shop", "500.00", "35.00"},
      {"S", "*V0004", "20260311", "20260301", "", "Detached", "200.00", "14.00"},
      {"S", "IV0005", "20260402", "20260401", "", "April Co", "300.00", "21.00"},
      {"P", "RR0001", "20260305", "20260301", "", "Supplier", "800.00", "56.00"},
  };
  for (const E& e : entries)
    appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", e.side},
                                         {"DOCNUM", e.doc},
                                         {"REFNUM", e.doc},
                                         {"VATDAT", e.date},
                                         {"DOCDAT", e.date},
                                         {"VATPRD", e.month},
                                         {"VATLATE", e.late},
                                         {"DESCRP", e.name},
                                         {"TAXID", "0105556012341"},
                                         {"AMT01", e.amount},
                                         {"VAT01", e.vat}});
  f4assign(d4field(db.ISFLD_data, "VATPRD"), "20260301");
  VatRegisterScope scope;
  scope.side = 'S';
  scope.month = "202603";
  // With AnswerYes the call prints twice, the regular register and then the late one, and the
  // second replaces the first in the file.
  ASSERT_EQ(PrintVatRegister(run("isvats.rf1, 1"), scope), 0);
  // The regular run, then the late entries on question 4613.
  EXPECT_EQ(g_asked, std::vector<int>{kMsgVatLateEntries});
  // The output file holds the last run; run the regular one again to read it.
  g_asked.clear();
  const std::string late = ReadFile(g_output);
  EXPECT_NE(late.find("Late Shop"), std::string::npos);
  EXPECT_EQ(late.find("Siam Trading"), std::string::npos);

  // The regular register alone: its lines and totals.
  TaxRegisterRun regular = run("isvats.rf1, 1");
  // Declining the late run leaves the regular register in the file. The lambda records nothing, so
  // g_asked stays empty unless AnswerYes is called after all.
  regular.askLate = [](int) { return false; };
  ASSERT_EQ(PrintVatRegister(regular, scope), 0);
  // Keeps the lines with the common tax number and the total, which drops headings and rulers. An
  // entry wrongly let in would carry the same number and show up as an extra line.
  const std::vector<std::string> out = qvtest::Lines(ReadFile(g_output));
  std::vector<std::string> body;
  for (const std::string& l : out)
    if (l.find("0105556012341") != std::string::npos || l.rfind("Total", 0) == 0) body.push_back(l);
  // Lines numbered, the buyer's branch in words.
  const std::vector<std::string> expected = {
      "    1 03/03/26 IV0001           Siam Trading                             0105556012341  Head office        "
      "      1,000.00             70.00",
      "    2 15/03/26 IV0002           Chiang Mai Rice                          0105556012341  Head office        "
      "     12,345.67            864.20",
      "Total                                                                                                      "
      "     13,345.67            934.20",
  };
  EXPECT_EQ(body, expected) << ReadFile(g_output);
  // The whole page as the shipped template lays it out.
  EXPECT_EQ(ReadFile(g_output), ReadFile(std::string(QV_SOURCE_DIR) + "/tests/ledger/expected/isvats.rf1.eng.txt"));
  EXPECT_NE(ReadFile(g_output).find("Sales Tax Report"), std::string::npos);
  EXPECT_NE(ReadFile(g_output).find("Month 03/2026"), std::string::npos) << ReadFile(g_output);

  // The totals are the month's entries summed from the table, less the late
  // and detached ones.
  double base = 0, vat = 0;
  {
    Writer w;
    DATA4* d = w.open(data() + "/ISVAT.DBF");
    // Walks the table through a separate engine and applies the rules by hand, so the expected sum
    // does not rest on the register's own selection.
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      // f4str returns a buffer that the next call reuses, so each result is examined before
      // another field is read.
      if (f4str(d4field(d, "VATTYP"))[0] != 'S' || f4str(d4field(d, "DOCNUM"))[0] == '*') continue;
      if (std::string(f4str(d4field(d, "VATPRD"))).substr(0, 6) != "202603") continue;
      if (f4str(d4field(d, "VATLATE"))[0] == 'Y') continue;
      base += f4double(d4field(d, "AMT01"));
      vat += f4double(d4field(d, "VAT01"));
    }
  }
  char totals[64];
  std::snprintf(totals, sizeof totals, "%.2f %.2f", base, vat);
  // Rounding to two decimals before comparing hides the binary error of adding doubles: 1,000.00 +
  // 12,345.67 and 70.00 + 864.20.
  EXPECT_STREQ(totals, "13345.67 934.20");
  EXPECT_TRUE(g_asked.empty());

  // As the report window's row prints it: the scope from the parameter
  // record, the late run on the answer to 4613 (OK by default).
  messages.boxes.clear();
  f4assign(d4field(db.ISFLD_data, "DEP1"), "*");
  // No prepare or late hook is passed here, so the question comes through the ordinary message
  // box, which the fixture records in messages.
  ASSERT_EQ(PrintVatRegisterFromScope(&db, rights_, nullptr, 'S', "isvats.rf1, 1", nullptr), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVatLateEntries});
}

// Prints mode 1 with the late slips declined, then mode 3, which prints them alone. The slips left
// out differ from the printed ones by the late mark, the cancel mark or the type.
TEST_F(TaxReportTest, Pnd53OfAMonth) {
  struct S {
    const char* ref;
    const char* date;
    const char* late;
    const char* cancel;
    const char* name;
    const char* amount;
    const char* rate;
    const char* tax;
  };
  // The second tax is a rounded one: 3 % of 10,309.28 is 309.2784, stored as 309.28. The register
  // has to print the stored figure and add it up as it stands.
  const S slips[] = {
      {"PS0001", "20260305", "", "", "Siam Logistics", "10000.00", "3", "300.00"},
      {"PS0002", "20260320", "", "", "Bangkok Ads", "10309.28", "3", "309.28"},
      {"PS0003", "20260321", "Y", "", "Late Payee", "1000.00", "3", "30.00"},
      {"PS0004", "20260322", "", "*", "Deleted Payee", "2000.00", "3", "60.00"},
  };
  for (const S& s : slips)
    appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", s.ref},
                                         {"TAXDAT", s.date},
                                         {"TAXPRD", "20260301"},
                                         {"LATE", s.late},
                                         {"CANCEL", s.cancel},
                                         {"PRENAM", "Co."},
                                         {"NAME", s.name},
                                         {"TAXID", "0105556012341"},
                                         {"TAXDES", "Services"},
                                         {"AMOUNT", s.amount},
                                         {"TAXRAT", s.rate},
                                         {"TAXAMT", s.tax},
                                         {"TAXTYP", "S53"},
                                         {"TAXCOND", "1"}});
  // The parameter holds six characters of year and month, while the slips store the period as a
  // full date, 20260301.
  f4assign(d4field(db.ISFLD_data, "TAXPRD"), "202603");
  // A slip of another type in the month stays out.
  appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", "PS0009"}, {"TAXDAT", "20260306"}, {"TAXPRD", "20260301"},
                                       {"NAME", "Other Type"}, {"TAXTYP", "S03"}, {"TAXID", "0105556012341"}});
  WhtRegisterScope scope;
  scope.type = "S53";
  scope.month = "202603";
  TaxRegisterRun r = run("ISTXS53.rf1");
  // Records the question like AnswerYes but declines, so the file still holds the regular register
  // when it is read below.
  r.askLate = [](int message) {
    g_asked.push_back(message);
    return false;
  };
  ASSERT_EQ(PrintWhtRegister(r, scope, 1), 0);
  EXPECT_EQ(g_asked, std::vector<int>{kMsgWhtLateSlips});
  const std::string text = ReadFile(g_output);
  EXPECT_EQ(text, ReadFile(std::string(QV_SOURCE_DIR) + "/tests/ledger/expected/istxs53.rl.eng.txt"));
  std::vector<std::string> body;
  for (const std::string& l : qvtest::Lines(text))
    if (l.find("0105556012341") != std::string::npos || l.rfind("Total", 0) == 0) body.push_back(l);
  // Two slips and the total. A late, cancelled or other-type slip has the same tax number and
  // would make this four, and stopping here keeps the indexing below within the vector.
  ASSERT_EQ(body.size(), 3u) << text;
  EXPECT_EQ(body[0].substr(0, 5), "    1");
  EXPECT_NE(body[0].find("Siam Logistics"), std::string::npos) << body[0];
  // The spaces are part of the check: a shifted column fails even when both figures are right.
  EXPECT_NE(body[0].find("10,000.00         300.00  1"), std::string::npos) << body[0];
  EXPECT_NE(body[1].find("10,309.28         309.28  1"), std::string::npos) << body[1];
  // 10,000.00 + 10,309.28 = 20,309.28 of income and 300.00 + 309.28 = 609.28 of tax.
  EXPECT_NE(body[2].find("20,309.28         609.28"), std::string::npos) << body[2];
  EXPECT_EQ(text.find("Late Payee"), std::string::npos);
  EXPECT_EQ(text.find("Deleted Payee"), std::string::npos);
  EXPECT_EQ(text.find("Other Type"), std::string::npos);

  // Mode 3: the late slips only, without a question.
  g_asked.clear();
  // The same settings are used again, so a question would still be recorded by the lambda. The
  // empty list shows that mode 3 does not ask.
  ASSERT_EQ(PrintWhtRegister(r, scope, 3), 0);
  EXPECT_TRUE(g_asked.empty());
  EXPECT_NE(ReadFile(g_output).find("Late Payee"), std::string::npos);
  EXPECT_EQ(ReadFile(g_output).find("Siam Logistics"), std::string::npos);
}

TEST_F(TaxReportTest, TheCertificateOfASlip) {
  // The address literal is split after \xA0 because a hex escape runs on as long as hex digits
  // follow, and the B of Bangkok is one.
  appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", "PS0001"},
                                       {"TAXNUM", "BK01/0007"},
                                       {"TAXDAT", "20260305"},
                                       {"PRENAM", "Co."},
                                       {"NAME", "Siam Logistics"},
                                       {"TAXID", "0105556012341"},
                                       {"ADDR", "1 Road\xA0" "Bangkok"},
                                       {"TAXDES", "Transport"},
                                       {"AMOUNT", "10309.28"},
                                       {"TAXRAT", "3"},
                                       {"TAXAMT", "309.28"},
                                       {"TAXTYP", "S53"},
                                       {"TAXCOND", "2"}});
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/ISTAX.RL2",
                             program + "/THAI/ISTAX.RL2", std::filesystem::copy_options::overwrite_existing);
  auto report = std::make_unique<CRwtReport>(&db, rights_, nullptr, WhtReportCallbacks());
  report->ForceOutputFile(g_output, 0);
  ASSERT_EQ(report->RunTemplate((program + "/THAI/ISTAX.RL2").c_str(), 0, 0), 0);
  const std::string text = ReadFile(g_output);
  // English Co is not in the slip, so finding it shows that the form also prints the company's own
  // data beside the slip's fields.
  for (const char* shown : {"WITHHOLDING TAX CERTIFICATE", "English Co", "BK01/0007", "Siam Logistics", "0105556012341",
                            "Transport", "05/03/26", "10,309.28", "309.28"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
}

// The certificate keeps its lines: the tax in words has its line to the
// page's edge and prints whole on it, in both languages, up to the longest
// amounts it holds.
TEST_F(TaxReportTest, TheCertificateWordsFillTheirLine) {
  const struct {
    const char* language;
    const char* number;
    const char* tax;  // the longest words the line holds whole
  } cases[] = {{"ENG", "BK01/0001", "23372.73"}, {"THAI", "BK01/0002", "21111120.71"}};
  // Both slips are in the table before the first form runs. The words looked for, not a filter on
  // the table, select the slip of the language being checked.
  for (const auto& c : cases)
    appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", "PS0001"}, {"TAXNUM", c.number}, {"TAXDAT", "20260305"},
                                         {"NAME", "Siam Logistics"}, {"TAXDES", "Transport"},
                                         {"AMOUNT", "999999999.99"}, {"TAXRAT", "3"}, {"TAXAMT", c.tax},
                                         {"TAXTYP", "S53"}, {"TAXCOND", "1"}});
  for (const auto& c : cases) {
    const bool thai = std::string(c.language) == "THAI";
    // The session language and the flag given to AmountInWords must agree, or the form prints the
    // tax in one language while the test looks for the other.
    SetSessionUser("", 9, thai ? 'T' : 'E');
    const std::string words = AmountInWords(std::atof(c.tax), thai);
    for (const char* form : {"ISTAX.RL", "ISTAX.RL1", "ISTAX.RL2", "ISTAX.RN", "ISTAX.RN1", "ISTAX.RN2"}) {
      SCOPED_TRACE(std::string(c.language) + "/" + form);
      const std::string path = program + "/THAI/" + form;
      CopyFormAsInstalled(std::string(QV_SOURCE_DIR) + "/resources/lang/" + c.language + "/" + form, path);
      auto report = std::make_unique<CRwtReport>(&db, rights_, nullptr, WhtReportCallbacks());
      report->ForceOutputFile(g_output, 0);
      // The file of the previous form is removed, so a run that writes nothing cannot pass on old
      // text.
      std::filesystem::remove(g_output);
      ASSERT_EQ(report->RunTemplate(path.c_str(), 0, 0), 0);
      const std::string text = ReadFile(g_output);
      // The words are searched as one unbroken string, so a wrapped or shortened amount is not
      // found.
      const size_t at = text.find(words);
      ASSERT_NE(at, std::string::npos) << words << "\n" << text;
      // When the words stand on the first line rfind gives npos, and adding 1 wraps it to 0, the
      // start of the text.
      const size_t from = text.rfind('\n', at) + 1;
      // Width is measured in printed columns, not bytes, since Thai vowel and tone marks are
      // characters of their own in code page 874 but sit above or below another letter.
      EXPECT_LE(PrintedColumns(text.substr(from, text.find('\n', at) - from)), 110) << text;
      // Nothing moves: the form's next line follows straight after.
      const std::string shipped = ReadFile(path);
      // Finds the start of the form line after the first one that ends in ~B. Adding 1 steps over
      // the newline itself.
      const size_t marker = shipped.find("\n", shipped.find("~B\n")) + 1;
      // Skips the first three characters of the form line, which are not part of the printed text.
      // The subtraction keeps the length within that same line.
      std::string following = shipped.substr(marker + 3, shipped.find('\n', marker) - marker - 3);
      // Keeps only the fixed text up to the first tilde or double blank, whichever is nearer. For
      // example, "Date  ____~C" becomes "Date". If neither occurs, both finds give npos and the
      // whole text stays.
      following = following.substr(0, std::min(following.find('~'), following.find("  ")));
      // An empty string would match at any position and make the comparison below prove nothing.
      ASSERT_FALSE(following.empty());
      // Compares from the first character after the words' line, so an extra blank or wrapped line
      // between the two fails.
      EXPECT_EQ(text.compare(text.find('\n', at) + 1, following.size(), following), 0) << following << "\n" << text;
    }
  }
}

// Starts without a form in the data folder and adds files one at a time, so each expectation
// depends on the files written above it. Only their names matter here, and the content is a mere
// "x".
TEST_F(TaxReportTest, TheTemplateACommandNames) {
  // The data folder's own form first, else the language folder's standard.
  EXPECT_EQ(std::filesystem::path(ResolveRegisterTemplate("isvats.rf1, 1", nullptr)).filename(), "ISVATS.RL");
  WriteFile(data() + "/isvats.rf1", "x");
  // The standard form is still in the language folder, so this shows that the data folder wins
  // when both exist.
  EXPECT_EQ(ResolveRegisterTemplate("isvats.rf1, 1", nullptr), data() + "/isvats.rf1");
  // '?' is the form number: asked only when a form above 1 exists.
  static int asked = 0;
  // Reads the static counter without a capture, which lets the lambda convert to a plain function
  // pointer.
  auto choose = [](int) {
    ++asked;
    return 3;
  };
  WriteFile(data() + "/isvats.rr1", "x");
  // With only form 1 present the question mark becomes 1 and choose is not called.
  EXPECT_EQ(std::filesystem::path(ResolveRegisterTemplate("isvats.rr?", choose)).filename(), "isvats.rr1");
  EXPECT_EQ(asked, 0);
  WriteFile(data() + "/isvats.rr3", "x");
  // Form 3 makes the question necessary even though there is no form 2, and the answer 3 replaces
  // the question mark.
  EXPECT_EQ(std::filesystem::path(ResolveRegisterTemplate("isvats.rr?", choose)).filename(), "isvats.rr3");
  EXPECT_EQ(asked, 1);
  // An answer of 0 chooses no form and gives an empty path, although forms 1 and 3 both exist.
  EXPECT_TRUE(ResolveRegisterTemplate("isvats.rr?", [](int) { return 0; }).empty());
}

// The report window's variants of the VAT register and the month without
// entries.
TEST_F(TaxReportTest, VatRegisterVariantsAndTheNoTransactionReport) {
  // The late entry carries a February invoice date but March's period, which lets a choice by
  // period and one by date be told apart.
  const struct {
    const char* doc;
    const char* date;
    const char* month;
    const char* late;
    const char* name;
  } entries[] = {{"IV0001", "20260303", "20260301", "", "March Shop"},
                 {"IV0003", "20260212", "20260301", "Y", "Late Shop"},
                 {"IV0005", "20260402", "20260401", "", "April Co"}};
  for (const auto& e : entries)
    appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "S"}, {"DOCNUM", e.doc}, {"REFNUM", e.doc}, {"VATDAT", e.date},
                                         {"DOCDAT", e.date}, {"VATPRD", e.month}, {"VATLATE", e.late},
                                         {"DESCRP", e.name}, {"AMT01", "100.00"}, {"VAT01", "7.00"}});
  f4assign(d4field(db.ISFLD_data, "VATPRD"), "20260301");
  VatRegisterScope scope;
  scope.side = 'S';
  scope.month = "202603";
  // The range runs from 1 February to 31 March. By invoice date it takes in 12 February and 3
  // March and leaves out 2 April.
  scope.from = "20260201";
  scope.to = "20260331";
  const struct {
    int variant;
    std::vector<const char*> shown, left;
  } cases[] = {
      {2, {"March Shop"}, {"Late Shop", "April Co"}},  // the month alone, no question
      {3, {"Late Shop"}, {"March Shop", "April Co"}},  // the late entries only
      {4, {"March Shop", "Late Shop"}, {"April Co"}},  // by the tax-invoice dates
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    g_asked.clear();
    // The question mark in the name needs no answer, since this test puts no numbered form above 1
    // in the data folder.
    ASSERT_EQ(PrintVatRegister(run("ISVATS.RF?, 1"), scope, c.variant), 0);
    // The hook from run() is AnswerYes, which records each call, so an empty list proves that
    // these variants do not offer the late entries.
    EXPECT_TRUE(g_asked.empty());
    const std::string text = ReadFile(g_output);
    // Names are checked in both directions, since a variant that printed the whole table would
    // pass the first loop alone.
    for (const char* name : c.shown) EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
    for (const char* name : c.left) EXPECT_EQ(text.find(name), std::string::npos) << name << "\n" << text;
  }
  // Variant 1 is the month with the offer of its late entries.
  g_asked.clear();
  ASSERT_EQ(PrintVatRegister(run("ISVATS.RF?, 1"), scope, 1), 0);
  EXPECT_EQ(g_asked, std::vector<int>{kMsgVatLateEntries});

  // "No Transaction": the month's heading and the one line, whatever the
  // table holds.
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/ISVATSN.RL",
                             program + "/THAI/ISVATSN.RL", std::filesystem::copy_options::overwrite_existing);
  // No scope is passed, so the month in the heading has to come from the VATPRD set in the
  // parameter record above.
  ASSERT_EQ(PrintVatNoTransaction(run("isvatsn.rf1, 1")), 0);
  const std::string empty = ReadFile(g_output);
  for (const char* shown : {"Sales Tax Report", "Month 03/2026", "*** No Transaction ***", "English Co"})
    EXPECT_NE(empty.find(shown), std::string::npos) << shown << "\n" << empty;
  EXPECT_EQ(empty.find("March Shop"), std::string::npos);
  size_t pages = 0;
  // Counts occurrences, moving on one character after each hit. The table holds three sales
  // entries, so a form that printed its line per record would give more than one.
  for (size_t at = empty.find("No Transaction"); at != std::string::npos; at = empty.find("No Transaction", at + 1)) ++pages;
  EXPECT_EQ(pages, 1u) << empty;
}

// Every register, attachment and certificate the print commands name is
// shipped in both languages and prints a slip or an entry of the fixture.
TEST_F(TaxReportTest, EveryShippedTaxTemplatePrintsInBothLanguages) {
  // The forms are run directly, without the scope that picks a type. That is why this single S53
  // slip is also expected on ISTXS01, ISTXS02 and ISTXS03.
  appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", "PS0001"}, {"TAXNUM", "BK01/0007"}, {"TAXDAT", "20260305"},
                                       {"TAXPRD", "20260301"}, {"PRENAM", "Co."}, {"NAME", "Siam Logistics"},
                                       {"TAXID", "0105556012341"}, {"ADDR", "1 Road\xA0" "Bangkok"},
                                       {"TAXDES", "Transport"}, {"AMOUNT", "10000.00"}, {"TAXRAT", "3"},
                                       {"TAXAMT", "300.00"}, {"TAXTYP", "S53"}, {"TAXCOND", "1"}});
  // The only VAT entry is a sale at 7 %, so the purchase forms have no record to show and are
  // checked for output alone.
  appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "S"}, {"RECTYP", "1"}, {"DOCNUM", "IV0001"}, {"REFNUM", "IV0001"},
                                       {"VATDAT", "20260303"}, {"DOCDAT", "20260303"}, {"VATPRD", "20260301"},
                                       {"DESCRP", "Siam Trading"}, {"TAXID", "0105556012341"},
                                       {"AMT01", "1000.00"}, {"VAT01", "70.00"}});
  f4assign(d4field(db.ISFLD_data, "VATPRD"), "20260301");
  f4assign(d4field(db.ISFLD_data, "TAXPRD"), "202603");
  // A bar before the name means that it must follow the column rule directly, so a stray blank at
  // the start of the field fails. An empty string skips the search but not the check that the form
  // printed something.
  const struct {
    const char* file;
    const char* shows;  // text of the fixture's record ("" for none)
  } templates[] = {
      {"ISTXS01.RL", "Siam Logistics"}, {"ISTXS02.RL", "Siam Logistics"}, {"ISTXS03.RL", "Siam Logistics"},
      {"ISTXS53.RL", "Siam Logistics"}, {"ISTAX2.RL", "Siam Logistics"},  {"ISTAX3.RL", "Siam Logistics"},
      {"ISTAX53.RL", "Siam Logistics"}, {"ISTAX2.RN", "|Siam Logistics"}, {"ISTAX3.RN", "|Siam Logistics"},
      {"ISTAX53.RN", "|Siam Logistics"}, {"ISTAX.RL2", "BK01/0007"},      {"ISTAX.RN2", "BK01/0007"},
      {"ISTAX.RL1", "BK01/0007"},       {"ISTAX.RN1", "BK01/0007"},       {"ISTAX.RL", "BK01/0007"},
      {"ISTAX.RN", "BK01/0007"},        {"ISVATS.RL", "Siam Trading"},    {"ISVATS0.RL", ""},
      {"ISVATSC.RL", "Siam Trading"},   {"ISVATSR.RL", ""},               {"ISVATSN.RL", ""},
      {"ISVATP.RL", ""},                {"ISVATP0.RL", ""},               {"ISVATPC.RL", ""},
      {"ISVATPR.RL", ""},               {"ISVATPN.RL", ""},
  };
  for (const char* language : {"THAI", "ENG"}) {
    SetSessionUser("", 9, std::string(language) == "ENG" ? 'E' : 'T');
    for (const auto& t : templates) {
      SCOPED_TRACE(std::string(language) + "/" + t.file);
      // The form is run from the source tree without conversion to code page 874, so the texts and
      // figures looked for in the Thai output are plain ASCII.
      const std::string shipped = std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/" + t.file;
      ASSERT_TRUE(std::filesystem::exists(shipped));
      // rfind with position 0 can match only at the start, which makes it a prefix test. The
      // prefix decides which callbacks the form needs to fill its fields.
      const bool vat = std::string(t.file).rfind("ISVAT", 0) == 0;
      auto report = std::make_unique<CRwtReport>(&db, rights_, nullptr, vat ? VatReportCallbacks() : WhtReportCallbacks());
      report->ForceOutputFile(g_output, 0);
      // Dozens of forms share one output file, so the old one is removed to keep a form that
      // prints nothing from being judged by its predecessor.
      std::filesystem::remove(g_output);
      ASSERT_EQ(report->RunTemplate(shipped.c_str(), 0, 0), 0);
      const std::string text = ReadFile(g_output);
      EXPECT_FALSE(text.empty());
      if (*t.shows != '\0') EXPECT_NE(text.find(t.shows), std::string::npos) << text;
      // An attachment's closing line shows the income and the tax whole,
      // each under its column: the line's figure and the total.
      if (std::set<std::string>{"ISTXS01.RL", "ISTAX2.RL", "ISTAX3.RL", "ISTAX53.RL"}.count(t.file))
        for (const std::string figure : {"10,000.00", "300.00"}) {
          size_t count = 0;
          for (size_t at = text.find(figure); at != std::string::npos; at = text.find(figure, at + 1)) ++count;
          // With one slip the line and the total show the same figure, hence two. The search for
          // 300.00 cannot hit inside 10,000.00, so the counts stay separate.
          EXPECT_EQ(count, 2u) << figure << "\n" << text;
        }
      // The fixture's records are in English: an English page holds no Thai.
      if (std::string(language) == "ENG") {
        // Thai letters begin at 0xA1 in code page 874, so the 0xA0 in the slip's address does not
        // count. The cast is needed because a signed char would be negative and fall below the
        // limit.
        const auto thai =
            std::find_if(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0xA1; });
        std::string line;
        if (thai != text.end()) {
          const size_t at = static_cast<size_t>(thai - text.begin());
          const size_t from = text.rfind('\n', at);
          // Cuts out the whole line around the byte. If no newline comes before it, from is npos,
          // the cut starts at 0, and from + 1 wraps to 0 so the length is right as well.
          line = text.substr(from == std::string::npos ? 0 : from + 1, text.find('\n', at) - (from + 1));
        }
        // Comparing the line with an empty string, instead of testing a flag, makes a failure
        // print the offending line.
        EXPECT_EQ(line, "");
      }
      // The certificate's condition codes as the Revenue Department numbers them.
      if (std::string(t.file).rfind("ISTAX.", 0) == 0 && std::string(language) == "ENG")
        EXPECT_NE(text.find("(2) paid by the payer every time  [ ](3) paid by the payer once"), std::string::npos) << text;
    }
  }
  // The zero-rate and credit variants leave the cash sale at 7 % out.
  for (const char* file : {"ISVATS0.RL", "ISVATSR.RL"}) {
    auto report = std::make_unique<CRwtReport>(&db, rights_, nullptr, VatReportCallbacks());
    report->ForceOutputFile(g_output, 0);
    const std::string shipped = std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + file;
    ASSERT_EQ(report->RunTemplate(shipped.c_str(), 0, 0), 0);
    // The first loop asks these two forms only for some output. Here the ordinary sale, still in
    // the table, must be absent from them.
    EXPECT_EQ(ReadFile(g_output).find("Siam Trading"), std::string::npos) << file;
  }
}

}  // namespace
}  // namespace qvtest
