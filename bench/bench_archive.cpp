// Backup and restore of the stock card table STCRD: the archive written
// with compression and extracted again, at 10^4 and 10^6 records; and a
// folder of four such tables, compressed one at a time and several at once.
// The throughput counter (bytes of the table per second) should stay flat as
// the table grows: both directions are linear.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/archive.h"
#include "scratch.h"

namespace {

// STCRD with n records: the schema's empty table and record images that
// vary the way stock cards do (item, document, quantities).
uint64_t MakeStcrd(const std::string& folder, long n) {
  std::ifstream in(SchemaTables() + "/STCRD.DBF", std::ios::binary);
  std::string header((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto le16 = [&](size_t at) { return static_cast<size_t>(static_cast<unsigned char>(header[at])) |
                                      static_cast<size_t>(static_cast<unsigned char>(header[at + 1])) << 8; };
  const size_t headerLen = le16(8), recordLen = le16(10);
  header.resize(headerLen);
  for (int i = 0; i < 4; ++i) header[4 + static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xff);
  std::ofstream out(folder + "/STCRD.DBF", std::ios::binary | std::ios::trunc);
  out << header;
  std::string record(recordLen, ' ');
  for (long r = 0; r < n; ++r) {
    char text[96];
    std::snprintf(text, sizeof text, "ITEM%06ld   IV%08ld  %10.2f %10.2f 2567%02ld%02ld", r % 5000, r / 3,
                  static_cast<double>(r % 97), static_cast<double>((r * 31) % 1000) / 4, r % 12 + 1, r % 28 + 1);
    std::memcpy(record.data() + 1, text, std::min(recordLen - 1, std::strlen(text)));
    out.write(record.data(), static_cast<std::streamsize>(recordLen));
  }
  out << '\x1a';
  return static_cast<uint64_t>(headerLen + recordLen * static_cast<size_t>(n) + 1);
}

void BM_BackupStcrd(benchmark::State& state) {
  Scratch scratch;
  const std::string data = scratch.file("DAT");
  std::filesystem::create_directories(data);
  const uint64_t bytes = MakeStcrd(data, state.range(0));
  for (auto _ : state) {
    backup::Run run(nullptr);
    if (backup::WriteArchive(run, true, scratch.file("corvane.5"), data, {"*.dbf"}) != 0) std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void BM_RestoreStcrd(benchmark::State& state) {
  Scratch scratch;
  const std::string data = scratch.file("DAT"), out = scratch.file("OUT");
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(out);
  const uint64_t bytes = MakeStcrd(data, state.range(0));
  backup::Run writer(nullptr);
  if (backup::WriteArchive(writer, true, scratch.file("corvane.5"), data, {"*.dbf"}) != 0) std::abort();
  for (auto _ : state) {
    backup::Run run(nullptr);
    if (backup::ExtractArchive(run, scratch.file("corvane.5"), out, {}) != 0) std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

// Four tables of 250,000 records: the files are compressed one at a time
// (argument 1) or as many at once as the cores allow (0).
void BM_BackupFourTables(benchmark::State& state) {
  Scratch scratch;
  const std::string data = scratch.file("DAT");
  std::filesystem::create_directories(data);
  const uint64_t bytes = MakeStcrd(data, 250000);
  for (const char* name : {"STCRD1.DBF", "STCRD2.DBF", "STCRD3.DBF"})
    std::filesystem::copy_file(data + "/STCRD.DBF", data + "/" + name);
  for (auto _ : state) {
    backup::Run run(nullptr);
    run.compressions = static_cast<int>(state.range(0));
    if (backup::WriteArchive(run, true, scratch.file("corvane.5"), data, {"*.dbf"}) != 0) std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(4 * bytes) * state.iterations());
}

BENCHMARK(BM_BackupStcrd)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RestoreStcrd)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
// Wall-clock time: the compressions run on threads other than the timed one.
BENCHMARK(BM_BackupFourTables)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
