// Every widget test gets the application object before its first widget,
// whichever test runs first or alone.
#include <gtest/gtest.h>

#include "support/qt_app.h"

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { qvtest::app(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
