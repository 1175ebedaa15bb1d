// Opening the chart of accounts' tree and expanding all of it, on a chart of
// about 5,000 accounts (five top accounts, ten and ten summary accounts
// below each, nine posting accounts under every lowest one). Aim: well
// under half a second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "qtbench.h"
#include "base/messages.h"
#include "data/qvdata.h"
#include "ledger/acctree_qt.h"
#include "qvtable_glacc.h"
#include "scratch.h"

namespace {

QApplication& App() { return BenchApplication("bench_ledger_qt"); }

// Appends one account to the open table d. Blanking the buffer first keeps values of the previous
// account out of the fields not set here. A top account passes an empty parent, so its PARENT
// stays all spaces.
void Add(DATA4* d, const std::string& number, const std::string& parent, int level, bool summary) {
  d4blank(d);
  f4assign(d4field(d, "ACCNUM"), number.c_str());
  f4assign(d4field(d, "ACCNAM"), "An account of the chart");
  f4assign(d4field(d, "PARENT"), parent.c_str());
  f4assignLong(d4field(d, "LEVEL"), level);
  f4assign(d4field(d, "GROUP"), "1");
  f4assign(d4field(d, "ACCTYP"), summary ? "1" : "0");
  if (d4append(d) != 0) std::abort();
}

// The chart in the scratch folder, made once; its data folder.
CQVData& Chart() {
  static CQVData db{};
  static bool made = false;
  if (made) return db;
  // PARENT is 15 characters wide, so the GLACC3 keys of the top accounts begin with 15 spaces. The
  // benchmark's FillLevel call passes a parent of just that width; change the two together.
  static const FIELD4INFO fields[] = {
      {"ACCNUM", 'C', 15, 0, 0}, {"ACCNAM", 'C', 50, 0, 0}, {"ACCNAM2", 'C', 50, 0, 0}, {"LEVEL", 'N', 1, 0, 0},
      {"PARENT", 'C', 15, 0, 0}, {"GROUP", 'C', 1, 0, 0},   {"ACCTYP", 'C', 1, 0, 0},   {"USEDEP", 'C', 1, 0, 0},
      {"SPARE1", 'C', 1, 0, 0},  {"NATURE", 'C', 1, 0, 0},  {"SPARE2", 'C', 1, 0, 0},   {"STATUS", 'C', 1, 0, 0},
      {"CREBY", 'C', 8, 0, 0},   {"CREDAT", 'D', 8, 0, 0},  {"USERID", 'C', 8, 0, 0},   {"CHGDAT", 'D', 8, 0, 0},
      {nullptr, 0, 0, 0, 0}};
  static const TAG4INFO tags[] = {{"GLACC1", "ACCNUM", ".NOT.DELETED()", 0, 0},
                                  {"GLACC2", "GROUP+ACCNUM", ".NOT.DELETED()", 0, 0},
                                  {"GLACC3", "PARENT+ACCNUM", ".NOT.DELETED()", 0, 0},
                                  {"GLACC4", "ACCNAM", ".NOT.DELETED()", 0, 0},
                                  {"GLACC5", "ACCNAM2", ".NOT.DELETED()", 0, 0},
                                  {nullptr, nullptr, nullptr, 0, 0}};
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4create(&cb, scratch().file("GLACC").c_str(), fields, tags);
  if (d == nullptr) std::abort();
  char n[16], p1[16], p2[16], p3[16];
  // Each level adds two digits to its parent's number: 1, then 100, then 10000, then 1000001 to
  // 1000009. That makes 5 + 50 + 500 + 4,500 = 5,055 accounts, no number occurring twice.
  for (int a = 1; a <= 5; ++a) {
    std::snprintf(p1, sizeof p1, "%d", a);
    Add(d, p1, "", 1, true);
    for (int b = 0; b < 10; ++b) {
      std::snprintf(p2, sizeof p2, "%d%02d", a, b);
      Add(d, p2, p1, 2, true);
      for (int c = 0; c < 10; ++c) {
        std::snprintf(p3, sizeof p3, "%d%02d%02d", a, b, c);
        Add(d, p3, p2, 3, true);
        for (int e = 1; e <= 9; ++e) {
          std::snprintf(n, sizeof n, "%d%02d%02d%02d", a, b, c, e);
          Add(d, n, p3, 4, false);
        }
      }
    }
  }
  // The table and its engine are closed before UseGLACC opens the chart again through db. The
  // engine is a local variable, so nothing opened on it may outlive this function.
  d4close(d);
  code4initUndo(&cb);
  std::snprintf(is_path, kPathSize, "%s", scratch().file("").c_str());
  if (InitFormDatabase(db, nullptr) != 0 || UseGLACC(db) == nullptr) std::abort();
  made = true;
  return db;
}

// The application object must exist before the tree, since Qt allows no widget without one. The
// chart is also built ahead of the loop, so only emptying, filling and expanding are timed.
void BM_ChartOpenAndExpandAll(benchmark::State& state) {
  App();
  CQVData& db = Chart();
  CAccTreeCtrl tree;
  tree.SetDatabase(&db);
  tree.resize(400, 600);
  int shown = 0;
  for (auto _ : state) {
    tree.Empty();
    tree.FillLevel(std::string(15, ' '), nullptr);
    tree.ExpandAll(true);
    shown = tree.topLevelItemCount();
  }
  // Five is the number of top accounts Chart() writes. A tree that came up empty or flat would
  // otherwise pass for a fast one.
  if (shown != 5) state.SkipWithError("the top level is not the chart's");
}
BENCHMARK(BM_ChartOpenAndExpandAll)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
