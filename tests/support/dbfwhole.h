// A table's file as another xBase reader meets it: its record area whole,
// no end mark (0x1A) before the last record the header counts, and every
// record read by an independent DBF reader (dbfread).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/oracle.h"

namespace qvtest {

// The record area of a table as its file holds it: where a deletion byte is
// neither blank nor '*', or an end mark (0x1A) lies before the end of the
// last record the header counts, "record N" for each; empty when whole.
// Other xBase readers stop at the first end mark they meet.
inline std::vector<std::string> BreaksInRecordArea(const std::string& table) {
  std::ifstream in(table, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> breaks;
  if (bytes.size() < 32) return {"no header"};
  auto le = [&](size_t at, int n) {
    unsigned long v = 0;
    for (int i = n - 1; i >= 0; --i) v = v * 256 + static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return static_cast<size_t>(v);
  };
  const size_t count = le(4, 4), headerLen = le(8, 2), width = le(10, 2);
  for (size_t rec = 0; rec < count; ++rec) {
    const size_t at = headerLen + rec * width;
    if (at + width > bytes.size()) {
      breaks.push_back("record " + std::to_string(rec + 1) + " past the end of the file");
      break;
    }
    const std::string_view image(bytes.data() + at, width);
    if ((image[0] != ' ' && image[0] != '*') || image.find('\x1A') != std::string_view::npos)
      breaks.push_back("record " + std::to_string(rec + 1));
  }
  return breaks;
}

// What dbfread reads of a table, live and deleted records together, against
// the header's count.
inline void ExpectReadWholeByDbfread(const std::string& table) {
  std::string error;
  Json read = runHelper(pythonOracle(), "oracle_dbfread.py", {table}, {}, &error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(read["live"].size() + read["deleted"].size(), static_cast<size_t>(read["header"]["count"].number()))
      << table;
}

}  // namespace qvtest
