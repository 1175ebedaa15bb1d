// The demonstration company of a fresh installation opens as the program
// opens a company, with the values the seed gives it, and with the
// transactions its generator saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "ledger/balances.h"
#include "ledger/bank.h"
#include "ledger/glstatement.h"
#include "ledger/journal.h"
#include "report/rwtdialogs.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_glrep.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "stock/itemfiles.h"
#include "stock/recalcstock.h"
#include "forms/partyfile.h"
#include "receivables/arheader.h"
#include "support/boxes.h"
#include "support/installation.h"
#include "tools/qvdemo/demo.h"

namespace {

TEST(DemoCompanyTest, OpensWithItsSettings) {
  qvtest::Installation install;
  ASSERT_TRUE(install.ok());
  ResetCompanyValues();
  CQVData db;
  ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  const CompanyValues& c = Company();
  EXPECT_GT(std::strlen(c.thaiName), 0u);
  EXPECT_TRUE(c.ledgerLink);
  EXPECT_TRUE(IsBuddhistEra());
  EXPECT_EQ(GetCompanyPriceDecimals(), 2);
  EXPECT_STREQ(c.mainLocation, "01  ");
  for (int slot = 0; slot < kJournalBookSlots; ++slot) EXPECT_EQ(std::strlen(c.journalBooks[slot]), 2u) << slot;
  EXPECT_EQ(error4code(&db.cb4), 0);
  CloseFormDatabase(db);
  SetBuddhistEra(0);
}

// The demonstration company's transactions, regenerated in a scratch
// installation by the generator the installation runs.

using Record = std::map<std::string, std::string>;

long Satang(double amount) { return std::lround(amount * 100); }

// The live records of a table of the data folder, read on an engine of
// their own: trimmed texts by field name.
std::vector<Record> Records(const qvtest::Installation& install, const char* table) {
  std::vector<Record> out;
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str());
  EXPECT_NE(d, nullptr) << table;
  for (int rc = d == nullptr ? -1 : d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (d4deleted(d)) continue;
    Record r;
    for (int j = 1; j <= d4numFields(d); ++j) {
      FIELD4* f = d4fieldJ(d, j);
      std::string v = f4type(f) == 'B' ? std::to_string(Satang(f4double(f))) : std::string(f4str(f));
      while (!v.empty() && v.back() == ' ') v.pop_back();
      r[f4name(f)] = v;
    }
    out.push_back(r);
  }
  code4initUndo(&cb);
  return out;
}

std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

qvdemo::DemoOutcome Generate(const qvtest::Installation& install) {
  std::ostringstream log;
  const qvdemo::DemoResult result = qvdemo::GenerateDemoCompany(install.program(), install.data(), log);
  EXPECT_TRUE(result.failedStep.empty()) << log.str();
  return result.outcome;
}

// The company opened as the program opens it, on the program's own objects.
class OpenedCompany {
 public:
  OpenedCompany() {
    ResetCompanyValues();
    opened_ = InitDatabase(&qv.cb4) == 0 && InitFormDatabase(db, nullptr) == 0 && OpenCompanyData(&db) == 0;
    if (opened_) ReloadPeriodTable(&qv);
  }
  ~OpenedCompany() {
    CloseFormDatabase(db);
    CloseAllTables(&qv);
    code4initUndo(&qv.cb4);
    SetBuddhistEra(0);
  }
  bool opened() const { return opened_; }
  CQVData db{};

 private:
  bool opened_ = false;
};

TEST(DemoGeneratorTest, SavesBalancedVouchersWhoseBalancesAndBanksAgreeWithTheJournal) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  ASSERT_EQ(Generate(install), qvdemo::DemoOutcome::kGenerated);

  OpenedCompany company;
  ASSERT_TRUE(company.opened());
  CQVData* db = &company.db;
  EXPECT_TRUE(Company().ledgerLink);

  // Every voucher balances to the satang, and every line belongs to one.
  const std::vector<Record> headers = Records(install, "GLJNL");
  ASSERT_GE(headers.size(), 10u);
  std::map<std::string, int> voucherOf;
  int february = 0;
  for (const Record& h : headers) {
    double debit = 0, credit = 0;
    ASSERT_EQ(SumVoucherSides(db, PadText(h.at("VOUCHER"), 12).c_str(), &debit, &credit), 0) << h.at("VOUCHER");
    EXPECT_GT(Satang(debit), 0) << h.at("VOUCHER");
    EXPECT_EQ(Satang(debit), Satang(credit)) << h.at("VOUCHER");
    // The fixed assets' depreciation vouchers cover every period; the rest
    // the month of the demonstration, but February's two sales.
    if (h.at("VOUCHER").compare(0, 2, "FA") == 0)
      EXPECT_GE(GetPeriodOfDate(h.at("VOUDAT").c_str()), 1) << h.at("VOUCHER");
    else if (GetPeriodOfDate(h.at("VOUDAT").c_str()) == 2)
      ++february;
    else
      EXPECT_EQ(GetPeriodOfDate(h.at("VOUDAT").c_str()), 1) << h.at("VOUCHER");
    voucherOf[h.at("VOUCHER")]++;
  }
  for (const auto& [number, count] : voucherOf) EXPECT_EQ(count, 1) << number;
  EXPECT_EQ(february, 2);

  // The journal summed by account and period, in satang.
  std::map<std::pair<std::string, int>, std::pair<long, long>> journal;
  for (const Record& l : Records(install, "GLJNLIT")) {
    ASSERT_TRUE(voucherOf.count(l.at("VOUCHER"))) << l.at("VOUCHER");
    auto& sums = journal[{l.at("ACCNUM"), GetPeriodOfDate(l.at("VOUDAT").c_str())}];
    (l.at("SIDE") == "0" ? sums.first : sums.second) += Satang(std::stod(l.at("AMOUNT")));
  }
  // What the program answers before any rebuild, and the stored totals
  // after the full rebuild, both equal the journal.
  auto totals = [&](bool stored) {
    std::map<std::pair<std::string, int>, std::pair<long, long>> out;
    if (stored) {
      for (const Record& r : Records(install, "GLBAL"))
        for (int n = 1; n <= kPeriodCount; ++n) {
          const long debit = std::stol(r.at("DEBIT" + std::to_string(n)));
          const long credit = std::stol(r.at("CREDIT" + std::to_string(n)));
          if (debit != 0 || credit != 0) out[{r.at("ACCNUM"), n}] = {debit, credit};
        }
      return out;
    }
    DATA4* bal = UseGLBAL(*db);
    for (int rc = d4top(bal); rc == 0 && !d4eof(bal); rc = d4skip(bal, 1))
      for (int n = 1; n <= kPeriodCount; ++n) {
        double debit = 0, credit = 0;
        GetPeriodTotals(db, n, &debit, &credit);
        std::string account = f4str(d4field(bal, "ACCNUM"));
        while (!account.empty() && account.back() == ' ') account.pop_back();
        if (Satang(debit) != 0 || Satang(credit) != 0) out[{account, n}] = {Satang(debit), Satang(credit)};
      }
    return out;
  };
  EXPECT_EQ(totals(false), journal);
  RebuildGlPeriodsFromJournal(db, nullptr, 1, kPeriodCount, 1);
  EXPECT_EQ(totals(true), journal);

  // The year opens with the beginning balances, counted once: they add up
  // to zero, no voucher repeats them, and cash at the end of period 1 is
  // its opening plus the month's movement.
  long openingSum = 0, cashOpening = 0;
  for (const Record& r : Records(install, "GLBAL")) {
    const long begly = std::stol(r.at("BEGLY"));
    openingSum += begly;
    if (r.at("ACCNUM") == "1111-00") cashOpening += begly;
  }
  EXPECT_EQ(openingSum, 0);
  EXPECT_EQ(cashOpening, 45000000);
  for (const auto& [key, sums] : journal) EXPECT_NE(key.first, "3100-00") << "the capital is an opening balance only";
  DATA4* cash = SelectGLBAL1(*db);
  ASSERT_EQ(d4seekN(cash, PadText("1111-00", 19).c_str(), 19), 0);
  const auto& month = journal[{"1111-00", 1}];
  EXPECT_EQ(Satang(GetBalanceAtPeriod(db, 1)), cashOpening + month.first - month.second);

  // Each bank account's statement over the year, of what has cleared (the
  // ledger holds cheques on hand and issued cheques on their own accounts),
  // nets to its ledger account's balance, and to the month's figures (the
  // main bank's less the supplier's cheque of 3,370.50 and with C0003's
  // cheque of 1,076.96, both cleared).
  const std::map<std::string, long> expected = {{"01", 21180500 - 337050 + 107696}, {"02", 8004110}};
  const std::vector<Record> banks = Records(install, "BKMAS");
  ASSERT_EQ(banks.size(), expected.size());
  for (const Record& bank : banks) {
    long net = 0;
    for (const StatementLine& line : CollectStatement(db, bank.at("BNKACC").c_str(), "20260101", "20271231", 'N'))
      net += Satang(line.in) - Satang(line.out);
    long ledger = 0;
    for (const auto& [key, sums] : journal)
      if (key.first == bank.at("ACCNUM")) ledger += sums.first - sums.second;
    EXPECT_EQ(net, ledger) << bank.at("BNKACC");
    EXPECT_EQ(net, expected.at(bank.at("BNKACC"))) << bank.at("BNKACC");
  }
  EXPECT_EQ(error4code(&db->cb4), 0);
}

// The four fixed assets are saved through the asset file's save: their
// period amounts as the program computes them, each period's depreciation
// voucher their sum by account set, and the beginning balances holding the
// cost and the depreciation brought forward of the assets the year begins
// with.
TEST(DemoGeneratorTest, TheFixedAssetsPostTheirDepreciationAndOpenTheYear) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  EXPECT_TRUE(Records(install, "FAMAS").empty()) << "no asset comes with the seed";
  ASSERT_EQ(Generate(install), qvdemo::DemoOutcome::kGenerated);
  OpenedCompany company;
  ASSERT_TRUE(company.opened());

  const std::vector<Record> assets = Records(install, "FAMAS");
  ASSERT_EQ(assets.size(), 4u);
  // Known amounts of both methods: the first and a middle period.
  const std::map<std::string, std::pair<long, long>> known = {{"FA-0001", {203836, 197260}},
                                                              {"FA-0002", {0, 123288}},
                                                              {"FA-0003", {1836954, 1777697}},
                                                              {"FA-0004", {0, 0}}};
  std::map<std::pair<std::string, int>, long> byAccount;  // accumulated depreciation account, period
  long openingCost[2] = {0, 0}, openingDepreciation[2] = {0, 0};
  for (const Record& a : assets) {
    SCOPED_TRACE(a.at("FASCOD"));
    ASSERT_TRUE(known.count(a.at("FASCOD")));
    EXPECT_EQ(std::lround(std::stod(a.at("DEPR1")) * 100), known.at(a.at("FASCOD")).first);
    EXPECT_EQ(std::lround(std::stod(a.at("DEPR4")) * 100), known.at(a.at("FASCOD")).second);
    const int set = a.at("ACCCOD") == "FA01" ? 0 : 1;
    for (int n = 1; n <= 24; ++n) {
      const std::string field = n <= 12 ? "DEPR" + std::to_string(n) : "DEPR" + std::to_string(n - 12) + "NY";
      byAccount[{set == 0 ? "1215-00" : "1225-00", n}] += std::lround(std::stod(a.at(field)) * 100);
    }
    if (a.at("PURDAT") < "20260101") {
      openingCost[set] += std::lround(std::stod(a.at("COSVAL")) * 100);
      openingDepreciation[set] += std::lround(std::stod(a.at("ACCMBF")) * 100);
    }
  }
  // The vouchers' credits to the accumulated depreciation by period.
  std::map<std::pair<std::string, int>, long> posted;
  std::map<std::string, long> opening;
  for (const Record& l : Records(install, "GLJNLIT")) {
    const long amount = std::lround(std::stod(l.at("AMOUNT")) * 100);
    if (l.at("VOUCHER").compare(0, 2, "FA") == 0 && l.at("SIDE") == "1")
      posted[{l.at("ACCNUM"), GetPeriodOfDate(l.at("VOUDAT").c_str())}] += amount;
  }
  for (const Record& r : Records(install, "GLBAL")) opening[r.at("ACCNUM")] += std::stol(r.at("BEGLY"));
  for (auto it = byAccount.begin(); it != byAccount.end();)
    it = it->second == 0 ? byAccount.erase(it) : std::next(it);
  EXPECT_EQ(posted, byAccount);
  EXPECT_EQ(opening["1210-00"], openingCost[0]);
  EXPECT_EQ(opening["1220-00"], openingCost[1]);
  EXPECT_EQ(opening["1215-00"], -openingDepreciation[0]);
  EXPECT_EQ(opening["1225-00"], -openingDepreciation[1]);
}

// The opening stock is typed through the item file's saves: every item's
// balance forward is in order, the FIFO item holds its two lots, the
// service items their own sets, the opening voucher the stock's value by
// inventory account, and a whole-file recalculation finds nothing to change.
TEST(DemoGeneratorTest, TheOpeningStockIsInOrderAndARecalculationChangesNothing) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  ASSERT_EQ(Generate(install), qvdemo::DemoOutcome::kGenerated);

  std::map<std::string, char> setMethod;
  std::map<std::string, std::string> inventoryAccount;
  for (const Record& s : Records(install, "ISACC"))
    if (s.at("SETTYP") == "S") {
      setMethod[s.at("ACCCOD")] = s.at("METHOD").empty() ? ' ' : s.at("METHOD")[0];
      inventoryAccount[s.at("ACCCOD")] = s.at("ACCNUM01");
    }
  std::map<std::string, long> stockValue;  // inventory account: opening value in satang
  std::map<char, int> byType;
  // Opening at the warehouse and the shop; then sold: invoices to C0001 (20
  // RIC-0001, 24 SAU-0001), C0002 (30 RIC-0002, 12 OIL-0002), C0003 (12
  // SAU-0002, 20 SAU-0003) and C0004 (6 RIC-0001, 12 OIL-0001 of its
  // order), a cash sale (30 DRY-0001, 6 OIL-0001); returned: 2 RIC-0001, 5
  // RIC-0002, 2 SAU-0003; bought in cartons of 12 or 30: 6 of SAU-0001 and
  // 5 of SAU-0002 on the order (one carton of SAU-0001 sent back), 2 of
  // DRY-0001 for cash. In February: C0003 (10 RIC-0001, 12 SAU-0001) and a
  // cash sale (20 DRY-0001, 4 OIL-0001).
  const std::map<std::string, double> onHand = {
      {"RIC-0001", 200 + 40 - 20 - 6 + 2 - 10}, {"RIC-0002", 300 + 50 - 30 + 5},
      {"SAU-0001", 240 + 48 - 24 + 6 * 12 - 12 - 12}, {"SAU-0002", 180 + 36 - 12 + 5 * 12},
      {"SAU-0003", 400 + 60 - 20 + 2},          {"OIL-0001", 120 + 24 - 6 - 12 - 4},
      {"OIL-0002", 96 + 24 - 12},               {"DRY-0001", 900 + 150 - 30 + 2 * 30 - 20},
      {"COF-0001", 40 + 60}};
  for (const Record& item : Records(install, "STMAS")) {
    SCOPED_TRACE(item.at("STKCOD"));
    const char type = item.at("STKTYP")[0];
    ++byType[type];
    if (type == '0') {
      EXPECT_GT(std::stod(item.at("OPNBAL")), 0);
      // The opening stock less the sales and returns.
      ASSERT_EQ(onHand.count(item.at("STKCOD")), 1u);
      EXPECT_NEAR(std::stod(item.at("TOTBAL")), onHand.at(item.at("STKCOD")), 1e-6);
      stockValue[inventoryAccount.at(item.at("ACCCOD"))] += std::lround(std::stod(item.at("OPNVAL")) * 100);
    } else if (type == '1' || type == '2') {
      // A product set takes a shared stock set and counts its two lines.
      EXPECT_EQ(setMethod.at(item.at("ACCCOD")), 'A');
      EXPECT_EQ(std::stoi(item.at("NUMELEM")), 2);
    } else {
      EXPECT_EQ(setMethod.at(item.at("ACCCOD")), '-') << "an item-owned set";
    }
  }
  EXPECT_EQ(byType['1'], 1);
  EXPECT_EQ(byType['2'], 1);
  EXPECT_EQ(Records(install, "STBOM").size(), 4u);
  EXPECT_EQ(Records(install, "ISSN").size(), 2u);
  EXPECT_EQ(byType['3'], 1);
  EXPECT_EQ(byType['4'], 1);
  EXPECT_EQ(byType['5'], 1);

  // Reorder seasons at the warehouse and the shop, and quantity breaks.
  std::map<std::string, int> seasons;
  for (const Record& line : Records(install, "STMIN")) ++seasons[line.at("STKCOD") + "/" + line.at("LOCCOD")];
  EXPECT_EQ(seasons, (std::map<std::string, int>{{"OIL-0001/02", 2}, {"RIC-0001/01", 3}, {"RIC-0002/01", 2}}));
  std::vector<std::string> breaks;
  for (const Record& entry : Records(install, "STPRI"))
    if (std::atof(entry.at("MINQTY").c_str()) > 0) breaks.push_back(entry.at("STKCOD") + "/" + entry.at("QU"));
  EXPECT_EQ(breaks, (std::vector<std::string>{"RIC-0001/BG", "RIC-0002/BG", "SAU-0001/CT"}));

  // The FIFO item: two lots before the year, its opening the lots' sum;
  // every other card line is of the year.
  int lots = 0;
  for (const Record& line : Records(install, "STCRD")) {
    if (line.at("DOCDAT") >= "20260101") continue;
    EXPECT_EQ(line.at("STKCOD"), "COF-0001");
    EXPECT_EQ(line.at("POSOPR"), "1");
    EXPECT_LT(GetPeriodOfDate(line.at("DOCDAT").c_str()), 1);
    ++lots;
  }
  EXPECT_EQ(lots, 2);

  // The opening voucher of the stock, the year's first.
  std::map<std::string, long> posted;
  for (const Record& l : Records(install, "GLJNLIT"))
    if (l.at("VOUDAT") == "20260101" && inventoryAccount.end() != std::find_if(inventoryAccount.begin(), inventoryAccount.end(),
                                               [&](const auto& a) { return a.second == l.at("ACCNUM"); }))
      posted[l.at("ACCNUM")] += (l.at("SIDE") == "0" ? 1 : -1) * std::lround(std::stod(l.at("AMOUNT")) * 100);
  EXPECT_EQ(posted, stockValue);

  auto stockTables = [&] {
    std::map<std::string, std::vector<Record>> out;
    for (const char* table : {"STMAS", "STLOC", "STCRD"}) {
      out[table] = Records(install, table);
      for (Record& r : out[table])
        for (const char* stamp : {"USERID", "CHGDAT", "CALCPASS"}) r.erase(stamp);
    }
    return out;
  };
  const auto before = stockTables();
  {
    OpenedCompany company;
    ASSERT_TRUE(company.opened());
    CQVData* db = &company.db;
    for (DATA4* (*use)(CQVData&) : {&UseISACC, &UseSTLOC, &UseSTCRD, &UseSTMAS}) ASSERT_NE(use(*db), nullptr);
    OpenStockClones(db);
    DATA4* items = db->STMAS_data;
    for (int rc = d4top(items); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
      EXPECT_EQ(CheckBalanceForward(db, 0), 0) << f4str(d4field(items, "STKCOD"));
    }
    // The season in force by the day of the year, the last one before the first.
    DATA4* scope = UseISFLD(*db);
    ASSERT_NE(scope, nullptr);
    if (d4recCount(scope) < 1) d4appendBlank(scope);
    d4top(scope);
    d4tagSelect(db->STLOC_data, d4tag(db->STLOC_data, "STLOC1"));
    ASSERT_EQ(d4seek(db->STLOC_data, (PadText("RIC-0001", 20) + "01  ").c_str()), 0);
    for (const auto& [date, minimum] : std::vector<std::pair<const char*, double>>{
             {"20260301", 60}, {"20261101", 120}, {"20261231", 150}, {"20260101", 60}}) {
      SCOPED_TRACE(date);
      f4assign(d4field(scope, "ASDATE"), date);
      ASSERT_STREQ(FindStockMinRecord(db), ":");
      EXPECT_EQ(f4double(d4field(db->STMIN_data, "MINQTY")), minimum);
    }
    ASSERT_EQ(RecalcAllStock(db, 0, nullptr), 0);
  }
  // A blank number is zero.
  auto same = [](const std::string& a, const std::string& b) {
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
    const bool numbers = (a.empty() || *endA == '\0') && (b.empty() || *endB == '\0');
    return numbers ? std::fabs(x - y) < 1e-9 : a == b;
  };
  const auto after = stockTables();
  for (const auto& [table, records] : before) {
    ASSERT_EQ(after.at(table).size(), records.size()) << table;
    for (size_t i = 0; i < records.size(); ++i)
      for (const auto& [field, value] : records[i]) {
        EXPECT_TRUE(same(after.at(table)[i].at(field), value))
            << table << " record " << i + 1 << " " << field << ": " << value << " became "
            << after.at(table)[i].at(field);
      }
  }
}

TEST(DemoGeneratorTest, ASecondRunChangesNothingAndEveryRunSavesTheSame) {
  qvtest::Installation first(true);
  ASSERT_TRUE(first.ok());
  ASSERT_EQ(Generate(first), qvdemo::DemoOutcome::kGenerated);
  const auto before = FolderBytes(first.data());
  EXPECT_EQ(Generate(first), qvdemo::DemoOutcome::kAlreadyHasTransactions);
  EXPECT_EQ(FolderBytes(first.data()), before);

  // A second installation generated alike holds the same records (the
  // change stamps of the bank records carry the day they were saved, those
  // of the typed vouchers' lines the minute).
  qvtest::Installation second(true);
  ASSERT_TRUE(second.ok());
  ASSERT_EQ(Generate(second), qvdemo::DemoOutcome::kGenerated);
  for (const char* table :
       {"GLJNL", "GLJNLIT", "GLBAL", "BKTRN", "ISRUN", "FAMAS", "STCRD", "STLOC", "ISACC", "STMIN", "STPRI", "ARTRN",
        "ARMAS", "ARBAL", "ARRCPIT", "ARRCPCQ", "ISVAT", "OESO", "OESOIT", "ARBIL"}) {
    std::vector<Record> a = Records(first, table), b = Records(second, table);
    for (auto* records : {&a, &b})
      for (Record& r : *records) {
        r.erase("CHGDAT");
        r.erase("CHGTIM");
      }
    EXPECT_EQ(a, b) << table;
  }
}

TEST(DemoGeneratorTest, AFailedStepKeepsNothingSoTheRunCanBeRepeated) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  // The bank step finds no series for its cash deposits; the opening
  // balances saved before it go back.
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* run = d4open(&cb, (install.data() + "/ISRUN").c_str());
  ASSERT_NE(run, nullptr);
  for (int rc = d4top(run); rc == 0 && !d4eof(run); rc = d4skip(run, 1))
    if (std::string(f4str(d4field(run, "DOCTYP"))) == "BD") d4delete(run);
  code4initUndo(&cb);

  std::ostringstream log;
  const qvdemo::DemoResult result = qvdemo::GenerateDemoCompany(install.program(), install.data(), log);
  EXPECT_EQ(result.outcome, qvdemo::DemoOutcome::kFailed);
  EXPECT_EQ(result.failedStep, "BankMonth");
  for (const char* table : {"GLJNL", "GLJNLIT", "BKTRN", "FAMAS", "STCRD"})
    EXPECT_TRUE(Records(install, table).empty()) << table;
  for (const Record& r : Records(install, "GLBAL")) EXPECT_EQ(std::stol(r.at("BEGLY")), 0) << r.at("ACCNUM");

  install.append("ISRUN", {{"DOCTYP", "BD"}, {"PREFIX", "BD"}, {"DOCNUM", "0000001"}, {"JNLTYP", "00"}});
  EXPECT_EQ(Generate(install), qvdemo::DemoOutcome::kGenerated);
}

TEST(DemoGeneratorTest, TheCommandLineRefusesWrongArgumentsAndSaysWhenItAddsNothing) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  std::ostringstream out, err;
  EXPECT_EQ(qvdemo::RunDemoCommandLine({install.program()}, out, err), 2);
  EXPECT_EQ(qvdemo::RunDemoCommandLine({install.program(), install.data()}, out, err), 0);
  out.str("");
  EXPECT_EQ(qvdemo::RunDemoCommandLine({install.program(), install.data()}, out, err), 0);
  EXPECT_NE(out.str().find("not added again"), std::string::npos) << out.str();
  EXPECT_EQ(qvdemo::RunDemoCommandLine({install.program(), install.program() + "/NONE"}, out, err), 1);

  // Without the message files the saves would write their complaint as the
  // descriptions: nothing is added.
  qvtest::Installation bare;
  ASSERT_TRUE(bare.ok());
  const auto before = FolderBytes(bare.data());
  EXPECT_EQ(qvdemo::RunDemoCommandLine({bare.program(), bare.data()}, out, err), 1);
  EXPECT_EQ(FolderBytes(bare.data()), before);
}

// The output questions of a statement run: an SDF file at a given path.
class SdfOutput : public RwtDialogs {
 public:
  bool AskOutput(int* choice) override {
    *choice = 3;
    return true;
  }
  bool AskFileType(int* sdf) override {
    *sdf = 1;
    return true;
  }
  bool AskSaveFile(std::string* p) override {
    *p = path;
    return true;
  }
  std::string path;
};

// The statement's lines as description -> amounts (SDF lines with figures).
std::map<std::string, std::vector<double>> StatementFigures(CQVData* db, const char* code, const std::string& path) {
  std::map<std::string, std::vector<double>> out;
  DATA4* rep = SelectGLREP1(*db);
  EXPECT_EQ(d4seek(rep, code), 0) << code;
  std::remove(path.c_str());
  char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  PrintGlStatement(db, rights);
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '"') continue;
    const size_t close = line.find('"', 1);
    if (close == std::string::npos || close + 1 >= line.size() || line[close + 1] != ',') continue;
    std::vector<double> values;
    std::stringstream rest(line.substr(close + 2));
    std::string cell;
    bool numbers = true;
    while (std::getline(rest, cell, ',')) {
      if (cell.empty() || cell[0] == '"') numbers = false;
      else values.push_back(std::stod(cell));
    }
    if (numbers) out[line.substr(1, close - 1)] = values;
  }
  return out;
}

TEST(DemoGeneratorTest, TheSeededStatementsBalanceAndTheTrialBalanceAgreesWithTheJournal) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  ASSERT_EQ(Generate(install), qvdemo::DemoOutcome::kGenerated);
  OpenedCompany company;
  ASSERT_TRUE(company.opened());
  CQVData* db = &company.db;
  SetSessionUser("ADMIN", 9, 'E');
  SdfOutput dialogs;
  dialogs.path = install.data() + "/statement.csv";
  SetReportDialogs(&dialogs);
  ASSERT_NE(UseISFLD(*db), nullptr);
  ISFLD_FLD* f = GetFldISFLD(*db);
  f4assign(f->dep1, "*");
  f4assignDouble(f->num1, 40);
  f4assignDouble(f->page1, 1);
  f4assignDouble(f->page2, 9999);
  f4assignDouble(f->line, 0);
  f4assign(f->prnall, "N");

  // The journal summed on its own: account -> period -> debits - credits.
  std::map<std::string, bool> counted;
  DATA4* h = UseGLJNL(*db);
  for (int rc = d4top(h); rc == 0 && !d4eof(h); rc = d4skip(h, 1))
    if (!d4deleted(h))
      counted[f4str(d4field(h, "VOUCHER"))] =
          f4str(d4field(h, "TRNSTAT"))[0] != 'U' && f4str(d4field(h, "DOCSTAT"))[0] != 'C';
  std::map<std::string, std::map<int, double>> journal;
  DATA4* it = UseGLJNLIT(*db);
  for (int rc = d4top(it); rc == 0 && !d4eof(it); rc = d4skip(it, 1)) {
    if (d4deleted(it) || !counted[f4str(d4field(it, "VOUCHER"))]) continue;
    std::string account = f4str(d4field(it, "ACCNUM"));
    account.erase(account.find_last_not_of(' ') + 1);
    const double amount = f4double(d4field(it, "AMOUNT"));
    journal[account][GetPeriodOfDate(f4str(d4field(it, "VOUDAT")))] += f4str(d4field(it, "SIDE"))[0] == '0' ? amount : -amount;
  }
  ASSERT_FALSE(journal.empty());
  // English account names are unique: a trial-balance line names its account.
  std::map<std::string, std::string> accountOfName;
  DATA4* acc = SelectGLACC1(*db);
  for (int rc = d4top(acc); rc == 0 && !d4eof(acc); rc = d4skip(acc, 1)) {
    std::string name = f4str(d4field(acc, "ACCNAM2")), number = f4str(d4field(acc, "ACCNUM"));
    name.erase(name.find_last_not_of(' ') + 1);
    number.erase(number.find_last_not_of(' ') + 1);
    if (f4str(d4field(acc, "ACCTYP"))[0] == '0') EXPECT_TRUE(accountOfName.emplace(name, number).second) << name;
  }

  for (int p = 1; p <= 12; ++p) {
    char start[9] = {}, end[9] = {};
    ASSERT_EQ(GetPeriodDates(p, start, end), 0);
    f4assignDouble(f->asperiod, p);
    f4assign(f->date1, start);
    f4assign(f->date2, end);
    auto bs = StatementFigures(db, "BS", dialogs.path);
    ASSERT_EQ(bs.count("Total assets"), 1u) << p;
    ASSERT_EQ(bs.count("Total liabilities and equity"), 1u) << p;
    EXPECT_GT(bs["Total assets"][0], 0) << p;
    EXPECT_NEAR(bs["Total assets"][0], bs["Total liabilities and equity"][0], 0.005) << p;

    auto pl = StatementFigures(db, "PL", dialogs.path);
    ASSERT_EQ(pl.count("Net profit (loss)"), 1u) << p;
    // This period, its share, the year to date, its share.
    ASSERT_EQ(pl["Total revenue"].size(), 4u);
    if (pl["Total revenue"][0] != 0) EXPECT_NEAR(pl["Total revenue"][1], 100, 0.005);
    EXPECT_NEAR(pl["Total revenue"][2] - pl["Total expenses"][2], pl["Net profit (loss)"][2], 0.005);
    EXPECT_NEAR(bs["Profit (loss) for the year"][0], pl["Net profit (loss)"][2], 0.005) << p;

    auto tb = StatementFigures(db, "TB", dialogs.path);
    ASSERT_EQ(tb.count("Total"), 1u);
    for (double v : tb["Total"]) EXPECT_NEAR(v, 0, 0.005) << p;
    for (const auto& [name, values] : tb) {
      if (name == "Total") continue;
      ASSERT_EQ(accountOfName.count(name), 1u) << name;
      const std::string& account = accountOfName[name];
      const double expected = journal.count(account) ? journal[account][p] : 0;
      EXPECT_NEAR(values[1], expected, 0.005) << account << " in period " << p;
      double toDate = 0;
      for (int k = 1; k <= p; ++k) toDate += journal.count(account) ? journal[account][k] : 0;
      EXPECT_NEAR(values[0] + toDate, values[2], 0.005) << account << " in period " << p;
    }
    if (p == 1) EXPECT_GT(tb.size(), 10u);
  }
  SetReportDialogs(nullptr);
  SetSessionUser("ADMIN", 9, 'T');
}


TEST(DemoGeneratorTest, TheOrdersAndQuotationsKeepTheirBackOrdersWithTheirLines) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  ASSERT_EQ(Generate(install), qvdemo::DemoOutcome::kGenerated);
  std::map<std::string, Record> headers;
  int quotes = 0, orders = 0;
  for (const Record& h : Records(install, "OESO")) {
    headers[h.at("SONUM")] = h;
    (h.at("RECTYP") == "5" ? quotes : orders) += 1;
  }
  EXPECT_EQ(quotes, 2);
  EXPECT_EQ(orders, 3);
  // The converted quotation and its order point at each other.
  int linked = 0;
  for (const auto& [number, h] : headers)
    if (h.at("RECTYP") == "5" && !h.at("LNKNUM").empty()) {
      ++linked;
      ASSERT_EQ(headers.count(h.at("LNKNUM")), 1u);
      EXPECT_EQ(headers.at(h.at("LNKNUM")).at("LNKNUM"), number);
    }
  EXPECT_EQ(linked, 1);
  // The back orders are the open order lines; the cancelled order has none.
  std::map<std::string, double> open;
  int cancelledLines = 0;
  for (const Record& l : Records(install, "OESOIT")) {
    if (l.at("RECTYP") != "0") continue;
    open[l.at("STKCOD")] += std::stod(l.at("TFACTOR")) * std::stod(l.at("REMQTY"));
    if (headers.at(l.at("SONUM")).at("DOCSTAT") == "M") {
      ++cancelledLines;
      EXPECT_EQ(std::stod(l.at("CANQTY")), std::stod(l.at("ORDQTY")));
    }
  }
  EXPECT_EQ(cancelledLines, 2);
  // C0004's order went to an invoice in part: six of its ten bags, all
  // twelve bottles; the invoice's lines name the order's lines.
  std::map<std::string, std::pair<double, double>> c0004;  // item: ordered, outstanding
  std::string order;
  for (const Record& l : Records(install, "OESOIT"))
    if (l.at("CUSCOD") == "C0004") {
      c0004[l.at("STKCOD")] = {std::stod(l.at("ORDQTY")), std::stod(l.at("REMQTY"))};
      order = l.at("SONUM");
    }
  EXPECT_EQ(c0004, (std::map<std::string, std::pair<double, double>>{{"OIL-0001", {12, 0}}, {"RIC-0001", {10, 4}}}));
  EXPECT_EQ(headers.at(order).at("DOCSTAT"), "N");
  std::map<std::string, double> invoiced;
  for (const Record& l : Records(install, "STCRD"))
    if (l.at("REFKEY").compare(0, order.size(), order) == 0) invoiced[l.at("STKCOD")] += std::stod(l.at("TRNQTY"));
  EXPECT_EQ(invoiced, (std::map<std::string, double>{{"OIL-0001", 12}, {"RIC-0001", 6}}));
  for (const Record& item : Records(install, "STMAS"))
    EXPECT_NEAR(std::stod(item.at("TOTRES").empty() ? "0" : item.at("TOTRES")), open[item.at("STKCOD")], 1e-6)
        << item.at("STKCOD");
}

// January's sales, figured by hand at 7 % VAT: C0001's invoice of 5,068.00
// (5,422.76) less a returned 430.00 set off against it (460.10), with a
// 150.00 delivery charged on a debit note (160.50), paid by one cheque;
// C0002 (owing 12,500.00 on an invoice brought forward from November)
// bought 5,244.00 (5,611.08), got an open
// credit of 700.00 (749.00) and paid the rest in cash; C0003's 1,016.00
// (1,087.12) less a refunded return that leaves its balance alone; C0004's
// invoice from its order, 1,920.00 less the 1,000.00 it paid down on a
// deposit (1,070.00 in cash), 920.00 (984.40), and other income that never
// touches a balance; C0005 paid cash, 510.00 with VAT included. C0003 paid
// its January invoice by a cheque of 1,076.96 that cleared on the 16th,
// less 1 % withheld on the 1,016.00 (10.16).
// February: C0003's 2,534.00 (2,711.38) still owed, and C0005's cash sale
// of 340.00 with VAT included (22.24).
TEST(DemoGeneratorTest, TheSalesAndReceiptsLeaveEachCustomerOwingWhatItsDocumentsSay) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  ASSERT_EQ(Generate(install), qvdemo::DemoOutcome::kGenerated);

  std::map<std::string, int> kinds;
  std::map<std::string, Record> documents;
  std::string codes;
  for (const Record& d : Records(install, "ARTRN")) {
    ++kinds[d.at("RECTYP")];
    const std::string month = d.at("NXTSEQ") == " -1" ? "/bf" : d.at("DOCDAT").substr(4, 2) == "02" ? "/feb" : "";
    documents[d.at("CUSCOD") + "/" + d.at("RECTYP") + "/" + d.at("SONUM").substr(0, 2) + month] = d;
    if (d.at("RECTYP") == "5") codes += d.at("DNTYP");
    EXPECT_NE(d.at("DOCSTAT"), "C") << d.at("DOCNUM");
  }
  // Deposit, cash sale, invoices (three of them brought forward), debit
  // note, credit notes, other income, receipts.
  EXPECT_EQ(kinds,
            (std::map<std::string, int>{{"0", 1}, {"1", 2}, {"3", 8}, {"4", 1}, {"5", 3}, {"7", 1}, {"9", 3}}));
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, "123");

  auto amount = [](const Record& r, const char* field) {
    const std::string& v = r.at(field);
    return v.empty() ? 0L : Satang(std::stod(v));
  };
  struct Net {
    const char* key;  // customer / kind / reference prefix
    long net;         // satang
    long open;
  };
  for (const Net& n : {Net{"C0001/3/", 542276, 0}, Net{"C0001/4/IV", 16050, 0}, Net{"C0001/5/IV", 46010, 0},
                       Net{"C0001/9/", 512316, 0}, Net{"C0002/3/", 561108, 0}, Net{"C0002/5/IV", 74900, 0},
                       Net{"C0002/9/", 486208, 0}, Net{"C0002/3//bf", 1250000, 1250000},
                       Net{"C0003/3/", 108712, 0}, Net{"C0003/5/IV", 5992, 0},
                       Net{"C0003/9/", 108712, 0}, Net{"C0004/0/", 107000, 0}, Net{"C0004/3/SO", 98440, 98440},
                       Net{"C0004/7/", 214000, 0}, Net{"C0005/1/", 51000, 0},
                       Net{"C0003/3//feb", 271138, 271138}, Net{"C0005/1//feb", 34000, 0}}) {
    SCOPED_TRACE(n.key);
    ASSERT_EQ(documents.count(n.key), 1u);
    EXPECT_EQ(amount(documents[n.key], "NETAMT"), n.net);
    if (n.key[6] != '9') EXPECT_EQ(amount(documents[n.key], "REMAMT"), n.open);
  }
  // The debit note names the invoice it amends.
  EXPECT_EQ(documents["C0001/4/IV"].at("SONUM"), documents["C0001/3/"].at("DOCNUM"));
  const std::map<std::string, long> balances = {
      {"C0001", 0}, {"C0002", 1250000}, {"C0003", 271138}, {"C0004", 98440}, {"C0005", 177000}};
  for (const Record& c : Records(install, "ARMAS"))
    EXPECT_EQ(amount(c, "BALANCE"), balances.at(c.at("CUSCOD"))) << c.at("CUSCOD");
  // What each owes is what its documents leave open: the invoices and
  // debit notes, less the credits not yet set off. Its balance record says
  // the same: what it brought forward, then each period's sales and notes
  // less what it paid.
  std::map<std::string, long> open, periods;
  for (const Record& d : Records(install, "ARTRN")) {
    if (d.at("DOCSTAT") == "C" || d.at("DNTYP") == "3") continue;
    const std::string& kind = d.at("RECTYP");
    if (kind == "3" || kind == "4") open[d.at("CUSCOD")] += amount(d, "REMAMT");
    if (kind == "5") open[d.at("CUSCOD")] -= amount(d, "REMAMT");
  }
  for (const Record& b : Records(install, "ARBAL")) {
    long sum = amount(b, "BEGBAL");
    for (int p = 1; p <= 12; ++p)
      for (const char* nextYear : {"", "NY"}) {
        auto field = [&](const char* group) { return std::string(group) + std::to_string(p) + nextYear; };
        sum += amount(b, field("IV").c_str()) + amount(b, field("DR").c_str()) - amount(b, field("SR").c_str()) -
               amount(b, field("RE").c_str());
      }
    periods[b.at("CUSCOD")] = sum;
  }
  for (const auto& [customer, balance] : balances) {
    EXPECT_EQ(open[customer], balance) << customer;
    EXPECT_EQ(periods[customer], balance) << customer;
  }

  // Every VAT document has its register entry, but the debit note of a
  // service alone: its VAT is due when paid, in the receipt's entry.
  std::map<std::string, long> vat;
  for (const Record& v : Records(install, "ISVAT")) vat[v.at("DOCNUM")] += amount(v, "VAT01");
  for (const auto& [key, d] : documents) {
    if (d.at("RECTYP") == "9" || d.at("FLGVAT") == "0") continue;
    const bool onPayment = d.at("RECTYP") == "4";
    EXPECT_EQ(d.at("SRV_VATTYP"), onPayment ? "2" : "1") << d.at("DOCNUM");
    EXPECT_EQ(vat[d.at("DOCNUM")], onPayment ? 0 : amount(d, "VATAMT")) << d.at("DOCNUM");
  }
  EXPECT_EQ(vat[documents["C0001/9/"].at("DOCNUM")], 1050);
  EXPECT_EQ(vat[documents["C0002/9/"].at("DOCNUM")], 0);
  EXPECT_EQ(amount(documents["C0003/3//feb"], "VATAMT"), 17738);
  EXPECT_EQ(amount(documents["C0005/1//feb"], "VATAMT"), 2224);
  EXPECT_EQ(amount(documents["C0004/0/"], "VATAMT"), 7000);

  // The deposit is used up by the invoice: applied 1,000.00, settled on
  // the invoice's date, one application record of the pair.
  const Record& deposit = documents["C0004/0/"];
  const Record& applying = documents["C0004/3/SO"];
  EXPECT_EQ(applying.at("ADVNUM"), deposit.at("DOCNUM"));
  EXPECT_EQ(amount(applying, "ADVAMT"), 100000);
  EXPECT_EQ(amount(deposit, "PAYAMT"), 100000);
  EXPECT_EQ(deposit.at("CMPLAPP"), "Y");
  EXPECT_EQ(deposit.at("CMPLDAT"), applying.at("DOCDAT"));
  // The receipts' lines: what each settles, and how it was paid.
  std::vector<std::string> applications, payments;
  for (const Record& r : Records(install, "ARRCPIT"))
    if (r.at("RCPNUM") == applying.at("DOCNUM") || r.at("RCPNUM") == documents["C0003/9/"].at("DOCNUM"))
      applications.push_back(r.at("RCPNUM").substr(0, 2) + " " + r.at("DOCNUM").substr(0, 2) + " " + r.at("RECTYP") +
                             " " + std::to_string(amount(r, "PAYAMT")));
  std::sort(applications.begin(), applications.end());
  EXPECT_EQ(applications, (std::vector<std::string>{"IV AI 0 100000", "RE IV 3 108712"}));
  const Record& paid = documents["C0003/9/"];
  for (const Record& r : Records(install, "ARRCPCQ"))
    if (r.at("RCPNUM") == paid.at("DOCNUM"))
      payments.push_back(r.at("CHQNUM").substr(0, 2) + " " + std::to_string(amount(r, "RCVAMT")));
  std::sort(payments.begin(), payments.end());
  EXPECT_EQ(payments, (std::vector<std::string>{"QR 107696", "TX 1016"}));
  // Everything received counts as cleared once the cheque is; the receipt
  // and its invoice are settled on the clearing day, not the receipt's.
  EXPECT_EQ(amount(paid, "CHQRCV"), 108712);
  EXPECT_EQ(amount(paid, "CHQCLR"), 108712);
  const std::string cleared = paid.at("DOCDAT").substr(0, 6) + "16";
  EXPECT_EQ(paid.at("CMPLDAT"), cleared);
  EXPECT_EQ(documents["C0003/3/"].at("CMPLDAT"), cleared);
  EXPECT_EQ(documents["C0003/3/"].at("CMPLAPP"), "Y");
}

// Every sales document with an amount (but those brought forward) has its
// journal voucher, the deposit too (saved as its lines grid saves it), and the ledger's advance
// account holds what the deposits took less what the invoices applying
// them took off, before VAT.
TEST(DemoGeneratorTest, TheAdvanceAccountHoldsWhatTheDepositsLeaveOpen) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  ASSERT_EQ(Generate(install), qvdemo::DemoOutcome::kGenerated);
  std::string advance;
  {
    OpenedCompany company;
    ASSERT_TRUE(company.opened());
    advance = Company().linkAccounts[31];  // the deposits' link account
  }
  for (const Record& r : Records(install, "ISRUN"))
    if (r.at("DOCTYP") == "AI" && !r.at("ACCNUM01").empty()) advance = r.at("ACCNUM01");
  while (!advance.empty() && advance.back() == ' ') advance.pop_back();
  ASSERT_FALSE(advance.empty());

  std::map<std::string, long> voucherLines;
  long credit = 0, debit = 0;
  for (const Record& l : Records(install, "GLJNLIT")) {
    ++voucherLines[l.at("VOUCHER")];
    if (l.at("ACCNUM") == advance) (l.at("SIDE") == "0" ? debit : credit) += Satang(std::stod(l.at("AMOUNT")));
  }
  std::map<std::string, Record> documents;
  long deposits = 0;
  for (const Record& d : Records(install, "ARTRN")) {
    documents[d.at("DOCNUM")] = d;
    // Brought-forward invoices stand in the ledger's opening balances.
    if (d.at("NETAMT").empty() || Satang(std::stod(d.at("NETAMT"))) == 0 || d.at("NXTSEQ") == " -1") continue;
    EXPECT_GT(voucherLines[d.at("DOCNUM")], 0) << d.at("DOCNUM");
    if (d.at("RECTYP") == "0") deposits += Satang(std::stod(d.at("NETVAL")));
  }
  long applied = 0;
  for (const Record& r : Records(install, "ARRCPIT")) {
    if (!documents.count(r.at("DOCNUM")) || documents.at(r.at("DOCNUM")).at("RECTYP") != "0") continue;
    const Record& applying = documents.at(r.at("RCPNUM"));
    double amount = std::stod(r.at("PAYAMT"));
    if (applying.at("FLGVAT") == "1") amount = amount * 100 / (std::stod(applying.at("VATRAT")) + 100);
    applied += Satang(amount);
  }
  EXPECT_EQ(deposits, 100000);
  EXPECT_EQ(applied, 100000);
  EXPECT_EQ(credit - debit, deposits - applied) << "credit " << credit << " debit " << debit;
}

TEST(DemoGeneratorTest, TheBroughtForwardInvoicesAndTheBillingSlipStandAsTheirFormsSaveThem) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  ASSERT_EQ(Generate(install), qvdemo::DemoOutcome::kGenerated);
  auto amount = [](const Record& r, const char* field) {
    const std::string& v = r.at(field);
    return v.empty() ? 0L : Satang(std::stod(v));
  };
  std::map<std::string, Record> bf;
  // The shop customer's (C0002's own is the sales test's).
  for (const Record& d : Records(install, "ARTRN"))
    if (d.at("NXTSEQ") == " -1" && d.at("CUSCOD") == "C0005") bf[d.at("DOCNUM")] = d;
  ASSERT_EQ(bf.size(), 2u);
  const std::vector<Record> bills = Records(install, "ARBIL");
  ASSERT_EQ(bills.size(), 1u);
  const Record& bill = bills.front();
  // Both of December, before the year: 1,000.00 less 300.00 received, and
  // 1,000.00 with 7 % VAT.
  EXPECT_EQ(amount(bf.at("IV0099001"), "REMAMT"), 70000);
  EXPECT_EQ(amount(bf.at("IV0099002"), "NETAMT"), 107000);
  for (const auto& [number, d] : bf) EXPECT_EQ(d.at("BILREF"), bill.at("BILNUM")) << number;
  EXPECT_EQ(bill.at("CUSCOD"), "C0005");
  EXPECT_EQ(amount(bill, "NETAMT"), 177000);
  EXPECT_EQ(bill.at("BILNUM").substr(0, 2), "BS");
  EXPECT_FALSE(bill.at("APPDAT").empty());
  for (const Record& b : Records(install, "ARBAL"))
    if (b.at("CUSCOD") == "C0005") {
      // Brought forward whole; nothing reaches the year's periods.
      EXPECT_EQ(amount(b, "BEGBAL"), 177000);
      EXPECT_EQ(amount(b, "IV1"), 0);
    }
}

// What the customers and suppliers bring forward is what the ledger opens
// its control accounts with: each party's balance brought forward, summed
// by the account its documents post to (a payable on the credit side),
// is the opening balance of that account.
TEST(DemoGeneratorTest, WhatThePartiesBringForwardIsTheLedgersOpeningBalance) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  ASSERT_EQ(Generate(install), qvdemo::DemoOutcome::kGenerated);
  auto satang = [](const Record& r, const char* field, bool binary) {
    const std::string& v = r.at(field);
    return v.empty() ? 0L : binary ? std::stol(v) : Satang(std::stod(v));
  };
  struct Side {
    const char* parties;
    const char* balances;
    const char* code;
    bool binary;  // the balance record's amount is a binary double
    int sign;     // a payable is owed on the credit side
  };
  std::map<std::string, long> broughtForward;  // by control account
  for (const Side& s : {Side{"ARMAS", "ARBAL", "CUSCOD", false, 1}, Side{"APMAS", "APBAL", "SUPCOD", true, -1}}) {
    std::map<std::string, std::string> account;
    for (const Record& p : Records(install, s.parties)) account[p.at(s.code)] = p.at("ACCNUM");
    for (const Record& b : Records(install, s.balances)) {
      ASSERT_TRUE(account.count(b.at(s.code))) << b.at(s.code);
      broughtForward[account[b.at(s.code)]] += s.sign * satang(b, "BEGBAL", s.binary);
    }
  }
  // C0002's 12,500.00 and C0005's 700.00 and 1,070.00; the rice mill's 4,000.00.
  EXPECT_EQ(broughtForward, (std::map<std::string, long>{{"1121-00", 1427000}, {"2110-00", -400000}}));
  OpenedCompany company;
  ASSERT_TRUE(company.opened());
  for (const auto& [account, amount] : broughtForward) {
    DATA4* balances = SelectGLBAL1(company.db);
    ASSERT_NE(balances, nullptr);
    ASSERT_EQ(d4seekN(balances, PadText(account, 19).c_str(), 19), 0) << account;
    EXPECT_EQ(Satang(GetOpeningBalance(&company.db)), amount) << account;
  }
}

// The ledger's control accounts agree with the subledgers they stand for:
// the receivable with what the customers owe, and the output VAT, month by
// month, with the sales VAT register. The VAT of the invoices brought
// forward from December is the account's opening balance; each later month
// is the account's movement in its period. Every figure is summed here from
// the tables: the journal's lines, the customers' balances and the
// register's entries.
TEST(DemoGeneratorTest, TheLedgersReceivableAndOutputVatAreTheCustomersBalancesAndTheSalesRegister) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  ASSERT_EQ(Generate(install), qvdemo::DemoOutcome::kGenerated);
  OpenedCompany company;  // the company's periods
  ASSERT_TRUE(company.opened());
  auto satang = [](const Record& r, const char* field) {
    const std::string& v = r.at(field);
    return v.empty() ? 0L : Satang(std::stod(v));
  };
  // The ledger by account and period, debits less credits; period 0 holds
  // the opening balances (already in satang).
  std::map<std::string, std::map<int, long>> ledger;
  for (const Record& r : Records(install, "GLBAL")) ledger[r.at("ACCNUM")][0] += std::stol(r.at("BEGLY"));
  for (const Record& l : Records(install, "GLJNLIT")) {
    const int period = GetPeriodOfDate(l.at("VOUDAT").c_str());
    ASSERT_GE(period, 1) << l.at("VOUCHER");
    ledger[l.at("ACCNUM")][period] += (l.at("SIDE") == "0" ? 1 : -1) * satang(l, "AMOUNT");
  }
  auto balance = [&](const std::string& account) {
    long sum = 0;
    for (const auto& [period, amount] : ledger[account]) sum += amount;
    return sum;
  };

  // What the customers owe, by the account their documents post to.
  std::map<std::string, long> owed;
  for (const Record& c : Records(install, "ARMAS")) owed[c.at("ACCNUM")] += satang(c, "BALANCE");
  ASSERT_TRUE(owed.count("1121-00"));
  for (const auto& [account, amount] : owed) EXPECT_EQ(balance(account), amount) << account;

  // The sales register's tax by the month it is reported in (0: before the
  // year), cancelled documents left out and credit notes and returns taken
  // off; the output VAT account's credits less debits over the same periods.
  std::map<int, long> reported, posted;
  for (const Record& v : Records(install, "ISVAT"))
    if (v.at("VATTYP") == "S" && v.at("DOCSTAT") != "C")
      reported[std::max(0, GetPeriodOfDate(v.at("VATPRD").c_str()))] +=
          (v.at("RECTYP") == "5" ? -1 : 1) * satang(v, "VAT01");
  for (const auto& [period, amount] : ledger["2130-00"]) posted[period] = -amount;
  std::erase_if(reported, [](const auto& e) { return e.second == 0; });
  std::erase_if(posted, [](const auto& e) { return e.second == 0; });
  EXPECT_EQ(posted, reported);
  // December's 70.00 opens the year; January has its own sales.
  EXPECT_EQ(reported[0], 7000);
  EXPECT_GT(reported[1], 0);
}

// January's purchasing, worked out by hand: the fish-sauce order of
// 10 cartons at 300.00 and 5 at 330.00 (4,650.00, VAT 325.50, net
// 4,975.50), approved; 6 and 5 cartons received on a credit purchase
// (3,450.00 + 241.50 = 3,691.50); one carton of the first sent back
// (300.00 + 21.00 = 321.00, settled against the purchase, whose remaining
// 3,370.50 a "QP" cheque pays and clears); 2 cartons of tea bought for
// cash at the shop (900.00 + 63.00); packing work of 2,000.00 + 140.00 paid
// at once less 3 % withheld (60.00 on a PND 53 slip, 2,080.00 paid); the
// rice mill's December invoice of 5,000.00 with 1,000.00 paid then, on a
// billing slip.
// Every document the generator saves names a party its window takes: a
// VAT document's customer or supplier has the tax ID the company asks for
// (the walk-in customer of the cash sales has none; the company takes VAT
// documents without one). The checks are the windows' own, on the company
// as the program opens it; none shows a box.
TEST(DemoGeneratorTest, EveryDocumentNamesAPartyItsWindowTakes) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  ASSERT_EQ(Generate(install), qvdemo::DemoOutcome::kGenerated);
  const std::vector<Record> customers = Records(install, "ARMAS"), suppliers = Records(install, "APMAS");
  const auto taxIdOf = [](const std::vector<Record>& parties, const char* field, const std::string& code) {
    for (const Record& p : parties)
      if (p.at(field) == code) return p.at("TAXID");
    return std::string("<none>");
  };
  const std::vector<Record> sales = Records(install, "ARTRN"), purchases = Records(install, "APTRN");
  OpenedCompany company;
  ASSERT_TRUE(company.opened());
  qvtest::ScriptedBoxes boxes;
  SetMessagePresenter(&boxes);
  int walkIn = 0;
  for (const Record& d : sales) {
    if (d.at("NXTSEQ") == " -1") continue;  // brought forward, not typed in a window
    const std::string id = taxIdOf(customers, "CUSCOD", d.at("CUSCOD"));
    if (d.at("CUSCOD") == "C0005" && d.at("FLGVAT") > "0") ++walkIn;
    EXPECT_EQ(CheckDocumentCustomerTaxId(d.at("CUSCOD").c_str(), id.c_str(), d.at("FLGVAT")[0], d.at("DOCDAT").c_str()),
              1)
        << d.at("DOCNUM") << " " << d.at("CUSCOD");
  }
  for (const Record& d : purchases) {
    if (d.at("NXTSEQ") == " -1") continue;
    const std::string id = taxIdOf(suppliers, "SUPCOD", d.at("SUPCOD"));
    EXPECT_EQ(CheckDocumentPartyTaxId(d.at("SUPCOD").c_str(), id.c_str(), d.at("FLGVAT")[0], d.at("DOCDAT").c_str()), 1)
        << d.at("DOCNUM") << " " << d.at("SUPCOD");
  }
  SetMessagePresenter(nullptr);
  EXPECT_EQ(walkIn, 2) << "the walk-in customer's cash sales with VAT";
  EXPECT_TRUE(boxes.numbers.empty()) << ::testing::PrintToString(boxes.numbers);
}

TEST(DemoGeneratorTest, ThePurchasingStandsAsItsFormsSaveIt) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  ASSERT_EQ(Generate(install), qvdemo::DemoOutcome::kGenerated);
  auto amount = [](const Record& r, const char* field) {
    const std::string& v = r.at(field);
    return v.empty() ? 0L : Satang(std::stod(v));
  };
  const std::vector<Record> orders = Records(install, "POPR");
  ASSERT_EQ(orders.size(), 1u);
  const Record& order = orders.front();
  EXPECT_EQ(order.at("SUPCOD"), "V0002");
  EXPECT_EQ(amount(order, "AMOUNT"), 465000);
  EXPECT_EQ(amount(order, "VATAMT"), 32550);
  EXPECT_EQ(amount(order, "NETAMT"), 497550);
  EXPECT_FALSE(order.at("APPROVE").empty());
  EXPECT_EQ(order.at("DOCSTAT"), "N") << "four cartons are still to come";
  std::map<std::string, std::pair<double, double>> lines;  // ordered, outstanding
  for (const Record& l : Records(install, "POPRIT"))
    lines[l.at("STKCOD")] = {std::stod(l.at("ORDQTY")), std::stod(l.at("REMQTY"))};
  EXPECT_EQ(lines, (std::map<std::string, std::pair<double, double>>{{"SAU-0001", {10, 4}}, {"SAU-0002", {5, 0}}}));
  for (const Record& item : Records(install, "STMAS")) {
    const double onOrder = item.at("TOTREO").empty() ? 0 : std::stod(item.at("TOTREO"));
    EXPECT_DOUBLE_EQ(onOrder, item.at("STKCOD") == "SAU-0001" ? 4 * 12 : 0) << item.at("STKCOD");
  }

  std::map<std::string, Record> documents;  // by number's prefix
  for (const Record& d : Records(install, "APTRN"))
    documents[d.at("DOCNUM").substr(0, 2) + (d.at("NXTSEQ") == " -1" ? "bf" : "")] = d;
  ASSERT_EQ(documents.size(), 6u)
      << "a credit and a cash purchase, a return, an other expense, a payment, an invoice brought forward";
  const Record& credit = documents.at("RR");
  EXPECT_EQ(credit.at("PONUM"), order.at("PONUM"));
  EXPECT_EQ(amount(credit, "NETAMT"), 369150);
  EXPECT_EQ(amount(credit, "PAYAMT"), 369150) << "the return's 321.00 and the cheque's 3,370.50";
  EXPECT_EQ(amount(credit, "REMAMT"), 0);
  const Record& returned = documents.at("DN");
  EXPECT_EQ(returned.at("PONUM"), credit.at("DOCNUM"));
  EXPECT_EQ(returned.at("DNTYP"), "1");
  EXPECT_EQ(amount(returned, "AMOUNT"), 30000);
  EXPECT_EQ(amount(returned, "VATAMT"), 2100);
  EXPECT_EQ(amount(returned, "NETAMT"), 32100);
  EXPECT_EQ(amount(returned, "REMAMT"), 0);
  bool sentBack = false;
  for (const Record& l : Records(install, "STCRD"))
    if (l.at("DOCNUM") == returned.at("DOCNUM")) {
      sentBack = true;
      EXPECT_EQ(l.at("STKCOD"), "SAU-0001");
      EXPECT_EQ(l.at("POSOPR"), "7");
      EXPECT_DOUBLE_EQ(std::stod(l.at("TRNQTY")), 1);
      EXPECT_DOUBLE_EQ(std::stod(l.at("TFACTOR")), 12);
      EXPECT_EQ(l.at("REFKEY").substr(0, 9), credit.at("DOCNUM"));
    }
  EXPECT_TRUE(sentBack);
  EXPECT_EQ(amount(documents.at("HP"), "NETAMT"), 96300);
  const Record& expense = documents.at("OE");
  EXPECT_EQ(expense.at("SUPCOD"), "V0003");
  EXPECT_EQ(amount(expense, "NETAMT"), 214000);
  EXPECT_EQ(amount(expense, "TAX"), 6000);
  EXPECT_EQ(amount(expense, "CSHPAY"), 208000);
  std::vector<Record> taxSlips;
  for (const Record& t : Records(install, "ISTAX"))
    if (t.at("REFNUM") == expense.at("DOCNUM")) taxSlips.push_back(t);
  ASSERT_EQ(taxSlips.size(), 1u);
  EXPECT_EQ(taxSlips[0].at("PEOPLE"), "V0003");
  EXPECT_EQ(taxSlips[0].at("TAXTYP"), "S53");
  EXPECT_EQ(taxSlips[0].at("TAXCOND"), "1");
  EXPECT_EQ(amount(taxSlips[0], "AMOUNT"), 200000);
  EXPECT_EQ(amount(taxSlips[0], "TAXAMT"), 6000);
  EXPECT_EQ(taxSlips[0].at("TAXPRD").substr(6), "01");
  const Record& payment = documents.at("PS");
  EXPECT_EQ(amount(payment, "NETAMT"), 337050);
  EXPECT_EQ(amount(payment, "CHQPAY"), 337050);
  const Record& brought = documents.at("RRbf");
  EXPECT_EQ(brought.at("DOCNUM"), "RR0099001");
  EXPECT_EQ(amount(brought, "REMAMT"), 400000);

  bool cheque = false;
  std::string cleared;
  for (const Record& b : Records(install, "BKTRN"))
    if (b.at("CHQNUM") == "QP0000101") {
      cheque = true;
      EXPECT_EQ(amount(b, "AMOUNT"), 337050);
      EXPECT_EQ(b.at("CHQSTAT"), "10");
      cleared = b.at("TRNDAT");
    }
  EXPECT_TRUE(cheque);
  // The cleared cheque settles the payment and the purchase it paid on the
  // clearing day.
  EXPECT_EQ(cleared.substr(6), "28");
  EXPECT_EQ(payment.at("DOCSTAT"), "M");
  EXPECT_EQ(payment.at("CMPLDAT"), cleared);
  EXPECT_EQ(credit.at("CMPLDAT"), cleared);
  const std::vector<Record> slips = Records(install, "APBIL");
  ASSERT_EQ(slips.size(), 1u);
  EXPECT_EQ(slips.front().at("SUPCOD"), "V0001");
  EXPECT_EQ(slips.front().at("BILNUM").substr(0, 2), "BR");
  EXPECT_EQ(amount(slips.front(), "NETAMT"), 400000);
  EXPECT_EQ(brought.at("BILREF"), slips.front().at("BILNUM"));
  // The rice mill owes the invoice's open part from before the year; the
  // paid supplier and the cash one owe nothing.
  const std::map<std::string, long> balances = {{"V0001", 400000}, {"V0002", 0}, {"V0003", 0}, {"V0004", 0}};
  for (const Record& s : Records(install, "APMAS"))
    EXPECT_EQ(amount(s, "BALANCE"), balances.at(s.at("SUPCOD"))) << s.at("SUPCOD");
  for (const Record& b : Records(install, "APBAL"))
    if (b.at("SUPCOD") == "V0001") EXPECT_EQ(std::stol(b.at("BEGBAL")), 400000) << "held in satang already";
}

// The cheque registers hold a cheque in each state, saved by the registers'
// own routines: paid in on a cleared slip, returned by the bank, on hand,
// issued, voided (with the copies a return and a void leave); each customer's and supplier's cheque balance is the sum
// of its cheques still to be cashed. The month's disbursements are gathered
// by a reimbursement paid in full.
TEST(DemoGeneratorTest, TheChequeRegistersAndPettyCashStandAsTheirSavesLeaveThem) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  ASSERT_EQ(Generate(install), qvdemo::DemoOutcome::kGenerated);

  std::map<std::string, std::string> status;  // kind + number: status
  std::map<std::string, long> received, issued;  // partner: satang to be cashed
  std::string slip;
  for (const Record& m : Records(install, "BKTRN")) {
    const std::string kind = m.at("BKTRNTYP");
    if (kind != "QR" && kind != "QP" && kind != "BQ") continue;
    status[kind + m.at("CHQNUM")] += m.at("CHQSTAT") + " ";
    const std::string s = m.at("CHQSTAT");
    const long amount = Satang(std::stod(m.at("AMOUNT")));
    if (kind == "QR" && (s == "00" || s == "01" || s == "02")) received[m.at("CUSCOD")] += amount;
    if (kind == "QP" && (s == "05" || s == "02") && m.at("BNKCOD") != "--") issued[m.at("CUSCOD")] += amount;
    if (kind == "BQ") slip = m.at("CHQNUM");
  }
  EXPECT_EQ(status, (std::map<std::string, std::string>{{"BQ" + slip, "10 "},
                                                         {"QPQP0000001", "10 "},
                                                         {"QPQP0000101", "10 "},  // the purchases paid, cleared
                                                         {"QPQP5500101", "05 "},
                                                         {"QPQP5500102", "02 22 "},
                                                         {"QRQR0004512", "00 "},  // a receipt's
                                                         {"QRQR0007788", "10 "},  // a receipt's, cleared
                                                         {"QRQR1000101", "10 "},
                                                         {"QRQR2000202", "10 "},
                                                         {"QRQR3000303", "02 20 "},
                                                         {"QRQR4000404", "00 "}}));
  for (const Record& c : Records(install, "ARMAS"))
    EXPECT_EQ(Satang(std::stod(c.at("CHQRCV").empty() ? "0" : c.at("CHQRCV"))), received[c.at("CUSCOD")])
        << c.at("CUSCOD");
  for (const Record& s : Records(install, "APMAS"))
    EXPECT_EQ(Satang(std::stod(s.at("CHQPAY").empty() ? "0" : s.at("CHQPAY"))), issued[s.at("SUPCOD")])
        << s.at("SUPCOD");

  std::string reimbursement;
  std::vector<std::string> gathered;
  for (const Record& d : Records(install, "GLPTT")) {
    if (d.at("RECTYP") == "0") {
      reimbursement = d.at("DOCNUM");
      EXPECT_EQ(d.at("DOCSTAT"), "N") << "paid in full";
      EXPECT_EQ(Satang(std::stod(d.at("AMOUNT"))), 149500);
    } else {
      gathered.push_back(d.at("REFNUM"));
    }
  }
  ASSERT_FALSE(reimbursement.empty());
  EXPECT_EQ(gathered, std::vector<std::string>(3, reimbursement));
}

}  // namespace
