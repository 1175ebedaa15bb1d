// The demonstration company's registers and reports printed as the report
// window prints them, each figure checked against the same figure summed
// here straight from the tables (and against the month's documents worked
// by hand where the company's figures are known).
#include <gtest/gtest.h>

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

#include "base/messages.h"
#include "data/company.h"
#include "data/periods.h"
#include "ledger/taxreports.h"
#include "ledger/vatreg.h"
#include "qvtables.h"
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
#include "tools/qvdemo/demo.h"

namespace {

using Record = std::map<std::string, std::string>;

long Satang(double amount) { return std::lround(amount * 100); }

// The live records of a table of the data folder, read on an engine of
// their own: trimmed texts by field name.
std::vector<Record> Records(const std::string& folder, const char* table) {
  std::vector<Record> out;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (folder + "/" + table).c_str());
  EXPECT_NE(d, nullptr) << table;
  for (int rc = d == nullptr ? -1 : d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (d4deleted(d)) continue;
    Record r;
    for (int j = 1; j <= d4numFields(d); ++j) {
      FIELD4* f = d4fieldJ(d, j);
      std::string v = f4str(f);
      while (!v.empty() && v.back() == ' ') v.pop_back();
      while (!v.empty() && v.front() == ' ') v.erase(v.begin());
      r[f4name(f)] = v;
    }
    out.push_back(r);
  }
  code4initUndo(&cb);
  return out;
}

long SatangOf(const Record& r, const char* field) {
  const auto it = r.find(field);
  return it == r.end() || it->second.empty() ? 0 : Satang(std::atof(it->second.c_str()));
}

// The amounts of a printed line ("-1,234.50"), in satang.
std::vector<long> Amounts(const std::string& line) {
  static const std::regex amount("-?[0-9][0-9,]*\\.[0-9][0-9]-?");
  std::vector<long> out;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), amount); it != std::sregex_iterator(); ++it) {
    std::string text = it->str();
    bool minus = false;
    std::string digits;
    for (char c : text)
      if (c == '-') minus = true;
      else if (c != ',') digits += c;
    const long value = Satang(std::atof(digits.c_str()));
    out.push_back(minus ? -value : value);
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

// Every box a print shows: none is expected.
class Boxes : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest& request) override {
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

// One demonstration company for the whole suite: generating it is the
// slow part, and no case writes to it.
class DemoReports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    install_ = new qvtest::Installation(true);
    ASSERT_TRUE(install_->ok());
    std::ostringstream log;
    const qvdemo::DemoResult result = qvdemo::GenerateDemoCompany(install_->program(), install_->data(), log);
    ASSERT_TRUE(result.failedStep.empty()) << log.str();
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
        TaxRegisterRun run;
        run.db = &db;
        run.rights = rights_;
        run.templateName = v.file;
        run.askLate = &NoLateRun;
        run.prepare = &ToFile;
        VatRegisterScope scope;
        scope.side = v.side;
        scope.month = month;
        // The month the report window's scope names, for the heading.
        DATA4* parameters = UseISFLD(db);
        ASSERT_NE(parameters, nullptr);
        f4assign(d4field(parameters, "VATPRD"), (month + "01").c_str());
        std::filesystem::remove(g_output);
        const int rc = PrintVatRegister(run, scope, 2);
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
  // January as the month's documents give it, worked by hand.
  const std::string january = months.begin()->first;
  const std::pair<long, long> sales = printed[{'S', january}], purchases = printed[{'P', january}];
  EXPECT_EQ(sales.first, 1568864L);
  EXPECT_EQ(sales.second, 109820L);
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

// No standard report of the catalogue shows an engine error while it prints
// over the demonstration company, in either language.
TEST_F(DemoReports, NoCatalogueReportRaisesAnEngineError) {
  int runs = 0;
  for (const ReportRow* row = ReportTableRows(); row->level >= 0; ++row) {
    if (!row->isReport() || row->templateName == nullptr || RowPrintOf(*row) != RowPrint::kTemplate) continue;
    for (const char* language : {"THAI", "ENG"}) {
      std::string err;
      qvtest::RunCatalogueReport(runner(), install_->data(), row->templateName, kWholeBooks, language,
                                 runner() + "/OUT.TXT", &err);
      EXPECT_EQ(err.find("engine: "), std::string::npos) << row->templateName << " " << language << "\n" << err;
      ++runs;
    }
  }
  EXPECT_GT(runs, 100);
}

}  // namespace
