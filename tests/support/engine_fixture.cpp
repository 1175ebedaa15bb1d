/*
 * Gives each test a freshly initialised engine and gathers reported errors in one process-wide
 * list, which SetUp empties and TearDown leaves readable.
 */
#include "support/engine_fixture.h"

namespace qvtest {

std::vector<std::string>& reportedErrors() {
  static std::vector<std::string> errors;
  return errors;
}

void collectError(CODE4*, const char* title, const char* text) {
  // A null text is collected as empty, leaving the title and a space.
  reportedErrors().push_back(std::string(title) + " " + (text ? text : ""));
}

void EngineTest::SetUp() {
  reportedErrors().clear();
  error4setReporter(collectError);
  ASSERT_EQ(code4init(&cb, nullptr, kEngineVersion, kCode4Size), 0);
  cb.safety = 0;
  cb.lockAttempts = 1;
  cb.unlockAuto = 0;
  cb.autoOpen = 0;
}

void EngineTest::TearDown() {
  code4initUndo(&cb);
  error4setReporter(nullptr);
}

}  // namespace qvtest
