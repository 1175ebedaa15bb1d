// libFuzzer harness for the table reader. The input is a DBF file; whatever
// follows the marker "\n--FPT--\n" is the memo file beside it. The table is
// opened, every record walked and every field read as text, number and memo.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/xbase.h"

namespace {

constexpr std::string_view kMarker = "\n--FPT--\n";
// A tiny file may claim billions of records; the walk stops at the physical
// end anyway, this only bounds a run on a large input.
constexpr long kMaxSteps = 20000;

void silent(CODE4*, const char*, const char*) {}

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

struct Harness {
  CODE4 cb{};
  std::string dir, dbf, fpt;

  Harness() {
    char tmpl[] = "/tmp/qvfuzz-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (made == nullptr) std::abort();
    dir = made;
    dbf = dir + "/T.DBF";
    fpt = dir + "/T.FPT";
    error4setReporter(silent);
    if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) std::abort();
    cb.autoOpen = 0;
    cb.lockAttempts = 1;
    cb.errOpen = cb.errGo = cb.errSkip = cb.errFieldName = 0;
  }
  ~Harness() {
    code4initUndo(&cb);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Harness& harness() {
  static Harness h;
  return h;
}

// Reads every field of the current record the ways callers do; the sums
// keep the reads from being optimised away.
void readRecord(DATA4* d, volatile unsigned long& sink) {
  int n = d4numFields(d);
  for (int j = 1; j <= n; ++j) {
    FIELD4* f = d4fieldJ(d, j);
    if (f == nullptr) continue;
    const char* text = f4str(f);
    if (text != nullptr) sink = sink + std::strlen(text);
    double v = f4double(f);
    sink = sink + (v == v ? 1 : 0);
    sink = sink + static_cast<unsigned long>(f4long(f)) + static_cast<unsigned long>(f4true(f));
    int type = f4type(f);
    if (type == 'M' || type == 'G' || type == 'X' || type == 'P' || type == 'W' || type == 'B') {
      const char* memo = f4memoStr(f);
      if (memo != nullptr) sink = sink + std::strlen(memo);
      sink = sink + static_cast<unsigned long>(f4memoLen(f));
    }
    // A memo error stays pending and would stop every later call.
    error4set(d->codeBase, 0);
  }
  const char* rec = d4record(d);
  long width = d4recWidth(d);
  for (long i = 0; i < width; ++i) sink = sink + static_cast<unsigned char>(rec[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = harness();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find(kMarker);
  size_t dbfSize = split == std::string_view::npos ? size : split;
  if (!writeFile(h.dbf, data, dbfSize)) return 0;
  std::error_code ec;
  if (split == std::string_view::npos) {
    std::filesystem::remove(h.fpt, ec);
  } else {
    size_t start = split + kMarker.size();
    if (!writeFile(h.fpt, data + start, size - start)) return 0;
  }

  volatile unsigned long sink = 0;
  DATA4* d = d4open(&h.cb, h.dbf.c_str());
  if (d != nullptr) {
    long steps = 0;
    for (int rc = d4top(d); rc == 0 && steps < kMaxSteps; rc = d4skip(d, 1), ++steps) readRecord(d, sink);
    error4set(&h.cb, 0);
    long count = d4recCount(d);
    for (long rec : {count, count + 1, 1L, 0L, -1L}) {
      if (d4go(d, rec) == 0) readRecord(d, sink);
      error4set(&h.cb, 0);
    }
    if (d4bottom(d) == 0) readRecord(d, sink);
    if (d4skip(d, -1) == 0) readRecord(d, sink);
    error4set(&h.cb, 0);
    d4close(d);
  }
  error4set(&h.cb, 0);
  return 0;
}
