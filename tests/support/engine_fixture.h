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
std::vector<std::string>& reportedErrors();
void collectError(CODE4*, const char* title, const char* text);

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  CODE4 cb{};
  TempDir dir;
};

}  // namespace qvtest
