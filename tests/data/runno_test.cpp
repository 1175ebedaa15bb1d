// Running numbers and document numbers.
#include "data/runno.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "data/company_fixture.h"
#include "data/writescope.h"
#include "support/processes.h"
#include "qvtable_artrn.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isinfo.h"
#include "qvtable_isrun.h"

namespace {

using qvtest::CompanyFixture;
using qvtest::FieldValues;

// Checks how document numbers are drawn from the ISRUN counters, brought into standard form,
// validated and tied to posting settings. The fixture lays down ten ISRUN records in a fixed order
// and the tests rely on their record numbers, so a new record belongs at the end. A series is
// first made current with SeekRunningNumber; NextRunningNumber then locks that record, reads its
// counter afresh, issues it and writes the next one. Two tests do this from several forked
// processes at once and compare the children's logs with the tables.
class RunNumberTest : public CompanyFixture {
 public:
  void SetUp() override {
    CompanyFixture::SetUp();
    writeCompany();
    // Records 1 and 2: the supplier and customer code counters.
    appendRun({{"PREFIX", "SU"}, {"DOCNUM", "0000005"}});
    appendRun({{"PREFIX", "CU"}, {"DOCNUM", "0000010"}});
    // Record 3: the next number to go out is 0000041. Its journal type 03 matches the GL record
    // with DOCCOD 03 below, whose prefix SV lets the type post.
    appendRun({{"DOCTYP", "IV"}, {"PREFIX", "IV"}, {"DOCNUM", "0000041"}, {"JNLTYP", "03"}, {"POSDES", "Thai IV"},
               {"POSDES2", "Credit sales"}, {"DEPCOD", "D1"}});
    appendRun({{"DOCTYP", "PO"}, {"PREFIX", "PO"}, {"DOCNUM", "0000001"}, {"POSDES", "Thai PO"}, {"VAT_INITEM", "Y"}});
    appendRun({{"DOCTYP", "QP"}, {"PREFIX", "QP"}, {"DOCNUM", "0000001"}, {"JNLTYP", "09"}, {"POSDES", "Thai QP"}});
    // Journal type 05 leads to the GL record with the blank prefix at the end of this list, the
    // pair that brings message 2810 when the settings are loaded.
    appendRun({{"DOCTYP", "HS"}, {"PREFIX", "HS"}, {"DOCNUM", "0000001"}, {"JNLTYP", "05"}, {"VAT_INITEM", "N"}});
    // Record 7 shares the prefix QP with record 5 and is reached only by passing ZP as the third
    // argument of SeekRunningNumber.
    appendRun({{"DOCTYP", "ZP"}, {"PREFIX", "QP"}, {"SHORTNAM", "01"}});
    appendRun({{"DOCTYP", "GL"}, {"DOCCOD", "03"}, {"PREFIX", "SV"}});
    appendRun({{"DOCTYP", "GL"}, {"DOCCOD", "01"}, {"PREFIX", "PV"}});
    appendRun({{"DOCTYP", "GL"}, {"DOCCOD", "05"}, {"PREFIX", "  "}});
  }
  void appendRun(const FieldValues& values) { appendRecord(data() + "/ISRUN.DBF", values); }
  std::string counterOf(long rec) { return readField(data() + "/ISRUN.DBF", "DOCNUM", rec); }
};

TEST_F(RunNumberTest, SeeksByTypeModuleAndBook) {
  ASSERT_EQ(SeekRunningNumber(&db, "IV", nullptr), 0);
  EXPECT_EQ(d4recNo(db.ISRUN_data), 3);
  ASSERT_EQ(SeekRunningNumber(&db, "QP", "ZP"), 0);
  EXPECT_EQ(d4recNo(db.ISRUN_data), 7);
  EXPECT_EQ(std::string(f4str(GetFldISRUN(db)->shortnam)).substr(0, 2), "01");

  // A failed seek must leave blank fields, or the prefix of the series found before could be taken
  // for the new one.
  EXPECT_EQ(SeekRunningNumber(&db, "XX", nullptr), -1);
  EXPECT_TRUE(IsBlankField(GetFldISRUN(db)->prefix));
  EXPECT_EQ(SeekRunningNumber(&db, "IV", "ZP"), -1);

  // The results run the other way here: 1 is found and 0 is not found, while SeekRunningNumber
  // gives 0 and -1.
  EXPECT_EQ(SeekBookRunningNumber(&db, "GL", "01"), 1);
  EXPECT_EQ(std::string(f4str(GetFldISRUN(db)->prefix)), "PV");
  EXPECT_EQ(SeekBookRunningNumber(&db, "GL", "07"), 0);
  EXPECT_TRUE(IsBlankField(GetFldISRUN(db)->prefix));
}

TEST_F(RunNumberTest, IssuesTheCounterAndCountsOn) {
  // Each row holds the counter on file, the number issued, the counter left behind and the
  // messages shown. A number is prefix, counter and three blanks: 2 + 7 + 3 = 12 characters.
  // 9999999 is still issued, then the count restarts at 0000001 with message 35. A blank counter
  // gives a number with blank digits and also moves on to 0000001, but silently.
  struct Case {
    const char* counter;
    const char* number;
    const char* next;
    std::vector<int> shown;
  } cases[] = {
      {"0000041", "IV0000041   ", "0000042", {}},
      {"9999998", "IV9999998   ", "9999999", {}},
      {"9999999", "IV9999999   ", "0000001", {35}},
      {"       ", "IV          ", "0000001", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    messages.boxes.clear();
    // The seek comes before the outside write, so db holds an outdated copy of the counter; only a
    // fresh read during the draw can give the expected number.
    ASSERT_EQ(SeekRunningNumber(&db, "IV", nullptr), 0);
    DATA4* run = db.ISRUN_data;
    // Another user's counter is what counts: written behind our back.
    {
      Writer w;
      DATA4* other = w.open(data() + "/ISRUN.DBF");
      ASSERT_EQ(d4go(other, 3), 0);
      f4assign(d4field(other, "DOCNUM"), c.counter);
      ASSERT_EQ(d4write(other, 3, 0), 0);
    }
    // Twelve bytes are written and the thirteenth is left alone, so a caller who wants a C string
    // has to zero it beforehand, as the failed-save test does.
    char number[13];
    std::memset(number, 'x', sizeof number);
    ASSERT_EQ(NextRunningNumber(&db, number), 0);
    EXPECT_EQ(std::string(number, 12), c.number);
    EXPECT_EQ(number[12], 'x');  // no zero byte
    EXPECT_EQ(counterOf(3), c.next);
    EXPECT_EQ(messages.numbers(), c.shown);
    EXPECT_EQ(d4lockTest(run, 3), 0);  // unlocked again
  }
}

TEST_F(RunNumberTest, CodeCountersLeaveTheCurrentRecord) {
  // Record 4 is current here while the code counters sit in records 1 and 2, so each draw has to
  // move away and come back with the PO fields intact.
  ASSERT_EQ(SeekRunningNumber(&db, "PO", nullptr), 0);
  char code[13] = {};
  ASSERT_EQ(NextCustomerCode(&db, code), 0);
  EXPECT_STREQ(code, "CU0000010   ");
  EXPECT_EQ(d4recNo(db.ISRUN_data), 4);
  EXPECT_EQ(std::string(f4str(GetFldISRUN(db)->prefix)), "PO");
  ASSERT_EQ(NextSupplierCode(&db, code), 0);
  EXPECT_STREQ(code, "SU0000005   ");
  EXPECT_EQ(counterOf(1), "0000006");
  EXPECT_EQ(counterOf(2), "0000011");
  EXPECT_EQ(d4recNo(db.ISRUN_data), 4);

  // From the end of the table (after a failed seek) the end is restored.
  EXPECT_EQ(SeekRunningNumber(&db, "XX", nullptr), -1);
  ASSERT_EQ(NextCustomerCode(&db, code), 0);
  EXPECT_TRUE(d4eof(db.ISRUN_data));
}

TEST_F(RunNumberTest, ACancelledLockIssuesNothing) {
  ASSERT_EQ(SeekRunningNumber(&db, "IV", nullptr), 0);
  Writer w;
  DATA4* other = w.open(data() + "/ISRUN.DBF");
  ASSERT_EQ(d4lock(other, 3), 0);
  // Stands for a user who gives up waiting. The refusal comes back as r4locked before the counter
  // is touched, so 0000041 is still there to be issued.
  lockWait.cancel = true;
  char number[12] = {};
  EXPECT_EQ(NextRunningNumber(&db, number), r4locked);
  EXPECT_EQ(lockWait.opened, 1);
  d4unlock(other);
  EXPECT_EQ(counterOf(3), "0000041");
  EXPECT_EQ(d4lockTest(db.ISRUN_data, 3), 0);
}

// A save that fails puts its records back but not the number it drew: the
// number stays used (a gap), never handed out again.
TEST_F(RunNumberTest, ANumberDrawnByAFailedSaveStaysUsed) {
  DATA4* info = UseISINFO(db);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(SeekRunningNumber(&db, "IV", nullptr), 0);
  char number[13] = {};
  {
    // The number is drawn with the scope already open, yet only what went through save.Write is
    // put back: THINAM returns to its old text while the counter stays at 0000042.
    WriteScope save(data().c_str());
    ASSERT_EQ(NextRunningNumber(&db, number), 0);
    ASSERT_EQ(d4go(info, 1), 0);
    f4assign(d4field(info, "THINAM"), number);
    ASSERT_EQ(save.Write(info, 1), 0);
    save.Fail();
    EXPECT_EQ(save.Commit(), -1);
  }
  EXPECT_EQ(std::string(number, 12), "IV0000041   ");
  EXPECT_EQ(readField(data() + "/ISINFO.DBF", "THINAM").substr(0, 7), "Thai Co");
  EXPECT_EQ(counterOf(3), "0000042");
  ASSERT_EQ(SeekRunningNumber(&db, "IV", nullptr), 0);
  ASSERT_EQ(NextRunningNumber(&db, number), 0);
  EXPECT_EQ(std::string(number, 12), "IV0000042   ");
}

// Two programs issuing from one series at the same time never issue a
// number twice and lose no count.
TEST_F(RunNumberTest, TwoProcessesShareOneCounter) {
  constexpr int kEach = 1000;
  // The parent closes its own tables before the fork so that the children inherit no open table
  // files from it.
  CloseFormDatabase(db);
  CloseAllTables(&qv);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  // Files opened after the fork: locks of their own.
  std::vector<pid_t> children = qvtest::ForkWaiting(go, 2, [this](int child) {
    CQVData mine;
    if (InitFormDatabase(mine, nullptr) != 0) return 3;
    std::ofstream out(dir.file("numbers" + std::to_string(child)));
    for (int i = 0; i < kEach; ++i) {
      if (SeekRunningNumber(&mine, "IV", nullptr) != 0) return 4;
      char number[12];
      if (NextRunningNumber(&mine, number) != 0) return 5;
      out << std::string(number, 12) << "\n";
    }
    // Closed before the state is tested, so a write that fails only at the final flush also ends
    // in code 6 instead of a short log.
    out.close();
    CloseFormDatabase(mine);
    return out ? 0 : 6;
  });
  qvtest::ReleaseAndWait(go, children);
  // A fatal assertion inside a helper ends only the helper, so the test has to look for it and
  // stop here.
  if (HasFatalFailure()) return;
  ASSERT_EQ(InitFormDatabase(db, this), 0);

  std::set<std::string> issued;
  const std::regex format("IV[0-9]{7}   ");
  for (int child = 0; child < 2; ++child) {
    std::ifstream in(dir.file("numbers" + std::to_string(child)));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
      EXPECT_TRUE(std::regex_match(line, format)) << line;
      issued.insert(line);
      ++count;
    }
    EXPECT_EQ(count, kEach);
  }
  // The set drops repeats, so 2 x 1000 entries mean 2000 different numbers. From 41 to 2040 there
  // are exactly 2000, which leaves no gap either, and the counter ends one further at 2041.
  EXPECT_EQ(issued.size(), 2u * kEach);
  EXPECT_EQ(*issued.begin(), "IV0000041   ");
  EXPECT_EQ(*issued.rbegin(), "IV0002040   ");
  EXPECT_EQ(counterOf(3), "0002041");
}

// Four programs number and save vouchers (a header, two lines, the header
// rewritten) at the same time, through the data layer's running numbers and
// write scopes; every seventh save fails and is put back. Every number is
// issued once (a failed save leaves a gap), every voucher saved is whole,
// none put back is left, and every tag equals a rebuild.
TEST_F(RunNumberTest, FourProcessesNumberAndSaveVouchersAtOnce) {
  constexpr int kChildren = 4;
  constexpr int kEach = 5000;
  CloseFormDatabase(db);
  CloseAllTables(&qv);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children = qvtest::ForkWaiting(go, kChildren, [this](int child) {
    CQVData mine;
    if (InitFormDatabase(mine, nullptr) != 0) return 3;
    DATA4* hdr = UseGLJNL(mine);
    DATA4* line = UseGLJNLIT(mine);
    if (hdr == nullptr || line == nullptr) return 4;
    std::ofstream out(dir.file("vouchers" + std::to_string(child)));
    for (int i = 0; i < kEach; ++i) {
      if (SeekRunningNumber(&mine, "IV", nullptr) != 0) return 5;
      char number[13] = {};
      if (NextRunningNumber(&mine, number) != 0) return 6;
      // Rounds 6, 13, 20 and so on fail: 714 of each child's 5000, which leaves 4286 vouchers
      // saved per child.
      const bool fails = i % 7 == 6;
      WriteScope save(data().c_str());
      d4blank(hdr);
      f4assign(d4field(hdr, "VOUCHER"), number);
      f4assign(d4field(hdr, "JNLTYP"), "03");
      f4assign(d4field(hdr, "VOUDAT"), "20240115");
      f4assign(d4field(hdr, "SOURCE"), std::to_string(child).c_str());
      f4assign(d4field(hdr, "TRNSTAT"), "U");
      if (save.Append(hdr) != 0) return 7;
      // Kept for the second write of the header, which turns TRNSTAT from U to P once both lines
      // are in. A live header still at U would therefore be a half-finished save.
      const long rec = d4recNo(hdr);
      for (const char* side : {"D", "C"}) {
        d4blank(line);
        f4assign(d4field(line, "VOUCHER"), number);
        f4assign(d4field(line, "VOUDAT"), "20240115");
        f4assign(d4field(line, "ACCNUM"), *side == 'D' ? "1100" : "4100");
        f4assign(d4field(line, "SIDE"), side);
        f4assignDouble(d4field(line, "AMOUNT"), 100 + i);
        if (save.Append(line) != 0) return 8;
      }
      f4assign(d4field(hdr, "TRNSTAT"), "P");
      if (save.Write(hdr, rec) != 0) return 9;
      if (fails) save.Fail();
      if (save.Commit() != (fails ? -1 : 0)) return 10;
      out << std::string(number, 12) << (fails ? " failed" : " saved") << "\n";
    }
    out.close();
    CloseFormDatabase(mine);
    return out ? 0 : 11;
  });
  qvtest::ReleaseAndWait(go, children);
  if (HasFatalFailure()) return;

  std::map<std::string, bool> issued;  // number: saved
  for (int child = 0; child < kChildren; ++child) {
    std::ifstream in(dir.file("vouchers" + std::to_string(child)));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
      ASSERT_EQ(line.size() > 12, true) << line;
      // A logged line is the 12-character number, a blank and the outcome, so the word starts at
      // position 13. emplace refuses a number already present, whichever child logged it, and so
      // shows a double issue.
      EXPECT_TRUE(issued.emplace(line.substr(0, 12), line.substr(13) == "saved").second) << line;
      ++count;
    }
    EXPECT_EQ(count, kEach);
  }
  // Failed saves are counted too: 4 x 5000 = 20000 numbers running from 41 to 20040, with the
  // counter left at 20041.
  ASSERT_EQ(issued.size(), static_cast<size_t>(kChildren * kEach));
  EXPECT_EQ(issued.begin()->first, "IV0000041   ");
  EXPECT_EQ(issued.rbegin()->first, "IV0020040   ");
  EXPECT_EQ(counterOf(3), "0020041");

  Writer w;
  // Set before the tables are opened, since the mode applies at opening and the rebuild below
  // should have each table to itself.
  w.cb.accessMode = OPEN4DENY_RW;
  for (const char* table : {"GLJNL", "GLJNLIT"}) {
    SCOPED_TRACE(table);
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    ASSERT_NE(d, nullptr);
    // The walk below needs tags, so the index is opened by name when opening the table did not
    // bring it along.
    if (d4tagNext(d, nullptr) == nullptr) {
      ASSERT_NE(i4open(d, (data() + "/" + table).c_str()), nullptr);
    }
    // Live records: each saved voucher's header once and both its lines.
    std::map<std::string, int> live;
    for (long r = 1; r <= d4recCount(d); ++r) {
      ASSERT_EQ(d4go(d, r), 0);
      // d4recCount includes records marked deleted and d4go reaches them, so they must be passed
      // over here.
      if (d4deleted(d)) continue;
      const std::string voucher = f4str(d4field(d, "VOUCHER"));
      ++live[voucher];
      if (std::string(table) == "GLJNL") {
        EXPECT_EQ(std::string(f4str(d4field(d, "TRNSTAT"))), "P") << voucher;
      }
    }
    const int perVoucher = std::string(table) == "GLJNL" ? 1 : 2;
    size_t saved = 0;
    for (const auto& [number, ok] : issued) {
      // Looked up with find because the map's [] would add an entry for every failed number and
      // spoil the size check below, which rules out vouchers that no child logged.
      auto found = live.find(number);
      EXPECT_EQ(found != live.end() ? found->second : 0, ok ? perVoucher : 0) << number;
      saved += ok ? 1 : 0;
    }
    EXPECT_EQ(live.size(), saved);
    // Gives one list of record numbers per tag, in key order. Run before and after the rebuild, it
    // shows any key that the concurrent saves lost, doubled or misplaced.
    auto walk = [&] {
      std::vector<std::vector<long>> all;
      for (TAG4* tag = d4tagNext(d, nullptr); tag != nullptr; tag = d4tagNext(d, tag)) {
        d4tagSelect(d, tag);
        std::vector<long> order;
        for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) order.push_back(d4recNo(d));
        all.push_back(order);
      }
      return all;
    };
    const auto written = walk();
    EXPECT_EQ(written.front().size(), saved * static_cast<size_t>(perVoucher));
    ASSERT_EQ(d4reindex(d), 0);
    EXPECT_EQ(written, walk());
    d4close(d);
  }
  ASSERT_EQ(InitFormDatabase(db, this), 0);
}

TEST(DocNumberTest, Normalizes) {
  // The counter is read from the seven places after the prefix. In "IV  42   XYZ" the blanks
  // around 42 go and the XYZ in the last three places stays; in "IV 12 3" reading stops at the
  // blank after 12, so the 3 is lost. A letter or hyphen among the digits leaves the text as
  // typed.
  struct Case {
    const char* typed;
    const char* result;
  } cases[] = {
      {"IV123", "IV0000123   "},
      {"IVA12", "IVA12"},
      {"IV1234567", "IV1234567"},
      {"IV1234567ABC", "IV1234567ABC"},
      {"IV  42   XYZ", "IV0000042XYZ"},
      {"IV 12 3", "IV0000012   "},
      {"IV\xa0\xa0" "12", "IV0000000   "},
      {"IV", "IV0000000   "},
      {"IV12-", "IV12-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    char number[13] = {};
    std::snprintf(number, sizeof number, "%s", c.typed);
    NormalizeDocNumber(number);
    EXPECT_STREQ(number, c.result);
  }
}

TEST_F(RunNumberTest, ValidatesTypedNumbers) {
  DATA4* docs = UseARTRN(db);
  ASSERT_NE(docs, nullptr);
  appendRecord(data() + "/ARTRN.DBF", {{"DOCNUM", "IV0000123"}});
  appendRecord(data() + "/ARTRN.DBF", {{"DOCNUM", "IV0000124"}});
  // Record 1 plays the document being edited in the mode 2 rows: IV123 is its own number and
  // passes, while IV124 belongs to record 2 and is refused.
  ASSERT_EQ(d4go(docs, 1), 0);
  // The argument is a tag name and a flag. An empty number becomes IV**NEW** only with flag 1 and
  // mode 1; otherwise message 2642 refuses it. A typed **NEW** passes even with flag 0 and takes
  // the prefix from the last argument, so XX turns into IV. An unknown tag such as ARTRN99 refuses
  // the number with message 1.
  struct Case {
    const char* typed;
    const char* argument;
    int mode;
    int result;
    const char* after;
    std::vector<int> shown;
  } cases[] = {
      {"", "ARTRN1, 1", 1, 1, "IV**NEW**   ", {}},
      {"IV          ", "ARTRN1,1", 1, 1, "IV**NEW**   ", {}},
      {"", "ARTRN1, 0", 1, 0, "IV", {2642}},
      {"", "ARTRN1, 1", 2, 0, "IV", {2642}},
      {"XX**NEW**   ", "ARTRN1, 0", 2, 1, "IV**NEW**   ", {}},
      {"IV125", "ARTRN1, 1", 1, 1, "IV0000125   ", {}},
      {"iv124", "ARTRN1, 1", 1, 0, "IV0000124   ", {1029}},
      {"IV123", "ARTRN1, 1", 1, 0, "IV0000123   ", {1029}},
      {"IV123", "ARTRN1, 1", 2, 1, "IV0000123   ", {}},  // the record being edited
      {"IV124", "ARTRN1, 1", 2, 0, "IV0000124   ", {1029}},
      {"IV125", "ARTRN99, 1", 1, 0, "IV0000125   ", {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + c.argument);
    messages.boxes.clear();
    char number[13] = {};
    std::snprintf(number, sizeof number, "%s", c.typed);
    EXPECT_EQ(ValidateDocNumber(number, DocNumberField{c.argument, c.mode, docs}, "IV"), c.result);
    EXPECT_STREQ(number, c.after);
    EXPECT_EQ(messages.numbers(), c.shown);
  }
  EXPECT_EQ(d4recNo(docs), 1);  // the check moves no record
  // The unknown tag in the last row must not leave an engine error pending.
  EXPECT_EQ(error4code(&db.cb4), 0);
}

// Whether the user may post through the series' book comes from the rights
// the shell reads for him (the shell's tests log users in for it); with no
// rights reader installed every user may.
TEST_F(RunNumberTest, LoadsTheSettingsOfADocumentType) {
  SetModuleRightsReader(nullptr);
  RunningNumberSettings s{};
  // Neither 0 nor 1, so it shows whether the flag was written at all: IV turns it into 1, PO
  // further down leaves the 7.
  s.postsToLedger = 7;
  LoadRunningNumberSettings("IV", &db, &s);
  EXPECT_STREQ(s.docType, "IV");
  EXPECT_STREQ(s.prefix, "IV");
  // The description keeps a width of 50: 7 characters and 43 blanks here, 12 and 38 for the
  // English text below.
  EXPECT_EQ(std::string(s.description), "Thai IV" + std::string(43, ' '));
  EXPECT_STREQ(s.department, "D1  ");
  EXPECT_EQ(s.postsToLedger, 1);
  EXPECT_EQ(s.lineVatFromItem, 0);
  EXPECT_TRUE(messages.boxes.empty());

  // Types that post nothing keep the flag as it was; 'Y' takes line VAT.
  RunningNumberSettings po{};
  po.postsToLedger = 7;
  LoadRunningNumberSettings("PO", &db, &po);
  EXPECT_EQ(po.postsToLedger, 7);
  EXPECT_EQ(po.lineVatFromItem, 1);
  EXPECT_STREQ(po.prefix, "PO");

  // QP posts through the company's seventh book ("01"): PV.
  RunningNumberSettings qp{};
  LoadRunningNumberSettings("QP", &db, &qp);
  EXPECT_EQ(qp.postsToLedger, 1);
  EXPECT_STREQ(qp.docType, "QP");

  // A book without prefix: message 2810 and no posting; 'N' is no line VAT.
  RunningNumberSettings hs{};
  hs.postsToLedger = 1;
  LoadRunningNumberSettings("HS", &db, &hs);
  EXPECT_EQ(messages.numbers(), std::vector<int>{2810});
  EXPECT_EQ(messages.boxes[0].text, "no book prefix for HS");
  EXPECT_EQ(hs.postsToLedger, 0);
  EXPECT_EQ(hs.lineVatFromItem, 0);

  // English descriptions for an English user; a missing type changes nothing.
  SetSessionUser("ADMIN", 9, 'E');
  RunningNumberSettings iv{};
  LoadRunningNumberSettings("IV", &db, &iv);
  EXPECT_EQ(std::string(iv.description), "Credit sales" + std::string(38, ' '));
  RunningNumberSettings none{};
  // Filled with z so that any write, even of a zero or a blank, shows up in the byte comparison.
  std::memset(&none, 'z', sizeof none);
  RunningNumberSettings copy = none;
  LoadRunningNumberSettings("XX", &db, &none);
  EXPECT_EQ(std::memcmp(&none, &copy, sizeof none), 0);
}

TEST_F(RunNumberTest, BlankLineVatSwitchFollowsTheCompany) {
  // The company record is changed while db has its tables closed; OpenCompanyData then opens them
  // with the new value in place.
  CloseAllTables(&db);
  Writer w;
  DATA4* info = w.open(data() + "/ISINFO.DBF");
  ASSERT_EQ(d4go(info, 1), 0);
  f4assign(d4field(info, "VAT_INITEM"), "Y");
  ASSERT_EQ(d4write(info, 1, 0), 0);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  // The IV series has no VAT_INITEM of its own and so takes the company's Y, while the N of HS
  // stands against it.
  RunningNumberSettings iv{};
  LoadRunningNumberSettings("IV", &db, &iv);
  EXPECT_EQ(iv.lineVatFromItem, 1);
  RunningNumberSettings hs{};
  LoadRunningNumberSettings("HS", &db, &hs);
  EXPECT_EQ(hs.lineVatFromItem, 0);
}

}  // namespace
