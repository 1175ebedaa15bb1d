// Painting the grid: one full screen of a 10,000-row grid, and paging
// through it a screen at a time. A page should paint well inside a frame
// (16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <memory>

#include "grid/gridctrl_qt.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_grid_qt";
  static char* argv[] = {name, nullptr};
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

std::unique_ptr<CGridCtrl> MakeGrid() {
  App();
  auto grid = std::make_unique<CGridCtrl>(10001, 8, 1, 1);
  grid->resize(1024, 720);
  grid->SetFormGrid(true);
  for (int c = 1; c < 8; ++c) grid->SetItemTextFmt(0, c, "Column %d", c);
  for (int r = 1; r < 10001; ++r) {
    grid->SetItemTextFmt(r, 1, "ST%06d", r);
    grid->SetItemTextFmt(r, 2, "Item number %d of the stock list", r);
    for (int c = 3; c < 8; ++c) grid->SetItemTextFmt(r, c, "%d.%02d", r * c, r % 100);
  }
  grid->SetSelectedRange(5, 1, 5, 7);
  grid->SetFocusCell(5, 2);
  return grid;
}

void BM_GridPaintScreen(benchmark::State& state) {
  auto grid = MakeGrid();
  QImage image(grid->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    grid->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_GridPaintScreen)->Unit(benchmark::kMillisecond);

void BM_GridPageDownAndPaint(benchmark::State& state) {
  auto grid = MakeGrid();
  QImage image(grid->size(), QImage::Format_RGB32);
  for (auto _ : state) {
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
