// A benchmark's company: a folder of the schema's empty tables made the
// program's folders, and the periods of 2026 and 2027.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/scratch.h"
#include "data/qvdata.h"

// A company folder of the schema's empty tables, named prefix + a count,
// made the data, program, security and lot folder.
inline std::string NewCompanyFolder(const char* prefix) {
  static int n = 0;
  const std::string folder = scratch().file((prefix + std::to_string(++n)).c_str());
  std::filesystem::create_directories(folder);
  for (const auto& e : std::filesystem::directory_iterator(SchemaTables()))
    std::filesystem::copy_file(e.path(), folder + "/" + e.path().filename().string());
  for (char* path : {is_path, sec_path, prog_path, stlot_path}) std::snprintf(path, kPathSize, "%s", folder.c_str());
  return folder;
}

// The 24 periods of 2026 and 2027. A period file changed in the last two
// seconds is read again at every look (its time may not have moved): aged,
// so postings measure alike however soon after set-up they run.
inline void WritePeriods(const std::string& folder) {
  {
    Bulk prd(folder + "/ISPRD.DBF");
    std::map<std::string, std::string> p;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 24; ++m) {
      char beg[16], end[16];
      const int year = 2026 + (m - 1) / 12, month = (m - 1) % 12 + 1;
      std::snprintf(beg, sizeof beg, "%04d%02d01", year, month);
      std::snprintf(end, sizeof end, "%04d%02d%02d", year, month, days[month - 1]);
      const std::string suffix = std::to_string(month) + (m > 12 ? "NY" : "");
      p["BEG" + suffix] = beg;
      p["END" + suffix] = end;
    }
    prd.append(p);
  }
  std::filesystem::last_write_time(folder + "/ISPRD.DBF",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}
