// A scratch folder for a benchmark run, removed at exit.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

#include "engine/xbase.h"

class Scratch {
 public:
  Scratch() {
    char tmpl[] = "/tmp/qvbench-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (made == nullptr) std::abort();
    path_ = made;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline Scratch& scratch() {
  static Scratch s;
  return s;
}

// Peak resident memory of the process over a stretch of work: start() sets
// the kernel's high-water mark back to the current size, megabytes() reads
// how far above the starting size it went.
class PeakMemory {
 public:
  void start() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    base_ = read("VmRSS:");
  }
  double megabytes() const {
    long peak = read("VmHWM:");
    return peak > base_ ? static_cast<double>(peak - base_) / 1024.0 : 0.0;
  }

 private:
  static long read(const char* what) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, what, std::strlen(what)) == 0) kb = std::atol(line + std::strlen(what));
    std::fclose(f);
    return kb;
  }
  long base_ = 0;
};

// Read calls the process has made (pread included), from /proc/self/io.
inline long readCalls() {
  FILE* f = std::fopen("/proc/self/io", "r");
  if (f == nullptr) return 0;
  char line[128];
  long n = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "syscr:", 6) == 0) n = std::atol(line + 6);
  std::fclose(f);
  return n;
}

// A table filled fast for a benchmark's fixture: opened without its index,
// appended to, and its production index rebuilt once at the end.
struct Bulk {
  CODE4 cb{};
  DATA4* d = nullptr;
  std::string path;
  explicit Bulk(const std::string& file) : path(file) {
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.autoOpen = 0;
    cb.safety = 0;
    d = d4open(&cb, path.c_str());
    if (d == nullptr) std::abort();
  }
  void blank() { d4blank(d); }
  void set(const char* name, const std::string& v) { f4assign(d4field(d, name), v.c_str()); }
  void set(const char* name, double v) { f4assignDouble(d4field(d, name), v); }
  void append() {
    if (d4append(d) != 0) std::abort();
  }
  // One record of the given texts (and an amount in amountField).
  void append(const std::map<std::string, std::string>& values, double amount = 0, const char* amountField = nullptr) {
    d4blank(d);
    for (const auto& [k, v] : values) f4assign(d4field(d, k.c_str()), v.c_str());
    if (amountField) f4assignDouble(d4field(d, amountField), amount);
    append();
  }
  ~Bulk() {
    std::string cdx = path.substr(0, path.size() - 4) + ".CDX";
    if (std::filesystem::exists(cdx)) {
      INDEX4* i = i4open(d, cdx.c_str());
      if (i == nullptr || i4reindex(i) != 0) std::abort();
    }
    code4initUndo(&cb);
  }
};

// The empty tables of the schema, written by the build beside the programs.
inline std::string SchemaTables() {
  char exe[4096] = {0};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) std::abort();
  return std::filesystem::path(exe).parent_path().parent_path().string() + "/schema-tables";
}
