// A scratch folder for a benchmark run, removed at exit.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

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
