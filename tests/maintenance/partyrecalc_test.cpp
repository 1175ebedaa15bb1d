// The partner recalculation against sums of its own: random documents of
// every kind (cancelled, before period 1, after period 24, of a partner not
// on file) on both sides; a second run changes no byte; a range run equals
// the full run for its partners and leaves the others alone; a refused lock
// changes nothing; a failed write puts everything back.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "data/writescope.h"
#include "maintenance/partyrecalc.h"
#include "payables/ap_fixture.h"
#include "payables/apbalance.h"
#include "qvtable_apbil.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_bktrn.h"
#include "qvtable_glptt.h"
#include "qvtable_isfld.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "receivables/arbalance.h"

namespace qvtest {
namespace {

// What differs between the sides, for the generator and the sums.
struct SideCase {
  // Used in trace messages, so a failing loop pass tells which side it was.
  const char* name;
  const PartySide* side;
  // The first three are table names, from which the tests build file names and tags such as
  // APBAL1. The others are field names, apart from chequeType, the BKTRNTYP value of the side's
  // own cheques. firstCash is the period 1 field of the cash group.
  const char *trn, *mas, *bal, *partner, *masCheques, *chequeType, *firstCash;
  // Each number is the balance record's field number for period 1 of that group, with 24 periods
  // to a group: 3 to 26, 27 to 50, 51 to 74, 75 to 98 and 99 to 122. Period p of a group is
  // therefore field group + p - 1.
  int groupCash, groupCredit, groupUp, groupDown, groupPaying;
  // In order: letter 3 posts net less tax; the brought-forward balance is rounded to two decimals;
  // a cheque with REMAMT of -1 is not counted.
  bool creditLessTax, roundBegbal, followedOnly;
};

// Payables first, receivables second. kPosters further down is read with the same index, so the
// two arrays must keep the same order.
const SideCase kSides[] = {
    {"payables", &kApSide, "APTRN", "APMAS", "APBAL", "SUPCOD", "CHQPAY", "QP", "HP1", 3, 27, 51, 75, 99, true, false,
     false},
    {"receivables", &kArSide, "ARTRN", "ARMAS", "ARBAL", "CUSCOD", "CHQRCV", "QR", "HS1", 3, 27, 51, 75, 99, false, true,
     true},
};

// The figures a correct run must store, summed here without help from the code under test. A field
// number that is absent from the map means zero, not unknown.
struct Generated {
  // partner -> field number -> amount; partner -> balance; cheques.
  std::map<std::string, std::map<int, double>> fields;
  std::map<std::string, double> begbal, balance, cheques;
};

class PartyRecalcTest : public ApFixture {
 protected:
  // Tests that loop over sides and seeds call TearDown and SetUp by hand to start each pass on
  // fresh tables, so this must work more than once within one test.
  void SetUp() override {
    ApFixture::SetUp();
    setUpAp();
    for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARBAL, &UseARTRN, &UseBKTRN, &UseISFLD})
      ASSERT_NE(use(db), nullptr);
    append(db.ISFLD_data, {{"METHOD", "N"}});
  }

  DATA4* table(const char* name) { return code4data(&db.cb4, name); }

  static std::string Date(int period, int day) {
    // Periods are the months of 2026 and 2027; 0 the month before, 25 after.
    int year = 2026 + (period - 1) / 12, month = (period - 1) % 12 + 1;
    // Period 0 needs its own case: the formula above would give month (0 - 1) % 12 + 1 = 0. Within
    // the range, period 14 gives 13 / 12 = 1 and 13 % 12 + 1 = 2, February 2027.
    if (period <= 0) year = 2025, month = 12;
    if (period >= 25) year = 2028, month = 2;
    char out[16];
    std::snprintf(out, sizeof out, "%04d%02d%02d", year, month, day);
    return out;
  }

  // Partners P1-P5 on file (P3 with a brought-forward balance of more than
  // two decimals, P5 without a balance record), P9 not on file; random
  // documents and cheques.
  Generated generate(const SideCase& s, unsigned seed, int count) {
    Generated g;
    // A fixed seed gives the same documents on each run. Adding, removing or moving a call to rng
    // changes everything drawn after it.
    std::mt19937 rng(seed);
    DATA4* mas = table(s.mas);
    DATA4* bal = table(s.bal);
    if (mas == nullptr) mas = s.side->mas(db);
    if (bal == nullptr) bal = s.side->bal(db);
    for (int i = 1; i <= 5; ++i) {
      const std::string code = "P" + std::to_string(i);
      // 12345 and 77 are wrong on purpose, as is the 999 in the first cash field below. A run must
      // replace them for the partners it covers, and the range test looks for them untouched in
      // the partners it does not.
      append(mas, {{s.partner, code}, {"BALANCE", "12345"}, {s.masCheques, "77"}});
      double bf = i == 3 ? 100.126 : 10.0 * i;
      if (i != 5) append(bal, {{s.partner, code}, {"BEGBAL", Num(bf)}, {s.firstCash, "999"}});
      if (i == 5) bf = 0;
      // For P3 this turns 100.126 into 100.13 on the receivables side, while payables keeps
      // 100.126. The narrow BEGBAL tolerance in expectFigures tells the two apart.
      if (s.roundBegbal) bf = std::round(bf * 100) / 100;
      g.begbal[code] = bf;
      g.balance[code] = bf;
      g.cheques[code] = 0;
    }
    DATA4* trn = s.side->trn(db);
    const char letters[] = {'1', '3', '4', '5', '9', '0', '7'};
    for (int n = 0; n < count; ++n) {
      // One document in six goes to P9, the partner not on file; the rest are spread over P1 to
      // P5.
      const std::string code = "P" + std::to_string(rng() % 6 == 5 ? 9 : 1 + rng() % 5);
      const char letter = letters[rng() % 7];
      const int period = static_cast<int>(rng() % 27);  // 0 before, 25-26 after
      const bool cancelled = rng() % 8 == 0;
      const char dntyp = rng() % 4 == 0 ? '3' : '1';
      const double net = static_cast<double>(rng() % 100000) / 100, tax = static_cast<double>(rng() % 300) / 100,
                   adv = letter == '9' ? static_cast<double>(rng() % 500) / 100 : 0;
      char number[16];
      std::snprintf(number, sizeof number, "D%05d", n);
      // The document is stored before the test below decides whether it counts, so the excluded
      // kinds are really in the table and the run has to pass over them itself.
      append(trn, {{"RECTYP", std::string(1, letter)}, {"DOCNUM", number}, {"DOCDAT", Date(period, 10)},
                   {s.partner, code}, {"NETAMT", Num(net)}, {"TAX", Num(tax)}, {"ADVAMT", Num(adv)},
                   {"DNTYP", std::string(1, dntyp)}, {"DOCSTAT", cancelled ? "C" : "N"}, {"AMOUNT", Num(net)}});
      if (cancelled || period < 1 || period > 24 || code == "P9") continue;
      int group = 0, sign = 0;
      // Starts as the plain net amount; letters 3 and 9 may replace it below.
      double amount = net;
      switch (letter) {
        case '1':
          // The sign stays 0: a cash document is added to its period field but leaves the
          // partner's balance alone.
          group = s.groupCash;
          break;
        case '3':
          group = s.groupCredit, sign = 1;
          // With net 50.00 and tax 1.50, payables posts 48.50 and receivables 50.00.
          if (s.creditLessTax) amount = std::round((net - tax) * 100) / 100;
          break;
        case '4':
          // With DNTYP 3 the group stays 0, so the document adds to no field and no balance.
          // Letter 5 follows the same rule.
          if (dntyp != '3') group = s.groupUp, sign = 1;
          break;
        case '5':
          if (dntyp != '3') group = s.groupDown, sign = -1;
          break;
        case '9':
          // A payment lowers the balance by net plus ADVAMT: 10.00 with 2.50 takes off 12.50.
          group = s.groupPaying, sign = -1, amount = std::round((net + adv) * 100) / 100;
          break;
        default:
          break;
      }
      // Letters 0 and 7 end here too, having matched no case.
      if (group == 0) continue;
      // A letter 3 document of period 14 lands in field 27 + 14 - 1 = 40.
      g.fields[code][group + period - 1] += amount;
      g.balance[code] += sign * amount;
    }
    DATA4* bank = UseBKTRN(db);
    for (int n = 0; n < 30; ++n) {
      const std::string code = "P" + std::to_string(1 + rng() % 5);
      // About a third of the cheques carry the other side's type. They sit in the same table under
      // the same partner codes and must not be counted.
      const char* type = rng() % 3 == 0 ? (std::string(s.chequeType) == "QP" ? "QR" : "QP") : s.chequeType;
      const char* status = rng() % 2 ? "05" : "10";
      const bool followed = rng() % 4 != 0;
      const double amount = static_cast<double>(rng() % 10000) / 100;
      char number[16];
      std::snprintf(number, sizeof number, "%sC%04d", type, n);
      // CUSCOD holds the partner on both sides here, even for payables, whose own tables use
      // SUPCOD.
      append(bank, {{"BKTRNTYP", type}, {"CHQNUM", number}, {"CUSCOD", code}, {"AMOUNT", Num(amount)},
                    {"CHQSTAT", status}, {"REMAMT", followed ? "0" : "-1"}});
      // To count, a cheque needs the side's type and a status starting with 0, so 05 counts and 10
      // does not. Receivables also leaves out those with REMAMT of -1. Building a std::string
      // makes this compare the text and not the pointers.
      if (type == std::string(s.chequeType) && status[0] == '0' && (followed || !s.followedOnly))
        g.cheques[code] += amount;
    }
    return g;
  }

  // The whole file as it lies on disk, header and deleted records included, so comparing two
  // results is stricter than comparing field values.
  std::string bytes(const char* name) {
    std::ifstream in(data() + "/" + name + ".DBF", std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // The records not marked deleted, as stored: a failed run may leave the
  // records it appended, marked deleted.
  std::string live(const char* name) {
    const std::string all = bytes(name);
    // A DBF header keeps its own length in bytes 8 and 9 and the record length in bytes 10 and 11,
    // low byte first. The casts stop bytes of 128 and above from counting as negative. Bytes 65
    // and 1 give 65 + 256 = 321.
    const size_t header = static_cast<unsigned char>(all[8]) + 256u * static_cast<unsigned char>(all[9]);
    const size_t width = static_cast<unsigned char>(all[10]) + 256u * static_cast<unsigned char>(all[11]);
    std::string out;
    // Each record starts with its deletion mark, which is kept in the result, so the result's
    // length divided by the record width is the number of live records. The bound leaves out an
    // end-of-file byte after the last record.
    for (size_t at = header; at + width <= all.size(); at += width)
      if (all[at] != '*') out += all.substr(at, width);
    return out;
  }

  // The stored figures of partner code, checked against g.
  void expectFigures(const SideCase& s, const Generated& g, const std::string& code) {
    SCOPED_TRACE(code);
    Writer w;
    DATA4* bal = w.open(data() + "/" + s.bal + ".DBF");
    DATA4* mas = w.open(data() + "/" + s.mas + ".DBF");
    d4tagSelect(bal, d4tag(bal, (std::string(s.bal) + "1").c_str()));
    d4tagSelect(mas, d4tag(mas, (std::string(s.mas) + "1").c_str()));
    // A failed ASSERT leaves just this helper, not the calling test. The seek must also succeed
    // for P5, which started without a balance record, so the run has to have made one.
    ASSERT_EQ(d4seek(bal, PadText(code, 10).c_str()), 0);
    ASSERT_EQ(d4seek(mas, PadText(code, 10).c_str()), 0);
    const auto found = g.fields.find(code);
    // Fields 3 to 122 are the five groups in full, so an amount posted to a wrong period or group
    // shows up as two failures: one field too high and another too low.
    for (int j = 3; j <= 122; ++j) {
      double want = 0;
      if (found != g.fields.end() && found->second.count(j) != 0) want = found->second.at(j);
      EXPECT_NEAR(f4double(d4fieldJ(bal, j)), want, 0.005) << "field " << j;
    }
    EXPECT_NEAR(f4double(d4field(bal, "BEGBAL")), g.begbal.at(code), 0.0005);
    EXPECT_NEAR(f4double(d4field(mas, "BALANCE")), g.balance.at(code), 0.005);
    EXPECT_NEAR(f4double(d4field(mas, s.masCheques)), g.cheques.at(code), 0.005);
  }
};

TEST_F(PartyRecalcTest, EveryPeriodFieldIsTheSumOfItsDocumentsAndASecondRunChangesNothing) {
  for (const SideCase& s : kSides) {
    for (unsigned seed : {1u, 7u, 42u}) {
      SCOPED_TRACE(std::string(s.name) + " seed " + std::to_string(seed));
      TearDown();
      SetUp();
      const Generated g = generate(s, seed, 300);
      // An empty lower bound and ten bytes of F9, the width of a partner code, take in all the
      // partners generated here.
      ASSERT_EQ(RecalcPartyBalances(*s.side, &db, kRecalcConversion, "", "\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9",
                                    nullptr),
                0);
      for (int i = 1; i <= 5; ++i) expectFigures(s, g, "P" + std::to_string(i));
      EXPECT_NE(LogText().find(std::to_string(s.side->msgNoPartnerLog) + "\t"), std::string::npos)
          << "a document of a partner not on file";
      bool outside = false;
      // Either number will do, so the same check serves both sides.
      for (int n : messages.numbers()) outside |= n == 4096 || n == 4094;
      EXPECT_TRUE(outside) << "a document after period 24";
      // Taken after the first run, which had wrong figures to correct. The second run starts from
      // correct ones and must leave the three files identical, byte for byte.
      const std::string bal = bytes(s.bal), mas = bytes(s.mas), trn = bytes(s.trn);
      ASSERT_EQ(RecalcPartyBalances(*s.side, &db, kRecalcConversion, "", "\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9",
                                    nullptr),
                0);
      EXPECT_TRUE(bytes(s.bal) == bal) << "the second run";
      EXPECT_TRUE(bytes(s.mas) == mas) << "the second run";
      EXPECT_TRUE(bytes(s.trn) == trn) << "the second run";
    }
  }
}

TEST_F(PartyRecalcTest, ARangeRunEqualsTheFullRunForItsPartnersAndLeavesTheOthers) {
  for (const SideCase& s : kSides) {
    SCOPED_TRACE(s.name);
    TearDown();
    SetUp();
    const Generated g = generate(s, 5, 200);
    // Both ends belong to the range: P2 and P3 are each checked in full below.
    ASSERT_EQ(RecalcPartyBalances(*s.side, &db, kRecalcConversion, "P2", "P3", nullptr), 0);
    expectFigures(s, g, "P2");
    expectFigures(s, g, "P3");
    Writer w;
    DATA4* mas = w.open(data() + "/" + s.mas + ".DBF");
    d4tagSelect(mas, d4tag(mas, (std::string(s.mas) + "1").c_str()));
    for (const char* other : {"P1", "P4", "P5"}) {
      ASSERT_EQ(d4seek(mas, PadText(other, 10).c_str()), 0);
      EXPECT_EQ(f4double(d4field(mas, "BALANCE")), 12345) << other;
      EXPECT_EQ(f4double(d4field(mas, s.masCheques)), 77) << other;
    }
  }
}

TEST_F(PartyRecalcTest, ARefusedLockOrAFailedWriteChangesNothing) {
  for (const SideCase& s : kSides) {
    SCOPED_TRACE(s.name);
    TearDown();
    SetUp();
    generate(s, 3, 100);
    // Taken before any run, with the wrong starting figures still in place, so a partly applied
    // recalculation cannot go unnoticed.
    const std::string bal = live(s.bal), mas = live(s.mas), trn = live(s.trn);
    {
      // Another program holds the partner file.
      Writer other;
      DATA4* held = other.open(data() + "/" + s.mas + ".DBF");
      ASSERT_EQ(d4lockAll(held), 0);
      // Makes the wait for the lock give up. It is set back afterwards, or it would stay in force
      // for the runs below, which must get as far as writing.
      lockWait.cancel = true;
      EXPECT_EQ(RecalcPartyBalances(*s.side, &db, kRecalcConversion, "", "\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9",
                                    nullptr),
                -1);
      lockWait.cancel = false;
      ASSERT_FALSE(messages.boxes.empty());
      EXPECT_EQ(messages.boxes.back().number, s.side == &kApSide ? 4210 : 4200);
    }
    EXPECT_TRUE(live(s.bal) == bal && live(s.mas) == mas && live(s.trn) == trn) << "after the refused lock";
    for (int nth : {1, 5, 40}) {
      // Static so that the lambda can read it without a capture.
      static int failAt;
      failAt = nth;
      // Fails the chosen write before it changes anything. Write 1 leaves nothing to undo, while 5
      // and 40 come after earlier writes that must be put back. The data must cause at least 40
      // writes for the last case to fail at all.
      SetWriteScopeTestHook([](int write, WriteScopeStage stage) {
        return write == failAt && stage == WriteScopeStage::BeforeChange ? -1 : 0;
      });
      EXPECT_EQ(RecalcPartyBalances(*s.side, &db, kRecalcConversion, "", "\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9",
                                    nullptr),
                -1)
          << "write " << nth;
      // Cleared before the checks, so the hook does not reach later runs or tests.
      SetWriteScopeTestHook(nullptr);
      EXPECT_TRUE(live(s.bal) == bal) << "balances, write " << nth;
      EXPECT_TRUE(live(s.mas) == mas) << "partners, write " << nth;
      EXPECT_TRUE(live(s.trn) == trn) << "documents, write " << nth;
    }
  }
}

TEST_F(PartyRecalcTest, TheYearEndBringsTheClosedYearForwardAndRemovesWhatItFinished) {
  // Periods already rolled: period 1 is January 2026; the balance record
  // still holds the closed year in periods 1-12 and January in period 13.
  ASSERT_NE(UseAPBIL(db), nullptr);
  ASSERT_NE(UsePOPR(db), nullptr);
  ASSERT_NE(UsePOPRIT(db), nullptr);
  append(db.APMAS_data, {{"SUPCOD", "S1"}, {"SUPTYP", "01"}, {"CHQPAY", "50"}});
  append(db.APMAS_data, {{"SUPCOD", "S2"}, {"SUPTYP", "01"}});             // no balance record
  append(db.APMAS_data, {{"SUPCOD", "T1"}, {"SUPTYP", ""}});               // temporary, finished
  append(db.APMAS_data, {{"SUPCOD", "T2"}, {"SUPTYP", "\xF9\xF9"}});       // temporary, still open
  append(db.APBAL_data, {{"SUPCOD", "S1"}, {"BEGBAL", "1000"}, {"RR1", "500"}, {"GR2", "100"}, {"PS3", "300"},
                         {"RR1NY", "200"}, {"HP4", "70"}});
  append(db.APBAL_data, {{"SUPCOD", "X9"}, {"BEGBAL", "5"}});               // no supplier
  // Values in more are applied last, so they add to the common fields or replace them.
  auto doc = [&](const char* type, const char* number, const char* date, const char* supplier, double net,
                 FieldValues more = {}) {
    FieldValues v = {{"RECTYP", type}, {"DOCNUM", number}, {"DOCDAT", date}, {"SUPCOD", supplier},
                     {"NETAMT", Num(net)}, {"AMOUNT", Num(net)}};
    for (const auto& [k, x] : more) v[k] = x;
    append(db.APTRN_data, v);
  };
  doc("3", "RR-OPEN", "20251110", "S1", 500, {{"BILREF", "BL1"}});
  doc("5", "GR-DONE", "20251115", "S1", 100, {{"CMPLDAT", "20251120"}, {"CMPLAPP", "Y"}});
  doc("9", "PV-DONE", "20251201", "S1", 300, {{"CMPLDAT", "20251201"}, {"RCVAMT", "300"}});
  doc("9", "PV-WAIT", "20251202", "S1", 80, {{"RCVAMT", "80"}, {"CHQPAY", "80"}, {"CHQCLR", "0"}});
  doc("1", "HP-CASH", "20251203", "S1", 70);
  doc("3", "RR-NEW", "20260115", "S1", 200);
  doc("3", "RR-T1", "20250110", "T1", 10, {{"CMPLDAT", "20250120"}, {"CMPLAPP", "Y"}});
  doc("3", "RR-T2", "20251010", "T2", 10);
  // Joins a payment and a return that both go, so the item must go as well.
  append(db.APRCPIT_data, {{"RCPNUM", "PV-DONE"}, {"DOCNUM", "GR-DONE"}, {"RECTYP", "5"}, {"PAYAMT", "100"}});
  append(db.APBIL_data, {{"BILNUM", "BL1"}, {"BILDAT", "20251111"}});  // names a live document
  append(db.APBIL_data, {{"BILNUM", "BL2"}, {"BILDAT", "20251111"}});
  append(db.POPR_data, {{"PONUM", "PO1"}, {"PODAT", "20251001"}, {"CMPDAT", "20251020"}});
  append(db.POPR_data, {{"PONUM", "PO2"}, {"PODAT", "20251001"}});
  append(db.POPRIT_data, {{"PONUM", "PO1"}, {"SEQNUM", "001"}});
  append(db.POPRIT_data, {{"PONUM", "PO2"}, {"SEQNUM", "001"}});

  ASSERT_EQ(CloseApYear(&db, nullptr), 0);
  // 1000 brought forward + 500 in RR1 - 100 in GR2 - 300 in PS3 = 1100. The 70 of cash in HP4 does
  // not count. Neither does PV-WAIT's 80, which stands in no period field: the sum comes from the
  // balance record, not from the documents.
  EXPECT_EQ(number("APBAL", "APBAL1", "S1", "BEGBAL"), 1100);
  EXPECT_EQ(number("APBAL", "APBAL1", "S1", "RR1"), 200) << "January posted again from its document";
  EXPECT_EQ(number("APBAL", "APBAL1", "S1", "RR1NY"), 0);
  EXPECT_EQ(number("APBAL", "APBAL1", "S1", "HP4"), 0);
  // The 1100 brought forward plus January's 200 from RR-NEW. CHQPAY falls from 50 to 0 because no
  // cheque is on file.
  EXPECT_EQ(number("APMAS", "APMAS1", "S1", "BALANCE"), 1300);
  EXPECT_EQ(number("APMAS", "APMAS1", "S1", "CHQPAY"), 0);
  EXPECT_EQ(number("APBAL", "APBAL1", "S2", "BEGBAL"), 0) << "a balance record made";
  EXPECT_NE(LogText().find("4095\t"), std::string::npos) << LogText();
  // NaN is how a record that cannot be found shows here.
  EXPECT_TRUE(std::isnan(number("APBAL", "APBAL1", "X9", "BEGBAL"))) << "the balance record of no supplier";
  EXPECT_EQ(text("APMAS", "APMAS1", "T1", "SUPCOD"), "<none>");
  EXPECT_NE(text("APMAS", "APMAS1", "T2", "SUPCOD"), "<none>");

  Writer w;
  DATA4* trn = w.open(data() + "/APTRN.DBF");
  d4tagSelect(trn, d4tag(trn, "APTRN1"));
  // A null pointer means the document must be gone; otherwise the text is the expected NXTSEQ. The
  // unfinished RR-OPEN and RR-T2 of the closed year stay and get -1, while PV-WAIT and the new
  // year's RR-NEW stay with it blank.
  const std::map<std::string, const char*> expected = {
      {"RR-OPEN", " -1"}, {"GR-DONE", nullptr}, {"PV-DONE", nullptr}, {"PV-WAIT", ""},
      {"HP-CASH", nullptr}, {"RR-NEW", ""},    {"RR-T1", nullptr},   {"RR-T2", " -1"}};
  for (const auto& [number, next] : expected) {
    const bool there = d4seek(trn, PadText(number, 12).c_str()) == 0;
    EXPECT_EQ(there, next != nullptr) << number;
    if (there && next != nullptr) {
      EXPECT_EQ(std::string(f4str(d4field(trn, "NXTSEQ"))), PadText(next, 3)) << number;
    }
  }
  EXPECT_EQ(live("APRCPIT").size(), 0u) << "the item of the deleted return and payment";
  DATA4* bills = w.open(data() + "/APBIL.DBF");
  d4tagSelect(bills, d4tag(bills, "APBIL1"));
  EXPECT_EQ(d4seek(bills, PadText("BL1", 12).c_str()), 0);
  EXPECT_NE(d4seek(bills, PadText("BL2", 12).c_str()), 0);
  DATA4* orders = w.open(data() + "/POPR.DBF");
  d4tagSelect(orders, d4tag(orders, "POPR1"));
  EXPECT_NE(d4seek(orders, PadText("PO1", 12).c_str()), 0);
  EXPECT_EQ(d4seek(orders, PadText("PO2", 12).c_str()), 0);
  DATA4* lines = w.open(data() + "/POPRIT.DBF");
  d4tagSelect(lines, d4tag(lines, "POPRIT1"));
  EXPECT_NE(d4seek(lines, PadText("PO1", 12).c_str()), 0);
  EXPECT_EQ(d4seek(lines, PadText("PO2", 12).c_str()), 0);
}

TEST_F(PartyRecalcTest, PaymentLinksGoOnlyWhenEverythingTheyJoinIsGone) {
  ASSERT_NE(UseAPRCPCQ(db), nullptr);
  ASSERT_NE(UseGLPTT(db), nullptr);
  append(db.APTRN_data, {{"RECTYP", "9"}, {"DOCNUM", "PV2"}, {"SUPCOD", "S1"}});
  append(db.GLPTT_data, {{"DOCNUM", "PC1"}});
  append(db.BKTRN_data, {{"BKTRNTYP", "QP"}, {"CHQNUM", "QP2"}});
  append(db.APRCPIT_data, {{"RCPNUM", "PV1"}, {"DOCNUM", "RR1"}});  // both gone
  append(db.APRCPIT_data, {{"RCPNUM", "PV2"}, {"DOCNUM", "RR1"}});  // its payment is there
  append(db.APRCPCQ_data, {{"RCPNUM", "PV1"}, {"CHQNUM", "QP1"}});  // all gone
  append(db.APRCPCQ_data, {{"RCPNUM", "PC1"}, {"CHQNUM", "QP1"}});  // a petty-cash voucher's
  append(db.APRCPCQ_data, {{"RCPNUM", "PV1"}, {"CHQNUM", "QP2"}});  // its cheque is there
  ASSERT_EQ(PurgeApPaymentLinks(&db, nullptr), 0);
  // 56 and 40 are the record widths of the two tables, deletion mark included, so the quotients
  // count live records. A change to either layout needs new numbers here.
  EXPECT_EQ(live("APRCPIT").size() / 56, 1u);
  EXPECT_EQ(live("APRCPCQ").size() / 40, 2u);
  EXPECT_NE(live("APRCPIT").find("PV2"), std::string::npos);
  // RCPNUM is 12 wide, hence the nine spaces after PV1 before the cheque number starts.
  EXPECT_EQ(live("APRCPCQ").find("PV1         QP1"), std::string::npos);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The save routines' own posting of one document, as a document form
// posts it: the partner held, the balance moved through one save.
struct Poster {
  // Lock and update return 1 on success, unlike the recalculation, which returns 0.
  int (*lock)(CQVData*);
  int (*unlock)(CQVData*);
  int (*update)(CQVData*, int, int, double, const char*, const char*);
};
const Poster kPosters[] = {{&LockSupplierBalance, &UnlockSupplierBalance, &UpdateApBalance},
                           {&LockArCustomer, &UnlockArCustomer, &UpdateArBalance}};

// The test's own copy of a stored document. It has to match what was last posted, because taking a
// posting back works out the amount from it again.
struct Doc {
  std::string number, partner, date;
  char letter, dntyp;
  double net, tax, adv;
  bool live;
};

// A random sequence of saves, changes and cancellations, each posted by the
// partner balance routine as the saves post it: the recalculation then
// rebuilds exactly the figures the saves left.
TEST_F(PartyRecalcTest, ARandomSequenceOfSavesChangesAndCancellationsIsWhatTheRecalculationRebuilds) {
  for (size_t side = 0; side < 2; ++side) {
    const SideCase& s = kSides[side];
    const Poster& post = kPosters[side];
    for (unsigned seed : {11u, 23u, 99u}) {
      SCOPED_TRACE(std::string(s.name) + " seed " + std::to_string(seed));
      TearDown();
      SetUp();
      std::mt19937 rng(seed);
      DATA4* mas = s.side->mas(db);
      DATA4* bal = s.side->bal(db);
      DATA4* trn = s.side->trn(db);
      for (int i = 1; i <= 4; ++i) {
        const std::string code = "P" + std::to_string(i);
        // BALANCE and BEGBAL start equal, since the saves only move the balance from where it
        // stands while the recalculation builds it up from BEGBAL. Multiples of 25.5 have no third
        // decimal, so rounding on the receivables side changes nothing.
        append(mas, {{s.partner, code}, {"BALANCE", Num(25.5 * i)}});
        append(bal, {{s.partner, code}, {"BEGBAL", Num(25.5 * i)}});
      }
      // The group, sign and amount a document posts (group 0: none).
      auto posting = [&](const Doc& d, int* group, int* sign, double* amount) {
        *group = 0, *sign = 0, *amount = d.net;
        switch (d.letter) {
          case '1': *group = s.groupCash; break;
          case '3':
            *group = s.groupCredit, *sign = 1;
            if (s.creditLessTax) *amount = std::round((d.net - d.tax) * 100) / 100;
            break;
          case '4':
            if (d.dntyp != '3') *group = s.groupUp, *sign = 1;
            break;
          case '5':
            if (d.dntyp != '3') *group = s.groupDown, *sign = -1;
            break;
          case '9': *group = s.groupPaying, *sign = -1, *amount = std::round((d.net + d.adv) * 100) / 100; break;
          default: break;
        }
      };
      // direction +1 posts the document, -1 takes it back.
      auto apply = [&](const Doc& d, int direction) {
        int group, sign;
        double amount;
        posting(d, &group, &sign, &amount);
        if (group == 0) return;
        // The lock is given no partner code, so the partner's record must be the current one
        // before it is called.
        d4tagSelect(mas, d4tag(mas, (std::string(s.mas) + "1").c_str()));
        ASSERT_EQ(d4seek(mas, PadText(d.partner, 10).c_str()), 0);
        ASSERT_EQ(post.lock(&db), 1);
        WriteScope save;
        // Taking back keeps group and sign and negates the amount: a letter 3 document of 100
        // posts -100 with sign 1, which lowers both its period field and the balance.
        ASSERT_EQ(post.update(&db, group, sign, direction * amount, d.date.c_str(), d.number.c_str()), 1);
        // Committed while the partner is still locked; the lock is given up after that.
        ASSERT_EQ(save.Commit(), 0);
        post.unlock(&db);
      };
      // Record number 0 appends a new document; any other number rewrites that record in place.
      auto store = [&](const Doc& d, long rec) {
        if (rec == 0) {
          d4blank(trn);
        } else {
          ASSERT_EQ(d4go(trn, rec), 0);
        }
        f4assign(d4field(trn, "RECTYP"), std::string(1, d.letter).c_str());
        f4assign(d4field(trn, "DOCNUM"), d.number.c_str());
        f4assign(d4field(trn, "DOCDAT"), d.date.c_str());
        f4assign(d4field(trn, s.partner), d.partner.c_str());
        f4assignDouble(d4field(trn, "NETAMT"), d.net);
        f4assignDouble(d4field(trn, "AMOUNT"), d.net);
        f4assignDouble(d4field(trn, "TAX"), d.tax);
        f4assignDouble(d4field(trn, "ADVAMT"), d.adv);
        f4assign(d4field(trn, "DNTYP"), std::string(1, d.dntyp).c_str());
        f4assign(d4field(trn, "DOCSTAT"), d.live ? "N" : "C");
        ASSERT_EQ(rec == 0 ? d4append(trn) : d4write(trn, rec, 0), 0);
      };
      std::vector<Doc> docs;
      std::vector<long> records;
      const char letters[] = {'1', '3', '4', '5', '9', '0', '7'};
      for (int step = 0; step < 150; ++step) {
        // Three draws in five add a document, 3 cancels one and 4 changes its amount. With no
        // documents yet, adding is the one possible step.
        const int op = docs.empty() ? 0 : static_cast<int>(rng() % 5);
        if (op <= 2) {
          Doc d;
          char number[16];
          std::snprintf(number, sizeof number, "D%05zu", docs.size());
          d.number = number;
          d.partner = "P" + std::to_string(1 + rng() % 4);
          d.date = Date(static_cast<int>(rng() % 25), 1 + static_cast<int>(rng() % 28));  // 0: before period 1
          d.letter = letters[rng() % 7];
          d.dntyp = rng() % 4 == 0 ? '3' : '1';
          d.net = static_cast<double>(rng() % 100000) / 100;
          d.tax = static_cast<double>(rng() % 300) / 100;
          d.adv = d.letter == '9' ? static_cast<double>(rng() % 500) / 100 : 0;
          d.live = true;
          store(d, 0);
          // Keeps records[k] as the record number of docs[k], which later changes and
          // cancellations rely on.
          records.push_back(d4recNo(trn));
          docs.push_back(d);
          apply(d, 1);
        } else {
          const size_t k = rng() % docs.size();
          Doc& d = docs[k];
          // A cancelled document has already been taken back; doing it again would subtract its
          // amount twice.
          if (!d.live) continue;
          // Must come before d.net changes below, or the new amount would be taken back in place
          // of the one posted.
          apply(d, -1);
          if (op == 3) {
            d.live = false;  // cancelled
          } else {
            d.net = static_cast<double>(rng() % 100000) / 100;  // changed
            apply(d, 1);
          }
          store(d, records[k]);
        }
        // An ASSERT inside apply or store returns from that lambda alone, so the test has to stop
        // itself here.
        if (HasFatalFailure()) return;
      }
      // From here on mas, bal and trn must not be used; the figures are read through separate
      // handles.
      CloseAllTables(&db);
      // What the saves left, field by field.
      auto figures = [&] {
        std::map<std::string, double> out;
        Writer w;
        DATA4* b = w.open(data() + "/" + s.bal + ".DBF");
        DATA4* m = w.open(data() + "/" + s.mas + ".DBF");
        // Keys are the stored partner code followed by the field name, so records may come in a
        // different order after the run without upsetting the comparison.
        for (int rc = d4top(b); rc == 0 && !d4eof(b); rc = d4skip(b, 1))
          for (int j = 2; j <= 122; ++j)
            out[std::string(f4str(d4fieldJ(b, 1))) + f4name(d4fieldJ(b, j))] = f4double(d4fieldJ(b, j));
        for (int rc = d4top(m); rc == 0 && !d4eof(m); rc = d4skip(m, 1))
          out[std::string(f4str(d4fieldJ(m, 1))) + "BALANCE"] = f4double(d4field(m, "BALANCE"));
        return out;
      };
      const auto saved = figures();
      ASSERT_EQ(RecalcPartyBalances(*s.side, &db, kRecalcConversion, "", "\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9",
                                    nullptr),
                0);
      const auto rebuilt = figures();
      // Equal sizes show that the run neither added nor dropped a record.
      ASSERT_EQ(rebuilt.size(), saved.size());
      for (const auto& [name, value] : saved) EXPECT_NEAR(rebuilt.at(name), value, 0.005) << name;
    }
  }
}

}  // namespace
}  // namespace qvtest
