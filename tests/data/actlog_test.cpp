// The activity log writer and the record stamps.
#include "data/actlog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <set>

#include "base/textutil.h"
#include "data/company_fixture.h"
#include "support/processes.h"
#include "qvtable_apbil.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_bktrn.h"
#include "qvtable_famas.h"
#include "qvtable_glacc.h"
#include "qvtable_glptt.h"
#include "qvtable_glrep.h"
#include "qvtable_isacc.h"
#include "qvtable_islog.h"
#include "qvtable_isrep.h"
#include "qvtable_issn.h"
#include "qvtable_oeslm.h"
#include "qvtable_oeso.h"
#include "qvtable_popr.h"
#include "qvtable_stmas.h"
#include "qvtable_stpri.h"
#include "qvtable_sttak.h"
#include "qvtable_sttrn.h"

namespace {

using qvtest::CompanyFixture;

// Drives the activity log writer and the record stamps against company tables on disk. The log
// tests write entries through the fixture's `db`, then read them back through a separately opened
// handle, so they compare what reached the table and not what is left in a buffer. Company name,
// module code and authorising user are state that outlives a single call, which is why tests set
// them before each write whose fields depend on them. The stamp tests work on the current record
// buffer of an open table and compare the user field and the date field right after it.
std::string today() {
  // The date is eight characters, so the ninth byte stays zero and ends the string.
  char d[9] = {};
  date4today(d);
  return d;
}

// Values keep the blanks that pad them to field width, so expected strings must be padded too:
// user ADMIN reads back as "ADMIN" and three blanks.
struct Entry {
  std::string date, time, event, user, auth, status, company, key, module, text;
};

class ActivityLogTest : public CompanyFixture {
 public:
  void SetUp() override {
    CompanyFixture::SetUp();
    // The company name is derived from the data folder, so this must follow the base SetUp;
    // entries then carry "DAT".
    SetLogCompanyName();
    db.moduleCode = "AR";
  }

  // Returns the entries in record order, oldest first. The list is also empty when the table can't
  // be opened, so an empty result alone doesn't prove that the table exists.
  std::vector<Entry> entries() {
    std::vector<Entry> list;
    Writer w;
    DATA4* d = w.open(program + "/SECURE/ISLOG.DBF");
    if (d == nullptr) return list;
    auto field = [&](const char* name) {
      // f4str hands out a buffer that the next call overwrites, so each value is copied before the
      // next field is read.
      std::string s = f4str(d4field(d, name));
      return s;
    };
    // Record numbers start at 1 and the last one equals the count, hence the inclusive bound.
    for (long r = 1; r <= d4recCount(d); ++r) {
      d4go(d, r);
      list.push_back({field("LOGDAT"), field("LOGTIM"), field("EVENT"), field("USERID"), field("AUTHID"),
                      field("STATUS"), field("DATA"), field("RECKEY"), field("MODULE"), field("MSGTEXT")});
    }
    return list;
  }
};

TEST_F(ActivityLogTest, AnEntryHoldsTheEventAndItsValues) {
  SetAuthorizingUser("BOSS");
  // The first "IV0000042" is the record key; the second and the 3 fill in the message text, giving
  // "changed IV0000042 for 3".
  ASSERT_EQ(WriteActivityLogKey(&db, 561, "IV0000042", "IV0000042", 3), 0);
  std::vector<Entry> log = entries();
  ASSERT_EQ(log.size(), 1u);
  const Entry& e = log[0];
  EXPECT_EQ(e.date, today());
  EXPECT_TRUE(std::regex_match(e.time, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"))) << e.time;
  // The event is the message number less 500: 561 is logged as "61", and 509 further down as "09".
  EXPECT_EQ(e.event, "61");
  EXPECT_EQ(e.user, "ADMIN   ");
  EXPECT_EQ(e.auth, "BOSS    ");
  EXPECT_EQ(e.status, " ");
  EXPECT_EQ(e.company, "DAT     ");
  EXPECT_EQ(e.key, PadText("IV0000042", 30));
  EXPECT_EQ(e.module, "AR      ");
  EXPECT_EQ(e.text, PadText("changed IV0000042 for 3", 254));
  // The key does not stay in the buffer for the next entry.
  EXPECT_TRUE(IsBlankField(GetFldISLOG(db)->reckey));
  // Zero means the append lock is free again; a lock kept after the write would hold up every
  // other program that logs.
  EXPECT_EQ(d4lockTestAppend(db.ISLOG_data), 0);
}

// Nothing of one entry carries into the next: an entry without module, or
// for message 509, has neither module nor authorising user.
TEST_F(ActivityLogTest, EveryFieldBelongsToItsEntry) {
  // The authorising user is logged only when it differs from the current user. With ADMIN logged
  // in, "BOSS" is written, while "ADMIN" and an empty name both leave the field blank.
  struct Case {
    const char* name;
    int msg;
    const char* module;
    const char* auth;
    const char* wantModule;
    const char* wantAuth;
  } cases[] = {
      {"authorised by another", 560, "AR", "BOSS", "AR      ", "BOSS    "},
      {"message 509", 509, "AR", "BOSS", "        ", "        "},
      {"no module", 560, nullptr, "BOSS", "        ", "        "},
      {"empty module", 560, "", "BOSS", "        ", "        "},
      {"authorised by the user", 560, "GL", "ADMIN", "GL      ", "        "},
      {"no authorisation", 560, "ST", "", "ST      ", "        "},
  };
  // Each entry follows one that had every field filled.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The filler entry uses values that no case expects, so anything carried over shows up as
    // "XX", "OTHER" or "FULL".
    db.moduleCode = "XX";
    SetAuthorizingUser("OTHER");
    ASSERT_EQ(WriteActivityLogKey(&db, 561, "FULL", "x", 1), 0);
    db.moduleCode = c.module;
    SetAuthorizingUser(c.auth);
    ASSERT_EQ(WriteActivityLog(&db, c.msg, "value"), 0);
    std::vector<Entry> log = entries();
    const Entry& e = log.back();
    EXPECT_EQ(e.module, c.wantModule);
    EXPECT_EQ(e.auth, c.wantAuth);
    // WriteActivityLog takes no key, so the "FULL" of the entry before must be gone.
    EXPECT_EQ(e.key, PadText("", 30));
    EXPECT_EQ(e.event, c.msg == 509 ? "09" : "60");
  }
}

TEST_F(ActivityLogTest, LongTextsAreCutToTheField) {
  std::string value(2000, 'v');
  ASSERT_EQ(WriteActivityLog(&db, 560, value.c_str()), 0);
  ASSERT_EQ(WriteActivityLog(&db, 999), 0);  // no such message: the reader's text
  std::vector<Entry> log = entries();
  ASSERT_EQ(log.size(), 2u);
  // The text field holds 254 characters: "added " takes 6, which leaves 248 of the 2000.
  EXPECT_EQ(log[0].text, "added " + std::string(248, 'v'));
  EXPECT_EQ(log[1].text, PadText("(999) no message found..", 254));
  // 999 less 500 is 499, and the two-character field keeps "49".
  EXPECT_EQ(log[1].event, "49");  // three digits do not fit: cut by the field
}

TEST_F(ActivityLogTest, CancelEntriesAndCompanyEntries) {
  // The last argument picks the reason: 1 is the customer, 2 is us, and 0 adds no reason after
  // "cancel".
  ASSERT_EQ(LogDocumentCancel(&db, "IV0000001", 1), 0);
  ASSERT_EQ(LogDocumentCancel(&db, "IV0000002", 2), 0);
  ASSERT_EQ(LogDocumentCancel(&db, "IV0000003", 0), 0);
  ASSERT_EQ(WriteCompanyLog(&db, 560, "CO2"), 0);
  std::vector<Entry> log = entries();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].text, PadText("cancel cancelled by customer", 254));
  EXPECT_EQ(log[1].text, PadText("cancel cancelled by us", 254));
  EXPECT_EQ(log[2].text, PadText("cancel ", 254));
  EXPECT_EQ(log[2].event, "62");
  EXPECT_EQ(log[2].key, PadText("IV0000003", 30));
  // A company entry leaves the company column blank, but the name kept for later entries must
  // survive it, as the next check shows.
  EXPECT_EQ(log[3].company, "        ");
  EXPECT_STREQ(LogCompanyName(), "DAT     ");
}

TEST_F(ActivityLogTest, CompanyNameFromTheDataFolder) {
  // The name is the last part of the path, with either kind of slash and a trailing one ignored,
  // in upper case and cut or padded to eight: "/acc/co1/" gives "CO1" and five blanks. Bytes above
  // ASCII pass unchanged. The last literals are split because the hex escape would otherwise take
  // the "a" as another digit.
  struct Case {
    const char* folder;
    const char* name;
  } cases[] = {
      {"/acc/ABCDEFGHIJ", "ABCDEFGH"}, {"/acc/co1", "CO1     "}, {"/acc/co1/", "CO1     "},
      {"D:\\ACC\\Co2", "CO2     "},    {"co3", "CO3     "},      {"/acc/\xbb\xc3" "a", "\xbb\xc3" "A     "},
  };
  for (const Case& c : cases) {
    std::snprintf(is_path, kPathSize, "%s", c.folder);
    SetLogCompanyName();
    EXPECT_STREQ(LogCompanyName(), c.name) << c.folder;
  }
  ClearLogCompanyName();
  // Cleared means eight blanks, not an empty string, so the field width still holds.
  EXPECT_STREQ(LogCompanyName(), "        ");
}

TEST_F(ActivityLogTest, NoEntryWithoutTheAppendLock) {
  Writer w;
  DATA4* other = w.open(program + "/SECURE/ISLOG.DBF");
  // The lock is taken through a second handle, so the writer meets it as it would another
  // program's.
  ASSERT_EQ(d4lockAppend(other), 0);
  // Makes the wait for the lock end as cancelled; the write must then give up with -1, show
  // message 601 once and append nothing.
  lockWait.cancel = true;
  EXPECT_EQ(WriteActivityLog(&db, 560, "x"), -1);
  EXPECT_EQ(lockWait.opened, 1);
  ASSERT_EQ(messages.numbers(), std::vector<int>{601});
  EXPECT_EQ(messages.boxes[0].text, "locked ISLOG");
  d4unlockAppend(other);
  EXPECT_TRUE(entries().empty());

  lockWait.cancel = false;
  EXPECT_EQ(WriteActivityLog(&db, 560, "x"), 0);
  EXPECT_EQ(entries().size(), 1u);
}

TEST_F(ActivityLogTest, NoLogTableNoEntry) {
  std::filesystem::remove(program + "/SECURE/ISLOG.DBF");
  EXPECT_EQ(WriteActivityLog(&db, 560, "x"), -1);
  EXPECT_FALSE(qvtest::reportedErrors().empty());  // the engine's box
  EXPECT_TRUE(messages.boxes.empty());
}

// Entries of two programs written at the same time all arrive, each once.
TEST_F(ActivityLogTest, TwoProcessesAppendEveryEntry) {
  constexpr int kEach = 200;
  // Closed before the fork so that the children don't inherit open table handles; each opens a
  // database of its own.
  CloseFormDatabase(db);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children = qvtest::ForkWaiting(go, 2, [](int child) {
    CQVData mine;
    // Distinct results tell a failed open (3) from a failed write (4).
    if (InitFormDatabase(mine, nullptr) != 0) return 3;
    mine.moduleCode = "AR";
    for (int i = 0; i < kEach; ++i) {
      std::string key = std::to_string(child) + "-" + std::to_string(i);
      if (WriteActivityLogKey(&mine, 560, key.c_str(), key.c_str()) != 0) return 4;
    }
    CloseFormDatabase(mine);
    return 0;
  });
  qvtest::ReleaseAndWait(go, children);
  // A fatal assertion inside the helper leaves only the helper, so the test has to stop here by
  // itself.
  if (HasFatalFailure()) return;
  ASSERT_EQ(InitFormDatabase(db, this), 0);
  std::set<std::string> keys;
  std::vector<Entry> log = entries();
  for (const Entry& e : log) {
    keys.insert(e.key);
    EXPECT_EQ(e.text.substr(0, 6), "added ");
    // Key and text were built from the same string, so "1-37" must come with "added 1-37"; a
    // mismatch would mean that two entries were mixed in one record.
    EXPECT_EQ(e.key.substr(0, e.key.find(' ')), e.text.substr(6, e.text.find(' ', 6) - 6));
  }
  // The two counts work together: the number of entries shows lost or extra records, the number of
  // distinct keys shows duplicates that make up for a loss.
  EXPECT_EQ(log.size(), 2u * kEach);
  EXPECT_EQ(keys.size(), 2u * kEach);
}

// ---------------------------------------------------------------------------
// Record stamps.

class StampTest : public CompanyFixture {};

TEST_F(StampTest, UserAndDateOfEveryStampedTable) {
  struct Case {
    const char* table;
    DATA4* (*use)(CQVData&);
    int (*stamp)(CQVData*);
    bool auth;
  } cases[] = {
      {"APBIL", UseAPBIL, StampApbilUser, false},    {"APBIL", UseAPBIL, StampApbilAuthUser, true},
      {"APMAS", UseAPMAS, StampApmasUser, false},    {"APMAS", UseAPMAS, StampApmasAuthUser, true},
      {"APTRN", UseAPTRN, StampAptrnUser, false},    {"APTRN", UseAPTRN, StampAptrnAuthUser, true},
      {"ARBIL", UseARBIL, StampArbilUser, false},    {"ARBIL", UseARBIL, StampArbilAuthUser, true},
      {"ARMAS", UseARMAS, StampArmasUser, false},    {"ARMAS", UseARMAS, StampArmasAuthUser, true},
      {"ARTRN", UseARTRN, StampArtrnUser, false},    {"ARTRN", UseARTRN, StampArtrnAuthUser, true},
      {"BKTRN", UseBKTRN, StampBktrnUser, false},    {"FAMAS", UseFAMAS, StampFamasUser, false},
      {"FAMAS", UseFAMAS, StampFamasAuthUser, true}, {"ISREP", UseISREP, StampIsrepAuthUser, true},
      {"OESLM", UseOESLM, StampOeslmUser, false},    {"OESLM", UseOESLM, StampOeslmAuthUser, true},
      {"OESO", UseOESO, StampOesoUser, false},       {"OESO", UseOESO, StampOesoAuthUser, true},
      {"POPR", UsePOPR, StampPoprUser, false},       {"POPR", UsePOPR, StampPoprAuthUser, true},
      {"STMAS", UseSTMAS, StampStmasUser, false},    {"STTAK", UseSTTAK, StampSttakUser, false},
      {"STTAK", UseSTTAK, StampSttakAuthUser, true}, {"STTRN", UseSTTRN, StampSttrnUser, false},
      {"STTRN", UseSTTRN, StampSttrnAuthUser, true}, {"ISSN", UseISSN, StampIssnUser, false},
      {"ISSN", UseISSN, StampIssnAuthUser, true},    {"STPRI", UseSTPRI, StampStpriUser, false},
      {"ISACC", UseISACC, StampIsaccUser, false},    {"GLPTT", UseGLPTT, StampGlpttUser, false},
      {"GLREP", UseGLREP, StampGlrepUser, false},    {"GLACC", UseGLACC, StampGlaccUser, false},
  };
  // The user field's position in each table, as the stamps know them.
  const std::map<std::string, int> positions = {
      {"APBIL", 10}, {"APMAS", 33}, {"APTRN", 49}, {"ARBIL", 11}, {"ARMAS", 36}, {"ARTRN", 51}, {"BKTRN", 31},
      {"FAMAS", 27}, {"ISREP", 6},  {"OESLM", 38}, {"OESO", 29},  {"POPR", 28},  {"STMAS", 66}, {"STTAK", 16},
      {"STTRN", 16}, {"ISSN", 14},  {"STPRI", 13}, {"ISACC", 12}, {"GLPTT", 13}, {"GLREP", 4},  {"GLACC", 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + (c.auth ? " auth" : ""));
    // A stamp doesn't open its table; it reports -1 when the table is closed.
    EXPECT_EQ(c.stamp(&db), -1);  // not open
    DATA4* d = c.use(db);
    ASSERT_NE(d, nullptr);
    const int pos = positions.at(c.table);
    // An empty name and "NotInput" both count as no authorisation, so even the authorising stamps
    // fall back to ADMIN; only "BOSS" replaces it.
    for (const char* authorised : {"", "NotInput", "BOSS"}) {
      SetAuthorizingUser(authorised);
      // Blanking the record keeps the previous round's stamp from satisfying the checks.
      d4blank(d);
      ASSERT_EQ(c.stamp(&db), 0);
      const char* expected = c.auth && std::strcmp(authorised, "BOSS") == 0 ? "BOSS    " : "ADMIN   ";
      EXPECT_STREQ(f4str(d4fieldJ(d, pos)), expected) << authorised;
      EXPECT_EQ(std::string(f4str(d4fieldJ(d, pos + 1))), today());
    }
    // The next row often uses the same table and first expects it closed.
    CloseAllTables(&db);
  }
}

TEST_F(StampTest, GivenUserUnlessBlankOrNotInput) {
  DATA4* d = UseARTRN(db);
  ASSERT_NE(d, nullptr);
  FIELD4* user = GetFldARTRN(db)->userid;
  // Names are compared at the field's eight characters: "NotInputX" is cut to "NotInput" and
  // counts as not given, while the shorter "NotInpu" is stamped as a real user.
  struct Case {
    const char* given;
    const char* stamped;
  } cases[] = {{"CLERK", "CLERK   "}, {nullptr, "ADMIN   "}, {"        ", "ADMIN   "},
               {"NotInput", "ADMIN   "}, {"NotInputX", "ADMIN   "}, {"NotInpu", "NotInpu "}};
  for (const Case& c : cases) {
    d4blank(d);
    EXPECT_EQ(StampUserAndDate(user, c.given), 0);
    EXPECT_STREQ(f4str(user), c.stamped) << (c.given ? c.given : "null");
  }
  // A null field is refused with -1.
  EXPECT_EQ(StampUserAndDate(nullptr, "X"), -1);
}

}  // namespace
