// Saving a purchase document of 20 lines of one item whose card holds
// 10,000 or 1,000,000 lines: the lines typed as the grid adds them, then
// the end of line entry (spreading, the card passes, the supplier's
// balance, the VAT entry and the document) in one save. And the credit
// purchase window's First, Next and Last over 10,000 or 1,000,000 credit
// purchases, the older half brought forward: on the tag that leaves them
// out, and as a company indexed before that tag browses (through the
// window's filter). The payment's outstanding-document picker for a supplier with
// 1,000 or 10,000 open documents among 100,000 or 1,000,000, with the
// confirmation of a 1,000-document pick. A purchase-order range approval
// over 10,000 or 100,000 orders, and a billing slip's pick and cancel among
// 10,000 or 1,000,000 documents.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>
#include <string>

#include "bench/stockcard.h"
#include "data/filter.h"
#include "payables/apfilters.h"
#include "payables/apamounts.h"
#include "payables/aplines.h"
#include "payables/appayment.h"
#include "payables/apslip.h"
#include "payables/apsnapshot.h"
#include "payables/podoc.h"
#include "stock/docapproval.h"
#include "qvtable_apbal.h"
#include "qvtable_apbil.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
#include "qvtable_popr.h"

namespace {

// A credit purchase of 20 lines of "B" at 10.00, dated after the card's
// last line.
void SavePurchase(Card& card) {
  CQVData& db = card.db;
  char number[16];
  std::snprintf(number, sizeof number, "RR9%07ld", ++card.documents % 10000000);
  DATA4* docs = db.APTRN_data;
  {
    WriteScope save;
    d4blank(docs);
    f4assign(d4field(docs, "RECTYP"), "3");
    f4assign(d4field(docs, "DOCNUM"), number);
    f4assign(d4field(docs, "DOCDAT"), "20261230");
    f4assign(d4field(docs, "SUPCOD"), "V1");
    f4assign(d4field(docs, "FLGVAT"), "2");
    f4assignDouble(d4field(docs, "VATRAT"), 7);
    f4assign(d4field(docs, "DOCSTAT"), "N");
    f4assign(d4field(docs, "BILREF"), "~");
    if (save.Append(docs) != 0 || save.Commit() != 0) std::abort();
  }
  for (int i = 0; i < 20; ++i) {
    ApLineEdit edit;
    StartApLine(&db, kApCreditPurchase, edit, nullptr);
    DATA4* d = db.STCRD_data;
    f4assign(d4field(d, "STKCOD"), "B");
    f4assignDouble(d4field(d, "TRNQTY"), 1);
    f4assignDouble(d4field(d, "TFACTOR"), 1);
    f4assignDouble(d4field(d, "UNITPR"), 10);
    f4assignDouble(d4field(d, "TRNVAL"), 10);
    f4assign(d4field(d, "VATCOD"), "1");
    if (AddApLine(&db, kApCreditPurchase) != 1) std::abort();
    WriteScope save;
    if (save.Append(d) != 0 || save.Commit() != 0) std::abort();
  }
  ApDocSnapshot fresh;
  fresh.vatRate = 7;
  if (EndApLines(&db, kApCreditPurchase, fresh) != 1) std::abort();
}

Card& PurchaseCard(long lines) {
  Card& card = CardOf(lines);
  static std::map<long, bool> ready;
  if (!ready[lines]) {
    ready[lines] = true;
    CQVData& db = card.db;
    if (!UseAPMAS(db) || !UseAPBAL(db) || !UseAPTRN(db) || !UseISVAT(db) || !UseISRUN(db)) std::abort();
    WriteScope save;
    d4blank(db.APMAS_data);
    f4assign(d4field(db.APMAS_data, "SUPCOD"), "V1");
    if (save.Append(db.APMAS_data) != 0) std::abort();
    d4blank(db.APBAL_data);
    f4assign(d4field(db.APBAL_data, "SUPCOD"), "V1");
    if (save.Append(db.APBAL_data) != 0 || save.Commit() != 0) std::abort();
  }
  return card;
}

void BM_SaveTwentyLinePurchase(benchmark::State& state) {
  Setup();
  Card& card = PurchaseCard(state.range(0));
  for (auto _ : state) SavePurchase(card);
}
BENCHMARK(BM_SaveTwentyLinePurchase)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

namespace {

// n credit purchases on APTRN's document order, the first half brought
// forward, opened as the credit purchase window opens them.
struct CreditPurchases {
  std::string folder;
  CQVData db{};
  DATA4* docs = nullptr;

  explicit CreditPurchases(long n) {
    folder = scratch().file(("P" + std::to_string(n)).c_str());
    std::filesystem::create_directories(folder);
    FillStockFolder(folder);
    {
      Bulk d(folder + "/APTRN.DBF");
      for (long i = 0; i < n; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "RR%010ld", i);
        d.blank();
        d.set("RECTYP", "3");
        d.set("DOCNUM", number);
        d.set("DOCDAT", "20260310");
        d.set("SUPCOD", "V1");
        d.set("NXTSEQ", i < n / 2 ? " -1" : "001");
        d.set("DOCSTAT", "N");
        d.append();
      }
    }
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    if (OpenCompanyData(&db) != 0) std::abort();
    if (UseAPTRN(db) == nullptr) std::abort();
    docs = SelectAPTRN2(db);
    SetDbfFilter(docs, &ApBroughtForwardFilter, docs);
    if (GetTagAPTRN(db)->tag16 == nullptr) std::abort();
  }
};

CreditPurchases& PurchasesOf(long n) {
  static std::map<long, std::unique_ptr<CreditPurchases>> made;
  auto& p = made[n];
  if (!p) p = std::make_unique<CreditPurchases>(n);
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", p->folder.c_str());
  return *p;
}

void BM_CreditPurchaseFirstNextLast(benchmark::State& state) {
  Setup();
  CreditPurchases& p = PurchasesOf(state.range(0));
  // As the window moves: on tag 16 when the index has it, else on tag 2,
  // and through the filter either way.
  d4tagSelect(p.docs, state.range(1) != 0 ? GetTagAPTRN(p.db)->tag16 : GetTagAPTRN(p.db)->tag2);
  // The first shown is the first not brought forward.
  char first[32];
  std::snprintf(first, sizeof first, "RR%010ld", static_cast<long>(state.range(0) / 2));
  if (GoTopDbf(p.docs) != 0 || std::string(f4str(d4field(p.docs, "DOCNUM")), 12) != first) std::abort();
  for (auto _ : state) {
    if (GoTopDbf(p.docs) != 0) std::abort();
    for (int i = 0; i < 10; ++i) SkipDbf(p.docs, 1);
    if (GoBottomDbf(p.docs) != 0) std::abort();
    benchmark::DoNotOptimize(d4recNo(p.docs));
  }
}
BENCHMARK(BM_CreditPurchaseFirstNextLast)
    ->ArgNames({"documents", "tag16"})
    ->Args({10000, 1})
    ->Args({1000000, 1})
    ->Args({10000, 0})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond);

// total open credit purchases of which every (total / mine)-th is the
// supplier's, and a payment of the supplier to pick them into.
struct OpenDocuments {
  std::string folder;
  CQVData db{};
  std::vector<long> offered;

  OpenDocuments(long total, long mine, const std::string& use = "") {
    folder = scratch().file(("O" + use + std::to_string(total) + "_" + std::to_string(mine)).c_str());
    std::filesystem::create_directories(folder);
    FillStockFolder(folder);
    {
      Bulk d(folder + "/APTRN.DBF");
      const long step = total / mine;
      for (long i = 0; i < total; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "RR%010ld", i);
        d.blank();
        d.set("RECTYP", "3");
        d.set("DOCNUM", number);
        d.set("DOCDAT", "20260310");
        d.set("DUEDAT", "20260410");
        d.set("SUPCOD", i % step == 0 ? "V1" : "V" + std::to_string(2 + i % 97));
        d.set("NXTSEQ", "001");
        d.set("DOCSTAT", "N");
        d.set("CMPLAPP", "N");
        d.set("FLGVAT", "2");
        d.set("NETAMT", 100000.0);
        d.set("REMAMT", 100000.0);
        d.append();
      }
      d.blank();
      d.set("RECTYP", "9");
      d.set("DOCNUM", "PS0000000001");
      d.set("DOCDAT", "20260320");
      d.set("DUEDAT", "20260320");
      d.set("SUPCOD", "V1");
      d.set("DOCSTAT", "N");
      d.append();
    }
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    if (OpenCompanyData(&db) != 0) std::abort();
    if (!UseAPTRN(db) || !UseAPRCPIT(db) || !UseAPMAS(db) || !UseAPBAL(db) || !UseISRUN(db)) std::abort();
  }
  void onPayment() {
    DATA4* docs = SelectAPTRN1(db);
    if (d4seek(docs, "PS0000000001") != 0) std::abort();
  }
};

OpenDocuments& OpenDocumentsOf(long total, long mine, const std::string& use = "") {
  static std::map<std::string, std::unique_ptr<OpenDocuments>> made;
  auto& p = made[use + std::to_string(total) + "_" + std::to_string(mine)];
  if (!p) p = std::make_unique<OpenDocuments>(total, mine, use);
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", p->folder.c_str());
  return *p;
}

void BM_OutstandingDocumentPicker(benchmark::State& state) {
  Setup();
  OpenDocuments& p = OpenDocumentsOf(state.range(0), state.range(1));
  for (auto _ : state) {
    p.offered = OpenApDocumentsOf(&p.db, "V1", false);
    if (p.offered.size() != static_cast<size_t>(state.range(1))) std::abort();
    benchmark::DoNotOptimize(p.offered.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_OutstandingDocumentPicker)
    ->Args({100000, 1000})
    ->Args({100000, 10000})
    ->Args({1000000, 10000})
    ->Unit(benchmark::kMillisecond);

// A thousand of the supplier's documents paid a satang each in one
// confirmation: each read again under its lock, its item written.
void BM_PaymentOfAThousandDocuments(benchmark::State& state) {
  Setup();
  OpenDocuments& p = OpenDocumentsOf(state.range(0), state.range(1));
  if (p.offered.empty()) p.offered = OpenApDocumentsOf(&p.db, "V1", false);
  std::vector<ApPickedDocument> picks;
  for (size_t i = 0; i < 1000 && i < p.offered.size(); ++i) picks.push_back({p.offered[i], 0.01, 0});
  for (auto _ : state) {
    p.onPayment();
    if (WritePickedApDocuments(&p.db, picks) != 1) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(picks.size()));
}
BENCHMARK(BM_PaymentOfAThousandDocuments)
    ->Args({100000, 10000})
    ->Args({1000000, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The save of a payment of 1,000 items, settled in cash, the cash moved by
// a satang each time so that every save posts: the payment worked out from
// its items, its balance and voucher, and the settlement dates of the
// documents it pays. Linear in the payment's items, whatever else the
// supplier or the table holds.
void BM_SaveThousandItemPayment(benchmark::State& state) {
  Setup();
  OpenDocuments& p = OpenDocumentsOf(state.range(0), state.range(1), "S");
  if (p.offered.empty()) {
    p.offered = OpenApDocumentsOf(&p.db, "V1", false);
    std::vector<ApPickedDocument> picks;
    for (size_t i = 0; i < 1000 && i < p.offered.size(); ++i) picks.push_back({p.offered[i], 100000.0, 0});
    p.onPayment();
    if (WritePickedApDocuments(&p.db, picks) != 1) std::abort();
  }
  FIELD4* cash = d4field(p.db.APTRN_data, "CSHPAY");
  double paid = 100000.0 * 1000;
  for (auto _ : state) {
    p.onPayment();
    const ApDocSnapshot old = RememberApDocument(&p.db, kApPayment, 7);
    paid = paid == 100000.0 * 1000 ? paid - 0.01 : 100000.0 * 1000;
    f4assignDouble(cash, paid);
    CalcPaymentNet(&p.db);
    if (EndPaymentCheques(&p.db, old) != 1) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SaveThousandItemPayment)
    ->Args({100000, 10000})
    ->Args({1000000, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

namespace {

// n purchase orders over one year and n documents of which every hundredth
// belongs to supplier "V1" (open, on no slip), with one billing slip of V1.
struct Orders {
  std::string folder;
  CQVData db{};

  explicit Orders(long n) {
    folder = scratch().file(("O" + std::to_string(n)).c_str());
    std::filesystem::create_directories(folder);
    FillStockFolder(folder);
    {
      Bulk d(folder + "/POPR.DBF");
      for (long i = 0; i < n; ++i) {
        char number[32], date[16];
        std::snprintf(number, sizeof number, "PO%07ld", i);
        std::snprintf(date, sizeof date, "2026%02ld%02ld", 1 + (i % 12), 1 + (i % 28));
        d.blank();
        d.set("RECTYP", "0");
        d.set("PONUM", number);
        d.set("PODAT", date);
        d.set("DOCSTAT", "N");
        d.append();
      }
    }
    {
      Bulk d(folder + "/APTRN.DBF");
      for (long i = 0; i < n; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "RR%010ld", i);
        d.blank();
        d.set("RECTYP", "3");
        d.set("DOCNUM", number);
        d.set("DOCDAT", "20260310");
        d.set("SUPCOD", i % 100 == 0 ? "V1" : "V2");
        d.set("BILREF", "~");
        d.set("REMAMT", "100");
        d.set("DOCSTAT", "N");
        d.append();
      }
    }
    {
      Bulk d(folder + "/APBIL.DBF");
      d.blank();
      d.set("BILNUM", "BA0000001");
      d.set("SUPCOD", "V1");
      d.set("DOCSTAT", "N");
      d.append();
    }
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    if (OpenCompanyData(&db) != 0) std::abort();
    if (UsePOPR(db) == nullptr || UseAPTRN(db) == nullptr || UseAPBIL(db) == nullptr) std::abort();
  }
};

Orders& OrdersOf(long n) {
  static std::map<long, std::unique_ptr<Orders>> made;
  auto& p = made[n];
  if (!p) p = std::make_unique<Orders>(n);
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", p->folder.c_str());
  return *p;
}

// A range approval over one month of the orders (a twelfth of them).
void BM_OrderRangeApproval(benchmark::State& state) {
  Setup();
  Orders& o = OrdersOf(state.range(0));
  DocApprovalRange r;
  r.type = '0';
  r.date1 = "20260301";
  r.date2 = "20260331";
  int approved = 0, failed = 0;
  for (auto _ : state) {
    ApproveDocumentRange(&o.db, PoApprovalTable(&o.db), r, &approved, &failed);
    benchmark::DoNotOptimize(approved);
  }
  state.counters["approved"] = approved;
}
BENCHMARK(BM_OrderRangeApproval)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A slip's pick of 100 of its supplier's open documents, then its cancel.
void BM_SlipPickAndCancel(benchmark::State& state) {
  Setup();
  Orders& o = OrdersOf(state.range(0));
  DATA4* docs = o.db.APTRN_data;
  std::vector<long> records;
  d4tagSelect(docs, d4tag(docs, "APTRN12"));
  for (int rc = d4seek(docs, "V1        ~"); rc == 0 && !d4eof(docs) && records.size() < 100; rc = d4skip(docs, 1))
    records.push_back(d4recNo(docs));
  for (auto _ : state) {
    d4tagSelect(o.db.APBIL_data, d4tag(o.db.APBIL_data, "APBIL1"));
    if (d4seek(o.db.APBIL_data, "BA0000001") != 0) std::abort();
    if (PickSlipDocuments(&o.db, records, nullptr) != 1) std::abort();
    if (CancelSlip(&o.db, 0) != 1) std::abort();
  }
}
BENCHMARK(BM_SlipPickAndCancel)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
