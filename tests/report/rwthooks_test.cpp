// The report writer's start-up hooks: opening a company gives it the
// decimals of its pictures, the work folder and the real data and security
// folders of the templates' path variables; the report-or-sample-form
// command sets the sample option of every template loaded after it.
#include <gtest/gtest.h>

#include "data/company_fixture.h"
#include "report/rwtreport.h"
#include "shell/appcommands.h"
#include "shell/rights.h"
#include "support/boxes.h"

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

TEST_F(ReportHooks, TheSampleFormCommandReachesTheTemplatesLoadedAfterIt) {
  InstallReportWriterHooks();
  qvtest::ScriptedBoxes boxes;
  SetMessagePresenter(&boxes);
  boxes.answers = {{41, kButtonOk}, {42, kButtonOk}};
  auto sampleOption = [this] {
    CRwtReport r(&db, nullptr, nullptr, nullptr);
    EXPECT_EQ(r.LoadTemplateText("[print options]\nLines=0\n", "S.RWT", ReportPathVariables()), 0);
    return r.Option(kOptSample);
  };
  EXPECT_EQ(sampleOption(), 0);
  ASSERT_TRUE(ToggleSampleFormMode());  // on
  EXPECT_EQ(sampleOption(), 1);
  ASSERT_TRUE(ToggleSampleFormMode());  // off again
  EXPECT_EQ(sampleOption(), 0);
  EXPECT_EQ(boxes.numbers, (std::vector<int>{41, 42}));
  SetSampleFormHook(nullptr);
  SetMessagePresenter(nullptr);
}

}  // namespace
