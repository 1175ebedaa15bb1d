// A report scope for benchmarks: a catalogue run of one family on a table
// set, with every right and nothing to redisplay.
#pragma once

#include "data/qvdata.h"
#include "reports/catreport.h"

class BenchScope : public ReportScope {
 public:
  BenchScope(CQVData& db, const RwtCallback* family) : db_(db), run(&db, kRights, nullptr, family) {}
  CQVData& ScopeTables() override { return db_; }
  CScopeReport* ScopeRun() override { return &run; }
  void RedisplayScope() override {}
  static constexpr unsigned char kRights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  CQVData& db_;
  CCatalogueReport run;
};
