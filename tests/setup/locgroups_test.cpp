// The location-group check on closing the location list, on a small
// company: the questions, the switch written under its lock, a held
// company record keeping the list open.
#include "setup/locgroups.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "data/company.h"
#include "data/company_fixture.h"
#include "support/processes.h"

namespace qvtest {
namespace {

class LocationGroupsTest : public CompanyFixture {
 public:
  void company(const char* groupSwitch, std::vector<std::string> groups) {
    writeCompany({{"LOC_GROUP", groupSwitch}});
    int n = 0;
    for (const std::string& g : groups)
      appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "21"}, {"TYPCOD", "L" + std::to_string(++n)}, {"DEPCOD", g}});
    appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "22"}, {"TYPCOD", "G1"}, {"DEPCOD", "XX"}});  // not a location
    ASSERT_EQ(OpenCompanyData(&db), 0);
  }
  std::string stored() { return readField(data() + "/ISINFO.DBF", "LOC_GROUP"); }
};

TEST_F(LocationGroupsTest, Cases) {
  struct Case {
    const char* before;
    std::vector<std::string> groups;
    std::vector<int> answers;
    int result;
    std::vector<int> shown;
    const char* after;
  };
  const std::vector<Case> cases = {
      {"N", {"A", "", "B"}, {}, 0, {84}, "N"},
      {"Y", {"", ""}, {kButtonOk}, 1, {655}, "N"},
      {"Y", {"", ""}, {kButtonCancel}, 0, {655}, "Y"},
      {"N", {"", ""}, {}, 1, {}, "N"},
      {"N", {"A", "B"}, {kButtonOk}, 1, {656}, "Y"},
      {"N", {"A", "B"}, {kButtonCancel}, 0, {656}, "N"},
      {"Y", {"A"}, {}, 1, {}, "Y"},
      {"Y", {}, {}, 1, {}, "Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " " + std::to_string(c.groups.size()) + " answers " +
                 std::to_string(c.answers.size()));
    TearDown();
    SetUp();
    company(c.before, c.groups);
    messages.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(CheckLocationGroupsOnClose(&db), c.result);
    EXPECT_EQ(messages.numbers(), c.shown);
    CloseAllTables(&db);
    EXPECT_EQ(stored(), c.after);
  }
}

// A company record another program holds keeps the list open and the
// switch unchanged.
TEST_F(LocationGroupsTest, AHeldCompanyRecordKeepsTheListOpen) {
  company("N", {"A", "B"});
  qvtest::RecordHolder holder(data() + "/ISINFO.DBF", 1);
  lockWait.cancel = true;
  messages.answers = {kButtonOk};
  EXPECT_EQ(CheckLocationGroupsOnClose(&db), 0);
  holder.letGo();
  CloseAllTables(&db);
  EXPECT_EQ(stored(), "N");
}

}  // namespace
}  // namespace qvtest
