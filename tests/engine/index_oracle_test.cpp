// A table's tags read by outside readers: after a bulk build and after each
// batch of appends, key changes, deletions and recalls, and a pack, every
// tag as index_dump lists it must equal our walk in tag order and the order
// worked out here from the records as Perl's XBase reads them. XBase::Index's
// find_eq must land where our d4seek lands.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

#include "helpers/cdx_testutil.h"
#include "support/engine_fixture.h"
#include "support/oracle.h"

namespace {

using qvtest::EngineTest;
using qvtest::Json;

constexpr int kCodeLen = 8;

const FIELD4INFO kFields[] = {{"CODE", 'C', kCodeLen, 0, 0},
                              {"DOCDAT", 'D', 8, 0, 0},
                              {"AMT", 'N', 12, 2, 0},
                              {"RATE", 'B', 8, 3, 0},
                              {nullptr, 0, 0, 0, 0}};

// A record as the oracle read it.
struct Rec {
  long recno = 0;
  bool deleted = false;
  std::string code;  // blank-padded to the field width
  std::string date;  // "CCYYMMDD" or 8 blanks
  double amt = 0;
  double rate = 0;
};

// Day number of a "CCYYMMDD" date (1 Jan 0001 = 1721426), 0 for blank:
// worked out here, not by the engine.
double dayNumber(const std::string& date) {
  if (date.find_first_not_of(' ') == std::string::npos) return 0;
  long y = std::stol(date.substr(0, 4)), m = std::stol(date.substr(4, 2)), d = std::stol(date.substr(6, 2));
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<double>(era * 146097 + doe - 719468 + 2440588);
}

enum class Kind { Char, Num, Date };

// A tag's key by its documented meaning: character bytes, or a value
// (numbers as such, dates as day numbers with blank = 0).
struct Key {
  std::string text;
  double value = 0;
};

struct TagCase {
  const char* name;
  const char* expr;
  const char* filter;
  short unique;
  bool descending;
  Kind kind;
  Key (*key)(const Rec&);
  bool (*keep)(const Rec&);
};

Key codeKey(const Rec& r) { return {r.code, 0}; }
Key codeDateKey(const Rec& r) { return {r.code + r.date, 0}; }
Key amtKey(const Rec& r) { return {{}, r.amt}; }
Key dateKey(const Rec& r) { return {{}, dayNumber(r.date)}; }
Key rateKey(const Rec& r) { return {{}, r.rate}; }
bool always(const Rec&) { return true; }
bool positive(const Rec& r) { return r.amt > 0; }
bool live(const Rec& r) { return !r.deleted; }

const TagCase kTags[] = {
    {"CODE", "CODE", nullptr, 0, false, Kind::Char, codeKey, always},
    {"CODEDAT", "CODE+DTOS(DOCDAT)", nullptr, 0, false, Kind::Char, codeDateKey, always},
    {"AMT", "AMT", nullptr, 0, false, Kind::Num, amtKey, always},
    {"DOCDAT", "DOCDAT", nullptr, 0, false, Kind::Date, dateKey, always},
    {"RATE", "RATE", nullptr, 0, false, Kind::Num, rateKey, always},
    {"CODEDESC", "CODE", nullptr, 0, true, Kind::Char, codeKey, always},
    {"AMTDESC", "AMT", nullptr, 0, true, Kind::Num, amtKey, always},
    {"CODEUNQ", "CODE", nullptr, r4uniqueContinue, false, Kind::Char, codeKey, always},
    {"POSCODE", "CODE", "AMT>0", 0, false, Kind::Char, codeKey, positive},
    {"LIVEDAT", "DOCDAT", ".NOT.DELETED()", 0, false, Kind::Date, dateKey, live},
};

int compareKeys(Kind kind, const Key& a, const Key& b) {
  if (kind == Kind::Char) return a.text.compare(b.text);
  return a.value < b.value ? -1 : a.value > b.value ? 1 : 0;
}

struct Entry {
  Key key;
  long recno;
};

// The tag's stored entries worked out from the records.
std::vector<Entry> expectedEntries(const TagCase& t, const std::vector<Rec>& recs) {
  std::vector<Entry> v;
  for (const Rec& r : recs)
    if (t.keep(r)) v.push_back({t.key(r), r.recno});
  std::stable_sort(v.begin(), v.end(), [&](const Entry& a, const Entry& b) {
    int c = compareKeys(t.kind, a.key, b.key);
    return c != 0 ? c < 0 : a.recno < b.recno;
  });
  if (t.unique) {
    std::vector<Entry> firsts;
    for (const Entry& e : v)
      if (firsts.empty() || compareKeys(t.kind, firsts.back().key, e.key) != 0) firsts.push_back(e);
    v.swap(firsts);
  }
  if (t.descending) std::reverse(v.begin(), v.end());
  return v;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// What index_dump prints for a key: trailing blanks cut, values as numbers.
bool listedKeyMatches(Kind kind, const std::string& listed, const Key& k) {
  if (kind == Kind::Char) return listed == rtrim(k.text);
  char* end = nullptr;
  double v = std::strtod(listed.c_str(), &end);
  return end != listed.c_str() && *end == 0 && v == k.value;
}

std::string firstDifference(const std::vector<long>& got, const std::vector<long>& want) {
  size_t n = std::min(got.size(), want.size());
  for (size_t i = 0; i < n; ++i)
    if (got[i] != want[i])
      return "at entry " + std::to_string(i) + ": " + std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
  if (got.size() != want.size())
    return std::to_string(got.size()) + " entries instead of " + std::to_string(want.size());
  return "";
}

// A seek key: bytes for character tags, a value for the others.
struct SeekKey {
  std::string text;
  double value = 0;
};

class IndexOracle : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    cb.lockAttempts = -1;
    rng.seed(20240315);
    // Codes with shared prefixes, inner and leading blanks, Thai (cp874)
    // consonants and vowels, and one blank code.
    const char* thai[] = {"\xA1", "\xA2", "\xA4", "\xA7", "\xB9", "\xC1",
                          "\xCA", "\xCD", "\xD0", "\xD2", "\xE0", "\xE4"};
    pool.push_back("");
    while (pool.size() < 3000) {
      std::string c;
      switch (pick(6)) {
        case 0:
        case 1:
          c = "K" + std::to_string(1000 + pick(2500));
          break;
        case 2:
          for (int i = 0, n = 2 + pick(4); i < n; ++i) c += thai[pick(12)];
          if (pick(2)) c += std::to_string(pick(100));
          break;
        case 3:
          c = std::string("AB ") + std::to_string(pick(1000));
          break;
        case 4:
          c = std::string(" ") + static_cast<char>('A' + pick(26)) + std::to_string(pick(50));
          break;
        default:
          c = std::string(thai[pick(12)]) + "K" + std::to_string(pick(1000));
      }
      c.resize(std::min<size_t>(c.size(), kCodeLen));
      pool.push_back(c);
    }
  }

  int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

  void fill(DATA4* d) {
    f4assign(d4field(d, "CODE"), pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))].c_str());
    fillDate(d);
    fillAmount(d);
    f4assignDouble(d4field(d, "RATE"), (pick(8001) - 4000) / 8.0);
  }
  void fillDate(DATA4* d) {
    char date[16] = "        ";
    if (pick(20) != 0) std::snprintf(date, sizeof date, "%04d%02d%02d", 1995 + pick(36), 1 + pick(12), 1 + pick(28));
    f4assign(d4field(d, "DOCDAT"), date);
  }
  void fillAmount(DATA4* d) {
    // Whole cents; a tenth are zero so the FOR tag leaves them out.
    int cents = pick(10) == 0 ? 0 : pick(100001) - 50000;
    f4assignDouble(d4field(d, "AMT"), cents / 100.0);
  }

  void appendRecords(DATA4* d, int n) {
    for (int i = 0; i < n; ++i) {
      d4blank(d);
      fill(d);
      ASSERT_EQ(d4write(d, 0, 0), 0);
    }
  }

  std::vector<Rec> readRecords(const std::string& table) {
    std::string error;
    Json out = qvtest::runHelper(qvtest::perlOracle(), "oracle_xbase.pl", {table}, "", &error);
    EXPECT_EQ(error, "");
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < out["fields"].size(); ++i) at[out["fields"][i].str()] = i;
    std::vector<Rec> recs;
    for (size_t i = 0; i < out["records"].size(); ++i) {
      const Json& r = out["records"][i];
      const Json& v = r["values"];
      Rec rec;
      rec.recno = static_cast<long>(i) + 1;
      rec.deleted = r["deleted"].boolean();
      rec.code = v[at["CODE"]].str();
      rec.code.resize(kCodeLen, ' ');
      rec.date = v[at["DOCDAT"]].isNull() ? std::string(8, ' ') : v[at["DOCDAT"]].str();
      rec.amt = v[at["AMT"]].number();
      rec.rate = v[at["RATE"]].number();
      recs.push_back(rec);
    }
    return recs;
  }

  // Record numbers in tag order, forward; the backward walk must agree.
  std::vector<long> walk(DATA4* d, const char* tag) {
    d4tagSelect(d, d4tag(d, tag));
    std::vector<long> recs, back;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) recs.push_back(d4recNo(d));
    for (int rc = d4bottom(d); rc == 0; rc = d4skip(d, -1)) back.push_back(d4recNo(d));
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(firstDifference(back, recs), "") << "backward walk of " << tag;
    return recs;
  }

  // exact: the unique tag was rebuilt, so it must hold the first record of
  // each key; otherwise it keeps whichever record came first and only its
  // shape is checked.
  void checkTags(DATA4* d, const std::string& stage, bool exact) {
    SCOPED_TRACE(stage);
    std::string cdx = i4fileName(d4index(d, nullptr));
    std::vector<Rec> recs = readRecords(d4fileName(d));
    ASSERT_EQ(static_cast<long>(recs.size()), d4recCount(d));
    for (const TagCase& t : kTags) {
      SCOPED_TRACE(t.name);
      std::vector<qvtest::IndexDumpEntry> listed;
      std::string error;
      ASSERT_TRUE(qvtest::indexDump(cdx, t.name, t.kind != Kind::Char, &listed, &error)) << error;
      std::vector<long> listedRecs;
      for (const auto& e : listed) listedRecs.push_back(e.recno);
      EXPECT_EQ(firstDifference(walk(d, t.name), listedRecs), "") << "our walk against index_dump";

      if (t.unique && !exact) {
        EXPECT_EQ(uniqueShapeProblem(t, listed, recs), "");
        continue;
      }
      std::vector<Entry> want = expectedEntries(t, recs);
      std::vector<long> wantRecs;
      for (const Entry& e : want) wantRecs.push_back(e.recno);
      EXPECT_EQ(firstDifference(listedRecs, wantRecs), "") << "index_dump against the order of the values";
      size_t n = std::min(listed.size(), want.size());
      for (size_t i = 0; i < n; ++i)
        if (!listedKeyMatches(t.kind, listed[i].key, want[i].key)) {
          ADD_FAILURE() << "entry " << i << " listed as '" << listed[i].key << "' for record " << want[i].recno;
          break;
        }
    }
    checkSeeks(d, cdx, recs, exact);
  }

  // A unique tag kept up by writes: each entry is a qualifying record under
  // its own key, and keys rise strictly.
  std::string uniqueShapeProblem(const TagCase& t, const std::vector<qvtest::IndexDumpEntry>& listed,
                                 const std::vector<Rec>& recs) {
    const Rec* previous = nullptr;
    for (size_t i = 0; i < listed.size(); ++i) {
      std::string at = "entry " + std::to_string(i) + ": ";
      long r = listed[i].recno;
      if (r < 1 || r > static_cast<long>(recs.size())) return at + "no record " + std::to_string(r);
      const Rec& rec = recs[static_cast<size_t>(r - 1)];
      if (!t.keep(rec)) return at + "record " + std::to_string(r) + " does not qualify";
      if (!listedKeyMatches(t.kind, listed[i].key, t.key(rec))) return at + "listed as '" + listed[i].key + "'";
      if (previous && compareKeys(t.kind, t.key(*previous), t.key(rec)) >= 0) return at + "key not above the last";
      previous = &rec;
    }
    return "";
  }

  // Keys to seek on a tag: present ones, prefixes, absent ones, and keys
  // before the first and after the last.
  std::vector<SeekKey> seekKeys(const TagCase& t, const std::vector<Rec>& recs) {
    std::vector<SeekKey> keys;
    for (int i = 0; i < 12; ++i) {
      const Rec& r = recs[static_cast<size_t>(pick(static_cast<int>(recs.size())))];
      Key k = t.key(r);
      if (t.kind == Kind::Char) {
        keys.push_back({k.text, 0});
        std::string trimmed = rtrim(k.text);
        keys.push_back({trimmed, 0});
        if (trimmed.size() > 1)
          keys.push_back({trimmed.substr(0, 1 + static_cast<size_t>(pick(static_cast<int>(trimmed.size()) - 1))), 0});
        if (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) < 0xFF) {
          std::string absent = trimmed;
          absent.back() = static_cast<char>(absent.back() + 1);
          keys.push_back({absent, 0});
        }
      } else if (t.kind == Kind::Num) {
        keys.push_back({{}, k.value});
        keys.push_back({{}, k.value + 0.0625});
        keys.push_back({{}, k.value - 0.0625});
      } else {
        keys.push_back({r.date, 0});
      }
    }
    if (t.kind == Kind::Char) {
      for (const char* s : {"", " ", "K", "AB ", "\xA1", "\xCA\xCA", "\xFF"}) keys.push_back({s, 0});
    } else if (t.kind == Kind::Num) {
      for (double v : {-1e9, -0.5, 0.0, 0.01, 1e9}) keys.push_back({{}, v});
    } else {
      for (const char* s : {"        ", "19000101", "19950101", "20240229", "20301231", "20990101"})
        keys.push_back({s, 0});
    }
    return keys;
  }

  // Where a seek must land by the expected entries: (code, record).
  std::pair<int, long> expectedSeek(const TagCase& t, const std::vector<Entry>& want, const SeekKey& k, long eofRec) {
    for (const Entry& e : want) {
      int c;
      if (t.kind == Kind::Char)
        c = e.key.text.compare(0, k.text.size(), k.text);
      else
        c = compareKeys(t.kind, e.key, {{}, t.kind == Kind::Date ? dayNumber(k.text) : k.value});
      if (c >= 0) return {c == 0 ? 0 : r4after, e.recno};
    }
    return {r4eof, eofRec};
  }

  void checkSeeks(DATA4* d, const std::string& cdx, const std::vector<Rec>& recs, bool exact) {
    std::ostringstream request;
    request << "{\"table\":" << qvtest::jsonString(d4fileName(d)) << ",\"index\":" << qvtest::jsonString(cdx)
            << ",\"tags\":[";
    std::vector<std::pair<const TagCase*, std::vector<SeekKey>>> asked;
    for (const TagCase& t : kTags) {
      if (t.descending) continue;  // XBase::Index reads every tag as ascending
      asked.emplace_back(&t, seekKeys(t, recs));
      request << (asked.size() > 1 ? "," : "") << "{\"tag\":\"" << t.name << "\",\"type\":\""
              << (t.kind == Kind::Char ? "char" : "N") << "\",\"keys\":[";
      const auto& keys = asked.back().second;
      for (size_t i = 0; i < keys.size(); ++i) {
        request << (i ? "," : "");
        char num[64];
        std::snprintf(num, sizeof num, "%.17g", t.kind == Kind::Date ? dayNumber(keys[i].text) : keys[i].value);
        // XBase::Index compares with keys read without their trailing
        // blanks; with no byte below the blank in any key, the trimmed key
        // lands where the full one does for us.
        if (t.kind == Kind::Char)
          request << '"' << qvtest::toHex(rtrim(keys[i].text)) << '"';
        else
          request << num;
      }
      request << "]}";
    }
    request << "]}";
    std::string error;
    Json found = qvtest::runHelper(qvtest::perlOracle(), "oracle_index_walk.pl", {}, request.str(), &error);
    ASSERT_EQ(error, "");
    for (const auto& [t, keys] : asked) {
      SCOPED_TRACE(t->name);
      const Json& theirs = found[t->name];
      ASSERT_EQ(theirs.size(), keys.size());
      bool known = !t->unique || exact;
      std::vector<Entry> want;
      if (known) want = expectedEntries(*t, recs);
      d4tagSelect(d, d4tag(d, t->name));
      for (size_t i = 0; i < keys.size(); ++i) {
        const SeekKey& k = keys[i];
        std::string shown = t->kind == Kind::Num ? std::to_string(k.value) : "'" + k.text + "'";
        int rc;
        if (t->kind == Kind::Num) {
          rc = d4seekDouble(d, k.value);
          char text[64];
          std::snprintf(text, sizeof text, "%.4f", k.value);
          long rec = d4recNo(d);
          EXPECT_EQ(d4seek(d, text), rc) << text;
          EXPECT_EQ(d4recNo(d), rec) << text;
        } else {
          rc = d4seek(d, k.text.c_str());
        }
        if (known) {
          auto [wantRc, wantRec] = expectedSeek(*t, want, k, d4recCount(d) + 1);
          EXPECT_EQ(rc, wantRc) << "seek " << shown;
          EXPECT_EQ(d4recNo(d), wantRec) << "seek " << shown;
        }
        // find_eq then fetch passes over deleted records: do the same.
        while (rc != r4eof && d4deleted(d)) rc = d4skip(d, 1);
        long ours = rc == r4eof ? 0 : d4recNo(d);
        EXPECT_EQ(ours, static_cast<long>(theirs[i].number())) << "seek " << shown;
      }
    }
  }

  // Levels of the tag whose key expression is `expr`, from the raw file.
  int depthOf(const std::string& cdx, const std::string& expr) {
    cdxtest::RawFile raw(cdx);
    for (size_t off = 1024; off + 1024 <= raw.bytes.size(); off += 512) {
      if (raw.u16(off + 510) != expr.size() + 1) continue;
      if (raw.bytes.compare(off + 512, expr.size() + 1, expr.c_str(), expr.size() + 1) != 0) continue;
      return raw.depth(static_cast<uint32_t>(off));
    }
    return 0;
  }

  std::mt19937 rng;
  std::vector<std::string> pool;
};

TEST_F(IndexOracle, EveryTagAgreesWithTheReadersThroughBuildWritesAndPack) {
  QV_REQUIRE_ORACLE(qvtest::indexDumpOracle(), "Perl XBase::Index with index_dump");
  DATA4* d = d4create(&cb, dir.file("ORACLE").c_str(), kFields, nullptr);
  ASSERT_NE(d, nullptr);
  constexpr int kRecords = 20000;
  appendRecords(d, kRecords);
  // Some records deleted before the build, for the .NOT.DELETED() tag.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(d4go(d, 1 + pick(kRecords)), 0);
    ASSERT_EQ(d4delete(d), 0);
  }
  std::vector<TAG4INFO> info;
  for (const TagCase& t : kTags)
    info.push_back({t.name, t.expr, t.filter, t.unique, static_cast<unsigned short>(t.descending ? r4descending : 0)});
  info.push_back({nullptr, nullptr, nullptr, 0, 0});
  ASSERT_NE(i4create(d, nullptr, info.data()), nullptr);
  std::string cdx = i4fileName(d4index(d, nullptr));
  EXPECT_GE(depthOf(cdx, "CODE+DTOS(DOCDAT)"), 3) << "the compound tag should have three levels";
  checkTags(d, "bulk build", true);

  appendRecords(d, 4000);
  checkTags(d, "appends", false);

  for (int i = 0; i < 4000; ++i) {
    long rec = 1 + pick(static_cast<int>(d4recCount(d)));
    ASSERT_EQ(d4go(d, rec), 0);
    int what = pick(5);
    if (what == 0) {
      fill(d);
    } else if (what == 1) {
      f4assign(d4field(d, "CODE"), pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))].c_str());
    } else if (what == 2) {
      fillDate(d);
    } else if (what == 3) {
      fillAmount(d);  // may move the record into or out of AMT>0
    } else {
      f4assignDouble(d4field(d, "RATE"), (pick(8001) - 4000) / 8.0);
    }
    ASSERT_EQ(d4write(d, rec, 0), 0) << "record " << rec;
  }
  checkTags(d, "key changes", false);

  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(d4go(d, 1 + pick(static_cast<int>(d4recCount(d)))), 0);
    ASSERT_EQ(d4delete(d), 0);
  }
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(d4go(d, 1 + pick(static_cast<int>(d4recCount(d)))), 0);
    ASSERT_EQ(d4recall(d), 0);
  }
  checkTags(d, "deletions and recalls", false);

  ASSERT_EQ(d4pack(d), 0);
  ASSERT_LT(d4recCount(d), 24000);
  checkTags(d, "pack", true);

  ASSERT_EQ(d4close(d), 0);
  cb.autoOpen = 1;
  d = d4open(&cb, dir.file("ORACLE").c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d4index(d, nullptr), nullptr);
  checkTags(d, "reopened", true);
}

}  // namespace
