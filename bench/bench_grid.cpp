// Paging through a bound grid: each page refills the rows from the table
// (PgDn from the last row's record, Ctrl+Home, Ctrl+End). The cost of a page
// should not grow with the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/scratch.h"
#include "forms/screendef.h"
#include "grid/gridbound.h"

namespace {

// Builds one indexed table per record count, describes it to a bound grid and times how the grid
// refills its rows from it. TableOf keeps each finished table in a static map, so later runs of
// the same size reuse it, while Bind sets up a new grid for each run and loads its first page
// before the timing starts. The lookup and the key set hold addresses of other members of the same
// struct, so an instance must not be copied or moved once it is filled.
struct BoundTable {
  CODE4 cb{};
  DATA4* table = nullptr;
  TAG4* tag = nullptr;
  FormScreen form;
  KeySet keys;
  LookupDesc lookup;
};

BoundTable& TableOf(long records) {
  static std::map<long, std::unique_ptr<BoundTable>> tables;
  auto& slot = tables[records];
  if (slot) return *slot;
  slot = std::make_unique<BoundTable>();
  BoundTable& t = *slot;
  code4init(&t.cb, nullptr, kEngineVersion, kCode4Size);
  static const FIELD4INFO fields[] = {
      {"CODE", 'C', 8, 0, 0}, {"NAME", 'C', 30, 0, 0}, {"AMT", 'N', 12, 2, 0}, {nullptr, 0, 0, 0, 0}};
  std::string name = scratch().file(("GRID" + std::to_string(records)).c_str());
  t.table = d4create(&t.cb, name.c_str(), fields, nullptr);
  // Appended in reverse key order, so that key order is not record order.
  char code[32];
  // With 10,000 records, record 1 holds 00010000 and the last one 00000001. The zeros fill the
  // eight characters of CODE, so text order and number order agree.
  for (long i = records; i > 0; --i) {
    d4blank(t.table);
    std::snprintf(code, sizeof code, "%08ld", i);
    f4assign(d4field(t.table, "CODE"), code);
    f4assign(d4field(t.table, "NAME"), "A NAME OF A CUSTOMER");
    f4assignDouble(d4field(t.table, "AMT"), static_cast<double>(i) * 1.25);
    d4append(t.table);
  }
  static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  // Indexed only after the appends, so they have no tag to keep up to date; d4tag below needs the
  // index to be there.
  i4create(t.table, nullptr, tags);
  t.tag = d4tag(t.table, "CODE");
  const char* names[] = {"CODE", "NAME", "AMT"};
  for (const char* n : names) {
    auto desc = std::make_unique<FieldDesc>();
    desc->name = n;
    desc->field = d4field(t.table, n);
    // Of the three names only AMT starts with 'A', so this test picks the numeric column, here and
    // for the decimals. Another name with that letter would be taken as numeric too.
    desc->type = n[0] == 'A' ? 'N' : 'C';
    desc->width = f4len(desc->field);
    desc->displayLength = desc->width;
    desc->decimals = n[0] == 'A' ? 2 : 0;
    desc->caption1 = n;
    t.form.columns.push_back(std::move(desc));
  }
  t.keys.count = 1;
  t.keys.keys[0].tag = &t.tag;
  t.keys.keys[0].column = 1;
  t.lookup.table = &t.table;
  t.lookup.keys = &t.keys;
  t.lookup.form = &t.form;
  t.lookup.columnCount = 3;
  return t;
}

void Bind(CBoundGrid& grid, BoundTable& t) {
  grid.AttachLookup(1, &t.lookup);
  grid.SetWindowSize(600, 500);
  // The 21 rows are one fixed row and 20 rows of records; the four columns are the fixed one,
  // given no width below, and the three fields.
  grid.SetRowCount(21);
  grid.SetColumnCount(4);
  grid.SetFixedRowCount(1);
  grid.SetFixedColumnCount(1);
  grid.SetColumnWidth(0, 0);
  grid.FillRowsFromTable(1, 0, kFillFirst);
}

// One PgDn per iteration; at the end of the table, Ctrl+Home.
void BM_PageDown(benchmark::State& state) {
  BoundTable& t = TableOf(state.range(0));
  CBoundGrid grid;
  Bind(grid, t);
  for (auto _ : state) {
    // Zero or less in the last row is taken as the end of the table, and the pass then starts
    // again from the top.
    long last = grid.RowRecord(grid.GetRowCount() - 1);
    if (last > 0)
      grid.FillRowsFromTable(1, last, kFillPage);
    else
      grid.FillRowsFromTable(1, 0, GK_F23);
  }
  state.SetLabel("per page of 20 rows");
}
BENCHMARK(BM_PageDown)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// Ctrl+Home and Ctrl+End in turn.
void BM_HomeEnd(benchmark::State& state) {
  BoundTable& t = TableOf(state.range(0));
  CBoundGrid grid;
  Bind(grid, t);
  bool end = true;
  for (auto _ : state) {
    // Bind leaves the grid on the first page, so the first pass goes to the end and each later
    // pass jumps back across the whole table.
    grid.FillRowsFromTable(1, end ? -1 : 0, end ? GK_F24 : GK_F23);
    end = !end;
  }
}
BENCHMARK(BM_HomeEnd)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
