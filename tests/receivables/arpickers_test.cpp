// What the line pickers write: a whole order delivered on an invoice (the
// order complete, back orders down, reopened when a line goes), and the
// lines of an invoice returned on a credit note, a service never back into
// stock.
#include <gtest/gtest.h>

#include "ar_fixture.h"
#include "data/company.h"
#include "receivables/arlines.h"
#include "receivables/arpickers.h"
#include "receivables/arsettle.h"
#include "stock/stockitems.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"

namespace qvtest {
namespace {

// Each test appends its orders, invoices and source lines straight into the tables, puts ARTRN on
// the document that is to receive lines, sets the posting's kind and calls a picker. The pickers
// and the checks work on whatever record is current in db, so the seeks before each call are part
// of the setup. Results are read back from the stored records and from the header and line left
// current.
class ArPickersTest : public ArFixture {
 protected:
  void SetUp() override {
    ArFixture::SetUp();
    setUpLedgerCompany(true, false);
    // A table that fails to open ends the setup here, before the appends below use its data
    // pointer.
    for (DATA4* d : {UseARMAS(db), UseARBAL(db), UseARTRN(db), UseISVAT(db), UseGLJNL(db), UseGLJNLIT(db),
                     UseGLACC(db), UseISRUN(db), UseOESO(db), UseOESOIT(db), UseARRCPIT(db), UseARTRNRM(db)})
      ASSERT_NE(d, nullptr);
    append(db.ARMAS_data, {{"CUSCOD", "C001"}, {"CUSNAM", "Customer"}, {"ACCNUM", "1300"}});
    addItem("A1", "AVG", {{"NEGALLOW", "Y"}});
    addItem("SVC", "AVN", {{"STKTYP", "3"}});
    ASSERT_EQ(addLine("A1", "RR0000001", "20260105", '1', 20, 2000), 0);
    // The hooks are installed for the settlement code rather than kept in the fixture, so TearDown
    // empties them again.
    InstallArSettlementHooks();
    // Differs from the invoice's date, 20260210, so the completion date checked below can only
    // come from the working date.
    SetWorkingDate("20260215");
    // The posting only points at the fixture's database and image, which live as long as the test;
    // each test sets the kind itself.
    p.db = &db;
    p.image = &image;
  }
  void TearDown() override {
    SetArSettlementHooks({});
    ArFixture::TearDown();
  }
  void onDocument(const std::string& number) {
    SelectARTRN1(db);
    ASSERT_EQ(d4seek(db.ARTRN_data, PadText(number, 12).c_str()), 0);
  }
  std::string order(const char* field) { return stored("OESO", "OESO1", PadText("SO0000001", 12), field); }
  // The key is the order number padded to 12 followed by the sequence right-aligned in 3, so seq
  // must be given as "  1", not "1".
  double orderLine(const char* seq, const char* field) {
    return storedNumber("OESOIT", "OESOIT1", PadText("SO0000001", 12) + seq, field);
  }
  ArPosting p;
  ArDocSnapshot image;
};

TEST_F(ArPickersTest, AWholeOrderDeliveredCompletesItAndALineRemovedReopensIt) {
  append(db.OESO_data, {{"RECTYP", "0"}, {"SONUM", "SO0000001"}, {"CUSCOD", "C001"}, {"DOCSTAT", "N"}});
  for (const char* seq : {"  1", "  2"})
    append(db.OESOIT_data, {{"RECTYP", "0"}, {"SONUM", "SO0000001"}, {"SEQNUM", seq}, {"STKCOD", "A1"},
                            {"LOCCOD", "01"}, {"ORDQTY", "5"}, {"REMQTY", "5"}, {"TFACTOR", "1"}, {"UNITPR", "100"},
                            {"TQUCOD", "PC"}});
  // Appending order lines directly leaves the item's back orders untouched, so the 2 x 5 ordered
  // are booked here; delivery must bring them to 0.
  ASSERT_EQ(AddBackOrderQty(&db, PadText("A1", 20).c_str(), "01  ", 10), 0)
      << (messages.boxes.empty() ? 0 : messages.boxes[0].number);
  append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260210"}, {"CUSCOD", "C001"},
                         {"SONUM", "SO0000001"}, {"FLGVAT", "0"}, {"DOCSTAT", "N"}});
  onDocument("IV0000001");
  p.kind = kArCreditSale;
  // The picks give line sequences but no order number, so OESO is put on their order first.
  SelectOESO1(db);
  ASSERT_EQ(d4seek(db.OESO_data, PadText("SO0000001", 12).c_str()), 0);
  ASSERT_EQ(WritePickedOrderLines(p, {{1, 5, 100, "", "01", false}, {2, 5, 90, "10%", "01", false}}), 1);
  EXPECT_EQ(order("DOCSTAT"), "M");
  EXPECT_EQ(order("CMPDAT"), "20260215");
  EXPECT_DOUBLE_EQ(orderLine("  1", "REMQTY"), 0);
  EXPECT_DOUBLE_EQ(orderLine("  2", "REMQTY"), 0);
  EXPECT_NEAR(locField("A1", "01", "LOCRES"), 0, 0.001);
  EXPECT_NEAR(f4double(GetFldARTRN(db)->amount), 500 + 405, 0.001);
  // This seek also leaves STCRD on the second line, the one the removal further down takes out.
  ASSERT_TRUE(seekLine("IV0000001", "  2"));
  // The reference is the order number padded to 12, then the 3-character sequence, hence five
  // spaces before the 2.
  EXPECT_EQ(Trimmed(f4str(GetFldSTCRD(db)->refkey)), "SO0000001     2");
  EXPECT_NEAR(f4double(GetFldSTCRD(db)->trnval), 405, 0.001);

  // The second line removed: its quantity back on the order, which opens.
  ASSERT_EQ(RemoveArSalesLine(p), 0);
  EXPECT_EQ(order("DOCSTAT"), "N");
  EXPECT_EQ(order("CMPDAT"), "        ");
  EXPECT_DOUBLE_EQ(orderLine("  2", "REMQTY"), 5);
  // Only the removed line's 5 are on back order again; the first line stays delivered.
  EXPECT_NEAR(locField("A1", "01", "LOCRES"), 5, 0.001);
}

TEST_F(ArPickersTest, ReturnedInvoiceLinesReferenceTheirLineAndAServiceStaysOutOfStock) {
  append(db.ARTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "IV0000001"}, {"DOCDAT", "20260210"}, {"CUSCOD", "C001"}});
  append(db.STCRD_data, {{"STKCOD", "A1"}, {"LOCCOD", "01"}, {"DOCNUM", "IV0000001"}, {"SEQNUM", "  1"},
                         {"POSOPR", "9"}, {"TRNQTY", "4"}, {"TFACTOR", "1"}, {"UNITPR", "100"}});
  // A return pick names its invoice line by record number, taken while the appended line is still
  // current.
  const long stockLine = d4recNo(db.STCRD_data);
  append(db.STCRD_data, {{"STKCOD", "SVC"}, {"LOCCOD", "01"}, {"DOCNUM", "IV0000001"}, {"SEQNUM", "  2"},
                         {"POSOPR", "9"}, {"TRNQTY", "1"}, {"TFACTOR", "1"}, {"UNITPR", "300"}});
  const long serviceLine = d4recNo(db.STCRD_data);
  // On the credit note SONUM holds the invoice returned; the salesman and department set here are
  // expected on both lines.
  append(db.ARTRN_data, {{"RECTYP", "5"}, {"DOCNUM", "SR0000001"}, {"DOCDAT", "20260220"}, {"CUSCOD", "C001"},
                         {"SONUM", "IV0000001"}, {"SLMCOD", "S01"}, {"DEPCOD", "D1"}});
  onDocument("SR0000001");
  p.kind = kArCreditNote;
  // Two of the four sold come back, 2 x 100 = 200, and with the service's 300 the note totals 500.
  // Both picks carry the same flags, so the differing stock return mark below comes from the item.
  ReturnLinePick goods{stockLine, 2, 100, 1, 200, true, "01", "PC", "", false, '1'};
  ReturnLinePick service{serviceLine, 1, 300, 1, 300, true, "01", "", "", false, '1'};
  ASSERT_EQ(WritePickedReturnLines(p, {goods, service}), 1);
  EXPECT_NEAR(f4double(GetFldARTRN(db)->amount), 500, 0.001);
  struct Expect {
    const char* seq;
    const char* item;
    const char* ref;
    const char* back;
  };
  for (Expect e : {Expect{"  1", "A1", "IV0000001     1", "Y"}, Expect{"  2", "SVC", "IV0000001     2", "N"}}) {
    SCOPED_TRACE(e.item);
    ASSERT_TRUE(seekLine("SR0000001", e.seq));
    STCRD_FLD* s = GetFldSTCRD(db);
    EXPECT_EQ(Trimmed(f4str(s->stkcod)), e.item);
    EXPECT_EQ(Trimmed(f4str(s->refkey)), e.ref);
    EXPECT_EQ(Trimmed(f4str(s->retstk)), e.back);
    // The invoice lines carry 9 here; the returned lines must have their own code, as they must
    // have the credit note's date.
    EXPECT_EQ(std::string(f4str(s->posopr)), "2");
    EXPECT_EQ(Trimmed(f4str(s->slmcod)), "S01");
    EXPECT_EQ(Trimmed(f4str(s->depcod)), "D1");
    EXPECT_EQ(std::string(f4str(s->docdat)), "20260220");
  }
}

}  // namespace
}  // namespace qvtest
