// The document checks of the payables recalculation: a payment's
// settlement date and cleared total from its cheques, the paid amount
// corrected or reported, stock lines taking their document's date and
// supplier, the missing deposit deduction, a brought-forward document, the
// documents a program left between their lines and the end of them.
#include <gtest/gtest.h>

#include "data/writescope.h"
#include "engine/date4.h"
#include "maintenance/partyrecalc.h"
#include "payables/ap_fixture.h"
#include "payables/aplines.h"
#include "payables/appayment.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_bktrn.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
namespace qvtest {
namespace {

// Drives the document checks against tables filled by hand. A test writes the ISFLD switches with
// parameters, appends a document with its items, lines or cheques, and puts APTRN on that document
// with on. The checks are given no document number, so they work on the record APTRN stands on.
// The outcome is then read back through a second opening of the table and from the text of the
// log.
class PartyChecksTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp();
    // Append works on the table pointers held in db, so these three must be open before a test
    // adds cheques, bank records or switches.
    for (DATA4* (*use)(CQVData&) : {&UseAPRCPCQ, &UseBKTRN, &UseISFLD}) ASSERT_NE(use(db), nullptr);
    addSupplier("S1", 0);
  }
  void parameters(const char* method, const char* roundup) {
    append(db.ISFLD_data, {{"METHOD", method}, {"ROUNDUP", roundup}});
  }
  // The key is padded to 12, the width the document number is compared at elsewhere in these
  // tests. A failed ASSERT here leaves this helper and not the calling test, which goes on with
  // APTRN on the wrong record.
  void on(const std::string& number) {
    d4tagSelect(db.APTRN_data, d4tag(db.APTRN_data, "APTRN1"));
    ASSERT_EQ(d4seek(db.APTRN_data, PadText(number, 12).c_str()), 0) << number;
  }
  std::string field(const std::string& number, const char* name) {
    Writer w;
    DATA4* d = w.open(data() + "/APTRN.DBF");
    d4tagSelect(d, d4tag(d, "APTRN1"));
    if (d4seek(d, PadText(number, 12).c_str()) != 0) return "<none>";
    return f4str(d4field(d, name));
  }
  // The tab closes the number, so a search for 33 does not stop at an entry for 331.
  bool logged(int number) { return LogText().find(std::to_string(number) + "\t") != std::string::npos; }
};

struct ChequeCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> cheques;  // status (null: unknown), date
  const char* settled;
  double cleared;
};

// The third case lists the later cheque first, so taking the date of the last one read would give
// 20260305 and fail. The unknown cheque adds 100 to the cleared total but has no date to offer,
// and the payment's own date stands.
TEST_F(PartyChecksTest, APaymentSettlesOnItsLatestClearedChequeAndNoneWhileOneWaits) {
  const std::vector<ChequeCase> cases = {
      {"no cheques: its own date", {}, "20260310", 0},
      {"a cheque not presented: no date", {{"05", "20260315"}}, "        ", 0},
      {"cleared cheques: the latest date", {{"10", "20260320"}, {"10", "20260305"}}, "20260320", 200},
      {"an unknown cheque counts as cleared", {{nullptr, ""}}, "20260310", 100},
  };
  for (const ChequeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A case must not see the payment of the one before, so the fixture is rebuilt here. The calls
    // stay paired: the framework's own SetUp comes before the first TearDown, and its own TearDown
    // follows the last SetUp.
    TearDown();
    SetUp();
    parameters("N", "");
    // Cash fills what the cheques leave of 300: two cheques give CHQPAY 200 and CSHPAY 100. With
    // the item of 300 the payment balances in every case, so the check is expected to return 0
    // throughout.
    const double cheques = 100.0 * static_cast<double>(c.cheques.size());
    append(db.APTRN_data, {{"RECTYP", "9"}, {"DOCNUM", "PV1"}, {"DOCDAT", "20260310"}, {"DUEDAT", "20260310"},
                           {"SUPCOD", "S1"}, {"RCVAMT", Num(300)}, {"CSHPAY", Num(300 - cheques)},
                           {"CHQPAY", Num(cheques)}, {"NETAMT", Num(300)}});
    append(db.APRCPIT_data, {{"RCPNUM", "PV1"}, {"DOCNUM", "RR1"}, {"RECTYP", "3"}, {"PAYAMT", "300"}});
    int n = 0;
    for (const auto& [status, date] : c.cheques) {
      // The number ties the payment's cheque in APRCPCQ to its bank record in BKTRN. With a null
      // status the bank record is left out, which is what makes the cheque unknown.
      const std::string number = "QP00" + std::to_string(++n);
      append(db.APRCPCQ_data, {{"RCPNUM", "PV1"}, {"CHQNUM", number}, {"PAYAMT", "100"}});
      if (status != nullptr)
        append(db.BKTRN_data, {{"BKTRNTYP", "QP"}, {"CHQNUM", number}, {"CHQDAT", date}, {"CHQSTAT", status}});
    }
    on("PV1");
    EXPECT_EQ(CheckApPayment(&db), 0) << LogText();
    // A payment still waiting for a cheque has a blank date, which reads back as eight spaces and
    // not as an empty string.
    EXPECT_EQ(field("PV1", "CMPLDAT"), c.settled);
    EXPECT_EQ(std::stod(field("PV1", "CHQCLR")), c.cleared);
  }
}

TEST_F(PartyChecksTest, APaidAmountApartFromItsItemsIsCorrectedOnlyWhenAskedAndStillOpen) {
  struct Case {
    const char *roundup, *settled;
    double paidAfter;
    bool reported;
  } cases[] = {{"Y", "N", 40, false}, {"", "N", 25, true}, {"Y", "Y", 25, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("ROUNDUP '") + c.roundup + "' settled " + c.settled);
    TearDown();
    SetUp();
    parameters("N", c.roundup);
    append(db.APTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "RR1"}, {"DOCDAT", "20260201"}, {"SUPCOD", "S1"},
                           {"NXTSEQ", " -1"}, {"PAYAMT", "25"}, {"CMPLAPP", c.settled}});
    // Two payments of 20 make 40 against a recorded 25. Correction gives 40 and no entry 344; with
    // ROUNDUP blank, or the purchase already settled, 25 stays and 344 is logged.
    for (const char* pv : {"PV1", "PV2"})
      append(db.APRCPIT_data, {{"RCPNUM", pv}, {"DOCNUM", "RR1"}, {"RECTYP", "3"}, {"PAYAMT", "20"}});
    on("RR1");
    CheckApDocument(&db, 1);
    EXPECT_EQ(std::stod(field("RR1", "PAYAMT")), c.paidAfter);
    EXPECT_EQ(logged(344), c.reported) << LogText();
  }
}

TEST_F(PartyChecksTest, LinesTakeTheirDocumentsDateAndSupplierAndAMissingDepositDeductionIsMade) {
  parameters("Y", "");
  addSupplier("S2", 0);
  // The purchase names a deposit of 500, but no APRCPIT record deducts it. The line added next
  // disagrees on purpose, with another date and supplier S2, so a value left unchanged shows up.
  append(db.APTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "RR1"}, {"DOCDAT", "20260201"}, {"SUPCOD", "S1"},
                         {"AMOUNT", "1000"}, {"ADVNUM", "DP0000001"}, {"ADVAMT", "500"}, {"AMTNOVAT", "77"}});
  append(db.STCRD_data, {{"DOCNUM", "RR1"}, {"SEQNUM", "001"}, {"DOCDAT", "20260105"}, {"PEOPLE", "S2"},
                         {"TRNVAL", "1000"}, {"NETVAL", "1000"}, {"VATCOD", "1"}});
  on("RR1");
  CheckApDocument(&db, 1);
  Writer w;
  DATA4* lines = w.open(data() + "/STCRD.DBF");
  d4top(lines);
  EXPECT_STREQ(f4str(d4field(lines, "DOCDAT")), "20260201");
  EXPECT_EQ(std::string(f4str(d4field(lines, "PEOPLE"))), PadText("S1", 10));
  DATA4* items = w.open(data() + "/APRCPIT.DBF");
  // The count comes first because d4top then lands on the one record the check added. In it the
  // purchase stands where a payment would, as RCPNUM, and the deposit is the document paid.
  ASSERT_EQ(d4recCount(items), 1);
  d4top(items);
  EXPECT_EQ(std::string(f4str(d4field(items, "RCPNUM"))), PadText("RR1", 12));
  EXPECT_EQ(std::string(f4str(d4field(items, "DOCNUM"))), PadText("DP0000001", 12));
  EXPECT_EQ(f4double(d4field(items, "PAYAMT")), 500);
  EXPECT_TRUE(logged(326)) << LogText();
  EXPECT_EQ(std::stod(field("RR1", "AMTNOVAT")), 0) << "the lines carry VAT";
}

TEST_F(PartyChecksTest, ABroughtForwardDocumentKeepsItsPartWithoutVatAndIsNotReportedForItsLines) {
  parameters("N", "");
  // There are no stock lines behind the 1000, and NXTSEQ " -1" is what excuses that. Without the
  // mark, a difference between lines and total is logged as 331, as the last test here shows.
  // AMTNOVAT keeps its 77 because no line exists to work it out from.
  append(db.APTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "RR1"}, {"DOCDAT", "20260201"}, {"SUPCOD", "S1"},
                         {"NXTSEQ", " -1"}, {"AMOUNT", "1000"}, {"AMTNOVAT", "77"}});
  on("RR1");
  CheckApDocument(&db, 0);
  EXPECT_FALSE(logged(331)) << LogText();
  EXPECT_EQ(std::stod(field("RR1", "AMTNOVAT")), 77);
}

// The dates a check reports are read in the company's era: a purchase
// settled before its own date is listed with both dates in the Buddhist
// year when the company keeps it, else in the Christian year.
TEST_F(PartyChecksTest, TheDatesReportedAreInTheCompanysEra) {
  // The era is kept outside db, so the value found here is put back after the loop for the tests
  // that follow. The Buddhist year is the Christian one plus 543: 2026 becomes 2569.
  const int era = IsBuddhistEra();
  const struct {
    int buddhist;
    const char *settled, *dated;
  } cases[] = {{0, "20/01/2026", "01/02/2026"}, {1, "20/01/2569", "01/02/2569"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buddhist);
    TearDown();
    SetUp();
    SetBuddhistEra(c.buddhist);
    parameters("N", "");
    append(db.APTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "RR1"}, {"DOCDAT", "20260201"}, {"SUPCOD", "S1"},
                           {"CMPLDAT", "20260120"}, {"CMPLAPP", "Y"}});
    on("RR1");
    CheckApDocument(&db, 0);
    const std::string log = LogText();
    ASSERT_TRUE(logged(328)) << log;
    EXPECT_NE(log.find(c.settled), std::string::npos) << log;
    EXPECT_NE(log.find(c.dated), std::string::npos) << log;
  }
  SetBuddhistEra(era);
}

// A purchase and a payment whose lines were saved as their window saves
// them, the program gone before the lines ended: neither is posted, and
// the checks list both (lines against the lines total, cheques against the
// cheque total) for the next clerk to open.
TEST_F(PartyChecksTest, DocumentsLeftBetweenTheirLinesAndTheirEndAreListed) {
  parameters("N", "");
  ASSERT_NE(UseISRUN(db), nullptr);
  OpenApClones(&db, true);
  append(db.ISRUN_data, {{"DOCTYP", "ZP"}, {"PREFIX", "CA"}, {"SRV_VATTYP", "N"}});
  append(db.APTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "RR1"}, {"DOCDAT", "20260201"}, {"SUPCOD", "S1"},
                         {"FLGVAT", "2"}, {"VATRAT", "7"}, {"DOCSTAT", "N"}, {"CMPLAPP", "N"}});
  append(db.APTRN_data, {{"RECTYP", "9"}, {"DOCNUM", "PV1"}, {"DOCDAT", "20260210"}, {"DUEDAT", "20260210"},
                         {"SUPCOD", "S1"}, {"DOCSTAT", "R"}, {"CMPLAPP", "N"}, {"ADVNUM", "AE"}});
  on("RR1");
  ApLineEdit edit;
  // The line is built in the STCRD record buffer: started, filled, then accepted by AddApLine. It
  // reaches the file with the Append and Commit below, so the fields must be set before those
  // calls.
  StartApLine(&db, kApCreditPurchase, edit, "01");
  f4assign(d4field(db.STCRD_data, "VATCOD"), "1");
  f4assignDouble(d4field(db.STCRD_data, "TRNQTY"), 1);
  f4assignDouble(d4field(db.STCRD_data, "UNITPR"), 1000);
  f4assignDouble(d4field(db.STCRD_data, "TRNVAL"), 1000);
  ASSERT_EQ(AddApLine(&db, kApCreditPurchase), 1) << ::testing::PrintToString(messages.numbers());
  {
    WriteScope save;
    ASSERT_EQ(save.Append(db.STCRD_data), 0);
    ASSERT_EQ(save.Commit(), 0);
  }
  // The cheque line belongs to the document APTRN stands on, so the payment must be selected
  // first; otherwise the cheque would be added with the purchase current.
  on("PV1");
  ASSERT_EQ(AddApChequeLine(&db, kApPayment, {"CA00000001", 300, false}), 1)
      << ::testing::PrintToString(messages.numbers());

  on("RR1");
  EXPECT_TRUE(ApDocumentUnfinished(&db, kApCreditPurchase));
  // Neither header was given a total when appended, so the line of 1000 and the cheque of 300 have
  // nothing to agree with. Both checks return -1, where a payment that balances returns 0.
  EXPECT_EQ(CheckApDocument(&db, 0), -1);
  EXPECT_TRUE(logged(331)) << LogText();
  on("PV1");
  EXPECT_TRUE(ApDocumentUnfinished(&db, kApPayment));
  EXPECT_EQ(CheckApPayment(&db), -1);
  EXPECT_TRUE(logged(338)) << LogText();
}

}  // namespace
}  // namespace qvtest
