// The header cells that read other records: the P/O of a purchase with its
// defaults and billed supplier (4692), the billed supplier's check and
// display, the prorating line.
#include "payables/apbilling.h"

#include <gtest/gtest.h>

#include <string>

#include "ap_fixture.h"
#include "forms/screendef.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_popr.h"

namespace qvtest {
namespace {

// Calls the header-cell callbacks directly, with no window. header() fills the current APTRN
// record buffer, cell() hands the typed text over in a CallbackCall, and the tests then read the
// returned answer, the boxes shown, the document's fields and the ISFLD display cells. SetUp puts
// three suppliers and one order on file, and most expected values come from those records. The
// form, the text and the message list are shared by the calls of a test, so a case fills the
// header again and clears the boxes before it checks them.
class ApBillingTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp({{"VATRAT", "7"}, {"PVATPRORAT", "A"}, {"PVAT_RF", "60"}, {"PVAT_NRF", "40"}});
    ASSERT_NE(UsePOPR(db), nullptr);
    ASSERT_NE(UseISFLD(db), nullptr);
    // The display cells are read back from ISFLD's current record, so an empty table first gets
    // one blank row to stand on.
    if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {});
    d4top(db.ISFLD_data);
    addSupplier("V1", 0);
    append(db.APMAS_data, {{"SUPCOD", "V2"}, {"SUPNAM", "Billed Co"}, {"ADDR01", "1 Road"}, {"ADDR02", "Town"},
                           {"ADDR03", "10110"}, {"TAXID", "0105551234567"}, {"ORGNUM", "7"}});
    // No TAXID on purpose: the billed supplier check refuses V3 or accepts it depending on the
    // document's date.
    append(db.APMAS_data, {{"SUPCOD", "V3"}, {"SUPNAM", "No Tax ID"}});
    append(db.POPR_data, {{"RECTYP", "0"},  {"PONUM", "PO0000001"}, {"SUPCOD", "V1"}, {"DEPCOD", "D1"},
                          {"FLGVAT", "1"},  {"YOUREF", "Ref 9"},    {"PAYTRM", "30"},  {"DISC", "5%"},
                          {"VATRAT", "7"},  {"BILLBE", "V2"},       {"ORGNUM", "3"}});
    messages.boxes.clear();
  }
  // Blanks the record first so nothing is left from the case before; a field given in more
  // replaces the default of the same name.
  void header(FieldValues more = {}) {
    FieldValues v = {{"RECTYP", "3"}, {"DOCNUM", "RR0000001"}, {"DOCDAT", "20260310"}, {"SUPCOD", "V1"},
                     {"FLGVAT", "2"}};
    for (const auto& [k, x] : more) v[k] = x;
    d4blank(db.APTRN_data);
    for (const auto& [k, x] : v) f4assign(d4field(db.APTRN_data, k.c_str()), x.c_str());
  }
  // text is a member, not a local, so a test can read what the callback wrote back into it. Mode 1
  // is a new document, 2 an edited one.
  int cell(int (*f)(CallbackCall&), const std::string& typed, int mode = 1) {
    form.db = &db;
    form.mode = mode;
    text = typed;
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    return f(call);
  }
  // Fixes the second argument so the call fits the plain function pointer cell() takes, which a
  // capturing lambda would not.
  static int order(CallbackCall& call) { return TakePurchaseOrderNumber(call, "PO0000001"); }
  std::string doc(const char* field) { return TrimmedRight(f4str(d4field(db.APTRN_data, field))); }
  // Reads by field position, not name: 68 is the billed name, 69, 70 and 67 the three address
  // parts.
  std::string param(int n) { return TrimmedRight(f4str(d4fieldJ(db.ISFLD_data, n))); }
  FormScreen form;
  std::string text;
};

TEST_F(ApBillingTest, TheOrderOfAPurchaseBringsItsDefaults) {
  struct Case {
    const char* name;
    const char* typed;
    const char* billed;   // the document's before
    std::deque<int> answers;
    int result;
    const char* billedAfter;
    std::vector<int> boxes;
  };
  // The order bills V2. A blank billed supplier takes it unasked; V3 already there brings the
  // question, and Cancel keeps V3 while the call still answers 1. The bare prefix is accepted as
  // no order, and a number not on file is refused with box 2.
  const Case cases[] = {
      {"none billed", "PO1", "", {}, 1, "V2", {}},
      {"other billed, replaced", "PO0000001", "V3", {kButtonOk}, 1, "V2", {kMsgReplaceBilledByOrder}},
      {"other billed, kept", "PO0000001", "V3", {kButtonCancel}, 1, "V3", {kMsgReplaceBilledByOrder}},
      {"prefix only", "PO", "", {}, 1, "", {}},
      {"not on file", "PO0000009", "", {}, 0, "", {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    header({{"BILLBE", c.billed}});
    messages.boxes.clear();
    messages.answers = c.answers;
    EXPECT_EQ(cell(&order, c.typed), c.result);
    EXPECT_EQ(messages.numbers(), c.boxes);
    EXPECT_EQ(doc("BILLBE"), c.billedAfter);
    // Only rows that really took an order are checked for its defaults: "PO" is also accepted but
    // has just two characters. The row that kept V3 is included, so refusing the billed supplier
    // must not lose the other defaults.
    if (c.result == 1 && std::string(c.typed).size() > 2) {
      EXPECT_EQ(text, "PO0000001   ");
      EXPECT_EQ(doc("DEPCOD"), "D1");
      EXPECT_EQ(doc("FLGVAT"), "1");
      EXPECT_EQ(doc("YOUREF"), "Ref 9");
      EXPECT_EQ(doc("DISC"), "5%");
      EXPECT_DOUBLE_EQ(f4double(d4field(db.APTRN_data, "PAYTRM")), 30);
    }
  }
  // A document with lines changing its order asks first (4625).
  header({{"NXTSEQ", "  2"}, {"PONUM", "PO0000001"}});
  messages.boxes.clear();
  messages.answers = {kButtonCancel};
  // PO0000002 is not on file either, yet only the question is expected: Cancel ends the call
  // before any not-found box.
  EXPECT_EQ(cell(&order, "PO0000002", 2), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgChangeOrderWithLines});
}

TEST_F(ApBillingTest, TheBilledSupplierIsCheckedAndShown) {
  struct Case {
    const char* typed;
    const char* date;
    int result;
    std::vector<int> boxes;
    double branch;
  };
  // The same V3 is refused with 4316 in 2026 and accepted on 20131231. The header leaves ORGNUM
  // blank, so the 7 in the last row can only come from V2.
  const Case cases[] = {{"V9", "20260310", 0, {2}, 0},
                        {"V3", "20260310", 0, {4316}, 0},
                        {"V3", "20131231", 1, {}, 0},
                        {"V2", "20260310", 1, {}, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + c.date);
    header({{"DOCDAT", c.date}});
    messages.boxes.clear();
    EXPECT_EQ(cell(&CheckBilledSupplier, c.typed), c.result);
    EXPECT_EQ(messages.numbers(), c.boxes);
    EXPECT_DOUBLE_EQ(f4double(d4field(db.APTRN_data, "ORGNUM")), c.branch);
  }
  // Blank: the document's own supplier's branch offered back (4694).
  header({{"ORGNUM", "7"}});
  messages.boxes.clear();
  messages.answers = {kButtonOk};
  EXPECT_EQ(cell(&CheckBilledSupplier, ""), 1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgTakeSupplierBranch});
  EXPECT_DOUBLE_EQ(f4double(d4field(db.APTRN_data, "ORGNUM")), 0);

  // The display: name and address, or the not-found line.
  header({{"BILLBE", "V2"}});
  cell(&ShowBilledSupplier, "");
  EXPECT_EQ(param(68), "Billed Co");
  EXPECT_EQ(param(69), "1 Road");
  EXPECT_EQ(param(70), "Town");
  EXPECT_EQ(param(67), "10110");
  header({{"BILLBE", "V9"}});
  cell(&ShowBilledSupplier, "");
  // The message takes the first address cell, and the name shown for V2 just before has to be
  // cleared.
  EXPECT_EQ(param(69), "*** Bill to code not found ***");
  EXPECT_EQ(param(68), "");
}

TEST_F(ApBillingTest, TheProratingLine) {
  header({{"PVATPRORAT", "Y"}, {"PVAT_RF", "60"}, {"PVAT_NRF", "40"}});
  cell(&ShowProratingLine, "");
  EXPECT_EQ(TrimmedRight(f4str(GetFldISFLD(db)->prorattxt)), "VAT prorated: refundable 60.00%, non-refundable 40.00%");
  // The percentage is still filled in, so the empty line follows from the mark alone; it also
  // replaces the text of the first call.
  header({{"PVATPRORAT", "-"}, {"PVAT_RF", "60"}});
  cell(&ShowProratingLine, "");
  EXPECT_EQ(TrimmedRight(f4str(GetFldISFLD(db)->prorattxt)), "");
}

// When the prorating prompt is due, and the company's percentages taken by
// a document not prorated yet.
TEST_F(ApBillingTest, TheProratingPromptIsDueBySeriesAndCompany) {
  ASSERT_NE(UseISRUN(db), nullptr);
  append(db.ISRUN_data, {{"DOCTYP", "RR"}, {"PREFIX", "RN"}, {"PVATPRORAT", "N"}});
  append(db.ISRUN_data, {{"DOCTYP", "RR"}, {"PREFIX", "RY"}, {"PVATPRORAT", "Y"}});
  struct Case {
    const char* number;
    const char* vatType;
    const char* mark;
    bool due;
    char setting;
    double refundable;
  };
  // RN and RY follow their own series' setting; RR0000001 matches neither and gets the company's
  // 'A'. VAT type 0 is not due even under 'A'. The last document is already prorated, so it keeps
  // its own 75 instead of the company's 60.
  const Case cases[] = {{"RN0000001", "2", "-", false, 'N', 0},  {"RY0000001", "2", "-", true, 'Y', 60},
                        {"RR0000001", "2", "-", true, 'A', 60},  {"RR0000001", "0", "-", false, 'A', 0},
                        {"RY0000001", "1", "Y", true, 'Y', 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " " + c.vatType + " " + c.mark);
    header({{"DOCNUM", c.number}, {"FLGVAT", c.vatType}, {"PVATPRORAT", c.mark}, {"PVAT_RF", "75"}});
    // An unprorated document starts at 0, so a 60 afterwards must have been taken from the
    // company.
    if (std::string(c.mark) == "-") f4assignDouble(d4field(db.APTRN_data, "PVAT_RF"), 0);
    char setting = 0;
    EXPECT_EQ(StartPurchaseProrating(&db, &setting), c.due);
    EXPECT_EQ(setting, c.setting);
    EXPECT_EQ(doc("PVATPRORAT"), c.due ? "Y" : c.mark);
    EXPECT_DOUBLE_EQ(f4double(d4field(db.APTRN_data, "PVAT_RF")), c.refundable);
  }
}

}  // namespace
}  // namespace qvtest
