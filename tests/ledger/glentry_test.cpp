// The journal entry form's rules without its window: numbering by book,
// base-36 line numbers, totals and F2, the line save with its stale marks,
// and the voucher commands, each save put back whole when a write fails.
#include "ledger/glentry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "data/writescope.h"
#include "forms/screendef.h"
#include "support/processes.h"
#include "engine/date4.h"
#include "tests/ledger/ledger_fixture.h"
#include "qvtable_bktrn.h"
#include "qvtable_isvat.h"

namespace qvtest {
namespace {

struct NumberCase {
  // Rows set this to 1, 2, 3, 4 or 7. Zero is checked apart, after the loop, because it composes
  // nothing.
  int layout;
  // With the flag set the year is counted in the Buddhist era: 2024 + 543 = 2567, so a one-digit
  // year prints as 7 where the plain calendar prints 4.
  bool era;
  const char* date;
  const char* last;  // highest stored number with the prefix, or null
  const char* next;  // expected, or null for refused
};

TEST(VoucherNumbering, LayoutsEraLettersAndTheEnd) {
  // For 15 March 2024, layout 1 gives year digit, month, day and sequence (4 03 15 01), layout 2
  // drops the day for a four-digit sequence (4 03 0001), layout 3 has a two-digit year (24 03
  // 0001), and layouts 4 and 7 give 24 03 15 and three digits. Layout 1 goes on after 99 with A00,
  // one character wider; since 'A' sorts above '9', the new number still sorts after all the
  // earlier ones, up to Z99. Layout 2 has no letter step and ends at 9999.
  const NumberCase cases[] = {
      {1, false, "20240315", nullptr, "JV4031501"},
      {1, false, "20240315", "JV4031501", "JV4031502"},
      {1, false, "20240315", "JV4031598", "JV4031599"},
      {1, false, "20240315", "JV4031599", "JV40315A00"},
      {1, false, "20240315", "JV40315A00", "JV40315A01"},
      {1, false, "20240315", "JV40315A99", "JV40315B00"},
      {1, false, "20240315", "JV40315Z99", nullptr},  // refused, never out of order
      {2, true, "20240315", nullptr, "JV7030001"},
      {2, false, "20240315", "JV4030041", "JV4030042"},
      {3, false, "20240315", nullptr, "JV24030001"},
      {4, false, "20240315", nullptr, "JV240315001"},
      {7, false, "20240315", "JV240315009", "JV240315010"},
      {2, false, "20240315", "JV4039999", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.last ? c.last : "none") + " layout " + std::to_string(c.layout));
    // Twelve characters and a terminator. The comparison below takes all twelve, so the blank
    // padding on the right is checked along with the number.
    char out[13] = {0};
    int rc = ComposeVoucherNumber("JV", c.date, c.layout, c.era, c.last, out);
    if (c.next == nullptr) {
      EXPECT_EQ(rc, -1);
    } else {
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(std::string(out, 12), PadText(c.next, 12));
    }
  }
  char out[13] = {0};
  // Layout 0 means the user types the number, so composing one is refused with -2, kept apart from
  // the -1 of a sequence that has run out.
  EXPECT_EQ(ComposeVoucherNumber("JV", "20240315", 0, false, nullptr, out), -2);
}

TEST(VoucherLines, Base36Sequence) {
  // The text is two characters, right-aligned with a leading blank and in lower case. 35 is still
  // one digit, 36 = 1*36 + 0 turns into "10", and 1295 = 35*36 + 35 is the last value that fits; a
  // larger one stays at "zz" instead of wrapping.
  const std::pair<int, const char*> cases[] = {{1, " 1"}, {10, " a"}, {35, " z"}, {36, "10"}, {1295, "zz"}, {1400, "zz"}};
  for (auto [n, text] : cases) {
    // Two characters and no terminator, so the string below has to be built with an explicit
    // length.
    char s[2];
    Base36Sequence(n, s);
    EXPECT_EQ(std::string(s, 2), text) << n;
  }
}

// Side '0' is a debit and '1' a credit. Only the fields the arithmetic needs are set; account,
// record number and loaded key keep their defaults.
VoucherLineSlot Line(char side, double amount, bool deleted = false) {
  VoucherLineSlot s;
  s.side = side;
  s.amount = amount;
  s.deleted = deleted;
  return s;
}

TEST(VoucherLines, TotalsAndF2BalanceToTheSatang) {
  // The deleted 50 must not count, which leaves 100.10 debit against 30.05 credit and a gap of
  // 70.05 for F2 to fill. The last line, still at zero, is the one it fills.
  std::vector<VoucherLineSlot> lines = {Line('0', 100.10), Line('0', 50, true), Line('1', 30.05), Line('0', 0)};
  VoucherTotals t = ComputeVoucherTotals(lines);
  EXPECT_DOUBLE_EQ(t.debit, 100.10);
  EXPECT_DOUBLE_EQ(t.credit, 30.05);
  EXPECT_FALSE(t.balanced());
  // F2 in the credit column of the last line: the difference.
  BalanceLineWithF2(lines, 3, '1');
  EXPECT_EQ(lines[3].side, '1');
  EXPECT_DOUBLE_EQ(lines[3].amount, 70.05);
  EXPECT_TRUE(ComputeVoucherTotals(lines).balanced());
  // F2 in the debit column where the debit side already outweighs: the
  // amount goes on the credit side, positive.
  std::vector<VoucherLineSlot> heavy = {Line('0', 80), Line('0', 0)};
  BalanceLineWithF2(heavy, 1, '0');
  EXPECT_EQ(heavy[1].side, '1');
  EXPECT_DOUBLE_EQ(heavy[1].amount, 80);
  // A line's own amount is left out of its F2.
  std::vector<VoucherLineSlot> own = {Line('1', 40), Line('0', 999)};
  // The other line is a credit of 40, so this line needs a debit of 40. If its own 999 were
  // counted, F2 would work from a false difference.
  BalanceLineWithF2(own, 1, '0');
  EXPECT_DOUBLE_EQ(own[1].amount, 40);
}

TEST(VoucherLines, TypedAmountsMoveSidesAndZeroIsRefused) {
  VoucherLineSlot l = Line('0', 0);
  // A negative amount is stored as its positive value on the opposite side: -100 typed as a debit
  // becomes a credit of 100, and the -25.5 typed as a credit below returns the same line to the
  // debit side.
  EXPECT_EQ(EnterLineAmount(l, '0', -100), 0);
  EXPECT_EQ(l.side, '1');
  EXPECT_DOUBLE_EQ(l.amount, 100);
  EXPECT_EQ(EnterLineAmount(l, '1', -25.5), 0);
  EXPECT_EQ(l.side, '0');
  EXPECT_DOUBLE_EQ(l.amount, 25.5);
  VoucherLineSlot z = Line('1', 0);
  // 0.004 is less than half a satang and rounds to nothing, so it is refused like a plain zero.
  // The return value is the message number, where 0 means accepted.
  EXPECT_EQ(EnterLineAmount(z, '1', 0.004), kMsgZeroAmount);
}

TEST(VoucherLines, VatBaseFromTaxLine) {
  EXPECT_DOUBLE_EQ(VatBaseFromTax(70.00, 7), 1000.00);
  // 70.03 * 100 / 7 is 1000.4285..., rounded to the satang as 1000.43.
  EXPECT_DOUBLE_EQ(VatBaseFromTax(70.03, 7), 1000.43);
  // A rate this close to zero gives a base of 0 instead of a huge quotient: 70 * 100 / 0.009 would
  // be over 777,000.
  EXPECT_DOUBLE_EQ(VatBaseFromTax(70.00, 0.009), 0);
}

TEST(VoucherLines, PreviousAccountOnlyForAForeignVouchersChangedLine) {
  VoucherLineSlot l = Line('0', 10);
  l.account = PadText("1200", 15);
  // The loaded key is the account as stored, 15 wide, followed by the department, 4 wide. Its
  // first 15 characters are what the function can report as the previous account.
  l.loadedKey = PadText("1100", 15) + PadText("", 4);
  // A record number other than zero marks the line as already stored; zero, tried at the end,
  // marks a new line that has no earlier account.
  l.rec = 7;
  // All conditions hold here: the number starts with RE and not the book's JV, the line is stored,
  // and its account went from 1100 to 1200. Each check after this one breaks a single condition
  // and expects 15 blanks, not an empty string.
  EXPECT_EQ(PreviousAccountOf(l, "RE0000001   ", "JV"), PadText("1100", 15));
  EXPECT_EQ(PreviousAccountOf(l, "JV4031501   ", "JV"), PadText("", 15));
  l.account = PadText("1100", 15);
  EXPECT_EQ(PreviousAccountOf(l, "RE0000001   ", "JV"), PadText("", 15));
  l.rec = 0;
  l.account = PadText("1200", 15);
  EXPECT_EQ(PreviousAccountOf(l, "RE0000001   ", "JV"), PadText("", 15));
}

// The tests build a voucher in memory, pass it to the ledger functions through the fixture's db,
// and then read the tables back to see what was really stored. The helpers here cover both ends:
// building the input and checking balances, log and period flags.
class GlEntryTest : public LedgerFixture {
 public:
  // Builds the voucher in memory only. Nothing is stored until AppendNewVoucher writes the header
  // and SaveVoucherLines the lines, in that order, because the first one also sets the number the
  // lines are filed under. Account, department and description are padded to 15, 4 and 50
  // characters, the widths the tests compare with.
  VoucherEdit voucher(const char* date, std::vector<std::tuple<const char*, const char*, char, double>> lines) {
    VoucherEdit v;
    v.book.prefix = "JV";
    v.book.code = "03";
    v.book.lineNumbering = true;
    v.date = date;
    v.description = "rent";
    // The placeholder stands where the number will go. AppendNewVoucher replaces it with a
    // composed number, or refuses it as blank when the layout is 0.
    v.number = "JV" + std::string(kNewVoucherPlaceholder);
    for (auto [acc, dep, side, amount] : lines) {
      VoucherLineSlot s;
      s.account = PadText(acc, 15);
      s.department = PadText(dep, 4);
      s.side = side;
      s.amount = amount;
      s.description = PadText(kVoucherDescriptionMarker, 50);
      v.lines.push_back(s);
    }
    return v;
  }
  // Every voucher balances and every period flagged up to date holds the
  // journal's sum.
  void expectInvariants() {
    // The expected figures are summed from the journal itself, so a balance is checked against the
    // lines and not against another stored total. Periods not flagged '1' are passed over, since a
    // stale period may hold old figures until it is rebuilt. Status is indexed from 0, debit and
    // credit from 1.
    const auto sums = journalSums();
    for (const auto& [key, b] : balances())
      for (int p = 1; p <= 24; ++p)
        if (b.status[static_cast<size_t>(p - 1)] == '1') {
          // An account and period without journal sums must hold zeros if it is flagged up to
          // date, so a missing entry is compared as 0 and 0 and not skipped.
          auto s = sums.count({key, p}) ? sums.at({key, p}) : std::pair<double, double>{0, 0};
          EXPECT_TRUE(Near(b.debit[p], s.first) && Near(b.credit[p], s.second)) << key << " period " << p;
        }
  }
  // The activity log as "event:text" lines.
  std::vector<std::string> LoggedEvents(const std::string& folder) {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(folder + "/SECURE/ISLOG.DBF");
    // A table that can't be opened sets rc to -1 and the loop never starts, so the result is an
    // empty list. Otherwise the scan stops at end of file or at the first return code other than
    // 0.
    for (int rc = d != nullptr ? d4top(d) : -1; rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      out.push_back(TrimmedRight(f4str(d4field(d, "EVENT"))) + ":" + TrimmedRight(f4str(d4field(d, "MSGTEXT"))));
    return out;
  }
  // Despite its name this returns the status character and not a yes or no: '0' for a stale
  // period, '1' for one up to date, and '?' when the account has no balance record. The key is
  // account and department, 19 characters; the period counts from 1.
  char stale(const std::string& key, int period) {
    auto b = balances();
    if (!b.count(key)) return '?';
    return b[key].status[static_cast<size_t>(period - 1)];
  }
};

TEST_F(GlEntryTest, NewVouchersAreNumberedByBookAndWrittenBalanced) {
  // All 24 periods are brought up to date first, so the '0' expected further down can only come
  // from the line saves.
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  for (int i = 1; i <= 3; ++i) {
    // The third line has an amount of zero and was never stored, so the save drops it from the
    // voucher as well as from the journal.
    VoucherEdit v = voucher("20260310", {{"1100", "", '0', 100.0 * i}, {"4100", "D1", '1', 100.0 * i}, {"1200", "", '0', 0}});
    ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'P'), 1);
    // Layout 1 for 10 March 2026: year digit 6, month 03, day 10, then 01 to 03 for the three
    // vouchers, padded to 12.
    EXPECT_EQ(v.number, PadText("JV60310" + std::string("0") + std::to_string(i), 12));
    ASSERT_EQ(SaveVoucherLines(&db, v), 1);
    EXPECT_EQ(v.lines.size(), 2u);  // the zero new line is dropped
  }
  EXPECT_EQ(linesOf("JV6031002").size(), 2u);
  EXPECT_EQ(headersOf("JV6031003")[0].status, 'P');
  // March is period 3. Saving the lines only marks the period as stale; it doesn't bring the
  // balance up to date on the spot.
  EXPECT_EQ(stale(PadText("4100", 15) + PadText("D1", 4), 3), '0');
  const auto t = totals(PadText("1100", 15) + PadText("", 4), 3);
  // The three vouchers debit 100 + 200 + 300.
  EXPECT_TRUE(Near(t.first, 600));
  // Layout 0: a typed number that exists is refused with 1002.
  VoucherEdit typed = voucher("20260310", {});
  typed.number = PadText("JV6031001", 12);
  EXPECT_EQ(AppendNewVoucher(&db, typed, 0, 'P'), 0);
  // The number still holds the placeholder, which under layout 0 counts as not typed at all.
  VoucherEdit blank = voucher("20260310", {});
  EXPECT_EQ(AppendNewVoucher(&db, blank, 0, 'P'), 0);
  // Messages are kept in the order shown, so this also proves which of the two calls raised which.
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgNumberExists, kMsgBlankVoucherNumber}));
  expectInvariants();
}

TEST_F(GlEntryTest, EditingDeletesMarksAndDateMovesLinesAndBothPeriods) {
  // The two 1300 lines cancel each other, so both can be deleted later and the voucher still
  // balances at 50.
  VoucherEdit v = voucher("20260310", {{"1100", "", '0', 50}, {"1200", "", '1', 50}, {"1300", "", '0', 5}, {"1300", "", '1', 5}});
  ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'P'), 1);
  ASSERT_EQ(SaveVoucherLines(&db, v), 1);
  // Rebuilding between the first save and the edit sets the flags to '1' again. Without it the
  // marks checked at the end could be left over from the first save.
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  VoucherEdit e = v;
  // Loading replaces the lines copied from v with the stored ones, each carrying its record
  // number, so the save below rewrites records instead of appending new ones.
  LoadVoucherLines(&db, e);
  ASSERT_EQ(e.lines.size(), 4u);
  // The save needs both dates: the lines leave period 3 and enter period 4, and each of the two
  // has to be marked.
  e.savedDate = "20260310";
  e.date = "20260405";
  e.lines[2].deleted = e.lines[3].deleted = true;
  ASSERT_EQ(SaveVoucherLines(&db, e), 1);
  // The number is stored 12 wide, but only its first 9 characters are filled under layout 1, and
  // those are what the lookup is given.
  const auto lines = linesOf(v.number.substr(0, 9));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].date, "20260405");
  // The deleted lines keep their records, marked, as "* deleted *".
  Writer w;
  DATA4* it = w.open(data() + "/GLJNLIT.DBF");
  int marked = 0;
  // A delete mark alone isn't enough to count; the account must have been overwritten too, so no
  // deleted record still carries a real account number.
  for (int rc = d4top(it); rc == 0 && !d4eof(it); rc = d4skip(it, 1))
    if (d4deleted(it) && std::string(f4str(d4field(it, "ACCNUM"))) == PadText("* deleted *", 15)) ++marked;
  EXPECT_EQ(marked, 2);
  // The 1100 line moved from March to April, so both periods are stale. The 1300 lines were
  // deleted and never reached April, so only their March is checked.
  EXPECT_EQ(stale(PadText("1100", 19), 3), '0');
  EXPECT_EQ(stale(PadText("1100", 19), 4), '0');
  EXPECT_EQ(stale(PadText("1300", 19), 3), '0');
  expectInvariants();
}

TEST_F(GlEntryTest, TemplatesFillANewVoucher) {
  appendRecord(data() + "/GLTPL.DBF", {{"TPLCOD", "RENT"}, {"DESCRP", "Monthly rent"}});
  // This line has no description of its own, which is the case the marker below is for; the second
  // line brings "cash" and keeps it.
  appendRecord(data() + "/GLTPLIT.DBF", {{"TPLCOD", "RENT"}, {"ACCNUM", "5200"}, {"SIDE", "0"}, {"AMOUNT", "1000"}});
  appendRecord(data() + "/GLTPLIT.DBF",
               {{"TPLCOD", "RENT"}, {"ACCNUM", "1100"}, {"SIDE", "1"}, {"AMOUNT", "1000"}, {"DESCRP", "cash"}});
  VoucherEdit v = voucher("20260310", {});
  ASSERT_EQ(LoadTemplateLines(&db, "RENT", v), 1);
  EXPECT_EQ(v.description, PadText("Monthly rent", 50));
  ASSERT_EQ(v.lines.size(), 2u);
  // A template line without a description gets the same marker a line typed by hand starts with.
  EXPECT_EQ(v.lines[0].description, PadText(kVoucherDescriptionMarker, 50));
  EXPECT_EQ(v.lines[1].description, PadText("cash", 50));
  EXPECT_TRUE(ComputeVoucherTotals(v.lines).balanced());
}

TEST_F(GlEntryTest, CancelThenDeleteAndPostingMarksEveryPeriod) {
  VoucherEdit v = voucher("20260310", {{"1100", "", '0', 70}, {"1200", "", '1', 70}});
  // 'U' stores the voucher unposted: its lines are in the journal tables but count for nothing in
  // the balances until it is posted.
  ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'U'), 1);
  ASSERT_EQ(SaveVoucherLines(&db, v), 1);
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  EXPECT_TRUE(Near(totals(PadText("1100", 19), 3).first, 0));  // unposted
  // The return value is the number of vouchers posted, and the 70 now shows in the totals without
  // another rebuild by the test.
  EXPECT_EQ(PostBookVouchers(&db, "03"), 1);
  EXPECT_EQ(headersOf(v.number.substr(0, 9))[0].status, 'P');
  EXPECT_TRUE(Near(totals(PadText("1100", 19), 3).first, 70));
  // A voucher has to be cancelled before it can be deleted, and audit mode protects a posted one
  // from cancelling. Both refusals return 0 and change nothing, so the same voucher can go through
  // the allowed order below.
  EXPECT_EQ(DeleteVoucher(&db, v.number.c_str(), false, "JV"), 0);  // not cancelled yet
  EXPECT_EQ(CancelVoucher(&db, v.number.c_str(), true, "JV"), 0);   // posted, audit mode
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgDeleteVoucherFirst, kMsgVoucherPostedProtected}));
  ASSERT_EQ(CancelVoucher(&db, v.number.c_str(), false, "JV"), 1);
  EXPECT_EQ(headersOf(v.number.substr(0, 9))[0].docstat, 'C');
  // Cancelling takes the amount out of the balance although the voucher is still stored, with
  // document status 'C'.
  EXPECT_TRUE(Near(totals(PadText("1100", 19), 3).first, 0));
  // The result is the number of the message that forbids editing, or 0 when editing is allowed.
  EXPECT_EQ(CheckVoucherEditable(&db, v.number.c_str(), false, true, 0), kMsgVoucherCancelled);
  ASSERT_EQ(DeleteVoucher(&db, v.number.c_str(), false, "JV"), 1);
  EXPECT_TRUE(headersOf(v.number.substr(0, 9)).empty());
  EXPECT_TRUE(linesOf(v.number.substr(0, 9)).empty());
  expectInvariants();
}

TEST_F(GlEntryTest, ApprovalStampBlocksEditingWhileApprovalIsInUse) {
  VoucherEdit v = voucher("20260310", {{"1100", "", '0', 70}, {"1200", "", '1', 70}});
  ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'P'), 1);
  // The last argument 1 sets the approval stamp and 0, further down, takes it off.
  ASSERT_EQ(ApproveVoucher(&db, v.number.c_str(), 1), 1);
  EXPECT_EQ(CheckVoucherEditable(&db, v.number.c_str(), false, true, 1), kMsgVoucherApproved);
  // The stamp is still on the voucher, but with the last argument 0 approval isn't in use and the
  // stamp is ignored.
  EXPECT_EQ(CheckVoucherEditable(&db, v.number.c_str(), false, true, 0), 0);
  ASSERT_EQ(ApproveVoucher(&db, v.number.c_str(), 0), 1);
  EXPECT_EQ(CheckVoucherEditable(&db, v.number.c_str(), false, true, 1), 0);
}

// Each save failed at each of its writes leaves journal and balances as
// before, with one message.
TEST_F(GlEntryTest, EverySaveFailedAtEachWriteIsPutBackWhole) {
  VoucherEdit base = voucher("20260310", {{"1100", "", '0', 50}, {"4100", "D1", '1', 50}, {"1300", "", '0', 5}, {"1300", "", '1', 5}});
  ASSERT_EQ(AppendNewVoucher(&db, base, 1, 'P'), 1);
  ASSERT_EQ(SaveVoucherLines(&db, base), 1);
  // A VAT entry and a cheque tied to the voucher give the saves more tables to write, so the
  // failures below also fall on writes outside the journal.
  appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "P"}, {"DOCNUM", base.number}, {"AMT01", "700"}, {"VAT01", "49"}});
  appendRecord(data() + "/BKTRN.DBF", {{"BKTRNTYP", "QP"}, {"RCPNUM", base.number}, {"CHQSTAT", "05"}});
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  using Save = std::function<int()>;
  // Each save starts from base, which it doesn't change, so it can be run again and again: once to
  // count its writes and once for each write that is made to fail.
  const std::vector<std::pair<const char*, Save>> saves = {
      {"edit", [&] {
         // One edit brings together a date move, changed amounts, a deleted line and a new line,
         // so that a failure is tried in the middle of each kind of change.
         VoucherEdit e = base;
         LoadVoucherLines(&db, e);
         e.savedDate = e.date;
         e.date = "20260402";
         e.lines[0].amount = e.lines[1].amount = 60;
         e.lines[2].deleted = true;
         e.lines.push_back(e.lines[0]);
         // Clearing the record number turns the copy into a new line. With the number kept, the
         // save would take it for the stored first line.
         e.lines.back().rec = 0;
         e.lines.back().side = '1';
         e.lines.back().account = PadText("1200", 15);
         e.lines.back().amount = 5;
         return SaveVoucherLines(&db, e);
       }},
      {"cancel", [&] { return CancelVoucher(&db, base.number.c_str(), false, "JV"); }},
      {"post", [&] {
         VoucherEdit u = voucher("20260311", {{"1100", "", '0', 9}, {"1200", "", '1', 9}});
         return AppendNewVoucher(&db, u, 1, 'U') == 1 && SaveVoucherLines(&db, u) == 1 && PostBookVouchers(&db, "03") == 1
                    ? 1
                    : 0;
       }},
  };
  for (const auto& [name, save] : saves) {
    SCOPED_TRACE(name);
    const auto files = snapshot(data());
    // The hook is a lambda without captures, so it can reach only static variables. A static keeps
    // its value from one save to the next, hence the reset on the line after.
    static int writes = 0;
    writes = 0;
    // A first run without failures finds how many writes the save makes, by keeping the highest
    // write number seen before a change. Returning 0 lets the write go ahead.
    SetWriteScopeTestHook([](int w, WriteScopeStage stage) {
      if (stage == WriteScopeStage::BeforeChange) writes = std::max(writes, w);
      return 0;
    });
    ASSERT_EQ(save(), 1);
    SetWriteScopeTestHook(nullptr);
    const int total = writes;
    // A save of one or two writes would hardly test putting back work already done.
    ASSERT_GT(total, 2);
    // The tables must be closed before their files are overwritten, or open handles could go on
    // working with the contents from before the restore.
    CloseAllTables(&db);
    for (const auto& [file, bytes] : files) std::ofstream(data() + "/" + file, std::ios::binary) << bytes;
    const auto beforeSums = journalSums();
    const auto beforeLines = linesOf(base.number.substr(0, 9));
    if (std::string(name) == "post") continue;  // its appends are separate saves; checked below
    static int failAt = 0;
    // The files are not copied back between attempts. Each failed save has to restore them by
    // itself, and anything it left behind would show in the comparisons of this attempt or a later
    // one.
    for (int n = 1; n <= total; ++n) {
      SCOPED_TRACE("failing write " + std::to_string(n));
      CloseAllTables(&db);
      failAt = n;
      // Returning -1 fails just the write whose number is failAt; those before it have already
      // been made and must be undone.
      SetWriteScopeTestHook([](int w, WriteScopeStage stage) {
        return stage == WriteScopeStage::BeforeChange && w == failAt ? -1 : 0;
      });
      // Clearing the list first makes sure the one message expected below belongs to this attempt.
      messages.boxes.clear();
      EXPECT_EQ(save(), 0);
      SetWriteScopeTestHook(nullptr);
      EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVoucherSaveFailed});
      EXPECT_EQ(linesOf(base.number.substr(0, 9)), beforeLines);
      EXPECT_EQ(journalSums(), beforeSums);
      expectInvariants();
    }
  }
}

// Change status to POST failed at each write: no voucher half posted.
TEST_F(GlEntryTest, PostingFailedAtEachWriteLeavesEveryVoucherUnposted) {
  // Two vouchers are needed: a failure while the second is being posted must also undo the first.
  for (int i = 0; i < 2; ++i) {
    VoucherEdit u = voucher("20260311", {{"1100", "", '0', 9}, {"1200", "", '1', 9}});
    ASSERT_EQ(AppendNewVoucher(&db, u, 1, 'U'), 1);
    ASSERT_EQ(SaveVoucherLines(&db, u), 1);
  }
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  const auto files = snapshot(data());
  static int writes = 0;
  SetWriteScopeTestHook([](int w, WriteScopeStage stage) {
    if (stage == WriteScopeStage::BeforeChange) writes = std::max(writes, w);
    return 0;
  });
  // This run counts the writes and really posts both vouchers, so the files have to be put back
  // before the failing runs start.
  ASSERT_EQ(PostBookVouchers(&db, "03"), 2);
  SetWriteScopeTestHook(nullptr);
  const int total = writes;
  CloseAllTables(&db);
  for (const auto& [file, bytes] : files) std::ofstream(data() + "/" + file, std::ios::binary) << bytes;
  static int failAt = 0;
  for (int n = 1; n <= total; ++n) {
    SCOPED_TRACE("failing write " + std::to_string(n));
    CloseAllTables(&db);
    failAt = n;
    SetWriteScopeTestHook([](int w, WriteScopeStage stage) {
      return stage == WriteScopeStage::BeforeChange && w == failAt ? -1 : 0;
    });
    messages.boxes.clear();
    // A failed write gives -1, which can't be mistaken for 0, no voucher posted.
    EXPECT_EQ(PostBookVouchers(&db, "03"), -1);
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVoucherSaveFailed});
    // Unposted vouchers add nothing to these sums, so an empty result shows that neither voucher
    // was left posted, whichever write failed.
    EXPECT_TRUE(journalSums().empty());
    EXPECT_TRUE(Near(totals(PadText("1100", 19), 3).first, 0));
    expectInvariants();
  }
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// Leaving an unbalanced edit after a date change: the stored lines move to
// the new date, the unsaved amounts never reach the journal.
TEST_F(GlEntryTest, UnbalancedLeaveMovesOnlyTheStoredLines) {
  VoucherEdit v = voucher("20260310", {{"1100", "", '0', 50}, {"1200", "", '1', 50}});
  ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'P'), 1);
  ASSERT_EQ(SaveVoucherLines(&db, v), 1);
  RebuildGlBalancePeriods(&db, 1, 24, 0, nullptr);
  // The copy isn't reloaded or saved. It stands for the state of the form when the user leaves it,
  // with edits the journal has never seen.
  VoucherEdit e = v;
  e.date = "20260402";
  e.lines[0].amount = 999;  // left unbalanced
  e.lines[1].account = PadText("1300", 15);
  ASSERT_FALSE(ComputeVoucherTotals(e.lines).balanced());
  // Only the new date is taken from e. Amount and account come from the stored records, so the 999
  // and the 1300 typed above must not turn up in the checks below.
  ASSERT_EQ(MoveStoredVoucherLines(&db, e), 1);
  const auto lines = linesOf(v.number.substr(0, 9));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].key, PadText("1100", 19));
  EXPECT_DOUBLE_EQ(lines[0].amount, 50);
  EXPECT_EQ(lines[1].key, PadText("1200", 19));
  EXPECT_EQ(lines[1].date, "20260402");
  EXPECT_EQ(stale(PadText("1200", 19), 3), '0');
  EXPECT_EQ(stale(PadText("1200", 19), 4), '0');
  // The credit of 50 now counts in April, under the old account 1200.
  EXPECT_TRUE(Near(totals(PadText("1200", 19), 4).second, 50));
  expectInvariants();
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// A template's lines and header go in one save; a failed write at any
// point leaves the whole template.
TEST_F(GlEntryTest, TemplateLinesAndDeletionWithItsLines) {
  appendRecord(data() + "/GLTPL.DBF", {{"TPLCOD", "PAY"}, {"DESCRP", "Payroll"}});
  // A second template, with a line on an account the first one uses as well, shows that deleting
  // PAY goes by template code and not by account.
  appendRecord(data() + "/GLTPL.DBF", {{"TPLCOD", "OTHER"}});
  // The side is left blank on purpose. Read as a debit, its 300 balances the credits of 200 and
  // 100.
  ASSERT_EQ(AppendTemplateLine(&db, "PAY", "5200", "", "", ' ', 300), 1);
  ASSERT_EQ(AppendTemplateLine(&db, "PAY", "1100", "", "bank", '1', 200), 1);
  ASSERT_EQ(AppendTemplateLine(&db, "PAY", "1200", "", "", '1', 100), 1);
  ASSERT_EQ(AppendTemplateLine(&db, "OTHER", "1200", "", "", '0', 1), 1);
  VoucherEdit v;
  ASSERT_EQ(LoadTemplateLines(&db, "PAY", v), 1);
  ASSERT_EQ(v.lines.size(), 3u);
  EXPECT_EQ(v.lines[0].side, '0');  // a blank side is a debit
  EXPECT_TRUE(ComputeVoucherTotals(v.lines).balanced());

  // Closing first makes sure the snapshot is taken from finished files, with nothing held back in
  // an open table.
  CloseAllTables(&db);
  const auto files = snapshot(data());
  static int writes = 0;
  SetWriteScopeTestHook([](int w, WriteScopeStage stage) {
    if (stage == WriteScopeStage::BeforeChange) writes = std::max(writes, w);
    return 0;
  });
  ASSERT_EQ(DeleteTemplate(&db, "PAY"), 1);
  SetWriteScopeTestHook(nullptr);
  const int total = writes;
  EXPECT_EQ(total, 4);  // three lines, then the header
  EXPECT_EQ(LoadTemplateLines(&db, "PAY", v), 0);
  // Asking for a template that is gone also empties the lines left in v by the earlier load, so
  // old lines can't pass for a result.
  EXPECT_TRUE(v.lines.empty());
  ASSERT_EQ(LoadTemplateLines(&db, "OTHER", v), 1);
  EXPECT_EQ(v.lines.size(), 1u);
  static int failAt = 0;
  for (int n = 1; n <= total; ++n) {
    SCOPED_TRACE("failing write " + std::to_string(n));
    CloseAllTables(&db);
    // The counting run really deleted the template, so every attempt starts by putting the files
    // back. The check after the failure then shows that the deletion undid its own writes.
    for (const auto& [file, bytes] : files) std::ofstream(data() + "/" + file, std::ios::binary) << bytes;
    failAt = n;
    SetWriteScopeTestHook([](int w, WriteScopeStage stage) {
      return stage == WriteScopeStage::BeforeChange && w == failAt ? -1 : 0;
    });
    messages.boxes.clear();
    EXPECT_EQ(DeleteTemplate(&db, "PAY"), 0);
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVoucherSaveFailed});
    ASSERT_EQ(LoadTemplateLines(&db, "PAY", v), 1);
    EXPECT_EQ(v.lines.size(), 3u);
  }
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// A voucher's VAT entries and cheques follow it: its cheques take a new
// date, cancelling blanks its VAT entries, deleting removes both; a
// cleared cheque refuses cancel and delete before anything changes.
TEST_F(GlEntryTest, AttachmentsFollowTheVoucherAndAClearedChequeBlocks) {
  // 749 is the base of 700 and the VAT of 49 from the entry attached below.
  VoucherEdit v = voucher("20260310", {{"1100", "", '0', 749}, {"1200", "", '1', 749}});
  ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'P'), 1);
  ASSERT_EQ(SaveVoucherLines(&db, v), 1);
  appendRecord(data() + "/ISVAT.DBF",
               {{"VATTYP", "P"}, {"DOCNUM", v.number}, {"AMT01", "700"}, {"VAT01", "49"}, {"DOCSTAT", "N"}});
  // An entry of another voucher, as a control: it must come through both the cancel and the delete
  // with its amount of 5.
  appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "P"}, {"DOCNUM", "JV9999999"}, {"AMT01", "5"}});
  appendRecord(data() + "/BKTRN.DBF", {{"BKTRNTYP", "QP"}, {"RCPNUM", v.number}, {"CHQSTAT", "05"}, {"CHQNUM", "QP1"}});
  // Record 2 is the cheque that blocks: status 10 counts as cleared, while the 05 of the first one
  // doesn't stand in the way.
  appendRecord(data() + "/BKTRN.DBF", {{"BKTRNTYP", "QR"}, {"RCPNUM", v.number}, {"CHQSTAT", "10"}, {"CHQNUM", "QR1"}});
  CloseAllTables(&db);

  VoucherEdit e = v;
  LoadVoucherLines(&db, e);
  e.date = "20260320";
  ASSERT_EQ(SaveVoucherLines(&db, e), 1);
  EXPECT_EQ(readField(data() + "/BKTRN.DBF", "GETDAT", 1), "20260320");
  EXPECT_EQ(readField(data() + "/BKTRN.DBF", "GETDAT", 2), "20260320");

  // The cleared received cheque blocks both commands.
  EXPECT_EQ(CancelVoucher(&db, v.number.c_str(), false, "JV"), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgClearedChequeBlocks});
  EXPECT_EQ(headersOf(v.number.substr(0, 9))[0].docstat, 'N');
  {
    // The inner block ends this Writer before the cancel below opens the table. Changing the
    // status from 10 to 00 lifts the block and touches nothing else.
    Writer w;
    DATA4* b = w.open(data() + "/BKTRN.DBF");
    ASSERT_EQ(d4go(b, 2), 0);
    f4assign(d4field(b, "CHQSTAT"), "00");
    ASSERT_EQ(d4write(b, 2, 0), 0);
  }
  CloseAllTables(&db);
  ASSERT_EQ(CancelVoucher(&db, v.number.c_str(), false, "JV"), 1);
  EXPECT_EQ(readField(data() + "/ISVAT.DBF", "DOCSTAT", 1), "C");
  // The field may come back as blanks or as a zero with decimals, so any text made only of blanks,
  // zeros and points counts as emptied.
  EXPECT_EQ(readField(data() + "/ISVAT.DBF", "AMT01", 1).find_first_not_of(" 0.") , std::string::npos);
  EXPECT_EQ(std::stod(readField(data() + "/ISVAT.DBF", "AMT01", 2)), 5.0);  // another voucher's entry
  ASSERT_EQ(DeleteVoucher(&db, v.number.c_str(), false, "JV"), 1);
  Writer w;
  int liveVat = 0, liveCheques = 0;
  DATA4* vat = w.open(data() + "/ISVAT.DBF");
  // Deleted records stay in the file with a mark, so the test counts the unmarked ones: one VAT
  // entry is left, that of the other voucher, and no cheque.
  for (int rc = d4top(vat); rc == 0 && !d4eof(vat); rc = d4skip(vat, 1)) liveVat += !d4deleted(vat);
  DATA4* b = w.open(data() + "/BKTRN.DBF");
  for (int rc = d4top(b); rc == 0 && !d4eof(b); rc = d4skip(b, 1)) liveCheques += !d4deleted(b);
  EXPECT_EQ(liveVat, 1);
  EXPECT_EQ(liveCheques, 0);
  expectInvariants();
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// Under audit mode in the entry window: stored lines stay as they are, a
// new line is written flagged as an adjustment.
TEST_F(GlEntryTest, AuditModeAddsAdjustingLinesAndKeepsStoredOnes) {
  VoucherEdit v = voucher("20260310", {{"1100", "", '0', 50}, {"1200", "", '1', 50}});
  ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'P'), 1);
  ASSERT_EQ(SaveVoucherLines(&db, v), 1);
  VoucherEdit e = v;
  e.auditMode = true;
  // This flag keeps the save from touching stored lines. The 80 entered below therefore has to be
  // lost, without making the save fail.
  e.linesRewritable = false;
  LoadVoucherLines(&db, e);
  e.lines[0].amount = 80;  // not written: stored lines are not rewritten
  VoucherLineSlot adj = e.lines[0];
  // Record number and loaded key are both cleared, so the copy is a new line and no longer points
  // at the record it was copied from.
  adj.rec = 0;
  adj.loadedKey.clear();
  adj.amount = 5;
  adj.side = '0';
  e.lines.push_back(adj);
  adj.side = '1';
  adj.account = PadText("1300", 15);
  e.lines.push_back(adj);
  ASSERT_EQ(SaveVoucherLines(&db, e), 1);
  Writer w;
  DATA4* it = w.open(data() + "/GLJNLIT.DBF");
  std::vector<std::pair<double, std::string>> stored;
  for (int rc = d4top(it); rc == 0 && !d4eof(it); rc = d4skip(it, 1))
    if (!d4deleted(it)) stored.emplace_back(f4double(d4field(it, "AMOUNT")), f4str(d4field(it, "ADJFLAG")));
  // In file order: the two stored lines still at 50 with a blank flag, then the added debit and
  // credit of 5, each flagged "Y".
  const std::vector<std::pair<double, std::string>> expected = {{50, " "}, {50, " "}, {5, "Y"}, {5, "Y"}};
  EXPECT_EQ(stored, expected);
  expectInvariants();
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

TEST(VoucherPrinting, PreviewMayPrintOnlyWithoutReprintControl) {
  struct Case {
    char bookLevel;
    int companyReprint;
    char status;
    bool mayPrint;
  };
  // The book's level decides first: '0' allows printing even with company setting 5 and status
  // 'O', while '1' and '9' refuse it. A blank level leaves it to the company setting, where 0
  // allows it and 1 refuses, and status 'O' is refused even at 0.
  for (const Case& c : {Case{'0', 5, 'O', true}, Case{'1', 0, 'N', false}, Case{' ', 0, 'N', true},
                        Case{' ', 1, 'N', false}, Case{' ', 0, 'O', false}, Case{'9', 0, 'N', false}})
    EXPECT_EQ(VoucherPreviewMayPrint(c.bookLevel, c.companyReprint, c.status), c.mayPrint)
        << c.bookLevel << " " << c.companyReprint << " " << c.status;
}

// Each print counts; a re-print under the book's control is logged with the
// last print's date and time, a print a supervisor authorised as 564.
TEST_F(GlEntryTest, PrintsAreCountedAndRePrintsLogged) {
  VoucherEdit v = voucher("20260310", {{"1100", "", '0', 70}, {"1200", "", '1', 70}});
  ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'P'), 1);
  struct Case {
    char level;
    int before;
    int count;
    std::string logged;  // event of the new log line, "" for none
  };
  // All five rows print the same voucher, so the count runs from 1 to 5. The first print is never
  // a re-print; the second, under level '1', logs 557. Rows with 2 in the before column log 564
  // whatever the level, and the blank level with 1 logs nothing although it is the fourth print.
  const std::vector<Case> cases = {{'1', 1, 1, ""}, {'1', 1, 2, "557"}, {'0', 2, 3, "564"},
                                   {' ', 1, 4, ""},  {' ', 2, 5, "564"}};
  // Saving the voucher may have written to the log already, so only the growth after each print is
  // compared.
  size_t seen = LoggedEvents(program).size();
  std::string date = "20260315";
  for (const Case& c : cases) {
    EXPECT_EQ(RecordVoucherPrint(&db, v.number.c_str(), c.level, c.before, date.c_str(), "10:30:00"), c.count);
    const std::vector<std::string> log = LoggedEvents(program);
    if (c.logged.empty()) {
      EXPECT_EQ(log.size(), seen) << c.count;
    } else {
      ASSERT_EQ(log.size(), seen + 1) << c.count;
      // The event field holds just the last two digits, so 557 is found as "57" and 564 as "64".
      EXPECT_EQ(log.back().substr(0, 2), c.logged.substr(1)) << log.back();
    }
    if (c.logged == "557") EXPECT_NE(log.back().find(Trimmed(v.number)), std::string::npos) << log.back();
    // The log names the print before this one: the second print is made on the 16th but shows the
    // 15th, the date of the first.
    if (c.logged == "557") EXPECT_NE(log.back().find("15/03/26 10:30:00"), std::string::npos) << log.back();
    seen = log.size();
    // Each print is dated a day later, from the 15th to the 19th for the five rows, which is why
    // the header ends with 20260319.
    date[7] = static_cast<char>(date[7] + 1);
  }
  Writer w;
  DATA4* h = w.open(data() + "/GLJNL.DBF");
  ASSERT_EQ(d4top(h), 0);
  EXPECT_EQ(f4int(d4field(h, "PRNCNT")), 5);
  EXPECT_EQ(TrimmedRight(f4str(d4field(h, "USERPRN"))), TrimmedRight(SessionUserId()));
  EXPECT_EQ(std::string(f4str(d4field(h, "PRNDAT"))), "20260319");
}

TEST_F(GlEntryTest, ApprovalsAreLoggedFirstAgainAndTakenBack) {
  VoucherEdit v = voucher("20260310", {{"1100", "", '0', 70}, {"1200", "", '1', 70}});
  ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'P'), 1);
  const size_t before = LoggedEvents(program).size();
  ASSERT_EQ(ApproveVoucher(&db, v.number.c_str(), 1, true), 1);
  // Approving an approved voucher succeeds again but is logged as its own event, 67 where the
  // first one is 65. Taking the approval back is 68.
  ASSERT_EQ(ApproveVoucher(&db, v.number.c_str(), 1, true), 1);
  ASSERT_EQ(ApproveVoucher(&db, v.number.c_str(), 0, true), 1);
  // The last argument turns logging off, so four successful calls add only three lines.
  ASSERT_EQ(ApproveVoucher(&db, v.number.c_str(), 1, false), 1);
  std::vector<std::string> log = LoggedEvents(program);
  ASSERT_EQ(log.size(), before + 3);
  // Drops the lines that were there before the approvals, so the indexes below start at the first
  // approval.
  log.erase(log.begin(), log.begin() + static_cast<long>(before));
  EXPECT_EQ(log[0].substr(0, 3), "65:");
  EXPECT_EQ(log[1].substr(0, 3), "67:");
  EXPECT_EQ(log[2].substr(0, 3), "68:");
  for (const std::string& l : log) EXPECT_NE(l.find(Trimmed(v.number)), std::string::npos) << l;
}

// The attachments a new voucher's lines open: VAT first, one cheque per
// cheque-account line (a method's account that is also the post-dated
// cheque account opens one), a slip per withholding line; a deleted line
// and a method without its cheque switch open nothing.
TEST_F(GlEntryTest, ANewVouchersLinesCallForTheirAttachments) {
  // These rows set up the methods: each ties an account to a cheque prefix and says whether it
  // opens a cheque. L103 is also the post-dated cheque account, so it matches in two ways and must
  // still give one cheque.
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "ZR"}, {"PREFIX", "CR"}, {"ACCNUM01", "L103"}, {"SRV_VATTYP", "Y"}});
  appendRecord(data() + "/ISRUN.DBF",
               {{"DOCTYP", "ZP"}, {"PREFIX", "CP"}, {"ACCNUM01", "1300"}, {"SRV_VATTYP", "Y"}, {"SHORTNAM", "K1"}});
  appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "ZP"}, {"PREFIX", "XP"}, {"ACCNUM01", "1200"}, {"SRV_VATTYP", "N"}});
  // The position in this list matters, since the plan refers to lines by index. 5200 calls for
  // nothing, and 1200 belongs to the method whose switch is "N".
  VoucherEdit v = voucher("20260310", {{"L106", "", '0', 70},
                                       {"5200", "", '0', 1000},
                                       {"L103", "", '0', 50},
                                       {"1300", "", '1', 20},
                                       {"L108", "", '1', 30},
                                       {"1200", "", '1', 10},
                                       {"L109", "", '1', 5},
                                       {"L110", "", '1', 7},
                                       {"L106", "", '0', 9}});
  // The last line repeats the purchase VAT account L106. Undeleted, it would call for a second VAT
  // entry.
  v.lines.back().deleted = true;
  struct Expected {
    AttachmentKind kind;
    size_t line;
    std::string prefix, bank;
  };
  const std::vector<Expected> expected = {{AttachmentKind::kPurchaseVat, 0, "", ""},
                                          {AttachmentKind::kSalesVat, 7, "", ""},
                                          {AttachmentKind::kReceivedCheque, 2, "CR", ""},
                                          {AttachmentKind::kPaidCheque, 3, "CP", "K1"},
                                          {AttachmentKind::kPaidCheque, 4, "", ""},
                                          {AttachmentKind::kWhtSlip, 6, "", ""}};
  const std::vector<VoucherAttachment> plan = PlanVoucherAttachments(&db, v);
  ASSERT_EQ(plan.size(), expected.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].kind, expected[i].kind) << i;
    EXPECT_EQ(plan[i].line, expected[i].line) << i;
    EXPECT_EQ(Trimmed(plan[i].chequePrefix), expected[i].prefix) << i;
    EXPECT_EQ(Trimmed(plan[i].bankAccount), expected[i].bank) << i;
  }

  // The cheque of the method line: its prefix, bank and amount, not yet
  // followed against documents; stored with the voucher's date.
  v.number = PadText("JV6031001", 12);
  StartVoucherCheque(&db, v, "QP", &v.lines[3], plan[3].chequePrefix, plan[3].bankAccount);
  ASSERT_EQ(StoreVoucherCheque(&db, v, true), 1);
  // The record just stored is still the current one, so its fields can be read without looking it
  // up.
  BKTRN_FLD* b = GetFldBKTRN(db);
  EXPECT_EQ(std::string(f4str(b->chqnum)).substr(0, 2), "CP");
  EXPECT_EQ(Trimmed(f4str(b->bnkacc)), "K1");
  EXPECT_EQ(f4double(b->amount), 20);
  // -1 is the mark for a cheque not yet followed against documents; 0 would read as nothing left.
  EXPECT_EQ(f4double(b->remamt), -1);
  EXPECT_EQ(Trimmed(f4str(b->chqstat)), "05");
  EXPECT_EQ(Trimmed(f4str(b->rcpnum)), "JV6031001");
  EXPECT_EQ(std::string(f4str(b->getdat)), "20260310");
}

// The proposed VAT base: the VAT at the company's rate, or a line's amount
// within 1.00 of it; nothing below a rate of 0.01.
TEST_F(GlEntryTest, AVatLineProposesItsBase) {
  struct Case {
    double other;
    double rate;
    double base;
  };
  // The VAT of 70 at 7% works back to 1000.00. The other line's 1000.40 is 0.40 away and is taken
  // as it stands; 1002.00 is 2.00 away, so the computed 1000.00 stays. At rate 0.005 the base is 0
  // even though a line of 1000 is there.
  for (const Case& c : {Case{1000.0, 7.0, 1000.0}, Case{1000.40, 7.0, 1000.40}, Case{1002.0, 7.0, 1000.0},
                        Case{1000.0, 0.005, 0.0}}) {
    VoucherEdit v = voucher("20260310", {{"L106", "", '0', 70}, {"5200", "", '0', c.other}});
    v.number = PadText("JV6031001", 12);
    // Only started and not stored: the checks below read the proposed values from the fields of
    // the open table.
    StartVoucherVatEntry(&db, v, 'P', &v.lines[0], c.rate);
    ISVAT_FLD* f = GetFldISVAT(db);
    EXPECT_EQ(f4double(f->vat01), 70) << c.other;
    EXPECT_NEAR(f4double(f->amt01), c.base, 0.001) << c.other << " at " << c.rate;
    EXPECT_EQ(Trimmed(f4str(f->docnum)), "JV6031001");
    // The VAT period is the first day of the voucher's month, whatever the day of the voucher.
    EXPECT_EQ(std::string(f4str(f->vatprd)), "20260301");
    EXPECT_EQ(Trimmed(f4str(f->descrp)), "rent");
  }
}

TEST(DepartmentPattern, BlankOrWildcardsInTheFirstFour) {
  // Only the first four characters are looked at, the width of a department code. "ABC?" has its
  // wildcard in the fourth place and counts; in "D1  *" it stands in the fifth and doesn't.
  const std::pair<const char*, bool> cases[] = {{"", true},     {"    ", true}, {"D*", true},  {"?1", true},
                                                {"D1", false},  {"D1  *", false}, {"ABC?", true}};
  for (auto [text, pattern] : cases) EXPECT_EQ(IsDepartmentPattern(text), pattern) << text;
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The callback is a plain function without access to the test's variables, so it counts its runs
// in a global that the test resets for each case.
int g_listRuns = 0;
// Stands in for the department list closed without a choice: it records the run, returns 0 and
// leaves the text as it was.
int CancelledList(CallbackCall&) {
  ++g_listRuns;
  return 0;
}
// The validator finds the list under this name; the row of nulls ends the table.
const CallbackEntry kListTable[] = {{"isdepsl", &CancelledList}, {nullptr, nullptr}};

class PatternForm : public FormScreen {};

TEST_F(GlEntryTest, DepartmentPatternValidatorFallsBackToTheList) {
  PatternForm form;
  form.db = &db;
  form.callbacks = kListTable;
  // Blank and "D*" pass as patterns, D1 and D2 as known departments, all without the list. "ZZ" is
  // neither, so the list runs once, and as nothing is chosen there the entry is refused.
  const std::tuple<const char*, int, int> cases[] = {
      {"", 1, 0}, {"D*", 1, 0}, {"D1", 1, 0}, {"D2", 1, 0}, {"ZZ", 0, 1}};
  for (auto [text, accepted, listRuns] : cases) {
    SCOPED_TRACE(text);
    g_listRuns = 0;
    std::string t = text;
    CallbackCall call;
    call.text = &t;
    call.form = &form;
    EXPECT_EQ(vb_isdep(call), accepted);
    EXPECT_EQ(g_listRuns, listRuns);
  }
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// Range approval counts what it stamped and what it could not: a cancelled
// voucher and one another user holds fail; other books and dates are left.
TEST_F(GlEntryTest, RangeApprovalCountsApprovedAndFailed) {
  std::vector<std::string> numbers;
  // The headers become records 1 to 5 in this order, which is how record 3 below is the voucher of
  // the 12th. The last date lies outside the range approved later.
  for (const char* date : {"20260305", "20260310", "20260312", "20260315", "20260420"}) {
    VoucherEdit v = voucher(date, {{"1100", "", '0', 1}, {"1200", "", '1', 1}});
    ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'P'), 1);
    numbers.push_back(v.number);
  }
  // Its date is within the range but its book isn't, so it must be neither approved nor counted as
  // failed.
  VoucherEdit other = voucher("20260310", {});
  other.book.code = "04";
  other.book.prefix = "PV";
  ASSERT_EQ(AppendNewVoucher(&db, other, 1, 'P'), 1);
  ASSERT_EQ(CancelVoucher(&db, numbers[1].c_str(), false, "JV"), 1);
  RecordHolder held(data() + "/GLJNL.DBF", 3);
  // Makes the wait for the held record end as if the user had given up, so the range goes on to
  // the next voucher instead of waiting.
  lockWait.cancel = true;
  messages.boxes.clear();
  ApprovalCounts c = ApproveVoucherRange(&db, "03", "20260301", "20260331", "", "");
  EXPECT_EQ(c.approved, 2);  // the 5th and 15th
  EXPECT_EQ(c.failed, 2);    // cancelled, held
  // Of the two failures only the held voucher raises a message; the cancelled one is just counted.
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVoucherInUseNotApproved});
  EXPECT_FALSE(headersOf(numbers[0].substr(0, 9)).empty());
  Writer w;
  DATA4* h = w.open(data() + "/GLJNL.DBF");
  // Counted over the whole table, so a stamp on the other book's voucher or on the April one would
  // show as well.
  int stamped = 0;
  for (int rc = d4top(h); rc == 0 && !d4eof(h); rc = d4skip(h, 1))
    stamped += std::string(f4str(d4field(h, "APPROVE"))).find_first_not_of(' ') != std::string::npos;
  EXPECT_EQ(stamped, 2);
  // A number range narrows it.
  held.letGo();
  // With the record released, a range from one number to the same number picks just the voucher
  // that was held before. The empty strings in the first call left the number range open.
  c = ApproveVoucherRange(&db, "03", "20260301", "20260331", numbers[2].c_str(), numbers[2].c_str());
  EXPECT_EQ(c.approved, 1);
  EXPECT_EQ(c.failed, 0);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// Ctrl+F6: a voucher of another book copied into a new one keeps its
// number after this book's prefix and writes its lines anew.
TEST_F(GlEntryTest, CopyingAVoucherOfAnotherBook) {
  VoucherEdit cd = voucher("20260305", {{"1100", "", '0', 12.5}, {"4100", "D1", '1', 12.5}});
  cd.book.prefix = "CD";
  cd.book.code = "05";
  cd.description = "supplies";
  ASSERT_EQ(AppendNewVoucher(&db, cd, 1, 'P'), 1);
  ASSERT_EQ(SaveVoucherLines(&db, cd), 1);
  // Only the prefix is changed from the helper's book, and the lines start out empty: date,
  // description and lines must all come from the copied voucher.
  VoucherEdit ab = voucher("20260310", {});
  ab.book.prefix = "AB";
  ASSERT_EQ(CopyVoucherInto(&db, cd.number.c_str(), ab), 1);
  EXPECT_EQ(ab.number, "AB" + cd.number.substr(2));
  EXPECT_EQ(ab.date, "20260305");
  EXPECT_EQ(ab.description, PadText("supplies", 50));
  ASSERT_EQ(ab.lines.size(), 2u);
  // With no record number the lines are appended when saved. Had the old numbers come along, the
  // save would rewrite the lines of the original, which the count for cd further down rules out.
  EXPECT_EQ(ab.lines[0].rec, 0);
  ASSERT_EQ(AppendNewVoucher(&db, ab, 1, 'P'), 1);
  ASSERT_EQ(SaveVoucherLines(&db, ab), 1);
  EXPECT_EQ(linesOf(ab.number.substr(0, 9)).size(), 2u);
  EXPECT_EQ(linesOf(cd.number.substr(0, 9)).size(), 2u);
  EXPECT_EQ(CopyVoucherInto(&db, "XX0000000", ab), 0);
  expectInvariants();
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// A book approving after print asks before each unprinted voucher of the
// range: refused it counts as failed, a printed one is never asked about.
TEST_F(GlEntryTest, RangeApprovalAsksBeforeEachUnprintedVoucher) {
  std::vector<std::string> numbers;
  for (const char* date : {"20260305", "20260306", "20260307"}) {
    VoucherEdit v = voucher(date, {{"1100", "", '0', 1}, {"1200", "", '1', 1}});
    ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'P'), 1);
    numbers.push_back(v.number);
  }
  // Only the second voucher is printed, so it is the one that must be approved without a question.
  ASSERT_EQ(RecordVoucherPrint(&db, numbers[1].c_str(), '0', 1, "20260307", "10:00:00"), 1);
  std::vector<std::string> asked;
  const ApprovalCounts c = ApproveVoucherRange(&db, "03", "20260301", "20260331", "", "", false,
                                               [&](const std::string& number) {
                                                 // The callback notes each number it is asked about
                                                 // and agrees only to the third voucher. The first is
                                                 // refused and makes the one failure; the second
                                                 // never gets here.
                                                 asked.push_back(number);
                                                 return number == numbers[2];
                                               });
  EXPECT_EQ(asked, (std::vector<std::string>{numbers[0], numbers[2]}));
  EXPECT_EQ(c.approved, 2);
  EXPECT_EQ(c.failed, 1);
  EXPECT_EQ(Trimmed(readField(data() + "/GLJNL.DBF", "APPROVE", 1)), "");
  EXPECT_FALSE(Trimmed(readField(data() + "/GLJNL.DBF", "APPROVE", 2)).empty());
  EXPECT_FALSE(Trimmed(readField(data() + "/GLJNL.DBF", "APPROVE", 3)).empty());
}

// Reference marking writes each marked voucher's reference and nothing
// else; a voucher held by another user keeps its old one.
TEST_F(GlEntryTest, MarkedReferencesAreWrittenVoucherByVoucher) {
  for (const char* date : {"20260305", "20260306", "20260307"}) {
    VoucherEdit v = voucher(date, {{"1100", "", '0', 1}, {"1200", "", '1', 1}});
    ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'P'), 1);
  }
  CloseAllTables(&db);
  RecordHolder held(data() + "/GLJNL.DBF", 3);
  lockWait.cancel = true;
  // The pairs are record number and reference. Record 2 isn't passed and record 3 is held, so the
  // result, the number of references written, is 1.
  EXPECT_EQ(WriteVoucherReferences(&db, {{1, "INV-0001"}, {3, "INV-0003"}}), 1);
  held.letGo();
  EXPECT_EQ(Trimmed(readField(data() + "/GLJNL.DBF", "REFNUM", 1)), "INV-0001");
  EXPECT_EQ(Trimmed(readField(data() + "/GLJNL.DBF", "REFNUM", 2)), "");
  EXPECT_EQ(Trimmed(readField(data() + "/GLJNL.DBF", "REFNUM", 3)), "");
  // The header's other fields stay as they were.
  EXPECT_EQ(readField(data() + "/GLJNL.DBF", "VOUDAT", 1), "20260305");
}

// A cheque or VAT entry of a voucher whose write fails is not written,
// and the one message says so; an edited VAT entry keeps its old values.
TEST_F(GlEntryTest, AttachmentStoresFailingTheirWriteChangeNothing) {
  VoucherEdit v = voucher("20260310", {{"1100", "", '0', 70}, {"1200", "", '1', 70}});
  ASSERT_EQ(AppendNewVoucher(&db, v, 1, 'P'), 1);
  // The entry's date differs from the voucher's, so a rewrite that goes through can be told from
  // one that didn't: it moves from 20260301 to 20260310.
  appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "P"}, {"DOCNUM", v.number}, {"DOCDAT", "20260301"}});
  CloseAllTables(&db);
  using Store = std::function<int()>;
  const std::vector<std::pair<const char*, Store>> stores = {
      {"cheque", [&] {
         StartVoucherCheque(&db, v, "QP", &v.lines[0], "", "");
         return StoreVoucherCheque(&db, v, true);
       }},
      {"new VAT entry", [&] {
         StartVoucherVatEntry(&db, v, 'P', &v.lines[0], 7);
         return StoreVoucherVatEntry(&db);
       }},
      {"edited VAT entry", [&] {
         DATA4* vat = UseISVAT(db);
         // The rewrite works on the current record, so record 1 is selected first. The -9
         // separates a failed setup from the store's own 0 and 1.
         if (vat == nullptr || d4go(vat, 1) != 0) return -9;
         return RewriteVoucherVatEntry(&db, v);
       }},
  };
  for (const auto& [name, store] : stores) {
    SCOPED_TRACE(name);
    // Taken anew for each store, because the successful run at the end of the loop leaves its
    // record in the files.
    const auto files = snapshot(data());
    SetWriteScopeTestHook([](int w, WriteScopeStage stage) {
      return stage == WriteScopeStage::BeforeChange && w == 1 ? -1 : 0;
    });
    messages.boxes.clear();
    EXPECT_EQ(store(), 0);
    SetWriteScopeTestHook(nullptr);
    CloseAllTables(&db);
    EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVoucherSaveFailed});
    // Whole files are compared byte by byte, so even a leftover blank record or a changed header
    // would be noticed.
    for (const char* file : {"ISVAT.DBF", "BKTRN.DBF"}) EXPECT_EQ(snapshot(data()).at(file), files.at(file)) << file;
    // Written when nothing fails.
    EXPECT_EQ(store(), 1);
    CloseAllTables(&db);
  }
  EXPECT_EQ(readField(data() + "/ISVAT.DBF", "DOCDAT", 1), "20260310");
  EXPECT_EQ(Trimmed(readField(data() + "/BKTRN.DBF", "RCPNUM", 1)), Trimmed(v.number));
}

}  // namespace
}  // namespace qvtest
