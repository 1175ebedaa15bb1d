// CDX layer costs: bulk build of a million keys, random seeks, a full walk
// and inserts into a large tag. Seeks and walks run both with the change
// counter checked on every call (shared use) and without (exclusive use).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

#include "engine/cdx/cdx.h"

using namespace xb::cdx;

namespace {

// Also the highest record number in the built tag: its keys carry records 1 to kKeys, and
// BM_Inserts goes on from kKeys + 1, so no record number is used twice in a file.
constexpr uint32_t kKeys = 1'000'000;
constexpr int kKeyLen = 10;

// Eight digits with leading zeros make text order the same as number order: 42 gives "C00000042".
// That is nine characters, one fewer than kKeyLen.
std::string keyOf(uint32_t n) {
  char k[16];
  snprintf(k, sizeof k, "C%08u", n);
  return k;
}

struct Folder {
  std::string path;
  Folder() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/benchcdx-XXXXXX";
    path = mkdtemp(name);
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

const Folder& folder() {
  static Folder f;
  return f;
}

// The fixed seed gives the same list on every run. A million draws from four million values come
// in random order and repeat some keys; only the record number tells such entries apart.
const KeyList& millionKeys() {
  static KeyList keys = [] {
    KeyList k(kKeyLen, KeyKind::Character);
    k.reserve(kKeys);
    std::mt19937 rng(5);
    for (uint32_t r = 1; r <= kKeys; ++r) k.add(keyOf(rng() % (kKeys * 4)), r);
    return k;
  }();
  return keys;
}

// The result holds a pointer to keys, not a copy, so the list must outlive the create call that
// uses it. The static list of millionKeys does.
TagBuild tagOf(const KeyList& keys) {
  return {{"CODE", "CODE", "", kKeyLen, KeyKind::Character, 0, false}, &keys};
}

// The million-key file, built once for the read benchmarks.
const std::string& sharedFile() {
  static std::string path = [] {
    std::string p = folder().path + "/read.cdx";
    CdxFile f;
    if (f.create(p, {tagOf(millionKeys())}) != 0) std::abort();
    return p;
  }();
  return path;
}

void BM_BulkBuildMillion(benchmark::State& state) {
  // Fetched before the loop, so that drawing a million keys is not part of the build time.
  const KeyList& keys = millionKeys();
  std::string path = folder().path + "/build.cdx";
  for (auto _ : state) {
    CdxFile f;
    if (f.create(path, {tagOf(keys)}) != 0) state.SkipWithError("create failed");
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_BulkBuildMillion)->Unit(benchmark::kMillisecond);

void BM_RandomSeeks(benchmark::State& state) {
  CdxFile f;
  if (f.open(sharedFile(), true) != 0) return state.SkipWithError("open failed");
  f.setExclusive(state.range(0) != 0);
  Tag& tag = *f.tag("CODE");
  // Another seed than the list's, over the same range of values. A million draws out of four
  // million leave about 22% of the values present, so roughly one probe in five finds its key and
  // the others measure a miss. The probes are made up front to keep formatting out of the timing.
  std::mt19937 rng(9);
  std::vector<std::string> probes;
  for (int i = 0; i < 100'000; ++i) probes.push_back(keyOf(rng() % (kKeys * 4)));
  Cursor c;
  for (auto _ : state)
    for (const std::string& k : probes) benchmark::DoNotOptimize(tag.seek(k, c));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}
BENCHMARK(BM_RandomSeeks)->ArgName("exclusive")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FullWalk(benchmark::State& state) {
  CdxFile f;
  if (f.open(sharedFile(), true) != 0) return state.SkipWithError("open failed");
  f.setExclusive(state.range(0) != 0);
  Tag& tag = *f.tag("CODE");
  for (auto _ : state) {
    Cursor c;
    long n = 0;
    for (int rc = tag.first(c); rc == 0; rc = tag.next(c)) ++n;
    // Entries with equal keys count one by one, so a complete walk gives exactly kKeys. A failing
    // first or an early stop shows up here instead of passing as a fast run.
    if (n != kKeys) state.SkipWithError("walk incomplete");
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_FullWalk)->ArgName("exclusive")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 100,000 random inserts into the million-key tag, one lock each (as the
// table layer appends records) or all under one lock.
void BM_Inserts(benchmark::State& state) {
  std::string path = folder().path + "/insert.cdx";
  std::mt19937 rng(11);
  for (auto _ : state) {
    state.PauseTiming();
    // The inserts change the file, so each iteration starts from a fresh copy and the shared file
    // keeps its million keys for the read benchmarks. The copy of the iteration before is still
    // there and is overwritten.
    std::filesystem::copy_file(sharedFile(), path,
                               std::filesystem::copy_options::overwrite_existing);
    CdxFile f;
    if (f.open(path, false) != 0) return state.SkipWithError("open failed");
    Tag& tag = *f.tag("CODE");
    bool oneLock = state.range(0) != 0;
    state.ResumeTiming();
    if (oneLock) f.lock();
    // Records run from 1,000,001 to 1,100,000. A drawn key may already be in the tag, but never
    // with the same record number.
    for (uint32_t i = 0; i < 100'000; ++i)
      if (tag.insert(keyOf(rng() % (kKeys * 4)), kKeys + 1 + i) < 0)
        state.SkipWithError("insert failed");
    if (oneLock) f.unlock();
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_Inserts)
    ->ArgName("oneLock")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
