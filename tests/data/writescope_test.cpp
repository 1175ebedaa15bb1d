// All-or-nothing saves: scopes over three tables with memos and tags that
// fail at every write, programs killed at every write and recovered by the
// next company opening, and two processes moving amounts between two
// shared records.
#include "data/writescope.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/company_fixture.h"
#include "data/recordat.h"
#include "data/recordlock.h"
#include "data/undofile.h"
#include "engine/file4.h"
#include "support/dbfwhole.h"
#include "support/oracle.h"
#include "support/processes.h"

namespace {

namespace fs = std::filesystem;
using qvtest::CompanyFixture;

// ---------------------------------------------------------------------------
// Three tables of a document: header, lines and item cards, each with a memo
// and tags, one of them unique and one leaving out deleted records.

const FIELD4INFO kHdrFields[] = {{"DOCNUM", 'C', 10, 0, 0}, {"AMOUNT", 'N', 12, 2, 0}, {"NOTE", 'M', 10, 0, 0},
                                 {nullptr, 0, 0, 0, 0}};
const TAG4INFO kHdrTags[] = {{"DOCNUM", "DOCNUM", ".NOT.DELETED()", r4unique, 0},
                             {"AMOUNT", "STR(AMOUNT,12,2)", nullptr, 0, 0},
                             {nullptr, nullptr, nullptr, 0, 0}};
const FIELD4INFO kLineFields[] = {{"DOCNUM", 'C', 10, 0, 0}, {"SEQ", 'N', 3, 0, 0},  {"ITEM", 'C', 10, 0, 0},
                                  {"QTY", 'N', 10, 2, 0},    {"TEXT", 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
const TAG4INFO kLineTags[] = {{"DOCSEQ", "DOCNUM+STR(SEQ,3)", ".NOT.DELETED()", 0, 0},
                              {"ITEM", "ITEM", nullptr, 0, 0},
                              {nullptr, nullptr, nullptr, 0, 0}};
const FIELD4INFO kCardFields[] = {{"ITEM", 'C', 10, 0, 0}, {"BAL", 'N', 12, 2, 0}, {"REMARK", 'M', 10, 0, 0},
                                  {nullptr, 0, 0, 0, 0}};
const TAG4INFO kCardTags[] = {{"ITEM", "ITEM", nullptr, 0, 0}, {"BAL", "STR(BAL,12,2)", nullptr, 0, 1},
                              {nullptr, nullptr, nullptr, 0, 0}};

const char* const kTables[] = {"HDR", "LINE", "CARD"};

using Values = std::map<std::string, std::string>;

void assignAll(DATA4* d, const Values& values) {
  for (const auto& [name, value] : values) {
    FIELD4* f = d4field(d, name.c_str());
    ASSERT_NE(f, nullptr) << name;
    if (f4type(f) == 'M')
      f4memoAssign(f, value.c_str());
    else
      f4assign(f, value.c_str());
  }
}

// The program's engine settings.
struct Engine {
  Engine() {
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.safety = 0;
    cb.lockAttempts = 1;
    cb.unlockAuto = 0;
    cb.autoOpen = 0;
    cb.singleOpen = 0;
    cb.errDefaultUnique = r4unique;  // a duplicate key refuses the write
  }
  ~Engine() { code4initUndo(&cb); }
  DATA4* open(const std::string& folder, const char* table) {
    std::string path = folder + "/" + table;
    DATA4* d = d4open(&cb, path.c_str());
    if (d != nullptr && i4open(d, path.c_str()) == nullptr) return nullptr;
    return d;
  }
  CODE4 cb{};
};

std::string longText(char c, size_t n) { return std::string(n, c); }

void makeTables(const std::string& folder) {
  Engine e;
  struct Def {
    const char* name;
    const FIELD4INFO* fields;
    const TAG4INFO* tags;
  } defs[] = {{"HDR", kHdrFields, kHdrTags}, {"LINE", kLineFields, kLineTags}, {"CARD", kCardFields, kCardTags}};
  for (const Def& def : defs) {
    DATA4* d = d4create(&e.cb, (folder + "/" + def.name).c_str(), def.fields, def.tags);
    ASSERT_NE(d, nullptr) << def.name;
    d4close(d);
  }
  auto add = [&](const char* table, const Values& values, bool deleted = false) {
    DATA4* d = e.open(folder, table);
    ASSERT_NE(d, nullptr);
    d4blank(d);
    assignAll(d, values);
    ASSERT_EQ(d4append(d), 0);
    if (deleted) {
      ASSERT_EQ(d4delete(d), 0);
    }
    d4close(d);
  };
  add("HDR", {{"DOCNUM", "IV001"}, {"AMOUNT", "100.00"}, {"NOTE", "first document"}});
  add("HDR", {{"DOCNUM", "IV002"}, {"AMOUNT", "250.50"}, {"NOTE", longText('n', 300)}});
  add("HDR", {{"DOCNUM", "IV003"}, {"AMOUNT", "75.25"}});
  for (int i = 1; i <= 6; ++i)
    add("LINE",
        {{"DOCNUM", i <= 3 ? "IV001" : "IV002"}, {"SEQ", std::to_string((i - 1) % 3 + 1)},
         {"ITEM", "IT" + std::to_string(i % 4)}, {"QTY", std::to_string(i) + ".00"},
         {"TEXT", i % 2 ? "line text " + std::to_string(i) : ""}},
        i == 5);
  for (int i = 0; i < 4; ++i)
    add("CARD", {{"ITEM", "IT" + std::to_string(i)}, {"BAL", std::to_string(10 * i) + ".00"},
                 {"REMARK", i == 1 ? longText('r', 150) : "card " + std::to_string(i)}});
}

// What a table holds: every record with its memo texts in place of the
// block numbers, and each tag's records in order. Records after limit
// (appended by a save that failed) must be marked deleted and are left out.
std::string tableState(const std::string& folder, const std::map<std::string, long>& limits = {}) {
  Engine e;
  std::string out;
  for (const char* name : kTables) {
    DATA4* d = e.open(folder, name);
    if (d == nullptr) return "cannot open " + std::string(name);
    long count = d4recCount(d);
    auto limit = limits.find(name);
    long last = limit == limits.end() ? count : limit->second;
    out += std::string(name) + " " + std::to_string(last) + "\n";
    std::vector<int> memos = undo::MemoFields(d);
    for (long rec = 1; rec <= count; ++rec) {
      d4go(d, rec);
      if (rec > last) {
        if (!d4deleted(d)) out += "  appended record " + std::to_string(rec) + " not deleted\n";
        continue;
      }
      std::string image(d4record(d), static_cast<size_t>(d4recWidth(d)));
      for (int j : memos) {
        FIELD4* f = d4fieldJ(d, j);
        image.replace(static_cast<size_t>(f4ptr(f) - d4record(d)), static_cast<size_t>(f4len(f)),
                      "[" + std::string(f4memoStr(f)) + "]");
      }
      out += "  " + image + "\n";
    }
    for (TAG4* t = d4tagNext(d, nullptr); t != nullptr; t = d4tagNext(d, t)) {
      d4tagSelect(d, t);
      out += std::string("  tag ") + t4alias(t) + ":";
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (d4recNo(d) <= last) out += " " + std::to_string(d4recNo(d));
      out += "\n";
    }
    d4close(d);
  }
  return out;
}

std::map<std::string, long> counts(const std::string& folder) {
  Engine e;
  std::map<std::string, long> n;
  for (const char* name : kTables) {
    DATA4* d = e.open(folder, name);
    n[name] = d ? d4recCount(d) : -1;
    if (d) d4close(d);
  }
  return n;
}

// The names of the undo files in folder that hold a save recovery would
// put back (a program's file between its saves holds none).
std::vector<std::string> undoFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (const std::string& path : UnfinishedSaves(folder.c_str())) files.push_back(fs::path(path).filename().string());
  return files;
}

// The names of every undo file in folder, holding a save or not.
std::vector<std::string> undoFilesOnDisk(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".UND") == 0) files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// ---------------------------------------------------------------------------
// Saves as scripts.

struct Op {
  enum Kind { Append, Rewrite, Delete, Recall, Begin, End } kind;
  const char* table = nullptr;
  long rec = 0;
  Values values = {};
};

int writesOf(const std::vector<Op>& ops) {
  int n = 0;
  for (const Op& op : ops) n += op.kind != Op::Begin && op.kind != Op::End;
  return n;
}

// Runs a script through scopes (or straight through the engine) and
// answers the outermost Commit.
int runScript(Engine& e, const std::string& folder, const std::vector<Op>& ops, bool scoped = true) {
  std::map<std::string, DATA4*> tables;
  for (const char* name : kTables) tables[name] = e.open(folder, name);
  std::vector<std::unique_ptr<WriteScope>> scopes;
  if (scoped) scopes.push_back(std::make_unique<WriteScope>(folder.c_str()));
  for (const Op& op : ops) {
    if (op.kind == Op::Begin) {
      if (scoped) scopes.push_back(std::make_unique<WriteScope>(folder.c_str()));
      continue;
    }
    if (op.kind == Op::End) {
      if (scoped) {
        scopes.back()->Commit();
        scopes.pop_back();
      }
      continue;
    }
    DATA4* d = tables[op.table];
    WriteScope* s = scoped ? scopes.back().get() : nullptr;
    if (op.kind == Op::Append) {
      d4blank(d);
      assignAll(d, op.values);
      if (s) {
        s->Append(d);
      } else {
        d4append(d);
      }
      continue;
    }
    d4go(d, op.rec);
    if (LockRecord(d, 0) != 0) {
      if (s) s->Fail();
      continue;
    }
    if (op.kind == Op::Rewrite) {
      assignAll(d, op.values);
      if (s) s->Write(d, op.rec); else d4write(d, op.rec, 0);
    } else if (op.kind == Op::Delete) {
      if (s) s->Delete(d); else d4delete(d);
    } else {
      if (s) s->Recall(d); else d4recall(d);
    }
  }
  int rc = scoped ? scopes.front()->Commit() : 0;
  for (auto& [name, d] : tables) {
    d4unlock(d);
    d4close(d);
  }
  return rc;
}

// A new document (header, three lines, two cards with longer remarks, a
// nested posting that rewrites the header's note).
const std::vector<Op> kNewDocument = {
    {Op::Append, "HDR", 0, {{"DOCNUM", "IV004"}, {"AMOUNT", "60.00"}, {"NOTE", "new document"}}},
    {Op::Append, "LINE", 0, {{"DOCNUM", "IV004"}, {"SEQ", "1"}, {"ITEM", "IT1"}, {"QTY", "1.00"}, {"TEXT", "a"}}},
    {Op::Append, "LINE", 0, {{"DOCNUM", "IV004"}, {"SEQ", "2"}, {"ITEM", "IT2"}, {"QTY", "2.00"}}},
    {Op::Append, "LINE", 0, {{"DOCNUM", "IV004"}, {"SEQ", "3"}, {"ITEM", "IT3"}, {"QTY", "3.00"}, {"TEXT", "c"}}},
    {Op::Rewrite, "CARD", 2, {{"BAL", "9.00"}, {"REMARK", longText('x', 400)}}},
    {Op::Rewrite, "CARD", 3, {{"BAL", "17.00"}, {"REMARK", "shorter"}}},
    {Op::Begin},
    {Op::Rewrite, "HDR", 4, {{"NOTE", "posted " + longText('p', 200)}}},
    {Op::Rewrite, "CARD", 4, {{"BAL", "27.00"}}},
    {Op::End},
};

// A changed document: the header's memo shrinks, a line goes, one line is
// rewritten twice, a deleted line comes back, a line and a card are added
// in a nested scope.
const std::vector<Op> kChangedDocument = {
    {Op::Rewrite, "HDR", 2, {{"AMOUNT", "199.00"}, {"NOTE", "short"}}},
    {Op::Delete, "LINE", 2},
    {Op::Rewrite, "LINE", 1, {{"QTY", "7.00"}, {"TEXT", longText('l', 500)}}},
    {Op::Rewrite, "LINE", 1, {{"SEQ", "9"}, {"TEXT", ""}}},
    {Op::Recall, "LINE", 5},
    {Op::Begin},
    {Op::Append, "LINE", 0, {{"DOCNUM", "IV002"}, {"SEQ", "4"}, {"ITEM", "IT9"}, {"TEXT", "added"}}},
    {Op::Begin},
    {Op::Append, "CARD", 0, {{"ITEM", "IT9"}, {"BAL", "1.00"}, {"REMARK", "new card"}}},
    {Op::Rewrite, "CARD", 1, {{"ITEM", "IT0B"}, {"REMARK", ""}}},
    {Op::End},
    {Op::End},
};

// A deleted document: header and its lines go, a card's remark is emptied
// and an appended header is rewritten before the end.
const std::vector<Op> kDeletedDocument = {
    {Op::Delete, "HDR", 1},
    {Op::Delete, "LINE", 1},
    {Op::Delete, "LINE", 3},
    {Op::Rewrite, "CARD", 2, {{"REMARK", ""}}},
    {Op::Append, "HDR", 0, {{"DOCNUM", "CN001"}, {"AMOUNT", "-100.00"}, {"NOTE", "credit"}}},
    {Op::Rewrite, "HDR", 4, {{"AMOUNT", "-90.00"}, {"NOTE", "credit, changed"}}},
};

int g_failAt = 0;
int failAtHook(int write, WriteScopeStage stage) {
  return stage == WriteScopeStage::BeforeChange && write == g_failAt ? 1 : 0;
}

class WriteScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::reportedErrors().clear();
    error4setReporter(qvtest::collectError);
  }
  void TearDown() override {
    SetWriteScopeTestHook(nullptr);
    g_failAt = 0;
    error4setReporter(nullptr);
  }
  std::string fresh(const std::string& name) {
    std::string folder = dir.path() + "/" + name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    makeTables(folder);
    return folder;
  }
  qvtest::TempDir dir;
};

struct ScriptCase {
  const char* name;
  const std::vector<Op>* ops;
};
const ScriptCase kScripts[] = {
    {"new document", &kNewDocument}, {"changed document", &kChangedDocument}, {"deleted document", &kDeletedDocument}};

TEST_F(WriteScopeTest, FailingAtEveryWriteLeavesEveryTableAsBefore) {
  SetWriteScopeTestHook(failAtHook);
  for (const ScriptCase& c : kScripts) {
    const std::string folder = fresh("t");
    const std::string before = tableState(folder);
    const auto countsBefore = counts(folder);
    const int writes = writesOf(*c.ops);
    for (int n = 1; n <= writes; ++n) {
      SCOPED_TRACE(std::string(c.name) + ", failing write " + std::to_string(n));
      g_failAt = n;
      {
        Engine e;
        EXPECT_EQ(runScript(e, folder, *c.ops), -1);
      }
      EXPECT_EQ(tableState(folder, countsBefore), before);
      EXPECT_TRUE(undoFiles(folder).empty());
    }
    // Without a failure the scope writes what the same writes do without it.
    g_failAt = 0;
    const std::string plain = fresh("plain");
    {
      Engine e;
      runScript(e, plain, *c.ops, false);
    }
    const std::string saved = fresh("saved");
    {
      Engine e;
      EXPECT_EQ(runScript(e, saved, *c.ops), 0) << c.name;
    }
    EXPECT_EQ(tableState(saved), tableState(plain)) << c.name;
    EXPECT_NE(tableState(saved), before) << c.name;
    EXPECT_TRUE(undoFiles(saved).empty());
  }
}

// A save of many records grows the buffers a thread's saves share past what
// is kept for the next one: put back whole when it fails, it leaves the
// saves after it all or nothing as well.
TEST_F(WriteScopeTest, ALargeSaveAndTheSavesAfterItAreAllOrNothing) {
  const std::string folder = fresh("large");
  constexpr long kLines = 1600;
  std::vector<Op> fill, emptyAll;
  for (long i = 1; i <= kLines; ++i)
    fill.push_back({Op::Append, "LINE", 0,
                    {{"DOCNUM", "BIG"}, {"SEQ", std::to_string(i % 1000)}, {"ITEM", "IT" + std::to_string(i % 7)},
                     {"QTY", "1.00"}}});
  {
    Engine e;
    ASSERT_EQ(runScript(e, folder, fill), 0);
  }
  const std::string filled = tableState(folder);
  const auto filledCounts = counts(folder);
  ASSERT_EQ(filledCounts.at("LINE"), 6 + kLines);
  for (long rec = 7; rec <= 6 + kLines; ++rec) emptyAll.push_back({Op::Delete, "LINE", rec});
  emptyAll.push_back({Op::Rewrite, "CARD", 1, {{"BAL", "5.00"}}});

  SetWriteScopeTestHook(failAtHook);
  g_failAt = writesOf(emptyAll);
  {
    Engine e;
    EXPECT_EQ(runScript(e, folder, emptyAll), -1);
  }
  EXPECT_EQ(tableState(folder, filledCounts), filled);
  EXPECT_TRUE(undoFiles(folder).empty());
  for (int n = 1; n <= writesOf(kChangedDocument); ++n) {
    SCOPED_TRACE("the next save failing at write " + std::to_string(n));
    g_failAt = n;
    Engine e;
    EXPECT_EQ(runScript(e, folder, kChangedDocument), -1);
    EXPECT_EQ(tableState(folder, filledCounts), filled);
  }
  g_failAt = 0;
  {
    Engine e;
    EXPECT_EQ(runScript(e, folder, emptyAll), 0);
  }
  const std::string emptied = tableState(folder);
  const auto emptiedCounts = counts(folder);
  EXPECT_NE(emptied, filled);
  EXPECT_TRUE(undoFiles(folder).empty());
  // Nothing of the large saves is left for a failing one to put back.
  g_failAt = writesOf(kChangedDocument);
  {
    Engine e;
    EXPECT_EQ(runScript(e, folder, kChangedDocument), -1);
  }
  EXPECT_EQ(tableState(folder, emptiedCounts), emptied);
}

TEST_F(WriteScopeTest, RefusedWritesExceptionsAndTheCallersVerdictPutEverythingBack) {
  const std::string folder = fresh("t");
  const std::string before = tableState(folder);
  const auto countsBefore = counts(folder);

  // The engine refuses a duplicate document number half-way.
  std::vector<Op> duplicate(kNewDocument.begin(), kNewDocument.begin() + 5);
  duplicate.push_back({Op::Append, "HDR", 0, {{"DOCNUM", "IV001"}}});
  {
    Engine e;
    EXPECT_EQ(runScript(e, folder, duplicate), -1);
  }
  EXPECT_EQ(tableState(folder, countsBefore), before);

  // An exception leaves the scope without a commit.
  {
    Engine e;
    DATA4* hdr = e.open(folder, "HDR");
    try {
      WriteScope s(folder.c_str());
      d4go(hdr, 1);
      ASSERT_EQ(LockRecord(hdr, 0), 0);
      assignAll(hdr, {{"AMOUNT", "1.00"}, {"NOTE", "changed"}});
      ASSERT_EQ(s.Write(hdr, 1), 0);
      throw std::runtime_error("posting failed");
    } catch (const std::runtime_error&) {
    }
    // The failed save left the buffer as the user typed it, not marked for
    // writing.
    EXPECT_EQ(std::string(f4str(d4field(hdr, "AMOUNT"))), "        1.00");
    EXPECT_EQ(d4changed(hdr, -1), 0);
  }
  EXPECT_EQ(tableState(folder, countsBefore), before);

  // An inner scope that fails fails the save; later writes are refused.
  {
    Engine e;
    DATA4* card = e.open(folder, "CARD");
    WriteScope outer(folder.c_str());
    d4go(card, 1);
    assignAll(card, {{"BAL", "5.00"}});
    ASSERT_EQ(outer.Write(card, 1), 0);
    {
      WriteScope inner(folder.c_str());
      d4go(card, 2);
      assignAll(card, {{"REMARK", "inner"}});
      ASSERT_EQ(inner.Write(card, 2), 0);
      inner.Fail();
      EXPECT_EQ(inner.Commit(), -1);
    }
    d4go(card, 3);
    assignAll(card, {{"BAL", "6.00"}});
    EXPECT_EQ(outer.Write(card, 3), -1);
    EXPECT_EQ(outer.Commit(), -1);
  }
  EXPECT_EQ(tableState(folder, countsBefore), before);
  EXPECT_TRUE(undoFiles(folder).empty());
}

TEST_F(WriteScopeTest, ChangedRecordsStayLockedUntilTheScopeEnds) {
  const std::string folder = fresh("t");
  Engine mine, other;
  DATA4* card = mine.open(folder, "CARD");
  DATA4* theirs = other.open(folder, "CARD");
  {
    WriteScope s(folder.c_str());
    d4go(card, 2);
    assignAll(card, {{"BAL", "1.00"}});
    // Written without a lock of the caller's: the scope takes it.
    ASSERT_EQ(s.Write(card, 2), 0);
    d4blank(card);
    assignAll(card, {{"ITEM", "IT7"}});
    ASSERT_EQ(s.Append(card), 0);
    EXPECT_TRUE(WriteScope::HoldsLocks());
    // The new record first: it is still held back with the save's count.
    EXPECT_EQ(d4lock(theirs, 5), r4locked);
    EXPECT_EQ(d4lock(theirs, 2), r4locked);
    EXPECT_EQ(d4lock(theirs, 5), r4locked);
    // The append position is free for others meanwhile.
    EXPECT_EQ(d4lockAppend(theirs), 0);
    d4unlock(theirs);
    // A record another user holds is refused at once, and fails the save.
    ASSERT_EQ(d4lock(theirs, 3), 0);
    d4go(card, 3);
    EXPECT_EQ(s.Write(card, 3), r4locked);
    d4unlock(theirs);
    EXPECT_EQ(s.Commit(), -1);
  }
  EXPECT_FALSE(WriteScope::Active());
  EXPECT_EQ(d4lock(theirs, 2), 0);
  EXPECT_EQ(d4lock(theirs, 5), 0);
  ASSERT_EQ(d4go(theirs, 2), 0);
  EXPECT_EQ(std::string(f4str(d4field(theirs, "BAL"))), "       10.00");
}

// Whether another process can lock record rec of table (0: the whole table)
// right now; it lets go at once.
bool lockableByAnotherProcess(const std::string& folder, const char* table, long rec) {
  pid_t pid = fork();
  if (pid == 0) {
    Engine e;
    DATA4* d = e.open(folder, table);
    if (d == nullptr) _exit(2);
    _exit((rec == 0 ? d4lockAll(d) : d4lock(d, rec)) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A form holds its document and its customer across an edit; a save inside
// the edit writes them and a line, takes a lock of its own and appends. At
// its end, committed or failed, only what the save locked is free.
TEST_F(WriteScopeTest, TheScopeReleasesOnlyTheLocksTakenSinceItBegan) {
  struct Case {
    const char* name;
    bool fail;
    bool cardTableInside;  // the save locks the whole CARD table itself
  };
  const Case cases[] = {{"committed", false, false},
                        {"failed", true, false},
                        {"committed under a table lock of its own", false, true},
                        {"failed under a table lock of its own", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = fresh("held");
    Engine form;
    DATA4* hdr = form.open(folder, "HDR");
    DATA4* line = form.open(folder, "LINE");
    DATA4* card = form.open(folder, "CARD");
    ASSERT_EQ(d4go(hdr, 2), 0);
    ASSERT_EQ(LockRecord(hdr, 0), 0);
    ASSERT_EQ(d4go(card, 2), 0);
    ASSERT_EQ(LockRecord(card, 0), 0);
    {
      WriteScope save(folder.c_str());
      if (c.cardTableInside) {
        ASSERT_EQ(LockTable(card), 0);
      }
      assignAll(hdr, {{"AMOUNT", "12.00"}});
      ASSERT_EQ(save.Write(hdr, 2), 0);
      assignAll(card, {{"BAL", "3.00"}});
      ASSERT_EQ(save.Write(card, 2), 0);
      ASSERT_EQ(d4go(card, 3), 0);
      ASSERT_EQ(LockRecord(card, 0), 0);
      assignAll(card, {{"BAL", "4.00"}});
      ASSERT_EQ(save.Write(card, 3), 0);
      ASSERT_EQ(d4go(line, 1), 0);
      assignAll(line, {{"QTY", "8.00"}});
      ASSERT_EQ(save.Write(line, 1), 0);
      d4blank(line);
      assignAll(line, {{"DOCNUM", "IV002"}, {"SEQ", "4"}});
      ASSERT_EQ(save.Append(line), 0);
      if (c.fail) save.Fail();
      EXPECT_EQ(save.Commit(), c.fail ? -1 : 0);
    }
    EXPECT_FALSE(lockableByAnotherProcess(folder, "HDR", 2));
    EXPECT_FALSE(lockableByAnotherProcess(folder, "CARD", 2));
    EXPECT_FALSE(lockableByAnotherProcess(folder, "CARD", 0));
    EXPECT_EQ(d4lockTest(hdr, 2), 1);
    EXPECT_EQ(d4lockTest(card, 2), 1);
    EXPECT_EQ(d4lockTestFile(card), 0);
    EXPECT_TRUE(lockableByAnotherProcess(folder, "CARD", 3));
    EXPECT_TRUE(lockableByAnotherProcess(folder, "CARD", 4));
    EXPECT_TRUE(lockableByAnotherProcess(folder, "LINE", 1));
    EXPECT_TRUE(lockableByAnotherProcess(folder, "LINE", 7));
    EXPECT_TRUE(lockableByAnotherProcess(folder, "LINE", 0));
    EXPECT_TRUE(lockableByAnotherProcess(folder, "HDR", 1));
    // The form's own end of the edit frees the rest.
    d4unlock(hdr);
    d4unlock(card);
    EXPECT_TRUE(lockableByAnotherProcess(folder, "HDR", 0));
    EXPECT_TRUE(lockableByAnotherProcess(folder, "CARD", 0));
  }
}

TEST_F(WriteScopeTest, AnUndoFileThatCannotBeAppliedIsKept) {
  const std::string folder = fresh("t");
  // A program dies in the middle of a save...
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SetWriteScopeTestHook([](int write, WriteScopeStage) -> int {
      if (write == 3) kill(getpid(), SIGKILL);
      return 0;
    });
    Engine e;
    runScript(e, folder, kChangedDocument);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(undoFiles(folder).size(), 1u);
  // ...and someone changes one of its records before the company is opened.
  {
    Engine e;
    DATA4* hdr = e.open(folder, "HDR");
    d4go(hdr, 2);
    assignAll(hdr, {{"AMOUNT", "1.00"}});
    ASSERT_EQ(d4write(hdr, 2, 0), 0);
  }
  const std::string changed = tableState(folder);
  UndoRecovery found;
  EXPECT_EQ(RecoverInterruptedSaves(folder.c_str(), &found), -1);
  ASSERT_EQ(found.kept.size(), 1u);
  EXPECT_NE(found.kept[0].reason.find("HDR record 2"), std::string::npos) << found.kept[0].reason;
  EXPECT_TRUE(found.restored.empty());
  EXPECT_EQ(undoFiles(folder).size(), 1u);
  EXPECT_EQ(tableState(folder), changed);

  // A living program's undo file is left alone.
  Engine e;
  DATA4* card = e.open(folder, "CARD");
  WriteScope s(folder.c_str());
  d4go(card, 1);
  ASSERT_EQ(s.Write(card, 1), 0);
  UndoRecovery second;
  RecoverInterruptedSaves(folder.c_str(), &second);
  EXPECT_EQ(second.kept.size(), 1u);
  EXPECT_TRUE(second.restored.empty());
  EXPECT_EQ(undoFiles(folder).size(), 2u);
  EXPECT_EQ(s.Commit(), 0);
  EXPECT_EQ(undoFiles(folder).size(), 1u);
}

// A program keeps its undo file from save to save; a child it forks holds
// the same file open. Whatever the child does, the parent's save stays
// unfinished until the parent ends it, and the file stays for the parent's
// next save.
TEST_F(WriteScopeTest, AForkedChildNeitherEndsNorRemovesItsParentsUndoFile) {
  const std::string folder = fresh("fork");
  {
    Engine e;
    ASSERT_EQ(runScript(e, folder, kNewDocument), 0);
  }
  const std::vector<std::string> parents = undoFilesOnDisk(folder);
  ASSERT_EQ(parents.size(), 1u);
  EXPECT_TRUE(undoFiles(folder).empty());
  struct Case {
    const char* name;
    bool parentInSave;
    std::function<void(undo::File& inherited)> child;
  };
  auto saveInFolder = [&](undo::File&) {
    Engine e;
    if (runScript(e, folder, kChangedDocument) != 0) _exit(1);
  };
  const Case cases[] = {
      {"the child ends without saving", false, [](undo::File&) {}},
      {"the child saves in the folder while the parent is between saves", false, saveInFolder},
      {"the child saves in the folder during the parent's save", true, saveInFolder},
      {"the child ends the save it inherited", true, [](undo::File& inherited) { inherited.Remove(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeTables(folder);
    undo::File save;
    if (c.parentInSave) ASSERT_TRUE(save.Append(folder, std::string()));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      c.child(save);
      std::exit(0);  // through the exit handlers, which drop the file a program keeps
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(undoFilesOnDisk(folder), parents);
    EXPECT_EQ(undoFiles(folder), c.parentInSave ? parents : std::vector<std::string>{});
    save.Remove();
    EXPECT_TRUE(undoFiles(folder).empty());
    EXPECT_EQ(undoFilesOnDisk(folder), parents);
  }
  // The parent's next save still uses it.
  Engine e;
  ASSERT_EQ(runScript(e, folder, kChangedDocument), 0);
  EXPECT_EQ(undoFilesOnDisk(folder), parents);
}

// ---------------------------------------------------------------------------
// Killed programs and the next company opening.

class KilledSaveTest : public CompanyFixture {
 public:
  void SetUp() override {
    CompanyFixture::SetUp();
    std::ofstream(program + "/THAI/IS.TXT", std::ios::app) << "580\tput back %s\n639\tkept %s (%s)\n643\tno index %s %s\n"
                                                                 "646\tchanged %s record %s\n9942\t%s: index %s waits\n";
    writeCompany();
  }

  // The survivor meets the dead save: at the company's opening, or as
  // another process locks a card (the save is put back first).
  void survive(const std::string& folder, bool atOpening) {
    if (atOpening) {
      ASSERT_EQ(OpenCompanyData(&db), 0);
      return;
    }
    Engine e;
    DATA4* card = e.open(folder, "CARD");
    ASSERT_EQ(d4go(card, 4), 0);
    ASSERT_EQ(LockRecord(card, 0), 0);
  }

  // A saver of a new document in another process, stopped after its
  // stopAt-th change with its locks held; its pid.
  static pid_t saverStoppedAfter(const std::string& folder, int stopAt) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
      static int readyFd, stopWrite;
      readyFd = ready[1];
      stopWrite = stopAt;
      SetWriteScopeTestHook([](int write, WriteScopeStage s) -> int {
        if (write == stopWrite && s == WriteScopeStage::AfterChange) {
          char c = 'r';
          if (::write(readyFd, &c, 1) != 1) _exit(2);
          pause();
        }
        return 0;
      });
      Engine e;
      _exit(runScript(e, folder, kNewDocument) == 0 ? 0 : 1);
    }
    char c = 0;
    if (pid > 0 && read(ready[0], &c, 1) != 1) pid = -1;
    close(ready[0]);
    close(ready[1]);
    return pid;
  }

  // Fresh tables, what they hold, and a saver of a new document stopped
  // over them after its stopAt-th change (pid -1 when it did not start).
  struct StoppedSave {
    std::string before;
    std::map<std::string, long> counts;
    pid_t pid;
  };
  static StoppedSave freshTablesUnderAStoppedSave(const std::string& folder, int stopAt) {
    makeTables(folder);
    StoppedSave s{tableState(folder), counts(folder), -1};
    s.pid = saverStoppedAfter(folder, stopAt);
    return s;
  }

  // ISLOG entries that name a put-back save.
  std::vector<std::string> putBackEntries() {
    std::vector<std::string> texts;
    Writer w;
    DATA4* log = w.open(program + "/SECURE/ISLOG.DBF");
    if (log == nullptr) return texts;
    for (long rec = 1; rec <= d4recCount(log); ++rec) {
      d4go(log, rec);
      std::string text = f4str(d4field(log, "MSGTEXT"));
      if (text.rfind("put back", 0) == 0) texts.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return texts;
  }
};

// The wait status of a program running ops that kills itself at write n
// (before or after that change); with fewer writes it ends normally, 0 when
// the script succeeded.
int runKilledAt(const std::string& folder, const std::vector<Op>& ops, int n, WriteScopeStage stage) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    static int killAt;
    static WriteScopeStage killStage;
    killAt = n;
    killStage = stage;
    SetWriteScopeTestHook([](int write, WriteScopeStage s) -> int {
      if (write == killAt && s == killStage) kill(getpid(), SIGKILL);
      return 0;
    });
    Engine e;
    _exit(runScript(e, folder, ops) == 0 ? 0 : 1);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid ? status : -1;
}

TEST_F(KilledSaveTest, KilledAtEveryWriteTheNextOpeningLeavesTablesBeforeOrAfter) {
  for (const ScriptCase& c : kScripts) {
    const std::string folder = data();
    makeTables(folder);
    const std::string before = tableState(folder);
    const auto countsBefore = counts(folder);
    std::string after;
    {
      Engine e;
      ASSERT_EQ(runScript(e, folder, *c.ops), 0);
      after = tableState(folder);
    }
    const int writes = writesOf(*c.ops);
    for (int n = 1; n <= writes + 1; ++n) {
      for (WriteScopeStage stage : {WriteScopeStage::BeforeChange, WriteScopeStage::AfterChange}) {
        SCOPED_TRACE(std::string(c.name) + ", killed at write " + std::to_string(n) +
                     (stage == WriteScopeStage::BeforeChange ? " before" : " after") + " the change");
        makeTables(folder);
        size_t logged = putBackEntries().size();
        const int status = runKilledAt(folder, *c.ops, n, stage);
        ASSERT_NE(status, -1);
        const bool killed = n <= writes;
        ASSERT_EQ(WIFSIGNALED(status), killed);

        ASSERT_EQ(OpenCompanyData(&db), 0);
        EXPECT_TRUE(undoFiles(folder).empty());
        EXPECT_TRUE(messages.boxes.empty());
        if (killed) {
          EXPECT_EQ(tableState(folder, countsBefore), before);
          auto entries = putBackEntries();
          ASSERT_EQ(entries.size(), logged + 1);
          EXPECT_EQ(entries.back().substr(0, 12), "put back HDR") << entries.back();
        } else {
          EXPECT_EQ(tableState(folder), after);
          EXPECT_EQ(putBackEntries().size(), logged);
        }
        if (!killed) break;
      }
    }
  }
}

TEST_F(KilledSaveTest, AnOpeningThatCannotPutASaveBackSaysSoOnceAndKeepsTheFile) {
  const std::string folder = data();
  makeTables(folder);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Killed at its first rewrite of a line: the line deleted before waits
    // in the save's batch, its entries with it, until a change goes to disk.
    SetWriteScopeTestHook([](int write, WriteScopeStage) -> int {
      if (write == 3) kill(getpid(), SIGKILL);
      return 0;
    });
    Engine e;
    runScript(e, folder, kChangedDocument);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The table cannot be opened: its index is gone.
  fs::rename(folder + "/LINE.CDX", folder + "/LINE.SAVED");
  ASSERT_EQ(OpenCompanyData(&db), 0);
  ASSERT_EQ(messages.numbers(), std::vector<int>{639});
  // The reason comes from the message file, in the user's language.
  EXPECT_NE(messages.boxes[0].text.find("(no index LINE LINE.CDX)"), std::string::npos) << messages.boxes[0].text;
  EXPECT_EQ(undoFiles(folder).size(), 1u);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{639});

  // Once it can, the next opening puts the save back.
  fs::rename(folder + "/LINE.SAVED", folder + "/LINE.CDX");
  ASSERT_EQ(OpenCompanyData(&db), 0);
  EXPECT_TRUE(undoFiles(folder).empty());
  EXPECT_EQ(putBackEntries(), std::vector<std::string>{"put back HDR, LINE"});
}

// A program killed at write n of ops (before or after that change).
void runKilled(const std::string& folder, const std::vector<Op>& ops, int n, WriteScopeStage stage) {
  ASSERT_TRUE(WIFSIGNALED(runKilledAt(folder, ops, n, stage)));
}

// What another user does after the kill, through the engine alone (as a
// program that bypassed the check would).
void appendLineUnchecked(const std::string& folder, const char* docnum) {
  Engine e;
  DATA4* line = e.open(folder, "LINE");
  ASSERT_NE(line, nullptr);
  d4blank(line);
  assignAll(line, {{"DOCNUM", docnum}, {"SEQ", "1"}, {"ITEM", "IT5"}, {"QTY", "5.00"}, {"TEXT", "survivor"}});
  ASSERT_EQ(d4append(line), 0);
}

// CARD's records as they were before any save, written back by hand (as a
// survivor that put back its part would have).
void restoreCards(const std::string& pristine, const std::string& folder) {
  Engine e;
  DATA4* from = e.open(pristine, "CARD");
  DATA4* to = e.open(folder, "CARD");
  ASSERT_TRUE(from != nullptr && to != nullptr);
  for (long rec = 1; rec <= d4recCount(from); ++rec) {
    ASSERT_EQ(d4go(from, rec), 0);
    ASSERT_EQ(d4go(to, rec), 0);
    for (const char* name : {"ITEM", "BAL"}) f4assign(d4field(to, name), f4str(d4field(from, name)));
    f4memoAssign(d4field(to, "REMARK"), f4memoStr(d4field(from, "REMARK")));
    ASSERT_EQ(d4write(to, rec, 0), 0);
  }
  // The card the save appended goes too.
  for (long rec = d4recCount(from) + 1; rec <= d4recCount(to); ++rec) {
    ASSERT_EQ(d4go(to, rec), 0);
    ASSERT_EQ(d4delete(to), 0);
  }
}

// The dead save's own append never happened and a later record took its
// number; the dead save rewrote a record twice; it moved a memo; another
// survivor had already put one of its three tables back. Whether the next
// company opening or the next process to write puts it back, the tables end
// as if the dead save had never run, beside what others did since.
TEST_F(KilledSaveTest, RecoveryCases) {
  const std::vector<Op> appendAfterCard = {
      {Op::Rewrite, "CARD", 2, {{"BAL", "1.00"}}},
      {Op::Append, "LINE", 0, {{"DOCNUM", "IV009"}, {"SEQ", "1"}, {"ITEM", "IT9"}, {"TEXT", "dead"}}},
  };
  const std::vector<Op> twiceRewritten = {
      {Op::Rewrite, "LINE", 1, {{"QTY", "7.00"}, {"TEXT", longText('l', 500)}}},
      {Op::Rewrite, "CARD", 1, {{"BAL", "2.00"}}},
      {Op::Rewrite, "LINE", 1, {{"SEQ", "9"}, {"TEXT", "second"}}},
  };
  const std::vector<Op> memoMoved = {
      {Op::Rewrite, "HDR", 1, {{"NOTE", longText('m', 900)}}},
      {Op::Rewrite, "CARD", 2, {{"REMARK", longText('q', 700)}}},
  };
  const std::vector<Op> threeTables = {
      {Op::Rewrite, "HDR", 2, {{"AMOUNT", "1.00"}, {"NOTE", "three"}}},
      {Op::Append, "LINE", 0, {{"DOCNUM", "IV002"}, {"SEQ", "4"}, {"ITEM", "IT3"}}},
      {Op::Rewrite, "CARD", 3, {{"BAL", "3.00"}, {"REMARK", "three"}}},
      {Op::Append, "CARD", 0, {{"ITEM", "IT8"}, {"BAL", "8.00"}}},
  };
  struct Case {
    const char* name;
    const std::vector<Op>* ops;
    int killAt;
    WriteScopeStage stage;
    std::function<void(const std::string& pristine, const std::string& folder)> meanwhile;
  };
  const Case cases[] = {
      {"append logged but not made, then the number reused", &appendAfterCard, 2, WriteScopeStage::BeforeChange,
       [](const std::string&, const std::string& f) { appendLineUnchecked(f, "IV010"); }},
      {"a record rewritten twice", &twiceRewritten, 3, WriteScopeStage::AfterChange, nullptr},
      {"a memo moved", &memoMoved, 2, WriteScopeStage::AfterChange, nullptr},
      {"three tables, one put back by another survivor", &threeTables, 4, WriteScopeStage::AfterChange,
       [](const std::string& pristine, const std::string& f) { restoreCards(pristine, f); }},
  };
  const std::string folder = data();
  const std::string pristine = dir.path() + "/pristine";
  fs::create_directories(pristine);
  makeTables(pristine);
  for (const Case& c : cases) {
    for (bool atOpening : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (atOpening ? ", at the opening" : ", by the next writer"));
      // What the tables hold when only the others' work happened.
      const std::string expectedFolder = dir.path() + "/expected";
      fs::remove_all(expectedFolder);
      fs::create_directories(expectedFolder);
      makeTables(expectedFolder);
      if (c.meanwhile) c.meanwhile(pristine, expectedFolder);
      const std::string expected = tableState(expectedFolder);
      const auto expectedCounts = counts(expectedFolder);

      makeTables(folder);
      runKilled(folder, *c.ops, c.killAt, c.stage);
      ASSERT_EQ(undoFiles(folder).size(), 1u);
      if (c.meanwhile) c.meanwhile(pristine, folder);
      survive(folder, atOpening);
      EXPECT_TRUE(messages.boxes.empty());
      EXPECT_TRUE(undoFiles(folder).empty());
      EXPECT_EQ(tableState(folder, expectedCounts), expected);
      messages.boxes.clear();
    }
  }
}

// A company folder copied while a save in it was dead: the copy puts the
// save back into its own tables, never into the folder it was copied from,
// which keeps its dead save until it is opened itself.
TEST_F(KilledSaveTest, ACopiedFolderPutsItsDeadSaveBackIntoItself) {
  const std::string folder = data();
  makeTables(folder);
  const std::string before = tableState(folder);
  const auto countsBefore = counts(folder);
  runKilled(folder, kNewDocument, 6, WriteScopeStage::AfterChange);
  const std::string half = tableState(folder);
  ASSERT_NE(half, before);
  const std::string copy = dir.path() + "/copy";
  fs::remove_all(copy);
  fs::copy(folder, copy, fs::copy_options::recursive);
  ASSERT_EQ(undoFiles(copy).size(), 1u);

  UndoRecovery recovered;
  EXPECT_EQ(RecoverInterruptedSaves(copy.c_str(), &recovered), 0);
  EXPECT_EQ(recovered.restored.size(), 1u);
  EXPECT_TRUE(recovered.kept.empty());
  EXPECT_TRUE(undoFiles(copy).empty());
  EXPECT_EQ(tableState(copy, countsBefore), before);
  EXPECT_EQ(tableState(folder), half);
  ASSERT_EQ(undoFiles(folder).size(), 1u);

  EXPECT_EQ(RecoverInterruptedSaves(folder.c_str(), nullptr), 0);
  EXPECT_EQ(tableState(folder, countsBefore), before);
}

// Record n of a table filled for a test: each field a value of its type
// that differs from record to record, so every tag's keys spread over many
// leaves and a new key lands between old ones.
void fillRecord(DATA4* d, long n) {
  d4blank(d);
  for (int j = 1; j <= d4numFields(d); ++j) {
    FIELD4* f = d4fieldJ(d, j);
    const long v = (n * 7919 + j * 104729) % 100000;
    const int len = static_cast<int>(f4len(f)), dec = f4decimals(f);
    switch (f4type(f)) {
      case 'C':
        f4assign(f, ("K" + std::to_string(100000 + v)).substr(0, static_cast<size_t>(len)).c_str());
        break;
      case 'N':
      case 'F': {
        const int digits = std::min(4, len - (dec > 0 ? dec + 1 : 0) - 1);
        long top = 1;
        for (int k = 0; k < digits; ++k) top *= 10;
        f4assignDouble(f, static_cast<double>(digits > 0 ? v % top : 0));
        break;
      }
      case 'D': {
        char date[9];
        std::snprintf(date, sizeof date, "2026%02ld%02ld", 1 + v % 12, 1 + v % 28);
        f4assign(f, date);
        break;
      }
      default:
        break;
    }
  }
}

std::string firstDifference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string l1, l2;
  for (int n = 1;; ++n) {
    bool g1 = static_cast<bool>(std::getline(x, l1)), g2 = static_cast<bool>(std::getline(y, l2));
    if (!g1 && !g2) return "same";
    if (l1 != l2) return "line " + std::to_string(n) + ":\n" + l1.substr(0, 300) + "\n" + l2.substr(0, 300);
  }
}

// One table as a reader sees it: its records, and each tag's records in
// order. Records after last (appended by a save put back) must be marked
// deleted and are left out.
std::string oneTableState(const std::string& folder, const char* table, long last) {
  Engine e;
  DATA4* d = e.open(folder, table);
  if (d == nullptr) return "cannot open";
  std::string out;
  for (long rec = 1; rec <= d4recCount(d); ++rec) {
    d4go(d, rec);
    if (rec > last) {
      if (!d4deleted(d)) out += "appended record " + std::to_string(rec) + " not deleted\n";
      continue;
    }
    out.append(d4record(d), static_cast<size_t>(d4recWidth(d))).append("\n");
  }
  for (TAG4* t = d4tagNext(d, nullptr); t != nullptr; t = d4tagNext(d, t)) {
    d4tagSelect(d, t);
    out += std::string("tag ") + t4alias(t) + ":";
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (d4recNo(d) <= last) out += " " + std::to_string(d4recNo(d));
    out += "\n";
  }
  return out;
}

// A save of one record appended and one rewritten with other keys, through
// the program's engine settings: the answer of its Commit.
int saveOneTable(const std::string& folder, const char* table, long newRecord, long changed) {
  Engine e;
  DATA4* d = e.open(folder, table);
  if (d == nullptr) return -10;
  WriteScope s(folder.c_str());
  for (long n = 0; n < 40; ++n) {
    fillRecord(d, newRecord + 2 + n);
    s.Append(d);
  }
  if (d4go(d, changed) != 0 || LockRecord(d, 0) != 0) return -11;
  fillRecord(d, newRecord + 1);
  s.Write(d, changed);
  return s.Commit();
}

// A save killed at every write the engine makes, its index pages among them,
// on three of the company's tables with many tags: the next opening of the
// company rebuilds an index the kill left unreadable, puts the save back
// (none of it) or leaves it whole, and the next save goes through.
TEST_F(KilledSaveTest, KilledAtEveryIndexWriteTheOpeningGivesTheSaveWholeOrNone) {
  const std::string folder = data();
  for (const char* table : {"ARTRN", "STCRD", "GLJNLIT"}) {
    SCOPED_TRACE(table);
    {
      Engine e;
      e.cb.errDefaultUnique = r4uniqueContinue;
      DATA4* d = e.open(folder, table);
      ASSERT_NE(d, nullptr);
      ASSERT_EQ(d4lockAll(d), 0);
      for (long n = 1; n <= 60; ++n) {
        fillRecord(d, n);
        ASSERT_EQ(d4append(d), 0);
      }
      ASSERT_EQ(d4unlock(d), 0);
    }
    CloseAllTables(&db);
    const auto files = CompanyFixture::snapshot(folder);
    const std::string before = oneTableState(folder, table, 60);
    ASSERT_EQ(saveOneTable(folder, table, 5000, 7), 0);
    const std::string after = oneTableState(folder, table, 100);
    ASSERT_NE(before, after);
    bool finished = false;
    for (long step = 1; !finished; ++step) {
      SCOPED_TRACE("killed at step " + std::to_string(step));
      ASSERT_LT(step, 1000);
      for (const std::string& name : undoFilesOnDisk(folder)) fs::remove(folder + "/" + name);
      // Only the files that changed: rewriting them all costs most of the run.
      const auto now = CompanyFixture::snapshot(folder);
      for (const auto& [name, bytes] : files)
        if (auto it = now.find(name); it == now.end() || it->second != bytes)
          std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        xb::killAtStep(step);
        _exit(saveOneTable(folder, table, 5000, 7) == 0 ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      finished = WEXITSTATUS(status) == 0;
      if (!finished) ASSERT_EQ(WEXITSTATUS(status), xb::kKilledExit);
      qvtest::reportedErrors().clear();
      ASSERT_EQ(OpenCompanyData(&db), 0);
      CloseAllTables(&db);
      EXPECT_TRUE(messages.boxes.empty());
      EXPECT_EQ(qvtest::reportedErrors(), std::vector<std::string>{});
      messages.boxes.clear();
      EXPECT_TRUE(undoFiles(folder).empty());
      const std::string none = oneTableState(folder, table, 60), whole = oneTableState(folder, table, 100);
      EXPECT_TRUE(none == before || whole == after) << firstDifference(none, before) << "\nagainst after: " << firstDifference(whole, after);
      if (none != before && whole != after) break;
      EXPECT_EQ(saveOneTable(folder, table, 6000, 9), 0);
    }
    for (const std::string& name : undoFilesOnDisk(folder)) fs::remove(folder + "/" + name);
    for (const auto& [name, bytes] : files) std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  }
}

// Two programs opening the company together after a save died: the first
// holds a table of the save exclusively while it rebuilds that table's
// index. The second waits for it instead of keeping the dead save as if
// another user held the table (639).
TEST_F(KilledSaveTest, AnOpeningWaitsForATableAnotherOpeningHoldsWhileRepairing) {
  const std::string folder = data();
  makeTables(folder);
  const std::string before = tableState(folder);
  const auto countsBefore = counts(folder);
  runKilled(folder, kNewDocument, 6, WriteScopeStage::AfterChange);
  ASSERT_EQ(undoFiles(folder).size(), 1u);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t repairer = fork();
  ASSERT_GE(repairer, 0);
  if (pid_t(0) == repairer) {
    Engine e;
    e.cb.accessMode = OPEN4DENY_RW;
    DATA4* line = d4open(&e.cb, (folder + "/LINE.DBF").c_str());
    char c = line != nullptr ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    usleep(300 * 1000);  // as long as a rebuild of its index takes
    _exit(line != nullptr && d4close(line) == 0 ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  ASSERT_EQ(OpenCompanyData(&db), 0);
  int status = 0;
  ASSERT_EQ(waitpid(repairer, &status, 0), repairer);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_TRUE(undoFiles(folder).empty());
  EXPECT_EQ(tableState(folder, countsBefore), before);
}

// A program reuses its undo file from save to save without cutting it back:
// a short save killed after a longer one that ended leaves the longer one's
// entries past its own, whole frames where the two began alike. Only the
// dead save is put back; what the one that ended rewrote or appended stays.
TEST_F(KilledSaveTest, ASaveKilledAfterALongerOneThatEndedPutsBackOnlyItself) {
  const Op firstCard = {Op::Rewrite, "CARD", 1, {{"BAL", "5.00"}}};
  const std::vector<Op> shortSave = {{Op::Rewrite, "CARD", 1, {{"BAL", "7.00"}}}};
  const std::vector<Op> anotherCard = {firstCard, {Op::Rewrite, "CARD", 3, {{"BAL", "6.00"}}}};
  const std::vector<Op> aLine = {firstCard, {Op::Append, "LINE", 0, {{"DOCNUM", "IV009"}, {"SEQ", "1"}, {"ITEM", "IT9"}}}};
  const ScriptCase cases[] = {{"a second card rewritten", &anotherCard}, {"a line appended", &aLine}};
  // A program that runs first (when given) and then the short save, killed
  // after its change; the size of the undo file it leaves.
  auto killedShortSave = [&](const std::string& folder, const std::vector<Op>* first) -> uintmax_t {
    makeTables(folder);
    pid_t pid = fork();
    if (pid == 0) {
      Engine e;
      if (first != nullptr && runScript(e, folder, *first) != 0) _exit(1);
      SetWriteScopeTestHook([](int write, WriteScopeStage stage) -> int {
        if (write == 1 && stage == WriteScopeStage::AfterChange) kill(getpid(), SIGKILL);
        return 0;
      });
      runScript(e, folder, shortSave);
      _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFSIGNALED(status)) return 0;
    const auto files = undoFiles(folder);
    return files.size() == 1 ? fs::file_size(folder + "/" + files[0]) : 0;
  };
  const std::string alone = dir.path() + "/alone";
  fs::create_directories(alone);
  const uintmax_t shortSize = killedShortSave(alone, nullptr);
  ASSERT_GT(shortSize, 0u);
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expectedFolder = dir.path() + "/expected";
    fs::remove_all(expectedFolder);
    fs::create_directories(expectedFolder);
    makeTables(expectedFolder);
    {
      Engine e;
      ASSERT_EQ(runScript(e, expectedFolder, *c.ops), 0);
    }
    const std::string expected = tableState(expectedFolder);

    const std::string folder = data();
    ASSERT_GT(killedShortSave(folder, c.ops), shortSize);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(undoFiles(folder).empty());
    EXPECT_EQ(tableState(folder), expected);
    EXPECT_EQ(putBackEntries().back(), "put back CARD");
    messages.boxes.clear();
  }
}

// A program killed once its save had ended, or once its next save had
// written its header but no entry yet, leaves a file that holds nothing to
// put back: the opening or the next writer removes it and changes nothing.
TEST_F(KilledSaveTest, ADeadProgramsFileBetweenSavesPutsNothingBackAndGoes) {
  struct Death {
    const char* name;
    bool nextSaveBegun;
  };
  const Death deaths[] = {{"killed right after its save ended", false},
                          {"killed after its next save's header, before any entry", true}};
  const std::string expectedFolder = dir.path() + "/expected";
  fs::create_directories(expectedFolder);
  makeTables(expectedFolder);
  {
    Engine e;
    ASSERT_EQ(runScript(e, expectedFolder, kChangedDocument), 0);
  }
  const std::string expected = tableState(expectedFolder);
  const std::string folder = data();
  for (const Death& death : deaths) {
    for (bool atOpening : {true, false}) {
      SCOPED_TRACE(std::string(death.name) + (atOpening ? ", at the opening" : ", by the next writer"));
      makeTables(folder);
      const size_t logged = putBackEntries().size();
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        {
          Engine e;
          if (runScript(e, folder, kChangedDocument) != 0) _exit(1);
        }
        undo::File next;
        if (death.nextSaveBegun && !next.Append(folder, std::string())) _exit(1);
        kill(getpid(), SIGKILL);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      const std::vector<std::string> left = undoFilesOnDisk(folder);
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(undoFiles(folder).size(), death.nextSaveBegun ? 1u : 0u);
      survive(folder, atOpening);
      EXPECT_TRUE(messages.boxes.empty());
      EXPECT_FALSE(fs::exists(folder + "/" + left[0]));
      EXPECT_EQ(tableState(folder), expected);
      EXPECT_EQ(putBackEntries().size(), logged);
      messages.boxes.clear();
    }
  }
}

// A record someone else truly changed after the dead save (only a program
// that bypassed the check can): nothing of the save is put back, the file is
// kept and named with the record, and writes to its tables are refused
// until the supervisor's dbreindex puts the rest back.
TEST_F(KilledSaveTest, ARecordChangedBySomeoneElseKeepsTheSaveAndRefusesWritesToItsTables) {
  const std::string folder = data();
  makeTables(folder);
  const std::vector<Op> save = {
      {Op::Rewrite, "HDR", 2, {{"AMOUNT", "5.00"}}},
      {Op::Append, "LINE", 0, {{"DOCNUM", "IV002"}, {"SEQ", "4"}, {"ITEM", "IT3"}}},
      {Op::Rewrite, "CARD", 3, {{"BAL", "3.00"}}},
  };
  runKilled(folder, save, 3, WriteScopeStage::AfterChange);
  {
    Engine e;
    DATA4* hdr = e.open(folder, "HDR");
    ASSERT_EQ(d4go(hdr, 2), 0);
    assignAll(hdr, {{"AMOUNT", "6.00"}});
    ASSERT_EQ(d4write(hdr, 2, 0), 0);
  }
  const std::string changed = tableState(folder);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  ASSERT_EQ(messages.numbers(), std::vector<int>{639});
  EXPECT_NE(messages.boxes[0].text.find("HDR"), std::string::npos) << messages.boxes[0].text;
  EXPECT_EQ(undoFiles(folder).size(), 1u);
  EXPECT_EQ(tableState(folder), changed);

  {
    Engine e;
    DATA4* card = e.open(folder, "CARD");
    ASSERT_EQ(d4go(card, 1), 0);
    EXPECT_EQ(LockRecord(card, 0), -1);
    EXPECT_EQ(d4lockTest(card, 1), 0);
    WriteScope s(folder.c_str());
    assignAll(card, {{"BAL", "9.00"}});
    EXPECT_EQ(s.Write(card, 1), -1);
    EXPECT_EQ(s.Commit(), -1);
  }
  EXPECT_EQ(tableState(folder), changed);

  UndoRecovery found;
  EXPECT_EQ(RecoverInterruptedSaves(folder.c_str(), &found, true), 0);
  EXPECT_EQ(found.left, std::vector<std::string>{"HDR record 2"});
  EXPECT_TRUE(undoFiles(folder).empty());
  Engine e;
  DATA4* hdr = e.open(folder, "HDR");
  DATA4* line = e.open(folder, "LINE");
  DATA4* card = e.open(folder, "CARD");
  ASSERT_EQ(d4go(hdr, 2), 0);
  EXPECT_EQ(std::string(f4str(d4field(hdr, "AMOUNT"))), "        6.00");  // the other user's amount stays
  ASSERT_EQ(d4go(card, 3), 0);
  EXPECT_EQ(std::string(f4str(d4field(card, "BAL"))), "       20.00");  // the rest is put back
  // The dead save's line was never counted: a save's appends are counted
  // at its end.
  EXPECT_EQ(d4recCount(line), 6);
}

// Two survivors meet one dead save at once: it is put back once, by one.
TEST_F(KilledSaveTest, TwoSurvivorsPutADeadSaveBackOnce) {
  const std::string folder = data();
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    makeTables(folder);
    const std::string before = tableState(folder);
    const auto countsBefore = counts(folder);
    runKilled(folder, kNewDocument, 7, WriteScopeStage::AfterChange);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(go[1]);
        char start;
        if (read(go[0], &start, 1) != 1) _exit(2);
        Engine e;
        DATA4* d = e.open(folder, child == 0 ? "CARD" : "LINE");
        UndoRecovery found;
        int rc = PutBackHotSaves(d4fileName(d), &found);
        _exit(rc != 0 || !found.kept.empty() ? 3 : found.restored.size() == 1 ? 10 : 11);
      }
      children.push_back(pid);
    }
    close(go[0]);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    int restored = 0;
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_NE(WEXITSTATUS(status), 3);
      restored += WEXITSTATUS(status) == 10;
    }
    EXPECT_EQ(restored, 1);
    EXPECT_TRUE(undoFiles(folder).empty());
    EXPECT_EQ(tableState(folder, countsBefore), before);
  }
}

// A survivor that has already seen a save in progress, and so stops asking
// after it, still puts it back at its next check once the saver is killed;
// a save that ends normally leaves it nothing to do.
TEST_F(KilledSaveTest, ASaveSeenInProgressIsPutBackOnceItsProgramIsKilled) {
  const std::string folder = data();
  for (bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "ended");
    makeTables(folder);
    const std::string before = tableState(folder);
    const auto countsBefore = counts(folder);
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      static int readyFd, goFd;
      readyFd = ready[1];
      goFd = go[0];
      // Stops in the middle of the save until told to go on.
      SetWriteScopeTestHook([](int write, WriteScopeStage s) -> int {
        if (write == 3 && s == WriteScopeStage::AfterChange) {
          char c = 'r';
          if (::write(readyFd, &c, 1) != 1 || read(goFd, &c, 1) != 1) _exit(2);
        }
        return 0;
      });
      Engine e;
      _exit(runScript(e, folder, kNewDocument) == 0 ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    Engine e;
    DATA4* hdr = e.open(folder, "HDR");
    for (int look = 0; look < 2; ++look) {
      UndoRecovery alive;
      EXPECT_EQ(PutBackHotSaves(d4fileName(hdr), &alive), 0);
      EXPECT_TRUE(alive.restored.empty());
      EXPECT_TRUE(alive.kept.empty());
    }
    if (killed) {
      kill(pid, SIGKILL);
    } else {
      ASSERT_EQ(write(go[1], "g", 1), 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
    UndoRecovery found;
    EXPECT_EQ(PutBackHotSaves(d4fileName(hdr), &found), 0);
    EXPECT_EQ(found.restored.size(), killed ? 1u : 0u);
    EXPECT_TRUE(undoFiles(folder).empty());
    if (killed) {
      EXPECT_EQ(tableState(folder, countsBefore), before);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
  }
}

// A survivor that saw a save in progress, and so stops asking after it,
// still puts it back before it writes once the saver is killed: through
// LockRecord and through a scope's first write to a record it had not locked.
TEST_F(KilledSaveTest, ASaveSeenInProgressIsPutBackBeforeTheSurvivorWrites) {
  const std::string folder = data();
  for (bool throughScope : {false, true}) {
    SCOPED_TRACE(throughScope ? "scope write" : "LockRecord");
    // Stops in the middle of the save, holding its locks.
    const auto [before, countsBefore, pid] = freshTablesUnderAStoppedSave(folder, 3);
    ASSERT_GT(pid, 0);
    Engine e;
    DATA4* hdr = e.open(folder, "HDR");
    ASSERT_EQ(PutBackDeadSaves(hdr), 0);  // alive: left alone
    EXPECT_FALSE(undoFiles(folder).empty());
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    if (throughScope) {
      // A record the dead save never touched, written back as it is: the
      // save that put the dead one back is refused (it may have read the
      // dead save's records before), the next one saves.
      messages.boxes.clear();
      for (int attempt = 0; attempt < 2; ++attempt) {
        d4go(hdr, 2);
        WriteScope s(folder.c_str());
        EXPECT_EQ(s.Write(hdr, 2), attempt == 0 ? -1 : 0);
        EXPECT_EQ(s.Commit(), attempt == 0 ? -1 : 0);
      }
      EXPECT_EQ(messages.numbers(), std::vector<int>{9941});
    } else {
      // A record of a table the dead save appended to (its own new record
      // was never counted: a save's appends are counted at its end).
      d4go(hdr, 3);
      EXPECT_EQ(LockRecord(hdr, 0), 0);
      d4unlock(hdr);
    }
    EXPECT_TRUE(undoFiles(folder).empty());
    EXPECT_EQ(tableState(folder, countsBefore), before);
  }
}

// Records locked together (LockRecordNumbers) while a dead save's changes
// to some of them are on disk: the save is put back before they are read,
// so each reads as before the save, and they stay locked.
TEST_F(KilledSaveTest, RecordsLockedTogetherAreReadAfterADeadSaveOverThemIsPutBack) {
  const std::string folder = data();
  const struct {
    const char* what;
    std::vector<long> recs;
    int wait;
  } cases[] = {{"a run", {2, 3, 4}, 0}, {"apart, waited for", {4, 2}, 1}, {"one the save left alone", {1, 3}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Stops once its card rewrites are on disk, holding their locks.
    const auto [before, countsBefore, pid] = freshTablesUnderAStoppedSave(folder, 8);
    ASSERT_GT(pid, 0);
    Engine e;
    DATA4* card = e.open(folder, "CARD");
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(d4go(card, 4), 0);
    EXPECT_EQ(f4double(d4field(card, "BAL")), 27.0);  // the dead save's, on disk
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    ASSERT_EQ(LockRecordNumbers(card, c.recs.data(), static_cast<int>(c.recs.size()), c.wait), 0);
    EXPECT_TRUE(undoFiles(folder).empty());
    for (long rec : c.recs) {
      EXPECT_EQ(d4lockTest(card, rec), 1) << rec;
      ASSERT_EQ(d4go(card, rec), 0);
      EXPECT_EQ(f4double(d4field(card, "BAL")), 10.0 * static_cast<double>(rec - 1)) << rec;
    }
    d4unlock(card);
    d4close(card);
    EXPECT_EQ(tableState(folder, countsBefore), before);
  }
}

// A save's first change of a record its caller locked looks for dead saves
// again unless a look came after the save's last lock: a save that died
// after a lock taken before the save, or after a lock taken without a look,
// is put back before the change (and the save refused, as it may have read
// that save's records). One that died after the look following the save's
// last lock held nothing the save locked: it is put back at the next lock.
TEST_F(KilledSaveTest, AFirstChangeLooksAgainUnlessALookFollowedTheSavesLastLock) {
  const std::string folder = data();
  const struct {
    const char* what;
    bool lockedBeforeSave;
    bool lockWithoutLook;
    bool refused;
  } cases[] = {{"locked and looked at before the save", true, false, true},
               {"locked without a look in the save", false, true, true},
               {"looked at after the save's last lock", false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [before, countsBefore, pid] = freshTablesUnderAStoppedSave(folder, 8);
    ASSERT_GT(pid, 0);
    Engine e;
    DATA4* card = e.open(folder, "CARD");
    DATA4* hdr = e.open(folder, "HDR");
    ASSERT_TRUE(card != nullptr && hdr != nullptr);
    messages.boxes.clear();
    // Records the stopped saver never touched; the look after each lock
    // finds its save alive.
    if (c.lockedBeforeSave) ASSERT_EQ(LockRecordNumber(card, 1, 0), 0);
    {
      WriteScope s(folder.c_str());
      if (!c.lockedBeforeSave) ASSERT_EQ(LockRecordNumber(card, 1, 0), 0);
      kill(pid, SIGKILL);
      ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
      DATA4* target = card;
      long rec = 1;
      if (c.lockWithoutLook) {
        ASSERT_EQ(d4lock(hdr, 2), 0);
        ASSERT_EQ(d4go(hdr, 2), 0);
        target = hdr;
        rec = 2;
      }
      // Written back as it is.
      EXPECT_EQ(s.Write(target, rec), c.refused ? -1 : 0);
      EXPECT_EQ(s.Commit(), c.refused ? -1 : 0);
    }
    EXPECT_EQ(messages.numbers(), c.refused ? std::vector<int>{9941} : std::vector<int>{});
    EXPECT_EQ(undoFiles(folder).empty(), c.refused);
    d4unlock(card);
    ASSERT_EQ(d4go(hdr, 3), 0);
    EXPECT_EQ(LockRecord(hdr, 0), 0);
    d4unlock(hdr);
    EXPECT_TRUE(undoFiles(folder).empty());
    EXPECT_EQ(tableState(folder, countsBefore), before);
  }
}

// An append killed after its record but before the count: the engine never
// counts the record, and once the dead save is put back (by the survivor's
// next save, or at the next opening) other xBase readers see exactly the
// engine's records too.
TEST_F(KilledSaveTest, AKilledAppendLeavesNoRecordOtherReadersSee) {
  QV_REQUIRE_ORACLE(qvtest::pythonOracle(), "python3 with dbf and dbfread");
  const std::string folder = data();
  const std::string line = folder + "/LINE.DBF";
  const std::vector<Op> save = {
      {Op::Rewrite, "CARD", 2, {{"BAL", "1.00"}}},
      {Op::Append, "LINE", 0, {{"DOCNUM", "IV009"}, {"SEQ", "1"}, {"ITEM", "PHANTOM"}}},
  };
  for (bool atOpening : {false, true}) {
    SCOPED_TRACE(atOpening ? "after a reopening" : "after the survivor's next save");
    // The save killed before each of its file writes in turn, up to the
    // first kill that finds the record and its end mark written and not
    // the count (the save's batch writes its new records before the count).
    long width = 0;
    size_t size = 0;
    long count = 0;
    for (long step = 1;; ++step) {
      ASSERT_LT(step, 100) << "no kill left the record past the count";
      for (const std::string& name : undoFiles(folder)) fs::remove(folder + "/" + name);
      makeTables(folder);
      {
        Engine e;
        DATA4* d = e.open(folder, "LINE");
        width = d4recWidth(d);
        count = d4recCount(d);
      }
      size = static_cast<size_t>(fs::file_size(line));
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        Engine e;
        xb::killAtStep(step);
        _exit(runScript(e, folder, save) == 0 ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == xb::kKilledExit) << status;
      if (fs::file_size(line) != size) break;
    }
    ASSERT_EQ(fs::file_size(line), size + static_cast<size_t>(width));
    {
      Engine e;
      DATA4* d = e.open(folder, "LINE");
      ASSERT_EQ(d4recCount(d), count);
    }
    if (atOpening) {
      ASSERT_EQ(OpenCompanyData(&db), 0);
    } else {
      // The save that puts the dead one back is refused; the next saves.
      Engine e;
      DATA4* card = e.open(folder, "CARD");
      for (int attempt = 0; attempt < 2; ++attempt) {
        WriteScope s(folder.c_str());
        ASSERT_EQ(d4go(card, 3), 0);
        assignAll(card, {{"BAL", "33.00"}});
        ASSERT_EQ(s.Write(card, 3), attempt == 0 ? -1 : 0);
        ASSERT_EQ(s.Commit(), attempt == 0 ? -1 : 0);
      }
    }
    EXPECT_TRUE(undoFiles(folder).empty());
    EXPECT_EQ(fs::file_size(line), size);
    std::vector<std::pair<bool, std::string>> engine;
    {
      Engine e;
      DATA4* d = e.open(folder, "LINE");
      for (long rec = 1; rec <= d4recCount(d); ++rec) {
        d4go(d, rec);
        engine.push_back({d4deleted(d) != 0, f4str(d4field(d, "DOCNUM"))});
      }
    }
    std::string error;
    qvtest::Json pydbf = qvtest::runHelper(qvtest::pythonOracle(), "oracle_pydbf.py", {"read", line}, {}, &error);
    ASSERT_TRUE(error.empty()) << error;
    qvtest::Json dbfread = qvtest::runHelper(qvtest::pythonOracle(), "oracle_dbfread.py", {line}, {}, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(pydbf["records"].size(), engine.size());
    for (size_t i = 0; i < engine.size(); ++i) {
      EXPECT_EQ(pydbf["records"][i]["deleted"].boolean(), engine[i].first) << i;
      EXPECT_EQ(pydbf["records"][i]["values"]["DOCNUM"].str(), engine[i].second) << i;
    }
    EXPECT_EQ(dbfread["live"].size() + dbfread["deleted"].size(), engine.size());
    EXPECT_EQ(dbfread["header"]["count"].number(), engine.size());
  }
}

// The change mark of a table (byte 14 of its header), read from the file.
int changeMark(const std::string& table) {
  std::ifstream in(table, std::ios::binary);
  in.seekg(14);
  return in.get();
}

void raiseChangeMark(const std::string& table) {
  std::fstream f(table, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(14);
  f.put('\x01');
}

// A save killed while it holds a whole table locked (its index writes one
// batch) leaves that table's index half written under a raised mark, which
// the engine refuses to shared opens: the opening rebuilds the index, then
// puts the save back.
TEST_F(KilledSaveTest, ASaveKilledUnderATableLockIsPutBackOverRebuiltIndexes) {
  const std::string folder = data();
  // With another user holding LINE open (no record of it) the opening cannot
  // have LINE exclusively: the put-back rebuilds its index under the file
  // lock, and no engine box speaks of what the program mends itself.
  for (bool heldOpen : {false, true}) {
    SCOPED_TRACE(heldOpen ? "another user has LINE open" : "nobody else has the tables");
    for (const std::string& name : undoFiles(folder)) fs::remove(folder + "/" + name);
    makeTables(folder);
    const std::string before = tableState(folder);
    const auto countsBefore = counts(folder);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Engine e;
      DATA4* hdr = e.open(folder, "HDR");
      DATA4* line = e.open(folder, "LINE");
      if (hdr == nullptr || line == nullptr || d4lockAll(line) != 0) _exit(1);
      WriteScope s(folder.c_str());
      d4go(hdr, 1);
      assignAll(hdr, {{"AMOUNT", "999.00"}});
      if (s.Write(hdr, 1) != 0) _exit(1);
      for (int seq = 1; seq <= 3; ++seq) {
        d4blank(line);
        assignAll(line, {{"DOCNUM", "IV003"}, {"SEQ", std::to_string(seq)}, {"ITEM", "IT9"}, {"QTY", "1.00"}});
        if (s.Append(line) != 0) _exit(1);
      }
      kill(getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_NE(changeMark(folder + "/LINE.DBF"), 0);

    Engine other;
    DATA4* held = heldOpen ? d4open(&other.cb, (folder + "/LINE.DBF").c_str()) : nullptr;
    ASSERT_EQ(held != nullptr, heldOpen);
    qvtest::reportedErrors().clear();
    ASSERT_EQ(OpenCompanyData(&db), 0);
    if (held != nullptr) d4close(held);
    CloseAllTables(&db);
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(qvtest::reportedErrors(), std::vector<std::string>{});
    EXPECT_TRUE(undoFiles(folder).empty());
    EXPECT_EQ(changeMark(folder + "/LINE.DBF"), 0);
    EXPECT_EQ(tableState(folder, countsBefore), before);
    const auto entries = putBackEntries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back(), "put back HDR, LINE");
  }
}

// LINE as another program reading it sees it: the count, and each tag's
// records in order; a record counted but missing from a tag that must list
// it, or a tag naming a record past the count, is named.
std::string linesSeen(DATA4* d) {
  const long count = d4recCount(d);
  std::string out = "count " + std::to_string(count) + "\n";
  for (TAG4* t = d4tagNext(d, nullptr); t != nullptr; t = d4tagNext(d, t)) {
    d4tagSelect(d, t);
    std::vector<bool> listed(static_cast<size_t>(count) + 1, false);
    out += std::string("  tag ") + t4alias(t) + ":";
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      const long rec = d4recNo(d);
      out += " " + std::to_string(rec);
      if (rec > count) out += "(past the count)";
      else listed[static_cast<size_t>(rec)] = true;
    }
    out += "\n";
    const bool deletedLeftOut = std::string(t4filterSource(t)).find("DELETED") != std::string::npos;
    for (long rec = 1; rec <= count; ++rec) {
      d4go(d, rec);
      if (!listed[static_cast<size_t>(rec)] && !(deletedLeftOut && d4deleted(d)))
        out += "  record " + std::to_string(rec) + " without its key in " + t4alias(t) + "\n";
    }
  }
  d4tagSelect(d, nullptr);
  return out;
}

// A save appending lines under the append lock, stopped in its middle:
// another program, reading through a handle it had open before and one it
// opens then, sees none of the save, never a line without its keys; after
// the save ends it sees all of it; after a kill still none, and the next
// opening puts the save back with no index left to repair.
TEST_F(KilledSaveTest, AReaderSeesNoneOfASaveInProgressOrKilledAndAllOfOneThatEnded) {
  const std::string folder = data();
  for (bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "writer killed" : "writer ends its save");
    makeTables(folder);
    const std::string before = tableState(folder);
    const auto countsBefore = counts(folder);
    Engine reader;
    DATA4* held = reader.open(folder, "LINE");
    ASSERT_NE(held, nullptr);
    const std::string seenBefore = linesSeen(held);
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Engine e;
      DATA4* line = e.open(folder, "LINE");
      DATA4* hdr = e.open(folder, "HDR");
      if (line == nullptr || hdr == nullptr) _exit(3);
      WriteScope s(folder.c_str());
      for (int seq = 1; seq <= 4; ++seq) {
        d4blank(line);
        assignAll(line, {{"DOCNUM", "IV009"}, {"SEQ", std::to_string(seq)}, {"ITEM", "IT" + std::to_string(seq)},
                         {"QTY", "1.00"}});
        if (s.Append(line) != 0) _exit(4);
        if (seq == 2) {
          // The header's key moves too, between the lines.
          if (d4go(hdr, 3) != 0) _exit(5);
          assignAll(hdr, {{"DOCNUM", "IV009"}});
          if (s.Write(hdr, 3) != 0) _exit(5);
          char c = 'r';
          if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(6);
        }
      }
      _exit(s.Commit() == 0 ? 0 : 7);
    }
    close(ready[1]);
    close(go[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    EXPECT_EQ(linesSeen(held), seenBefore);
    {
      Engine late;
      DATA4* d = late.open(folder, "LINE");
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(linesSeen(d), seenBefore);
    }
    int status = 0;
    if (killed) {
      kill(pid, SIGKILL);
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_EQ(linesSeen(held), seenBefore);
      d4close(held);
      ASSERT_EQ(OpenCompanyData(&db), 0);
      CloseAllTables(&db);
      EXPECT_EQ(changeMark(folder + "/LINE.DBF"), 0);
      EXPECT_EQ(changeMark(folder + "/HDR.DBF"), 0);
      EXPECT_TRUE(undoFiles(folder).empty());
      EXPECT_EQ(tableState(folder, countsBefore), before);
    } else {
      ASSERT_EQ(write(go[1], "g", 1), 1);
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      const std::string seen = linesSeen(held);
      EXPECT_EQ(seen.find("without"), std::string::npos) << seen;
      EXPECT_EQ(seen.find("past"), std::string::npos) << seen;
      EXPECT_EQ(seen.rfind("count 10\n", 0), 0u) << seen;
      EXPECT_EQ(changeMark(folder + "/LINE.DBF"), 0);
      EXPECT_TRUE(undoFiles(folder).empty());
    }
    close(go[1]);
  }
}

// A writer killed inside a record write (between the record and its index,
// at every step of the write) leaves the table's index to be rebuilt. A
// survivor that had the tables open all along puts the dead save back over
// a rebuilt index and saves into that table on its next try; while it holds
// a record of the table itself the index cannot be rebuilt, and the
// message says which table and index wait for what.
TEST_F(KilledSaveTest, AWriterKilledInsideARecordWriteDoesNotBlockTheSurvivor) {
  const std::string folder = data();
  // Fresh tables, without the undo file of the last dead save.
  auto fresh = [&] {
    for (const std::string& name : undoFiles(folder)) fs::remove(folder + "/" + name);
    makeTables(folder);
  };
  fresh();
  const auto countsBefore = counts(folder);
  auto survivorSave = [&](DATA4* hdr) {
    WriteScope s(folder.c_str());
    if (d4go(hdr, 2) != 0) return -1;
    assignAll(hdr, {{"AMOUNT", "1.00"}});
    if (s.Write(hdr, 2) != 0) s.Fail();
    return s.Commit();
  };
  // The first try may meet the dead save and be refused for it; the
  // next one saves.
  auto saveOnNextTry = [&](DATA4* hdr) {
    messages.boxes.clear();
    int rc = survivorSave(hdr);
    if (rc == 0) return 0;
    EXPECT_EQ(messages.numbers(), std::vector<int>{9941});
    return survivorSave(hdr);
  };
  std::string expected;
  {
    Engine e;
    ASSERT_EQ(survivorSave(e.open(folder, "HDR")), 0);
    expected = tableState(folder, countsBefore);
  }
  // The dead save: a line appended, then its document renumbered (keys move).
  auto killedIn = [&](long step, long* steps) {
    int taken[2];
    EXPECT_EQ(pipe(taken), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(taken[0]);
      Engine e;
      DATA4* hdr = e.open(folder, "HDR");
      DATA4* line = e.open(folder, "LINE");
      if (hdr == nullptr || line == nullptr) _exit(3);
      WriteScope s(folder.c_str());
      d4blank(line);
      assignAll(line, {{"DOCNUM", "IV009"}, {"SEQ", "1"}, {"ITEM", "IT9"}, {"QTY", "2.00"}});
      if (s.Append(line) != 0 || d4go(hdr, 1) != 0) _exit(4);
      assignAll(hdr, {{"DOCNUM", "IV009"}, {"AMOUNT", "999.00"}});
      xb::killAtStep(step);
      const int rc = s.Write(hdr, 1);
      long n = xb::stepsTaken();
      xb::killAtStep(0);
      if (write(taken[1], &n, sizeof n) != sizeof n || rc != 0) _exit(5);
      kill(getpid(), SIGKILL);
    }
    close(taken[1]);
    if (steps != nullptr && read(taken[0], steps, sizeof *steps) != sizeof *steps) *steps = -1;
    close(taken[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
  };
  long steps = 0;
  fresh();
  {
    Engine survivor;
    DATA4* hdr = survivor.open(folder, "HDR");
    ASSERT_NE(hdr, nullptr);
    killedIn(0, &steps);
    ASSERT_GT(steps, 2);
  }
  bool markSeen = false;
  for (long step = 1; step <= steps; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step) + " of " + std::to_string(steps));
    fresh();
    messages.boxes.clear();
    Engine survivor;
    DATA4* hdr = survivor.open(folder, "HDR");
    ASSERT_NE(hdr, nullptr);
    const int status = killedIn(step, nullptr);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == xb::kKilledExit) << status;
    markSeen = markSeen || changeMark(folder + "/HDR.DBF") != 0;
    EXPECT_EQ(saveOnNextTry(hdr), 0) << ::testing::PrintToString(messages.numbers());
    EXPECT_TRUE(undoFiles(folder).empty());
    EXPECT_EQ(changeMark(folder + "/HDR.DBF"), 0);
    EXPECT_EQ(tableState(folder, countsBefore), expected);
  }
  EXPECT_TRUE(markSeen) << "no step fell between the record and its index";

  // The survivor holds a record of the table: the index waits, and says so.
  long between = 0;
  for (long step = 1; step <= steps && between == 0; ++step) {
    fresh();
    killedIn(step, nullptr);
    if (changeMark(folder + "/HDR.DBF") != 0) between = step;
  }
  ASSERT_NE(between, 0);
  fresh();
  messages.boxes.clear();
  Engine survivor;
  DATA4* hdr = survivor.open(folder, "HDR");
  ASSERT_EQ(d4lock(hdr, 3), 0);
  killedIn(between, nullptr);
  EXPECT_NE(survivorSave(hdr), 0);
  ASSERT_EQ(messages.numbers(), std::vector<int>{639});
  EXPECT_NE(messages.boxes[0].text.find("HDR: index HDR.CDX waits"), std::string::npos) << messages.boxes[0].text;
  EXPECT_EQ(undoFiles(folder).size(), 1u);
  d4unlock(hdr);
  EXPECT_EQ(saveOnNextTry(hdr), 0);
  EXPECT_TRUE(undoFiles(folder).empty());
  EXPECT_EQ(tableState(folder, countsBefore), expected);
}

// A save that deletes a document's lines and header and writes them anew
// (as a voucher posted over an existing one), and one that only deletes
// them: its deletions wait for its end and reach the table and its index
// at once, and their undo entries with them, before any of them reaches a
// file (the save of deletions alone has no later change that would write
// them). Killed at every file step of the engine, a reader sees each table
// as before or as after the save or is told to have its index rebuilt
// (never a deleted line its tag still lists), and the next company opening
// leaves them all exactly as before, with no change mark raised. A program
// that saved before keeps its undo file for the next save, whose entries
// then all wait for the engine's first write: killed at each step, that
// save is all or nothing too.
TEST_F(KilledSaveTest, ASaveThatDeletesLinesKilledAtEveryStepLeavesAllOrNothing) {
  const std::vector<Op> repost = {
      {Op::Delete, "LINE", 1},
      {Op::Delete, "LINE", 2},
      {Op::Delete, "LINE", 3},
      {Op::Delete, "HDR", 1},
      {Op::Append, "LINE", 0, {{"DOCNUM", "IV001"}, {"SEQ", "1"}, {"ITEM", "IT7"}, {"QTY", "4.00"}, {"TEXT", "new"}}},
      {Op::Append, "LINE", 0, {{"DOCNUM", "IV001"}, {"SEQ", "2"}, {"ITEM", "IT8"}, {"QTY", "5.00"}}},
      // The unique tag lets the number in again only once its old header is out.
      {Op::Append, "HDR", 0, {{"DOCNUM", "IV001"}, {"AMOUNT", "9.00"}, {"NOTE", "posted again"}}},
  };
  const std::vector<Op> deletions(repost.begin(), repost.begin() + 4);
  const std::vector<Op> earlierSave = {{Op::Rewrite, "CARD", 1, {{"BAL", "5.00"}}}};
  const struct {
    const char* name;
    const std::vector<Op>* ops;
    bool savedBefore;
  } scripts[] = {{"reposted", &repost, false},
                 {"deleted", &deletions, false},
                 {"reposted after an earlier save", &repost, true},
                 {"deleted after an earlier save", &deletions, true}};
  const std::string folder = data();
  std::vector<Op> earlier;  // the program's save before the one killed
  auto fresh = [&] {
    for (const std::string& name : undoFiles(folder)) fs::remove(folder + "/" + name);
    makeTables(folder);
  };
  // Runs the save in a child killed at the step given (0: never); answers
  // its wait status and, through steps, the steps it took.
  auto runChild = [&](const std::vector<Op>& ops, long step, long* steps) {
    int taken[2];
    EXPECT_EQ(pipe(taken), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(taken[0]);
      if (!earlier.empty()) {
        Engine first;
        if (runScript(first, folder, earlier) != 0) _exit(7);
      }
      Engine e;
      xb::killAtStep(step);
      const int rc = runScript(e, folder, ops);
      long n = xb::stepsTaken();
      xb::killAtStep(0);
      if (write(taken[1], &n, sizeof n) != sizeof n) _exit(5);
      _exit(rc == 0 ? 0 : 6);
    }
    close(taken[1]);
    if (steps != nullptr && read(taken[0], steps, sizeof *steps) != sizeof *steps) *steps = -1;
    close(taken[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.name);
    const std::vector<Op>& ops = *script.ops;
    earlier = script.savedBefore ? earlierSave : std::vector<Op>{};
    fresh();
    // The earlier save's changes are part of every state seen.
    if (!earlier.empty()) {
      Engine first;
      ASSERT_EQ(runScript(first, folder, earlier), 0);
    }
    const std::string before = tableState(folder);
    const auto countsBefore = counts(folder);
    fresh();
    long steps = 0;
    ASSERT_EQ(runChild(ops, 0, &steps), 0);
    const std::string after = tableState(folder);
    const std::string afterLimited = tableState(folder, countsBefore);
    ASSERT_NE(before, after);
    ASSERT_GT(steps, 4);
    // Each table's part of a state, by the table's name.
    auto parts = [](const std::string& state) {
      std::map<std::string, std::string> out;
      std::string name;
      std::istringstream lines(state);
      for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != ' ') name = line.substr(0, line.find(' '));
        out[name] += line + "\n";
      }
      return out;
    };
    for (long step = 1; step <= steps; ++step) {
      SCOPED_TRACE("killed at step " + std::to_string(step) + " of " + std::to_string(steps));
      fresh();
      const int status = runChild(ops, step, nullptr);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == xb::kKilledExit) << status;
      const std::string seen = tableState(folder, countsBefore);
      if (seen.rfind("cannot open", 0) != 0)
        for (const auto& [table, part] : parts(seen))
          EXPECT_TRUE(part == parts(before)[table] || part == parts(afterLimited)[table]) << part;
      ASSERT_EQ(OpenCompanyData(&db), 0);
      CloseAllTables(&db);
      for (const char* table : kTables) EXPECT_EQ(changeMark(folder + "/" + table + ".DBF"), 0) << table;
      EXPECT_TRUE(undoFiles(folder).empty());
      const std::string now = tableState(folder, countsBefore);
      EXPECT_TRUE(now == before || tableState(folder) == after) << now;
    }
  }
}

// Two saves of this program with another program's save in between: the
// second reads what the other wrote (a record's new amount, a line it
// deleted out of the tag), though this program's handle wrote the same
// table and tag just before.
TEST_F(KilledSaveTest, AnotherProcessesSaveBetweenTwoSavesIsSeenByTheSecond) {
  const std::string folder = data();
  makeTables(folder);
  Engine e;
  DATA4* line = e.open(folder, "LINE");
  ASSERT_NE(line, nullptr);
  {
    WriteScope first(folder.c_str());
    ASSERT_EQ(d4go(line, 1), 0);
    ASSERT_EQ(first.Delete(line), 0);
    ASSERT_EQ(first.Commit(), 0);
  }
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Engine other;
    DATA4* l = other.open(folder, "LINE");
    if (l == nullptr) _exit(3);
    WriteScope s(folder.c_str());
    if (d4go(l, 2) != 0) _exit(4);
    assignAll(l, {{"QTY", "42.00"}});
    if (s.Write(l, 2) != 0 || d4go(l, 3) != 0 || s.Delete(l) != 0) _exit(5);
    _exit(s.Commit() == 0 ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  {
    WriteScope second(folder.c_str());
    // The lines of IV001 the tag still lists: 2 only.
    ASSERT_EQ(d4tagSelect(line, d4tag(line, "DOCSEQ")), 0);
    std::vector<long> listed;
    for (int rc = d4seek(line, "IV001"); rc == 0 && std::string(f4str(d4field(line, "DOCNUM")), 5) == "IV001";
         rc = d4skip(line, 1))
      listed.push_back(d4recNo(line));
    EXPECT_EQ(listed, std::vector<long>{2});
    ASSERT_EQ(d4go(line, 2), 0);
    EXPECT_DOUBLE_EQ(f4double(d4field(line, "QTY")), 42.0);
    f4assignDouble(d4field(line, "QTY"), f4double(d4field(line, "QTY")) + 1);
    ASSERT_EQ(second.Write(line, 2), 0);
    ASSERT_EQ(second.Commit(), 0);
  }
  d4close(line);
  Engine check;
  DATA4* d = check.open(folder, "LINE");
  ASSERT_NE(d, nullptr);
  const std::pair<long, std::string> expected[] = {{1, "deleted"}, {2, "43"}, {3, "deleted"}};
  for (const auto& [rec, what] : expected) {
    ASSERT_EQ(d4go(d, rec), 0);
    EXPECT_EQ(d4deleted(d) ? std::string("deleted") : std::to_string(f4long(d4field(d, "QTY"))), what) << rec;
  }
  d4close(d);
}

// A raised mark: rebuilt when nobody has the table open, left to a living
// writer that holds it, and named when another user holds the table open.
TEST_F(WriteScopeTest, InterruptedIndexesAreRebuiltUnlessAnotherUserHasTheTable) {
  const std::string folder = fresh("repair");
  const std::string line = folder + "/LINE.DBF", card = folder + "/CARD.DBF";
  const std::string before = tableState(folder);

  // A living writer's batch holds CARD's mark and index locks.
  Engine writer;
  DATA4* cards = writer.open(folder, "CARD");
  ASSERT_NE(cards, nullptr);
  ASSERT_EQ(d4lockAll(cards), 0);
  d4blank(cards);
  assignAll(cards, {{"ITEM", "IT7"}, {"BAL", "7.00"}});
  ASSERT_EQ(d4append(cards), 0);
  ASSERT_NE(changeMark(card), 0);
  // LINE's writer is gone; another user holds LINE open.
  raiseChangeMark(line);
  Engine other;
  DATA4* held = d4open(&other.cb, line.c_str());
  ASSERT_NE(held, nullptr);

  IndexRepair first;
  EXPECT_EQ(RepairInterruptedIndexes(folder.c_str(), &first), -1);
  EXPECT_TRUE(first.rebuilt.empty());
  EXPECT_EQ(first.inUse, std::vector<std::string>{"LINE"});
  EXPECT_TRUE(first.failed.empty());
  EXPECT_NE(changeMark(line), 0);
  EXPECT_NE(changeMark(card), 0);
  // The refusal is a result: no engine box over what the put-back of a
  // dead save rebuilds, or names, itself.
  EXPECT_EQ(qvtest::reportedErrors(), std::vector<std::string>{});

  d4close(held);
  ASSERT_EQ(d4unlock(cards), 0);
  EXPECT_EQ(changeMark(card), 0);
  d4close(cards);
  IndexRepair second;
  EXPECT_EQ(RepairInterruptedIndexes(folder.c_str(), &second), 0);
  EXPECT_EQ(second.rebuilt, std::vector<std::string>{"LINE"});
  EXPECT_TRUE(second.inUse.empty());
  EXPECT_EQ(changeMark(line), 0);
  const std::string now = tableState(folder);
  EXPECT_NE(now.find("LINE"), std::string::npos);
  EXPECT_EQ(now.substr(0, now.find("CARD")), before.substr(0, before.find("CARD")));
}

// Temporary files that a killed rebuild or pack left ("<name>$<pid>_<n>.TMP")
// go when the company is opened, but only those whose process is gone.
TEST_F(KilledSaveTest, TheOpeningRemovesTemporaryFilesOfProgramsThatAreGone) {
  const std::string folder = data();
  makeTables(folder);
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), living = std::to_string(getppid()), own = std::to_string(getpid());
  struct Case {
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"HDR$" + dead + "_3.TMP", true},     {"LINE$" + dead + "_12.TMP", true},
      {"HDR$" + living + "_3.TMP", false},  {"HDR$" + own + "_3.TMP", false},
      {"HDR$" + dead + ".TMP", false},      {"HDR$" + dead + "_x.TMP", false},
      {"HDR" + dead + "_3.TMP", false},     {"HDR$" + dead + "_3.TMP.BAK", false},
      {"NOTES.TMP", false},
  };
  for (const Case& c : cases) std::ofstream(folder + "/" + c.name) << "part of an index";
  // A link under such a name is no file of the engine: it and what it leads to stay.
  const std::string target = folder + "/TARGET.TXT";
  std::ofstream(target) << "kept";
  fs::create_symlink(target, folder + "/CARD$" + dead + "_4.TMP");

  ASSERT_EQ(OpenCompanyData(&db), 0);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(folder + "/" + c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_symlink(folder + "/CARD$" + dead + "_4.TMP"));
  EXPECT_TRUE(fs::exists(target));
}

// ---------------------------------------------------------------------------
// Two programs moving amounts between the same two records.

const FIELD4INFO kAcctFields[] = {{"CODE", 'C', 4, 0, 0}, {"AMOUNT", 'N', 12, 2, 0}, {nullptr, 0, 0, 0, 0}};
const TAG4INFO kAcctTags[] = {{"AMOUNT", "STR(AMOUNT,12,2)", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};

class BriefLockWait : public LockWaitPresenter {
 public:
  void open(void*, const char*, long) override {}
  void nextAttempt(int) override {}
  bool isCancelled() override { return false; }
  void close() override {}
  void beep() override {}
  void pause(int) override { usleep(200); }
};

long long cents(FIELD4* f) { return std::llround(f4double(f) * 100); }

int g_randomFailure = 0;
int randomFailureHook(int write, WriteScopeStage stage) {
  return stage == WriteScopeStage::BeforeChange && write == g_randomFailure ? 1 : 0;
}

int moveAmounts(const std::string& folder, int child) {
  BriefLockWait wait;
  SetLockWaitPresenter(&wait);
  SetWriteScopeTestHook(randomFailureHook);
  std::mt19937 random(static_cast<unsigned>(child * 7919 + 17));
  Engine e;
  DATA4* d = e.open(folder, "ACCT");
  if (d == nullptr) return 3;
  FIELD4* amount = d4field(d, "AMOUNT");
  int committed = 0;
  for (int i = 0; i < 1000; ++i) {
    long long move = static_cast<long long>(random() % 100000) - 50000;
    // 0: no failure; 1 or 2: the first or second write fails; 3: the
    // caller gives up after both writes.
    int failure = random() % 4;
    g_randomFailure = failure == 1 || failure == 2 ? failure : 0;
    WriteScope s(folder.c_str());
    // Both records locked in record order, as every user does.
    if (d4go(d, 1) != 0 || LockRecord(d, 0) != 0 || d4go(d, 2) != 0 || LockRecord(d, 0) != 0) {
      s.Fail();
      d4unlock(d);
      continue;
    }
    d4go(d, 1);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(cents(amount) - move) / 100);
    f4assign(amount, text);
    s.Write(d, 1);
    d4go(d, 2);
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(cents(amount) + move) / 100);
    f4assign(amount, text);
    s.Write(d, 2);
    if (failure == 3) s.Fail();
    if (s.Commit() == 0) ++committed;
  }
  SetLockWaitPresenter(nullptr);
  return committed > 0 ? 0 : 4;
}

TEST_F(WriteScopeTest, TwoProcessesMovingAmountsNeverChangeTheSum) {
  const std::string folder = dir.path() + "/acct";
  fs::create_directories(folder);
  {
    Engine e;
    DATA4* d = d4create(&e.cb, (folder + "/ACCT").c_str(), kAcctFields, kAcctTags);
    ASSERT_NE(d, nullptr);
    for (const char* code : {"A", "B"}) {
      d4blank(d);
      assignAll(d, {{"CODE", code}, {"AMOUNT", "500000.00"}});
      ASSERT_EQ(d4append(d), 0);
    }
    d4close(d);
  }
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = qvtest::ForkWaiting(go, 2, [&](int child) { return moveAmounts(folder, child); });
  qvtest::ReleaseAndWait(go, children);

  Engine e;
  DATA4* d = e.open(folder, "ACCT");
  ASSERT_NE(d, nullptr);
  FIELD4* amount = d4field(d, "AMOUNT");
  long long sum = 0;
  std::vector<long> order;
  for (long rec = 1; rec <= 2; ++rec) {
    ASSERT_EQ(d4go(d, rec), 0);
    sum += cents(amount);
  }
  EXPECT_EQ(sum, 100000000);
  EXPECT_NE(cents(amount), 50000000);
  EXPECT_EQ(d4recCount(d), 2);
  // The tag agrees with the records.
  d4tagSelect(d, d4tag(d, "AMOUNT"));
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) order.push_back(d4recNo(d));
  d4go(d, 1);
  long long first = cents(amount);
  d4go(d, 2);
  long long second = cents(amount);
  EXPECT_EQ(order, (first <= second ? std::vector<long>{1, 2} : std::vector<long>{2, 1}));
  EXPECT_TRUE(undoFiles(folder).empty());
}



// A save that deletes the table's last record read the count before another
// user appended behind it; its end must not land on that user's record.
TEST_F(WriteScopeTest, ADeletionOfTheLastRecordLeavesAnotherUsersAppendWhole) {
  QV_REQUIRE_ORACLE(qvtest::pythonOracle(), "python3 with dbf and dbfread");
  const std::string folder = fresh("lastdeleted");
  const std::string line = folder + "/LINE.DBF";
  long last = 0;
  {
    Engine e;
    last = d4recCount(e.open(folder, "LINE"));
  }
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Stopped after its lock and before its change, as a slower program is.
    static int readyFd, goFd;
    readyFd = ready[1];
    goFd = go[0];
    SetWriteScopeTestHook([](int, WriteScopeStage stage) -> int {
      char c = 'r';
      if (stage == WriteScopeStage::BeforeChange && (::write(readyFd, &c, 1) != 1 || ::read(goFd, &c, 1) != 1))
        _exit(2);
      return 0;
    });
    Engine e;
    _exit(runScript(e, folder, {{Op::Delete, "LINE", last}}) == 0 ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  {
    Engine e;
    ASSERT_EQ(runScript(e, folder,
                        {{Op::Append, "LINE", 0, {{"DOCNUM", "IV005"}, {"SEQ", "1"}, {"ITEM", "IT2"}, {"QTY", "4.00"}}}}),
              0);
  }
  ASSERT_EQ(write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);

  EXPECT_EQ(qvtest::BreaksInRecordArea(line), std::vector<std::string>{});
  qvtest::ExpectReadWholeByDbfread(line);
  Engine e;
  DATA4* d = e.open(folder, "LINE");
  ASSERT_EQ(d4recCount(d), last + 1);
  ASSERT_EQ(d4go(d, last), 0);
  EXPECT_TRUE(d4deleted(d));
  ASSERT_EQ(d4go(d, last + 1), 0);
  EXPECT_FALSE(d4deleted(d));
  EXPECT_EQ(std::string(f4str(d4field(d, "DOCNUM"))), "IV005     ");
}

// Two programs saving documents at once, as the document window does: a
// new document's header and lines appended in one save; then, with its
// lines held (the window locks them as the edit begins), a save that
// rewrites the header, adds a card and deletes the lines, which are often
// the table's last. Every table stays readable whole by another xBase
// reader, with no end mark inside.
constexpr int kSavedDocuments = 300;

int saveDocuments(const std::string& folder, int child) {
  BriefLockWait wait;
  SetLockWaitPresenter(&wait);
  Engine e;
  DATA4* hdr = e.open(folder, "HDR");
  DATA4* lines = e.open(folder, "LINE");
  DATA4* cards = e.open(folder, "CARD");
  if (hdr == nullptr || lines == nullptr || cards == nullptr) return 2;
  const std::string who = std::string(1, static_cast<char>('A' + child));
  for (int i = 0; i < kSavedDocuments; ++i) {
    const std::string number = who + std::to_string(10000 + i);
    std::vector<long> added;
    long header = 0;
    {
      WriteScope s(folder.c_str());
      d4blank(hdr);
      assignAll(hdr, {{"DOCNUM", number}, {"AMOUNT", "10.00"}});
      s.Append(hdr);
      header = d4recNo(hdr);
      for (int seq = 1; seq <= 2; ++seq) {
        d4blank(lines);
        assignAll(lines, {{"DOCNUM", number}, {"SEQ", std::to_string(seq)}, {"ITEM", "IT1"}});
        s.Append(lines);
        added.push_back(d4recNo(lines));
      }
      if (s.Commit() != 0) return 3;
    }
    WriteScope s(folder.c_str());
    for (long rec : added)
      if (d4go(lines, rec) != 0 || LockRecord(lines, 0) != 0) return 4;
    if (d4go(hdr, header) != 0 || LockRecord(hdr, 0) != 0) return 5;
    assignAll(hdr, {{"AMOUNT", "20.00"}});
    s.Write(hdr, header);
    d4blank(cards);
    assignAll(cards, {{"ITEM", number}, {"BAL", "1.00"}});
    s.Append(cards);
    for (long rec : added) {
      if (d4go(lines, rec) != 0) return 6;
      s.Delete(lines);
    }
    if (s.Commit() != 0) return 7;
  }
  SetLockWaitPresenter(nullptr);
  return 0;
}

TEST_F(WriteScopeTest, TwoProcessesSavingDocumentsLeaveEveryTableReadableWhole) {
  QV_REQUIRE_ORACLE(qvtest::pythonOracle(), "python3 with dbf and dbfread");
  const std::string folder = fresh("twosavers");
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto children = qvtest::ForkWaiting(go, 2, [&](int child) { return saveDocuments(folder, child); });
  qvtest::ReleaseAndWait(go, children);
  for (const char* table : kTables) {
    SCOPED_TRACE(table);
    EXPECT_EQ(qvtest::BreaksInRecordArea(folder + "/" + table + ".DBF"), std::vector<std::string>{});
    qvtest::ExpectReadWholeByDbfread(folder + "/" + table + ".DBF");
  }
  const auto n = counts(folder);
  EXPECT_EQ(n.at("HDR"), 3 + 2 * kSavedDocuments);
  EXPECT_EQ(n.at("LINE"), 6 + 4 * kSavedDocuments);
  EXPECT_EQ(n.at("CARD"), 4 + 2 * kSavedDocuments);
  EXPECT_TRUE(undoFiles(folder).empty());
}

}  // namespace
