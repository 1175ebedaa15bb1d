// The stock card at size for the benchmarks: a company folder of the
// schema's tables with two years of periods and an average-cost account
// set, and one item "B" with n card lines (purchases of 2 at 20.00 and sales
// of 1 at the average, alternating over 2026), opened in a form's database
// object. Included by one benchmark program each.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/scratch.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "engine/xbase.h"
#include "qvtable_isacc.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "stock/cardrecord.h"
#include "stock/recalc.h"
#include "stock/stockio.h"

namespace {

void printError(CODE4*, const char* title, const char* text) { std::fprintf(stderr, "%s %s\n", title, text); }

// A company folder of the schema's tables with the settings, the two years
// of periods and the average-cost account set every stock bench uses.
void FillStockFolder(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(SchemaTables()))
    std::filesystem::copy_file(e.path(), folder + "/" + e.path().filename().string());
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", folder.c_str());
  {
    Bulk info(folder + "/ISINFO.DBF");
    info.blank();
    info.set("THINAM", "Bench");
    info.set("ONLINE", "Y");
    info.set("DSIMLPRI", "4");
    info.set("DSIMLQTY", "2");
    info.set("NEGALLOW", "Y");
    info.append();
  }
  {
    Bulk prd(folder + "/ISPRD.DBF");
    prd.blank();
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 24; ++m) {
      char beg[16], end[16];
      int year = 2026 + (m - 1) / 12, month = (m - 1) % 12 + 1;
      std::snprintf(beg, sizeof beg, "%04d%02d01", year, month);
      std::snprintf(end, sizeof end, "%04d%02d%02d", year, month, days[month - 1]);
      std::string suffix = std::to_string(month) + (m > 12 ? "NY" : "");
      prd.set(("BEG" + suffix).c_str(), beg);
      prd.set(("END" + suffix).c_str(), end);
    }
    prd.append();
  }
  {
    Bulk acc(folder + "/ISACC.DBF");
    acc.blank();
    acc.set("SETTYP", "S");
    acc.set("ACCCOD", "AVG");
    acc.set("METHOD", "A");
    acc.append();
  }
}

// One item "B": purchases of 2 at 20.00 and sales of 1 at the average of
// 10.00, alternating, from 2 January 2026 over the year, each line with the
// running state that stands before it.
struct Card {
  std::string folder;
  CQVData db{};
  long lines;
  // Documents saved on this card so far: the card outlives a benchmark's
  // repetitions, so each save takes a number not yet on file.
  long documents = 0;

  explicit Card(long n) : lines(n) {
    static int k = 0;
    folder = scratch().file(("S" + std::to_string(++k)).c_str());
    std::filesystem::create_directories(folder);
    FillStockFolder(folder);
    double q = 0, v = 0;
    std::string key = "B/F";
    double periodQty[13] = {};
    double periodValue[13] = {};
    std::string item = "B";
    item.resize(20, ' ');
    {
      Bulk c(folder + "/STCRD.DBF");
      for (long i = 0; i < n; ++i) {
        int day = 1 + static_cast<int>(i * 362 / n);  // 2 January to 29 December
        static const int starts[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
        int month = 1;
        while (day >= starts[month]) ++month;
        char date[32], doc[32];
        std::snprintf(date, sizeof date, "2026%02d%02d", month, day - starts[month - 1] + 1);
        std::snprintf(doc, sizeof doc, "%s%08ld", i % 2 == 0 ? "RR" : "IV", i % 100000000);
        const bool receipt = i % 2 == 0;
        const double qty = receipt ? 2 : 1, value = receipt ? 40 : 10;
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
        c.set("UNITPR", value / qty);
        c.set("NETVAL", receipt ? value : 25.0);
        c.set("XTRNQTY", qty);
        c.set("XUNITPR", receipt ? value / qty : 10.0);
        c.set("XTRNVAL", receipt ? value : 10.0);
        if (receipt) {
          c.set("REMQTY", qty);
          c.set("REMVAL", value);
          c.set("REMUNITPR", value / qty);
        }
        std::string k = key;
        k.resize(24, ' ');
        c.set("RUNKEY", k);
        c.set("RUNQTY", q);
        c.set("RUNVAL", v);
        c.append();
        q += receipt ? qty : -qty;
        v += receipt ? value : -value;
        periodQty[month] += receipt ? qty : -qty;
        periodValue[month] += receipt ? value : -value;
        key = std::string(date) + (receipt ? "0" : "9") + std::string(doc) + std::string(12 - std::strlen(doc), ' ') + "001";
      }
    }
    {
      Bulk m(folder + "/STMAS.DBF");
      m.blank();
      m.set("STKCOD", "B");
      m.set("STKTYP", "0");
      m.set("ACCCOD", "AVG");
      m.set("QUCOD", "PC");
      m.set("TOTBAL", q);
      m.set("TOTVAL", v);
      m.set("UNITPR", 10.0);
      key.resize(24, ' ');
      m.set("MRUNKEY", key);
      m.set("MREMBAL", q);
      m.set("MREMVAL", v);
      m.append();
    }
    {
      Bulk l(folder + "/STLOC.DBF");
      l.blank();
      l.set("STKCOD", "B");
      l.set("LOCCOD", "01");
      l.set("LOCBAL", q);
      for (int p = 1; p <= 12; ++p) {
        char name[16];
        std::snprintf(name, sizeof name, "QTY%02d", p);
        l.set(name, periodQty[p]);
        std::snprintf(name, sizeof name, "VAL%02d", p);
        l.set(name, periodValue[p]);
      }
      l.append();
    }
    if (InitFormDatabase(db, nullptr) != 0) std::abort();
    if (OpenCompanyData(&db) != 0) std::abort();
    ReloadPeriodTable(&qv);
    if (!UseSTMAS(db) || !UseSTLOC(db) || !UseSTCRD(db) || !UseISACC(db)) std::abort();
    OpenStockClones(&db);
  }

  // A sale line appended as a document appends it, then applied.
  void sale(const char* date) {
    char doc[32];
    std::snprintf(doc, sizeof doc, "XS%08ld", ++documents % 100000000);
    DATA4* d = db.STCRD_data;
    {
      WriteScope save;
      d4blank(d);
      f4assign(d4field(d, "STKCOD"), "B");
      f4assign(d4field(d, "LOCCOD"), "01");
      f4assign(d4field(d, "DOCNUM"), doc);
      f4assign(d4field(d, "SEQNUM"), "001");
      f4assign(d4field(d, "DOCDAT"), date);
      f4assign(d4field(d, "POSOPR"), "9");
      f4assignDouble(d4field(d, "TRNQTY"), 1);
      f4assignDouble(d4field(d, "TFACTOR"), 1);
      f4assignDouble(d4field(d, "NETVAL"), 25);
      if (save.Append(d) != 0 || save.Commit() != 0) std::abort();
    }
    StockCardRecord r;
    LoadCardRecord(&db, &r);
    if (RecalcStockCard(&db, kCardAdd, &r) == -1) std::abort();
  }
};

[[maybe_unused]] Card& CardOf(long lines) {
  static std::map<long, std::unique_ptr<Card>> cards;
  auto& c = cards[lines];
  if (!c) c = std::make_unique<Card>(lines);
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", c->folder.c_str());
  return *c;
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  error4setReporter(printError);
  SetSessionUser("BENCH", 9, 'E');
  if (InitDatabase(&qv.cb4) != 0) std::abort();
}

}  // namespace
