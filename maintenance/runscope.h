// The scope of a maintenance run that opens the company's tables for its own
// use: however the run ends, its tables are closed and the engine's access
// mode is put back, so that the program's next opening shares them again.
#pragma once

#include "data/company.h"
#include "data/qvdata.h"

class ExclusiveRunScope {
 public:
  explicit ExclusiveRunScope(CQVData* db) : db_(db), mode_(db->cb4.accessMode) {}
  ~ExclusiveRunScope() {
    CloseAllTables(db_);
    db_->cb4.accessMode = mode_;
  }
  ExclusiveRunScope(const ExclusiveRunScope&) = delete;
  ExclusiveRunScope& operator=(const ExclusiveRunScope&) = delete;

  // The access mode the run found.
  int mode() const { return mode_; }

 private:
  CQVData* db_;
  int mode_;
};
