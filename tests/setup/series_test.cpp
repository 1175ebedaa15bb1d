// The series rules on a small company: the prefix check, the add rules,
// books and account sets; and two processes on one series.
#include "setup/series.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "data/company.h"
#include "data/company_fixture.h"
#include "data/runno.h"
#include "support/processes.h"
#include "qvtable_isacc.h"
#include "qvtable_isrun.h"

namespace qvtest {
namespace {

// Checks the rules for numbering series, books and account sets against a small company whose rows
// are written into its table files before db opens them. Within one process a test calls a rule,
// filling the ISRUN record first where the rule reads it, and compares the answer with the message
// boxes recorded. The tests that fork close the tables first and let each child open its own; the
// parent then judges the outcome from what the file holds.
class SeriesTest : public CompanyFixture {
 public:
  void SetUp() override {
    CompanyFixture::SetUp();
    writeCompany();
    series("IV", "IV", "Sales invoice", "N");
    series("RE", "RE", "Receipt", "N");
    series("QP", "QP", "Cash payment", "N");
    series("ZP", "QP", "Pay by cash", "N");
    series("ZP", "CQ", "Pay by cheque", "Y");
    series("GL", "JV", "General journal", "N", "JV");
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "ST01"}});
    appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "F"}, {"ACCCOD", "FA01"}});
    appendRecord(data() + "/GLJNL.DBF", {{"JNLTYP", "JV"}, {"VOUCHER", "JV0000001"}, {"VOUDAT", "20260105"}});
    ASSERT_EQ(OpenCompanyData(&db), 0);
  }
  void series(const char* type, const char* prefix, const char* name, const char* status, const char* code = "") {
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", type},
                                         {"PREFIX", prefix},
                                         {"POSDES", name},
                                         {"STATUS", status},
                                         {"DOCCOD", code},
                                         {"DOCNUM", "0000001"}});
  }
  // Record number of the series with this type and prefix.
  long recOf(const char* type, const char* prefix) {
    DATA4* d = UseISRUN(db);
    // Field contents lie in the record buffer without a terminating zero, so exactly two
    // characters are taken of each. The match is left as the current record.
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (std::string(f4ptr(d4field(d, "DOCTYP")), 2) == type && std::string(f4ptr(d4field(d, "PREFIX")), 2) == prefix)
        return d4recNo(d);
    // No record has number 0, and CheckSeriesPrefix takes 0 as adding, so a mistyped type or
    // prefix in a case would test an add instead of an edit.
    return 0;
  }
};

TEST_F(SeriesTest, PrefixCases) {
  struct Case {
    const char* text;
    const char* editType;  // the record being edited (type, prefix); null while adding
    const char* editPrefix;
    int accepted;
    int message;
  };
  const Case cases[] = {
      {"FA", nullptr, nullptr, 0, 0},       // silently refused
      {"A/", nullptr, nullptr, 0, 319},
      {"\\B", nullptr, nullptr, 0, 319},
      {"IV", nullptr, nullptr, 0, 1029},    // held by the invoices
      {"IV", "IV", "IV", 1, 0},             // its own record
      {"IV", "RE", "RE", 0, 1029},
      {"XX", nullptr, nullptr, 1, 0},
      {"QP", "ZP", "QP", 1, 0},             // the method beside the cash-payment series
      {"QP", "ZP", "CQ", 0, 1029},          // another method may not take it
      {"QP", nullptr, nullptr, 0, 1029},
  };
  for (const Case& c : cases) {
    messages.boxes.clear();
    long rec = c.editType != nullptr ? recOf(c.editType, c.editPrefix) : 0;
    EXPECT_EQ(CheckSeriesPrefix(&db, c.text, rec), c.accepted) << c.text;
    if (c.message == 0) {
      EXPECT_TRUE(messages.boxes.empty()) << c.text;
    } else {
      // Must stop here on a wrong count, since the next line reads boxes[0].
      ASSERT_EQ(messages.boxes.size(), 1u) << c.text;
      EXPECT_EQ(messages.boxes[0].number, c.message) << c.text;
    }
  }
  // The name of the holder goes with 1029.
  messages.boxes.clear();
  CheckSeriesPrefix(&db, "RE", 0);
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_NE(messages.boxes[0].text.find("RE - Receipt"), std::string::npos) << messages.boxes[0].text;
}

TEST_F(SeriesTest, PrefixValidatorAndAddDeleteRules) {
  // A blank prefix is refused without a message: the list compared at the end of this test holds
  // nothing but the three from FillSeriesNumber.
  EXPECT_EQ(ValidateSeriesPrefix(&db, "IV", "  ", 0), 0);
  EXPECT_EQ(ValidateSeriesPrefix(&db, "  ", "\xF9\xF9", 0), 1);
  EXPECT_EQ(ValidateSeriesPrefix(&db, "IV", "\xF9\xF9", 0), 1);  // not held by anybody
  EXPECT_TRUE(SeriesPrefixEditable(true, 'N'));
  EXPECT_FALSE(SeriesPrefixEditable(false, 'N'));
  EXPECT_TRUE(SeriesPrefixEditable(false, 'Y'));
  EXPECT_TRUE(SeriesPrefixEditable(false, 'T'));
  // The answer is 0 or the number of a message, which is returned and not shown. With a blank type
  // that number depends on the prefix: 2011 for the two 0xF9 bytes, 2021 for AB.
  EXPECT_EQ(SeriesAddRefusal("IV", "IV"), 0);
  EXPECT_EQ(SeriesAddRefusal("  ", "\xF9\xF9"), 2011);
  EXPECT_EQ(SeriesAddRefusal("  ", "AB"), 2021);
  // -1 keeps the series. IV/IV with status N stays and so does IV/I2 with F, while Y lets I2 go;
  // the blank pair gives 0 even with N.
  EXPECT_EQ(SeriesDeleteRule("IV", "IV", 'N'), -1);
  EXPECT_EQ(SeriesDeleteRule("IV", "I2", 'F'), -1);
  EXPECT_EQ(SeriesDeleteRule("IV", "I2", 'Y'), 0);
  EXPECT_EQ(SeriesDeleteRule("  ", "  ", 'N'), 0);
  std::string number;
  // A valid number is padded with zeros to seven digits, 15 becoming 0000015; zero, a negative
  // number and a stray letter each bring message 13.
  EXPECT_EQ(FillSeriesNumber("15", &number), 1);
  EXPECT_EQ(number, "0000015");
  EXPECT_EQ(FillSeriesNumber("0", &number), 0);
  EXPECT_EQ(FillSeriesNumber("-3", &number), 0);
  EXPECT_EQ(FillSeriesNumber("1x", &number), 0);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{13, 13, 13}));
}

TEST_F(SeriesTest, AppendChecksThePrefixAgain) {
  DATA4* d = UseISRUN(db);
  d4blank(d);
  f4assign(d4field(d, "DOCTYP"), "IV");
  f4assign(d4field(d, "PREFIX"), "I2");
  ASSERT_EQ(AppendSeries(&db), 0);
  d4blank(d);
  f4assign(d4field(d, "DOCTYP"), "IV");
  f4assign(d4field(d, "PREFIX"), "I2");  // taken meanwhile
  EXPECT_EQ(AppendSeries(&db), -1);
  // Six series from SetUp and the first I2; the refused one left no row.
  EXPECT_EQ(d4recCount(d), 7);
}

TEST_F(SeriesTest, BookAndAccountSetRules) {
  EXPECT_EQ(ValidateBookCode(&db, "  ", false), 0);
  EXPECT_EQ(ValidateBookCode(&db, "JV", false), 0);
  EXPECT_EQ(ValidateBookCode(&db, "PV", false), 1);
  EXPECT_EQ(ValidateBookCode(&db, "JV", true), 1);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{1015, 1029}));
  messages.boxes.clear();
  EXPECT_EQ(BookDeleteRule(&db, "JV"), -1);
  EXPECT_EQ(BookDeleteRule(&db, "PV"), 0);  // no voucher: a series naming it does not keep it
  EXPECT_EQ(ValidateNewBookCode(&db, "  "), 0);
  EXPECT_EQ(ValidateNewBookCode(&db, "JV"), 0);
  EXPECT_EQ(ValidateNewBookCode(&db, "SV"), 1);
  EXPECT_EQ(ValidateNewAccountSetCode(&db, 'S', "ST01"), 0);
  EXPECT_EQ(ValidateNewAccountSetCode(&db, 'F', "ST01"), 1);  // another kind
  EXPECT_EQ(ValidateNewAccountSetCode(&db, 'S', "    "), 0);
  // Five calls above refuse but only three messages come, so two of the refusals are silent.
  EXPECT_EQ(messages.numbers(), (std::vector<int>{1024, 4, 4}));
}

TEST_F(SeriesTest, BlankKindSetsAreRemoved) {
  CloseAllTables(&db);
  appendRecord(data() + "/ISACC.DBF", {{"ACCCOD", "ZZ01"}});
  appendRecord(data() + "/ISACC.DBF", {{"ACCCOD", "ZZ02"}});
  EXPECT_EQ(RemoveBlankKindSets(&db), 2);
  EXPECT_EQ(RemoveBlankKindSets(&db), 0);
  DATA4* d = UseISACC(db);
  int live = 0;
  // Rows marked deleted are passed over, leaving the S and F sets of SetUp.
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) live += d4deleted(d) ? 0 : 1;
  EXPECT_EQ(live, 2);
}

// One process edits the invoice series again and again while another
// issues numbers from it: no number twice, none lost.
TEST_F(SeriesTest, EditingTheSeriesNeverSetsItsCounterBack) {
  constexpr int kNumbers = 1000;
  // Looked up while the tables are still open; both children inherit the plain number.
  const long rec = recOf("IV", "IV");
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  auto children = ForkWaiting(go, 2, [&](int child) -> int {
    close(out[0]);
    DATA4* d = UseISRUN(db);
    if (d == nullptr) return 3;
    if (child == 0) {
      for (int i = 0; i < 200; ++i) {
        d4go(d, rec);
        if (BeginSeriesEdit(&db) != 0) return 4;
        // Only POSDES changes, but the record buffer holds DOCNUM as well. The pause before
        // EndSeriesEdit gives the other child time to ask for numbers while an edit is open, when
        // writing back an old DOCNUM would issue numbers twice.
        f4assign(d4field(d, "POSDES"), ("Sales invoice " + std::to_string(i)).c_str());
        usleep(200);
        if (EndSeriesEdit(&db, true) != 0) return 5;
      }
      return 0;
    }
    for (int i = 0; i < kNumbers; ++i) {
      char number[13] = {};
      if (NextRunningNumberAt(&db, number, rec) != 0) return 6;
      if (write(out[1], number, 12) != 12) return 7;
    }
    return 0;
  });
  // The read loop below ends at end of file, which comes only when no process holds the write end
  // any more.
  close(out[1]);
  // Nobody reads until both children are done, so all 1000 numbers of 12 bytes, 12000 bytes, must
  // fit in the pipe; Linux gives it 65536 by default, and a much larger kNumbers would block the
  // writer.
  ReleaseAndWait(go, children);
  std::set<std::string> seen;
  char number[12];
  while (read(out[0], number, 12) == 12) EXPECT_TRUE(seen.insert(std::string(number, 12)).second);
  close(out[0]);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kNumbers));
  EXPECT_EQ(readField(data() + "/ISRUN.DBF", "DOCNUM", rec), "0001001");
}

// Both processes add the same new prefix: one is refused.
TEST_F(SeriesTest, TwoProcessesAddingOnePrefix) {
  CloseAllTables(&db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = ForkWaiting(go, 2, [&](int) -> int {
    DATA4* d = UseISRUN(db);
    if (d == nullptr) return 3;
    d4blank(d);
    f4assign(d4field(d, "DOCTYP"), "IV");
    f4assign(d4field(d, "PREFIX"), "I9");
    // The answer is not used, as either child may be the one refused; the rows counted afterwards
    // decide.
    AppendSeries(&db);
    return 0;
  });
  ReleaseAndWait(go, children);
  Writer w;
  DATA4* d = w.open(data() + "/ISRUN.DBF");
  int held = 0;
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
    held += std::string(f4ptr(d4field(d, "PREFIX")), 2) == "I9" ? 1 : 0;
  EXPECT_EQ(held, 1);
}

}  // namespace
}  // namespace qvtest
