// The archive compressor's output for inputs that press on its string
// search: runs that grow the longest strings, repeats as the table fills
// and after it is cleared, strings that end at the edges of the input
// buffers and at the end of the input, and data that does not shrink. The
// sizes and fingerprints were taken from the streams the compressor wrote
// before its search was made faster: any change of a code changes them.
#include "data/archivecodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/archive.h"

namespace codec_test {
namespace {

// FNV-1a: a change of any byte changes it.
uint64_t Fnv(const std::string& bytes, uint64_t h = 14695981039346656037ull) {
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string Random(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

// n bytes drawn from the given letters.
std::string RandomOf(const std::string& letters, size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = letters[gen() % letters.size()];
  return s;
}

std::string Words(size_t n, unsigned seed) {
  static const char* words[] = {"ARMAS ", "STCRD ", "GLJNL ", "0001234 ", "บริษัท ", "ขาย ", "\r\n", "100.00 "};
  std::mt19937 gen(seed);
  std::string s;
  while (s.size() < n) s += words[gen() % 8];
  s.resize(n);
  return s;
}

// Fixed-width records as a stock card table holds them: codes, numbers,
// dates and blank-padded remarks.
std::string Records(size_t count) {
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
std::string Runs(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += std::string(i * 37 % 1500 + 1, 'a') + std::string(i % 3 + 1, 'b');
  s.resize(n);
  return s;
}

// A long run of one byte placed across position `edge` of some words.
std::string RunAcross(size_t edge, size_t total) {
  std::string s = Words(total, 21);
  for (size_t i = edge - 700; i < edge + 700; ++i) s[i] = 'Q';
  return s;
}

// Every small input from one byte on: strings that end at the end of the
// input, with fewer bytes left than a step of the search takes.
std::string SmallStreams() {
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

// The input handed over a few bytes at a time (1 to 13 in turn), as a slow
// source would: the stream must not depend on where the pieces end.
std::string CompressInPieces(const std::string& input) {
  size_t pos = 0, piece = 0;
  backup::codec::Source source = [&](unsigned char* b, size_t cap) -> long {
    const size_t take = std::min({cap, input.size() - pos, piece++ % 13 + 1});
    std::memcpy(b, input.data() + pos, take);
    pos += take;
    return static_cast<long>(take);
  };
  std::string z;
  backup::codec::Sink sink = [&](const unsigned char* b, size_t len) {
    z.append(reinterpret_cast<const char*>(b), len);
    return true;
  };
  backup::codec::Totals totals;
  EXPECT_EQ(backup::codec::Compress(source, sink, nullptr, &totals), backup::codec::kCodecOk);
  EXPECT_EQ(totals.inputBytes, input.size());
  return z;
}

struct Case {
  const char* name;
  std::string input;
  size_t size;
  uint64_t fingerprint;
};

TEST(ArchiveCompressor, StreamsForInputsThatPressOnTheSearchKeepTheirBytes) {
  const std::string someRandom = Random(5500, 31);
  const std::vector<Case> cases = {
      {"nothing", "", 3, 10201395432940421567ull},
      {"one byte", "x", 5, 4888391684696866271ull},
      // Strings of one byte grow by one each; 8 MB fill the table with the
      // longest strings it can hold and then match them again and again.
      {"a run past the longest string", std::string(8 << 20, ' '), 7232, 1514667628971196278ull},
      {"runs of climbing and falling length", Runs(3 << 20), 13728, 311335800749537863ull},
      {"records of a table", Records(30000), 449024, 2511624258745387002ull},
      {"words that fill and clear the table", Words(2 << 20, 22), 251469, 12226113889512734434ull},
      {"random bytes", Random(200 * 1024, 23), 288507, 353839125915842444ull},
      {"two letters at random", RandomOf("ab", 400 * 1024, 24), 59106, 10198455476436745753ull},
      {"four letters at random", RandomOf("ACGT", 400 * 1024, 25), 115567, 12286455084201261914ull},
      // The same bytes again just as the table fills, after it is full and
      // after the ratio check cleared it.
      {"a repeat as the table fills", someRandom + someRandom + someRandom + someRandom, 23114,
       9229195503296148634ull},
      {"words, random, words", Words(400 * 1024, 26) + Random(60 * 1024, 27) + Words(400 * 1024, 26), 190229,
       10330751077177201418ull},
      // Input is read in large buffers: a string across their edges, inputs
      // that end at, before and after one.
      {"a run across 64 KB", RunAcross(64 * 1024, 200 * 1024), 26847, 5412585382987511601ull},
      {"a run across 256 KB", RunAcross(256 * 1024, 300 * 1024), 38536, 13194161229458016420ull},
      {"a run across 1 MB", RunAcross(1 << 20, 1100 * 1024), 134777, 12267889576998145838ull},
      {"64 KB less one", Words(64 * 1024 - 1, 28), 8392, 15570991839035168874ull},
      {"64 KB", Words(64 * 1024, 28), 8392, 15442812972466943066ull},
      {"64 KB and one", Words(64 * 1024 + 1, 28), 8392, 15582453148245369638ull},
      {"64 KB and three", Words(64 * 1024 + 3, 28), 8393, 15865766796239546414ull},
      {"a run to 64 KB and three", std::string(64 * 1024 + 3, 'z'), 424, 2269181529645643106ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string z = backup::CompressBytes(c.input);
    EXPECT_EQ(z.size(), c.size);
    EXPECT_EQ(Fnv(z), c.fingerprint);
    EXPECT_TRUE(CompressInPieces(c.input) == z);
    std::string expanded;
    ASSERT_EQ(backup::ExpandBytes(z, &expanded), 0);
    EXPECT_TRUE(expanded == c.input);
  }
  const std::string small = SmallStreams();
  EXPECT_EQ(small.size(), 24616u);
  EXPECT_EQ(Fnv(small), 8665265680330092322u);
}

}  // namespace
}  // namespace codec_test
