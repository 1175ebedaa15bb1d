// The VAT register's rules: the name split, the VAT amount check, the line
// callbacks on a form, the register's filter and the renumbering of a month
// (orders, department, failures and kills at each write).
#include "ledger/vatreg.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "data/writescope.h"
#include "tax_fixture.h"
#include "qvtable_isvat.h"

namespace qvtest {
namespace {

// Text after the semicolon is read as a title, a 13-digit tax id and a branch number, with blanks
// between them. The later parts may be absent, as in "Nid;Ms", and without a semicolon the whole
// text is the name.
TEST(VatRules, NameSplit) {
  struct Case {
    const char* typed;
    const char* name;
    bool split;
    const char* title;
    const char* taxId;
    int branch;
    // Branch 0 is a real value, so the number alone can't show whether one was typed; the flag
    // does.
    bool hasBranch;
  };
  const Case cases[] = {
      {"Siam Trading", "Siam Trading", false, "", "", 0, false},
      {"Siam Trading Co.;Company 0105556012341 0", "Siam Trading Co.", true, "Company", "0105556012341", 0, true},
      {"Somchai;Mr 3100500123456 12", "Somchai", true, "Mr", "3100500123456", 12, true},
      {"Nid;Ms", "Nid", true, "Ms", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const VatName n = SplitVatName(c.typed);
    EXPECT_EQ(n.name, c.name);
    EXPECT_EQ(n.split, c.split);
    EXPECT_EQ(n.title, c.title);
    EXPECT_EQ(n.taxId, c.taxId);
    EXPECT_EQ(n.hasBranch, c.hasBranch);
    EXPECT_EQ(n.branch, c.branch);
  }
}

// The month's last two digits and a slash take 3 of the 8 places, which leaves 5 for the number,
// filled with zeros: 12 in 202603 gives "03/00012".
TEST(VatRules, SequenceText) {
  EXPECT_EQ(VatSequenceText(1, 8, "202603"), "03/00001");
  EXPECT_EQ(VatSequenceText(12, 8, "202603"), "03/00012");
  EXPECT_EQ(VatSequenceText(12345, 8, "202611"), "11/12345");
}

class VatLineTest : public TaxFixture {};

// The fixture's company rate works out at 7 %: 1000.00 gives 70.00 and passes silently. One
// hundredth more brings the message, yet the callback still returns 1 and leaves the typed amount
// as it is, so this is a warning and not a refusal.
TEST_F(VatLineTest, VatAmountIsCheckedAgainstTheCompanyRate) {
  setEntry("AMT01", "1000.00");
  EXPECT_EQ(call(kVatLineCallbacks, "v_vatamt", "70.00"), 1);
  EXPECT_TRUE(messages.boxes.empty());
  std::string typed = "70.01";
  EXPECT_EQ(call(kVatLineCallbacks, "v_vatamt", typed), 1);
  EXPECT_EQ(typed, "70.01");
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVatAmountDiffers});
  // The non-refundable VAT on the non-refundable base.
  messages.boxes.clear();
  // v_vatamt2 checks against AMT02 and not AMT01: 300.00 at 7 % is 21.00.
  setEntry("AMT02", "300.00");
  EXPECT_EQ(call(kVatLineCallbacks, "v_vatamt2", "21.00"), 1);
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_EQ(call(kVatLineCallbacks, "v_vatamt2", "20"), 1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVatAmountDiffers});
}

// Runs several line callbacks one after another on the same entry, so values set by an earlier
// step are still there for the later ones.
TEST_F(VatLineTest, NameFlagMonthAndLineEvents) {
  std::string name = "Siam Trading Co.;Company 0105556012341 0";
  // The callback cuts the typed text down to the name and spreads the rest over the entry's other
  // fields. The branch is stored right-aligned in five places.
  EXPECT_EQ(call(kVatLineCallbacks, "v_descrp", name), 1);
  EXPECT_EQ(name, "Siam Trading Co.");
  EXPECT_EQ(entry("DESCRP"), "Siam Trading Co.");
  EXPECT_EQ(entry("PRENAM"), "Company");
  EXPECT_EQ(entry("TAXID"), "0105556012341");
  EXPECT_EQ(entry("ORGNUM"), "    0");
  // A name of blanks only is refused.
  EXPECT_EQ(call(kVatLineCallbacks, "v_descrp", "   "), 0);

  // The mark shown for an entry: DOCSTAT "C" gives an asterisk, RECTYP "5" a dash, and an ordinary
  // entry nothing.
  struct FlagCase {
    const char* docstat;
    const char* kind;
    const char* flag;
  };
  for (const FlagCase& c : {FlagCase{"C", "1", "*"}, FlagCase{"N", "5", "-"}, FlagCase{"N", "1", ""}}) {
    setEntry("DOCSTAT", c.docstat);
    setEntry("RECTYP", c.kind);
    call(kVatLineCallbacks, "w_flag", "");
    EXPECT_EQ(paramText("VATFLAG"), c.flag) << c.docstat << c.kind;
  }

  // A typed month becomes its first and last day; February 2026 has 28 days.
  EXPECT_EQ(call(kVatLineCallbacks, "v_vatprd", "202602"), 1);
  EXPECT_EQ(paramText("DATE1"), "20260201");
  EXPECT_EQ(paramText("DATE2"), "20260228");
  // A blank month is accepted here and leaves the dates from the step before in place.
  EXPECT_EQ(call(kVatLineCallbacks, "v_taxprd", ""), 1);
  EXPECT_EQ(paramText("DATE1"), "20260201");

  setEntry("SELFEDIT", "N");
  // Only the edit event marks the entry as edited by hand; adding leaves SELFEDIT alone. Both
  // return 0.
  EXPECT_EQ(call(kVatLineCallbacks, "ivcvat_Add", ""), 0);
  EXPECT_EQ(entry("SELFEDIT"), "N");
  EXPECT_EQ(call(kVatLineCallbacks, "ivcvat_Edit", ""), 0);
  EXPECT_EQ(entry("SELFEDIT"), "Y");

  setEntry("SELFADD", "N");
  EXPECT_EQ(call(kVatLineCallbacks, "f_selfadd", ""), 0);
  setEntry("SELFADD", "Y");
  EXPECT_EQ(call(kVatLineCallbacks, "f_selfadd", ""), 1);
}

// One entry, IV0001, is already on file. The test then types a new one and checks what follows
// from its tax date and how a number already in use is handled.
TEST_F(VatLineTest, TaxInvoiceDateAndDuplicates) {
  appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", "S"},
                                       {"DOCNUM", "IV0001"},
                                       {"REFNUM", "IV0001"},
                                       {"VATPRD", "20260301"},
                                       {"AMT01", "100"},
                                       {"VAT01", "7"}});
  // A new hand-made sales entry: the month, document date and number follow.
  form.mode = 1;
  setEntry("VATTYP", "S");
  setEntry("SELFADD", "Y");
  setEntry("REFNUM", "IV0002");
  EXPECT_EQ(call(kVatLineCallbacks, "v_vatdat", "        "), 0);
  // On a new hand-made entry the tax date sets the month to its first day, copies itself to DOCDAT
  // and takes DOCNUM from REFNUM. REFNUM therefore has to be filled before the call.
  EXPECT_EQ(call(kVatLineCallbacks, "v_vatdat", "20260314"), 1);
  EXPECT_EQ(entry("VATDAT"), "20260314");
  EXPECT_EQ(entry("VATPRD"), "20260301");
  EXPECT_EQ(entry("DOCDAT"), "20260314");
  EXPECT_EQ(entry("DOCNUM"), "IV0002");

  // A second entry of a number, or of a tax invoice, is confirmed or refused;
  // the entry being typed survives the look.
  messages.answers = {kButtonNo};
  EXPECT_EQ(call(kVatLineCallbacks, "v_vatdup", "IV0001"), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVatDuplicateDocument});
  EXPECT_EQ(call(kVatLineCallbacks, "v_vatdup", "IV0003"), 1);
  // The two checks treat a blank differently: a document number is required, while v_refdup below
  // accepts an empty tax invoice number.
  EXPECT_EQ(call(kVatLineCallbacks, "v_vatdup", ""), 0);
  // The list of messages grows until it is cleared, so each check starts from an empty one.
  messages.boxes.clear();
  messages.answers = {kButtonNo};
  EXPECT_EQ(call(kVatLineCallbacks, "v_refdup", "IV0001"), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVatDuplicateInvoice});
  // Looking for a duplicate has to search the same file the typed entry belongs to. These two
  // lines would fail if the search left another record's values in its place.
  EXPECT_EQ(entry("DOCNUM"), "IV0002");
  EXPECT_EQ(entry("VATDAT"), "20260314");
  messages.boxes.clear();
  EXPECT_EQ(call(kVatLineCallbacks, "v_refdup", "IV0077"), 1);
  EXPECT_EQ(call(kVatLineCallbacks, "v_refdup", ""), 1);
  EXPECT_TRUE(messages.boxes.empty());
}

// Fills the register directly, without documents or writers, so that the renumbering and the
// filter can be tested on dates and months chosen for the purpose.
class VatRegisterTest : public TaxFixture {
 public:
  // One register entry in the order of the table rows below. month is the first day of the VAT
  // month, and late is "Y" or blank.
  struct Entry {
    const char* side;
    const char* doc;
    const char* docdat;
    const char* vatdat;
    const char* month;
    const char* late;
    const char* dep;
  };
  void add(const std::vector<Entry>& entries) {
    for (const Entry& e : entries)
      appendRecord(data() + "/ISVAT.DBF", {{"VATTYP", e.side},
                                           {"DOCNUM", e.doc},
                                           {"DOCDAT", e.docdat},
                                           {"VATDAT", e.vatdat},
                                           {"VATPRD", e.month},
                                           {"VATLATE", e.late},
                                           {"DEPCOD", e.dep}});
  }
  // Document -> register number of the side's entries.
  std::map<std::string, std::string> numbers(char side) {
    std::map<std::string, std::string> out;
    Writer w;
    DATA4* d = w.open(data() + "/ISVAT.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (f4str(d4field(d, "VATTYP"))[0] == side)
        out[TrimmedRight(f4str(d4field(d, "DOCNUM")))] = TrimmedRight(f4str(d4field(d, "VATSEQ")));
    return out;
  }
  // The three March purchases run in opposite orders by their two dates: RR0003, RR0002, RR0001 by
  // document date and RR0001, RR0002, RR0003 by tax date. The other rows must stay unnumbered: one
  // with a starred number, one of April and one of the sales side.
  void month() {
    add({{"P", "RR0001", "20260310", "20260302", "20260301", "", "D1"},
         {"P", "RR0002", "20260305", "20260308", "20260301", "", "D2"},
         {"P", "RR0003", "20260301", "20260312", "20260301", "", "D1"},
         {"P", "*R0004", "20260302", "20260302", "20260301", "", "D1"},
         {"P", "RR0005", "20260402", "20260402", "20260401", "", "D1"},
         {"S", "IV0001", "20260303", "20260303", "20260301", "", "D1"}});
  }
};

// The fourth argument picks the order: false goes by document date, true by tax date. The result
// is the number of entries numbered, so the starred one and the one of April don't count.
TEST_F(VatRegisterTest, RenumberingInBothOrdersWithADepartment) {
  month();
  EXPECT_EQ(RenumberVatEntries(&db, 'P', "202603", false, "*"), 3);
  EXPECT_EQ(numbers('P'), (std::map<std::string, std::string>{
                              {"RR0001", "03/00003"}, {"RR0002", "03/00002"}, {"RR0003", "03/00001"},
                              {"*R0004", ""}, {"RR0005", ""}}));
  EXPECT_EQ(RenumberVatEntries(&db, 'P', "202603", true, "*"), 3);
  EXPECT_EQ(numbers('P'), (std::map<std::string, std::string>{
                              {"RR0001", "03/00001"}, {"RR0002", "03/00002"}, {"RR0003", "03/00003"},
                              {"*R0004", ""}, {"RR0005", ""}}));
  // Within a department the count starts at 1 and leaves no gap for the others: RR0003 moves up
  // from 3 to 2 when RR0002 of D2 is passed over.
  EXPECT_EQ(RenumberVatEntries(&db, 'P', "202603", true, "D1"), 2);
  EXPECT_EQ(numbers('P')["RR0001"], "03/00001");
  EXPECT_EQ(numbers('P')["RR0003"], "03/00002");
  EXPECT_EQ(numbers('S')["IV0001"], "");
  // Without a month: 4060, nothing written.
  EXPECT_EQ(RenumberVatEntries(&db, 'P', "", true, "*"), -1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgVatRenumberNoMonth});
}

// The write, counted from 1, at which a hook acts. The hooks receive only the write's number and
// stage, so the test hands them its target through this variable.
int g_failAt = 0;
// A result other than 0 before the change makes that write fail.
int FailAt(int write, WriteScopeStage stage) { return write == g_failAt && stage == WriteScopeStage::BeforeChange; }
// Ends the process right after the change, without destructors or exit handlers, so nothing gets
// the chance to finish or undo the work.
int KillAt(int write, WriteScopeStage stage) {
  if (write == g_failAt && stage == WriteScopeStage::AfterChange) _exit(0);
  return 0;
}

// Numbers the month by document date, then breaks a renumbering by tax date at each of its three
// writes. The second order gives RR0001 and RR0003 other numbers, so a run left half done would
// show against the first result.
TEST_F(VatRegisterTest, RenumberingFailedOrKilledAtEachWriteIsAllOrNothing) {
  month();
  ASSERT_EQ(RenumberVatEntries(&db, 'P', "202603", false, "*"), 3);
  const auto before = numbers('P');
  for (int at = 1; at <= 3; ++at) {
    SCOPED_TRACE(at);
    g_failAt = at;
    SetWriteScopeTestHook(&FailAt);
    EXPECT_EQ(RenumberVatEntries(&db, 'P', "202603", true, "*"), -1);
    // The hook is taken off before anything else runs; left on, it would also act on later writes.
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(numbers('P'), before);
  }
  // Killed after each write: the next opening puts the month back.
  for (int at = 1; at <= 3; ++at) {
    SCOPED_TRACE(at);
    g_failAt = at;
    // The run happens in a child process because the hook really ends it. The parent goes on with
    // the files as the child left them.
    const pid_t child = fork();
    if (child == 0) {
      SetWriteScopeTestHook(&KillAt);
      RenumberVatEntries(&db, 'P', "202603", true, "*");
      // Reached only if the hook never fired. Status 1 then tells the parent that the run was not
      // interrupted, while the hook itself ends with 0.
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The parent still has the database open from before the child ran, so it closes it and goes
    // through the whole opening again, where the interrupted run is undone.
    CloseFormDatabase(db);
    ASSERT_EQ(InitFormDatabase(db, this), 0);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    ASSERT_NE(UseISVAT(db), nullptr);
    EXPECT_EQ(numbers('P'), before);
  }
  // After three interrupted runs and their recovery, a normal run must still go through and number
  // the whole month.
  EXPECT_EQ(RenumberVatEntries(&db, 'P', "202603", true, "*"), 3);
  EXPECT_EQ(numbers('P')["RR0001"], "03/00001");
}

// Tests each entry of a mixed register against one scope at a time. The rows differ in side,
// month, department, late mark and starred number, so each condition has an entry that only it
// keeps out.
TEST_F(VatRegisterTest, RegisterFilter) {
  add({{"S", "IV0001", "20260303", "20260303", "20260301", "", "D1"},
       {"S", "IV0002", "20260310", "20260310", "20260301", "Y", "D1"},
       {"S", "IV0003", "20260320", "20260320", "20260301", "", "D2"},
       {"S", "*V0004", "20260311", "20260311", "20260301", "", "D1"},
       {"S", "IV0005", "20260402", "20260402", "20260401", "", "D1"},
       {"S", "IV0006", "20260215", "20260215", "20260401", "Y", "D1"},
       {"P", "RR0001", "20260303", "20260303", "20260301", "", "D1"}});
  // Walks the file without a tag, that is in record order, so the expected lists follow the order
  // of the rows above. The scope is passed by reference because the filter sets lateFound in it.
  auto kept = [&](VatRegisterScope& scope) {
    std::vector<std::string> out;
    DATA4* t = db.ISVAT_data;
    d4tagSelect(t, nullptr);
    for (int rc = d4top(t); rc == 0 && !d4eof(t); rc = d4skip(t, 1))
      if (KeepVatEntry(&db, scope)) out.push_back(entry("DOCNUM"));
    return out;
  };
  struct Case {
    const char* name;
    VatRegisterScope scope;
    std::vector<std::string> expect;
    bool lateFound;
  };
  // A scope holds side, month, first and last date, department ("*" for all) and whether this is
  // the late run. A normal run of a month leaves late entries out but notes them in lateFound. The
  // "department" row shows that the note ignores the department: the late IV0002 is of D1, yet the
  // run for D2 reports it. A run by dates alone takes late entries with the others and notes
  // nothing.
  std::vector<Case> cases = {
      {"month", {'S', "202603", "", "", "*", false}, {"IV0001", "IV0003"}, true},
      {"late run", {'S', "202603", "", "", "*", true}, {"IV0002"}, false},
      {"late run of April", {'S', "202604", "", "", "*", true}, {"IV0006"}, false},
      {"April: its late entry is not of April's invoices", {'S', "202604", "", "", "*", false}, {"IV0005"}, true},
      {"department", {'S', "202603", "", "", "D2", false}, {"IV0003"}, true},
      {"dates", {'S', "", "20260305", "20260331", "*", false}, {"IV0002", "IV0003"}, false},
      {"purchase side", {'P', "202603", "", "", "*", false}, {"RR0001"}, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kept(c.scope), c.expect);
    EXPECT_EQ(c.scope.lateFound, c.lateFound);
  }
}

}  // namespace
}  // namespace qvtest
