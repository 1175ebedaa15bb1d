// The demonstration company's registers and reports printed as the report
// window prints them, each figure checked against the same figure summed
// here straight from the tables (and against the month's documents worked
// by hand where the company's figures are known).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo_company.h"
#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/writescope.h"
#include "ledger/taxreports.h"
#include "ledger/vatreg.h"
#include "qvtable_isfld.h"
#include "report/reporttable.h"
#include "report/reportwindow.h"
#include "report/rwtglobals.h"
#include "report/rwtreport.h"
#include "report/scopereport.h"
#include "report/sharedcallbacks.h"
#include "reports/catalogue_runner.h"
#include "reports/catreport.h"
#include "support/engine_fixture.h"
#include "support/files.h"
#include "support/installation.h"
#include "support/printedwords.h"
#include "support/qvdemo_company.h"
#include "tools/qvdemo/demo.h"
#include "tools/qvdemo/documents.h"
#include "qvtable_apbal.h"
#include "qvtable_apbil.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "support/modalboxes_qt.h"

namespace {

using Record = std::map<std::string, std::string>;

long Satang(double amount) { return std::lround(amount * 100); }

using qvtest::Records;

long SatangOf(const Record& r, const char* field) {
  const auto it = r.find(field);
  return it == r.end() || it->second.empty() ? 0 : Satang(std::atof(it->second.c_str()));
}

using qvtest::Amounts;
using qvtest::Lines;

// Every box a print shows: none is expected.
class Boxes : public qvtest::ModalBoxes {
 public:
  int decide(const MessageBoxRequest& request) override {
    shown.push_back(std::to_string(request.number) + ": " + request.text);
    return request.defaultButton >= 0 ? request.buttons[static_cast<size_t>(request.defaultButton)] : kButtonOk;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::vector<std::string> shown;
};

constexpr int kNothingToPrint = 9106;
std::string g_output;
void ToFile(CRwtReport* report) { report->ForceOutputFile(g_output, 0); }
bool NoLateRun(int) { return false; }

// One demonstration company for the whole suite: no case writes to it.
class DemoReports : public ::testing::Test {
 protected:
  // The demonstration company as the qvdemo program makes it, in a
  // process of its own.
  static void SetUpTestSuite() {
    install_ = new qvtest::Installation(true);
    ASSERT_TRUE(install_->ok());
    ASSERT_NO_FATAL_FAILURE(qvtest::CopyDemoCompanyInto(*install_));
    ReadyForTheRunner();
  }
  // A company of other documents, made by the steps through the program's
  // own saves in another process.
  static void MakeCompany(const std::vector<qvdemo::DemoStep>& steps) {
    install_ = new qvtest::Installation(true);
    ASSERT_TRUE(install_->ok());
    std::string log;
    ASSERT_EQ(qvtest::GenerateCompanyApart(install_->program(), install_->data(), steps, &log),
              qvdemo::DemoOutcome::kGenerated)
        << log;
    ReadyForTheRunner();
  }
  static void ReadyForTheRunner() {
    for (const char* language : {"THAI", "ENG"}) qvtest::InstallLanguage(language, runner() + "/LANG/" + language);
    // The runner reads every table of a run, the scope table too, from the
    // one folder it is given.
    std::filesystem::copy_file(install_->program() + "/ISFLD.DBF", install_->data() + "/ISFLD.DBF",
                               std::filesystem::copy_options::skip_existing);
  }
  static void TearDownTestSuite() {
    delete install_;
    install_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(install_, nullptr);
    // The messages come from the program folder's Thai texts, as the
    // program's start sets them.
    SetLanguageDir((install_->program() + "/THAI").c_str());
    ResetCompanyValues();
    ASSERT_EQ(InitDatabase(&qv.cb4), 0);
    ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    ReloadPeriodTable(&qv);
    SetReportPathVariables(install_->data(), install_->secure());
    InstallReportCatalogue();
    global_ = GlobalReportCallbacks;
    GlobalReportCallbacks = kSharedReportCallbacks;
    g_output = install_->program() + "/OUT.TXT";
    SetMessagePresenter(&boxes_);
    qvtest::reportedErrors().clear();
    error4setReporter(qvtest::collectError);
  }
  void TearDown() override {
    EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front();
    EXPECT_TRUE(qvtest::reportedErrors().empty()) << qvtest::reportedErrors().front();
    SetMessagePresenter(nullptr);
    error4setReporter(nullptr);
    SetLanguageDir(nullptr);
    ClearReportFunctions();
    SetScopeReportFactory(nullptr);
    for (ReportFamily f :
         {ReportFamily::kPayables, ReportFamily::kReceivables, ReportFamily::kFixedAssets, ReportFamily::kStock})
      RegisterReportFamilyTable(f, nullptr);
    GlobalReportCallbacks = global_;
    SetReportPathVariables("", "");
    SetSessionUser("", 0, 'T');
    CloseFormDatabase(db);
    CloseAllTables(&qv);
    code4initUndo(&qv.cb4);
    SetBuddhistEra(0);
  }

  // The catalogue report key run as the report window runs it over the
  // demonstration company; the printed text, "" when the run failed.
  std::string catalogue(const std::string& key, const std::string& scope, const char* language) {
    std::string err;
    const std::string output = runner() + "/OUT.TXT";
    std::filesystem::remove(output);
    const int rc = qvtest::RunCatalogueReport(runner(), install_->data(), key, std::string(kWholeBooks) + scope,
                                              language, output, &err);
    EXPECT_EQ(rc, 0) << key << " " << language << ": " << err;
    EXPECT_EQ(err, "") << key << " " << language;
    return rc == 0 ? qvtest::ReadFile(output) : std::string();
  }
  static std::string runner() { return install_->program() + "/RUN"; }
  // A VAT register of the side and month printed as the register window
  // prints it, into g_output; the print's result.
  int printRegister(const char* file, char side, const std::string& month) {
    TaxRegisterRun run;
    run.db = &db;
    run.rights = rights_;
    run.templateName = file;
    run.askLate = &NoLateRun;
    run.prepare = &ToFile;
    VatRegisterScope scope;
    scope.side = side;
    scope.month = month;
    // The month the report window's scope names, for the heading.
    DATA4* parameters = UseISFLD(db);
    EXPECT_NE(parameters, nullptr);
    if (parameters == nullptr) return -1;
    f4assign(d4field(parameters, "VATPRD"), (month + "01").c_str());
    std::filesystem::remove(g_output);
    return PrintVatRegister(run, scope, 2);
  }
  static constexpr const char* kWholeBooks =
      "DATE1=20250101\nDATE2=20261231\nCUSCOD1=\nCUSCOD2=ZZZZ\nSUPCOD1=\nSUPCOD2=ZZZZ\nSLMCOD2=ZZZZ\n"
      "AREACOD2=ZZZZ\nCUSTYP2=ZZ\nSTKCOD1=\nSTKCOD2=ZZZZ\nSTKGRP1=\nSTKGRP2=ZZZZ\nLOCCOD2=ZZZZ\nLINE=0\n";

  static qvtest::Installation* install_;
  CQVData db{};
  Boxes boxes_;
  const RwtCallback* global_ = nullptr;
  unsigned char rights_[8] = {1, 1, 1, 1, 1, 1, 1, 1};
};
qvtest::Installation* DemoReports::install_ = nullptr;

// Every variant of both registers, in both languages, month by month:
// the total equals the month's entries with credit notes and purchase
// returns (kind '5', stored positive) subtracted, and a credit note's line
// prints its amounts with the minus sign.
TEST_F(DemoReports, VatRegistersSubtractCreditNotesAndReturns) {
  const std::vector<Record> entries = Records(install_->data(), "ISVAT.DBF");
  const struct {
    const char* file;
    char side;
    std::function<bool(const Record&)> keeps;  // the variant's own selection
  } variants[] = {
      {"isvats.rf1, 1", 'S', [](const Record&) { return true; }},
      {"isvats0.rf1, 1", 'S', [](const Record& r) { return SatangOf(r, "VAT01") == 0; }},
      {"isvatsc.rf1, 1", 'S', [](const Record& r) { return r.at("RECTYP") == "1"; }},
      {"isvatsr.rf1, 1", 'S', [](const Record& r) { return r.at("RECTYP") != "1"; }},
      {"isvatp.rf1, 1", 'P', [](const Record&) { return true; }},
      {"isvatp0.rf1, 1", 'P', [](const Record& r) { return SatangOf(r, "VAT01") == 0; }},
      {"isvatpc.rf1, 1", 'P', [](const Record& r) { return r.at("RECTYP") == "0"; }},
      {"isvatpr.rf1, 1", 'P', [](const Record& r) { return r.at("RECTYP") != "0"; }},
  };
  std::map<std::string, int> months;
  for (const Record& e : entries) months[e.at("VATPRD").substr(0, 6)]++;
  int creditLines = 0;
  std::map<std::pair<char, std::string>, std::pair<long, long>> printed;  // the main register's totals
  for (const char language : {'T', 'E'}) {
    SetSessionUser("", 9, language);
    for (const auto& v : variants) {
      for (const auto& [month, count] : months) {
        SCOPED_TRACE(std::string(1, language) + " " + v.file + " " + month);
        // The entries the variant prints (late and detached ones aside), with
        // their signed figures, and their sums.
        std::multiset<std::pair<long, long>> expectedLines;
        long base = 0, vat = 0;
        for (const Record& e : entries) {
          if (e.at("VATTYP")[0] != v.side || e.at("VATPRD").substr(0, 6) != month || e.at("VATLATE") == "Y" ||
              e.at("DOCNUM")[0] == '*' || !v.keeps(e))
            continue;
          const int sign = e.at("RECTYP") == "5" ? -1 : 1;
          expectedLines.insert({sign * SatangOf(e, "AMT01"), sign * SatangOf(e, "VAT01")});
          base += sign * SatangOf(e, "AMT01");
          vat += sign * SatangOf(e, "VAT01");
          if (sign < 0) ++creditLines;
        }
        const size_t kept = expectedLines.size();
        const int rc = printRegister(v.file, v.side, month);
        // A month without entries of the variant has nothing to print.
        if (kept == 0 && (rc == kNothingToPrint || rc == 0)) {
          boxes_.shown.clear();
          continue;
        }
        ASSERT_EQ(rc, 0);
        const std::vector<std::string> lines = Lines(qvtest::ReadFile(g_output));
        ASSERT_FALSE(lines.empty());
        // Every entry's line with its signed figures, and the total.
        std::multiset<std::pair<long, long>> printedLines;
        std::vector<long> total;
        for (const std::string& l : lines) {
          const std::vector<long> amounts = Amounts(l);
          if (amounts.size() != 2) continue;
          if (l.find('/') != std::string::npos) printedLines.insert({amounts[0], amounts[1]});
          else total = amounts;
        }
        EXPECT_EQ(printedLines, expectedLines) << qvtest::ReadFile(g_output);
        ASSERT_EQ(total.size(), 2u) << kept;
        EXPECT_EQ(total[0], base);
        EXPECT_EQ(total[1], vat);
        if (std::string(v.file).size() == 13) printed[{v.side, month}] = {total[0], total[1]};
      }
    }
  }
  // The demonstration has a credit note and a purchase return in January.
  EXPECT_GE(creditLines, 2);
  // January, the month of the demonstration's first invoice, as its
  // documents give it, worked by hand (the invoice brought forward with VAT
  // is December's, before the year).
  std::string january;
  for (const Record& e : entries)
    if (e.at("VATTYP") == "S" && e.at("DOCNUM") == "IV0000001") january = e.at("VATPRD").substr(0, 6);
  ASSERT_FALSE(january.empty());
  const std::pair<long, long> sales = printed[{'S', january}], purchases = printed[{'P', january}];
  EXPECT_EQ(sales.first, 1468864L);
  EXPECT_EQ(sales.second, 102820L);
  EXPECT_EQ(purchases.first, 605000L);
}

// The last line of a print that follows its last rule: the closing total.
std::vector<long> ClosingTotal(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  for (size_t i = lines.size(); i-- > 0;)
    if (lines[i].find("--------") != std::string::npos && lines[i].find_first_not_of('-') == std::string::npos)
      return i + 1 < lines.size() ? Amounts(lines[i + 1]) : std::vector<long>();
  return {};
}

// What each party owed on a date, from the stored documents: the open
// amount the saves keep (credit notes negative), plus what was settled by
// a document dated after the day.
long OwedOn(const std::string& folder, bool payables, const std::string& day) {
  const std::vector<Record> docs = Records(folder, payables ? "APTRN.DBF" : "ARTRN.DBF");
  std::map<std::string, std::string> dated;
  for (const Record& d : docs) dated[d.at("DOCNUM")] = d.at("DOCDAT");
  std::map<std::string, const Record*> byNumber;
  for (const Record& d : docs) byNumber[d.at("DOCNUM")] = &d;
  long owed = 0;
  for (const Record& d : docs) {
    const std::string kind = d.at("RECTYP");
    if (d.at("DOCSTAT") == "C" || d.at("DOCDAT") > day || (kind != "3" && kind != "4" && kind != "5")) continue;
    owed += (kind == "5" ? -1 : 1) * SatangOf(d, "REMAMT");
  }
  for (const Record& l : Records(folder, payables ? "APRCPIT.DBF" : "ARRCPIT.DBF")) {
    const auto paid = byNumber.find(l.at("DOCNUM"));
    if (paid == byNumber.end() || paid->second->at("DOCDAT") > day || dated[l.at("RCPNUM")] <= day) continue;
    owed += (paid->second->at("RECTYP") == "5" ? -1 : 1) * SatangOf(l, "PAYAMT");
  }
  return owed;
}

// Balance as of a date, summary and detail, both sides, both languages:
// the closing total is what the parties owed that day. A brought-forward
// document's part paid before the books began and a note settled at once
// count as paid on their own dates.
TEST_F(DemoReports, BalanceAsOfADateEqualsWhatWasOwed) {
  for (const std::string day : {"20260131", "20260228"}) {
    for (const bool payables : {true, false}) {
      const long owed = OwedOn(install_->data(), payables, day);
      for (const char* report : {"balsum", "baldet"})
        for (const char* language : {"THAI", "ENG"}) {
          SCOPED_TRACE(day + " " + (payables ? "ap" : "ar") + report + " " + language);
          const std::string text = catalogue((payables ? "ap" : "ar") + std::string(report), "ASDATE=" + day + "\n",
                                             language);
          const std::vector<long> total = ClosingTotal(text);
          ASSERT_FALSE(total.empty()) << text;
          EXPECT_EQ(total.back(), owed) << text;
        }
    }
  }
  // The demonstration's supplier owed 4,000.00 at the end of January.
  EXPECT_EQ(OwedOn(install_->data(), true, "20260131"), 400000);
  long masters = 0;
  for (const Record& m : Records(install_->data(), "APMAS.DBF")) masters += SatangOf(m, "BALANCE");
  EXPECT_EQ(masters, 400000);
}

// The receivables summary closes with a line per customer and the grand
// total, as its payables twin does.
TEST_F(DemoReports, ReceivablesBalanceSummaryTotalsByCustomer) {
  const std::string text = catalogue("arbalsum", "ASDATE=20260131\n", "ENG");
  std::map<std::string, long> owed;
  for (const Record& d : Records(install_->data(), "ARTRN.DBF"))
    if (d.at("DOCDAT") <= "20260131" && (d.at("RECTYP") == "3" || d.at("RECTYP") == "4" || d.at("RECTYP") == "5") &&
        SatangOf(d, "REMAMT") != 0)
      owed[d.at("CUSCOD")] += (d.at("RECTYP") == "5" ? -1 : 1) * SatangOf(d, "REMAMT");
  ASSERT_FALSE(owed.empty());
  for (const auto& [customer, amount] : owed) {
    bool found = false;
    for (const std::string& l : Lines(text))
      if (l.rfind("  " + customer + " ", 0) == 0) {
        const std::vector<long> a = Amounts(l);
        ASSERT_FALSE(a.empty()) << l;
        EXPECT_EQ(a.back(), amount) << l;
        found = true;
      }
    EXPECT_TRUE(found) << customer << "\n" << text;
  }
  EXPECT_NE(text.find("  Total "), std::string::npos) << text;
}

// Purchase history by supplier and by item: every purchase line of the
// stock card, returns subtracted, whatever the document's series.
TEST_F(DemoReports, PurchaseHistoryCountsPurchasesLessReturns) {
  long purchased = 0;
  for (const Record& c : Records(install_->data(), "STCRD.DBF")) {
    if (c.at("POSOPR") == "0") purchased += SatangOf(c, "TRNVAL");
    if (c.at("POSOPR") == "7") purchased -= SatangOf(c, "TRNVAL");
  }
  EXPECT_EQ(purchased, 405000);
  for (const char* report : {"appursup", "appurstk"})
    for (const char* language : {"THAI", "ENG"}) {
      SCOPED_TRACE(std::string(report) + " " + language);
      const std::vector<long> total = ClosingTotal(catalogue(report, "", language));
      ASSERT_FALSE(total.empty());
      EXPECT_EQ(total.back(), purchased);
    }
}

// Sales by stock group with items that have no group: the groups' sales,
// cost and profit from the card, and a loss printed with its sign in the
// margin column.
TEST_F(DemoReports, SalesByStockGroupWithAnItemWithoutGroup) {
  std::map<std::string, std::string> groupOf;
  for (const Record& m : Records(install_->data(), "STMAS.DBF")) groupOf[m.at("STKCOD")] = m.at("STKGRP");
  long sales = 0, cost = 0, purchases = 0;
  std::map<std::string, std::pair<long, long>> byItem;
  bool ungrouped = false;
  for (const Record& c : Records(install_->data(), "STCRD.DBF")) {
    const std::string move = c.at("POSOPR");
    long s = 0, k = 0;
    // Sales and their cost; purchases of goods and expense items at cost,
    // returns subtracted.
    if (move == "9" || move == "<") {
      s = c.at("FREE") == "Y" ? 0 : SatangOf(c, "NETVAL");
      k = SatangOf(c, "XTRNVAL");
    } else if (move == "=") {
      s = SatangOf(c, "NETVAL");
    } else if (move == "2") {
      s = -SatangOf(c, "NETVAL");
      k = c.at("RETSTK") == "Y" ? -SatangOf(c, "XTRNVAL") : 0;
    } else if (move == "0" || move == ">") {
      purchases += SatangOf(c, "XTRNVAL");
    } else if (move == "7") {
      purchases -= SatangOf(c, "XTRNVAL");
    }
    if (s == 0 && k == 0) continue;
    sales += s;
    cost += k;
    byItem[c.at("STKCOD")].first += s;
    byItem[c.at("STKCOD")].second += k;
    if (groupOf[c.at("STKCOD")].empty()) ungrouped = true;
  }
  EXPECT_TRUE(ungrouped);
  for (const char* language : {"THAI", "ENG"}) {
    SCOPED_TRACE(language);
    const std::string text = catalogue("stsalg", "", language);
    const std::vector<long> total = ClosingTotal(text);
    ASSERT_EQ(total.size(), 5u) << text;
    EXPECT_EQ(total[1], sales);
    EXPECT_EQ(total[2], cost);
    EXPECT_EQ(total[3], sales - cost);
    // Each item's line: sales, cost, profit and the margin with its sign.
    int losses = 0;
    for (const auto& [item, sums] : byItem) {
      for (const std::string& l : Lines(text)) {
        if (l.rfind(item + " ", 0) != 0) continue;
        const std::vector<long> a = Amounts(l);
        ASSERT_EQ(a.size(), 5u) << l;
        EXPECT_EQ(a[1], sums.first) << l;
        EXPECT_EQ(a[2], sums.second) << l;
        EXPECT_EQ(a[3], sums.first - sums.second) << l;
        const double margin = sums.first == 0 ? 0 : (sums.first - sums.second) * 100.0 / sums.first;
        EXPECT_EQ(a[4], std::lround(margin * 100)) << l;
        if (a[4] < 0) ++losses;
      }
    }
    EXPECT_GE(losses, 1) << text;
    const std::vector<long> bought = ClosingTotal(catalogue("stpurg", "", language));
    ASSERT_FALSE(bought.empty());
    EXPECT_EQ(bought.back(), purchases);
  }
}

// Stock Information prints every item's costing as the costing treats it:
// first in first out for a FIFO set, the average for any other, the own
// sets of service, income and expense items among them.
TEST_F(DemoReports, StockInformationPrintsTheCostingOfEveryKindOfItem) {
  std::map<std::string, std::string> methodOfSet;
  for (const Record& a : Records(install_->data(), "ISACC.DBF"))
    if (a.at("SETTYP") == "S") methodOfSet[a.at("ACCCOD")] = a.at("METHOD");
  std::set<std::string> kinds;
  std::map<std::string, bool> fifo;
  for (const Record& m : Records(install_->data(), "STMAS.DBF")) {
    ASSERT_EQ(methodOfSet.count(m.at("ACCCOD")), 1u) << m.at("STKCOD");
    fifo[m.at("STKCOD")] = methodOfSet[m.at("ACCCOD")] == "F";
    kinds.insert(m.at("STKTYP"));
  }
  for (const char* kind : {"0", "3", "4", "5"}) EXPECT_EQ(kinds.count(kind), 1u) << kind;
  const std::string text = catalogue("STMASR02", "", "ENG");
  EXPECT_EQ(text.find("Error"), std::string::npos) << text;
  for (const auto& [item, isFifo] : fifo) {
    const std::vector<std::string> lines = Lines(text);
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.find(" " + item + " ") != std::string::npos; });
    ASSERT_NE(line, lines.end()) << item << "\n" << text;
    EXPECT_NE(line->find(isFifo ? " FIFO " : " Average "), std::string::npos) << *line;
  }
}

// Purchase System Checking marks no document of the demonstration: cash
// purchases and other expenses with tax withheld are paid at once.
TEST_F(DemoReports, PurchaseSystemCheckingMarksOnlyUnsoundDocuments) {
  const std::string text = catalogue("apcheck", "", "ENG");
  const std::regex counts("([0-9]+) documents, +([0-9]+) to look at");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, counts)) << text;
  EXPECT_GE(std::stoi(m[1]), 5) << text;
  EXPECT_EQ(m[2], "0") << text;
}

// A range whose "to" is left blank is open at that end: the documents and
// customers that carry a salesman, territory or type code print as with
// the whole range typed, in both languages.
TEST_F(DemoReports, ABlankEndOfRangeKeepsCodedDocuments) {
  bool coded = false;
  for (const Record& c : Records(install_->data(), "ARMAS.DBF"))
    coded = coded || (!c.at("SLMCOD").empty() && !c.at("AREACOD").empty() && !c.at("CUSTYP").empty());
  ASSERT_TRUE(coded);
  const char* const whole = "DOCNUM1=\nDOCNUM2=ZZZZ\nSLMCOD1=\nAREACOD1=\nCUSTYP1=\n";
  const char* const open = "SLMCOD2=\nAREACOD2=\nCUSTYP2=\n";
  for (const char* report : {"artrnivs", "arrcpslm", "stsalg"})
    for (const char* language : {"THAI", "ENG"}) {
      SCOPED_TRACE(std::string(report) + " " + language);
      const std::vector<long> typed = ClosingTotal(catalogue(report, whole, language));
      ASSERT_FALSE(typed.empty());
      EXPECT_NE(typed.back(), 0);
      EXPECT_EQ(ClosingTotal(catalogue(report, std::string(whole) + open, language)), typed);
    }
  // The customer list with every end open: every customer's balance, the
  // territories named in Thai too (beyond any "ZZZZ" typed).
  long balances = 0;
  for (const Record& c : Records(install_->data(), "ARMAS.DBF")) balances += SatangOf(c, "BALANCE");
  for (const char* language : {"THAI", "ENG"}) {
    const std::vector<long> total = ClosingTotal(catalogue("armast", std::string(whole) + open, language));
    ASSERT_FALSE(total.empty()) << language;
    EXPECT_EQ(total.back(), balances) << language;
  }
}

// No standard report of the catalogue shows an engine error while it prints
// over the demonstration company, in either language, nor stops at a name
// it cannot resolve (9112: a table it reads that neither it nor the report
// window opens; 4002: an expression that does not parse).
TEST_F(DemoReports, NoCatalogueReportRaisesAnEngineError) {
  int runs = 0;
  for (const ReportRow* row = ReportTableRows(); row->level >= 0; ++row) {
    if (!row->isReport() || row->templateName == nullptr || RowPrintOf(*row) != RowPrint::kTemplate) continue;
    for (const char* language : {"THAI", "ENG"}) {
      std::string err;
      qvtest::RunCatalogueReport(runner(), install_->data(), row->templateName, kWholeBooks, language,
                                 runner() + "/OUT.TXT", &err);
      EXPECT_EQ(err.find("engine: "), std::string::npos) << row->templateName << " " << language << "\n" << err;
      for (const char* unresolved : {"rwtrun: 9112", "rwtrun: 4002"})
        EXPECT_EQ(err.find(unresolved), std::string::npos) << row->templateName << " " << language << "\n" << err;
      ++runs;
    }
  }
  EXPECT_GT(runs, 100);
}

// --- Tax documents as the Revenue Department reads them -----------------------

// The text printed from the column where first begins on its line, and
// what the line below holds from that column (a wrapped value's rest),
// each up to the gap before the next column.
std::pair<std::string, std::string> WrappedAt(const std::vector<std::string>& lines, const std::string& first) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t at = lines[i].find(first);
    if (at == std::string::npos) continue;
    const std::string head = qvtest::UpToGap(lines[i].substr(at));
    std::string rest;
    if (i + 1 < lines.size() && lines[i + 1].size() > at && lines[i + 1][at] != ' ' &&
        (at == 0 || lines[i + 1][at - 1] == ' '))
      rest = qvtest::UpToGap(lines[i + 1].substr(at));
    // A rule under the line is no part of the value.
    if (rest.find_first_not_of("-=") == std::string::npos) rest.clear();
    return {head, rest};
  }
  return {"<none>", ""};
}

// The printed line holding what, "<none>" when no line does.
std::string LineWith(const std::vector<std::string>& lines, const std::string& what) {
  for (const std::string& l : lines)
    if (l.find(what) != std::string::npos) return l;
  return "<none>";
}

// The demonstration's packing work, withheld at 3 %, is described in words
// a reader splits as ค่าจ้าง|บรรจุ|หีบห่อ|สินค้า: a wrapped description may
// break only there.
bool BrokenBetweenWords(const std::pair<std::string, std::string>& printed, const std::string& whole) {
  if (printed.first + printed.second != whole) return false;
  if (printed.second.empty()) return true;
  for (const char* head : {QV_CP874("ค่าจ้าง"), QV_CP874("ค่าจ้างบรรจุ"), QV_CP874("ค่าจ้างบรรจุหีบห่อ")})
    if (printed.first == head) return true;
  return false;
}

TEST_F(DemoReports, WithholdingCertificateAndPnd53AttachmentAsTheRevenueFormsRead) {
  std::vector<Record> slips;
  for (const Record& s : Records(install_->data(), "ISTAX.DBF"))
    if (s.at("TAXTYP") == "S53" && s.at("CANCEL") != "*") slips.push_back(s);
  ASSERT_FALSE(slips.empty());
  const std::string payerTaxId = Trimmed(Company().taxId);
  ASSERT_EQ(payerTaxId.size(), 13u);
  ASSERT_EQ(Company().branchNumber, 0);
  // The registers come from the clerk's language folder, as after his login.
  struct LanguageBack {
    std::string folder = std::filesystem::path(MakeLanguagePath("x")).parent_path().string();
    ~LanguageBack() { SetLanguageDir(folder.c_str()); }
  } languageBack;
  for (const char* language : {"THAI", "ENG"}) {
    const bool thai = std::string(language) == "THAI";
    SetSessionUser("", 9, thai ? 'T' : 'E');
    SetLanguageDir((install_->program() + "/" + language).c_str());
    const std::string headOffice = thai ? QV_CP874("สำนักงานใหญ่") : "Head office";
    // The certificate of each slip, on the current form.
    for (const Record& s : slips) {
      SCOPED_TRACE(std::string(language) + " certificate " + s.at("REFNUM"));
      ASSERT_EQ(s.at("ORGNUM"), "0");
      ASSERT_FALSE(s.at("PRENAM").empty());
      CRwtReport report(&db, rights_, nullptr, WhtReportCallbacks());
      int rc = -1;
      const std::string text =
          qvtest::PrintOneDocument(report, install_->program() + "/" + language + "/ISTAX.RL2", install_->data(),
                                   install_->secure(), s.at("REFNUM"), g_output, &rc);
      ASSERT_EQ(rc, 0);
      const std::vector<std::string> lines = Lines(text);
      // Payer, then payee: the tax ID with the branch as the form writes it.
      const std::string payer = LineWith(lines, payerTaxId);
      EXPECT_NE(payer.find(payerTaxId + " "), std::string::npos) << text;
      EXPECT_NE(payer.find(headOffice), std::string::npos) << payer;
      const std::string payee = LineWith(lines, s.at("TAXID"));
      EXPECT_NE(payee.find(s.at("TAXID") + " "), std::string::npos) << payee;
      EXPECT_NE(payee.find(headOffice), std::string::npos) << payee;
      // The payee's name with its legal prefix, one blank between.
      EXPECT_NE(LineWith(lines, s.at("PRENAM") + " " + s.at("NAME")), "<none>") << text;
      EXPECT_TRUE(BrokenBetweenWords(WrappedAt(lines, s.at("TAXDES").substr(0, 6)), s.at("TAXDES"))) << text;
    }
    // The month's PND 53 attachment, as the register prints it and on the
    // Revenue Department's own form.
    const std::string month = slips.front().at("TAXPRD").substr(0, 6);
    for (const char* form : {"ISTXS53.RF?", "ISTAX53.RL"}) {
      SCOPED_TRACE(std::string(language) + " " + form + " " + month);
      TaxRegisterRun run;
      run.db = &db;
      run.rights = rights_;
      run.templateName = form;
      run.askLate = &NoLateRun;
      run.prepare = &ToFile;
      WhtRegisterScope scope;
      scope.type = "S53";
      scope.month = month;
      DATA4* parameters = UseISFLD(db);
      ASSERT_NE(parameters, nullptr);
      f4assign(d4field(parameters, "TAXPRD"), month.c_str());
      std::filesystem::remove(g_output);
      ASSERT_EQ(PrintWhtRegister(run, scope, 1), 0);
      const std::string text = qvtest::ReadFile(g_output);
      const std::vector<std::string> lines = Lines(text);
      // The payer's tax ID and branch in the heading.
      const std::string payer = LineWith(lines, payerTaxId);
      EXPECT_NE(payer.find(headOffice), std::string::npos) << text;
      // Headings as the form has them: tax ID and branch apart, the last
      // column the condition.
      EXPECT_EQ(text.find(QV_CP874("เลขผู้เสียภาษีสาขา")), std::string::npos) << text;
      const std::string heading = LineWith(lines, thai ? QV_CP874("สาขาที่") : "Branch");
      EXPECT_EQ(TrimmedRight(heading).substr(TrimmedRight(heading).rfind(' ') + 1),
                thai ? QV_CP874("เงื่อนไข") : "Condition")
          << text;
      for (const Record& s : slips) {
        if (s.at("TAXPRD").substr(0, 6) != month) continue;
        const std::string line = LineWith(lines, s.at("TAXID"));
        EXPECT_NE(line.find(s.at("PRENAM") + " " + s.at("NAME")), std::string::npos) << line;
        EXPECT_NE(line.find(headOffice), std::string::npos) << line;
        const auto description = WrappedAt(lines, s.at("TAXDES").substr(0, 6));
        EXPECT_TRUE(BrokenBetweenWords(description, s.at("TAXDES"))) << description.first << "|" << description.second;
      }
    }
  }
}

// Both VAT registers of every month name each party with its legal prefix
// (บริษัท, หจก., ร้าน) before its name, and the purchase register gives each
// purchase the number of its supplier's tax invoice.
TEST_F(DemoReports, VatRegistersNamePartiesWithTheirPrefixAndPurchasesTheirSuppliersInvoices) {
  const std::vector<Record> entries = Records(install_->data(), "ISVAT.DBF");
  std::set<std::string> prefixes;
  int invoices = 0;
  for (const char language : {'T', 'E'}) {
    SetSessionUser("", 9, language);
    for (const auto& [file, side] : {std::pair<const char*, char>{"isvats.rf1, 1", 'S'}, {"isvatp.rf1, 1", 'P'}}) {
      std::set<std::string> months;
      for (const Record& e : entries)
        if (e.at("VATTYP")[0] == side) months.insert(e.at("VATPRD").substr(0, 6));
      for (const std::string& month : months) {
        SCOPED_TRACE(std::string(1, language) + " " + file + " " + month);
        ASSERT_EQ(printRegister(file, side, month), 0);
        const std::string text = qvtest::ReadFile(g_output);
        for (const Record& e : entries) {
          if (e.at("VATTYP")[0] != side || e.at("VATPRD").substr(0, 6) != month || e.at("VATLATE") == "Y" ||
              e.at("PRENAM").empty())
            continue;
          EXPECT_NE(text.find(e.at("PRENAM") + " " + e.at("DESCRP")), std::string::npos)
              << e.at("DOCNUM") << "\n" << text;
          prefixes.insert(e.at("PRENAM"));
          // Cash and credit purchases and other expenses.
          if (side == 'P' && std::string("137").find(e.at("RECTYP")) != std::string::npos) {
            EXPECT_FALSE(e.at("REFNUM").empty()) << e.at("DOCNUM");
            bool printed = false;
            for (const std::string& l : Lines(text))
              printed = printed || (l.find(e.at("PRENAM") + " " + e.at("DESCRP")) != std::string::npos &&
                                    l.find(" " + e.at("REFNUM") + " ") != std::string::npos);
            EXPECT_TRUE(printed) << e.at("DOCNUM") << "\n" << text;
            ++invoices;
          }
        }
      }
    }
  }
  for (const char* prefix : {QV_CP874("บริษัท"), QV_CP874("หจก."), QV_CP874("ร้าน")}) EXPECT_EQ(prefixes.count(prefix), 1u);
  // A credit purchase, a cash purchase and an other expense, in each language.
  EXPECT_GE(invoices, 6);
}

// The withholding registers of a month hold the tax the books credited to
// the withholding payable account that month: the PND 1, PND 3 and PND 53
// registers' totals together equal the account's movement summed from the
// journal lines (every slip of the demonstration comes from a document
// that posted its tax there).
TEST_F(DemoReports, WithholdingRegistersEqualTheWithholdingPayableMovement) {
  const std::string account = Records(install_->data(), "ISINFO.DBF").front().at("ACCNUM09");
  ASSERT_FALSE(account.empty());
  std::map<std::string, bool> cancelled;
  for (const Record& h : Records(install_->data(), "GLJNL.DBF")) cancelled[h.at("VOUCHER")] = h.at("DOCSTAT") == "C";
  std::map<std::string, long> movement;  // by month, credits less debits
  for (const Record& l : Records(install_->data(), "GLJNLIT.DBF"))
    if (l.at("ACCNUM") == account && !cancelled[l.at("VOUCHER")])
      movement[l.at("VOUDAT").substr(0, 6)] += (l.at("SIDE") == "1" ? 1 : -1) * SatangOf(l, "AMOUNT");
  // The demonstration withholds on salaries, rent and an expense in January.
  std::string january;
  for (const auto& [month, amount] : movement)
    if (amount != 0 && (january.empty() || month < january)) january = month;
  ASSERT_FALSE(january.empty());
  std::set<std::string> types;
  for (const char language : {'T', 'E'}) {
    SetSessionUser("", 9, language);
    for (const auto& [month, amount] : movement) {
      long printed = 0;
      for (const char* type : {"S01", "S03", "S53"}) {
        SCOPED_TRACE(std::string(1, language) + " " + type + " " + month);
        TaxRegisterRun run;
        run.db = &db;
        run.rights = rights_;
        run.templateName = std::string("ISTX") + type + ".RF?";
        run.askLate = &NoLateRun;
        run.prepare = &ToFile;
        WhtRegisterScope scope;
        scope.type = type;
        scope.month = month;
        DATA4* parameters = UseISFLD(db);
        ASSERT_NE(parameters, nullptr);
        f4assign(d4field(parameters, "TAXPRD"), month.c_str());
        std::filesystem::remove(g_output);
        const int rc = PrintWhtRegister(run, scope, 1);
        if (rc == kNothingToPrint) continue;
        ASSERT_EQ(rc, 0);
        const std::vector<long> total = ClosingTotal(qvtest::ReadFile(g_output));
        ASSERT_EQ(total.size(), 2u) << qvtest::ReadFile(g_output);
        printed += total[1];
        if (total[1] != 0) types.insert(type);
      }
      EXPECT_EQ(printed, amount) << month;
    }
  }
  EXPECT_EQ(movement[january], 320000);
  EXPECT_EQ(types, (std::set<std::string>{"S01", "S03", "S53"}));
}

#ifdef QV_RWTRUN
// The console runner prints the withholding-tax certificate and the sales
// return form of the demonstration company as the program prints them:
// exit status 0, nothing on its error stream (engine errors included).
TEST_F(DemoReports, RwtrunPrintsTheTaxAndReturnFormsWithoutAnError) {
  for (const char* language : {"THAI", "ENG"})
    for (const char* form : {"ISTAX.RL", "ISTAX.RL2", "ISTAX53.RL", "ARRET.RL"}) {
      SCOPED_TRACE(std::string(language) + " " + form);
      const std::string lang = runner() + "/LANG/" + language;
      const std::string output = runner() + "/OUT.TXT", errors = runner() + "/ERR.TXT";
      std::filesystem::remove(output);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || dup2(err, 2) < 0) _exit(126);
        execl(QV_RWTRUN, "rwtrun", "--lang", lang.c_str(), (lang + "/" + form).c_str(), install_->data().c_str(),
              output.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << qvtest::ReadFile(errors);
      EXPECT_EQ(qvtest::ReadFile(errors), "");
      EXPECT_FALSE(qvtest::ReadFile(output).empty());
    }
}
#endif

// --- A second company --------------------------------------------------------

// A month of its own over the installation's customers, suppliers and the
// demonstration's items, saved as the windows save: a sale at a loss, a
// service without stock group, credit notes set off and refunded at once
// and one left open, a customer's and a supplier's document brought
// forward with a part settled before the books, a part-paid invoice, a
// purchase with goods sent back, a cash purchase, and a sale of the next
// month that a month's figures leave out.
bool SecondCompanySales(qvdemo::DemoContext& c) {
  CQVData* db = c.db;
  for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARBAL, &UseARTRN, &UseARRCPIT, &UseARRCPCQ, &UseARTRNRM, &UseISVAT,
                                  &UseBKTRN, &UseOESO, &UseOESOIT, &UseSTCRD, &UseSTLOC, &UseSTMAS, &UseISRUN})
    if (use(*db) == nullptr) return false;
  OpenArClones(db, true);
  OpenStockClones(db);
  using qvdemo::SaveArDocument;
  std::string credit, loss, cash, setOff, refunded, open, later;
  if (!SaveArDocument(c, {kArCreditSale, "C0002", 3, '2', ""},
                      {{"RIC-0002", "01", 10, 150.00}, {"SRV-0001", "01", 1, 500.00}}, &credit) ||
      !SaveArDocument(c, {kArCreditSale, "C0004", 4, '2', ""}, {{"OIL-0002", "01", 5, 1.00}}, &loss) ||
      !SaveArDocument(c, {kArCashSale, "C0005", 5, '1', ""}, {{"DRY-0001", "02", 15, 7.00}}, &cash) ||
      !qvdemo::SaveCreditNote(c, "C0002", 8, credit, '1', {{"RIC-0002", 3}}, &setOff) ||
      !qvdemo::SaveCreditNote(c, "C0004", 9, loss, '3', {{"OIL-0002", 2}}, &refunded) ||
      !qvdemo::SaveCreditNote(c, "C0002", 10, credit, '2', {{"RIC-0002", 1}}, &open) ||
      !SaveArDocument(c, {kArCreditSale, "C0001", 3, '2', "", ' ', true}, {{"RIC-0001", "01", 2, 220.00}}, &later))
    return false;
  const std::string lastYear = std::to_string(std::stoi(c.monthStart.substr(0, 4)) - 1) + "1120";
  if (qvdemo::SaveArBroughtForward(c, {"C0001", "IV0098001", lastYear, "0", 2500.00, 700.00}) == 0) return false;
  // Part of the loss-making sale is received in cash.
  return qvdemo::SaveReceipt(c, "C0004", 20, {{loss, 2.00}}, {{"CH", "", 0}}) != 0;
}

bool SecondCompanyPurchases(qvdemo::DemoContext& c) {
  CQVData* db = c.db;
  for (DATA4* (*use)(CQVData&) : {&UseAPMAS, &UseAPBAL, &UseAPTRN, &UseAPRCPIT, &UseAPRCPCQ, &UseISVAT, &UseBKTRN,
                                  &UseBKMAS, &UsePOPR, &UsePOPRIT, &UseAPBIL, &UseISRUN, &UseSTCRD, &UseSTLOC,
                                  &UseSTMAS})
    if (use(*db) == nullptr) return false;
  OpenApClones(db, true);
  OpenStockClones(db);
  std::string bought, returned, cash;
  if (!qvdemo::NewApDocument(c, kApCreditPurchase, "V0002", 2, "") ||
      !qvdemo::AddApTypedLine(db, kApCreditPurchase, {"SAU-0001", "01", 4, 310.00}) ||
      !qvdemo::AddApTypedLine(db, kApCreditPurchase, {"SAU-0003", "01", 10, 20.00}) ||
      !qvdemo::EndApDocument(db, kApCreditPurchase, &bought) ||
      !qvdemo::SaveReturn(c, "V0002", 6, bought, "SAU-0003", 3, &returned) ||
      !qvdemo::NewApDocument(c, kApCashPurchase, "V0004", 7, "") ||
      !qvdemo::AddApTypedLine(db, kApCashPurchase, {"DRY-0001", "02", 3, 440.00}) ||
      !qvdemo::EndApDocument(db, kApCashPurchase, &cash))
    return false;
  const std::string lastYear = std::to_string(std::stoi(c.monthStart.substr(0, 4)) - 1) + "1210";
  return qvdemo::SaveApBroughtForward(c, {"V0001", "RR0098001", lastYear, 3000.00, 1200.00}) != 0;
}

class SecondCompanyReports : public DemoReports {
 protected:
  static void SetUpTestSuite() {
    std::vector<qvdemo::DemoStep> steps;
    for (const qvdemo::DemoStep& step : qvdemo::DemoSteps())
      if (std::string(step.name) == "OpeningStock") steps.push_back(step);
    steps.push_back({"SecondCompanyPurchases", &SecondCompanyPurchases});
    steps.push_back({"SecondCompanySales", &SecondCompanySales});
    MakeCompany(steps);
  }
};

// Each report of the month printed as the report window prints it equals
// the same figure summed here from the tables, to the satang.
TEST_F(SecondCompanyReports, EveryReportEqualsTheFiguresOfTheTables) {
  const std::string folder = install_->data();
  char start[9] = {}, end[9] = {};
  ASSERT_EQ(GetPeriodDates(1, start, end), 0);
  const std::string month = std::string(start, 6), monthEnd(end, 8);

  // The registers: the month's entries, credit notes and returns
  // subtracted.
  std::map<char, std::vector<long>> vat = {{'S', {0, 0}}, {'P', {0, 0}}};
  for (const Record& e : Records(folder, "ISVAT.DBF")) {
    if (e.at("VATPRD").substr(0, 6) != month || e.at("VATLATE") == "Y" || e.at("DOCNUM")[0] == '*') continue;
    const int sign = e.at("RECTYP") == "5" ? -1 : 1;
    vat[e.at("VATTYP")[0]][0] += sign * SatangOf(e, "AMT01");
    vat[e.at("VATTYP")[0]][1] += sign * SatangOf(e, "VAT01");
  }
  // Purchases less returns, and the month's sales and their cost, from
  // the stock card.
  long purchased = 0, bought = 0, sales = 0, cost = 0;
  for (const Record& m : Records(folder, "STCRD.DBF")) {
    const std::string move = m.at("POSOPR");
    if (m.at("DOCDAT").substr(0, 6) != month) continue;
    if (move == "0") purchased += SatangOf(m, "TRNVAL");
    if (move == "7") purchased -= SatangOf(m, "TRNVAL");
    if (move == "0" || move == ">") bought += SatangOf(m, "XTRNVAL");
    if (move == "7") bought -= SatangOf(m, "XTRNVAL");
    if (move == "9" || move == "<") {
      sales += m.at("FREE") == "Y" ? 0 : SatangOf(m, "NETVAL");
      cost += SatangOf(m, "XTRNVAL");
    } else if (move == "=") {
      sales += SatangOf(m, "NETVAL");
    } else if (move == "2") {
      sales -= SatangOf(m, "NETVAL");
      cost -= m.at("RETSTK") == "Y" ? SatangOf(m, "XTRNVAL") : 0;
    }
  }
  // The credit sales' net amounts, documents with a salesman among them.
  long creditSales = 0;
  bool withSalesman = false;
  for (const Record& d : Records(folder, "ARTRN.DBF"))
    if (d.at("RECTYP") == "3" && d.at("DOCSTAT") != "C" && d.at("DOCDAT") >= start && d.at("DOCDAT") <= monthEnd) {
      creditSales += SatangOf(d, "NETAMT");
      withSalesman = withSalesman || !d.at("SLMCOD").empty();
    }
  EXPECT_TRUE(withSalesman);
  // The figures worked by hand: four cartons at 310.00 and ten bottles at
  // 20.00 less three sent back, and three sacks at 440.00 for cash.
  EXPECT_EQ(purchased, 270000);

  const std::string inMonth = "DATE1=" + std::string(start, 8) + "\nDATE2=" + monthEnd + "\n";
  // The last amounts of the print's closing total.
  auto closing = [&](const char* key, const std::string& scope, size_t count) {
    std::vector<long> total = ClosingTotal(catalogue(key, scope, "ENG"));
    if (total.size() > count) total.erase(total.begin(), total.end() - static_cast<long>(count));
    return total;
  };
  auto registerTotal = [&](const char* file, char side) {
    if (printRegister(file, side, month) != 0) return std::vector<long>();
    for (const std::string& l : Lines(qvtest::ReadFile(g_output))) {
      const std::vector<long> a = Amounts(l);
      if (a.size() == 2 && l.find('/') == std::string::npos) return a;
    }
    return std::vector<long>();
  };
  const struct {
    const char* report;
    std::function<std::vector<long>()> printed;
    std::vector<long> expected;
  } cases[] = {
      {"sales VAT register", [&] { return registerTotal("isvats.rf1, 1", 'S'); }, vat['S']},
      {"purchase VAT register", [&] { return registerTotal("isvatp.rf1, 1", 'P'); }, vat['P']},
      {"arbalsum", [&] { return closing("arbalsum", "ASDATE=" + monthEnd + "\n", 1); },
       {OwedOn(folder, false, monthEnd)}},
      {"arbaldet", [&] { return closing("arbaldet", "ASDATE=" + monthEnd + "\n", 1); },
       {OwedOn(folder, false, monthEnd)}},
      {"apbalsum", [&] { return closing("apbalsum", "ASDATE=" + monthEnd + "\n", 1); },
       {OwedOn(folder, true, monthEnd)}},
      {"apbaldet", [&] { return closing("apbaldet", "ASDATE=" + monthEnd + "\n", 1); },
       {OwedOn(folder, true, monthEnd)}},
      {"appursup", [&] { return closing("appursup", inMonth, 1); }, {purchased}},
      {"appurstk", [&] { return closing("appurstk", inMonth, 1); }, {purchased}},
      {"stsalg", [&] { return closing("stsalg", inMonth, 4); }, {sales, cost, sales - cost, 0}},
      {"stpurg", [&] { return closing("stpurg", inMonth, 1); }, {bought}},
      // The salesman's end of range left blank: every salesman's documents.
      {"artrnivs", [&] { return closing("artrnivs", inMonth + "DOCNUM1=\nDOCNUM2=ZZZZ\nSLMCOD1=\nSLMCOD2=\n", 2); },
       {creditSales, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    std::vector<long> printed = c.printed();
    // The margin and the remaining amount are not summed here.
    if (std::string(c.report) == "stsalg" && printed.size() == 4) printed[3] = 0;
    if (std::string(c.report) == "artrnivs" && printed.size() == 2) printed[1] = 0;
    EXPECT_EQ(printed, c.expected);
  }
  // The item sold at a loss prints its margin with the sign.
  bool lossShown = false;
  for (const std::string& l : Lines(catalogue("stsalg", inMonth, "ENG")))
    if (l.rfind("OIL-0002 ", 0) == 0) {
      const std::vector<long> a = Amounts(l);
      ASSERT_EQ(a.size(), 5u) << l;
      EXPECT_LT(a[3], 0) << l;
      EXPECT_LT(a[4], 0) << l;
      lossShown = true;
    }
  EXPECT_TRUE(lossShown);
  // Nothing of the company is marked for a look by the purchase check.
  const std::string check = catalogue("apcheck", "", "ENG");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(check, m, std::regex("([0-9]+) documents, +([0-9]+) to look at"))) << check;
  EXPECT_GE(std::stoi(m[1]), 3) << check;
  EXPECT_EQ(m[2], "0") << check;
}

}  // namespace
