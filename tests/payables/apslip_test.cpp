// Billing slips: which documents can be billed, a slip's total, the pick
// taking only documents on no slip (also when another program took one
// meanwhile), removal, cancellation freeing every document or changing
// nothing, and the supplier check; each change one save.
#include "payables/apslip.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ap_fixture.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/killed_writes.h"
#include "data/writescope.h"
#include "ledger/docappend.h"
#include "stock/docapproval.h"
#include "support/processes.h"
#include "support/slipsave_cases.h"
#include "qvtable_apbil.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "stock/tradeslip.h"
#include "support/billable_cases.h"
namespace qvtest {
namespace {

class SlipTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp();
    openSlip();
    addSupplier("S1", 0);
    addSupplier("S2", 0);
    addSupplier("S3", 0);
  }
  void openSlip() {
    for (DATA4* d : {UseAPTRN(db), UseAPBIL(db), UseAPMAS(db)}) ASSERT_NE(d, nullptr);
  }
  void document(const std::string& number, char kind, double open, const std::string& supplier = "S1",
                const char* status = "N", const char* flgvat = "0", const std::string& slip = "~") {
    append(db.APTRN_data, {{"RECTYP", std::string(1, kind)}, {"DOCNUM", number}, {"DOCDAT", "20260301"},
                           {"SUPCOD", supplier}, {"REMAMT", Num(open)}, {"NETAMT", Num(open)}, {"DOCSTAT", status},
                           {"FLGVAT", flgvat}, {"BILREF", slip}});
  }
  void slip(const std::string& number, const std::string& supplier = "S1") {
    append(db.APBIL_data, {{"BILNUM", number}, {"BILDAT", "20260310"}, {"SUPCOD", supplier}, {"DOCSTAT", "N"}});
  }
  // A slip of the supplier as the slip window adds it: the number and date
  // typed over the header the add prepares, the user stamped, the header
  // appended under the series' numbering.
  void saveSlip(const std::string& number, const char* date, const std::string& supplier = "S1") {
    DATA4* slips = db.APBIL_data;
    APBIL_FLD* b = GetFldAPBIL(db);
    d4blank(slips);
    f4assign(b->bilnum, number.c_str());
    f4assign(b->bildat, date);
    f4assign(b->supcod, supplier.c_str());
    f4assign(b->docstat, "N");
    StampApbilUser(&db);
    ASSERT_EQ(AppendDocumentHeader(&db, slips, b->bilnum, "APBIL1", "BR"), 1) << number;
  }
  void onSlip(const std::string& number) {
    d4tagSelect(db.APBIL_data, d4tag(db.APBIL_data, "APBIL1"));
    ASSERT_EQ(d4seek(db.APBIL_data, PadText(number, 12).c_str()), 0);
  }
  long rec(const std::string& number) {
    d4tagSelect(db.APTRN_data, d4tag(db.APTRN_data, "APTRN1"));
    EXPECT_EQ(d4seek(db.APTRN_data, PadText(number, 12).c_str()), 0) << number;
    return d4recNo(db.APTRN_data);
  }
  std::string ref(const std::string& number) {
    Writer w;
    DATA4* d = w.open(data() + "/APTRN.DBF");
    d4tagSelect(d, d4tag(d, "APTRN1"));
    if (d4seek(d, PadText(number, 12).c_str()) != 0) return "<none>";
    return TrimmedRight(f4str(d4field(d, "BILREF")));
  }
  double slipNet(const std::string& number) { return number_("APBIL", "APBIL1", number, "NETAMT"); }
  double number_(const char* table, const char* tag, const std::string& key, const char* field) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    d4tagSelect(d, d4tag(d, tag));
    if (d4seek(d, PadText(key, 12).c_str()) != 0) return -1;
    return f4double(d4field(d, field));
  }
  std::string state() { return tablesState({"APTRN", "APBIL"}); }
};

TEST_F(SlipTest, OnlyOpenDocumentsOnNoSlipCanBeBilledAndTheTotalSignsByKind) {
  int n = 0;
  for (const qvtest::BillableCase& c : qvtest::BillableCases()) {
    SCOPED_TRACE(c.name);
    const std::string number = "XX000000" + std::to_string(++n);
    document(number, c.kind[0], 10, "S3", c.status, c.vat, c.slip);
    rec(number);
    SetAuditMode(c.audit);
    EXPECT_EQ(IsBillableTradeDocument(TradeSide::Payables, &db), c.billable);
    EXPECT_EQ(BillableFilter(&db) == 30, c.billable);
    SetAuditMode(false);
  }
  // 1,000.00 bought on credit, a credit note of 200.00, a return of 150.00.
  document("RR0000001", '3', 1000, "S1", "N", "2", "BL0000001");
  document("CP0000001", '4', 200, "S1", "N", "2", "BL0000001");
  document("DN0000001", '5', 150, "S1", "N", "2", "BL0000001");
  EXPECT_NEAR(SlipTotal(&db, PadText("BL0000001", 12)), 1050, 1e-6);
}

TEST_F(SlipTest, APickTakesOnlyDocumentsOnNoSlipAndRemovalAndCancelFreeThem) {
  document("RR0000001", '3', 1000);
  document("CP0000001", '4', 200);
  document("DN0000001", '5', 150);
  document("RR0000002", '3', 70, "S1", "N", "0", "BL0000077");  // taken by another slip
  slip("BL0000001");
  onSlip("BL0000001");
  std::vector<std::string> skipped;
  ASSERT_EQ(PickSlipDocuments(&db, {rec("RR0000001"), rec("CP0000001"), rec("DN0000001"), rec("RR0000002")}, &skipped),
            1);
  EXPECT_EQ(skipped, std::vector<std::string>{"RR0000002"});
  EXPECT_NEAR(slipNet("BL0000001"), 1050, 1e-6);
  EXPECT_EQ(ref("RR0000001"), "BL0000001");
  EXPECT_EQ(ref("RR0000002"), "BL0000077");

  // Removed from the grid: only its reference changes.
  onSlip("BL0000001");
  rec("DN0000001");
  ASSERT_EQ(RemoveSlipDocument(&db), 1);
  EXPECT_EQ(ref("DN0000001"), "~");
  EXPECT_NEAR(slipNet("BL0000001"), 1200, 1e-6);

  // Cancelled: every document back in the pick list.
  onSlip("BL0000001");
  ASSERT_EQ(CancelSlip(&db, 1), 1);
  EXPECT_EQ(ref("RR0000001"), "~");
  EXPECT_EQ(ref("CP0000001"), "~");
  onSlip("BL0000001");
  EXPECT_EQ(std::string(f4str(GetFldAPBIL(db)->docstat)), "C");
}

// Unlike a customer's slip, which frees what it can and is finished by a
// second run, a supplier's slip with a held document changes nothing.
TEST_F(SlipTest, ACancelThatCannotLockADocumentChangesNothing) {
  document("RR0000001", '3', 1000);
  document("RR0000002", '3', 500);
  slip("BL0000001");
  onSlip("BL0000001");
  ASSERT_EQ(PickSlipDocuments(&db, {rec("RR0000001"), rec("RR0000002")}, nullptr), 1);
  const std::string before = state();
  Writer other;
  DATA4* held = other.open(data() + "/APTRN.DBF");
  d4tagSelect(held, d4tag(held, "APTRN1"));
  ASSERT_EQ(d4seek(held, PadText("RR0000002", 12).c_str()), 0);
  ASSERT_EQ(d4lock(held, d4recNo(held)), 0);
  onSlip("BL0000001");
  EXPECT_EQ(CancelSlip(&db, 1), 0);
  d4unlock(held);
  EXPECT_EQ(state(), before);
}

TEST_F(SlipTest, TheSupplierCheckWarnsAndRefusesOrAsks) {
  document("RR0000001", '3', 1000, "S1");
  struct Case {
    const char* name;
    int mode;
    const char* supplier;
    bool hasDocuments;
    int answer;  // to 4308
    int accepted;
    std::vector<int> boxes;
  };
  const Case cases[] = {
      {"a supplier with a billable document", 1, "S1", false, 0, 1, {}},
      {"a new slip, nothing to bill", 1, "S2", false, 0, 0, {kMsgSlipNoDocuments}},
      {"an empty saved slip", 2, "S2", false, 0, 0, {kMsgSlipNoDocuments, kMsgSlipEmptySupplier}},
      {"a slip with documents, OK", 2, "S2", true, kButtonOk, 1, {kMsgSlipNoDocuments, kMsgSlipChangeSupplier}},
      {"a slip with documents, Cancel", 2, "S2", true, kButtonCancel, 0, {kMsgSlipNoDocuments, kMsgSlipChangeSupplier}},
      {"unchanged", 2, "S3", true, 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.boxes.clear();
    messages.answers.clear();
    // The warning before the question takes the first answer.
    if (c.answer != 0) messages.answers = {kButtonOk, c.answer};
    EXPECT_EQ(CheckSlipSupplier(&db, c.mode, PadText("S3", 10), PadText(c.supplier, 10), c.hasDocuments), c.accepted);
    EXPECT_EQ(messages.numbers(), c.boxes);
  }
}

// A range of the series' numbers over March approves the open slips and
// stamps an approved one again with the new approver, refusing a cancelled
// slip (76) and one another user holds (87); a slip after the range and one
// of another series are left alone.
TEST_F(SlipTest, ARangeApprovesWhatItMayAndCountsTheCancelledAndTheHeld) {
  struct Row {
    const char* number;
    const char* date;
    const char* approver;  // after the range
  };
  const Row rows[] = {
      {"BR0000001", "20260301", "BOSS"}, {"BR0000002", "20260305", ""},      // cancelled
      {"BR0000003", "20260306", "BOSS"}, {"BR0000004", "20260310", ""},      // held by another user
      {"BR0000005", "20260420", ""},     {"XR0000001", "20260305", ""},      // after the range; another series
      {"BR0000006", "20260312", "BOSS"},                                      // approved before by CLERK
  };
  for (const Row& r : rows) ASSERT_NO_FATAL_FAILURE(saveSlip(r.number, r.date));
  onSlip("BR0000002");
  ASSERT_EQ(CancelSlip(&db, 1), 1);
  onSlip("BR0000006");
  SetAuthorizingUser("CLERK");
  ASSERT_EQ(WriteDocumentApproval(&db, SlipApprovalTable(TradeSide::Payables, &db), true, 1), 1);
  SetAuthorizingUser("BOSS");
  onSlip("BR0000004");
  RecordHolder holder(data() + "/APBIL.DBF", d4recNo(db.APBIL_data));
  messages.boxes.clear();
  DocApprovalRange range;
  range.doc1 = PadText("BR", 12);
  range.doc2 = "BR" + std::string(10, '\xF9');
  range.date1 = "20260301";
  range.date2 = "20260331";
  int approved = 0, failed = 0;
  ApproveDocumentRange(&db, SlipApprovalTable(TradeSide::Payables, &db), range, &approved, &failed);
  EXPECT_EQ(approved, 3);
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(messages.numbers(), (std::vector<int>{kMsgDocNotApprovable, kMsgDocRangeInUse, kMsgDocRangeApproved}));
  for (const Row& r : rows) {
    EXPECT_EQ(TrimmedRight(stored("APBIL", "APBIL1", PadText(r.number, 12), "AUTHID")), r.approver) << r.number;
    EXPECT_EQ(IsBlank(stored("APBIL", "APBIL1", PadText(r.number, 12), "APPROVE")), r.approver[0] == 0) << r.number;
  }
}

// The slip's saves as the shared slip cases run them: a purchase and a
// credit note on a slip of their supplier.
class ApSlipCases : public SlipTest, public SlipCaseSide {
 protected:
  void TwoDocumentsAndASlip() override {
    document("RR0000001", '3', 1000);
    document("CP0000001", '4', 200);
    slip("BL0000001");
  }
  int Pick() override {
    onSlip("BL0000001");
    return PickSlipDocuments(&db, {rec("RR0000001"), rec("CP0000001")}, nullptr);
  }
  int Cancel() override {
    onSlip("BL0000001");
    return CancelSlip(&db, 0);
  }
  std::string State() override { return state(); }
  void Reopen() override { openSlip(); }
  CompanyFixture& Company() override { return *this; }
};

TEST_F(ApSlipCases, APickAndACancelAreWhollyDoneOrNotAtAll) { RunSlipFailedWriteCases(*this); }
TEST_F(ApSlipCases, APickOrACancelKilledAtAnyWriteLeavesBeforeOrAfter) { RunSlipKilledCases(*this); }

TEST_F(SlipTest, TwoProgramsPickingOneDocumentPutItOnOneSlip) {
  document("RR0000001", '3', 1000);
  slip("BL0000001");
  slip("BL0000002");
  CloseAllTables(&db);
  std::vector<pid_t> children;
  for (const char* number : {"BL0000001", "BL0000002"}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (OpenCompanyData(&db) != 0 || UseAPTRN(db) == nullptr || UseAPBIL(db) == nullptr) _exit(5);
      d4tagSelect(db.APBIL_data, d4tag(db.APBIL_data, "APBIL1"));
      if (d4seek(db.APBIL_data, PadText(number, 12).c_str()) != 0) _exit(6);
      d4tagSelect(db.APTRN_data, d4tag(db.APTRN_data, "APTRN1"));
      if (d4seek(db.APTRN_data, PadText("RR0000001", 12).c_str()) != 0) _exit(7);
      const long r = d4recNo(db.APTRN_data);
      _exit(PickSlipDocuments(&db, {r}, nullptr) == 1 ? 0 : 8);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ASSERT_EQ(OpenCompanyData(&db), 0);
  openSlip();
  const std::string on = ref("RR0000001");
  ASSERT_TRUE(on == "BL0000001" || on == "BL0000002") << on;
  const double one = slipNet("BL0000001"), two = slipNet("BL0000002");
  EXPECT_NEAR(one + two, 1000, 1e-6);
  EXPECT_NEAR(on == "BL0000001" ? one : two, 1000, 1e-6);
}

}  // namespace
}  // namespace qvtest
