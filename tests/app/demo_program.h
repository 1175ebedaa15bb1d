// A window test over the demonstration company in the whole program: the
// program's parts installed, the company made by its generator and chosen.
#pragma once

#include "app/demo_company.h"
#include "app/startup.h"
#include "setup/frame_fixture.h"
#include "shell/rights.h"

namespace qvtest {

class DemoProgramTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    InstallProgramParts();
    GenerateDemoCompanyInto(install, lang.path());
    SetCurrentCompanyCode("DAT");
  }
};

}  // namespace qvtest
