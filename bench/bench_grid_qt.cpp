// Painting the grid: one full screen of a 10,000-row grid, and paging
// through it a screen at a time. A page should paint well inside a frame
// (16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <memory>

#include "qtbench.h"
#include "grid/gridctrl_qt.h"

namespace {

// Times two separate things: drawing a grid that holds its cells in memory, and opening a select
// list over an indexed table. MakeGrid fills a new grid for each run, whereas Table keeps one list
// table per record count in a static map. The application object has to exist before a widget is
// made, so MakeGrid and the list benchmark both call App first.
QApplication& App() { return BenchApplication("bench_grid_qt"); }

// Row 0 takes the captions and column 0 stays empty, so 10001 by 8 gives 10,000 rows of seven
// filled cells.
std::unique_ptr<CGridCtrl> MakeGrid() {
  App();
  auto grid = std::make_unique<CGridCtrl>(10001, 8, 1, 1);
  grid->resize(1024, 720);
  grid->SetFormGrid(true);
  for (int c = 1; c < 8; ++c) grid->SetItemTextFmt(0, c, "Column %d", c);
  for (int r = 1; r < 10001; ++r) {
    grid->SetItemTextFmt(r, 1, "ST%06d", r);
    grid->SetItemTextFmt(r, 2, "Item number %d of the stock list", r);
    // Row 250, column 3 reads "750.50": 250 * 3 before the point, 250 % 100 after it.
    for (int c = 3; c < 8; ++c) grid->SetItemTextFmt(r, c, "%d.%02d", r * c, r % 100);
  }
  grid->SetSelectedRange(5, 1, 5, 7);
  grid->SetFocusCell(5, 2);
  return grid;
}

void BM_GridPaintScreen(benchmark::State& state) {
  auto grid = MakeGrid();
  // Made once, outside the timed loop and at the grid's own size, so a pass pays for painting and
  // not for allocating the image.
  QImage image(grid->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    grid->render(&image);
    // constBits, unlike bits, does not detach the image, so reading the pointer adds no copy of
    // the pixels.
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_GridPaintScreen)->Unit(benchmark::kMillisecond);

void BM_GridPageDownAndPaint(benchmark::State& state) {
  auto grid = MakeGrid();
  QImage image(grid->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    // At the bottom a further page down would leave the same screen in place, so that pass goes
    // back to the top instead.
    if (grid->GetScrollPos32(SB_VERT) >= grid->GetMaxScrollPos(SB_VERT))
      grid->OnVScroll(SB_TOP);
    else
      grid->OnVScroll(SB_PAGEDOWN);
    grid->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_GridPageDownAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

// ---------------------------------------------------------------------------
// A select list opened at a typed key and paged a screen down, on a table of
// 10,000 and of 1,000,000 records: the list must open as fast on the large
// one (it reads only the rows it shows).

#include <QKeyEvent>
#include <cstdio>
#include <map>

#include "forms/screendef.h"
#include "grid/selectlist_qt.h"
#include "scratch.h"

namespace {

// keys points to tag, and lookup points to table, keys and form, so an instance has to stay where
// it was filled.
struct ListTable {
  CODE4 cb{};
  DATA4* table = nullptr;
  TAG4* tag = nullptr;
  FormScreen form;
  KeySet keys;
  LookupDesc lookup;
};

ListTable& Table(long records) {
  static std::map<long, std::unique_ptr<ListTable>> made;
  auto& slot = made[records];
  if (slot) return *slot;
  slot = std::make_unique<ListTable>();
  ListTable& t = *slot;
  code4init(&t.cb, nullptr, kEngineVersion, kCode4Size);
  static const FIELD4INFO fields[] = {{"CODE", 'C', 8, 0, 0}, {"NAME", 'C', 30, 0, 0}, {nullptr, 0, 0, 0, 0}};
  static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  const std::string path = scratch().file(("LIST" + std::to_string(records)).c_str());
  // The tag is created with the table, so each append below also adds its key.
  t.table = d4create(&t.cb, path.c_str(), fields, tags);
  if (t.table == nullptr) std::abort();
  char code[32], name[40];
  for (long r = 1; r <= records; ++r) {
    d4blank(t.table);
    // "C" and seven digits fill the field exactly. The largest table ends at C2000000; from
    // 5,000,000 records on, the doubled number would need an eighth digit.
    std::snprintf(code, sizeof code, "C%07ld", r * 2);  // even codes: odd ones are absent
    std::snprintf(name, sizeof name, "Customer %ld", r);
    f4assign(d4field(t.table, "CODE"), code);
    f4assign(d4field(t.table, "NAME"), name);
    d4append(t.table);
  }
  t.tag = d4tag(t.table, "CODE");
  t.keys.count = 1;
  t.keys.keys[0].tag = &t.tag;
  t.keys.keys[0].column = 1;
  const char* names[] = {"CODE", "NAME"};
  for (int i = 0; i < 2; ++i) {
    auto desc = std::make_unique<FieldDesc>();
    desc->name = names[i];
    desc->field = d4field(t.table, names[i]);
    desc->type = 'C';
    desc->width = f4len(desc->field);
    desc->displayLength = desc->width;
    desc->caption1 = names[i];
    desc->page = kColumnPageBase;
    t.form.columns.push_back(std::move(desc));
  }
  t.form.currentTable = nullptr;
  t.lookup.table = &t.table;
  t.lookup.keys = &t.keys;
  t.lookup.form = &t.form;
  t.lookup.firstColumn = 0;
  t.lookup.columnCount = 2;
  t.lookup.rows = 12;
  return t;
}

void BM_SelectListOpenAtKeyAndPage(benchmark::State& state) {
  App();
  ListTable& t = Table(state.range(0));
  long n = 0;
  for (auto _ : state) {
    char typed[32];
    // 7919 has no factor in common with either table size, so every position comes up once before
    // one repeats. With 10,000 records, n = 1 gives C0015839, between records 7919 and 7920. The
    // highest key, C0019999, still has the last record after it.
    std::snprintf(typed, sizeof typed, "C%07ld", (n++ * 7919 % state.range(0)) * 2 + 1);  // absent: opens at the next
    std::string text = typed;
    // The lookup is shared by all passes, so the flag is set again before each list opens.
    t.lookup.wholeTable = 0;
    CSelectListDlg list(nullptr);
    // Setup gets the address of text, which is declared before the list and so outlives it.
    list.Setup(&t.lookup, nullptr, &text, 8);
    list.show();
    QKeyEvent page(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    // sendEvent delivers the key before it returns. A posted event would wait for an event loop,
    // which this benchmark does not run.
    QApplication::sendEvent(list.Grid(), &page);
    benchmark::DoNotOptimize(list.Grid()->RowRecord(1));
    list.done(2);
  }
}
BENCHMARK(BM_SelectListOpenAtKeyAndPage)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
