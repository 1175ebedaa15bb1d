// Small pieces the partner recalculation and its document checks share:
// blank tests, a record's bytes kept to compare or put back,
// and the window's parameters.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "base/rounding.h"
#include "base/textutil.h"
#include "engine/xbase.h"

struct CQVData;

namespace partyrun {


// A record buffer as it was: whether it changed since, and putting it back.
class Image {
 public:
  explicit Image(DATA4* d) : bytes_(d4record(d), d4record(d) + d4recWidth(d)) {}
  bool Changed(DATA4* d) const { return std::memcmp(d4record(d), bytes_.data(), bytes_.size()) != 0; }
  void Restore(DATA4* d) const { std::memcpy(d4record(d), bytes_.data(), bytes_.size()); }

 private:
  std::vector<char> bytes_;
};

// A one-character parameter of db's ISFLD record ("METHOD", "ROUNDUP");
// "" when the record is not there.
std::string Parameter(CQVData* db, const char* name);
// A date as the run log shows it.
std::string LogDate(const std::string& date);
// "!!" when two dates lie in different months, else two blanks.
const char* MonthMarker(const std::string& a, const std::string& b);
// An amount as the run log shows it.
std::string LogAmount(double v);

}  // namespace partyrun
