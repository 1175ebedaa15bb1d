// What a payment line's method column shows: the method's name in the
// user's language and the bank account the line is paid from, with the
// method table left where the form had it.
#include "ledger/paylines.h"

#include <gtest/gtest.h>

#include "bank_fixture.h"
#include "base/textutil.h"
#include "forms/screendef.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_bktrn.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"

namespace qvtest {
namespace {

class PaymentLineTest : public BankFixture {
 public:
  void SetUp() override {
    BankFixture::SetUp();
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "ZP"}, {"PREFIX", "CQ"}, {"POSDES", QV_CP874("เช็คกสิกร")},
                                         {"POSDES2", "KBank cheque"}, {"SHORTNAM", "01"}, {"SRV_VATTYP", "Y"}});
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "ZP"}, {"PREFIX", "TR"}, {"POSDES", QV_CP874("โอนเงิน")},
                                         {"SHORTNAM", "02"}});
    form.db = &db;
    ASSERT_NE(UseAPRCPCQ(db), nullptr);
    ASSERT_NE(UseBKTRN(db), nullptr);
    ASSERT_NE(UseISFLD(db), nullptr);
  }
  FormScreen form;
};

TEST_F(PaymentLineTest, TheMethodColumnNamesTheMethodAndTheBankPaidFrom) {
  struct Case {
    std::string line;    // the line's cheque number
    std::string cheque;  // the related cheque record's number
    std::string bank;    // and its bank account
    char language;
    std::string shown;
  };
  const std::string transfer = QV_CP874("โอนเงิน");
  const Case cases[] = {
      {"CQ0000000001", "CQ0000000001", "02", 'E', "KBank cheque 02"},  // the cheque's own bank
      {"CQ0000000001", "CQ0000000001", "  ", 'T', QV_CP874("เช็คกสิกร") + std::string(" 01")},
      {"CQ0000000002", "CQ0000000001", "02", 'E', "KBank cheque 01"},  // another line's cheque: the method's
      {"TR0000000001", "", "", 'E', transfer + " 02"},                 // no English name: the Thai one
      {"XX0000000001", "", "", 'E', "XX"},                             // an unknown method shows its code
      {"??", "", "", 'E', ""},
      {"", "", "", 'E', ""},
  };
  DATA4* isrun = UseISRUN(db);
  DATA4* lines = db.APRCPCQ_data;
  DATA4* cheques = db.BKTRN_data;
  FIELD4* column = d4field(db.ISFLD_data, "TXT6");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " " + c.language);
    SetSessionUser("TEST", 9, c.language);
    // The form stands on a method with a typed, unsaved name.
    d4tagSelect(isrun, d4tag(isrun, "ISRUN1"));
    d4go(isrun, 1);
    f4assign(d4field(isrun, "POSDES2"), "typed");
    d4blank(lines);
    f4assign(d4field(lines, "CHQNUM"), c.line.c_str());
    d4blank(cheques);
    f4assign(d4field(cheques, "CHQNUM"), c.cheque.c_str());
    f4assign(d4field(cheques, "BNKACC"), c.bank.c_str());
    std::string text = "old";
    CallbackCall call;
    call.text = &text;
    call.field = column;
    call.form = &form;
    EXPECT_EQ(ResolveCallback(kPaymentLineCallbacks, "w_paidtyp")(call), 1);
    EXPECT_EQ(text, c.shown);
    EXPECT_EQ(TrimmedRight(f4str(column)), c.shown);
    EXPECT_EQ(d4recNo(isrun), 1);
    EXPECT_EQ(d4tagSelected(isrun), d4tag(isrun, "ISRUN1"));
    EXPECT_EQ(TrimmedRight(f4str(d4field(isrun, "POSDES2"))), "typed");
  }
}

}  // namespace
}  // namespace qvtest
