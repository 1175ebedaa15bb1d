// Withholding-tax slips: the tax by condition with its edit inverse, the
// slip callbacks on a form (amount, rate, typed tax, types, date), the
// description markers, the removal of a document's slips and the
// register's filter.
#include "ledger/wht.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "data/writescope.h"
#include "tax_fixture.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_bktrn.h"
#include "qvtable_isrun.h"
#include "qvtable_istax.h"

namespace qvtest {
namespace {

// One calculation with what is expected of it. amount counts only where amountSet is true.
struct ConditionCase {
  const char* type;
  char condition;
  double base, rate, current;
  bool amountSet;
  double amount, tax;
};

// For a base of 10000 at 3 %, condition 1 takes 3 % of the base, 300. Condition 2 treats the base
// as what is left after tax: 10000 / 0.97 = 10309.28, tax 309.28. Condition 3 adds 3 % to the base
// once and taxes the sum: 10300, tax 309.
TEST(WhtRules, TaxByConditionAndItsInverse) {
  const ConditionCase cases[] = {
      {"S53 ", '1', 10000.00, 3, 0, true, 10000.00, 300.00},
      {"S53 ", '2', 10000.00, 3, 0, true, 10309.2783505, 309.28},
      {"S53 ", '3', 10000.00, 3, 0, true, 10300.00, 309.00},
      {"S03 ", '1', 1234.56, 5, 0, true, 1234.56, 61.73},
      // Without a condition the typed tax stays (rounded).
      {"S53 ", ' ', 10000.00, 3, 123.456, false, 0, 123.46},
  };
  for (const ConditionCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.condition) + " " + std::to_string(c.base));
    const WhtComputation r = ComputeWhtByCondition(c.type, c.condition, c.base, c.rate, c.current);
    EXPECT_EQ(r.amountSet, c.amountSet);
    if (c.amountSet) {
      // The amount comes back unrounded, 10309.2783505, and so needs a tolerance. The tax is
      // already rounded to two decimals and is compared as it is.
      EXPECT_NEAR(r.amount, c.amount, 1e-6);
    }
    EXPECT_TRUE(r.taxSet);
    EXPECT_DOUBLE_EQ(r.tax, c.tax);
    if (c.amountSet) {
      // The slip stores the amount at two decimals; editing gets the base back.
      const double stored = std::round(r.amount * 100) / 100;
      // For condition 2 the stored 10309.28 less the tax of 309.28 gives 10000 again. Without this
      // way back, each edit of a slip would start from a slightly different base.
      EXPECT_DOUBLE_EQ(WhtBaseOfSlip(c.condition, stored, r.tax, c.rate), c.base);
    }
  }
  // "S01 " at rate 0: the amount is the typed one and the tax is left alone.
  const WhtComputation s01 = ComputeWhtByCondition("S01 ", '1', 500.00, 0, 42.0);
  EXPECT_TRUE(s01.amountSet);
  EXPECT_DOUBLE_EQ(s01.amount, 500.00);
  EXPECT_FALSE(s01.taxSet);
  // "S01 " with a rate is computed as any other type.
  EXPECT_DOUBLE_EQ(ComputeWhtByCondition("S01 ", '1', 500.00, 1, 0).tax, 5.00);
}

// After the semicolon a letter opens each marker: t for the type, c the condition, r the rate and
// g the group. Blanks, commas or nothing may stand between them, and their order is free.
TEST(WhtRules, DescriptionMarkers) {
  // nullptr, 0 and -1 stand for a marker that was not typed. The rate uses -1 because 0 could be a
  // rate.
  struct Case {
    const char* typed;
    const char* text;
    const char* type;
    char condition;
    double rate;
    char group;
  };
  const Case cases[] = {
      {"Rent", "Rent", nullptr, 0, -1, 0},
      {"Rent;tS53 c1r5g2", "Rent", "S53", '1', 5, '2'},
      {"Services;r3.5,tS03", "Services", "S03", 0, 3.5, 0},
      {"Fees;c2", "Fees", nullptr, '2', -1, 0},
      {"Advertising fees paid to the agency for the March;r2", "Advertising fees paid to the agency for the March",
       nullptr, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const WhtDescription d = ParseWhtDescription(c.typed);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.hasType, c.type != nullptr);
    // A value is compared only when its marker was typed; otherwise the flag alone is checked.
    if (c.type != nullptr) {
      EXPECT_EQ(d.type, c.type);
    }
    EXPECT_EQ(d.hasCondition, c.condition != 0);
    if (c.condition != 0) {
      EXPECT_EQ(d.condition, c.condition);
    }
    EXPECT_EQ(d.hasRate, c.rate >= 0);
    if (c.rate >= 0) {
      EXPECT_DOUBLE_EQ(d.rate, c.rate);
    }
    EXPECT_EQ(d.hasGroup, c.group != 0);
    if (c.group != 0) {
      EXPECT_EQ(d.group, c.group);
    }
  }
}

class WhtSlipTest : public TaxFixture {};

// Follows one slip through adding, a change of condition and editing. The base typed by the user
// is kept in the form's AMT1, while the slip's AMOUNT is worked out from it, so the two differ
// under conditions 2 and 3.
TEST_F(WhtSlipTest, AmountRateAndConditionComputeTheSlip) {
  form.mode = 1;
  setSlip("TAXTYP", "S53");
  setSlip("TAXCOND", "1");
  // The rate is given before the amount, so the amount's callback has all it needs to work out the
  // slip.
  EXPECT_EQ(call(kWhtSlipCallbacks, "v_taxrat", "3"), 1);
  EXPECT_EQ(call(kWhtSlipCallbacks, "v_amt1", "10000"), 1);
  EXPECT_DOUBLE_EQ(param("AMT1"), 10000.0);
  EXPECT_DOUBLE_EQ(slipNumber("AMOUNT"), 10000.00);
  EXPECT_DOUBLE_EQ(slipNumber("TAXAMT"), 300.00);
  // The callback changed fields other than the one being typed, so it asks for the form to be
  // shown again.
  EXPECT_EQ(form.redisplayRequest, 1);
  EXPECT_TRUE(messages.boxes.empty());

  // The condition changes the slip at once.
  EXPECT_EQ(call(kWhtSlipCallbacks, "v_taxcond", "2"), 1);
  // 10000 / 0.97 is 10309.278..., kept on the slip with two decimals. The base in AMT1 stays
  // 10000, which is why condition 3 below can start from it again.
  EXPECT_DOUBLE_EQ(slipNumber("AMOUNT"), 10309.28);
  EXPECT_DOUBLE_EQ(slipNumber("TAXAMT"), 309.28);
  EXPECT_EQ(call(kWhtSlipCallbacks, "v_taxcond", "3"), 1);
  EXPECT_DOUBLE_EQ(slipNumber("AMOUNT"), 10300.00);
  EXPECT_DOUBLE_EQ(slipNumber("TAXAMT"), 309.00);

  // Editing: an amount left as it was entered is not computed again, so a
  // typed tax stays.
  form.mode = 2;
  // An amount no calculation here would give, so a recalculation would be seen at once.
  f4assignDouble(d4field(db.ISTAX_data, "TAXAMT"), 111.11);
  std::string amount = "10000";
  // Remembers the amount as the field is entered; v_amt1 compares with it afterwards. The two have
  // to be called in this order for an unchanged amount to be recognised.
  call(kWhtSlipCallbacks, "f_savamt1", amount);
  EXPECT_EQ(call(kWhtSlipCallbacks, "v_amt1", amount), 1);
  EXPECT_DOUBLE_EQ(slipNumber("TAXAMT"), 111.11);
  EXPECT_EQ(call(kWhtSlipCallbacks, "v_amt1", "20000"), 1);
  // Condition 3 is still set from above: 20000 plus 3 % is 20600, and 3 % of that is 618.
  EXPECT_DOUBLE_EQ(slipNumber("TAXAMT"), 618.00);

  // Below the company's minimum: said, and still taken.
  EXPECT_EQ(call(kWhtSlipCallbacks, "v_amt1", "500"), 1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgWhtBelowMinimum});
  EXPECT_DOUBLE_EQ(param("AMT1"), 500.0);
}

// The typed tax is compared with what the condition gives for 10000 at 3 %: 300.00, 309.28 or
// 309.00. Each condition has its own message, and a difference of one hundredth is enough, as
// 309.27 shows. The typed tax is accepted in each case; without a condition nothing is compared.
TEST_F(WhtSlipTest, TypedTaxIsComparedWithTheCondition) {
  struct Case {
    const char* condition;
    const char* typed;
    int message;  // 0: none
  };
  const Case cases[] = {{"1", "300.00", 0},   {"1", "301", 4127},  {"2", "309.28", 0}, {"2", "309.27", 4128},
                        {"3", "309.00", 0},   {"3", "300", 4129},  {" ", "5", 0}};
  // Sets the base directly in the parameter record, so no callback computes the slip beforehand.
  f4assignDouble(d4field(db.ISFLD_data, "AMT1"), 10000.0);
  setSlip("TAXRAT", "3");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.condition) + " " + c.typed);
    messages.boxes.clear();
    setSlip("TAXCOND", c.condition);
    EXPECT_EQ(call(kWhtSlipCallbacks, "v_taxamt", c.typed), 1);
    if (c.message == 0) {
      EXPECT_TRUE(messages.boxes.empty());
    } else {
      ASSERT_EQ(messages.numbers(), std::vector<int>{c.message});
    }
  }
}

// Covers the smaller field rules: which types each side accepts, how the month follows the date,
// and when the amount paid may be typed.
TEST_F(WhtSlipTest, TypesDatesAndTheAmountField) {
  // Both codes are put on file, so the refusal of S53 below is due to its letter and not to a
  // missing code.
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "55"}, {"TYPCOD", "S53"}});
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "55"}, {"TYPCOD", "Z53"}});
  // Customer side: a type without 'Z' is refused with 1192.
  EXPECT_EQ(call(kWhtSlipCallbacks, "v_taxtypZ", "S53 "), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgWhtCustomerType});
  EXPECT_EQ(call(kWhtSlipCallbacks, "v_taxtypZ", "Z53 "), 1);
  EXPECT_EQ(call(kWhtSlipCallbacks, "v_taxtypS", "S53 "), 1);

  // The date: adding, the month follows it; a blank date blanks the month.
  form.mode = 1;
  EXPECT_EQ(call(kWhtSlipCallbacks, "v_taxdat", "20260317"), 1);
  EXPECT_EQ(slip("TAXDAT"), "20260317");
  EXPECT_EQ(slip("TAXPRD"), "20260301");
  form.mode = 2;
  // While editing, a new date leaves the month as it is: a slip dated in April stays in the
  // register of March. Only a blank date clears the month in this mode too.
  EXPECT_EQ(call(kWhtSlipCallbacks, "v_taxdat", "20260420"), 1);
  EXPECT_EQ(slip("TAXPRD"), "20260301");
  EXPECT_EQ(call(kWhtSlipCallbacks, "v_taxdat", "        "), 1);
  EXPECT_EQ(slip("TAXPRD"), "");

  // The amount paid is typed only without a condition, and then is the base.
  setSlip("TAXCOND", "1");
  // 0 keeps the user out of the field, since with a condition the amount is computed; 1 lets it be
  // typed.
  EXPECT_EQ(call(kWhtSlipCallbacks, "f_amount", ""), 0);
  setSlip("TAXCOND", " ");
  EXPECT_EQ(call(kWhtSlipCallbacks, "f_amount", ""), 1);
  EXPECT_EQ(call(kWhtSlipCallbacks, "v_amount", "750"), 1);
  EXPECT_DOUBLE_EQ(param("AMT1"), 750.0);
}

// Typing markers in the description sets type, condition, rate and group in one go, and the text
// keeps only what stood before the semicolon.
TEST_F(WhtSlipTest, DescriptionMarkersSetTheSlipAndComputeIt) {
  form.mode = 1;
  // The base has to be there first, because the slip is computed as soon as the markers are read:
  // 1 % of 2000 is 20.00.
  f4assignDouble(d4field(db.ISFLD_data, "AMT1"), 2000.0);
  std::string typed = "Transport;tS03 c1r1g3";
  EXPECT_EQ(call(kWhtSlipCallbacks, "v_taxdes", typed), 1);
  EXPECT_EQ(typed, "Transport");
  EXPECT_EQ(slip("TAXDES"), "Transport");
  EXPECT_EQ(slip("TAXTYP"), "S03");
  EXPECT_EQ(slip("TAXCOND"), "1");
  EXPECT_EQ(slip("AUTHID"), "3");
  EXPECT_DOUBLE_EQ(slipNumber("TAXRAT"), 1.0);
  EXPECT_DOUBLE_EQ(slipNumber("TAXAMT"), 20.00);
}

// Choosing a supplier on a new slip copies name, address and tax id, takes over the supplier's tax
// defaults and computes the slip. On an existing slip those defaults must not replace what was
// typed unless the user agrees.
TEST_F(WhtSlipTest, SupplierFillsThePayeeAndItsDefaults) {
  appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S001"},
                                       {"PRENAM", "Co"},
                                       {"SUPNAM", "Supplier"},
                                       {"ADDR01", "1 Road"},
                                       {"ADDR02", "Town"},
                                       {"ADDR03", "Bangkok"},
                                       {"ZIPCOD", "10100"},
                                       {"TAXID", "0105556012341"},
                                       {"ORGNUM", "2"},
                                       {"TAXDES", "Rent"},
                                       {"TAXRAT", "5"},
                                       {"TAXTYP", "S53"},
                                       {"TAXCOND", "1"}});
  form.mode = 1;
  f4assignDouble(d4field(db.ISFLD_data, "AMT1"), 1000.0);
  // The callback is called directly with a descriptor made here, whose validArgs name the supplier
  // file and the field the code is looked up in.
  FieldDesc desc;
  desc.validArgs = "APMAS,APMAS1,SUPCOD,,0,";
  desc.width = 10;
  std::string code = "S001";
  CallbackCall c;
  c.text = &code;
  c.form = &form;
  c.desc = &desc;
  ScreenCallback f = FindCallback(kWhtSlipCallbacks, "v_supcod");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f(c), 1);
  EXPECT_EQ(slip("NAME"), "Supplier");
  // The address is the three lines and the postal code joined by byte A0. The literal is broken
  // before "Bangkok" and "10100" because B and 1 are hex digits and would be read as part of the
  // escape.
  EXPECT_EQ(slip("ADDR"), "1 Road\xA0Town\xA0" "Bangkok\xA0" "10100");
  EXPECT_EQ(slip("TAXID"), "0105556012341");
  EXPECT_EQ(slip("TAXTYP"), "S53");
  // Computed at once from the supplier's defaults: 5 % of 1000 under condition 1.
  EXPECT_DOUBLE_EQ(slipNumber("TAXAMT"), 50.00);

  // Editing with the same supplier changes nothing; another one asks 4649
  // before its defaults replace the slip's.
  form.mode = 2;
  // Sets the supplier the slip is taken to have had before. The callback compares the typed code
  // with it, so this call decides whether the step counts as a change.
  RememberWhtPayee("S001");
  setSlip("TAXDES", "Typed");
  code = "S001";
  ASSERT_EQ(f(c), 1);
  EXPECT_EQ(slip("TAXDES"), "Typed");
  messages.answers = {kButtonCancel};
  // The slip now counts as having had S009, so S001 is a change and the question comes. After
  // Cancel the callback still returns 1: the supplier is accepted and only its defaults are turned
  // down.
  RememberWhtPayee("S009");
  ASSERT_EQ(f(c), 1);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgWhtSupplierDefaults});
  EXPECT_EQ(slip("TAXDES"), "Typed");
  EXPECT_EQ(slip("NAME"), "Supplier");
}

// The three slips of PS0001 stand apart in the file with others between them, so stopping after
// the first would leave some behind. PS00011 begins with the same characters and must stay, which
// calls for comparing the whole number.
TEST_F(WhtSlipTest, DeletingADocumentsSlipsTakesEveryOne) {
  for (const char* number : {"PS0001", "PS0002", "PS0001", "PS00011", "PS0001"})
    appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", number}, {"TAXTYP", "S53"}});
  ASSERT_NE(SelectISTAX2(db), nullptr);
  EXPECT_EQ(DeleteDocumentWhtSlips(&db, "PS0001"), 3);
  EXPECT_EQ(column("ISTAX.DBF", "REFNUM"), (std::vector<std::string>{"PS0002", "PS00011"}));
  // The removal must hand the file back with the caller's tag still selected, or the caller would
  // go on reading in another order.
  EXPECT_EQ(d4tagSelected(db.ISTAX_data), GetTagISTAX(db)->tag2);
  // A document without slips gives 0, not an error.
  EXPECT_EQ(DeleteDocumentWhtSlips(&db, "PS0009"), 0);
}

// The counterpart of the VAT register's filter for slips, with one more reason to leave a record
// out: an asterisk in CANCEL.
TEST_F(WhtSlipTest, RegisterFilter) {
  struct Slip {
    const char* ref;
    const char* date;
    const char* month;
    const char* late;
    const char* cancel;
    const char* dep;
  };
  // PS06 is dated in April but belongs to the month of March and is late, so it tells filtering by
  // month from filtering by date. *S04 and PS05 fall within March and are kept out by the starred
  // number and by the cancel mark.
  const Slip slips[] = {
      {"PS01", "20260305", "20260301", "", "", "D1"},   {"PS02", "20260320", "20260301", "Y", "", "D1"},
      {"PS03", "20260402", "20260401", "", "", "D2"},   {"*S04", "20260310", "20260301", "", "", "D1"},
      {"PS05", "20260311", "20260301", "", "*", "D1"},  {"PS06", "20260412", "20260301", "Y", "", "D2"},
      {"PS07", "20260315", "20260301", "", "", "D2"},
  };
  for (const Slip& s : slips)
    appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", s.ref},
                                         {"TAXDAT", s.date},
                                         {"TAXPRD", s.month},
                                         {"LATE", s.late},
                                         {"CANCEL", s.cancel},
                                         {"DEPCOD", s.dep}});
  // Goes through the slips in record order and asks the filter about the current one. The scope is
  // passed by reference so that lateFound can be read after the walk.
  auto kept = [&](WhtRegisterScope& scope) {
    std::vector<std::string> out;
    DATA4* t = db.ISTAX_data;
    d4tagSelect(t, nullptr);
    for (int rc = d4top(t); rc == 0 && !d4eof(t); rc = d4skip(t, 1))
      if (KeepWhtSlip(&db, scope)) out.push_back(slip("REFNUM"));
    return out;
  };
  struct Case {
    const char* name;
    WhtRegisterScope scope;
    std::vector<std::string> expect;
    bool lateFound;
  };
  // With a month, a run lists either the normal slips or the late ones; the normal run reports
  // through lateFound that late ones exist. Without a month the late mark doesn't matter: the
  // dates from 10 to 31 March keep the late PS02 beside PS07. With no limits at all, only the
  // starred and the cancelled slip are missing.
  std::vector<Case> cases = {
      {"month: its normal slips, late ones noted", {"202603", "", "", "*", false, false, ""}, {"PS01", "PS07"}, true},
      {"late run of the month", {"202603", "", "", "*", true, false, ""}, {"PS02", "PS06"}, false},
      {"month and department", {"202603", "", "", "D2", false, false, ""}, {"PS07"}, true},
      {"dates without a month, late or not", {"", "20260310", "20260331", "*", false, false, ""}, {"PS02", "PS07"}, false},
      {"no month, no dates", {"", "", "", "*", false, false, ""}, {"PS01", "PS02", "PS03", "PS06", "PS07"}, false},
      {"another month", {"202604", "", "", "*", false, false, ""}, {"PS03"}, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kept(c.scope), c.expect);
    EXPECT_EQ(c.scope.lateFound, c.lateFound);
  }
}

// Checks the three ways a slip gets its first values: from a supplier's document, from a bank
// entry, and from the slip itself when it is edited.
TEST_F(WhtSlipTest, SlipsStartedFromDocumentsAndEdited) {
  appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S001"},
                                       {"PRENAM", "Co"},
                                       {"SUPNAM", "Supplier"},
                                       {"ADDR01", "1 Road"},
                                       {"TAXID", "0105556012341"},
                                       {"ORGNUM", "0"},
                                       {"TAXDES", "Rent"},
                                       {"TAXRAT", "5"},
                                       {"TAXTYP", "S53"},
                                       {"TAXCOND", "2"}});
  appendRecord(data() + "/APTRN.DBF", {{"DOCNUM", "PS6903001"},
                                       {"DOCDAT", "20260312"},
                                       {"SUPCOD", "S001"},
                                       {"DEPCOD", "D1"},
                                       {"ORGNUM", "3"},
                                       {"TAX", "526.32"}});
  // The slip is built from the document and supplier that are current, so both files are
  // positioned before the call.
  d4go(UseAPMAS(db), 1);
  d4go(UseAPTRN(db), 1);
  StartSupplierWhtSlip(&db);
  EXPECT_EQ(slip("REFNUM"), "PS6903001");
  EXPECT_EQ(slip("TAXDAT"), "20260312");
  EXPECT_EQ(slip("TAXPRD"), "20260301");
  EXPECT_EQ(slip("PEOPLE"), "S001");
  EXPECT_EQ(slip("DEPCOD"), "D1");
  EXPECT_EQ(slip("NAME"), "Supplier");
  EXPECT_EQ(slip("TAXID"), "0105556012341");
  EXPECT_EQ(slip("TAXDES"), "Rent");
  EXPECT_EQ(slip("TAXTYP"), "S53");
  EXPECT_EQ(slip("TAXCOND"), "2");
  EXPECT_DOUBLE_EQ(slipNumber("TAXRAT"), 5);
  // The document's branch, 3, goes before the supplier's own 0.
  EXPECT_DOUBLE_EQ(slipNumber("ORGNUM"), 3);
  EXPECT_DOUBLE_EQ(slipNumber("TAXAMT"), 526.32);
  // What the tax was withheld from, worked back at 5 % on top of what the
  // supplier gets (condition 2): 526.32 x 95 / 5, and paid with the tax.
  EXPECT_DOUBLE_EQ(param("AMT1"), 10000.08);
  EXPECT_DOUBLE_EQ(slipNumber("AMOUNT"), 10526.40);

  appendRecord(data() + "/BKTRN.DBF",
               {{"CHQNUM", "BD6903007"}, {"TRNDAT", "20260320"}, {"DEPCOD", "D2"}, {"REMCUT", "15.00"}});
  d4go(UseBKTRN(db), 1);
  StartBankWhtSlip(&db);
  EXPECT_EQ(slip("REFNUM"), "BD6903007");
  EXPECT_EQ(slip("TAXPRD"), "20260301");
  EXPECT_EQ(slip("DEPCOD"), "D2");
  EXPECT_EQ(slip("TAXTYP"), "S53");
  // The bank entry names no tax terms, so the slip gets fixed ones: type S53, condition 1 and 3 %.
  // The slip started before had condition 2 and 5 %, which shows that these are really set and not
  // left over.
  EXPECT_EQ(slip("TAXCOND"), "1");
  EXPECT_DOUBLE_EQ(slipNumber("TAXRAT"), 3);
  // The tax is taken from REMCUT as it stands.
  EXPECT_DOUBLE_EQ(slipNumber("TAXAMT"), 15.00);

  // Editing a condition-2 slip starts from AMOUNT less the tax.
  setSlip("TAXCOND", "2");
  setSlip("AMOUNT", "10309.28");
  setSlip("TAXAMT", "309.28");
  setSlip("TAXDES", "Fees");
  // Fills the form's parameters from the current slip: the base goes to AMT1 and the description
  // to DESC.
  PrepareWhtSlipEdit(&db);
  EXPECT_DOUBLE_EQ(param("AMT1"), 10000.00);
  EXPECT_EQ(paramText("DESC"), "Fees");
}

// A document's slip saved without its dialog: the supplier's defaults or
// the given values, the amount and tax by the condition, one record
// appended; a document without its supplier on file, or a failed write,
// adds nothing.
// Its suppliers have codes of their own: the suite's tests share one data folder.
TEST_F(WhtSlipTest, ASupplierSlipSavedWithoutItsDialog) {
  appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S101"},
                                       {"SUPNAM", "Supplier"},
                                       {"TAXID", "0105556012341"},
                                       {"TAXDES", "Rent"},
                                       {"TAXRAT", "5"},
                                       {"TAXTYP", "S53"},
                                       {"TAXCOND", "2"}});
  appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S102"}, {"SUPNAM", "Other"}});
  appendRecord(data() + "/APTRN.DBF",
               {{"DOCNUM", "OE6903001"}, {"DOCDAT", "20260320"}, {"SUPCOD", "S101"}, {"DEPCOD", "D1"}});
  appendRecord(data() + "/APTRN.DBF", {{"DOCNUM", "OE6903002"}, {"DOCDAT", "20260321"}, {"SUPCOD", "S009"}});
  DATA4* slips = UseISTAX(db);
  DATA4* docs = UseAPTRN(db);
  // The supplier stands elsewhere: the routine finds the document's own.
  d4go(UseAPMAS(db), 2);
  // document is the record number of the document in APTRN. With result 0 no record is added, so
  // the fields after it are not looked at.
  struct Case {
    const char* name;
    long document;
    SupplierWhtSlip values;
    int result;
    const char* type;
    char condition;
    double rate, amount, tax;
    const char* description;
  };
  // A rate of -1, an empty type or description and a blank condition each take the supplier's
  // default. In the first row 10000 / 0.95 gives 10526.32 with a tax of 526.32. In the third row
  // 1000 plus 3 % is 1030.00, and 3 % of that is 30.90; type and description still come from the
  // supplier there.
  const Case cases[] = {
      {"the supplier's defaults", 1, {10000.00, -1, "", ' ', ""}, 1, "S53", '2', 5, 10526.32, 526.32, "Rent"},
      {"given values", 1, {2000.00, 3, "S03", '1', "Packing work"}, 1, "S03", '1', 3, 2000.00, 60.00, "Packing work"},
      {"tax on top, rounded first", 1, {1000.00, 3, "", '3', ""}, 1, "S53", '3', 3, 1030.00, 30.90, "Rent"},
      {"no supplier on file", 2, {500.00, 3, "", '1', ""}, 0, nullptr, ' ', 0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted anew for each row, since the rows before it have added slips of their own.
    const long before = d4recCount(slips);
    d4go(docs, c.document);
    EXPECT_EQ(SaveSupplierWhtSlip(&db, c.values), c.result);
    ASSERT_EQ(d4recCount(slips), before + (c.result == 1 ? 1 : 0));
    if (c.result != 1) continue;
    // A new slip is the last record, so the checks below read the one just added.
    d4go(slips, d4recCount(slips));
    EXPECT_EQ(slip("REFNUM"), "OE6903001");
    EXPECT_EQ(slip("PEOPLE"), "S101");
    EXPECT_EQ(slip("NAME"), "Supplier");
    EXPECT_EQ(slip("TAXPRD"), "20260301");
    EXPECT_EQ(slip("DEPCOD"), "D1");
    EXPECT_EQ(slip("TAXTYP"), c.type);
    EXPECT_EQ(slip("TAXCOND"), std::string(1, c.condition));
    EXPECT_EQ(slip("TAXDES"), c.description);
    EXPECT_DOUBLE_EQ(slipNumber("TAXRAT"), c.rate);
    EXPECT_DOUBLE_EQ(slipNumber("AMOUNT"), c.amount);
    EXPECT_DOUBLE_EQ(slipNumber("TAXAMT"), c.tax);
  }

  const long before = d4recCount(slips);
  d4go(docs, 1);
  // Makes the first write fail before it changes anything. The hook is removed right after the
  // call, so no later write meets it.
  SetWriteScopeTestHook([](int, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange ? -1 : 0; });
  const int failed = SaveSupplierWhtSlip(&db, {100.00, 3, "", '1', ""});
  SetWriteScopeTestHook(nullptr);
  // A failed write gives -1, which a caller can tell from the 0 for a supplier not on file.
  EXPECT_EQ(failed, -1);
  EXPECT_EQ(d4recCount(slips), before);
}

// Starts from one unprinted slip, PS6903001, and a document type PS whose reprint level is "1".
// Both are made current, because the print count depends on the slip and on its type's level.
class WhtCertificateTest : public WhtSlipTest {
 public:
  void SetUp() override {
    WhtSlipTest::SetUp();
    appendRecord(data() + "/ISTAX.DBF", {{"REFNUM", "PS6903001"}, {"TAXTYP", "S53"}});
    appendRecord(data() + "/ISRUN.DBF", {{"DOCCOD", "PS"}, {"REPRN_LEV", "1"}});
    d4go(UseISTAX(db), 1);
    DATA4* run = UseISRUN(db);
    d4go(run, 1);
  }
  // Returns the log as "event:text" lines. A log that can't be opened gives an empty list, so a
  // log not yet there reads as nothing logged.
  std::vector<std::string> logged() {
    std::vector<std::string> out;
    Writer w;
    DATA4* d = w.open(program + "/SECURE/ISLOG.DBF");
    for (int rc = d != nullptr ? d4top(d) : -1; rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      out.push_back(TrimmedRight(f4str(d4field(d, "EVENT"))) + ":" + TrimmedRight(f4str(d4field(d, "MSGTEXT"))));
    return out;
  }
};

// The first print sets the count to 1 and logs nothing. From the second on, the log records the
// print that came before, so its text holds the date, user and time of the first print, while the
// slip itself now carries those of the second.
TEST_F(WhtCertificateTest, PrintCountAndReprintLog) {
  EXPECT_TRUE(WhtPrintCountControlled(&db));
  EXPECT_EQ(RecordWhtCertificatePrint(&db, 1, "20260315", "10:00:00"), 1);
  EXPECT_TRUE(logged().empty());
  EXPECT_EQ(RecordWhtCertificatePrint(&db, 1, "20260316", "11:30:00"), 2);
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_EQ(logged()[0].substr(0, 3), "57:");
  EXPECT_NE(logged()[0].find("PS6903001 15/03/26 ADMIN 10:00:00"), std::string::npos) << logged()[0];
  // The count is a number in four places, right-aligned, and the column is read with its leading
  // blanks.
  EXPECT_EQ(column("ISTAX.DBF", "PRNCNT"), std::vector<std::string>{"   2"});
  EXPECT_EQ(column("ISTAX.DBF", "PRNDAT"), std::vector<std::string>{"20260316"});
  EXPECT_EQ(column("ISTAX.DBF", "USERPRN"), std::vector<std::string>{"ADMIN"});

  // Reprint level '0': no count at all; deposit slips are not controlled
  // by their type's level.
  f4assign(d4field(db.ISRUN_data, "REPRN_LEV"), "0");
  // The result is still 2, the count from before: at level "0" printing does not raise it.
  EXPECT_EQ(RecordWhtCertificatePrint(&db, 1, "20260317", "12:00:00"), 2);
  f4assign(d4field(db.ISRUN_data, "REPRN_LEV"), "1");
  setSlip("REFNUM", "DP0001");
  EXPECT_FALSE(WhtPrintCountControlled(&db));
}

// The parent's copy of the slip says 0 while the child's print makes the count on file 1. Adding
// to the old copy would give 1 twice, so the print has to read the record again before it counts.
TEST_F(WhtCertificateTest, TwoProcessesPrintingOneSlipCountOneAndTwo) {
  // This form read the slip before the other process printed it.
  ASSERT_DOUBLE_EQ(slipNumber("PRNCNT"), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The child opens a database of its own instead of using the handles inherited from the
    // parent, as a second program at work on the same files would.
    CQVData other;
    int rc = InitFormDatabase(other, nullptr) == 0 && OpenCompanyData(&other) == 0 ? 0 : 1;
    if (rc == 0 && UseISTAX(other) != nullptr && UseISRUN(other) != nullptr) {
      d4go(other.ISTAX_data, 1);
      d4go(other.ISRUN_data, 1);
      // Status 2 says that the child's print did not return 1, and status 1 that its database did
      // not open.
      rc = RecordWhtCertificatePrint(&other, 1, "20260315", "10:00:00") == 1 ? 0 : 2;
    }
    _exit(rc);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // Returns 2 although this form last saw 0, so neither of the two prints is lost.
  EXPECT_EQ(RecordWhtCertificatePrint(&db, 1, "20260316", "10:05:00"), 2);
  EXPECT_EQ(column("ISTAX.DBF", "PRNCNT"), std::vector<std::string>{"   2"});
}

}  // namespace
}  // namespace qvtest
