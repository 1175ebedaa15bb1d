// Reads in shared use beside a writing process, under each read setting:
// optimisation on and off, a small and the default index page cache, and
// the reader holding the file lock or not. The writer appends, changes keys
// and deletes; after each change it waits while the reader checks that a
// go, a seek, a lock and a bottom see it, then both carry on at once (the
// reader walking and scanning while the writer writes). Afterwards every tag
// equals a rebuild from the table.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace {

using qvtest::EngineTest;

constexpr int kSeed = 2000;
constexpr int kChanges = 150;

const FIELD4INFO kFields[] = {{"CODE", 'C', 8, 0, 0}, {"AMT", 'N', 10, 2, 0}, {"NAME", 'C', 60, 0, 0},
                              {nullptr, 0, 0, 0, 0}};
const TAG4INFO kTags[] = {{"CODE", "CODE", ".NOT.DELETED()", 0, 0},
                          {"AMT", "AMT", nullptr, 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};

std::string codeOf(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "K%07d", n);
  return b;
}

// What the writer tells the reader after each change.
struct Change {
  long rec;
  int code;  // the record's code number now
  int deleted;
};

bool readAll(int fd, void* p, size_t n) {
  auto* c = static_cast<char*>(p);
  while (n > 0) {
    ssize_t got = read(fd, c, n);
    if (got <= 0) return false;
    c += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// The writer: appends, key changes and deletes in turn, each announced on
// `tell` and then waited for on `wait`. 0 or where it went wrong.
int writer(const std::string& table, int tell, int wait, unsigned seed) {
  CODE4 c{};
  if (code4init(&c, nullptr, kEngineVersion, kCode4Size) != 0) return 1;
  c.lockAttempts = -1;
  c.lockDelay = 1;
  c.autoOpen = 1;
  DATA4* d = d4open(&c, table.c_str());
  if (d == nullptr || d4index(d, nullptr) == nullptr) return 2;
  std::mt19937 rng(seed);
  int nextCode = kSeed + 1;
  for (int i = 0; i < kChanges; ++i) {
    Change ch{0, 0, 0};
    switch (i % 3) {
      case 0:  // append
        d4blank(d);
        f4assign(d4field(d, "CODE"), codeOf(nextCode).c_str());
        f4assignDouble(d4field(d, "AMT"), static_cast<double>(rng() % 10000) / 100.0);
        f4assign(d4field(d, "NAME"), "appended");
        if (d4write(d, 0, 0) != 0) return 3;
        ch = {d4recNo(d), nextCode++, 0};
        break;
      case 1: {  // a new key for a record
        long rec = 1 + static_cast<long>(rng() % static_cast<unsigned>(d4recCount(d)));
        if (d4lock(d, rec) != 0 || d4go(d, rec) != 0) return 4;
        f4assign(d4field(d, "CODE"), codeOf(nextCode).c_str());
        f4assignDouble(d4field(d, "AMT"), static_cast<double>(rng() % 10000) / 100.0);
        if (d4write(d, rec, 0) != 0 || d4unlock(d) != 0) return 5;
        ch = {rec, nextCode++, d4deleted(d)};
        break;
      }
      default: {  // a deletion
        long rec = 1 + static_cast<long>(rng() % static_cast<unsigned>(d4recCount(d)));
        if (d4lock(d, rec) != 0 || d4go(d, rec) != 0) return 6;
        if (d4delete(d) != 0 || d4unlock(d) != 0) return 7;
        std::string code = f4str(d4field(d, "CODE"));
        ch = {rec, std::atoi(code.c_str() + 1), 1};
        break;
      }
    }
    if (write(tell, &ch, sizeof ch) != static_cast<ssize_t>(sizeof ch)) return 8;
    char ack;
    if (!readAll(wait, &ack, 1)) return 9;
  }
  code4initUndo(&c);
  return 0;
}

struct Setting {
  int optimize;
  int cacheKB;
  bool fileLock;
};

class SharedReads : public EngineTest, public ::testing::WithParamInterface<Setting> {
 protected:
  static std::vector<long> walk(DATA4* d, const char* tag) {
    d4tagSelect(d, d4tag(d, tag));
    std::vector<long> recs;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) recs.push_back(d4recNo(d));
    return recs;
  }
};

TEST_P(SharedReads, ReadsAfterAMoveOrLockSeeTheWriterAndTagsEqualARebuild) {
  const Setting s = GetParam();
  std::string table = dir.file("SHARED.DBF");
  {
    DATA4* d = d4create(&cb, table.c_str(), kFields, nullptr);
    ASSERT_NE(d, nullptr);
    for (int i = 1; i <= kSeed; ++i) {
      d4blank(d);
      f4assign(d4field(d, "CODE"), codeOf(i).c_str());
      f4assignDouble(d4field(d, "AMT"), (i * 37 % 1000) / 10.0);
      f4assign(d4field(d, "NAME"), "seed");
      ASSERT_EQ(d4write(d, 0, 0), 0);
    }
    ASSERT_NE(i4create(d, nullptr, kTags), nullptr);
    ASSERT_EQ(d4close(d), 0);  // before forking: children would share its locks
  }
  int toReader[2], toWriter[2];
  ASSERT_EQ(pipe(toReader), 0);
  ASSERT_EQ(pipe(toWriter), 0);
  pid_t child = fork();
  if (child == 0) {
    close(toReader[0]);
    close(toWriter[1]);
    _exit(writer(table, toReader[1], toWriter[0], 7));
  }
  close(toReader[1]);
  close(toWriter[0]);

  cb.optimize = s.optimize;
  cb.indexCacheKB = s.cacheKB;
  cb.lockAttempts = -1;
  cb.lockDelay = 1;
  cb.autoOpen = 1;
  DATA4* d = d4open(&cb, table.c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d4index(d, nullptr), nullptr);
  FIELD4* code = d4field(d, "CODE");
  TAG4* byCode = d4tag(d, "CODE");
  TAG4* byAmt = d4tag(d, "AMT");
  std::mt19937 rng(5);
  long steps = 0;
  for (int i = 0; i < kChanges; ++i) {
    Change ch{};
    ASSERT_TRUE(readAll(toReader[0], &ch, sizeof ch)) << "writer gone after " << i;
    SCOPED_TRACE("change " + std::to_string(i));
    if (s.fileLock) {
      ASSERT_EQ(d4lockAll(d), 0);
    }
    // A go, a seek and a bottom after the change see it.
    d4tagSelect(d, nullptr);
    ASSERT_EQ(d4go(d, ch.rec), 0);
    EXPECT_EQ(std::string(f4str(code)), codeOf(ch.code));
    EXPECT_EQ(d4deleted(d), ch.deleted);
    ASSERT_EQ(d4bottom(d), 0);
    EXPECT_GE(d4recNo(d), ch.rec);
    EXPECT_EQ(d4recNo(d), d4recCount(d));
    d4tagSelect(d, byCode);
    int rc = d4seek(d, codeOf(ch.code).c_str());
    if (ch.deleted) {
      EXPECT_NE(rc, 0) << "a deleted record is out of the tag";
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(d4recNo(d), ch.rec);
    }
    if (s.fileLock) {
      ASSERT_EQ(d4unlock(d), 0);
    }
    char ack = 1;
    ASSERT_EQ(write(toWriter[1], &ack, 1), 1);
    // While the writer goes on: a walk in tag order from a seek, a walk
    // back, and a scan in record order. They must work, whatever they see.
    d4tagSelect(d, (i & 1) ? byAmt : byCode);
    rc = d4seek(d, (i & 1) ? "50" : codeOf(1 + static_cast<int>(rng() % kSeed)).c_str());
    for (int n = 0; n < 150 && rc >= 0 && rc != r4eof; ++n, ++steps) rc = d4skip(d, 1);
    ASSERT_GE(rc, 0);
    for (int n = 0; n < 50 && rc >= 0 && rc != r4bof; ++n) rc = d4skip(d, -1);
    ASSERT_GE(rc, 0);
    d4tagSelect(d, nullptr);
    rc = d4top(d);
    for (int n = 0; n < 400 && rc == 0; ++n) rc = d4skip(d, 1);
    ASSERT_GE(rc, 0);
  }
  close(toWriter[1]);
  close(toReader[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "writer failed";
  EXPECT_GT(steps, 0);

  // The tags as kept equal the tags built anew from the table.
  std::map<std::string, std::vector<long>> kept;
  for (const char* name : {"CODE", "AMT"}) kept[name] = walk(d, name);
  ASSERT_EQ(d4close(d), 0);
  std::string copy = dir.file("REBUILT.DBF");
  std::filesystem::copy_file(table, copy);
  CODE4 fresh{};
  ASSERT_EQ(code4init(&fresh, nullptr, kEngineVersion, kCode4Size), 0);
  fresh.safety = 0;
  fresh.autoOpen = 0;
  DATA4* r = d4open(&fresh, copy.c_str());
  ASSERT_NE(r, nullptr);
  ASSERT_NE(i4create(r, nullptr, kTags), nullptr);
  for (const char* name : {"CODE", "AMT"}) EXPECT_EQ(kept[name], walk(r, name)) << name;
  code4initUndo(&fresh);
  EXPECT_TRUE(qvtest::reportedErrors().empty()) << qvtest::reportedErrors().front();
}

// One change made by another process at the reader's word.
struct Order {
  char op;  // 'a' append, 'k' new key, 'm' new amount, 'd' delete, 'q' quit
  long rec;
  int code;
  double amt;
};

int orderedWriter(const std::string& table, int orders, int done) {
  CODE4 c{};
  if (code4init(&c, nullptr, kEngineVersion, kCode4Size) != 0) return 1;
  c.lockAttempts = -1;
  c.lockDelay = 1;
  c.autoOpen = 1;
  DATA4* d = d4open(&c, table.c_str());
  if (d == nullptr || d4index(d, nullptr) == nullptr) return 2;
  Order o{};
  while (readAll(orders, &o, sizeof o) && o.op != 'q') {
    int rc = 0;
    if (o.op == 'a') {
      d4blank(d);
      f4assign(d4field(d, "CODE"), codeOf(o.code).c_str());
      f4assignDouble(d4field(d, "AMT"), o.amt);
      rc = d4write(d, 0, 0);
    } else if ((rc = d4lock(d, o.rec)) == 0 && (rc = d4go(d, o.rec)) == 0) {
      if (o.op == 'k') f4assign(d4field(d, "CODE"), codeOf(o.code).c_str());
      if (o.op == 'm') f4assignDouble(d4field(d, "AMT"), o.amt);
      rc = o.op == 'd' ? d4delete(d) : d4write(d, o.rec, 0);
      if (d4unlock(d) != 0) rc = -1;
    }
    long rec = rc == 0 ? d4recNo(d) : -1;
    if (write(done, &rec, sizeof rec) != static_cast<ssize_t>(sizeof rec)) return 3;
  }
  code4initUndo(&c);
  return 0;
}

// A table of n records, codes in record order, the amount of each given,
// named "name of <code>" or not named; with its production index.
bool writeTable(CODE4& cb, const std::string& table, int n, double (*amount)(int), bool named) {
  DATA4* d = d4create(&cb, table.c_str(), kFields, nullptr);
  if (d == nullptr) return false;
  for (int i = 1; i <= n; ++i) {
    d4blank(d);
    f4assign(d4field(d, "CODE"), codeOf(i).c_str());
    f4assignDouble(d4field(d, "AMT"), amount(i));
    if (named) f4assign(d4field(d, "NAME"), ("name of " + codeOf(i)).c_str());
    if (d4write(d, 0, 0) != 0) return false;
  }
  return i4create(d, nullptr, kTags) != nullptr && d4close(d) == 0;
}

// orderedWriter in a child process, and the reader's side of its pipes.
class WriterProcess {
 public:
  explicit WriterProcess(const std::string& table) {
    int orders[2], done[2];
    if (pipe(orders) != 0 || pipe(done) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(orders[1]);
      close(done[0]);
      _exit(orderedWriter(table, orders[0], done[1]));
    }
    close(orders[0]);
    close(done[1]);
    orders_ = orders[1];
    done_ = done[0];
  }
  // The record the change was made to, or -1.
  long order(Order o) {
    long rec = -1;
    if (write(orders_, &o, sizeof o) != static_cast<ssize_t>(sizeof o) || !readAll(done_, &rec, sizeof rec))
      return -1L;
    return rec;
  }
  // Tells the writer to quit: its exit status, -1 when it did not end well.
  int finish() {
    order({'q', 0, 0, 0});
    close(orders_);
    close(done_);
    int status = 0;
    if (child_ <= 0 || waitpid(child_, &status, 0) != child_ || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

 private:
  pid_t child_ = -1;
  int orders_ = -1, done_ = -1;
};

// A seek alone (no go, bottom or lock between) in plain shared use sees
// what another process committed since this handle last read the count:
// records appended past it, a key moved, an amount changed, a deletion.
TEST_F(EngineTest, ASeekAloneSeesAnotherProcesssAppendsAndChanges) {
  std::string table = dir.file("SEEKS.DBF");
  {
    ASSERT_TRUE(writeTable(cb, table, 50, [](int i) { return i + 0.5; }, false));
  }
  WriterProcess writer(table);
  auto order = [&](Order o) { return writer.order(o); };

  cb.autoOpen = 1;
  cb.lockAttempts = -1;
  for (int optimize : {1, 0}) {
    SCOPED_TRACE(optimize ? "optimize on" : "optimize off");
    cb.optimize = optimize;
    DATA4* d = d4open(&cb, table.c_str());
    ASSERT_NE(d, nullptr);
    FIELD4* code = d4field(d, "CODE");
    FIELD4* amt = d4field(d, "AMT");
    d4tagSelect(d, d4tag(d, "CODE"));
    const int base = optimize ? 100 : 200;
    ASSERT_EQ(d4seek(d, codeOf(3).c_str()), 0);  // the count is known from here on

    struct Case {
      Order o;
      int seekCode;   // sought after the change
      int expectRc;   // 0 found
      double amount;  // of the record found
    };
    const Case cases[] = {
        {{'a', 0, base + 1, 7.5}, base + 1, 0, 7.5},  // one past the count known
        {{'a', 0, base + 2, 8.5}, base + 2, 0, 8.5},
        {{'a', 0, base + 3, 9.5}, base + 3, 0, 9.5},  // again, without a seek between
        {{'k', 10, base + 4, 0}, base + 4, 0, 10.5},   // a record under a new key
        {{'m', 11, 0, 99.25}, 11, 0, 99.25},           // a record's amount
        {{'d', 12, 0, 0}, 12, r4after, 0},             // out of the tag once deleted
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
      const Case& c = cases[n];
      SCOPED_TRACE("case " + std::to_string(n));
      if (n == 2) {
        ASSERT_EQ(order({'a', 0, base + 50, 1}), d4recCount(d) + 1);
      }
      long rec = order(c.o);
      ASSERT_GT(rec, 0);
      EXPECT_EQ(d4seek(d, codeOf(c.seekCode).c_str()), c.expectRc);
      if (c.expectRc == 0) {
        EXPECT_EQ(d4recNo(d), rec);
        EXPECT_EQ(std::string(f4str(code)), codeOf(c.seekCode));
        EXPECT_EQ(f4double(amt), c.amount);
      } else {
        EXPECT_NE(d4recNo(d), rec);
      }
    }
    EXPECT_NE(d4seek(d, codeOf(10).c_str()), 0) << "the old key is gone";
    ASSERT_EQ(d4close(d), 0);
  }
  EXPECT_EQ(writer.finish(), 0);
  EXPECT_TRUE(qvtest::reportedErrors().empty()) << qvtest::reportedErrors().front();
}

// Read calls the process has made so far (pread included).
long readCalls() {
  FILE* f = std::fopen("/proc/self/io", "r");
  if (f == nullptr) return -1;
  char line[128];
  long n = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "syscr:", 6) == 0) n = std::atol(line + 6);
  std::fclose(f);
  return n;
}

// A walk along a tag reads the records ahead in blocks, not one call per
// record, and gives each record as the table holds it; any other move, and
// a lock, reads what another process wrote since, even a record the walk
// had read ahead.
TEST_F(EngineTest, AWalkAlongATagReadsInBlocksAndOtherMovesSeeAnotherProcess) {
  constexpr int kRecords = 20000;
  std::string table = dir.file("WALKS.DBF");
  {
    ASSERT_TRUE(writeTable(cb, table, kRecords, [](int i) { return (i * 7919 % 10007) / 10.0; }, true));
  }
  WriterProcess writer(table);
  auto order = [&](Order o) { return writer.order(o); };

  cb.autoOpen = 1;
  cb.lockAttempts = -1;
  for (int optimize : {1, 0}) {
    SCOPED_TRACE(optimize ? "optimize on" : "optimize off");
    cb.optimize = optimize;
    DATA4* d = d4open(&cb, table.c_str());
    ASSERT_NE(d, nullptr);
    FIELD4* code = d4field(d, "CODE");
    FIELD4* amt = d4field(d, "AMT");
    FIELD4* name = d4field(d, "NAME");

    // In record order along CODE: every record, whole, in a few calls.
    d4tagSelect(d, d4tag(d, "CODE"));
    long before = readCalls();
    int seen = 0, wrong = 0;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
      ++seen;
      if (d4recNo(d) != seen || std::string(f4str(code)) != codeOf(seen) ||
          std::string(f4str(name)).rfind("name of " + codeOf(seen), 0) != 0)
        ++wrong;
    }
    long calls = readCalls() - before;
    EXPECT_EQ(seen, kRecords);
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(calls, kRecords / 10);
    // Scattered along AMT: still every record once, in key order (amounts
    // of records 160, 170 and 180 are changed below).
    d4tagSelect(d, d4tag(d, "AMT"));
    std::vector<char> met(kRecords + 1, 0);
    double last = -1;
    seen = wrong = 0;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
      ++seen;
      const long rec = d4recNo(d);
      if (rec < 1 || rec > kRecords || met[static_cast<size_t>(rec)]++ || f4double(amt) < last ||
          std::string(f4str(code)) != codeOf(static_cast<int>(rec)) ||
          (rec % 10 != 0 && std::abs(f4double(amt) - (rec * 7919 % 10007) / 10.0) > 0.001))
        ++wrong;
      last = f4double(amt);
    }
    EXPECT_EQ(seen, kRecords);
    EXPECT_EQ(wrong, 0);

    // Midway through a walk, the other process changes records the walk
    // has read ahead; a seek, a lock and a go then see the changes.
    d4tagSelect(d, d4tag(d, "CODE"));
    const double base = optimize ? 5000 : 6000;
    ASSERT_EQ(d4top(d), 0);
    for (int n = 0; n < 119; ++n) ASSERT_EQ(d4skip(d, 1), 0);
    ASSERT_EQ(order({'m', 160, 0, base + 0.25}), 160);
    ASSERT_EQ(d4seek(d, codeOf(140).c_str()), 0);
    for (int n = 0; n < 20; ++n) ASSERT_EQ(d4skip(d, 1), 0);
    ASSERT_EQ(d4recNo(d), 160);
    EXPECT_EQ(f4double(amt), base + 0.25);
    ASSERT_EQ(order({'m', 170, 0, base + 0.5}), 170);
    ASSERT_EQ(d4lock(d, 170), 0);
    for (int n = 0; n < 10; ++n) ASSERT_EQ(d4skip(d, 1), 0);
    ASSERT_EQ(d4recNo(d), 170);
    EXPECT_EQ(f4double(amt), base + 0.5);
    ASSERT_EQ(order({'m', 180, 0, base + 0.75}), 180);
    ASSERT_EQ(d4go(d, 180), 0);
    EXPECT_EQ(f4double(amt), base + 0.75);
    ASSERT_EQ(d4unlock(d), 0);
    ASSERT_EQ(d4close(d), 0);
  }
  EXPECT_EQ(writer.finish(), 0);
  EXPECT_TRUE(qvtest::reportedErrors().empty()) << qvtest::reportedErrors().front();
}

// Where record rec of a table starts in its file.
uint64_t recordOffsetOf(const std::string& table, long rec, long width) {
  unsigned char h[12] = {};
  FILE* f = std::fopen(table.c_str(), "rb");
  if (f == nullptr) return 0;
  const size_t got = std::fread(h, 1, sizeof h, f);
  std::fclose(f);
  if (got != sizeof h) return 0;
  const uint64_t headerLen = h[8] | (static_cast<uint64_t>(h[9]) << 8);
  return headerLen + static_cast<uint64_t>(rec - 1) * static_cast<uint64_t>(width);
}

// A walk along a tag whose records lie scattered over a large table, in
// shared use beside a writing process, makes a few read calls in all, not
// one per record; a record the writer changes ahead of the walk (outside
// the walk's key) shows changed when the walk lands on it, as a go there
// would show it; a file cut short under the walk ends it at the cut.
TEST_F(EngineTest, AWalkOverScatteredRecordsReadsLittleAndShowsAnotherProcesssChangeAtOnce) {
  constexpr int kRecords = 100000;
  constexpr int kStride = 7919;  // prime to kRecords: the codes are a permutation
  const FIELD4INFO wide[] = {{"CODE", 'C', 8, 0, 0},     {"AMT", 'N', 10, 2, 0},   {"NAME", 'C', 60, 0, 0},
                             {"FILL1", 'C', 254, 0, 0}, {"FILL2", 'C', 254, 0, 0}, {nullptr, 0, 0, 0, 0}};
  // Entry k of the tag CODE (code k) is record recOf(k).
  std::vector<long> recOf(kRecords + 1, 0);
  auto codeNumber = [&](long rec) { return static_cast<int>((rec * kStride) % kRecords) + 1; };
  auto amountOf = [](long rec) { return static_cast<double>(rec) + 0.5; };
  std::string table = dir.file("SCATTER.DBF");
  {
    cb.accessMode = OPEN4DENY_RW;
    DATA4* d = d4create(&cb, table.c_str(), wide, nullptr);
    ASSERT_NE(d, nullptr);
    d4optimizeWrite(d, 1);
    for (long rec = 1; rec <= kRecords; ++rec) {
      d4blank(d);
      f4assign(d4field(d, "CODE"), codeOf(codeNumber(rec)).c_str());
      f4assignDouble(d4field(d, "AMT"), amountOf(rec));
      f4assign(d4field(d, "NAME"), ("name of " + codeOf(codeNumber(rec))).c_str());
      ASSERT_EQ(d4write(d, 0, 0), 0);
      recOf[static_cast<size_t>(codeNumber(rec))] = rec;
    }
    ASSERT_NE(i4create(d, nullptr, kTags), nullptr);
    ASSERT_EQ(d4close(d), 0);
    cb.accessMode = OPEN4DENY_NONE;
  }
  WriterProcess writer(table);
  auto order = [&](Order o) { return writer.order(o); };

  cb.autoOpen = 1;
  cb.lockAttempts = -1;
  for (int optimize : {1, 0}) {
    SCOPED_TRACE(optimize ? "optimize on" : "optimize off");
    cb.optimize = optimize;
    DATA4* d = d4open(&cb, table.c_str());
    ASSERT_NE(d, nullptr);
    FIELD4* code = d4field(d, "CODE");
    FIELD4* amt = d4field(d, "AMT");
    FIELD4* name = d4field(d, "NAME");
    d4tagSelect(d, d4tag(d, "CODE"));

    // Every record once, whole, in key order, in a few calls.
    const long before = readCalls();
    int seen = 0, wrong = 0;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
      ++seen;
      const long rec = d4recNo(d);
      if (seen > kRecords || rec != recOf[static_cast<size_t>(seen)] || std::string(f4str(code)) != codeOf(seen) ||
          std::string(f4str(name)).rfind("name of " + codeOf(seen), 0) != 0 ||
          (optimize && f4double(amt) != amountOf(rec)))
        ++wrong;
    }
    const long calls = readCalls() - before;
    EXPECT_EQ(seen, kRecords);
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(calls, 3000) << "read calls of a walk over " << kRecords << " scattered records";

    // Midway through a walk the writer changes the amount of a record the
    // walk reaches 1, 2, 9 or 300 entries on; landing there shows it.
    const double base = optimize ? 70000.25 : 80000.75;
    ASSERT_EQ(d4top(d), 0);
    for (int n = 0; n < 3000; ++n) ASSERT_EQ(d4skip(d, 1), 0);
    const int ahead[] = {1, 2, 9, 300};
    for (size_t c = 0; c < std::size(ahead); ++c) {
      SCOPED_TRACE("entries ahead: " + std::to_string(ahead[c]));
      const int at = std::atoi(f4str(code) + 1);  // the current entry's code
      const long target = recOf[static_cast<size_t>(at + ahead[c])];
      ASSERT_EQ(order({'m', target, 0, base + static_cast<double>(c)}), target);
      for (int n = 0; n < ahead[c]; ++n) ASSERT_EQ(d4skip(d, 1), 0);
      ASSERT_EQ(d4recNo(d), target);
      EXPECT_EQ(f4double(amt), base + static_cast<double>(c));
    }
    if (!optimize) {
      // The file cut short under the walk (as a pack elsewhere would cut
      // it): the walk stops at the first record gone, without dying of it,
      // and shows the ones left as they are.
      const long width = d4recWidth(d);
      const long cutAt = (static_cast<long>(recordOffsetOf(table, kRecords / 2, width)) / 4096) * 4096;
      ASSERT_EQ(::truncate(table.c_str(), cutAt), 0);
      int rc = 0, shown = 0;
      wrong = 0;
      while ((rc = d4skip(d, 1)) == 0) {
        ++shown;
        const long rec = d4recNo(d);
        if (static_cast<long>(recordOffsetOf(table, rec, width)) + width > cutAt ||
            std::string(f4str(code)) != codeOf(codeNumber(rec)))
          ++wrong;
      }
      EXPECT_EQ(rc, r4entry);
      EXPECT_EQ(wrong, 0);
      EXPECT_LT(shown, kRecords / 2);
      qvtest::reportedErrors().clear();
    }
    ASSERT_EQ(d4close(d), 0);
  }
  EXPECT_EQ(writer.finish(), 0);
  EXPECT_TRUE(qvtest::reportedErrors().empty()) << qvtest::reportedErrors().front();
}

// A record this handle holds locked is read from the disk once after the
// lock is taken: the before-image, the rewrite's old keys and a go under the
// same lock take what it read or wrote. Another process's change made while
// the lock was let go is seen at the next lock, and a write through another
// handle of this process (a clone putting a save back) at once.
TEST_F(EngineTest, ARecordHeldHereIsReadOnceAndAnotherProcesssChangesAreSeen) {
  std::string table = dir.file("HELD.DBF");
  ASSERT_TRUE(writeTable(cb, table, 50, [](int i) { return i + 0.5; }, false));
  WriterProcess writer(table);
  cb.autoOpen = 1;
  cb.lockAttempts = -1;
  for (int optimize : {1, 0}) {
    SCOPED_TRACE(optimize ? "optimize on" : "optimize off");
    cb.optimize = optimize;
    DATA4* d = d4open(&cb, table.c_str());
    ASSERT_NE(d, nullptr);
    FIELD4* amt = d4field(d, "AMT");
    d4tagSelect(d, d4tag(d, "AMT"));
    std::vector<char> image(static_cast<size_t>(d4recWidth(d)));
    auto storedAmount = [&] {
      if (d4recordStored(d, 5, image.data()) != 0) return -1.0;
      const size_t at = static_cast<size_t>(f4ptr(amt) - d4record(d));
      return std::atof(std::string(image.data() + at, static_cast<size_t>(f4len(amt))).c_str());
    };
    const double base = optimize ? 100 : 200;
    // Reading the count of reads takes reads of its own.
    long before = readCalls();
    const long own = readCalls() - before;

    ASSERT_EQ(d4lock(d, 5), 0);
    ASSERT_EQ(d4go(d, 5), 0);
    const double start = f4double(amt);
    before = readCalls();
    EXPECT_EQ(storedAmount(), start);
    EXPECT_EQ(readCalls() - before, own) << "the record held was read again";
    f4assignDouble(amt, base + 1);
    ASSERT_EQ(d4write(d, 5, 0), 0);  // the AMT key moves: old key from what was read
    before = readCalls();
    EXPECT_EQ(storedAmount(), base + 1);
    ASSERT_EQ(d4go(d, 5), 0);
    EXPECT_EQ(f4double(amt), base + 1);
    EXPECT_EQ(readCalls() - before, own) << "the record written was read again";
    ASSERT_EQ(d4unlock(d), 0);

    // Another process changes it between two locks of this handle: a go
    // without the lock sees it, and so does everything under the next one.
    ASSERT_EQ(writer.order({'m', 5, 0, base + 2}), 5);
    ASSERT_EQ(d4go(d, 5), 0);
    EXPECT_EQ(f4double(amt), base + 2);
    ASSERT_EQ(d4lock(d, 5), 0);
    EXPECT_EQ(storedAmount(), base + 2);
    ASSERT_EQ(d4go(d, 5), 0);
    EXPECT_EQ(f4double(amt), base + 2);

    // A clone writes it while this handle holds the lock.
    DATA4* clone = d4openClone(d);
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(d4go(clone, 5), 0);
    f4assignDouble(d4field(clone, "AMT"), base + 3);
    ASSERT_EQ(d4write(clone, 5, 0), 0);
    EXPECT_EQ(storedAmount(), base + 3);
    ASSERT_EQ(d4go(d, 5), 0);
    EXPECT_EQ(f4double(amt), base + 3);
    f4assignDouble(amt, base + 4);
    ASSERT_EQ(d4write(d, 5, 0), 0);
    ASSERT_EQ(d4close(clone), 0);
    ASSERT_EQ(d4unlock(d), 0);
    // The tag holds the record under its last amount only.
    for (double amount : {start, base + 1, base + 2, base + 3})
      EXPECT_TRUE(d4seekDouble(d, amount) != 0 || d4recNo(d) != 5) << amount;
    ASSERT_EQ(d4seekDouble(d, base + 4), 0);
    EXPECT_EQ(d4recNo(d), 5);
    ASSERT_EQ(d4close(d), 0);
  }
  EXPECT_EQ(writer.finish(), 0);
  EXPECT_TRUE(qvtest::reportedErrors().empty()) << qvtest::reportedErrors().front();
}

// Records read together under their locks: each as another process left
// it, in spans, and then not read again by a go while its lock stands, a
// write through this handle to one of them included; a clone's write, or a
// lock let go and taken again, reads anew. Numbers past the count answer
// r4entry and the rest are read.
TEST_F(EngineTest, RecordsReadTogetherUnderTheirLocksAreReadOnce) {
  std::string table = dir.file("TOGETHER.DBF");
  ASSERT_TRUE(writeTable(cb, table, 50, [](int i) { return i + 0.5; }, false));
  WriterProcess writer(table);
  cb.autoOpen = 1;
  cb.lockAttempts = -1;
  cb.errGo = 0;
  DATA4* d = d4open(&cb, table.c_str());
  ASSERT_NE(d, nullptr);
  FIELD4* amt = d4field(d, "AMT");
  const size_t width = static_cast<size_t>(d4recWidth(d));
  const size_t at = static_cast<size_t>(f4ptr(amt) - d4record(d));
  auto amountIn = [&](const char* image) { return std::atof(std::string(image + at, static_cast<size_t>(f4len(amt))).c_str()); };
  const long own = [] {
    long before = readCalls();
    return readCalls() - before;
  }();
  struct Case {
    const char* what;
    std::vector<long> recs;
    int rc;
  };
  const Case cases[] = {
      {"a run", {5, 6, 7}, 0},
      {"far apart", {3, 40, 9}, 0},
      {"out of order with a repeat", {12, 10, 11, 10}, 0},
      {"one past the count", {2, 60, 8}, r4entry},
  };
  double next = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<long, double> expected;
    for (long rec : c.recs) {
      if (rec > 50) continue;
      expected[rec] = ++next;
      ASSERT_EQ(writer.order({'m', rec, 0, next}), rec);
    }
    for (const auto& [rec, amount] : expected) ASSERT_EQ(d4lock(d, rec), 0);
    std::vector<char> images(c.recs.size() * width, 'x');
    ASSERT_EQ(d4readRecords(d, c.recs.data(), static_cast<int>(c.recs.size()), images.data()), c.rc);
    for (size_t i = 0; i < c.recs.size(); ++i)
      if (c.recs[i] <= 50) EXPECT_EQ(amountIn(images.data() + i * width), expected[c.recs[i]]) << c.recs[i];
    // Read already: a go on each reads no more, nor after a write to one.
    auto goesReadNothing = [&] {
      const long before = readCalls();
      for (const auto& [rec, amount] : expected) {
        ASSERT_EQ(d4go(d, rec), 0);
        EXPECT_EQ(f4double(amt), amount);
      }
      EXPECT_EQ(readCalls() - before, own) << "a record read together was read again";
    };
    goesReadNothing();
    const long first = expected.begin()->first;
    ASSERT_EQ(d4go(d, first), 0);
    f4assignDouble(amt, ++next);
    ASSERT_EQ(d4write(d, first, 0), 0);
    expected[first] = next;
    goesReadNothing();
    // A clone's write to the last is what a go on it then reads.
    const long last = expected.rbegin()->first;
    DATA4* clone = d4openClone(d);
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(d4go(clone, last), 0);
    f4assignDouble(d4field(clone, "AMT"), ++next);
    ASSERT_EQ(d4write(clone, last, 0), 0);
    ASSERT_EQ(d4close(clone), 0);
    ASSERT_EQ(d4go(d, last), 0);
    EXPECT_EQ(f4double(amt), next);
    // Let go, changed elsewhere, taken again: read anew.
    ASSERT_EQ(d4unlock(d), 0);
    ASSERT_EQ(writer.order({'m', first, 0, ++next}), first);
    ASSERT_EQ(d4lock(d, first), 0);
    ASSERT_EQ(d4readRecords(d, &first, 1, nullptr), 0);
    ASSERT_EQ(d4go(d, first), 0);
    EXPECT_EQ(f4double(amt), next);
    ASSERT_EQ(d4unlock(d), 0);
  }
  ASSERT_EQ(d4close(d), 0);
  EXPECT_EQ(writer.finish(), 0);
  EXPECT_TRUE(qvtest::reportedErrors().empty()) << qvtest::reportedErrors().front();
}

INSTANTIATE_TEST_SUITE_P(Settings, SharedReads,
                         ::testing::Values(Setting{1, 4096, false}, Setting{0, 4096, false},
                                           Setting{1, 32, false}, Setting{1, 4096, true},
                                           Setting{0, 32, true}),
                         [](const auto& info) {
                           const Setting& s = info.param;
                           return std::string(s.optimize ? "Optimized" : "Plain") +
                                  (s.cacheKB < 100 ? "SmallCache" : "DefaultCache") +
                                  (s.fileLock ? "FileLocked" : "Unlocked");
                         });

}  // namespace
