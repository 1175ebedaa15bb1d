// A deposit applied to a credit purchase: applied, changed in amount, moved
// to another deposit and removed, with the deposits' figures and the
// references after each; a failure at any write of a move changes nothing.
#include <gtest/gtest.h>

#include "ap_fixture.h"
#include "data/writescope.h"
#include "payables/apdeposit.h"

namespace qvtest {
namespace {

class ApDepositTest : public ApFixture {
 protected:
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp();
    for (const char* n : {"AE0000001", "AE0000002"})
      append(db.APTRN_data, {{"RECTYP", "0"}, {"DOCNUM", n}, {"DOCDAT", "20260301"}, {"FLGVAT", "0"},
                             {"AMOUNT", "1000"}, {"TOTAL", "1000"}, {"NETAMT", "1000"}, {"NETVAL", "1000"},
                             {"REMAMT", "1000"}, {"CMPLAPP", "N"}});
    append(db.APTRN_data, {{"RECTYP", "3"}, {"DOCNUM", "RR0000001"}, {"DOCDAT", "20260315"}});
    document = d4recNo(db.APTRN_data);
  }
  // The document applies number with amount, after savedNumber/savedAmount.
  int apply(const char* number, double amount, const char* savedNumber, double savedAmount) {
    d4go(db.APTRN_data, document);
    f4assign(d4field(db.APTRN_data, "ADVNUM"), number);
    f4assignDouble(d4field(db.APTRN_data, "ADVAMT"), amount);
    return ApplyApDeposit(&db, savedNumber, savedAmount);
  }
  std::string deposit(const char* number) {
    Writer w;
    DATA4* d = w.open(data() + "/APTRN.DBF");
    d4tagSelect(d, d4tag(d, "APTRN1"));
    if (d4seek(d, PadText(number, 12).c_str()) != 0) return "<none>";
    return Trim(f4str(d4field(d, "PAYAMT"))) + "/" + Trim(f4str(d4field(d, "REMAMT"))) + "/" +
           f4str(d4field(d, "CMPLAPP")) + "/" + Trim(f4str(d4field(d, "CMPLDAT")));
  }
  std::string references() {
    Writer w;
    DATA4* d = w.open(data() + "/APRCPIT.DBF");
    std::string out;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d))
        out += std::string(f4str(d4field(d, "RCPNUM"))).substr(0, 9) + ">" +
               std::string(f4str(d4field(d, "DOCNUM"))).substr(0, 9) + " " + f4str(d4field(d, "RECTYP")) + " " +
               Trim(f4str(d4field(d, "PAYAMT"))) + ";";
    return out;
  }
  static std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
  }
  long document = 0;
};

TEST_F(ApDepositTest, AppliedChangedMovedAndRemoved) {
  ASSERT_EQ(apply("AE0000001", 400, "AE", 0), 1);
  EXPECT_EQ(deposit("AE0000001"), "400.00/600.00/N/");
  EXPECT_EQ(references(), "RR0000001>AE0000001 0 400.00;");

  // In full: the deposit is settled on the purchase's date.
  ASSERT_EQ(apply("AE0000001", 1000, "AE0000001", 400), 1);
  EXPECT_EQ(deposit("AE0000001"), "1000.00/0.00/Y/20260315");
  EXPECT_EQ(references(), "RR0000001>AE0000001 0 1000.00;");

  ASSERT_EQ(apply("AE0000002", 300, "AE0000001", 1000), 1);
  EXPECT_EQ(deposit("AE0000001"), "0.00/1000.00/N/");
  EXPECT_EQ(deposit("AE0000002"), "300.00/700.00/N/");
  EXPECT_EQ(references(), "RR0000001>AE0000002 0 300.00;");

  ASSERT_EQ(apply("AE", 0, "AE0000002", 300), 1);
  EXPECT_EQ(deposit("AE0000002"), "0.00/1000.00/N/");
  EXPECT_EQ(references(), "");
  EXPECT_EQ(std::string(f4str(d4field(db.APTRN_data, "ADVNUM"))), PadText("", 12));
  EXPECT_EQ(d4recNo(db.APTRN_data), document);
  EXPECT_EQ(std::string(f4str(d4field(db.APTRN_data, "DOCNUM"))), PadText("RR0000001", 12));

  // Nothing to do: no deposit before or now, or the same amount.
  const std::string before = tablesState({"APTRN", "APRCPIT"});
  EXPECT_EQ(apply("AE", 0, "AE", 0), 1);
  EXPECT_EQ(tablesState({"APTRN", "APRCPIT"}), before);
}

TEST_F(ApDepositTest, AFailureAtEachWriteOfAMoveChangesNothing) {
  ASSERT_EQ(apply("AE0000001", 400, "AE", 0), 1);
  const std::string before = tablesState({"APTRN", "APRCPIT"});
  // Old deposit, its reference, new deposit, its reference.
  for (int failAt = 1; failAt <= 4; ++failAt) {
    SCOPED_TRACE(failAt);
    static int n;
    n = failAt;
    SetWriteScopeTestHook([](int w, WriteScopeStage s) { return s == WriteScopeStage::BeforeChange && w == n ? -1 : 0; });
    EXPECT_EQ(apply("AE0000002", 250, "AE0000001", 400), 0);
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(tablesState({"APTRN", "APRCPIT"}), before);
  }
  // A deposit that is not on file stops it too.
  EXPECT_EQ(apply("AE0000009", 250, "AE0000001", 400), 0);
  EXPECT_EQ(tablesState({"APTRN", "APRCPIT"}), before);
}

}  // namespace
}  // namespace qvtest
