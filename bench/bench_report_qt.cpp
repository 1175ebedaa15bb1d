// The report preview on a long report: opening a 10,000-page output file
// (60 lines a page, Thai and figures) and jumping to its last page.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWindow>
#include <QKeyEvent>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "qtbench.h"
#include "report/rwtedit_qt.h"
#include "report/rwtpreview_qt.h"

namespace {

// Times the report preview and the template editor by sending key events straight to their
// widgets. The two input files are written under /tmp on first use and their paths kept in
// function statics, so later calls reuse them. The two widget benchmarks call App() before they
// make a frame, because Qt needs its application object before any widget; the open-and-save case
// works on a document object alone.
QApplication& App() { return BenchApplication("bench_report_qt"); }

const std::string& ReportFile() {
  static std::string path;
  if (!path.empty()) return path;
  char name[] = "/tmp/bench_previewXXXXXX";
  // mkstemp fills in the X's in place, so name must be a writable array. It also creates the file,
  // and the descriptor is closed because the stream below opens the file by path.
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  path = name;
  std::ofstream out(path, std::ios::binary);
  char line[160];
  for (int page = 1; page <= 10000; ++page) {
    for (int l = 0; l < 60; ++l) {
      std::snprintf(line, sizeof line, "%6d %-8s \xA1\xD4\xE8\xA7\xE4\xC1\xE9 \xCA\xD4\xB9\xA4\xE9\xD2 %5d %12.2f %12.2f\r\n",
                    page, "ST000123", l, page * 13.75, l * 1.5);
      out << line;
    }
    out << "\f\r\n";
  }
  return path;
}

void BM_OpenPreviewAndJumpToTheLastPage(benchmark::State& state) {
  App();
  const std::string& path = ReportFile();
  for (auto _ : state) {
    CShowFrame* frame = ShowReportPreview(path, 1, -1, 0, -1, 0, nullptr);
    frame->resize(1024, 720);
    CShowView* view = frame->View(0, 0);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(view, &end);
    // repaint() paints before it returns; update() would only queue the paint, and no event loop
    // runs here to deliver it within the pass.
    view->viewport()->repaint();
    benchmark::DoNotOptimize(view->TopLine());
    delete frame;
  }
}
BENCHMARK(BM_OpenPreviewAndJumpToTheLastPage)->Unit(benchmark::kMillisecond);

// The template editor on a 20,000-line Thai template: open and save, and
// one keystroke at its end with both panes brought up to date.
const std::string& TemplateFile() {
  static std::string path;
  if (!path.empty()) return path;
  char name[] = "/tmp/bench_templateXXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  path = name;
  std::ofstream out(path, std::ios::binary);
  char line[200];
  for (int l = 0; l < 20000; ++l) {
    std::snprintf(line, sizeof line,
                  "Bo:%5d \xA1\xD4\xE8\xA7\xE4\xC1\xE9 ~CUSCOD     \xCA\xD4\xB9\xA4\xE9\xD2\t~AMT%d      \x84 %d\r\n", l,
                  l % 7, l);
    out << line;
  }
  return path;
}

void BM_EditorOpenAndSaveAThaiTemplate(benchmark::State& state) {
  const std::string& path = TemplateFile();
  for (auto _ : state) {
    CMdiRwtEdDoc doc;
    if (!doc.ReadTemplate(path)) state.SkipWithError("cannot read");
    doc.SetModifiedFlag(true);
    if (!doc.SaveTemplate()) state.SkipWithError("cannot save");
  }
}
BENCHMARK(BM_EditorOpenAndSaveAThaiTemplate)->Unit(benchmark::kMillisecond);

void BM_EditorKeystrokeAtTheEndWithTwoPanes(benchmark::State& state) {
  App();
  if (!OpenTemplateEditor(nullptr, TemplateFile())) state.SkipWithError("cannot open");
  CMdiRwtEdFrame* frame = TemplateEditors().back();
  frame->resize(1024, 720);
  frame->show();
  // Qt does not paint a window until it is exposed, so up to 20 rounds of events are allowed for
  // that. show() has to come first, as it creates the window that windowHandle() returns.
  for (int i = 0; i < 20 && !frame->windowHandle()->isExposed(); ++i) QApplication::processEvents();
  frame->SetSplit(true);
  QApplication::processEvents();
  CMdiRwtEdView* view = frame->View(0);
  // The template ends with a line break, so Ctrl+End lands on the empty line after the last one;
  // Up and then End bring the caret to the end of the last written line.
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
  QApplication::sendEvent(view, &end);
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(view, &up);
  QKeyEvent endOfLine(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  QApplication::sendEvent(view, &endOfLine);
  if (!frame->View(1)->isVisible() || frame->View(1)->height() < 10) state.SkipWithError("not split");
  // A letter typed and taken back, each time with both panes painted as
  // the event loop paints them.
  for (auto _ : state) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(view, &key);
    QApplication::processEvents();
    // Taking the letter back keeps the line from growing, so each pass edits the same text.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(view, &back);
    QApplication::processEvents();
  }
  frame->Doc().SetModifiedFlag(false);
  delete frame;
}
BENCHMARK(BM_EditorKeystrokeAtTheEndWithTwoPanes)->Unit(benchmark::kMicrosecond);

}  // namespace
