// The backup archive: layout, codec, volumes, refusals, and the replace of a
// folder's tables that a restore ends with.
#include "data/archive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/archivecodec.h"
#include "data/company_fixture.h"
#include "data/tablereplace.h"
#include "engine/file4.h"
#include "support/shards.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;
using qvtest::TempDir;

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

uint16_t sum16(const std::string& bytes) {
  uint16_t s = 0;
  for (unsigned char c : bytes) s = static_cast<uint16_t>(s + c);
  return s;
}

std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

std::string repeated(const std::string& unit, size_t n) {
  std::string s;
  while (s.size() < n) s += unit;
  s.resize(n);
  return s;
}

// Words drawn from a small vocabulary: repetitive, yet the table fills and
// the ratio check runs.
std::string wordSoup(size_t n, unsigned seed) {
  static const char* words[] = {"ARMAS ", "STCRD ", "GLJNL ", "0001234 ", "บริษัท ", "ขาย ", "\r\n", "100.00 "};
  std::mt19937 gen(seed);
  std::string s;
  while (s.size() < n) s += words[gen() % 8];
  s.resize(n);
  return s;
}

// What the engine tells, kept for the test to look at.
struct Recorder : backup::Observer {
  void Message(const MessageArgs& m) override { messages.push_back({m.number, m.args}); }
  bool Ask(const MessageArgs& m) override {
    asked.push_back({m.number, m.args});
    return answer;
  }
  void Line(const std::string& text) override {
    lines.push_back(text);
    if (onLine) onLine(*this);
  }
  void MessageLine(const MessageArgs& m) override { listed.push_back({m.number, m.args}); }
  void Progress(int percent) override {
    percents.push_back(percent);
    if (onProgress) onProgress(percent);
  }
  bool ConfirmCancel() override {
    ++cancelAsks;
    return confirmCancel;
  }
  std::string VolumePath(int n, const std::string& first) override {
    if (n > maxVolumes) return {};
    return first + "." + std::to_string(n);
  }
  std::vector<int> numbers() const {
    std::vector<int> out;
    for (const auto& m : messages) out.push_back(m.first);
    return out;
  }

  std::vector<std::pair<int, std::vector<std::string>>> messages, asked, listed;
  std::vector<std::string> lines;
  std::vector<int> percents;
  bool answer = false;
  bool confirmCancel = true;
  int cancelAsks = 0;
  int maxVolumes = 99;
  std::function<void(Recorder&)> onLine;
  std::function<void(int)> onProgress;
};

// --- an independent reader and writer, from the archive's tables ----------

uint32_t le(const std::string& s, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  return v;
}
std::string leBytes(uint32_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}
std::string field(const std::string& text, size_t width) {
  std::string s = text;
  s.resize(width, '\0');
  return s;
}

std::string specVolumeHeader(int volume, uint32_t firstEntry, char status, uint32_t time, const std::string& company) {
  return leBytes(2, 2) + leBytes(static_cast<uint32_t>(volume), 2) + leBytes(firstEntry, 4) + std::string(1, status) +
         leBytes(time, 4) + field(company, 65);
}

std::string specEntry(const std::string& name, uint32_t written, uint16_t mode, const std::string& data,
                      uint32_t mtime) {
  std::string h = field(name, 50) + leBytes(written, 4) + std::string(6, '\0') + leBytes(mode, 2) +
                  std::string(8, '\0') + leBytes(static_cast<uint32_t>(data.size()), 4) + std::string(4, '\0') +
                  leBytes(mtime, 4) + std::string(4, '\0') + leBytes(static_cast<uint32_t>(data.size()), 4) + "N";
  return h + data + leBytes(sum16(data), 2);
}

struct SpecEntry {
  std::string name;
  uint32_t size, stored;
  char method;
  std::string data;
  uint16_t checksum;
  uint64_t streamOffset;
};

// The entries of a stream: volumes' slices after their 78-byte headers.
std::vector<SpecEntry> specEntries(const std::string& stream) {
  std::vector<SpecEntry> out;
  size_t at = 0;
  while (at + 91 <= stream.size()) {
    SpecEntry e;
    e.streamOffset = at;
    e.name = stream.substr(at, stream.find('\0', at) - at);
    e.size = le(stream, at + 70, 4);
    e.stored = le(stream, at + 86, 4);
    e.method = stream[at + 90];
    e.data = stream.substr(at + 91, e.stored);
    e.checksum = static_cast<uint16_t>(le(stream, at + 91 + e.stored, 2));
    out.push_back(e);
    at += 91 + e.stored + 2;
  }
  return out;
}

// Counts the clear codes of a 12-bit block-mode stream: codes LSB first in
// groups of `width` bytes, the width growing past each power of two and
// going back to 9 after a clear, where the rest of the group is passed over.
int clearCodes(const std::string& z) {
  size_t bit = 24, end = z.size() * 8;
  int width = 9, clears = 0;
  long next = 257;
  size_t groupStart = bit;
  auto code = [&]() -> long {
    long c = 0;
    for (int i = 0; i < width; ++i, ++bit)
      if (static_cast<unsigned char>(z[bit / 8]) & (1 << (bit % 8))) c |= 1L << i;
    return c;
  };
  bool first = true;
  while (bit + static_cast<size_t>(width) <= end) {
    long c = code();
    if (c == 256) {
      ++clears;
      size_t group = static_cast<size_t>(width) * 8;
      bit = groupStart + (bit - groupStart + group - 1) / group * group;
      width = 9;
      next = 256;
      groupStart = bit;
      first = true;
      continue;
    }
    if (!first && next < 4096) ++next;
    first = false;
    if (next > (1L << width) - 1 && width < 12) {
      size_t group = static_cast<size_t>(width) * 8;
      bit = groupStart + (bit - groupStart + group - 1) / group * group;
      ++width;
      groupStart = bit;
    }
  }
  return clears;
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    src = dir.path() + "/src";
    dst = dir.path() + "/dst";
    out = dir.path() + "/out";
    for (const std::string& f : {src, dst, out}) fs::create_directories(f);
  }

  int write(backup::Run& run, bool compress, const std::string& archive,
            const std::vector<std::string>& patterns = backup::StandardPatterns()) {
    return backup::WriteArchive(run, compress, archive, src, patterns);
  }

  TempDir dir;
  std::string src, dst, out;
  Recorder rec;
};

struct RoundTripCase {
  const char* name;
  std::string bytes;
  char method;
};

TEST_F(ArchiveTest, RoundTripOfFilesOfEveryKindIsByteIdentical) {
  const std::vector<RoundTripCase> cases = {
      {"EMPTY.DBF", "", 'N'},
      {"ONE.DBF", "x", 'N'},
      {"F49.DBF", std::string(49, 'a'), 'N'},
      {"F50R.DBF", randomBytes(50, 1), 'N'},
      {"F50C.DBF", std::string(50, 'a'), 'Y'},
      {"TEXT.R01", wordSoup(5 * 1024, 2), 'Y'},
      {"REP.CFG", repeated("INVOICE 0001 ARMAS 1,234.50\r\n", 700 * 1024), 'Y'},
      {"RANDOM.DBF", randomBytes(20000, 3), 'N'},
  };
  for (const auto& c : cases) writeFile(src + "/" + c.name, c.bytes);
  // The schema's tables, as a company holds them.
  for (const auto& e : fs::directory_iterator(std::string(QV_BINARY_DIR) + "/schema-tables"))
    if (e.path().extension() == ".DBF") fs::copy_file(e.path(), src + "/" + e.path().filename().string());
  writeFile(src + "/ARMAS.CDX", "index, not archived");

  const std::string archive = out + "/corvane.5";
  backup::Run run(&rec);
  run.company = "Thai Co";
  ASSERT_EQ(write(run, true, archive), 0) << ::testing::PrintToString(rec.numbers());

  std::vector<backup::ListedEntry> listed;
  backup::Run lister(&rec);
  ASSERT_EQ(backup::ListArchive(lister, archive, &listed), 0);
  std::map<std::string, backup::ListedEntry> byName;
  for (const auto& e : listed) byName[e.header.name] = e;
  EXPECT_EQ(byName.count("ARMAS.CDX"), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(byName.count(c.name), 1u);
    const auto& e = byName[c.name];
    EXPECT_EQ(e.header.method, c.method);
    EXPECT_EQ(e.header.size, c.bytes.size());
    if (c.method == 'N') EXPECT_EQ(e.header.stored, c.bytes.size());
    else EXPECT_LT(e.header.stored, c.bytes.size());
    EXPECT_EQ(e.checksum, sum16(c.bytes));
  }

  backup::Run tester(&rec);
  backup::ExtractOptions test;
  test.mode = backup::ExtractMode::Test;
  int errors = -1;
  ASSERT_EQ(backup::ExtractArchive(tester, archive, dst, test, &errors), 0);
  EXPECT_EQ(errors, 0);
  EXPECT_TRUE(fs::is_empty(dst));

  backup::Run restorer(&rec);
  backup::ExtractOptions restore;
  restore.patterns = backup::StandardPatterns();
  ASSERT_EQ(backup::ExtractArchive(restorer, archive, dst, restore), 0) << ::testing::PrintToString(rec.numbers());
  EXPECT_TRUE(rec.messages.empty());
  for (const auto& e : fs::directory_iterator(src)) {
    std::string name = e.path().filename().string();
    // The dictionary stays the program's own.
    if (name == "ARMAS.CDX" || name == "DBINF.DBF") {
      EXPECT_FALSE(fs::exists(dst + "/" + name)) << name;
      continue;
    }
    EXPECT_EQ(readFile(dst + "/" + name), readFile(e.path().string())) << name;
  }
  EXPECT_EQ(restorer.files, static_cast<long>(listed.size()) - 1);
}

TEST_F(ArchiveTest, AFolderArchiveOfTwoFilesIsTheLayoutByteForByte) {
  const std::string a = "0123456789", b = "twenty bytes of data";
  writeFile(src + "/A.DBF", a);
  writeFile(src + "/B.CFG", b);
  chmod((src + "/B.CFG").c_str(), 0444);
  struct utimbuf t1{1000, 1111111111}, t2{1000, 1222222222};
  utime((src + "/A.DBF").c_str(), &t1);
  utime((src + "/B.CFG").c_str(), &t2);

  backup::Run run(&rec);
  run.clock = [] { return 1700000000u; };
  run.company = "Thai Co";
  const std::string archive = out + "/corvane.5";
  ASSERT_EQ(write(run, true, archive), 0);

  std::string expected = specVolumeHeader(1, 78, 'Y', 1700000000u, "Thai Co") +
                         specEntry("A.DBF", 1700000000u, 0x8180, a, 1111111111) +
                         specEntry("B.CFG", 1700000000u, 0x8100, b, 1222222222);
  std::string got = readFile(archive);
  EXPECT_EQ(got.size(), 78u + 2 * 93 + a.size() + b.size());
  EXPECT_EQ(got, expected);
  // Nothing but the archive is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

// FNV-1a over the archive: a change of any byte changes it.
uint64_t fingerprint(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

TEST_F(ArchiveTest, TheArchiveOfAFixedCompanyKeepsItsBytes) {
  // A stock card table as the engine writes it, large enough for the code
  // table to fill and clear many times; a text file, a file that does not
  // shrink (stored) and an empty one.
  static const FIELD4INFO kFields[] = {{"STKCOD", 'C', 20, 0, 0}, {"DOCNUM", 'C', 12, 0, 0},
                                       {"DOCDAT", 'D', 8, 0, 0},  {"TRNQTY", 'N', 12, 2, 0},
                                       {"UNITPR", 'N', 12, 2, 0}, {"REMARK", 'C', 30, 0, 0},
                                       {nullptr, 0, 0, 0, 0}};
  CODE4 cb{};
  ASSERT_EQ(code4init(&cb, nullptr, kEngineVersion, kCode4Size), 0);
  cb.safety = 0;
  DATA4* d = d4create(&cb, (src + "/STCRD.DBF").c_str(), kFields, nullptr);
  ASSERT_NE(d, nullptr);
  for (long r = 0; r < 20000; ++r) {
    d4blank(d);
    f4assign(d4field(d, "STKCOD"), ("ITEM" + std::to_string(r % 700)).c_str());
    f4assign(d4field(d, "DOCNUM"), ("IV" + std::to_string(100000 + r / 3)).c_str());
    char date[9];
    std::snprintf(date, sizeof date, "2567%02ld%02ld", r % 12 + 1, r % 28 + 1);
    f4assign(d4field(d, "DOCDAT"), date);
    f4assignDouble(d4field(d, "TRNQTY"), static_cast<double>(r % 97));
    f4assignDouble(d4field(d, "UNITPR"), static_cast<double>((r * 31) % 1000) / 4);
    f4assign(d4field(d, "REMARK"), r % 5 == 0 ? "returned" : "");
    ASSERT_EQ(d4write(d, 0, 0), 0);
  }
  ASSERT_EQ(d4close(d), 0);
  code4initUndo(&cb);
  // The header holds the day of the last write: fixed here so the archive
  // is the same whatever day the test runs.
  std::string table = readFile(src + "/STCRD.DBF");
  table[1] = 124, table[2] = 3, table[3] = 15;
  writeFile(src + "/STCRD.DBF", table);
  writeFile(src + "/NOTES.R01", wordSoup(300 * 1024, 11));
  writeFile(src + "/RANDOM.DBF", randomBytes(70 * 1024, 12));
  writeFile(src + "/EMPTY.CFG", "");
  uint32_t mtime = 1111111111;
  for (const char* name : {"STCRD.DBF", "NOTES.R01", "RANDOM.DBF", "EMPTY.CFG"}) {
    const std::string path = src + "/" + name;
    chmod(path.c_str(), 0644);
    struct utimbuf t{mtime, mtime};
    utime(path.c_str(), &t);
    mtime += 86400;
  }

  // One file at a time on the run's thread, and on several threads: the
  // table, the largest file, taken before the files ahead of it, and more
  // threads than files.
  for (int compressions : {1, 2, 8}) {
    SCOPED_TRACE(std::to_string(compressions) + " at once");
    backup::Run run(&rec);
    run.clock = [] { return 1700000000u; };
    run.company = "Thai Co";
    run.compressions = compressions;
    const std::string archive = out + "/corvane" + std::to_string(compressions) + ".5";
    ASSERT_EQ(write(run, true, archive), 0);
    // Taken from the archive the program wrote before its codec was made to
    // read and write in large blocks.
    const std::string bytes = readFile(archive);
    EXPECT_EQ(bytes.size(), 405771u);
    EXPECT_EQ(fingerprint(bytes), 1430230707636495337u);
  }
}

TEST_F(ArchiveTest, CompressedStreamsHaveTheStandardCodesAndExpandToTheSameBytes) {
  // "ABABABA" by hand: A, B, then 257 (AB), then 259 (ABA), the code the
  // expander meets before it has defined it; 9-bit codes, least significant
  // bit first, after the header of a 12-bit block-mode stream.
  const std::string hand("\x1f\x9d\x8c\x41\x84\x04\x1c\x08", 8);
  EXPECT_EQ(backup::CompressBytes("ABABABA"), hand);
  std::string expanded;
  EXPECT_EQ(backup::ExpandBytes(hand, &expanded), 0);
  EXPECT_EQ(expanded, "ABABABA");

  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"one byte", "x"},
      {"small", std::string(50, 'a')},
      {"text", wordSoup(5 * 1024, 4)},
      {"random", randomBytes(70 * 1024, 3)},
      {"mixed", wordSoup(300 * 1024, 5) + randomBytes(3000, 6)},
      {"repetition", repeated("ABCDEFGH12345678", 600 * 1024)},
      // Strings thousands of bytes long, more of them than the expander
      // keeps whole: the longest are unwound byte by byte.
      {"one byte over and over", std::string(6 << 20, ' ')},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    expanded.clear();
    EXPECT_EQ(backup::ExpandBytes(backup::CompressBytes(bytes), &expanded), 0);
    EXPECT_EQ(expanded, bytes);
  }
  // Several hundred KB of words fill the table and clear it; the stream
  // still expands to the same bytes.
  const std::string soup = wordSoup(600 * 1024, 7);
  const std::string z = backup::CompressBytes(soup);
  EXPECT_GT(clearCodes(z), 0);
  expanded.clear();
  EXPECT_EQ(backup::ExpandBytes(z, &expanded), 0);
  EXPECT_EQ(expanded, soup);

  // Wider codes and a wrong magic are refused; a stream cut inside its
  // codes ends the expansion (the entry's checksum then decides).
  EXPECT_EQ(backup::ExpandBytes(std::string("\x1f\x9d\x90\x41\x84", 5), &expanded), backup::kMsgCodeWidth);
  EXPECT_EQ(backup::ExpandBytes(std::string("\x1f\x8b\x08rest", 7), &expanded), backup::kMsgNotCompressed);
  expanded.clear();
  EXPECT_EQ(backup::ExpandBytes(z.substr(0, z.size() / 2), &expanded), 0);
  EXPECT_EQ(expanded, soup.substr(0, expanded.size()));
  EXPECT_LT(expanded.size(), soup.size());
}

// The codec asks for a cancel between its reads, not per byte; told to
// stop, it ends its stream where the input read so far ends, and that
// stream expands to exactly those bytes.
TEST(ArchiveCodec, ACancelIsAskedPerBufferAndStopsOnABuffersEdge) {
  const std::string input = wordSoup(2 * 1024 * 1024, 9);
  struct Case {
    const char* name;
    int stopAtAsk;  // 0: never
  };
  for (const Case c : {Case{"never stopped", 0}, Case{"stopped at the third ask", 3}}) {
    SCOPED_TRACE(c.name);
    size_t pos = 0;
    long reads = 0, asks = 0;
    backup::codec::Source source = [&](unsigned char* b, size_t cap) -> long {
      const size_t take = std::min(cap, input.size() - pos);
      std::memcpy(b, input.data() + pos, take);
      pos += take;
      if (take > 0) ++reads;
      return static_cast<long>(take);
    };
    std::string z;
    backup::codec::Sink sink = [&](const unsigned char* b, size_t len) {
      z.append(reinterpret_cast<const char*>(b), len);
      return true;
    };
    backup::codec::Totals totals;
    const int rc = backup::codec::Compress(source, sink, [&] { return ++asks == c.stopAtAsk; }, &totals);
    EXPECT_LE(asks, reads);
    std::string expanded;
    ASSERT_EQ(backup::ExpandBytes(z, &expanded), 0);
    if (c.stopAtAsk == 0) {
      EXPECT_EQ(rc, backup::codec::kCodecOk);
      EXPECT_EQ(expanded, input);
    } else {
      EXPECT_EQ(rc, backup::codec::kCodecStopped);
      EXPECT_EQ(asks, c.stopAtAsk);
      EXPECT_EQ(expanded, input.substr(0, pos));
      EXPECT_LT(pos, input.size());
      EXPECT_EQ(totals.inputBytes, pos);
    }
  }
}

// n bytes drawn from the given letters.
std::string lettersAtRandom(const std::string& letters, size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = letters[gen() % letters.size()];
  return s;
}

// Fixed-width records as a stock card table holds them: codes, numbers,
// dates and blank-padded remarks.
std::string stockCardLines(size_t count) {
  std::string s;
  char line[96];
  for (size_t r = 0; r < count; ++r) {
    std::snprintf(line, sizeof line, " ITEM%-16zuIV%-10zu2567%02zu%02zu%12.2f%12.2f%-30s", r % 700, 100000 + r / 3,
                  r % 12 + 1, r % 28 + 1, static_cast<double>(r % 97), static_cast<double>((r * 31) % 1000) / 4,
                  r % 5 == 0 ? "returned" : "");
    s += line;
  }
  return s;
}

// Runs of one byte whose lengths climb and fall, broken by another byte.
std::string climbingRuns(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += std::string(i * 37 % 1500 + 1, 'a') + std::string(i % 3 + 1, 'b');
  s.resize(n);
  return s;
}

// A long run of one byte placed across position `edge` of some words.
std::string runAcross(size_t edge, size_t total) {
  std::string s = wordSoup(total, 21);
  for (size_t i = edge - 700; i < edge + 700; ++i) s[i] = 'Q';
  return s;
}

// Every small input from one byte on: strings that end at the end of the
// input, with fewer bytes left than a step of the search takes.
std::string smallStreams() {
  std::string all;
  for (size_t n = 1; n <= 300; ++n) {
    all += backup::CompressBytes(std::string(n, 'a'));
    all += backup::CompressBytes(std::string("abcdefg").substr(0, n % 7 + 1) + std::string(n, 'a'));
    std::string cycle;
    while (cycle.size() < n) cycle += "xyz";
    cycle.resize(n);
    all += backup::CompressBytes(cycle);
  }
  return all;
}

// The input handed over a few bytes at a time, as a slow source would: the
// stream must not depend on where the pieces end. The bytes are copied into
// the codec's buffer (1 to 13 at a time in turn), or handed in place (1 to
// 17) with the sum left to the source, as the file reader sums what it reads.
std::string compressInPieces(const std::string& input, bool inPlace) {
  size_t pos = 0, piece = 0;
  std::string z;
  backup::codec::Sink sink = [&](const unsigned char* b, size_t len) {
    z.append(reinterpret_cast<const char*>(b), len);
    return true;
  };
  backup::codec::Totals totals;
  if (inPlace) {
    backup::codec::PieceSource source = [&](const unsigned char** data) -> long {
      const size_t take = std::min(input.size() - pos, piece++ % 17 + 1);
      *data = reinterpret_cast<const unsigned char*>(input.data()) + pos;
      pos += take;
      return static_cast<long>(take);
    };
    totals.inputSum = 0x1234;
    EXPECT_EQ(backup::codec::CompressPieces(source, sink, nullptr, &totals, false), backup::codec::kCodecOk);
    EXPECT_EQ(totals.inputSum, 0x1234);
  } else {
    backup::codec::Source source = [&](unsigned char* b, size_t cap) -> long {
      const size_t take = std::min({cap, input.size() - pos, piece++ % 13 + 1});
      std::memcpy(b, input.data() + pos, take);
      pos += take;
      return static_cast<long>(take);
    };
    EXPECT_EQ(backup::codec::Compress(source, sink, nullptr, &totals), backup::codec::kCodecOk);
  }
  EXPECT_EQ(totals.inputBytes, input.size());
  return z;
}

struct SearchCase {
  const char* name;
  std::string input;
  size_t size;
  uint64_t fingerprint;
};

// The compressor's output for inputs that press on its string search: runs
// that grow the longest strings, repeats as the table fills and after it is
// cleared, strings that end at the edges of the input buffers and at the end
// of the input, and data that does not shrink. The sizes and fingerprints
// were taken from the streams the compressor wrote before its search was
// made faster: any change of a code changes them.
TEST(ArchiveCodec, StreamsForInputsThatPressOnTheSearchKeepTheirBytes) {
  const std::string someRandom = randomBytes(5500, 31);
  const std::vector<SearchCase> cases = {
      {"nothing", "", 3, 10201395432940421567ull},
      {"one byte", "x", 5, 4888391684696866271ull},
      // Strings of one byte grow by one each; 8 MB fill the table with the
      // longest strings it can hold and then match them again and again.
      {"a run past the longest string", std::string(8 << 20, ' '), 7232, 1514667628971196278ull},
      {"runs of climbing and falling length", climbingRuns(3 << 20), 13728, 311335800749537863ull},
      {"records of a table", stockCardLines(30000), 449024, 2511624258745387002ull},
      {"words that fill and clear the table", wordSoup(2 << 20, 22), 251469, 12226113889512734434ull},
      {"random bytes", randomBytes(200 * 1024, 23), 288507, 353839125915842444ull},
      {"two letters at random", lettersAtRandom("ab", 400 * 1024, 24), 59106, 10198455476436745753ull},
      {"four letters at random", lettersAtRandom("ACGT", 400 * 1024, 25), 115567, 12286455084201261914ull},
      // The same bytes again just as the table fills, after it is full and
      // after the ratio check cleared it.
      {"a repeat as the table fills", someRandom + someRandom + someRandom + someRandom, 23114,
       9229195503296148634ull},
      {"words, random, words", wordSoup(400 * 1024, 26) + randomBytes(60 * 1024, 27) + wordSoup(400 * 1024, 26),
       190229, 10330751077177201418ull},
      // Input is read in large buffers: a string across their edges, inputs
      // that end at, before and after one.
      {"a run across 64 KB", runAcross(64 * 1024, 200 * 1024), 26847, 5412585382987511601ull},
      {"a run across 256 KB", runAcross(256 * 1024, 300 * 1024), 38536, 13194161229458016420ull},
      {"a run across 1 MB", runAcross(1 << 20, 1100 * 1024), 134777, 12267889576998145838ull},
      {"64 KB less one", wordSoup(64 * 1024 - 1, 28), 8392, 15570991839035168874ull},
      {"64 KB", wordSoup(64 * 1024, 28), 8392, 15442812972466943066ull},
      {"64 KB and one", wordSoup(64 * 1024 + 1, 28), 8392, 15582453148245369638ull},
      {"64 KB and three", wordSoup(64 * 1024 + 3, 28), 8393, 15865766796239546414ull},
      {"a run to 64 KB and three", std::string(64 * 1024 + 3, 'z'), 424, 2269181529645643106ull},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string z = backup::CompressBytes(c.input);
    EXPECT_EQ(z.size(), c.size);
    EXPECT_EQ(fingerprint(z), c.fingerprint);
    EXPECT_TRUE(compressInPieces(c.input, false) == z);
    EXPECT_TRUE(compressInPieces(c.input, true) == z);
    std::string expanded;
    ASSERT_EQ(backup::ExpandBytes(z, &expanded), 0);
    EXPECT_TRUE(expanded == c.input);
  }
  const std::string small = smallStreams();
  EXPECT_EQ(small.size(), 24616u);
  EXPECT_EQ(fingerprint(small), 8665265680330092322u);
}

// A restore that cannot write its file (the disk full) stops with the
// write message, also when only the last of the blocks written behind the
// expansion fails.
TEST_F(ArchiveTest, ARestoreThatCannotWriteItsFileStopsWithTheWriteMessage) {
  constexpr size_t kLimit = 1 << 20;
  struct Case {
    const char* name;
    size_t size;
  };
  for (const Case c : {Case{"fails early", 3 * kLimit}, Case{"fails in its last block", kLimit + 100}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(src);
    fs::remove_all(dst);
    fs::create_directories(src);
    fs::create_directories(dst);
    writeFile(src + "/BIG.DBF", wordSoup(c.size, 21));
    writeFile(src + "/SMALL.DBF", wordSoup(20000, 22));
    const std::string archive = out + "/corvane.5";
    {
      backup::Run run(&rec);
      ASSERT_EQ(write(run, true, archive), 0);
    }
    // In a child whose files may not grow past the limit.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit{kLimit, kLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      Recorder child;
      backup::Run run(&child);
      const int rc = backup::ExtractArchive(run, archive, dst, {});
      const std::vector<int> numbers = child.numbers();
      const bool told = std::find(numbers.begin(), numbers.end(), backup::kMsgWriteError) != numbers.end();
      _exit(rc == -1 && run.stop && told ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(dst + "/SMALL.DBF"));
  }
}

size_t openDescriptors() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Restored files are synced behind the restore, a batch of small files
// while the next are expanded and a large file every so many megabytes
// while it grows: every byte still arrives, and the restore answers with
// every file closed.
TEST_F(ArchiveTest, FilesSyncedBehindTheRestoreArriveWholeAndNoneStaysOpen) {
  struct Case {
    const char* name;
    int smallFiles;
    size_t largeSize;
  };
  const Case cases[] = {
      {"more small files than two batches", 150, 0},
      {"a file over two sync strides", 3, (130u << 20) + 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& f : {src, dst}) {
      fs::remove_all(f);
      fs::create_directories(f);
    }
    std::map<std::string, std::string> files;
    for (int i = 0; i < c.smallFiles; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%03d.DBF", i);
      files[name] = i % 2 == 0 ? wordSoup(3000 + static_cast<size_t>(i) * 37, static_cast<unsigned>(i))
                               : randomBytes(500 + static_cast<size_t>(i), static_cast<unsigned>(i));
    }
    if (c.largeSize > 0) {
      std::string large = repeated(wordSoup(1 << 20, 7), c.largeSize);
      large.replace(large.size() - 6, 6, "THEEND");
      files["LARGE.DBF"] = std::move(large);
    }
    for (const auto& [name, bytes] : files) writeFile(src + "/" + name, bytes);
    const std::string archive = out + "/corvane.5";
    {
      backup::Run run(&rec);
      ASSERT_EQ(write(run, true, archive), 0) << ::testing::PrintToString(rec.numbers());
    }

    const size_t openBefore = openDescriptors();
    backup::Run restorer(&rec);
    ASSERT_EQ(backup::ExtractArchive(restorer, archive, dst, {}), 0) << ::testing::PrintToString(rec.numbers());
    EXPECT_EQ(openDescriptors(), openBefore);
    EXPECT_EQ(restorer.files, static_cast<long>(files.size()));
    size_t restored = 0;
    for (const auto& e : fs::directory_iterator(dst)) {
      const std::string name = e.path().filename().string();
      ASSERT_EQ(files.count(name), 1u) << name;
      EXPECT_TRUE(readFile(e.path().string()) == files[name]) << name;
      ++restored;
    }
    EXPECT_EQ(restored, files.size());
  }
}

TEST_F(ArchiveTest, AnArchiveSplitIntoVolumesCutsThemOnBlocksAndRestoresWhole) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 9; ++i) {
    std::string name = "T" + std::to_string(i) + ".DBF";
    // The second entry header begins 40 bytes before the first volume ends.
    size_t size = i == 0 ? 1024 - 78 - 40 - 91 - 2 : static_cast<size_t>(100 + i * 397);
    files[name] = randomBytes(size, static_cast<unsigned>(10 + i));
    writeFile(src + "/" + name, files[name]);
  }
  const std::string archive = out + "/corvane.5";
  backup::Run run(&rec);
  run.volumeCap = 1024;
  run.company = "Thai Co";
  ASSERT_EQ(write(run, false, archive), 0) << ::testing::PrintToString(rec.numbers());

  std::vector<std::string> volumes = {readFile(archive)};
  for (int n = 2; fs::exists(archive + "." + std::to_string(n)); ++n)
    volumes.push_back(readFile(archive + "." + std::to_string(n)));
  ASSERT_GT(volumes.size(), 2u);
  std::string stream;
  std::vector<uint64_t> volumeStart;
  for (size_t v = 0; v < volumes.size(); ++v) {
    SCOPED_TRACE("volume " + std::to_string(v + 1));
    const std::string& vol = volumes[v];
    ASSERT_GE(vol.size(), 78u);
    EXPECT_EQ(le(vol, 0, 2), 2u);
    EXPECT_EQ(le(vol, 2, 2), v + 1);
    EXPECT_EQ(vol[8], v + 1 == volumes.size() ? 'Y' : 'N');
    if (v + 1 < volumes.size()) {
      EXPECT_EQ(vol.size() % 512, 0u);
    }
    volumeStart.push_back(stream.size());
    stream += vol.substr(78);
  }
  // Each volume's first-entry offset: the first entry header that begins in
  // it, or 0; at least one header runs across two volumes.
  auto entries = specEntries(stream);
  ASSERT_EQ(entries.size(), files.size());
  bool straddles = false;
  for (size_t v = 0; v < volumes.size(); ++v) {
    uint64_t begin = volumeStart[v], end = begin + volumes[v].size() - 78;
    uint32_t expected = 0;
    for (const auto& e : entries)
      if (e.streamOffset >= begin && e.streamOffset < end) {
        expected = static_cast<uint32_t>(78 + e.streamOffset - begin);
        break;
      }
    EXPECT_EQ(le(volumes[v], 4, 4), expected) << "volume " << v + 1;
    for (const auto& e : entries)
      if (e.streamOffset < end && e.streamOffset + 91 > end) straddles = true;
  }
  EXPECT_TRUE(straddles);
  for (const auto& e : entries) EXPECT_EQ(e.data, files[e.name]);

  backup::Run restorer(&rec);
  ASSERT_EQ(backup::ExtractArchive(restorer, archive, dst, {}), 0) << ::testing::PrintToString(rec.numbers());
  for (const auto& [name, bytes] : files) EXPECT_EQ(readFile(dst + "/" + name), bytes) << name;

  // A run cancelled on a later volume closes it as cancelled, and the
  // reader refuses it.
  Recorder cancelling;
  backup::Run cancelled(&cancelling);
  cancelling.onLine = [&cancelled](Recorder& r) {
    if (r.lines.size() == 6) cancelled.cancelRequest = true;
  };
  cancelled.volumeCap = 1024;
  const std::string second = out + "/second.5";
  ASSERT_EQ(backup::WriteArchive(cancelled, false, second, src, backup::StandardPatterns()), -1);
  std::string last;
  int n = 1;
  for (; fs::exists(n == 1 ? second : second + "." + std::to_string(n)); ++n)
    last = readFile(n == 1 ? second : second + "." + std::to_string(n));
  ASSERT_GT(n, 2) << ::testing::PrintToString(cancelling.numbers()) << cancelling.lines.size();
  EXPECT_EQ(last[8], 'C');
  Recorder reader;
  backup::Run refused(&reader);
  EXPECT_EQ(backup::ExtractArchive(refused, second, dst, {}), -1);
  EXPECT_EQ(reader.numbers().back(), backup::kMsgCancelledArchive);
}

// A two-file archive made by the test's own writer, to be spoiled.
std::string twoFileArchive(const std::string& a, const std::string& b) {
  return specVolumeHeader(1, 78, 'Y', 1, "Thai Co") + specEntry("A.DBF", 1, 0x8180, a, 1) +
         specEntry("B.DBF", 1, 0x8180, b, 1);
}

TEST_F(ArchiveTest, TheReaderRefusesSpoiledArchivesBeforeWritingOutside) {
  const std::string a = "first file's bytes", b = "second file's bytes";
  const std::string good = twoFileArchive(a, b);
  struct Case {
    const char* what;
    std::function<std::string(std::string)> spoil;
    int message;
  };
  auto renamed = [&](const std::string& name) {
    return [name, a, b](std::string) {
      return specVolumeHeader(1, 78, 'Y', 1, "Thai Co") + specEntry(name, 1, 0x8180, a, 1);
    };
  };
  const std::vector<Case> cases = {
      {"cancelled backup", [](std::string s) { return s.replace(8, 1, "C"); }, backup::kMsgCancelledArchive},
      {"other version", [](std::string s) { return s.replace(0, 1, "\3"); }, backup::kMsgNotArchive},
      {"tab in a name", [](std::string s) { return s.replace(78 + 1, 1, "\t"); }, backup::kMsgBadEntry},
      {"truncated header", [](std::string s) { return s.substr(0, 78 + 40); }, backup::kMsgDamaged},
      {"truncated checksum", [&](std::string s) { return s.substr(0, 78 + 91 + a.size() + 1); }, backup::kMsgDamaged},
      {"wrong volume", [](std::string s) { return s.replace(2, 1, "\2"); }, backup::kMsgWrongVolume},
      {"parent folder", renamed("../EVIL.DBF"), backup::kMsgBadEntry},
      {"subfolder", renamed("SUB/EVIL.DBF"), backup::kMsgBadEntry},
      {"backslash", renamed("..\\EVIL.DBF"), backup::kMsgBadEntry},
      {"drive", renamed("C:EVIL.DBF"), backup::kMsgBadEntry},
      {"hidden", renamed(".EVIL"), backup::kMsgBadEntry},
      {"16-bit codes", [&](std::string) {
         std::string z = "\x1f\x9d\x90" + std::string(40, 'x');
         std::string h = field("A.DBF", 50) + std::string(20, '\0') + leBytes(100, 4) + std::string(12, '\0') +
                         leBytes(static_cast<uint32_t>(z.size()), 4) + "Y";
         return specVolumeHeader(1, 78, 'Y', 1, "Thai Co") + h + z + leBytes(0, 2);
       }, backup::kMsgCodeWidth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir scratch;
    const std::string dest = scratch.path() + "/dest";
    fs::create_directories(dest);
    const std::string archive = scratch.path() + "/corvane.5";
    writeFile(archive, c.spoil(good));
    Recorder r;
    backup::Run run(&r);
    EXPECT_EQ(backup::ExtractArchive(run, archive, dest, {}), -1);
    EXPECT_EQ(r.numbers().back(), c.message) << ::testing::PrintToString(r.numbers());
    EXPECT_TRUE(run.stop);
    // Nothing appears beside the destination.
    std::vector<std::string> around;
    for (const auto& e : fs::directory_iterator(scratch.path())) around.push_back(e.path().filename().string());
    std::sort(around.begin(), around.end());
    EXPECT_EQ(around, (std::vector<std::string>{"corvane.5", "dest"}));
    for (const auto& e : fs::directory_iterator(dest)) EXPECT_EQ(e.path().filename().string(), "A.DBF");
  }
}

TEST_F(ArchiveTest, AFlippedByteStopsARestoreAndIsCountedByATest) {
  const std::string a = "first file's bytes", b = "second file's bytes";
  std::string archive = twoFileArchive(a, b);
  archive[78 + 91 + 3] ^= 0x40;  // inside A.DBF's data
  writeFile(out + "/corvane.5", archive);

  backup::Run restore(&rec);
  EXPECT_EQ(backup::ExtractArchive(restore, out + "/corvane.5", dst, {}), -1);
  ASSERT_EQ(rec.numbers(), std::vector<int>{backup::kMsgChecksum});
  EXPECT_EQ(rec.messages[0].second, std::vector<std::string>{dst + "/A.DBF"});
  EXPECT_FALSE(fs::exists(dst + "/B.DBF"));

  Recorder tested;
  backup::Run test(&tested);
  backup::ExtractOptions options;
  options.mode = backup::ExtractMode::Test;
  int errors = 0;
  EXPECT_EQ(backup::ExtractArchive(test, out + "/corvane.5", dst, options, &errors), 0);
  EXPECT_EQ(errors, 1);
  ASSERT_EQ(tested.listed.size(), 1u);
  EXPECT_EQ(tested.listed[0].first, backup::kMsgChecksum);
  EXPECT_EQ(tested.listed[0].second, std::vector<std::string>{"A.DBF"});
  ASSERT_EQ(tested.numbers(), std::vector<int>{backup::kMsgTestErrors});
  EXPECT_EQ(tested.messages[0].second, std::vector<std::string>{"1"});
  EXPECT_EQ(test.files, 2);
}

TEST_F(ArchiveTest, AnotherCompanysArchiveIsAskedAboutBeforeAnyFile) {
  writeFile(out + "/corvane.5", twoFileArchive("a", "b"));
  backup::ExtractOptions options;
  options.companyCheck = true;
  options.currentCompany = {"Other Co"};
  backup::Run run(&rec);
  EXPECT_EQ(backup::ExtractArchive(run, out + "/corvane.5", dst, options), -1);
  ASSERT_EQ(rec.asked.size(), 1u);
  EXPECT_EQ(rec.asked[0].first, backup::kMsgOtherCompany);
  EXPECT_EQ(rec.asked[0].second, (std::vector<std::string>{"Thai Co", "Other Co"}));
  EXPECT_TRUE(fs::is_empty(dst));

  rec.answer = true;
  backup::Run confirmed(&rec);
  EXPECT_EQ(backup::ExtractArchive(confirmed, out + "/corvane.5", dst, options), 0);
  EXPECT_EQ(readFile(dst + "/B.DBF"), "b");
}

// The archive holds the company's name in both languages, after the first
// name's NUL, so a reader of one name still reads the first; the company
// question compares both with both names of the company restored into.
TEST_F(ArchiveTest, TheCompanyQuestionComparesBothNamesOfBothSides) {
  writeFile(src + "/A.DBF", "a");
  struct Case {
    const char* what;
    std::string thai, english;             // the names the backup wrote
    std::vector<std::string> restoredInto;  // the names of the folder's company
    bool asked;
  } cases[] = {
      {"made in Thai, restored in English", "Thai Co", "English Co", {"Thai Co", "English Co"}, false},
      {"the English name alone matches", "Thai Co", "English Co", {"Changed Thai", "English Co"}, false},
      {"a folder of no company", "Thai Co", "English Co", {}, false},
      {"another company", "Thai Co", "English Co", {"Other Thai", "Other English"}, true},
      {"an archive of one name", "Thai Co", "", {"Other Thai", "Thai Co"}, false},
      {"names too long for both", std::string(40, 'T'), std::string(40, 'E'), {"x", std::string(40, 'E')}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      backup::Run writer(&rec);
      writer.company = c.thai;
      writer.otherCompany = c.english;
      ASSERT_EQ(backup::WriteArchive(writer, false, out + "/names.5", src, {"*.DBF"}), 0);
    }
    backup::VolumeHeader header;
    ASSERT_EQ(backup::ReadVolumeHeader(out + "/names.5", &header), 0);
    EXPECT_EQ(header.company, c.thai);
    const std::string raw = readFile(out + "/names.5").substr(13, 65);
    EXPECT_EQ(std::string(raw.c_str()), c.thai);  // what a reader of one name reads
    rec.asked.clear();
    backup::ExtractOptions options;
    options.mode = backup::ExtractMode::Test;
    options.companyCheck = true;
    options.currentCompany = c.restoredInto;
    backup::Run run(&rec);
    backup::ExtractArchive(run, out + "/names.5", dst, options);
    EXPECT_EQ(rec.asked.size(), c.asked ? 1u : 0u);
  }
}

TEST_F(ArchiveTest, DictionaryAndUnselectedEntriesAreNotRestored) {
  std::string archive = specVolumeHeader(1, 78, 'Y', 1, "Thai Co") + specEntry("DBINF.DBF", 1, 0x8180, "dict", 1) +
                        specEntry("ARMAS.DBF", 1, 0x8180, "table", 1) + specEntry("ARMAS.CDX", 1, 0x8180, "idx", 1) +
                        specEntry("NAME    .R01", 1, 0x8180, "report", 1);
  writeFile(out + "/corvane.5", archive);
  backup::ExtractOptions options;
  options.patterns = backup::StandardPatterns();
  backup::Run run(&rec);
  ASSERT_EQ(backup::ExtractArchive(run, out + "/corvane.5", dst, options), 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dst)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ARMAS.DBF", "NAME.R01"}));
}

TEST(ArchiveNames, EightThreeSelection) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"ARMAS.DBF", "*.dbf", true},     {"armas.dbf", "*.DBF", true},      {"ARMAS.DBF", "*.r*", false},
      {"REPORT.R01", "*.r*", true},     {"SETUP.CFG", "*.cfg", true},      {"AB.DBF", "A?.DBF", true},
      {"ABC.DBF", "A?.DBF", false},     {"A.DBF", "A?.DBF", false},        {"LONGNAME1.DBF", "LONGNAME.DBF", true},
      {"ABC.DBFX", "*.DBF", true},      {"NOEXT", "*.dbf", false},         {"DBINF.DBF", "DBINF.DBF", true},
      {"ARMAS.DBF", "ARM*.D?F", true},  {"STCRD.DBF", "ARM*.DBF", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(backup::Matches83(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
  EXPECT_EQ(backup::RestoredName("NAME    .R01"), "NAME.R01");
  EXPECT_EQ(backup::RestoredName("ARMAS.DBF"), "ARMAS.DBF");
}

// --- kills and other programs ---------------------------------------------

// Runs body in a child that ends itself at the engine's file step n.
int runKilledAtStep(long n, const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    xb::killAtStep(n);
    body();
    _exit(0);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid ? status : -1;
}

// The system's temporary folder set to a folder of the test's while it
// lives.
struct SystemTempFolder {
  std::string old;
  bool had;
  explicit SystemTempFolder(const std::string& path) : had(std::getenv("TMPDIR") != nullptr) {
    if (had) old = std::getenv("TMPDIR");
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~SystemTempFolder() { had ? setenv("TMPDIR", old.c_str(), 1) : unsetenv("TMPDIR"); }
};

TEST_F(ArchiveTest, AKilledBackupLeavesThePreviousArchiveWhole) {
  for (int i = 0; i < 4; ++i) writeFile(src + "/T" + std::to_string(i) + ".DBF", wordSoup(30000, static_cast<unsigned>(i)));
  const std::string archive = out + "/corvane.5";
  writeFile(archive, "the previous archive");
  for (long n = 1;; ++n) {
    SCOPED_TRACE("killed at step " + std::to_string(n));
    int status = runKilledAtStep(n, [&] {
      Recorder quiet;
      backup::Run run(&quiet);
      if (backup::WriteArchive(run, true, archive, src, backup::StandardPatterns()) != 0) {
        std::fprintf(stderr, "failed: %s\n", ::testing::PrintToString(quiet.numbers()).c_str());
        _exit(1);
      }
    });
    ASSERT_NE(status, -1);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      EXPECT_NE(readFile(archive), "the previous archive");
      break;
    }
    ASSERT_EQ(WEXITSTATUS(status), xb::kKilledExit);
    EXPECT_EQ(readFile(archive), "the previous archive");
    ASSERT_LT(n, 200);
  }
}

// A killed backup cannot remove its temporary files (the codec's in the
// temporary folder, the archive's beside the archive); the next backup
// removes them once their program is gone, and touches no file of a
// running program nor any other name.
TEST_F(ArchiveTest, ABackupRemovesTheTemporaryFilesOfKilledBackups) {
  const std::string temp = dir.path() + "/tmp";
  fs::create_directories(temp);
  SystemTempFolder useTemp(temp);
  for (int i = 0; i < 3; ++i)
    writeFile(src + "/T" + std::to_string(i) + ".DBF", wordSoup(30000, static_cast<unsigned>(i)));
  const std::string archive = out + "/corvane.5";
  auto tempNames = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().find('$') != std::string::npos) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };

  // Killed twice at its first write: each time both files are made; the
  // second run removes those of the first.
  std::vector<std::string> leftCodec, leftArchive;
  for (int run = 0; run < 2; ++run) {
    const std::vector<std::string> before = tempNames(temp);
    int status = runKilledAtStep(1, [&] {
      backup::Run killed(nullptr);
      backup::WriteArchive(killed, true, archive, src, backup::StandardPatterns());
      _exit(1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), xb::kKilledExit);
    leftCodec = tempNames(temp);
    leftArchive = tempNames(out);
    ASSERT_EQ(leftCodec.size(), 1u);
    EXPECT_EQ(leftCodec[0].compare(0, 6, "QVARC$"), 0) << leftCodec[0];
    EXPECT_NE(leftCodec, before);
    ASSERT_EQ(leftArchive.size(), 1u);
    EXPECT_EQ(leftArchive[0].compare(0, 8, "corvane$"), 0) << leftArchive[0];
  }

  // A running program's file (process 1 always runs) and another name with
  // the same form stay.
  const std::string deadPid = leftCodec[0].substr(6, leftCodec[0].find('_') - 6);
  writeFile(temp + "/QVARC$1_0.TMP", "running");
  writeFile(temp + "/OTHER$" + deadPid + "_0.TMP", "another program's");
  writeFile(out + "/SECURE$" + deadPid + "_0.TMP", "another archive's");
  backup::Run run(&rec);
  ASSERT_EQ(write(run, true, archive), 0);
  EXPECT_EQ(tempNames(temp), (std::vector<std::string>{"OTHER$" + deadPid + "_0.TMP", "QVARC$1_0.TMP"}));
  EXPECT_EQ(tempNames(out), (std::vector<std::string>{"SECURE$" + deadPid + "_0.TMP"}));
}

// A child process that holds a table open for writing until told to stop.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& table) {
    int ready[2], done[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(done), 0);
    pid_ = fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(done[1]);
      CODE4 cb{};
      code4init(&cb, nullptr, kEngineVersion, kCode4Size);
      cb.autoOpen = 0;
      DATA4* d = d4open(&cb, table.c_str());
      char c = d != nullptr ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      (void)!::read(done[0], &c, 1);
      _exit(0);
    }
    char c = 0;
    (void)!::read(ready[0], &c, 1);
    opened_ = c == 'y';
    done_ = done[1];
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(done[0]);
  }
  ~OtherProgram() {
    ::close(done_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool opened() const { return opened_; }

 private:
  pid_t pid_ = -1;
  int done_ = -1;
  bool opened_ = false;
};

// --- files compressed several at once --------------------------------------

// The names of the files a folder holds.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

uint64_t folderBytes(const std::string& folder) {
  uint64_t total = 0;
  for (const auto& e : fs::directory_iterator(folder)) total += fs::file_size(e.path());
  return total;
}

// Files compressed several at once are written in the files' order: the
// archive (in a folder or cut into volumes) and its list lines are those of
// a run that compresses one file at a time, the progress only climbs, and
// no codec file stays behind.
TEST_F(ArchiveTest, FilesCompressedSeveralAtOnceGiveTheArchiveOfOneAtATime) {
  const std::string temp = dir.path() + "/tmp";
  fs::create_directories(temp);
  SystemTempFolder useTemp(temp);
  // More files than compressions: large ones read in blocks among small,
  // stored and empty ones.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"A.DBF", wordSoup(3 << 20, 41)},         {"B.DBF", "tiny"},
      {"C.DBF", randomBytes(90 * 1024, 42)},    {"D.DBF", stockCardLines(20000)},
      {"E.R01", ""},                            {"F.CFG", wordSoup(400 * 1024, 43)},
      {"G.DBF", repeated("ARMAS 0001 ", 2 << 20)}};
  for (const auto& [name, bytes] : files) writeFile(src + "/" + name, bytes);
  struct Written {
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<int> percents;
  };
  // A folder archive, and one cut into volumes: every volume's bytes, one
  // after another.
  auto backupWith = [&](int compressions, uint64_t volumeCap) {
    Recorder r;
    backup::Run run(&r);
    run.clock = [] { return 1700000000u; };
    run.company = "Thai Co";
    run.compressions = compressions;
    run.volumeCap = volumeCap;
    run.totalBytes = folderBytes(src);
    const std::string archive = out + "/c" + std::to_string(compressions) + "v" + std::to_string(volumeCap) + ".5";
    EXPECT_EQ(write(run, true, archive), 0) << ::testing::PrintToString(r.numbers());
    EXPECT_TRUE(r.messages.empty());
    Written w{readFile(archive), r.lines, r.percents};
    for (int n = 2; fs::exists(archive + "." + std::to_string(n)); ++n)
      w.bytes += readFile(archive + "." + std::to_string(n));
    return w;
  };
  for (uint64_t volumeCap : {uint64_t{0}, uint64_t{128 * 1024}}) {
    const Written one = backupWith(1, volumeCap);
    ASSERT_EQ(one.lines.size(), files.size());
    if (volumeCap == 0) ASSERT_EQ(specEntries(one.bytes.substr(78)).size(), files.size());
    else ASSERT_GT(one.bytes.size(), 3 * volumeCap);
    for (int compressions : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(compressions) + " at once, volumes of " + std::to_string(volumeCap));
      const Written many = backupWith(compressions, volumeCap);
      EXPECT_EQ(many.bytes.size(), one.bytes.size());
      EXPECT_TRUE(many.bytes == one.bytes);
      EXPECT_EQ(many.lines, one.lines);
      EXPECT_TRUE(std::is_sorted(many.percents.begin(), many.percents.end()));
      ASSERT_FALSE(many.percents.empty());
      EXPECT_EQ(many.percents.back(), 100);
    }
  }
  EXPECT_EQ(namesIn(temp), std::vector<std::string>{});
}

// A cancel confirmed while later files are being compressed stops them at
// their next block: the run fails, the previous archive stays and no codec
// file is left. Declined, the run writes the whole archive.
TEST_F(ArchiveTest, ACancelWhileFilesAreCompressedAheadStopsThemAndLeavesNoCodecFile) {
  const std::string temp = dir.path() + "/tmp";
  fs::create_directories(temp);
  SystemTempFolder useTemp(temp);
  writeFile(src + "/A.DBF", wordSoup(20000, 51));
  writeFile(src + "/B.DBF", wordSoup(12 << 20, 52));
  writeFile(src + "/C.DBF", wordSoup(4 << 20, 53));
  const std::string archive = out + "/corvane.5";
  auto fixed = [](backup::Run& run) {
    run.clock = [] { return 1700000000u; };
    run.company = "Thai Co";
  };
  std::string whole;
  {
    backup::Run run(&rec);
    fixed(run);
    run.compressions = 1;
    ASSERT_EQ(write(run, true, archive), 0);
    whole = readFile(archive);
  }
  struct Case {
    const char* name;
    int compressions;
    bool confirm;
  };
  for (const Case c : {Case{"one at a time", 1, true}, Case{"two at once", 2, true}, Case{"three at once", 3, true},
                       Case{"two at once, declined", 2, false}}) {
    SCOPED_TRACE(c.name);
    writeFile(archive, "the previous archive");
    Recorder r;
    r.confirmCancel = c.confirm;
    backup::Run run(&r);
    fixed(run);
    run.compressions = c.compressions;
    run.totalBytes = folderBytes(src);
    bool raised = false;
    r.onProgress = [&](int percent) {
      if (percent >= 10 && !raised) run.cancelRequest = raised = true;
    };
    const int rc = write(run, true, archive);
    EXPECT_TRUE(raised);
    EXPECT_EQ(r.cancelAsks, 1);
    EXPECT_TRUE(r.messages.empty()) << ::testing::PrintToString(r.numbers());
    if (c.confirm) {
      EXPECT_EQ(rc, -1);
      EXPECT_TRUE(run.stop);
      // Stopped inside the files, not after them.
      EXPECT_LT(r.percents.back(), 100);
      EXPECT_LT(r.lines.size(), 3u);
      EXPECT_EQ(readFile(archive), "the previous archive");
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(r.percents.back(), 100);
      EXPECT_TRUE(readFile(archive) == whole);
    }
    EXPECT_EQ(namesIn(temp), std::vector<std::string>{});
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"corvane.5"});
  }
}

// A file that cannot be read, met while an earlier file is still being
// compressed, fails the backup with its own message and name once the
// files before it are written, as when files are compressed one at a time;
// the previous archive stays and no codec file is left.
TEST_F(ArchiveTest, AFaultInAFileCompressedAheadIsToldForThatFileInItsTurn) {
  const std::string temp = dir.path() + "/tmp";
  fs::create_directories(temp);
  SystemTempFolder useTemp(temp);
  writeFile(src + "/A.DBF", wordSoup(4 << 20, 61));
  writeFile(src + "/C.DBF", wordSoup(300 * 1024, 62));
  const std::string a = src + "/A.DBF", b = src + "/B.DBF", archive = out + "/corvane.5";
  // A file of the system that gives fewer bytes than its size says, as a
  // file that shrinks while it is read.
  const std::string shortFile = "/sys/devices/system/cpu/online";
  xb::File holder;
  struct Case {
    const char* name;
    std::function<bool()> make;
    int message;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"shorter than its size",
       [&] {
         std::error_code ec;
         fs::create_symlink(shortFile, b, ec);
         return !ec && fs::exists(shortFile) && fs::file_size(shortFile) >= backup::kMinCompressed &&
                readFile(shortFile).size() < fs::file_size(shortFile);
       },
       backup::kMsgReadError, {b}},
      {"in use by another program",
       [&] {
         writeFile(b, wordSoup(50000, 63));
         return holder.open(b, false) == 0 && holder.lock(xb::kLockWriter, 1, false) == 0;
       },
       backup::kMsgFileInUse, {b}},
  };
  for (const Case& c : cases) {
    fs::remove(b);
    holder.close();
    if (!c.make()) {
      ADD_FAILURE() << c.name << ": the fault could not be made";
      continue;
    }
    for (int compressions : {1, 2, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(compressions) + " at once");
      writeFile(archive, "the previous archive");
      Recorder r;
      backup::Run run(&r);
      run.compressions = compressions;
      EXPECT_EQ(write(run, true, archive), -1);
      ASSERT_EQ(r.messages.size(), 1u) << ::testing::PrintToString(r.numbers());
      EXPECT_EQ(r.messages[0].first, c.message);
      EXPECT_EQ(r.messages[0].second, c.args);
      EXPECT_EQ(r.lines, std::vector<std::string>{" " + a + " "});
      EXPECT_EQ(readFile(archive), "the previous archive");
      EXPECT_EQ(namesIn(temp), std::vector<std::string>{});
      EXPECT_EQ(namesIn(out), std::vector<std::string>{"corvane.5"});
    }
  }
  holder.close();

  // The codec's file cannot grow (the disk is full): the compressor's
  // message, in a child whose files may not grow past 1 MB; the first file
  // compresses below it, the second does not.
  fs::remove(b);
  writeFile(b, lettersAtRandom("ACGT", 8 << 20, 64));
  for (int compressions : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(compressions) + " at once, disk full");
    writeFile(archive, "the previous archive");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit{1 << 20, 1 << 20};
      setrlimit(RLIMIT_FSIZE, &limit);
      Recorder child;
      backup::Run run(&child);
      run.compressions = compressions;
      const int rc = write(run, true, archive);
      const bool told = child.messages.size() == 1 && child.messages[0].first == backup::kMsgCompressorWrite &&
                        child.messages[0].second.empty();
      const bool ok = rc == -1 && told && child.lines == std::vector<std::string>{" " + a + " "};
      if (!ok) std::fprintf(stderr, "%d %s\n", rc, ::testing::PrintToString(child.numbers()).c_str());
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(archive), "the previous archive");
    EXPECT_EQ(namesIn(temp), std::vector<std::string>{});
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"corvane.5"});
  }
}

class TableReplaceTest : public qvtest::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    writeCompany();
    // The restored company: the same tables, one of them with a record more,
    // and a table the old company lacked.
    newFolder = program + "/NEW";
    fs::create_directories(newFolder);
    for (const auto& e : fs::directory_iterator(data()))
      fs::copy_file(e.path(), newFolder + "/" + e.path().filename().string());
    appendRecord(newFolder + "/ISINFO.DBF", {{"THINAM", "Restored Co"}, {"ONLINE", "Y"}});
    writeFile(newFolder + "/EXTRA.CFG", "new only");
    oldState = tableState();
    newState = snapshot(newFolder);
  }

  // The files of the data folder, not counting the engine's leftovers.
  std::map<std::string, std::string> tableState() {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(data()))
      if (e.is_regular_file()) files[e.path().filename().string()] = readFile(e.path().string());
    return files;
  }

  std::string stage() {
    std::string staging = tables::MakeStagingFolder(data());
    for (const auto& e : fs::directory_iterator(newFolder))
      fs::copy_file(e.path(), staging + "/" + e.path().filename().string());
    return staging;
  }

  // State with the files the new company does not replace, as the old one.
  std::map<std::string, std::string> expectedNew() {
    auto files = oldState;
    for (const auto& [k, v] : newState) files[k] = v;
    return files;
  }

  std::string newFolder;
  std::map<std::string, std::string> oldState, newState;
};

// The swap's steps, killed in parts at once (support/shards.h).
constexpr int kSwapKillParts = 4;
class TableReplaceKilledTest : public TableReplaceTest, public ::testing::WithParamInterface<int> {};

TEST_P(TableReplaceKilledTest, ASwapKilledAtAnyStepLeavesAllOldOrAllNewTablesAndTheCompanyOpens) {
  int steps = 0;
  static int* counter;
  counter = &steps;
  {
    std::string staging = stage();
    tables::SetReplaceTestHook([](int) { ++*counter; });
    ASSERT_EQ(tables::ReplaceFolderTables(data(), staging, nullptr), 0);
    tables::SetReplaceTestHook(nullptr);
    EXPECT_EQ(tableState(), expectedNew());
  }
  ASSERT_GT(steps, 4);
  const std::vector<int> share = qvtest::ShareOfCases(steps, GetParam(), kSwapKillParts);
  ASSERT_FALSE(share.empty());
  std::cout << qvtest::ShareLine(share, steps, GetParam(), kSwapKillParts) << '\n';
  for (int at : share) {
    const int n = at + 1;
    SCOPED_TRACE("killed before step " + std::to_string(n));
    for (const auto& e : fs::directory_iterator(data())) fs::remove_all(e.path());
    for (const auto& [name, bytes] : oldState) writeFile(data() + "/" + name, bytes);
    std::string staging = stage();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      static int killAt;
      killAt = n;
      tables::SetReplaceTestHook([](int step) {
        if (step == killAt) kill(getpid(), SIGKILL);
      });
      tables::ReplaceFolderTables(data(), staging, nullptr);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));

    ASSERT_EQ(OpenCompanyData(&db), 0) << ::testing::PrintToString(messages.numbers()) << " "
                                       << ::testing::PrintToString(qvtest::reportedErrors());
    auto state = tableState();
    EXPECT_TRUE(state == oldState || state == expectedNew());
    // Nothing of the swap is left.
    for (const auto& e : fs::directory_iterator(data())) {
      std::string name = e.path().filename().string();
      EXPECT_EQ(name.find("QVSTAGE"), std::string::npos) << name;
      EXPECT_EQ(name.find("QVOLD"), std::string::npos) << name;
      EXPECT_EQ(name.find("QVSWAP"), std::string::npos) << name;
    }
    CloseAllTables(&db);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, TableReplaceKilledTest, qvtest::ShardNumbers(kSwapKillParts));

TEST_F(TableReplaceTest, AnotherProgramUsingATableKeepsTheCompanyAsItWas) {
  OtherProgram other(data() + "/ARMAS.DBF");
  ASSERT_TRUE(other.opened());
  std::string staging = stage();
  std::string inUse;
  EXPECT_EQ(tables::ReplaceFolderTables(data(), staging, &inUse), tables::kReplaceInUse);
  EXPECT_EQ(inUse, "ARMAS.DBF");
  EXPECT_EQ(tableState(), oldState);

  // A backup meanwhile is refused with the file's name, the old archive kept.
  Recorder rec;
  backup::Run run(&rec);
  const std::string archive = program + "/corvane.5";
  writeFile(archive, "the previous archive");
  EXPECT_EQ(backup::WriteArchive(run, true, archive, data(), backup::StandardPatterns()), -1);
  ASSERT_EQ(rec.numbers(), std::vector<int>{backup::kMsgFileInUse});
  EXPECT_EQ(rec.messages[0].second, std::vector<std::string>{data() + "/ARMAS.DBF"});
  EXPECT_EQ(readFile(archive), "the previous archive");
}

// A killed backup's file in the system's temporary folder goes when the
// company is opened, once its program is gone; a running program's file and
// another name stay.
TEST_F(TableReplaceTest, TheCompanysOpeningRemovesTheCodecFileOfAKilledBackup) {
  const std::string temp = program + "/tmp";
  fs::create_directories(temp);
  SystemTempFolder useTemp(temp);
  const int status = runKilledAtStep(1, [&] {
    backup::Run killed(nullptr);
    backup::WriteArchive(killed, true, program + "/corvane.5", newFolder, backup::StandardPatterns());
    _exit(1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), xb::kKilledExit);
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(temp)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> left = names();
  ASSERT_EQ(left.size(), 1u);
  ASSERT_EQ(left[0].compare(0, 6, "QVARC$"), 0) << left[0];
  const std::string deadPid = left[0].substr(6, left[0].find('_') - 6);
  writeFile(temp + "/QVARC$1_0.TMP", "running");
  writeFile(temp + "/OTHER$" + deadPid + "_0.TMP", "another program's");

  ASSERT_EQ(OpenCompanyData(&db), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"OTHER$" + deadPid + "_0.TMP", "QVARC$1_0.TMP"}));
  CloseAllTables(&db);
}

TEST_F(TableReplaceTest, ARestoreKilledWhileExtractingLeavesTheOldCompany) {
  // The new company as an archive.
  Recorder rec;
  backup::Run writer(&rec);
  const std::string archive = program + "/corvane.5";
  ASSERT_EQ(backup::WriteArchive(writer, true, archive, newFolder, backup::StandardPatterns()), 0);
  for (long n : {1L, 3L, 6L}) {
    SCOPED_TRACE(n);
    int status = runKilledAtStep(n, [&] {
      Recorder quiet;
      backup::Run run(&quiet);
      std::string staging = tables::MakeStagingFolder(data());
      if (backup::ExtractArchive(run, archive, staging, {}) == 0) tables::ReplaceFolderTables(data(), staging, nullptr);
    });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), xb::kKilledExit);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    EXPECT_EQ(tableState(), oldState);
    for (const auto& e : fs::directory_iterator(data()))
      EXPECT_FALSE(e.is_directory()) << e.path();
    CloseAllTables(&db);
  }
}

}  // namespace

namespace qvtest {
namespace {

// Every message the archive reports is declared with as many arguments as
// its text formats, in both languages, so the texts a routine gives are the
// ones its box shows.
TEST(ArchiveMessages, EachTakesTheArgumentsItsTextsFormat) {
  struct Declared {
    int number;
    size_t arity;
  };
  auto d = [](auto message) { return Declared{message.number, decltype(message)::arity}; };
  const Declared all[] = {
      d(backup::kMsgWriteError),    d(backup::kMsgReadError),        d(backup::kMsgVolumeNotFinished),
      d(backup::kMsgVolumeCloseError), d(backup::kMsgCannotCreate),  d(backup::kMsgDamaged),
      d(backup::kMsgNotCompressed), d(backup::kMsgCodeWidth),        d(backup::kMsgRestoredNotCreated),
      d(backup::kMsgCompressorWrite), d(backup::kMsgCannotOpenVolume), d(backup::kMsgWrongVolume),
      d(backup::kMsgChecksum),      d(backup::kMsgOtherCompany),     d(backup::kMsgTestErrors),
      d(backup::kMsgBadEntry),      d(backup::kMsgCaseTwin),         d(backup::kMsgFolderCaseTwin),
      d(backup::kMsgNotArchive),    d(backup::kMsgArchiveNotFound),  d(backup::kMsgCancelledArchive),
      d(backup::kMsgFileInUse),     d(backup::kMsgFileNotOpened),
  };
  for (const char* language : {"ENG", "THAI"}) {
    SetLanguageDir((std::string(QV_SOURCE_DIR) + "/resources/lang/" + language).c_str());
    for (const Declared& m : all) {
      const std::string text = MessageText(MessageFileKind::Application, m.number);
      size_t conversions = 0;
      for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (text[i + 1] != '%') ++conversions;
        ++i;
      }
      EXPECT_EQ(conversions, m.arity) << language << " " << m.number << ": " << text;
    }
  }
  SetLanguageDir(nullptr);
}

}  // namespace
}  // namespace qvtest
