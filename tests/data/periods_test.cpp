// The period table read from ISPRD, the period of a date and the date
// checks with the messages they show.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/dates.h"
#include "data/periods.h"
#include "data/writescope.h"
#include "engine/date4.h"
#include "qvtable_artrn.h"
#include "qvtable_isprd.h"
#include "support/schema_tables.h"
#include "support/tempdir.h"

namespace {

// Records every box and answers from a script (OK when it runs out).
class ScriptedPresenter : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest& request) override {
    numbers.push_back(request.number);
    texts.push_back(request.text);
    if (answers.empty()) return kButtonOk;
    int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}

  std::vector<int> numbers;
  std::vector<std::string> texts;
  std::deque<int> answers;
};

std::vector<std::string>& engineErrors() {
  static std::vector<std::string> errors;
  return errors;
}

void collectEngineError(CODE4*, const char* title, const char* text) {
  engineErrors().push_back(std::string(title) + " " + (text ? text : ""));
}

struct PeriodRow {
  std::string start;
  std::string end;
  char lock;
};

// Periods 1 to 24 month by month from January 2024 to December 2025.
std::vector<PeriodRow> MonthlyPeriods() {
  std::vector<PeriodRow> rows;
  for (int n = 0; n < kPeriodCount; ++n) {
    int year = 2024 + n / 12;
    int month = n % 12 + 1;
    char yyyymm[7];
    std::snprintf(yyyymm, sizeof yyyymm, "%04d%02d", year, month);
    char first[9];
    char last[9];
    GetMonthBounds(yyyymm, first, last);
    rows.push_back({first, last, ' '});
  }
  return rows;
}

class PeriodsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Message texts that show their arguments.
    std::filesystem::create_directory(dir.file("THAI"));
    std::ofstream(dir.file("THAI/IS.TXT")) << "70\t%s - %s\n310\t%d\n1021\tlocked\n4303\tbefore\n";
    SetLanguageDir(dir.file("THAI").c_str());
    SetMessagePresenter(&presenter);
    engineErrors().clear();
    error4setReporter(collectEngineError);
    std::memset(static_cast<void*>(&qv), 0, sizeof qv);
    ASSERT_EQ(InitDatabase(&qv.cb4), 0);
    rows = MonthlyPeriods();
    WritePeriods();
  }
  void TearDown() override {
    code4initUndo(&qv.cb4);
    error4setReporter(nullptr);
    SetLanguageDir(nullptr);
    SetMessagePresenter(nullptr);
    SetBuddhistEra(0);
  }

  // Writes rows as the one ISPRD record (through a form's own engine) and
  // reloads the table. Period n is fields 3n-2 (start), 3n-1 (end) and 3n
  // (lock).
  void WritePeriods() {
    CQVData form;
    ASSERT_EQ(InitFormDatabase(form, this), 0);
    DATA4* d = UseISPRD(form);
    ASSERT_NE(d, nullptr);
    bool append = d4top(d) != 0;
    d4blank(d);
    for (int n = 0; n < kPeriodCount; ++n) {
      f4assign(d4fieldJ(d, 3 * n + 1), rows[n].start.c_str());
      f4assign(d4fieldJ(d, 3 * n + 2), rows[n].end.c_str());
      f4assignChar(d4fieldJ(d, 3 * n + 3), rows[n].lock);
    }
    ASSERT_EQ(d4write(d, append ? 0 : d4recNo(d), 0), 0);
    CloseFormDatabase(form);
    ReloadPeriodTable(&qv);
  }

  std::vector<int> Shown() {
    std::vector<int> shown = presenter.numbers;
    presenter.numbers.clear();
    presenter.texts.clear();
    return shown;
  }

  qvtest::SchemaTables dir;  // every schema table, the folders pointed at it
  ScriptedPresenter presenter;
  std::vector<PeriodRow> rows;
};

TEST_F(PeriodsTest, PeriodOfADate) {
  struct Case {
    const char* date;
    int period;
  } cases[] = {
      {"20240101", 1},  {"20240131", 1}, {"20240201", 2}, {"20240315", 3},
      {"20241231", 12}, {"20250101", 13}, {"20251231", 24},
      {"20231231", -1}, {"20260101", -1},                  // outside the two years
      {"", -1},         {"        ", -1}, {"20240230", -1},  // blank and invalid
      {"2024031", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(GetPeriodOfDate(c.date), c.period);
  }
  EXPECT_TRUE(presenter.numbers.empty());
}

TEST_F(PeriodsTest, ADateInAGapBelongsToTheNextPeriod) {
  rows[0].end = "20240125";
  WritePeriods();
  EXPECT_EQ(GetPeriodOfDate("20240125"), 1);
  EXPECT_EQ(GetPeriodOfDate("20240128"), 2);
}

TEST_F(PeriodsTest, DatesAndStatusOfAPeriod) {
  rows[4].lock = 'Y';
  rows[5].lock = 'N';
  WritePeriods();
  char start[10];
  char end[10];
  std::memset(start, '#', sizeof start);
  std::memset(end, '#', sizeof end);
  ASSERT_EQ(GetPeriodDates(3, start, end), 0);
  EXPECT_EQ(std::string(start, 9), "20240301#");  // eight characters, no zero byte
  EXPECT_EQ(std::string(end, 9), "20240331#");
  ASSERT_EQ(GetPeriodDates(24, nullptr, end), 0);
  EXPECT_EQ(std::string(end, 8), "20251231");
  EXPECT_EQ(GetPeriodDates(0, start, end), -1);
  EXPECT_EQ(GetPeriodDates(25, start, end), -1);

  EXPECT_EQ(GetPeriodStatus(5), 1);
  EXPECT_EQ(GetPeriodStatus(6), 0);  // only 'Y' locks
  EXPECT_EQ(GetPeriodStatus(1), 0);
  EXPECT_EQ(GetPeriodStatus(0), -1);
  EXPECT_EQ(GetPeriodStatus(25), -1);
}

// Sets or clears period n's lock through an engine of its own, as another
// program would.
void WriteLock(void* owner, int n, char lock) {
  CQVData form;
  ASSERT_EQ(InitFormDatabase(form, owner), 0);
  DATA4* d = UseISPRD(form);
  ASSERT_EQ(d4top(d), 0);
  f4assignChar(d4fieldJ(d, 3 * n), lock);
  ASSERT_EQ(d4write(d, d4recNo(d), 0), 0);
  CloseFormDatabase(form);
}

TEST_F(PeriodsTest, TheTableFollowsChangesOnDisk) {
  EXPECT_EQ(LoadPeriodTable(&qv), 0);
  EXPECT_EQ(GetPeriodStatus(3), 0);
  WriteLock(this, 3, 'Y');
  // The next query sees the lock without a reload.
  EXPECT_EQ(GetPeriodStatus(3), 1);
  WriteLock(this, 3, ' ');
  EXPECT_EQ(GetPeriodStatus(3), 0);
  // The loader closes ISPRD when it opened it, and leaves it open otherwise.
  EXPECT_EQ(code4data(&qv.cb4, "ISPRD"), nullptr);
  ASSERT_NE(UseISPRD(qv), nullptr);
  ReloadPeriodTable(&qv);
  EXPECT_NE(code4data(&qv.cb4, "ISPRD"), nullptr);
}

// A save looks at the table once, and the next save looks again: a lock
// another program sets between two saves refuses the second one's dates.
TEST_F(PeriodsTest, ALockSetBetweenTwoSavesIsSeenByTheNext) {
  for (char lock : {'Y', ' '}) {
    SCOPED_TRACE(lock == 'Y' ? "locked" : "unlocked");
    {
      WriteScope save;
      EXPECT_EQ(GetPeriodStatus(3), lock == 'Y' ? 0 : 1);
      ASSERT_EQ(save.Commit(), 0);
    }
    WriteLock(this, 3, lock);
    WriteScope save;
    EXPECT_EQ(GetPeriodStatus(3), lock == 'Y' ? 1 : 0);
    ASSERT_EQ(save.Commit(), 0);
  }
}

// A period locked in one program refuses its dates in another at once.
TEST_F(PeriodsTest, ALockSetInAnotherProcessRefusesTheDate) {
  EXPECT_EQ(v_datprd("20240315"), 1);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::memset(static_cast<void*>(&qv), 0, sizeof qv);
    if (InitDatabase(&qv.cb4) != 0) _exit(3);
    WriteLock(this, 3, 'Y');
    _exit(::testing::Test::HasFailure() ? 4 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(v_datprd("20240315"), 0);
  EXPECT_EQ(Shown(), std::vector<int>{1021});
}

TEST_F(PeriodsTest, AnEmptyPeriodTableHoldsNoDate) {
  CQVData form;
  ASSERT_EQ(InitFormDatabase(form, this), 0);
  DATA4* d = UseISPRD(form);
  ASSERT_EQ(d4top(d), 0);
  ASSERT_EQ(d4delete(d), 0);
  ASSERT_EQ(d4pack(d), 0);
  CloseFormDatabase(form);
  ReloadPeriodTable(&qv);
  EXPECT_EQ(GetPeriodOfDate("20240315"), -1);
  EXPECT_EQ(v_datprd("20240315"), 0);
  EXPECT_EQ(Shown(), std::vector<int>{kMsgDateOutsidePeriods});
}

TEST_F(PeriodsTest, ALockedPeriodRefusesItsDatesUntilUnlocked) {
  rows[2].lock = 'Y';
  WritePeriods();
  EXPECT_EQ(v_datprd("20240315"), 0);
  EXPECT_EQ(Shown(), std::vector<int>{kMsgPeriodLocked});
  EXPECT_EQ(v_datprd("20240415"), 1);
  EXPECT_TRUE(Shown().empty());

  rows[2].lock = ' ';
  WritePeriods();
  EXPECT_EQ(v_datprd("20240315"), 1);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(PeriodsTest, ADateOutsideThePeriodsShowsTheYearInTheCompanysEra) {
  EXPECT_EQ(v_datprd("20231231"), 0);
  EXPECT_EQ(presenter.numbers, std::vector<int>{kMsgDateOutsidePeriods});
  EXPECT_EQ(presenter.texts, std::vector<std::string>{"01/01/2024 - 31/12/2025"});
  Shown();

  SetBuddhistEra(1);
  ShowPeriodRangeError();
  EXPECT_EQ(presenter.texts, std::vector<std::string>{"01/01/2567 - 31/12/2568"});
}

TEST_F(PeriodsTest, WithoutAPeriodTableNoDateIsAccepted) {
  std::filesystem::remove(dir.file("ISPRD.DBF"));
  ReloadPeriodTable(&qv);
  EXPECT_FALSE(engineErrors().empty());  // the engine said why
  EXPECT_EQ(LoadPeriodTable(&qv), -1);
  EXPECT_EQ(GetPeriodOfDate("20240315"), -1);
  char start[8];
  EXPECT_EQ(GetPeriodDates(3, start, nullptr), -1);
  EXPECT_EQ(GetPeriodStatus(3), -1);
  EXPECT_EQ(v_datprd("20240315"), 0);
  EXPECT_EQ(Shown(), std::vector<int>{kMsgDateOutsidePeriods});
}

// A date field in a record buffer.
class DateFieldTest : public PeriodsTest {
 protected:
  void SetUp() override {
    PeriodsTest::SetUp();
    rows[2].lock = 'Y';
    WritePeriods();
    ASSERT_EQ(InitFormDatabase(form, this), 0);
    ASSERT_NE(UseARTRN(form), nullptr);
    field = GetFldARTRN(form)->docdat;
  }
  void TearDown() override {
    CloseFormDatabase(form);
    PeriodsTest::TearDown();
  }

  CQVData form;
  FIELD4* field = nullptr;
};

TEST_F(DateFieldTest, DateAfterYearStart) {
  struct Case {
    const char* date;
    int strict;
    int result;
    std::vector<int> shown;
  } cases[] = {
      {"20231215", 0, 1, {}},                          // before the year: not checked
      {"20231215", 1, 0, {kMsgDateOutsidePeriods}},    // unless strict
      {"        ", 0, 1, {}},                          // a blank date sorts first
      {"20240315", 0, 1, {kMsgPeriodLocked}},          // checked, but only shown
      {"20240315", 1, 0, {kMsgPeriodLocked}},
      {"20260105", 0, 1, {kMsgDateOutsidePeriods}},
      {"20260105", 1, 0, {kMsgDateOutsidePeriods}},
      {"20240415", 0, 1, {}},
      {"20240415", 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + (c.strict ? " strict" : ""));
    f4assign(field, c.date);
    EXPECT_EQ(CheckDateAfterYearStart(field, c.strict), c.result);
    EXPECT_EQ(Shown(), c.shown);
  }
  f4assign(field, "20240315");
  EXPECT_EQ(CheckFieldDateInPeriod(field), 0);
  EXPECT_EQ(Shown(), std::vector<int>{kMsgPeriodLocked});
}

TEST_F(PeriodsTest, NoLockedPeriod) {
  EXPECT_EQ(CheckNoLockedPeriod(), 1);
  EXPECT_TRUE(Shown().empty());
  rows[6].lock = 'Y';
  rows[4].lock = 'Y';
  WritePeriods();
  EXPECT_EQ(CheckNoLockedPeriod(), 0);
  EXPECT_EQ(presenter.numbers, std::vector<int>{kMsgLockedPeriodExists});
  EXPECT_EQ(presenter.texts, std::vector<std::string>{"5"});  // the first locked one
}

TEST_F(PeriodsTest, EntryDate) {
  rows[2].lock = 'Y';
  WritePeriods();
  constexpr int kBrowse = 0;
  constexpr int kAdding = 1;
  constexpr int kEditing = 2;
  struct Case {
    const char* date;
    const char* argument;
    int mode;
    int strict;
    int answer;  // to question 4303
    int result;
    std::vector<int> shown;
  } cases[] = {
      // Without an argument text every date is refused, silently.
      {"20240415", "", kEditing, 1, kButtonOk, 0, {}},
      {"20240415", nullptr, kEditing, 0, kButtonOk, 0, {}},
      // Before the year: passes outside adding, while adding on OK.
      {"20231215", "X", kEditing, 0, kButtonOk, 1, {}},
      {"20231215", "X", kBrowse, 0, kButtonOk, 1, {}},
      {"20231215", "X", kAdding, 0, kButtonOk, 1, {kMsgDateBeforeYearStart}},
      {"20231215", "X", kAdding, 0, kButtonCancel, 0, {kMsgDateBeforeYearStart}},
      {"20231215", "X", kAdding, 0, 0, 0, {kMsgDateBeforeYearStart}},  // closed with Esc
      {"20231215", "X", kAdding, 1, kButtonOk, 0, {kMsgDateOutsidePeriods}},
      // Otherwise the period check, whose answer counts only when strict.
      {"20240315", "X", kAdding, 0, kButtonOk, 1, {kMsgPeriodLocked}},
      {"20240315", "X", kAdding, 1, kButtonOk, 0, {kMsgPeriodLocked}},
      {"20260105", "X", kEditing, 0, kButtonOk, 1, {kMsgDateOutsidePeriods}},
      {"20260105", "X", kEditing, 1, kButtonOk, 0, {kMsgDateOutsidePeriods}},
      {"20240415", "X", kAdding, 1, kButtonOk, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " mode " + std::to_string(c.mode) + (c.strict ? " strict" : ""));
    presenter.answers = {c.answer};
    EXPECT_EQ(ValidateEntryDate(c.date, c.argument, c.mode, c.strict), c.result);
    EXPECT_EQ(Shown(), c.shown);
  }
}

}  // namespace
