// A window test over the demonstration company in the whole program: the
// program's parts installed, the company made by the qvdemo program (in a
// process of its own) copied in and chosen.
#pragma once

#include "app/startup.h"
#include "setup/frame_fixture.h"
#include "shell/rights.h"
#include "support/qvdemo_company.h"

namespace qvtest {

class DemoProgramTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    // Before anything opens its tables.
    ASSERT_NO_FATAL_FAILURE(CopyDemoCompanyInto(install));
    SetupScreenTest::SetUp();
    InstallProgramParts();
    SetCurrentCompanyCode("DAT");
  }
};

}  // namespace qvtest
