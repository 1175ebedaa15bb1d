// The report writer's start-up hooks: opening a company gives it the
// decimals of its pictures, the work folder and the real data and security
// folders of the templates' path variables.
#include <gtest/gtest.h>

#include "data/company_fixture.h"
#include "report/rwtreport.h"
#include "shell/rights.h"

namespace {

class ReportHooks : public qvtest::CompanyFixture {
 protected:
  void TearDown() override {
    SetCompanyOpenedHook(nullptr);
    SetUserLoggedInHook(nullptr);
    SetQtyDecimals(4);
    SetFactorDecimals(4);
    SetPriceDecimals(2);
    SetReportPathVariables("", "");
    qvtest::CompanyFixture::TearDown();
  }
};

TEST_F(ReportHooks, CompanyOpeningSetsDecimalsAndFolders) {
  InstallReportWriterHooks();
  writeCompany({{"DSIMLPRI", "3"}, {"DSIMLQTY", "1"}, {"DSIMLFAC", "0"}, {"THINAM", "Thai Co"}});
  ASSERT_EQ(OpenCompanyData(&db), 0);
  const auto& vars = ReportPathVariables();
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[0].name, "DATA_PATH");
  EXPECT_EQ(vars[0].folder, data());
  EXPECT_EQ(vars[1].name, "SECURE_PATH");
  EXPECT_EQ(vars[1].folder, std::string(sec_path));
  CRwtReport r(&db, nullptr, nullptr, nullptr);
  ASSERT_EQ(r.LoadTemplateText("[data spec]\n~P: 0 \"PRI(8)\",\"X\",\"\"\n~Q: 0 \"QTY(8)\",\"X\",\"\"\n"
                               "~F: 0 \"FAC(8)\",\"X\",\"\"\n",
                               "H.RWT", vars),
            0);
  EXPECT_EQ(r.Template().fields[0].picture, "9999.999");
  EXPECT_EQ(r.Template().fields[1].picture, "99,999.9");
  EXPECT_EQ(r.Template().fields[2].picture, "9999,999");
}

}  // namespace
