// Index upkeep by two processes at once: each appends records and changes
// its own ones (under a record lock) on a table with three tags. Afterwards
// every record holds what its writer last wrote, every tag holds exactly the
// qualifying records, and its order is the order of a fresh rebuild.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "support/engine_fixture.h"
#include "support/oracle.h"

namespace {

using qvtest::EngineTest;

constexpr int kEach = 5000;
constexpr int kSeed = 1000;  // records before the writers start

const FIELD4INFO kFields[] = {{"WHO", 'C', 6, 0, 0},  {"SEQ", 'N', 8, 0, 0}, {"CODE", 'C', 10, 0, 0},
                              {"AMT", 'N', 10, 2, 0}, {"DAT", 'D', 8, 0, 0}, {nullptr, 0, 0, 0, 0}};

const TAG4INFO kTags[] = {{"CODE", "CODE", nullptr, 0, 0},
                          {"AMT", "AMT", "AMT>0", 0, 0},
                          {"DAT", "DAT", nullptr, 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};

// What one record should hold; written by the child, checked by the parent.
struct Values {
  std::string code;
  long cents = 0;
  std::string date;
  bool operator==(const Values&) const = default;
};

void randomValues(std::mt19937& rng, Values* v) {
  char code[16], date[16];
  std::snprintf(code, sizeof code, "C%04u", static_cast<unsigned>(rng() % 3000));
  // A few thousand distinct dates and one in ten blank.
  if (rng() % 10 == 0)
    std::snprintf(date, sizeof date, "        ");
  else
    std::snprintf(date, sizeof date, "%04u%02u%02u", 2000 + static_cast<unsigned>(rng() % 10),
                  1 + static_cast<unsigned>(rng() % 12), 1 + static_cast<unsigned>(rng() % 28));
  v->code = code;
  v->cents = static_cast<long>(rng() % 20001) - 5000;  // a quarter not above zero
  v->date = date;
}

void assignValues(DATA4* d, const Values& v) {
  f4assign(d4field(d, "CODE"), v.code.c_str());
  f4assignDouble(d4field(d, "AMT"), static_cast<double>(v.cents) / 100.0);
  f4assign(d4field(d, "DAT"), v.date.c_str());
}

Values readValues(DATA4* d) {
  Values v;
  v.code = f4str(d4field(d, "CODE"));
  while (!v.code.empty() && v.code.back() == ' ') v.code.pop_back();
  v.cents = std::lround(f4double(d4field(d, "AMT")) * 100);
  v.date = f4str(d4field(d, "DAT"));
  return v;
}

// One writer: appends kEach records; after each append it changes one of
// the records it appended, holding that record's lock. Records what every
// one of its records must finally hold in `report`. Returns 0 or where it
// went wrong.
int writer(const std::string& table, const std::string& who, unsigned seed, const std::string& report) {
  CODE4 c{};
  if (code4init(&c, nullptr, kEngineVersion, kCode4Size) != 0) return 1;
  c.lockAttempts = -1;  // wait for the other process
  c.lockDelay = 1;
  c.autoOpen = 1;
  DATA4* d = d4open(&c, table.c_str());
  if (d == nullptr || d4index(d, nullptr) == nullptr) return 2;
  std::mt19937 rng(seed);
  std::vector<long> mine;
  std::map<long, Values> last;
  for (int i = 1; i <= kEach; ++i) {
    Values v;
    randomValues(rng, &v);
    d4blank(d);
    f4assign(d4field(d, "WHO"), who.c_str());
    f4assignInt(d4field(d, "SEQ"), i);
    assignValues(d, v);
    if (d4write(d, 0, 0) != 0) return 3;
    long rec = d4recNo(d);
    if (last.count(rec)) return 4;  // the other writer got the same number
    mine.push_back(rec);
    last[rec] = v;

    long pickRec = mine[rng() % mine.size()];
    if (d4lock(d, pickRec) != 0) return 5;
    if (d4go(d, pickRec) != 0) return 6;
    std::string whoThere = f4str(d4field(d, "WHO"));
    if (whoThere.compare(0, who.size(), who) != 0 || !(readValues(d) == last[pickRec])) return 7;
    Values changed;
    randomValues(rng, &changed);
    assignValues(d, changed);
    if (d4write(d, pickRec, 0) != 0) return 8;
    if (d4unlock(d) != 0) return 9;
    last[pickRec] = changed;
  }
  std::ofstream out(report);
  for (const auto& [rec, v] : last) out << rec << ' ' << v.code << ' ' << v.cents << " [" << v.date << "]\n";
  out.close();
  if (!out) return 10;
  code4initUndo(&c);
  return 0;
}

template <typename Fn>
pid_t spawn(Fn fn) {
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return 100;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

std::map<long, Values> readReport(const std::string& path) {
  std::map<long, Values> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t open = line.find('['), close = line.rfind(']');
    std::istringstream head(line.substr(0, open));
    long rec = 0;
    Values v;
    head >> rec >> v.code >> v.cents;
    v.date = line.substr(open + 1, close - open - 1);
    out[rec] = v;
  }
  return out;
}

class IndexConcurrency : public EngineTest {
 protected:
  std::vector<long> walk(DATA4* d, const char* tag) {
    d4tagSelect(d, d4tag(d, tag));
    std::vector<long> recs;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) recs.push_back(d4recNo(d));
    return recs;
  }
};

TEST_F(IndexConcurrency, TwoProcessesAppendingAndChangingKeepEveryTagRight) {
  std::string table = dir.file("SHARED.DBF");
  {
    DATA4* d = d4create(&cb, table.c_str(), kFields, nullptr);
    ASSERT_NE(d, nullptr);
    std::mt19937 rng(3);
    for (int i = 1; i <= kSeed; ++i) {
      Values v;
      randomValues(rng, &v);
      d4blank(d);
      f4assign(d4field(d, "WHO"), "SEED");
      f4assignInt(d4field(d, "SEQ"), i);
      assignValues(d, v);
      ASSERT_EQ(d4write(d, 0, 0), 0);
    }
    ASSERT_NE(i4create(d, nullptr, kTags), nullptr);
    // Closed before forking: locks belong to open file descriptions, which
    // children would share.
    ASSERT_EQ(d4close(d), 0);
  }
  std::string reportA = dir.file("a.txt"), reportB = dir.file("b.txt");
  // Both writers wait at a gate (the end of a pipe) so that they overlap.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  auto start = [&](const char* who, unsigned seed, const std::string& report) {
    return spawn([&, who, seed] {
      close(gate[1]);
      char byte;
      if (read(gate[0], &byte, 1) != 0) return 20;
      return writer(table, who, seed, report);
    });
  };
  pid_t a = start("ALPHA", 11, reportA);
  pid_t b = start("BETA", 22, reportB);
  close(gate[0]);
  close(gate[1]);
  ASSERT_EQ(waitFor(a), 0) << "writer ALPHA";
  ASSERT_EQ(waitFor(b), 0) << "writer BETA";

  cb.autoOpen = 1;
  DATA4* d = d4open(&cb, table.c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d4index(d, nullptr), nullptr);
  ASSERT_EQ(d4recCount(d), kSeed + 2 * kEach);

  // Every record holds what its writer last wrote; none is lost or shared.
  std::map<long, Values> alpha = readReport(reportA), beta = readReport(reportB);
  ASSERT_EQ(alpha.size(), static_cast<size_t>(kEach));
  ASSERT_EQ(beta.size(), static_cast<size_t>(kEach));
  for (const auto* report : {&alpha, &beta})
    for (const auto& [rec, v] : *report) {
      ASSERT_EQ(d4go(d, rec), 0);
      Values got = readValues(d);
      ASSERT_EQ(got.code, v.code) << "record " << rec;
      ASSERT_EQ(got.cents, v.cents) << "record " << rec;
      ASSERT_EQ(got.date, v.date) << "record " << rec;
      ASSERT_EQ(report == &alpha ? beta.count(rec) : alpha.count(rec), 0u) << "record " << rec;
    }

  long positive = 0, turns = 0;
  char lastWho = 0;
  for (long r = 1; r <= d4recCount(d); ++r) {
    ASSERT_EQ(d4go(d, r), 0);
    if (f4double(d4field(d, "AMT")) > 0) ++positive;
    char who = f4str(d4field(d, "WHO"))[0];
    turns += r > kSeed + 1 && who != lastWho;
    lastWho = who;
  }
  // How often the writers took turns: shown, not checked (timing decides).
  RecordProperty("writer_turns", static_cast<int>(turns));
  const std::map<std::string, long> qualifying = {{"CODE", d4recCount(d)}, {"AMT", positive}, {"DAT", d4recCount(d)}};

  std::map<std::string, std::vector<long>> kept;
  for (const TAG4INFO* t = kTags; t->name; ++t) {
    kept[t->name] = walk(d, t->name);
    EXPECT_EQ(static_cast<long>(kept[t->name].size()), qualifying.at(t->name)) << t->name;
    std::set<long> distinct(kept[t->name].begin(), kept[t->name].end());
    EXPECT_EQ(distinct.size(), kept[t->name].size()) << t->name << " lists a record twice";
  }

  // An outside reader sees the same entries, when it is here.
  if (!qvtest::indexDumpOracle().empty()) {
    for (const TAG4INFO* t = kTags; t->name; ++t) {
      std::vector<qvtest::IndexDumpEntry> listed;
      std::string error;
      ASSERT_TRUE(
          qvtest::indexDump(i4fileName(d4index(d, nullptr)), t->name, t->name != std::string("CODE"), &listed, &error))
          << error;
      std::vector<long> recs;
      for (const auto& e : listed) recs.push_back(e.recno);
      EXPECT_TRUE(recs == kept[t->name]) << t->name << ": index_dump differs from our walk";
    }
  } else if (qvtest::oracleRequired()) {
    ADD_FAILURE() << "index_dump (Debian libdbd-xbase-perl) is missing (needed with CI=true)";
  }

  ASSERT_EQ(d4reindex(d), 0);
  for (const TAG4INFO* t = kTags; t->name; ++t)
    EXPECT_TRUE(walk(d, t->name) == kept[t->name]) << t->name << ": a fresh build orders the records otherwise";
}

}  // namespace
