// Damaged tables: every corruption of a good file made by the engine ends in
// an engine error code or a refused record, never a crash or a read outside
// the file's bytes (the sanitizer builds and the fuzz harness watch that).
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/engine_fixture.h"
#include "support/files.h"

using qvtest::ReadFile;
using qvtest::WriteFile;

namespace {

using qvtest::EngineTest;

const FIELD4INFO kFields[] = {{"CODE", 'C', 6, 0, 0},
                              {"AMOUNT", 'N', 8, 2, 0},
                              {"DOCDATE", 'D', 8, 0, 0},
                              {"NOTE", 'M', 4, 0, 0},
                              {nullptr, 0, 0, 0, 0}};
constexpr size_t kHeaderLen = 32 + 4 * 32 + 1 + 263;
constexpr size_t kRecordLen = 1 + 6 + 8 + 8 + 4;
constexpr size_t kNoteOffset = 1 + 6 + 8 + 8;
constexpr long kRecords = 3;

void put16(std::string& s, size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

void putBE32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * (3 - i)));
}

uint32_t le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

size_t descriptor(int field) { return 32 + 32 * static_cast<size_t>(field); }  // 0-based field

class CorruptTableTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    DATA4* d = d4create(&cb, dbf().c_str(), kFields, nullptr);
    ASSERT_NE(d, nullptr);
    for (long i = 1; i <= kRecords; ++i) {
      d4blank(d);
      f4assign(d4field(d, "CODE"), ("C00" + std::to_string(i)).c_str());
      f4assignDouble(d4field(d, "AMOUNT"), i * 1.25);
      f4assign(d4field(d, "DOCDATE"), "20240101");
      ASSERT_EQ(f4memoAssign(d4field(d, "NOTE"), ("memo of record " + std::to_string(i)).c_str()), 0);
      ASSERT_EQ(d4write(d, 0, 0), 0);
    }
    ASSERT_EQ(d4close(d), 0);
    goodDbf = ReadFile(dbf());
    goodFpt = ReadFile(fpt());
    ASSERT_EQ(goodDbf.size(), kHeaderLen + kRecords * kRecordLen + 1);
    qvtest::reportedErrors().clear();
  }

  std::string dbf() const { return dir.file("GOOD.DBF"); }
  std::string fpt() const { return dir.file("GOOD.FPT"); }
  size_t recordAt(long rec) const { return kHeaderLen + static_cast<size_t>(rec - 1) * kRecordLen; }

  // Opens the table, failing silently (errors still collected).
  DATA4* open(int accessMode = OPEN4DENY_NONE) {
    cb.accessMode = accessMode;
    return d4open(&cb, dbf().c_str());
  }

  std::string code(DATA4* d) { return std::string(f4str(d4field(d, "CODE")), 4); }

  std::string goodDbf, goodFpt;
};

TEST_F(CorruptTableTest, DamagedHeadersAreRefusedAtOpen) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"file shorter than 32 bytes", [](std::string& s) { s.resize(20); }},
      {"empty file", [](std::string& s) { s.clear(); }},
      {"header cut inside a descriptor", [](std::string& s) { s.resize(descriptor(1) + 10); }},
      {"header cut before the terminator", [](std::string& s) { s.resize(descriptor(4)); }},
      {"header length below one descriptor", [](std::string& s) { put16(s, 8, 20); }},
      {"header length smaller than the descriptors", [](std::string& s) { put16(s, 8, descriptor(2) + 1); }},
      {"descriptor overruns the header", [](std::string& s) { put16(s, 8, descriptor(1) + 16); }},
      {"fields wider than the record", [](std::string& s) { put16(s, 10, 10); }},
      {"record length zero", [](std::string& s) { put16(s, 10, 0); }},
      {"unknown type letter", [](std::string& s) { s[descriptor(1) + 11] = 'Q'; }},
      {"type letter zero", [](std::string& s) { s[descriptor(0) + 11] = '\0'; }},
      {"field of width zero", [](std::string& s) { s[descriptor(0) + 16] = 0; }},
      {"date field four bytes wide", [](std::string& s) { s[descriptor(2) + 16] = 4; }},
      {"memo field one byte wide", [](std::string& s) { s[descriptor(3) + 16] = 1; }},
      {"field without a name", [](std::string& s) { std::memset(s.data() + descriptor(0), 0, 11); }},
      {"terminator overwritten", [](std::string& s) { s[descriptor(4)] = 'X'; }},
      {"unknown version byte", [](std::string& s) { s[0] = 0x42; }},
      {"no fields at all", [](std::string& s) { s[descriptor(0)] = 0x0D; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = goodDbf;
    c.damage(bytes);
    WriteFile(dbf(), bytes);
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(error4set(&cb, 0), e4data);
    EXPECT_EQ(code4data(&cb, "GOOD"), nullptr);
  }
  // The same engine still opens the good file afterwards.
  WriteFile(dbf(), goodDbf);
  DATA4* d = open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d4recCount(d), kRecords);
}

// dBASE III and IV tables with memos (as spreadsheet programs save them) keep
// their memos in a ".DBT" file the engine does not read: refused by name.
TEST_F(CorruptTableTest, DbaseMemoTablesAreRefusedNamingTheirMemoFormat) {
  for (uint8_t version : {uint8_t{0x83}, uint8_t{0x8B}}) {
    SCOPED_TRACE(static_cast<int>(version));
    std::string bytes(32 + 2 * 32 + 1, '\0');
    bytes[0] = static_cast<char>(version);
    put16(bytes, 8, static_cast<unsigned>(bytes.size()));
    put16(bytes, 10, 1 + 6 + 10);
    std::memcpy(bytes.data() + descriptor(0), "CODE", 4);
    bytes[descriptor(0) + 11] = 'C';
    bytes[descriptor(0) + 16] = 6;
    std::memcpy(bytes.data() + descriptor(1), "NOTE", 4);
    bytes[descriptor(1) + 11] = 'M';
    bytes[descriptor(1) + 16] = 10;
    bytes[descriptor(2)] = 0x0D;
    bytes += '\x1A';
    WriteFile(dir.file("SHEET.DBF"), bytes);
    WriteFile(dir.file("SHEET.DBT"), std::string(512, '\0'));
    qvtest::reportedErrors().clear();
    EXPECT_EQ(d4open(&cb, dir.file("SHEET.DBF").c_str()), nullptr);
    EXPECT_EQ(error4set(&cb, 0), e4memo);
    ASSERT_EQ(qvtest::reportedErrors().size(), 1u);
    EXPECT_NE(qvtest::reportedErrors()[0].find(".DBT"), std::string::npos) << qvtest::reportedErrors()[0];
    EXPECT_NE(qvtest::reportedErrors()[0].find("SHEET.DBF"), std::string::npos);
  }
}

// A header count beyond the file's records: open works, records past the
// physical end answer r4entry, and lowering the count repairs the table.
TEST_F(CorruptTableTest, CountBeyondTheFileAnswersEntryUntilLowered) {
  struct Case {
    const char* what;
    uint32_t count;
    size_t size;  // bytes kept
    long physical;  // whole records in the file
  } cases[] = {
      {"count too high", kRecords + 5, goodDbf.size(), kRecords},
      {"count far too high", 0x7FFFFFF0u, goodDbf.size(), kRecords},
      {"last record cut short", kRecords, recordAt(kRecords) + 5, kRecords - 1},
  };
  for (int mode : {OPEN4DENY_NONE, OPEN4DENY_RW}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (mode == OPEN4DENY_RW ? ", exclusive" : ", shared"));
      std::string bytes = goodDbf.substr(0, c.size);
      put32(bytes, 4, c.count);
      WriteFile(dbf(), bytes);
      DATA4* d = open(mode);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d4recCount(d), static_cast<long>(c.count));
      EXPECT_EQ(d4bottom(d), r4entry);
      EXPECT_EQ(d4go(d, c.physical + 1), r4entry);
      EXPECT_EQ(d4go(d, static_cast<long>(c.count)), r4entry);
      ASSERT_EQ(d4go(d, c.physical), 0);
      EXPECT_EQ(code(d), "C00" + std::to_string(c.physical));
      EXPECT_EQ(d4skip(d, 1), r4entry);
      // A walk in record order stops at the physical end.
      long walked = 0;
      for (int rc = d4top(d); rc == 0 && walked < 100; rc = d4skip(d, 1)) ++walked;
      EXPECT_EQ(walked, c.physical);
      EXPECT_EQ(error4set(&cb, 0), 0);  // a missing record is no engine error

      // The repair: count the whole records the file holds, retry.
      auto size = static_cast<long>(std::filesystem::file_size(dbf()));
      ASSERT_EQ(d4recCountSet(d, (size - static_cast<long>(kHeaderLen)) / static_cast<long>(kRecordLen)), 0);
      ASSERT_EQ(d4bottom(d), 0);
      EXPECT_EQ(d4recNo(d), c.physical);
      EXPECT_EQ(code(d), "C00" + std::to_string(c.physical));
      ASSERT_EQ(d4close(d), 0);
      d = open(mode);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d4recCount(d), c.physical);
      EXPECT_EQ(le32(ReadFile(dbf()), 4), static_cast<uint32_t>(c.physical));
      ASSERT_EQ(d4close(d), 0);
    }
  }
}

// Damaged memo pointers and memo blocks: the memo reads as "" with e4memo,
// and the other records' memos stay readable once the error is cleared.
TEST_F(CorruptTableTest, BadMemoPointersGiveEmptyTextAndTheMemoError) {
  const uint32_t blockSize = (static_cast<uint8_t>(goodFpt[6]) << 8) | static_cast<uint8_t>(goodFpt[7]);
  ASSERT_GT(blockSize, 0u);
  const uint32_t block2 = le32(goodDbf, recordAt(2) + kNoteOffset);
  ASSERT_GT(block2, 0u);
  struct Case {
    const char* what;
    std::function<void(std::string& dbf, std::string& fpt)> damage;
  } cases[] = {
      {"pointer past the end of the memo file",
       [&](std::string& d, std::string&) { put32(d, recordAt(2) + kNoteOffset, 100000); }},
      {"pointer at the last block, header beyond the end",
       [&](std::string& d, std::string& f) {
         put32(d, recordAt(2) + kNoteOffset, static_cast<uint32_t>(f.size() / blockSize));
         f.resize(f.size() / blockSize * blockSize + 4);
       }},
      {"pointer to the largest block number",
       [&](std::string& d, std::string&) { put32(d, recordAt(2) + kNoteOffset, 0xFFFFFFFFu); }},
      {"pointer into the memo file header",
       [&](std::string& d, std::string&) { put32(d, recordAt(2) + kNoteOffset, 1); }},
      {"memo length beyond the file",
       [&](std::string&, std::string& f) { putBE32(f, size_t{block2} * blockSize + 4, 0x7FFFFFF0u); }},
      {"memo length just one byte too long",
       [&](std::string&, std::string& f) {
         size_t at = size_t{block2} * blockSize;
         uint32_t room = static_cast<uint32_t>(f.size() - at - 8);
         putBE32(f, at + 4, room + 1);
       }},
      {"memo block of an unknown kind",
       [&](std::string&, std::string& f) { putBE32(f, size_t{block2} * blockSize, 0x51525354u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = goodDbf, memo = goodFpt;
    c.damage(bytes, memo);
    WriteFile(dbf(), bytes);
    WriteFile(fpt(), memo);
    DATA4* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d4go(d, 2), 0);
    EXPECT_STREQ(f4memoStr(d4field(d, "NOTE")), "");
    EXPECT_EQ(error4set(&cb, 0), e4memo);
    EXPECT_EQ(f4memoLen(d4field(d, "NOTE")), 0);
    EXPECT_EQ(error4set(&cb, 0), e4memo);
    ASSERT_EQ(d4go(d, 1), 0);
    EXPECT_STREQ(f4memoStr(d4field(d, "NOTE")), "memo of record 1");
    EXPECT_EQ(error4code(&cb), 0);
    ASSERT_EQ(d4close(d), 0);
  }
}

TEST_F(CorruptTableTest, AMissingOrDamagedMemoFileIsRefusedAtOpen) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;  // empty: no memo file at all
    int error;
  } cases[] = {
      {"memo file missing", nullptr, e4open},
      {"memo file shorter than its header", [](std::string& f) { f.resize(100); }, e4memo},
      {"memo file empty", [](std::string& f) { f.clear(); }, e4memo},
      {"block size zero", [](std::string& f) { f[6] = f[7] = 0; }, e4memo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(fpt());
    if (c.damage) {
      std::string memo = goodFpt;
      c.damage(memo);
      WriteFile(fpt(), memo);
    }
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(error4set(&cb, 0), c.error);
  }
}

// Generic readers (the report writer, the fuzz harness) call the memo reader
// on any field: a field that is no memo must give its own text, never be
// taken for a block number (its bytes would point anywhere in the memo file,
// and a one-byte field last in the record would be read past its end).
TEST_F(CorruptTableTest, MemoReadsOfOtherFieldsGiveTheirOwnText) {
  DATA4* d = open();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4go(d, 1), 0);
  struct Case {
    const char* field;
    const char* text;
  } cases[] = {{"CODE", "C001  "}, {"AMOUNT", "    1.25"}, {"DOCDATE", "20240101"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(std::string(f4memoStr(d4field(d, c.field))), c.text);
    EXPECT_EQ(f4memoLen(d4field(d, c.field)), static_cast<long>(std::strlen(c.text)));
    EXPECT_EQ(error4set(&cb, 0), 0);
  }
  // A logical field last in a record: four bytes from it run past the record.
  const FIELD4INFO lastIsLogical[] = {
      {"NAME", 'C', 20, 0, 0}, {"NOTE", 'M', 4, 0, 0}, {"PAID", 'L', 1, 0, 0}, {nullptr, 0, 0, 0, 0}};
  DATA4* t = d4create(&cb, dir.file("LOGICAL").c_str(), lastIsLogical, nullptr);
  ASSERT_NE(t, nullptr);
  d4blank(t);
  f4assign(d4field(t, "PAID"), "T");
  ASSERT_EQ(d4write(t, 0, 0), 0);
  ASSERT_EQ(d4go(t, 1), 0);
  EXPECT_STREQ(f4memoStr(d4field(t, "PAID")), "T");
  EXPECT_EQ(error4set(&cb, 0), 0);
}

}  // namespace
