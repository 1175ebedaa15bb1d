// Tables: create, open, fields, moves, writes, deletion, pack and zap, the
// error model and the handle's own members.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/engine_fixture.h"

namespace {

using qvtest::EngineTest;

// Drives the table engine through its C-style calls on real files and checks return codes, handle
// state and stored values. The engine state cb links the calls: its settings steer create and
// open, and an error left in it makes later calls fail until error4set clears it. Data goes from a
// field assignment into the handle's record buffer, reaches the file only through d4write, and
// comes back with a move or a reopen. The field list below ends at its null name, and the expected
// field count, record width and file size all follow from its nine entries.
const FIELD4INFO kFields[] = {
    {"CODE", 'C', 10, 0, 0},   {"NAME", 'C', 30, 0, 0}, {"AMOUNT", 'N', 12, 2, 0},
    {"QTY", 'N', 10, 3, 0},    {"DOCDAT", 'D', 8, 0, 0}, {"FLAG", 'L', 1, 0, 0},
    {"NOTE", 'M', 4, 0, 0},    {"RATE", 'B', 8, 4, 0},  {"COUNT", 'I', 4, 0, 0},
    {nullptr, 0, 0, 0, 0}};

// GoogleTest builds a new fixture object for each test, so no test may count on a table, position
// or setting left by another one.
class TableTest : public EngineTest {
 protected:
  // Passes no tags, so the table starts without an index. The result is null when the engine
  // refuses, for example when the file exists and cb.safety is set.
  DATA4* create(const char* name = "CUST") { return d4create(&cb, dir.file(name).c_str(), kFields, nullptr); }

  // Appends records with CODE "C001".. and AMOUNT i*1.5.
  void fill(DATA4* d, int n) {
    // Starting each record from d4blank leaves the fields not assigned here empty. Record 4 gets
    // CODE "C004" and AMOUNT 6.0; tests rely on these values and on record number i holding code i
    // in a new table.
    for (int i = 1; i <= n; ++i) {
      d4blank(d);
      char code[16];
      std::snprintf(code, sizeof code, "C%03d", i);
      f4assign(d4field(d, "CODE"), code);
      f4assignDouble(d4field(d, "AMOUNT"), i * 1.5);
      // A fatal assertion in a helper leaves only the helper: the calling test goes on with fewer
      // records.
      ASSERT_EQ(d4write(d, 0, 0), 0);
    }
  }
  // CODE is ten wide and padded with blanks, so four bytes hold a whole fill() code up to C999,
  // while "X" comes back as "X" and three blanks.
  std::string code(DATA4* d) { return std::string(f4str(d4field(d, "CODE")), 4); }
};

TEST_F(TableTest, CreateGivesFieldsWithTheirStoredShapes) {
  DATA4* d = create();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d4alias(d), "CUST");
  ASSERT_EQ(d4numFields(d), 9);
  struct Shape {
    const char* name;
    int type, len, dec;
  } shapes[] = {{"CODE", 'C', 10, 0}, {"NAME", 'C', 30, 0}, {"AMOUNT", 'N', 12, 2}, {"QTY", 'N', 10, 3},
                {"DOCDAT", 'D', 8, 0}, {"FLAG", 'L', 1, 0}, {"NOTE", 'M', 4, 0},    {"RATE", 'B', 8, 4},
                {"COUNT", 'I', 4, 0}};
  // d4fieldJ counts from 1, hence shapes[j - 1]; index 10, one past the last field, gives null.
  for (int j = 1; j <= 9; ++j) {
    FIELD4* f = d4fieldJ(d, j);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f4name(f), shapes[j - 1].name);
    EXPECT_EQ(f4type(f), shapes[j - 1].type) << shapes[j - 1].name;
    EXPECT_EQ(f4len(f), shapes[j - 1].len) << shapes[j - 1].name;
    EXPECT_EQ(f4decimals(f), shapes[j - 1].dec) << shapes[j - 1].name;
    EXPECT_EQ(d4field(d, shapes[j - 1].name), f);
  }
  EXPECT_EQ(d4fieldJ(d, 10), nullptr);
  // The leading 1 is the deletion mark stored ahead of the fields; the sum is 88 bytes.
  EXPECT_EQ(d4recWidth(d), 1 + 10 + 30 + 12 + 10 + 8 + 1 + 4 + 8 + 4);
  EXPECT_EQ(d4field(d, "amount"), d4field(d, "AMOUNT"));  // names ignore case
  EXPECT_EQ(d4recCount(d), 0);
  // An empty table answers a move to the top with r4eof, a normal result and not an engine error.
  EXPECT_EQ(d4top(d), r4eof);
  EXPECT_TRUE(d4eof(d));
}

TEST_F(TableTest, FieldValuesRoundTripThroughTheFile) {
  DATA4* d = create();
  ASSERT_NE(d, nullptr);
  d4blank(d);
  const char thai[] = "\xC1\xA1\xC3\xD2\xA4\xC1";  // the month name "January" in Thai
  f4assign(d4field(d, "CODE"), "A1");
  f4assign(d4field(d, "NAME"), thai);
  // This value and the next lie halfway between two storable ones, so they show the rounding rule:
  // 2.0005 at three decimals must become 2.001, where cutting off would give 2.000.
  f4assignDouble(d4field(d, "AMOUNT"), -1234.565);
  f4assignDouble(d4field(d, "QTY"), 2.0005);
  f4assign(d4field(d, "DOCDAT"), "20240315");
  f4assign(d4field(d, "FLAG"), "T");
  f4memoAssign(d4field(d, "NOTE"), "first memo");
  f4assignDouble(d4field(d, "RATE"), 0.125);
  f4assignLong(d4field(d, "COUNT"), -42);
  ASSERT_EQ(d4write(d, 0, 0), 0);
  // Closing and reopening makes the checks below read what the file holds, not what is still in
  // the old buffer.
  ASSERT_EQ(d4close(d), 0);

  d = d4open(&cb, dir.file("cust").c_str());  // found whatever the case
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4top(d), 0);
  EXPECT_STREQ(f4str(d4field(d, "CODE")), "A1        ");
  // The text is six bytes long; the rest of the 30-byte field is padding and is left out of the
  // comparison.
  EXPECT_EQ(std::string(f4str(d4field(d, "NAME"))).substr(0, 6), thai);
  EXPECT_STREQ(f4str(d4field(d, "AMOUNT")), "    -1234.57");  // half away from zero
  EXPECT_DOUBLE_EQ(f4double(d4field(d, "AMOUNT")), -1234.57);
  EXPECT_STREQ(f4str(d4field(d, "QTY")), "     2.001");
  EXPECT_STREQ(f4str(d4field(d, "DOCDAT")), "20240315");
  EXPECT_TRUE(f4true(d4field(d, "FLAG")));
  EXPECT_STREQ(f4memoStr(d4field(d, "NOTE")), "first memo");
  EXPECT_DOUBLE_EQ(f4double(d4field(d, "RATE")), 0.125);
  EXPECT_EQ(f4long(d4field(d, "COUNT")), -42);
  EXPECT_EQ(f4int(d4field(d, "AMOUNT")), -1234);  // toward zero
}

TEST_F(TableTest, NumbersAreFormattedLikeTheFileFormatWants) {
  const FIELD4INFO fields[] = {{"N52", 'N', 5, 2, 0}, {"N40", 'N', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
  DATA4* d = d4create(&cb, dir.file("NUM").c_str(), fields, nullptr);
  ASSERT_NE(d, nullptr);
  // Rounding comes before the width check: 99.995 becomes 100.00, six characters for a width of
  // five, so N52 is filled with stars while N40 still holds 100. The double nearest to 1.005 lies
  // slightly below it, yet 1.01 is wanted, so plain printf rounding would not do.
  struct Case {
    double v;
    const char* n52;
    const char* n40;
  } cases[] = {
      {1.005, " 1.01", "   1"},  {-0.004, " 0.00", "  -0"},  {-0.005, "-0.01", "  -0"},
      {99.995, "*****", " 100"}, {-9.99, "-9.99", " -10"},   {12345.0, "*****", "****"},
      {0.5, " 0.50", "   1"},    {-0.5, "-0.50", "  -1"},    {0.0, " 0.00", "   0"},
  };
  for (const Case& c : cases) {
    f4assignDouble(d4field(d, "N52"), c.v);
    f4assignDouble(d4field(d, "N40"), c.v);
    EXPECT_EQ(std::string(f4str(d4field(d, "N52"))), c.n52) << c.v;
    // -0.004 at no decimals is zero: never "-0".
    std::string n40 = f4str(d4field(d, "N40"));
    // In the table "  -0" only marks a negative input that rounds to zero, as -0.004 and -0.005 do
    // in N40; the text really expected is the unsigned one.
    if (std::string(c.n40) == "  -0")
      EXPECT_EQ(n40, "   0") << c.v;
    else
      EXPECT_EQ(n40, c.n40) << c.v;
  }
  // Text put into a numeric field is parsed and formatted again: the leading blank is skipped,
  // reading stops at "a", and -3.456 is rounded to -3.46, which just fills the five places.
  f4assign(d4field(d, "N52"), " -3.456abc");
  EXPECT_STREQ(f4str(d4field(d, "N52")), "-3.46");
}

TEST_F(TableTest, MovesInRecordOrder) {
  DATA4* d = create();
  fill(d, 5);
  EXPECT_EQ(d4recCount(d), 5);
  // Each step starts where the one before it ended, so the order matters. With five records, end
  // of file is position 6, and skipping -1 from there lands on 5. Skipping too far back stays on
  // record 1 with bof set. Going to 9 fails and keeps position 4, but going to 0 fails and leaves
  // position 0, from which skip 1 reaches record 1.
  struct Step {
    const char* op;
    long arg;
    int rc;
    long recno;
    bool eof, bof;
  } steps[] = {
      {"top", 0, 0, 1, false, false},      {"skip", 2, 0, 3, false, false},
      {"skip", 10, r4eof, 6, true, false}, {"skip", -1, 0, 5, false, false},
      {"skip", -9, r4bof, 1, false, true}, {"bottom", 0, 0, 5, false, false},
      {"go", 4, 0, 4, false, false},       {"go", 9, r4entry, 4, false, false},
      {"skip", 0, 0, 4, false, false},     {"goeof", 0, r4eof, 6, true, false},
      {"skip", -2, 0, 4, false, false},    {"go", 0, r4entry, 0, false, false},
      {"skip", 1, 0, 1, false, false},
  };
  for (const Step& s : steps) {
    int rc = 0;
    if (!std::strcmp(s.op, "top")) rc = d4top(d);
    if (!std::strcmp(s.op, "bottom")) rc = d4bottom(d);
    if (!std::strcmp(s.op, "skip")) rc = d4skip(d, s.arg);
    if (!std::strcmp(s.op, "go")) rc = d4go(d, s.arg);
    if (!std::strcmp(s.op, "goeof")) rc = d4goEof(d);
    SCOPED_TRACE(std::string(s.op) + " " + std::to_string(s.arg));
    EXPECT_EQ(rc, s.rc);
    EXPECT_EQ(d4recNo(d), s.recno);
    EXPECT_EQ(d4eof(d) != 0, s.eof);
    EXPECT_EQ(d4bof(d) != 0, s.bof);
  }
  ASSERT_EQ(d4go(d, 3), 0);
  EXPECT_EQ(code(d), "C003");
  EXPECT_EQ(error4code(&cb), 0);  // a missing record is no engine error
}

TEST_F(TableTest, WriteZeroAppendsAndWriteNRewrites) {
  DATA4* d = create();
  fill(d, 10);
  ASSERT_EQ(d4go(d, 4), 0);
  f4assign(d4field(d, "CODE"), "NEW");
  // The whole buffer, read from record 4 and then changed, is appended as record 11, and the
  // handle moves there.
  ASSERT_EQ(d4write(d, 0, 0), 0);
  EXPECT_EQ(d4recCount(d), 11);
  EXPECT_EQ(d4recNo(d), 11);
  ASSERT_EQ(d4go(d, 4), 0);
  EXPECT_EQ(code(d), "C004");  // the record read from stays as it was
  ASSERT_EQ(d4go(d, 11), 0);
  EXPECT_EQ(code(d), "NEW ");
  f4assign(d4field(d, "CODE"), "X");
  ASSERT_EQ(d4write(d, 2, 0), 0);
  ASSERT_EQ(d4go(d, 2), 0);
  EXPECT_EQ(code(d), "X   ");
  // The buffer came from record 11, itself a copy of record 4, so AMOUNT is 4 * 1.5 = 6.0 and no
  // longer the 3.0 that record 2 had.
  EXPECT_DOUBLE_EQ(f4double(d4field(d, "AMOUNT")), 6.0);  // the buffer's other fields came along
  EXPECT_LT(d4write(d, 50, 0), 0);  // past the end is an error, not an append
}

// With the table to itself a handle reads records ahead; a record another
// handle of the process wrote meanwhile (a clone putting a save back) is
// read again, also after this handle's own later writes, in record and in
// tag order.
TEST_F(TableTest, ReadAheadInExclusiveUseSeesWhatAnotherHandleWrote) {
  DATA4* made = create();
  ASSERT_NE(made, nullptr);
  fill(made, 40);
  const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  ASSERT_NE(i4create(made, nullptr, tags), nullptr);
  ASSERT_EQ(d4close(made), 0);
  // These settings are made while the table is closed so that the d4open below works under them.
  // autoOpen also brings in the index made above, which d4tag needs.
  cb.accessMode = OPEN4DENY_RW;
  cb.optimize = 1;
  cb.optimizeWrite = 1;
  cb.autoOpen = 1;
  // Both passes use the same file. The bases 1000 and 2000 differ, so a value left by the first
  // pass cannot satisfy the second.
  for (bool byTag : {false, true}) {
    SCOPED_TRACE(byTag ? "tag order" : "record order");
    DATA4* d = d4open(&cb, dir.file("CUST").c_str());
    ASSERT_NE(d, nullptr);
    if (byTag) d4tagSelect(d, d4tag(d, "CODE"));
    FIELD4* amount = d4field(d, "AMOUNT");
    const double base = byTag ? 2000 : 1000;
    // Records 1..40 read ahead by a walk.
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
    }
    // The clone changes record 12, which the walk has already taken d past, so d may hold an old
    // copy of it.
    DATA4* clone = d4openClone(d);
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(d4go(clone, 12), 0);
    f4assignDouble(d4field(clone, "AMOUNT"), base + 12);
    ASSERT_EQ(d4write(clone, 12, 0), 0);
    ASSERT_EQ(d4close(clone), 0);
    ASSERT_EQ(d4go(d, 11), 0);
    f4assignDouble(amount, base + 11);
    ASSERT_EQ(d4write(d, 11, 0), 0);
    ASSERT_EQ(d4top(d), 0);
    // Codes rise with record numbers, so position n is expected in tag order too. Record 12 is
    // checked twice, reached by skipping and then by a direct d4go, and must show 1012 or 2012
    // both times.
    for (int n = 1; n <= 12; ++n) {
      if (n > 1) {
        ASSERT_EQ(d4skip(d, 1), 0);
      }
      ASSERT_EQ(d4recNo(d), n);
    }
    EXPECT_EQ(f4double(amount), base + 12);
    ASSERT_EQ(d4go(d, 12), 0);
    EXPECT_EQ(f4double(amount), base + 12);
    ASSERT_EQ(d4close(d), 0);
  }
}

TEST_F(TableTest, MovesNeverWriteAChangedOrBlankedBuffer) {
  DATA4* d = create();
  fill(d, 3);
  ASSERT_EQ(d4go(d, 1), 0);
  f4assign(d4field(d, "CODE"), "CHANGED");
  // Passing -1 asks for the changed flag without setting it.
  EXPECT_EQ(d4changed(d, -1), 1);
  ASSERT_EQ(d4skip(d, 1), 0);
  ASSERT_EQ(d4go(d, 1), 0);
  EXPECT_EQ(code(d), "C001");

  ASSERT_EQ(d4go(d, 2), 0);
  EXPECT_EQ(d4changed(d, -1), 0);
  d4blank(d);  // a failed seek leaves a blank buffer: it must not be written back
  // d4blank alters the buffer but does not count as a change. Going to record 3 and back then
  // reads record 2 from the table again and finds it intact.
  EXPECT_EQ(d4changed(d, -1), 0);
  ASSERT_EQ(d4go(d, 3), 0);
  ASSERT_EQ(d4go(d, 2), 0);
  EXPECT_EQ(code(d), "C002");
}

TEST_F(TableTest, DeleteAndRecallWriteAtOnce) {
  DATA4* d = create();
  fill(d, 3);
  ASSERT_EQ(d4go(d, 2), 0);
  ASSERT_EQ(d4delete(d), 0);
  EXPECT_TRUE(d4deleted(d));
  ASSERT_EQ(d4close(d), 0);  // no move after the delete

  d = d4open(&cb, dir.file("CUST.DBF").c_str());
  ASSERT_EQ(d4go(d, 2), 0);
  EXPECT_TRUE(d4deleted(d));  // still visible, marked
  ASSERT_EQ(d4recall(d), 0);
  // Leaving record 2 and returning shows that the recall was stored, not just made in the buffer.
  ASSERT_EQ(d4go(d, 1), 0);
  ASSERT_EQ(d4go(d, 2), 0);
  EXPECT_FALSE(d4deleted(d));
  d4goEof(d);
  EXPECT_EQ(d4delete(d), r4entry);  // nothing to delete at eof
}

TEST_F(TableTest, PackDropsDeletedRecordsAndZapRemovesARange) {
  DATA4* d = create();
  fill(d, 6);
  for (long r : {2L, 5L}) {
    ASSERT_EQ(d4go(d, r), 0);
    ASSERT_EQ(d4delete(d), 0);
  }
  // Packing closes the gaps and renumbers: the records coded C001, C003, C004 and C006 become 1 to
  // 4.
  ASSERT_EQ(d4pack(d), 0);
  EXPECT_EQ(d4recCount(d), 4);
  std::vector<std::string> codes;
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) codes.push_back(code(d));
  EXPECT_EQ(codes, (std::vector<std::string>{"C001", "C003", "C004", "C006"}));

  // Both ends of the range count, so C003 and C004, now records 2 and 3, go.
  ASSERT_EQ(d4zap(d, 2, 3), 0);
  codes.clear();
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) codes.push_back(code(d));
  EXPECT_EQ(codes, (std::vector<std::string>{"C001", "C006"}));
  d4unlock(d);
  // The file ends right after the last record and its end mark.
  auto size = std::filesystem::file_size(dir.file("CUST.DBF"));
  // The part before the records takes 584 bytes, including 32 for each of the nine fields; two
  // records of 88 bytes and one end mark bring the file to 761.
  EXPECT_EQ(static_cast<long>(size), 32 + 32 * 9 + 1 + 263 + 2 * d4recWidth(d) + 1);
}

TEST_F(TableTest, MemosGrowShrinkAndNeverShareBlocksBetweenRecords) {
  DATA4* d = create();
  fill(d, 2);
  FIELD4* note = d4field(d, "NOTE");
  ASSERT_EQ(d4go(d, 1), 0);
  std::string longText(1000, 'x');
  f4memoAssign(note, longText.c_str());
  ASSERT_EQ(d4write(d, 1, 0), 0);
  // The buffer of record 1 (with its memo) appended as a new record: the new
  // record gets a memo of its own.
  ASSERT_EQ(d4write(d, 0, 0), 0);
  // Shortening the memo of the appended record is the real check: had it shared blocks with record
  // 1, the long text read back below would be damaged.
  ASSERT_EQ(d4go(d, 3), 0);
  f4memoAssign(note, "short");
  ASSERT_EQ(d4write(d, 3, 0), 0);
  ASSERT_EQ(d4go(d, 1), 0);
  EXPECT_EQ(std::string(f4memoStr(note)), longText);
  EXPECT_EQ(f4memoLen(note), 1000);
  ASSERT_EQ(d4go(d, 3), 0);
  EXPECT_STREQ(f4memoStr(note), "short");
  // A pending memo is dropped by a move, like any change.
  f4memoAssign(note, "never written");
  // Going to the record the handle is already on still reloads it, which is what drops the pending
  // memo.
  ASSERT_EQ(d4go(d, 3), 0);
  EXPECT_STREQ(f4memoStr(note), "short");
  f4blank(note);
  ASSERT_EQ(d4write(d, 3, 0), 0);
  ASSERT_EQ(d4go(d, 3), 0);
  EXPECT_STREQ(f4memoStr(note), "");
}

TEST_F(TableTest, SafetyDecidesWhetherCreateReplacesAFile) {
  DATA4* d = create();
  fill(d, 2);
  d4close(d);
  cb.safety = 1;
  // This switch silences the report only; the call still fails and the code is still set, so it
  // has to be cleared before the next create.
  cb.errCreate = 0;
  EXPECT_EQ(create(), nullptr);
  EXPECT_EQ(error4code(&cb), e4create);
  EXPECT_TRUE(qvtest::reportedErrors().empty());  // errCreate off: silent
  error4set(&cb, 0);
  cb.safety = 0;
  d = create();
  ASSERT_NE(d, nullptr);
  // A count of zero shows that the old file with its two records was replaced, not opened.
  EXPECT_EQ(d4recCount(d), 0);
}

TEST_F(TableTest, BadFieldListsAreRefused) {
  cb.errCreate = 0;
  // In order: a name starting with a digit, an eleven-character name, a zero length, a numeric
  // field too wide, an unknown type, two names differing only in case, and a character field too
  // wide. Three entries per row leave room for two fields and the null name that ends the list.
  const FIELD4INFO bad[][3] = {
      {{"1ABC", 'C', 5, 0, 0}, {nullptr, 0, 0, 0, 0}},
      {{"ABCDEFGHIJK", 'C', 5, 0, 0}, {nullptr, 0, 0, 0, 0}},
      {{"A", 'C', 0, 0, 0}, {nullptr, 0, 0, 0, 0}},
      {{"A", 'N', 21, 0, 0}, {nullptr, 0, 0, 0, 0}},
      {{"A", 'Q', 5, 0, 0}, {nullptr, 0, 0, 0, 0}},
      {{"A", 'C', 5, 0, 0}, {"a", 'C', 5, 0, 0}, {nullptr, 0, 0, 0, 0}},
      {{"A", 'C', 300, 0, 0}, {nullptr, 0, 0, 0, 0}},
  };
  for (const auto& fields : bad) {
    EXPECT_EQ(d4create(&cb, dir.file("BAD").c_str(), fields, nullptr), nullptr) << fields[0].name;
    // error4set returns the code it replaces, so this line both checks the error and clears it;
    // otherwise the next create would fail because of the old one.
    EXPECT_EQ(error4set(&cb, 0), e4create);
  }
}

TEST_F(TableTest, APendingErrorStopsEveryCallUntilCleared) {
  DATA4* d = create();
  fill(d, 2);
  // With errOpen on, a failed open is reported as well as recorded, and the report count of one
  // relies on that.
  cb.errOpen = 1;
  EXPECT_EQ(d4open(&cb, dir.file("MISSING").c_str()), nullptr);
  EXPECT_EQ(error4code(&cb), e4open);
  ASSERT_EQ(qvtest::reportedErrors().size(), 1u);
  EXPECT_NE(qvtest::reportedErrors()[0].find("Error No : -60 (0)"), std::string::npos);
  EXPECT_EQ(d4top(d), e4codeBase);
  EXPECT_EQ(d4write(d, 0, 0), e4codeBase);
  EXPECT_EQ(d4lock(d, 1), e4codeBase);
  EXPECT_EQ(d4open(&cb, dir.file("CUST").c_str()), nullptr);
  EXPECT_EQ(error4code(&cb), e4open);  // the first error stays
  error4set(&cb, 0);
  EXPECT_EQ(d4top(d), 0);
  EXPECT_EQ(d4recCount(d), 2);  // the refused append left nothing
}

TEST_F(TableTest, InitChecksVersionAndSize) {
  CODE4 other{};
  EXPECT_EQ(code4init(&other, nullptr, 6400, kCode4Size), e4version);
  EXPECT_EQ(code4init(&other, nullptr, kEngineVersion, 1300), e4structSize);
  ASSERT_EQ(code4init(&other, nullptr, kEngineVersion, 1308), 0);
  // The struct was zeroed first, so the -1 here and the 1 below must come from code4init.
  EXPECT_EQ(other.lockAttempts, -1);
  EXPECT_EQ(other.singleOpen, 1);
  EXPECT_EQ(other.errDefaultUnique, r4uniqueContinue);
  // Only the init that succeeded is undone.
  code4initUndo(&other);
}

TEST_F(TableTest, AliasesCloneAndSingleOpen) {
  DATA4* d = create();
  fill(d, 3);
  EXPECT_EQ(code4data(&cb, "cust"), d);
  // With singleOpen set, a second d4open of a table already open fails with e4alias; d4openClone
  // below is still able to give a second handle.
  cb.singleOpen = 1;
  cb.errOpen = 0;
  EXPECT_EQ(d4open(&cb, dir.file("CUST").c_str()), nullptr);
  EXPECT_EQ(error4set(&cb, 0), e4alias);

  DATA4* clone = d4openClone(d);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->pFld, nullptr);
  // A separate alias lets code4data tell the two handles of one table apart.
  ASSERT_EQ(d4aliasSet(clone, "CUSTX"), 0);
  EXPECT_EQ(code4data(&cb, "CUSTX"), clone);
  ASSERT_EQ(d4go(d, 1), 0);
  ASSERT_EQ(d4go(clone, 3), 0);
  EXPECT_EQ(code(d), "C001");  // own buffer, own position
  EXPECT_EQ(code(clone), "C003");
  f4assign(d4field(clone, "CODE"), "FROMCLONE");
  ASSERT_EQ(d4write(clone, 3, 0), 0);
  // The move makes d read the record again, and so it sees what the clone wrote.
  ASSERT_EQ(d4go(d, 3), 0);
  EXPECT_EQ(code(d), "FROM");
  ASSERT_EQ(d4close(clone), 0);
  EXPECT_EQ(code4data(&cb, "CUSTX"), nullptr);
  EXPECT_EQ(code4data(&cb, "CUST"), d);
}

TEST_F(TableTest, CloseFreesTheFourAddedMembers) {
  DATA4* d = create();
  EXPECT_EQ(d->pFilter, nullptr);
  EXPECT_EQ(d->pRelate, nullptr);
  EXPECT_EQ(d->pFld, nullptr);
  EXPECT_EQ(d->pTag, nullptr);
  // The system allocates them with the engine's allocator; closing frees
  // them (a leak checker would see it otherwise).
  d->pFld = u4alloc(9 * sizeof(void*));
  // The handle takes over these blocks, so the test must not free them itself. pRelate stays null,
  // so closing has to cope with set and unset members together.
  d->pTag = u4alloc(4 * sizeof(void*));
  d->pFilter = static_cast<X4FILTER*>(u4alloc(3 * sizeof(void*)));
  EXPECT_EQ(d4close(d), 0);
  EXPECT_EQ(code4data(&cb, "CUST"), nullptr);
}

TEST_F(TableTest, CodeCloseClosesEveryTableEvenWithAnErrorPending) {
  DATA4* a = create("A");
  DATA4* b = create("B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The clone's handle is not kept, so only code4close can close it.
  ASSERT_NE(d4openClone(a), nullptr);
  error4set(&cb, e4read);
  // Closing is exempt from the rule that a pending error stops calls: it does its work, returns 0
  // and leaves the error code as it was.
  EXPECT_EQ(code4close(&cb), 0);
  EXPECT_EQ(code4data(&cb, "A"), nullptr);
  EXPECT_EQ(code4data(&cb, "B"), nullptr);
  EXPECT_EQ(error4code(&cb), e4read);
}

TEST_F(TableTest, UtilitiesNameExtensionsAndNumbers) {
  char buf[64];
  // With replace 0 an extension is added only where there is none; with 1 it takes the place of
  // the old one. The dot in ext is optional, its case is kept, and a dot in a directory name such
  // as "dir.x" does not count as an extension.
  struct Case {
    const char* in;
    const char* ext;
    int replace;
    const char* out;
  } cases[] = {{"DATA\\ARTRN", "DBF", 0, "DATA\\ARTRN.DBF"},
               {"ARTRN.TMP", "CDX", 0, "ARTRN.TMP"},
               {"ARTRN.TMP", ".CDX", 1, "ARTRN.CDX"},
               {"dir.x/name", "cdx", 0, "dir.x/name.cdx"}};
  for (const Case& c : cases) {
    std::snprintf(buf, sizeof buf, "%s", c.in);
    u4nameExt(buf, sizeof buf, c.ext, c.replace);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  EXPECT_DOUBLE_EQ(c4atod("  -12.50", 8), -12.5);
  // The length limits what is read: three characters of "12345" give 123. Blanks alone give 0.
  EXPECT_DOUBLE_EQ(c4atod("12345", 3), 123.0);
  EXPECT_DOUBLE_EQ(c4atod("   ", 3), 0.0);
  void* p = u4alloc(16);
  // u4alloc hands out zeroed memory, checked here over all 16 bytes.
  EXPECT_EQ(std::memcmp(p, std::string(16, '\0').data(), 16), 0);
  u4free(p);
}

}  // namespace
