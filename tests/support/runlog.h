// What a run reported to the run log, for the test's length: every entry's
// number and text, whether it went to a log file or to an error box.
#pragma once

#include <string>
#include <vector>

#include "forms/runlog.h"

namespace qvtest {

class RecordedRunLog {
 public:
  struct Entry {
    int number;
    std::string text;
  };
  RecordedRunLog() {
    SetRunLogSink([this](int number, const std::string& text) { entries.push_back({number, text}); });
  }
  ~RecordedRunLog() { SetRunLogSink(nullptr); }
  RecordedRunLog(const RecordedRunLog&) = delete;
  RecordedRunLog& operator=(const RecordedRunLog&) = delete;

  std::vector<int> Numbers() const {
    std::vector<int> out;
    for (const Entry& e : entries) out.push_back(e.number);
    return out;
  }

  std::vector<Entry> entries;
};

}  // namespace qvtest
