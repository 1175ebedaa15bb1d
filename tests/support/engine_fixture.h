// An engine per test with the settings the program uses, and small helpers
// to build tables.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/xbase.h"
#include "support/tempdir.h"

namespace qvtest {

// Engine errors are collected instead of printed.
inline std::vector<std::string>& reportedErrors() {
  static std::vector<std::string> errors;
  return errors;
}

inline void collectError(CODE4*, const char* title, const char* text) {
  reportedErrors().push_back(std::string(title) + " " + (text ? text : ""));
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reportedErrors().clear();
    error4setReporter(collectError);
    ASSERT_EQ(code4init(&cb, nullptr, kEngineVersion, kCode4Size), 0);
    cb.safety = 0;
    cb.lockAttempts = 1;
    cb.unlockAuto = 0;
    cb.autoOpen = 0;
  }
  void TearDown() override {
    code4initUndo(&cb);
    error4setReporter(nullptr);
  }

  CODE4 cb{};
  TempDir dir;
};

}  // namespace qvtest
