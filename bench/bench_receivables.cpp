// The end of line entry (Esc) of a 20-line credit sale: the lines spread,
// the customer's balance, the voucher, the VAT entry and the stock voucher,
// with 10,000 and 1,000,000 lines already on the item's card and in the
// journal. The aim: the time per posting does not grow with them. And the
// F5 of a receipt that settles 100 picked invoices among 10,000 and
// 1,000,000 receivables documents; the aim: within twice the smaller's time.
// And a billing slip of 999 documents made and totalled among as many.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/company.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "engine/xbase.h"
#include "qvtable_arbal.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isacc.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "receivables/arbill.h"
#include "receivables/arlines.h"
#include "receivables/arpost.h"
#include "receivables/arreceipt.h"
#include "receivables/arsettle.h"
#include "receivables/oecommands.h"
#include "receivables/oedoc.h"

namespace {

void printError(CODE4*, const char* title, const char* text) { std::fprintf(stderr, "%s %s\n", title, text); }

struct Company {
  std::string folder;
  CQVData db{};
  long sales = 0;

  // documents: receivables documents of other customers on file too.
  explicit Company(long n, long documents = 0) {
    folder = NewCompanyFolder("R");
    {
      Bulk info(folder + "/ISINFO.DBF");
      info.blank();
      for (auto [name, value] : std::map<std::string, std::string>{{"THINAM", "Bench"}, {"ONLINE", "Y"},
                                                                   {"DSIMLPRI", "4"}, {"DSIMLQTY", "2"},
                                                                   {"NEGALLOW", "Y"}, {"LINKGL", "Y"},
                                                                   {"ISPERPETUA", "N"}, {"VATRAT", "7"}})
        info.set(name.c_str(), value);
      Bulk accounts(folder + "/GLACC.DBF");
      for (int slot = 0; slot <= 40; ++slot) {
        char name[16], account[16];
        std::snprintf(name, sizeof name, "ACCNUM%02d", slot);
        std::snprintf(account, sizeof account, "L%d", 100 + slot);
        info.set(name, account);
        accounts.append({{"ACCNUM", account}, {"ACCTYP", "0"}, {"LEVEL", "1"}});
      }
      for (const char* a : {"1300", "5100", "4100", "4200", "5300", "5400"})
        accounts.append({{"ACCNUM", a}, {"ACCTYP", "0"}, {"LEVEL", "1"}});
      info.append();
    }
    WritePeriods(folder);
    Bulk(folder + "/ISACC.DBF")
        .append({{"SETTYP", "S"}, {"ACCCOD", "AVS"}, {"METHOD", "A"}, {"ACCNUM01", "1300"}, {"ACCNUM02", "5100"},
                 {"ACCNUM03", "4100"}, {"ACCNUM04", "4200"}, {"ACCNUM05", "5300"}, {"ACCNUM06", "5400"}});
    Bulk(folder + "/ISRUN.DBF").append({{"PREFIX", "IV"}, {"JNLTYP", "03"}});
    Bulk(folder + "/ARMAS.DBF").append({{"CUSCOD", "C001"}, {"CUSNAM", "Customer"}, {"ACCNUM", "1300"}});
    if (documents > 0) {
      Bulk a(folder + "/ARTRN.DBF");
      for (long i = 0; i < documents; ++i) {
        char number[16], customer[16];
        std::snprintf(number, sizeof number, "IX%08ld", i % 100000000);
        std::snprintf(customer, sizeof customer, "X%05ld", i % 1000);
        a.append({{"RECTYP", "3"}, {"DOCNUM", number}, {"DOCDAT", "20260615"}, {"CUSCOD", customer},
                  {"CMPLAPP", "N"}, {"DOCSTAT", "N"}},
                 100, "NETAMT");
      }
    }
    // One item with n card lines over 2026: receipts of 2 and sales of 1,
    // each with the running state before it.
    double q = 0, v = 0;
    std::string key = "B/F";
    {
      Bulk c(folder + "/STCRD.DBF");
      for (long i = 0; i < n; ++i) {
        static const int starts[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
        const int day = 1 + static_cast<int>(i * 362 / n);
        int month = 1;
        while (day >= starts[month]) ++month;
        char date[32], doc[32];
        std::snprintf(date, sizeof date, "2026%02d%02d", month, day - starts[month - 1] + 1);
        const bool receipt = i % 2 == 0;
        std::snprintf(doc, sizeof doc, "%s%08ld", receipt ? "RR" : "IX", i % 100000000);
        const double qty = receipt ? 2 : 1, value = receipt ? 40 : 20;
        c.blank();
        c.set("STKCOD", "B");
        c.set("LOCCOD", "01");
        c.set("DOCNUM", doc);
        c.set("SEQNUM", "001");
        c.set("DOCDAT", date);
        c.set("POSOPR", receipt ? "0" : "9");
        c.set("TRNQTY", qty);
        c.set("TFACTOR", 1.0);
        c.set("TQUCOD", "PC");
        c.set("NETVAL", receipt ? value : 25.0);
        c.set("XTRNQTY", qty);
        c.set("XUNITPR", 20.0);
        c.set("XTRNVAL", value);
        std::string k = key;
        k.resize(24, ' ');
        c.set("RUNKEY", k);
        c.set("RUNQTY", q);
        c.set("RUNVAL", v);
        c.append();
        q += receipt ? qty : -qty;
        v += receipt ? value : -value;
        key = std::string(date) + (receipt ? "0" : "9") + doc + std::string(12 - std::strlen(doc), ' ') + "001";
      }
    }
    key.resize(24, ' ');
    {
      Bulk m(folder + "/STMAS.DBF");
      m.blank();
      for (auto [name, value] : std::map<std::string, std::string>{
               {"STKCOD", "B"}, {"STKTYP", "0"}, {"ACCCOD", "AVS"}, {"QUCOD", "PC"}, {"MRUNKEY", key}})
        m.set(name.c_str(), value);
      m.set("TOTBAL", q);
      m.set("TOTVAL", v);
      m.set("UNITPR", 20.0);
      m.set("MREMBAL", q);
      m.set("MREMVAL", v);
      m.append();
    }
    Bulk(folder + "/STLOC.DBF").append({{"STKCOD", "B"}, {"LOCCOD", "01"}}, q, "LOCBAL");
    // n journal lines: vouchers of two lines each on the customer and sales accounts.
    {
      Bulk h(folder + "/GLJNL.DBF");
      Bulk l(folder + "/GLJNLIT.DBF");
      for (long i = 0; i < n / 2; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "JV%08ld", i % 100000000);
        h.append({{"JNLTYP", "03"}, {"VOUDAT", "20260615"}, {"VOUCHER", number}, {"TRNSTAT", "U"}});
        l.append({{"VOUCHER", number}, {"LINSEQ", "01"}, {"VOUDAT", "20260615"}, {"ACCNUM", "1300"}, {"SIDE", "0"}},
                 100, "AMOUNT");
        l.append({{"VOUCHER", number}, {"LINSEQ", "02"}, {"VOUDAT", "20260615"}, {"ACCNUM", "4100"}, {"SIDE", "1"}},
                 100, "AMOUNT");
      }
    }
    if (InitFormDatabase(db, nullptr) != 0 || OpenCompanyData(&db) != 0) std::abort();
    ReloadPeriodTable(&qv);
    for (DATA4* (*use)(CQVData&) : {&UseSTMAS, &UseSTLOC, &UseSTCRD, &UseISACC, &UseARMAS, &UseARBAL, &UseARTRN,
                                    &UseISVAT, &UseGLJNL, &UseGLJNLIT, &UseGLACC, &UseISRUN, &UseOESO, &UseOESOIT,
                                    &UseARRCPIT, &UseARTRNRM})
      if (use(db) == nullptr) std::abort();
    OpenStockClones(&db);
    OpenArClones(&db, false);
  }

  // A credit sale dated after every card line, its 20 lines added as the
  // grid adds them; the posting is left for the Esc. The company outlives
  // a benchmark's repetitions, so each sale takes a number not yet on file.
  void startSale(ArPosting& p, ArDocSnapshot& image) {
    char number[16];
    std::snprintf(number, sizeof number, "IV%07ld", ++sales % 10000000);
    DATA4* docs = db.ARTRN_data;
    {
      WriteScope save;
      d4blank(docs);
      for (auto [name, value] : std::map<std::string, std::string>{
               {"RECTYP", "3"}, {"DOCNUM", number}, {"DOCDAT", "20261230"}, {"CUSCOD", "C001"},
               {"FLGVAT", "2"}, {"VATRAT", "7"}, {"SRV_VATTYP", "-"}, {"DOCSTAT", "N"}})
        f4assign(d4field(docs, name.c_str()), value.c_str());
      if (save.Append(docs) != 0 || save.Commit() != 0) std::abort();
    }
    image = ArDocSnapshot{};
    p = ArPosting{};
    p.db = &db;
    p.kind = kArCreditSale;
    p.image = &image;
    p.vatRate = 7;
    for (int i = 0; i < 20; ++i) {
      StartArLine(p, "01");
      STCRD_FLD* s = GetFldSTCRD(db);
      f4assign(s->stkcod, "B");
      f4assign(s->tqucod, "PC");
      f4assignDouble(s->tfactor, 1);
      f4assignDouble(s->trnqty, 1);
      f4assignDouble(s->unitpr, 30);
      f4assignDouble(s->trnval, 30);
      if (AddArSalesLine(p) != 1) std::abort();
    }
  }
};

Company& CompanyOf(long lines, bool documents = false) {
  static std::map<std::pair<long, bool>, std::unique_ptr<Company>> companies;
  auto& c = companies[{lines, documents}];
  if (!c) c = documents ? std::make_unique<Company>(100, lines) : std::make_unique<Company>(lines);
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", c->folder.c_str());
  return *c;
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  error4setReporter(printError);
  SetLanguageDir(QV_BENCH_SOURCE_DIR "/resources/lang/ENG");
  SetSessionUser("BENCH", 9, 'E');
  if (InitDatabase(&qv.cb4) != 0) std::abort();
}

void BM_EscPostsATwentyLineSale(benchmark::State& state) {
  Setup();
  Company& company = CompanyOf(state.range(0));
  ArPosting p;
  ArDocSnapshot image;
  for (auto _ : state) {
    state.PauseTiming();
    company.startSale(p, image);
    state.ResumeTiming();
    if (EndArLines(p) != 1) std::abort();
  }
}
BENCHMARK(BM_EscPostsATwentyLineSale)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(20);

// A sales order of 999 lines of the item, entered once per company through
// the line events; OESO stands on it.
OeDoc& OrderOf(Company& company) {
  static std::map<Company*, OeDoc> orders;
  CQVData& db = company.db;
  auto found = orders.find(&company);
  DATA4* docs = db.OESO_data;
  d4tagSelect(docs, d4tag(docs, "OESO1"));
  if (found != orders.end()) {
    if (d4seek(docs, "SO0000001") != 0) std::abort();
    return found->second;
  }
  OeDoc& doc = orders[&company];
  doc.db = &db;
  doc.kind = kOeSalesOrder;
  {
    WriteScope save;
    d4blank(docs);
    for (auto [name, value] : std::map<std::string, std::string>{{"RECTYP", "0"}, {"SONUM", "SO0000001"},
                                                                {"SODAT", "20261230"}, {"DLVDAT", "20261231"},
                                                                {"CUSCOD", "C001"}, {"FLGVAT", "2"},
                                                                {"VATRAT", "7"}, {"DOCSTAT", "N"}})
      f4assign(d4field(docs, name.c_str()), value.c_str());
    if (save.Append(docs) != 0 || save.Commit() != 0) std::abort();
  }
  for (int i = 0; i < 999; ++i) {
    StartOeLine(doc);
    OESOIT_FLD* it = GetFldOESOIT(db);
    f4assign(it->stkcod, "B");
    f4assign(it->tqucod, "PC");
    f4assignDouble(it->tfactor, 1);
    f4assignDouble(it->ordqty, 2);
    f4assignDouble(it->remqty, 2);
    f4assignDouble(it->unitpr, 30);
    ApplyOeLineDiscount(&db);
    if (AddOeLine(doc) != 1) std::abort();
  }
  if (EndOeLines(doc) != 1) std::abort();
  return doc;
}

// Leaving the grid of the 999-line order: every line read, the totals, the
// status and the header written in one save.
void BM_LeavingA999LineOrder(benchmark::State& state) {
  Setup();
  Company& company = CompanyOf(state.range(0));
  OeDoc& doc = OrderOf(company);
  for (auto _ : state) {
    doc.linesChanged = true;
    if (EndOeLines(doc) != 1) std::abort();
  }
}
BENCHMARK(BM_LeavingA999LineOrder)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);

// Auto adjust of the 999-line order over the item's card: each line seeks
// its own card lines, so the time grows with log(card lines), not with them.
void BM_AutoAdjustOverTheCard(benchmark::State& state) {
  Setup();
  Company& company = CompanyOf(state.range(0));
  OeDoc& doc = OrderOf(company);
  for (auto _ : state) {
    if (AutoAdjustBackOrder(doc) != 1) std::abort();
    state.PauseTiming();
    OrderOf(company);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AutoAdjustOverTheCard)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(10);

// F5 of a receipt over 100 picked invoices of its customer, among n other
// receivables documents: each invoice paid, a receipt line for it and the
// receipt's totals, in one save.
void BM_F5SettlesAHundredPickedInvoices(benchmark::State& state) {
  Setup();
  InstallArSettlementHooks();
  Company& company = CompanyOf(state.range(0), true);
  CQVData& db = company.db;
  DATA4* docs = db.ARTRN_data;
  long n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<PickedDocument> picks;
    char number[16];
    for (int i = 0; i < 100; ++i) {
      std::snprintf(number, sizeof number, "IV%07ld", ++n % 10000000);
      WriteScope save;
      d4blank(docs);
      for (auto [name, value] : std::map<std::string, std::string>{
               {"RECTYP", "3"}, {"DOCNUM", number}, {"DOCDAT", "20261201"}, {"CUSCOD", "C001"}, {"FLGVAT", "0"},
               {"CMPLAPP", "N"}, {"DOCSTAT", "N"}, {"SRV_VATTYP", "1"}})
        f4assign(d4field(docs, name.c_str()), value.c_str());
      f4assignDouble(d4field(docs, "NETAMT"), 100);
      f4assignDouble(d4field(docs, "REMAMT"), 100);
      if (save.Append(docs) != 0 || save.Commit() != 0) std::abort();
      picks.push_back({d4recNo(docs), 100, 0});
    }
    std::snprintf(number, sizeof number, "RE%07ld", n / 100 % 10000000);
    {
      WriteScope save;
      d4blank(docs);
      for (auto [name, value] : std::map<std::string, std::string>{{"RECTYP", "9"}, {"DOCNUM", number},
                                                                  {"DOCDAT", "20261215"}, {"DUEDAT", "20261215"},
                                                                  {"CUSCOD", "C001"}, {"DOCSTAT", "R"}})
        f4assign(d4field(docs, name.c_str()), value.c_str());
      if (save.Append(docs) != 0 || save.Commit() != 0) std::abort();
    }
    ArDocSnapshot image;
    ArPosting p;
    p.db = &db;
    p.kind = kArReceipt;
    p.image = &image;
    state.ResumeTiming();
    if (WritePickedDocuments(p, picks, "", nullptr) != 1) std::abort();
  }
}
BENCHMARK(BM_F5SettlesAHundredPickedInvoices)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(10);

// A billing slip made of 999 documents of its customer (each put on the
// slip under its own lock, the total summed) and its total worked out
// again by walking them, among n other receivables documents. The aim:
// linear in the slip's documents, whatever n.
void BM_MakingASlipOf999Documents(benchmark::State& state) {
  Setup();
  Company& company = CompanyOf(state.range(0), true);
  CQVData& db = company.db;
  DATA4* docs = db.ARTRN_data;
  DATA4* bills = UseARBIL(db);
  if (bills == nullptr) std::abort();
  long n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<long> recs;
    char number[16];
    {
      WriteScope save;
      for (int i = 0; i < 999; ++i) {
        std::snprintf(number, sizeof number, "BL%07ld", ++n % 10000000);
        d4blank(docs);
        for (auto [name, value] : std::map<std::string, std::string>{
                 {"RECTYP", i % 10 == 0 ? "5" : "3"}, {"DOCNUM", number}, {"DOCDAT", "20261201"},
                 {"CUSCOD", "C001"}, {"FLGVAT", "0"}, {"BILREF", "~"}, {"DOCSTAT", "N"}})
          f4assign(d4field(docs, name.c_str()), value.c_str());
        f4assignDouble(d4field(docs, "REMAMT"), 10);
        if (save.Append(docs) != 0) std::abort();
        recs.push_back(d4recNo(docs));
      }
      std::snprintf(number, sizeof number, "BS%07ld", n / 999 % 10000000);
      d4blank(bills);
      f4assign(d4field(bills, "BILNUM"), number);
      f4assign(d4field(bills, "CUSCOD"), "C001");
      f4assign(d4field(bills, "DOCSTAT"), "N");
      if (save.Append(bills) != 0 || save.Commit() != 0) std::abort();
    }
    state.ResumeTiming();
    if (MakeBill(&db, recs) != 1 || RecalcBillTotal(&db) != 1) std::abort();
  }
}
BENCHMARK(BM_MakingASlipOf999Documents)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
