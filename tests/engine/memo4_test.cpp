// Memo files: round trips, block reuse, files written by python3-dbf, damaged
// files and appends through several handles.
#include "engine/memo4.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "engine/xbase.h"

namespace xb {
namespace {

namespace fs = std::filesystem;

// Gives each test its own directory. Tests declare it ahead of their MemoFile, so the handle is
// destroyed first and the directory, with all it holds, goes last.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "memo4-XXXXXX").string();
    // mkdtemp replaces the six X characters inside the buffer it is given, so the pattern has to
    // be a writable string and not a literal.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error_code overload reports a failed removal through ec, which is ignored, so a leftover
    // file does not make the destructor throw.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Binary mode keeps CR, LF and 0x1A as they are on disk. A file that cannot be opened yields an
// empty string, not an error.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
  // and the file closed before the caller opens it again.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

uint32_t be32(const std::string& s, size_t at) {
  // The cast to unsigned char comes first because a plain char may be signed: 0xFF would otherwise
  // widen to 0xFFFFFFFF and spoil the other bytes.
  auto b = [&](size_t i) { return uint32_t{static_cast<unsigned char>(s[at + i])}; };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

// Overwrites four bytes in place, high byte first, and does not grow the string: the caller must
// have sized it to at least at + 4.
void putBe32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A memo file image: header with next free block and block size, then raw
// memos (kind 1) placed at the given blocks.
std::string memoImage(uint32_t nextFree, int blockSize,
                      const std::vector<std::pair<uint32_t, std::string>>& memos = {}) {
  std::string image(512, '\0');
  putBe32(&image, 0, nextFree);
  // The block size is a big-endian 16-bit number in bytes 6 and 7; 1024 is stored as 04 00. Bytes
  // 4 and 5 stay zero, which is why tests can read the size as be32 at offset 4.
  image[6] = static_cast<char>(blockSize >> 8);
  image[7] = static_cast<char>(blockSize);
  for (const auto& [block, text] : memos) {
    size_t at = size_t{block} * blockSize;
    // The image grows just to the last byte of text, without padding to a block. With 64-byte
    // blocks, "second" at block 9 starts at 576 and ends the file at 576 + 8 + 6 = 590.
    if (image.size() < at + 8 + text.size()) image.resize(at + 8 + text.size(), '\0');
    putBe32(&image, at, 1);
    putBe32(&image, at + 4, static_cast<uint32_t>(text.size()));
    image.replace(at + 8, text.size(), text);
  }
  return image;
}

// Blocks taken by a memo: its 8-byte header plus the text, rounded up. With 64-byte blocks 120
// bytes need (128 + 63) / 64 = 2 blocks, and 121 bytes need 3.
uint64_t blocksFor(size_t length, int blockSize) { return (8 + length + blockSize - 1) / blockSize; }

std::string thaiGreeting() { return "\xCA\xC7\xD1\xCA\xB4\xD5"; }  // cp874

// --- Oracles -----------------------------------------------------------------

bool oraclesPresent() {
  // A function-local static, so the interpreter is started once per test process and later calls
  // reuse the answer.
  static const bool present =
      std::system("/usr/bin/python3 -c 'import dbf, dbfread' >/dev/null 2>&1") == 0;
  return present;
}

// A macro, not a function, because FAIL and GTEST_SKIP return from the function they stand in;
// here that must be the test body itself. With CI set to "true" missing modules are a failure, so
// the oracle tests cannot drop out there unnoticed.
#define REQUIRE_ORACLES()                                                   \
  do {                                                                      \
    if (!oraclesPresent()) {                                                \
      const char* ci = std::getenv("CI");                                   \
      if (ci && std::string(ci) == "true") FAIL() << "python3-dbf missing"; \
      GTEST_SKIP() << "python3-dbf or dbfread not installed";               \
    }                                                                       \
  } while (0)

// Runs a script with Debian's interpreter; returns its exit status.
int runPython(const TempDir& dir, const std::string& script, std::string* output) {
  std::string path = dir.file("script.py");
  writeBytes(path, script);
  // stderr is joined to stdout so that a Python traceback ends up in the output, which callers
  // print when the run fails.
  std::string command = "/usr/bin/python3 " + path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  output->clear();
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output->append(buf, n);
  // pclose returns a wait status as waitpid does, so a script that exits with 1 does not show up
  // as 1. Callers compare with 0, which means a normal exit with status 0.
  return pclose(pipe);
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Iterating as unsigned char keeps both digit indexes within 0 to 15; a negative char would
  // index before the table.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Python expression for cp874 bytes as a str.
std::string pyText(const std::string& bytes) {
  // Going through hex lets quotes, line breaks and bytes above 0x7F pass into the script without
  // any Python escaping.
  return "bytes.fromhex('" + hex(bytes) + "').decode('cp874')";
}

// Creates table t.dbf/t.fpt with fields NAME C(10), NOTES M and one record per memo.
void makeOracleTable(const TempDir& dir, const std::string& dbfType,
                     const std::vector<std::string>& memos) {
  std::ostringstream py;
  py << "import dbf\n"
     << "t = dbf.Table(" << "'" << dir.file("t.dbf") << "', 'NAME C(10); NOTES M', dbf_type='"
     << dbfType << "', codepage='cp874')\n"
     << "t.open(dbf.READ_WRITE)\n";
  for (size_t i = 0; i < memos.size(); ++i)
    py << "t.append(('r" << i << "', " << pyText(memos[i]) << "))\n";
  py << "t.close()\n";
  std::string out;
  // A failed ASSERT leaves this helper but not the test that called it, so callers check
  // HasFatalFailure() before they use the table.
  ASSERT_EQ(runPython(dir, py.str(), &out), 0) << out;
}

// The memo block numbers of field NOTES, read from the DBF bytes by hand.
std::vector<uint32_t> memoPointers(const std::string& dbfPath) {
  std::string dbf = readBytes(dbfPath);
  // Reads n bytes as a little-endian number by starting at the highest byte and shifting down to
  // the lowest.
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(dbf[at + i]);
    return v;
  };
  uint32_t count = le(4, 4);
  uint32_t headerLength = le(8, 2);
  uint32_t recordLength = le(10, 2);
  uint32_t offset = 0, length = 0;
  // Field descriptors are 32 bytes each and start at offset 32; the list ends at a 0x0D byte, or
  // at the header length if that comes first.
  for (size_t at = 32; at + 32 <= headerLength && dbf[at] != '\x0D'; at += 32) {
    if (std::string(dbf.c_str() + at) == "NOTES") {
      // The descriptor's displacement counts from the start of the record, delete flag included,
      // so it is added to the record position as it stands. After a C(10) field it is 1 + 10 = 11.
      offset = le(at + 12, 4);
      length = static_cast<unsigned char>(dbf[at + 16]);
    }
  }
  std::vector<uint32_t> blocks;
  for (uint32_t r = 0; r < count; ++r) {
    size_t at = headerLength + size_t{r} * recordLength + offset;
    if (length == 4) {
      blocks.push_back(le(at, 4));  // VFP: binary little endian
    } else {
      std::string digits = dbf.substr(at, length);  // FoxPro 2: ASCII, blank-padded
      size_t first = digits.find_first_not_of(' ');
      // An all-blank pointer means no memo and becomes 0, the block number MemoFile reads as an
      // empty memo. Leading blanks are cut off before the digits are converted.
      blocks.push_back(first == std::string::npos ? 0 : std::stoul(digits.substr(first)));
    }
  }
  return blocks;
}

// Points one record at another memo block by patching the DBF bytes. The record number is
// zero-based, the table must have a NOTES field because the search ends on that name, and the
// pointer must be the 4-byte binary kind.
void setVfpMemoPointer(const std::string& dbfPath, uint32_t record, uint32_t block) {
  std::string dbf = readBytes(dbfPath);
  auto le = [&](size_t at) {
    return uint32_t{static_cast<unsigned char>(dbf[at])} |
           uint32_t{static_cast<unsigned char>(dbf[at + 1])} << 8;
  };
  uint32_t headerLength = le(8), recordLength = le(10);
  size_t at = 32;
  while (std::string(dbf.c_str() + at) != "NOTES") at += 32;
  size_t offset = le(at + 12);
  size_t pos = headerLength + size_t{record} * recordLength + offset;
  for (int i = 0; i < 4; ++i) dbf[pos + i] = static_cast<char>(block >> (8 * i));
  writeBytes(dbfPath, dbf);
}

// --- Round trips ---------------------------------------------------------------

TEST(MemoFile, RoundTripsContentAtEveryBlockSize) {
  struct Layout {
    int blockSize;
    uint32_t firstBlock;  // first block after the 512-byte header
  };
  // The first block is 512 divided by the block size, rounded up: 512 / 33 gives 15.5, so 16, and
  // a 1024-byte block holds the whole header, so 1.
  const Layout layouts[] = {{64, 8}, {128, 4}, {1, 512}, {33, 16}, {1024, 1}};
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.blockSize);
    const int bs = layout.blockSize;
    // Lengths are chosen around the 8-byte memo header: at 64, 56 bytes fill one block and 57 need
    // two. Block sizes of 8 or less leave no room for that, so 1 and 2 bytes are used. The string
    // with zeros gives its length explicitly, since a plain literal would stop at the first zero;
    // its eleventh byte is the literal's own terminator.
    const std::string contents[] = {
        "hello",
        std::string(bs > 8 ? bs - 8 : 1, 'a'),  // fills one block exactly
        std::string(bs > 8 ? bs - 7 : 2, 'b'),  // one byte into a second block
        std::string(1500, 'c'),
        std::string("\0\x1A\xFF\r\n\x00tail", 11),
        thaiGreeting() + " " + thaiGreeting(),
    };
    TempDir dir;
    std::unique_ptr<MemoFile> memo;
    ASSERT_EQ(MemoFile::create(dir.file("m.fpt"), bs, true, &memo), 0);
    EXPECT_EQ(memo->blockSize(), bs);

    // Starts at a value that cannot be the answer, so the check proves that write stored 0 for an
    // empty memo.
    uint32_t empty = 99;
    ASSERT_EQ(memo->write(0, "", &empty), 0);
    EXPECT_EQ(empty, 0u);

    std::vector<uint32_t> blocks;
    // Follows the next free block through the loop. At 64 the memos start at 8, 9, 10 and 12,
    // because the 57-byte one takes two blocks, and the final value must equal the pointer in the
    // header.
    uint32_t expected = layout.firstBlock;
    for (const std::string& text : contents) {
      uint32_t block = 0;
      ASSERT_EQ(memo->write(0, text, &block), 0);
      // Appends are packed: each memo starts on the block after the last one.
      EXPECT_EQ(block, expected);
      expected = block + static_cast<uint32_t>(blocksFor(text.size(), bs));
      blocks.push_back(block);
    }
    // The handle is closed first, so the header checked below is what it left on disk and the
    // reopened handle starts from the file alone.
    memo.reset();

    std::string header = readBytes(dir.file("m.fpt")).substr(0, 8);
    EXPECT_EQ(be32(header, 0), expected);
    EXPECT_EQ(be32(header, 4), static_cast<uint32_t>(bs));

    ASSERT_EQ(MemoFile::open(dir.file("m.fpt"), true, &memo), 0);
    EXPECT_EQ(memo->blockSize(), bs);
    // Stale content shows that reading block 0 empties the string instead of leaving it untouched.
    std::string out = "junk";
    ASSERT_EQ(memo->read(0, &out), 0);
    EXPECT_EQ(out, "");
    for (size_t i = 0; i < blocks.size(); ++i) {
      ASSERT_EQ(memo->read(blocks[i], &out), 0);
      EXPECT_EQ(out, contents[i]) << "memo " << i;
    }
  }
}

TEST(MemoFile, RewriteReusesBlocksOnlyWhenTheMemoFits) {
  TempDir dir;
  std::unique_ptr<MemoFile> memo;
  ASSERT_EQ(MemoFile::create(dir.file("m.fpt"), 64, true, &memo), 0);
  uint32_t a = 0, b = 0;
  ASSERT_EQ(memo->write(0, std::string(100, 'a'), &a), 0);  // blocks 8-9
  ASSERT_EQ(memo->write(0, "neighbour", &b), 0);            // block 10
  ASSERT_EQ(a, 8u);
  ASSERT_EQ(b, 10u);

  struct Step {
    size_t length;
    uint32_t block;  // where the rewritten memo must land
  };
  // Room is judged by the length stored now, not by the most the memo ever held. At block 11 the
  // memo had three blocks, but after shrinking to 5 bytes it counts as one, so 60 bytes (68 with
  // the header) move to 14 and the next free block becomes 16.
  const Step steps[] = {
      {120, 8},  // 8 + 120 = two blocks: fits in place
      {121, 11},  // needs three blocks: appended after the neighbour
      {5, 11},    // shrinks in place
      {60, 14},   // the shrunk memo holds one block only now
      {1, 14},
  };
  uint32_t current = a;
  char fill = 'A';
  for (const Step& step : steps) {
    SCOPED_TRACE(step.length);
    // Each step uses the next letter, so text left over from an earlier step cannot pass for the
    // new one.
    std::string text(step.length, fill++);
    ASSERT_EQ(memo->write(current, text, &current), 0);
    EXPECT_EQ(current, step.block);
    std::string out;
    ASSERT_EQ(memo->read(current, &out), 0);
    EXPECT_EQ(out, text);
    // The neighbour sits directly behind the first memo, so a rewrite in place that ran past its
    // two blocks would show here.
    ASSERT_EQ(memo->read(b, &out), 0);
    EXPECT_EQ(out, "neighbour");
  }
  // Growing wrote the next-free pointer; shrinking left it alone.
  EXPECT_EQ(be32(readBytes(dir.file("m.fpt")), 0), 16u);

  uint32_t cleared = 1;
  ASSERT_EQ(memo->write(current, "", &cleared), 0);
  EXPECT_EQ(cleared, 0u);
}

// --- Files of other writers ------------------------------------------------------

class MemoFromOracle : public testing::TestWithParam<const char*> {};

// The block numbers are taken from the DBF bytes by memoPointers, so the memo reader is checked
// against another writer's table without going through the engine's own table code.
TEST_P(MemoFromOracle, ReadsTheMemosItsRecordsPointTo) {
  REQUIRE_ORACLES();
  const std::vector<std::string> memos = {
      "hello", "", std::string(120, 'x'),  // 8 + 120 = one 128-byte block
      std::string(300, 'y'), thaiGreeting(), "line one\r\nline two",
  };
  TempDir dir;
  makeOracleTable(dir, GetParam(), memos);
  if (HasFatalFailure()) return;
  std::vector<uint32_t> blocks = memoPointers(dir.file("t.dbf"));
  ASSERT_EQ(blocks.size(), memos.size());

  std::unique_ptr<MemoFile> memo;
  ASSERT_EQ(MemoFile::open(dir.file("t.fpt"), true, &memo), 0);
  EXPECT_EQ(memo->blockSize(), 128);
  for (size_t i = 0; i < memos.size(); ++i) {
    std::string out = "junk";
    ASSERT_EQ(memo->read(blocks[i], &out), 0) << "record " << i;
    EXPECT_EQ(out, memos[i]) << "record " << i;
  }
}

// The two table types cover both branches of memoPointers: binary 4-byte pointers for "vfp",
// blank-padded digits for "fp".
INSTANTIATE_TEST_SUITE_P(MemoFormats, MemoFromOracle, testing::Values("vfp", "fp"));

TEST(MemoFile, ChangesToAnOracleTableReadBackThroughDbfread) {
  REQUIRE_ORACLES();
  TempDir dir;
  // The last memo ends the file without padding: appends must not clobber it.
  makeOracleTable(dir, "vfp", {"short", "", std::string(300, 'z'), "last one"});
  if (HasFatalFailure()) return;
  std::vector<uint32_t> blocks = memoPointers(dir.file("t.dbf"));
  ASSERT_EQ(blocks.size(), 4u);

  // One text per record, in record order. With 128-byte blocks the first needs 8 + 506 = 514
  // bytes, five blocks, where "short" had one; the third shrinks from three blocks to one.
  const std::vector<std::string> wanted = {
      std::string(500, 'g') + thaiGreeting(),  // grows: appended
      "filled",                                // into the zero-length memo
      std::string("shrunk\0\x1A", 8),          // in place
      "last one",
  };
  std::unique_ptr<MemoFile> memo;
  ASSERT_EQ(MemoFile::open(dir.file("t.fpt"), false, &memo), 0);
  // The fourth record is left alone on purpose: its memo is the one an append at the wrong place
  // would damage.
  for (uint32_t r = 0; r < 3; ++r) {
    uint32_t block = 0;
    ASSERT_EQ(memo->write(blocks[r], wanted[r], &block), 0);
    if (r > 0) {
      EXPECT_EQ(block, blocks[r]) << "record " << r << " fits its old block";
    }
    // The memo file does not know the table, so the block returned by write has to be stored in
    // the record by hand; without this the first record would still lead to "short".
    setVfpMemoPointer(dir.file("t.dbf"), r, block);
  }
  memo.reset();

  std::string out;
  ASSERT_EQ(runPython(dir,
                      "import dbfread\n"
                      "for r in dbfread.DBF('" + dir.file("t.dbf") + "', encoding='cp874'):\n"
                      "    print(r['NOTES'].encode('cp874').hex())\n",
                      &out),
            0)
      << out;
  std::string expected;
  // The script prints one hex line per record, so zero bytes and 0x1A compare exactly and text
  // mode cannot alter them.
  for (const std::string& text : wanted) expected += hex(text) + "\n";
  EXPECT_EQ(out, expected);
}

// --- Damaged files -----------------------------------------------------------------

TEST(MemoFile, RefusesDamagedFilesAndPointers) {
  // Block 8 starts at 512 and block 9 at 576, and the file ends at byte 590 with the last "d" of
  // "second". The damaged variants below patch a kind or length word of this image.
  const std::string good = memoImage(10, 64, {{8, "first"}, {9, "second"}});
  std::string unknownKind = good;
  putBe32(&unknownKind, 8 * 64, 7);
  std::string lengthPastEnd = good;
  putBe32(&lengthPastEnd, 9 * 64 + 4, 0x7FFFFFF0);
  std::string lengthOneTooMany = good;
  putBe32(&lengthOneTooMany, 9 * 64 + 4, 7);  // "second" has six bytes

  // The last two members have defaults because cases that already fail on open have no block to
  // read.
  struct Case {
    const char* name;
    std::string image;
    int openResult;
    uint32_t block = 0;
    int readResult = 0;
  };
  // The cut file has 581 bytes, so just 5 of the 8 header bytes of block 9 are there. The last
  // case is the counterpart: a memo that ends exactly at the end of the file is valid without
  // padding.
  const Case cases[] = {
      {"empty file", "", e4memo},
      {"truncated header", good.substr(0, 100), e4memo},
      {"block size zero", memoImage(8, 0), e4memo},
      {"block inside the header", good, 0, 1, e4memo},
      {"block past the end", good, 0, 100, e4memo},
      {"block header cut by the end", good.substr(0, 9 * 64 + 5), 0, 9, e4memo},
      {"length past the end", lengthPastEnd, 0, 9, e4memo},
      {"length one byte past the end", lengthOneTooMany, 0, 9, e4memo},
      {"unknown kind", unknownKind, 0, 8, e4memo},
      {"last memo unpadded", good, 0, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeBytes(dir.file("m.fpt"), c.image);
    std::unique_ptr<MemoFile> memo;
    ASSERT_EQ(MemoFile::open(dir.file("m.fpt"), true, &memo), c.openResult);
    // After a refused open there is no handle to read through.
    if (c.openResult != 0) continue;
    std::string out;
    EXPECT_EQ(memo->read(c.block, &out), c.readResult);
  }

  TempDir dir;
  std::unique_ptr<MemoFile> memo;
  // A file that does not exist is reported as e4open, apart from the e4memo of a damaged one, and
  // leaves the pointer null.
  EXPECT_EQ(MemoFile::open(dir.file("missing.fpt"), true, &memo), e4open);
  EXPECT_EQ(memo, nullptr);
}

TEST(MemoFile, AppendsPastTheHeaderAndEveryExistingByte) {
  // Next-free pointers that would overwrite the header or a memo already in
  // the file (its writer died before updating the header).
  struct Case {
    const char* name;
    uint32_t nextFree;
    uint32_t block;
  };
  // The 70-byte memo at block 10 takes 78 bytes and ends the file at 718, inside block 11, so the
  // first block clear of all content is 12. Pointers 0, 3 and 9 are raised to it; 20 already lies
  // beyond and is used as it is, leaving a gap.
  const Case cases[] = {
      {"zero", 0, 12},
      {"inside the header", 3, 12},
      {"behind the last memo", 9, 12},
      {"beyond the end", 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string image = memoImage(c.nextFree, 64, {{8, "kept"}, {10, std::string(70, 'k')}});
    writeBytes(dir.file("m.fpt"), image);
    std::unique_ptr<MemoFile> memo;
    ASSERT_EQ(MemoFile::open(dir.file("m.fpt"), false, &memo), 0);
    uint32_t block = 0;
    // A pointer past the end is not "reused".
    ASSERT_EQ(memo->write(500, "new", &block), 0);
    EXPECT_EQ(block, c.block);
    std::string out;
    ASSERT_EQ(memo->read(8, &out), 0);
    EXPECT_EQ(out, "kept");
    ASSERT_EQ(memo->read(10, &out), 0);
    EXPECT_EQ(out, std::string(70, 'k'));
    ASSERT_EQ(memo->read(block, &out), 0);
    EXPECT_EQ(out, "new");
    std::string header = readBytes(dir.file("m.fpt"));
    // "new" takes 11 bytes with its header, one block, so the pointer must now stand right behind
    // it, which also repairs the stale values.
    EXPECT_EQ(be32(header, 0), c.block + 1);
    EXPECT_EQ(be32(header, 4), 64u);
  }
}

TEST(MemoFile, ReadOnlyHandleRefusesWrites) {
  TempDir dir;
  writeBytes(dir.file("m.fpt"), memoImage(9, 64, {{8, "kept"}}));
  std::unique_ptr<MemoFile> memo;
  ASSERT_EQ(MemoFile::open(dir.file("m.fpt"), true, &memo), 0);
  uint32_t block = 0;
  // Both ways of writing are tried: a rewrite that would fit in block 8 and an append.
  EXPECT_EQ(memo->write(8, "x", &block), e4write);
  EXPECT_EQ(memo->write(0, "x", &block), e4write);
  std::string out;
  ASSERT_EQ(memo->read(8, &out), 0);
  EXPECT_EQ(out, "kept");
}

// --- Several handles -------------------------------------------------------------

// Checks that every memo reads back and that no two share a block.
void expectDisjointMemos(const std::string& path,
                         const std::vector<std::pair<uint32_t, std::string>>& written) {
  std::unique_ptr<MemoFile> reader;
  ASSERT_EQ(MemoFile::open(path, true, &reader), 0);
  // Holds each block number covered by a memo so far; insert reports false for a number already
  // present, which is how an overlap shows.
  std::set<uint32_t> used;
  for (const auto& [block, text] : written) {
    std::string out;
    ASSERT_EQ(reader->read(block, &out), 0);
    EXPECT_EQ(out, text);
    for (uint64_t b = 0; b < blocksFor(text.size(), reader->blockSize()); ++b)
      EXPECT_TRUE(used.insert(block + static_cast<uint32_t>(b)).second) << "block " << block + b;
  }
}

TEST(MemoFile, TwoHandlesAppendingInTurnNeverOverlap) {
  TempDir dir;
  std::unique_ptr<MemoFile> first, second;
  ASSERT_EQ(MemoFile::create(dir.file("m.fpt"), 64, true, &first), 0);
  ASSERT_EQ(MemoFile::open(dir.file("m.fpt"), false, &second), 0);
  std::vector<std::pair<uint32_t, std::string>> written;
  for (int i = 0; i < 20; ++i) {
    // The handles take turns, so each append follows one made through the other handle; a
    // next-free pointer remembered from its own last write would be out of date.
    MemoFile& handle = i % 2 ? *second : *first;
    // Lengths run from 30 to 353 bytes, one to six blocks, and each memo has its own letter, so
    // overwritten text would be noticed.
    std::string text(static_cast<size_t>(30 + 17 * i), static_cast<char>('a' + i));
    uint32_t block = 0;
    ASSERT_EQ(handle.write(0, text, &block), 0);
    written.emplace_back(block, text);
  }
  expectDisjointMemos(dir.file("m.fpt"), written);
}

TEST(MemoFile, ConcurrentAppendsThroughTwoHandlesNeverOverlap) {
  TempDir dir;
  std::unique_ptr<MemoFile> handles[2];
  ASSERT_EQ(MemoFile::create(dir.file("m.fpt"), 64, true, &handles[0]), 0);
  ASSERT_EQ(MemoFile::open(dir.file("m.fpt"), false, &handles[1]), 0);
  std::vector<std::pair<uint32_t, std::string>> written[2];
  int failures[2] = {0, 0};
  // Each thread uses just its own element of handles, written and failures, so the test needs no
  // lock of its own and whatever order the appends get comes from MemoFile.
  auto appendMany = [&](int who) {
    for (int i = 0; i < 300; ++i) {
      // The prefix makes each text unique, and i * 37 % 4000 varies the length so that the two
      // threads advance the end of the file by differing amounts.
      std::string text = std::to_string(who) + ":" + std::to_string(i) +
                         std::string(static_cast<size_t>(i * 37 % 4000), static_cast<char>('A' + who));
      uint32_t block = 0;
      // Failures are counted, not asserted, because an ASSERT here would leave only the lambda;
      // the sum is checked once both threads are done.
      if (handles[who]->write(0, text, &block) != 0) ++failures[who];
      written[who].emplace_back(block, text);
    }
  };
  std::thread other(appendMany, 1);
  appendMany(0);
  // The join must come before the results are merged, since the other thread writes to written[1]
  // and failures[1] until then.
  other.join();
  EXPECT_EQ(failures[0] + failures[1], 0);
  written[0].insert(written[0].end(), written[1].begin(), written[1].end());
  expectDisjointMemos(dir.file("m.fpt"), written[0]);
}

// A before-image is read beside the handle: the stored record and its memo
// (zero bytes included), while the handle keeps its changed buffer and the
// memo assigned but not yet written, which a later write still stores.
TEST(MemoFile, StoredRecordAndMemoReadBesideTheHandle) {
  TempDir dir;
  CODE4 cb{};
  ASSERT_EQ(code4init(&cb, nullptr, kEngineVersion, kCode4Size), 0);
  const FIELD4INFO fields[] = {{"NAME", 'C', 8, 0, 0}, {"NOTE", 'M', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
  DATA4* d = d4create(&cb, dir.file("T.DBF").c_str(), fields, nullptr);
  ASSERT_NE(d, nullptr);
  // The explicit length keeps the zero byte: 3 + 1 + 4 = 8 bytes, where a plain literal would end
  // after "old".
  const std::string stored("old\0text", 8);
  d4blank(d);
  f4assign(d4field(d, "NAME"), "FIRST");
  f4memoAssignN(d4field(d, "NOTE"), stored.data(), stored.size());
  ASSERT_EQ(d4append(d), 0);
  ASSERT_EQ(d4go(d, 1), 0);
  f4assign(d4field(d, "NAME"), "CHANGED");
  f4memoAssign(d4field(d, "NOTE"), "new text");
  // A copy of the changed record buffer, compared later to show that reading the stored record did
  // not touch it.
  const std::string buffer(d4record(d), static_cast<size_t>(d4recWidth(d)));

  std::string image(static_cast<size_t>(d4recWidth(d)), '\0');
  ASSERT_EQ(d4recordStored(d, 1, image.data()), 0);
  // Byte 0 of a record is the delete flag, so NAME starts at 1; its value is padded with blanks to
  // the field width of 8.
  EXPECT_EQ(image.substr(1, 8), "FIRST   ");
  long len = -1;
  const char* text = f4memoStored(d4field(d, "NOTE"), image.data(), &len);
  ASSERT_NE(text, nullptr);
  // The string is built from the returned length, because a C string comparison would stop at the
  // zero byte.
  EXPECT_EQ(std::string(text, static_cast<size_t>(len)), stored);
  // The table has one record, so asking for the second gives r4entry.
  EXPECT_EQ(d4recordStored(d, 2, image.data()), r4entry);

  EXPECT_EQ(std::string(d4record(d), buffer.size()), buffer);
  EXPECT_EQ(d4recNo(d), 1);
  // Writes the buffer and the pending memo together; the d4go after it fetches the record again,
  // so the last checks look at what was stored.
  ASSERT_EQ(d4write(d, 1, 0), 0);
  ASSERT_EQ(d4go(d, 1), 0);
  EXPECT_STREQ(f4memoStr(d4field(d, "NOTE")), "new text");
  EXPECT_EQ(std::string(f4str(d4field(d, "NAME"))), "CHANGED ");
  code4initUndo(&cb);
}

}  // namespace
}  // namespace xb
