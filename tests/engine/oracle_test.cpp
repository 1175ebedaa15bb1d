// Compatibility with other xBase tools: tables we write read as intended in
// dbfread, python3-dbf and Perl's XBase, and tables python3-dbf writes are
// read and changed by us without disturbing the rest of the files. Every
// expectation comes from the inputs or from what an oracle read.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/engine_fixture.h"
#include "support/oracle.h"
#include "support/files.h"

using qvtest::ReadFile;
using qvtest::WriteFile;

namespace {

using qvtest::EngineTest;
using qvtest::Json;

// Six characters in six bytes, all above 0x7F, so a reader that picks the wrong code page or
// treats the bytes as UTF-8 gives a different name.
const std::string kThai = "\xC1\xA1\xC3\xD2\xA4\xC1";  // the month name "January"

// Gives the text as a character field stores it: cut at the width or filled up with spaces on the
// right.
std::string padded(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Right-justifies the number in the width, as a numeric field stores it. The width is a minimum,
// so a width of 1 gives the bare number with no leading blanks.
std::string fixed(double v, int width, int dec) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, dec, v);
  return buf;
}

template <typename T>
std::string littleEndian(T v) {
  // Copies the value as it lies in memory, so the result is little-endian on a little-endian host,
  // which the tests need.
  std::string out(sizeof v, '\0');
  std::memcpy(out.data(), &v, sizeof v);
  return out;
}

// Table headers and binary memo pointers keep the low byte first, so the loop starts at the
// highest address: bytes 05 00 00 00 give 5. The caller must make sure that four bytes exist at
// the offset.
uint32_t le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// The memo file keeps its numbers high byte first, unlike the table: bytes 00 00 00 01 give 1. The
// caller checks the size here too.
uint32_t be32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// A memo several blocks long with Thai text and line breaks in it.
std::string longMemo(size_t size) {
  // Each line carries the offset at which it starts: the first is 15 bytes long and says 0, the
  // second says 15. As no two lines are alike, a block that is lost, repeated or swapped changes
  // the text. The final cut gives exactly the size asked for, possibly in the middle of a line.
  std::string s;
  while (s.size() < size) s += kThai + " line " + std::to_string(s.size()) + "\r\n";
  return s.substr(0, size);
}

// A helper's error is recorded as a test failure, but the value is still returned, so callers
// check that it is not null or has the expected size before they rely on it.
Json runPython(const std::string& script, const std::vector<std::string>& args, const std::string& input = {}) {
  std::string error;
  Json v = qvtest::runHelper(qvtest::pythonOracle(), script, args, input, &error);
  EXPECT_TRUE(error.empty()) << error;
  return v;
}

// ---------------------------------------------------------------------------
// Our table with every field type the system uses.

struct Row {
  std::string name;  // C(12), code page 874 bytes
  double amount;     // N(12,2)
  double qty;        // N(7,3)
  std::string date;  // D; empty = blank
  char paid;         // L: 'T', 'F' or ' ' (unknown)
  std::string note;  // M
  double rate;       // B
  int32_t count;     // I
  bool deleted;
};

// The entry with the null name ends the list. RATE declares three decimals but is stored as an
// eight-byte double, so its decimals do not round the value.
const FIELD4INFO kOurFields[] = {
    {"NAME", 'C', 12, 0, 0}, {"AMOUNT", 'N', 12, 2, 0}, {"QTY", 'N', 7, 3, 0}, {"DOCDATE", 'D', 8, 0, 0},
    {"PAID", 'L', 1, 0, 0},  {"NOTE", 'M', 4, 0, 0},    {"RATE", 'B', 8, 3, 0}, {"COUNT", 'I', 4, 0, 0},
    {nullptr, 0, 0, 0, 0}};
// Must agree with the list above without its end entry; the header length and the loops over
// fields depend on it.
constexpr int kOurFieldCount = 8;
// The leading 1 is the deletion mark, followed by the field widths in order, 57 bytes in all. A
// new field needs its width added here.
constexpr int kOurRecordLength = 1 + 12 + 12 + 7 + 8 + 1 + 4 + 8 + 4;

// Values exact at their decimals, so every reader must give them back as is.
const std::vector<Row>& ourRows() {
  // Between them the rows hold a blank date, an unknown logical, an empty memo, a deleted record,
  // a name that fills its field, and memos of 10, 206 and 1000 bytes. The tests count on exactly
  // one empty memo and one deleted row.
  static const std::vector<Row> rows = {
      {kThai, -1234.5, 0.125, "20240315", 'T', "", 0.1, -42, false},
      {"PLAIN", 0.07, -7.5, "", 'F', "short memo", -2.5, -2147483647, false},
      {"GONE " + kThai, 99.99, 1, "19991231", 'T', kThai + std::string(200, 'x'), 1e10, 7, true},
      {"ABCDEFGHIJKL", -0.01, 0, "20000229", ' ', longMemo(1000), 0, -1, false},
  };
  return rows;
}

class OracleTest : public EngineTest {
 protected:
  std::string dbfPath() const { return dir.file("ALLTYPES.DBF"); }
  std::string fptPath() const { return dir.file("ALLTYPES.FPT"); }

  // Writes ourRows() in order, so record i + 1 holds row i. It returns nothing because the fatal
  // assertions need a void function; callers wrap it in ASSERT_NO_FATAL_FAILURE to stop when it
  // fails. The table is closed at the end so that the other programs find complete files.
  void makeOurTable() {
    DATA4* d = d4create(&cb, dbfPath().c_str(), kOurFields, nullptr);
    ASSERT_NE(d, nullptr);
    for (const Row& r : ourRows()) {
      // Clears what the previous row left in the buffer. The empty dates and memos skipped below
      // rely on this to come out blank.
      d4blank(d);
      f4assign(d4field(d, "NAME"), r.name.c_str());
      f4assignDouble(d4field(d, "AMOUNT"), r.amount);
      f4assignDouble(d4field(d, "QTY"), r.qty);
      if (!r.date.empty()) f4assign(d4field(d, "DOCDATE"), r.date.c_str());
      f4assignChar(d4field(d, "PAID"), r.paid);
      // Without an assignment the memo pointer stays 0, which the dbfread test checks byte for
      // byte.
      if (!r.note.empty()) {
        ASSERT_EQ(f4memoAssign(d4field(d, "NOTE"), r.note.c_str()), 0);
      }
      f4assignDouble(d4field(d, "RATE"), r.rate);
      f4assignLong(d4field(d, "COUNT"), r.count);
      // Record number 0 appends a new record.
      ASSERT_EQ(d4write(d, 0, 0), 0);
      // The mark goes on the record just appended, which is still the current one.
      if (r.deleted) {
        ASSERT_EQ(d4delete(d), 0);
      }
    }
    ASSERT_EQ(d4close(d), 0);
    ASSERT_EQ(error4code(&cb), 0);
  }

  // The rows of our table that a reader of live (or deleted) records sees.
  static std::vector<Row> rowsWhere(bool deleted) {
    std::vector<Row> out;
    for (const Row& r : ourRows())
      if (r.deleted == deleted) out.push_back(r);
    return out;
  }
};

// A record's values as a reader keyed by field name gives them; readers
// differ only in how they trim the name.
void ExpectValuesByName(const Json& v, const Row& r, const std::string& name) {
  // The caller passes the name already trimmed or padded, whichever its reader returns.
  EXPECT_EQ(v["NAME"].str(), name);
  EXPECT_DOUBLE_EQ(v["AMOUNT"].number(), r.amount);
  EXPECT_DOUBLE_EQ(v["QTY"].number(), r.qty);
  // A blank date has to come back as null and not as an empty text or some default day.
  if (r.date.empty())
    EXPECT_TRUE(v["DOCDATE"].isNull());
  else
    EXPECT_EQ(v["DOCDATE"].str(), r.date);
  // A blank logical means unknown, which is neither true nor false, so the reader must give null.
  if (r.paid == ' ')
    EXPECT_TRUE(v["PAID"].isNull());
  else
    EXPECT_EQ(v["PAID"].boolean(), r.paid == 'T');
  EXPECT_EQ(v["NOTE"].str(), r.note);
  EXPECT_DOUBLE_EQ(v["RATE"].number(), r.rate);
  EXPECT_EQ(v["COUNT"].number(), r.count);
}

TEST_F(OracleTest, DbfreadSeesTheIntendedBytesValuesAndHeader) {
  QV_REQUIRE_ORACLE(qvtest::pythonOracle(), "python3 with dbf and dbfread");
  ASSERT_NO_FATAL_FAILURE(makeOurTable());
  Json seen = runPython("oracle_dbfread.py", {dbfPath()});
  ASSERT_FALSE(seen.isNull());

  const Json& h = seen["header"];
  EXPECT_EQ(h["version"].number(), 0x30);
  EXPECT_EQ(h["count"].number(), ourRows().size());
  // A 32-byte file header, 32 bytes for each of the eight fields, one byte that ends the field
  // list and 263 reserved bytes: 552 in all.
  EXPECT_EQ(h["headerlen"].number(), 32 + 32 * kOurFieldCount + 1 + 263);
  EXPECT_EQ(h["recordlen"].number(), kOurRecordLength);
  EXPECT_EQ(static_cast<int>(h["flags"].number()) & 0x02, 0x02);  // has memo fields
  EXPECT_EQ(h["codepage"].number(), 0x7C);
  ASSERT_EQ(seen["fields"].size(), static_cast<size_t>(kOurFieldCount));
  for (int i = 0; i < kOurFieldCount; ++i) {
    const Json& f = seen["fields"][i];
    SCOPED_TRACE(kOurFields[i].name);
    EXPECT_EQ(f["name"].str(), kOurFields[i].name);
    EXPECT_EQ(f["type"].str(), std::string(1, static_cast<char>(kOurFields[i].type)));
    EXPECT_EQ(f["length"].number(), kOurFields[i].len);
    EXPECT_EQ(f["decimals"].number(), kOurFields[i].dec);
  }

  // The file ends after the last record with one end mark.
  std::string file = ReadFile(dbfPath());
  // With four records of 57 bytes that is 552 + 228 + 1 = 781 bytes. A missing or doubled end mark
  // changes the size.
  ASSERT_EQ(file.size(), h["headerlen"].number() + ourRows().size() * kOurRecordLength + 1);
  EXPECT_EQ(file.back(), '\x1A');

  // dbfread keeps deleted records in a list of their own. Both lists follow the record order, so
  // index i matches rowsWhere(deleted)[i]: three live rows and one deleted.
  for (bool deleted : {false, true}) {
    std::vector<Row> rows = rowsWhere(deleted);
    const Json& raw = seen[deleted ? "deleted_raw" : "live_raw"];
    const Json& typed = seen[deleted ? "deleted" : "live"];
    ASSERT_EQ(raw.size(), rows.size());
    ASSERT_EQ(typed.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      SCOPED_TRACE("record named " + r.name);
      // Field bytes travel as hex, because code page 874 bytes and binary numbers would not
      // survive as JSON text.
      auto bytes = [&](const char* name) { return qvtest::fromHex(raw[i][name].str()); };
      EXPECT_EQ(bytes("NAME"), padded(r.name, 12));
      EXPECT_EQ(bytes("AMOUNT"), fixed(r.amount, 12, 2));
      EXPECT_EQ(bytes("QTY"), fixed(r.qty, 7, 3));
      EXPECT_EQ(bytes("DOCDATE"), r.date.empty() ? std::string(8, ' ') : r.date);
      EXPECT_EQ(bytes("PAID"), std::string(1, r.paid));
      // The double is compared bit for bit, so 0.1 must be stored at full precision and not
      // rounded to three decimals.
      EXPECT_EQ(bytes("RATE"), littleEndian(r.rate));
      EXPECT_EQ(bytes("COUNT"), littleEndian(r.count));
      // Pointers of real memos depend on how blocks are handed out; the memo geometry test checks
      // those.
      if (r.note.empty()) {
        EXPECT_EQ(bytes("NOTE"), std::string(4, '\0'));  // no memo, block 0
      }

      ExpectValuesByName(typed[i], r, rtrim(r.name));
    }
  }
}

// Memo geometry from the raw pointers: every memo starts after the header,
// lies inside the file, overlaps no other, and the next free block is past all.
TEST_F(OracleTest, MemoBlocksDoNotOverlapAndLieInsideTheMemoFile) {
  QV_REQUIRE_ORACLE(qvtest::pythonOracle(), "python3 with dbf and dbfread");
  ASSERT_NO_FATAL_FAILURE(makeOurTable());
  Json seen = runPython("oracle_dbfread.py", {dbfPath()});
  std::string fpt = ReadFile(fptPath());
  // The header fields read below, at offsets 0 and 6, need at least this much of the file.
  ASSERT_GE(fpt.size(), 512u);
  // The block size is a two-byte number, high byte first.
  const uint32_t blockSize = (static_cast<uint8_t>(fpt[6]) << 8) | static_cast<uint8_t>(fpt[7]);
  ASSERT_GT(blockSize, 0u);
  const uint32_t nextFree = be32(fpt, 0);

  struct Span {
    // Half-open spans let one memo end on the very block where the next begins without counting as
    // an overlap.
    uint64_t first, end;  // blocks [first, end)
  };
  std::vector<Span> spans;
  for (const char* group : {"live", "deleted"}) {
    const Json& raw = seen[std::string(group) + "_raw"];
    const Json& typed = seen[group];
    for (size_t i = 0; i < raw.size(); ++i) {
      // The pointer counts blocks from the start of the file, not bytes, and is stored low byte
      // first in the record.
      uint32_t block = le32(qvtest::fromHex(raw[i]["NOTE"].str()), 0);
      const std::string& text = typed[i]["NOTE"].str();
      // An empty memo has no block, so there is nothing to measure.
      if (text.empty()) continue;
      // The product is taken in 64 bits, so that a wild block number cannot wrap round to an
      // offset that looks valid.
      uint64_t offset = uint64_t{block} * blockSize;
      ASSERT_GE(offset, 512u) << "memo inside the header";
      // Eight bytes come before the text, four for the kind and four for the length. Checking the
      // size first keeps the two reads below inside the file.
      ASSERT_LE(offset + 8 + text.size(), fpt.size());
      EXPECT_EQ(be32(fpt, offset), 1u) << "memo kind text";
      EXPECT_EQ(be32(fpt, offset + 4), text.size());
      // Rounds up to whole blocks. With blocks of 64 bytes, for example, a memo of 1000 bytes
      // takes (8 + 1000 + 63) / 64 = 16 of them.
      spans.push_back({block, block + (8 + text.size() + blockSize - 1) / blockSize});
    }
  }
  // Three of the four rows carry a note. The check also makes sure that spans.back() below has an
  // element.
  ASSERT_EQ(spans.size(), 3u);
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
  // Once sorted by first block, comparing neighbours is enough to rule out any overlap.
  for (size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].end, spans[i].first);
  // The header counts in blocks too, so the two numbers compare directly. A lower value would let
  // the next memo overwrite the last one.
  EXPECT_GE(nextFree, spans.back().end);
}

TEST_F(OracleTest, PythonDbfSeesTheIntendedValues) {
  QV_REQUIRE_ORACLE(qvtest::pythonOracle(), "python3 with dbf and dbfread");
  ASSERT_NO_FATAL_FAILURE(makeOurTable());
  Json seen = runPython("oracle_pydbf.py", {"read", dbfPath()});
  const Json& records = seen["records"];
  // This reader lists live and deleted records together in file order, so each index is the record
  // number less one.
  ASSERT_EQ(records.size(), ourRows().size());
  for (size_t i = 0; i < ourRows().size(); ++i) {
    const Row& r = ourRows()[i];
    const Json& v = records[i]["values"];
    SCOPED_TRACE("record " + std::to_string(i + 1));
    EXPECT_EQ(records[i]["deleted"].boolean(), r.deleted);
    // python3-dbf keeps the trailing blanks of a character field, unlike dbfread.
    ExpectValuesByName(v, r, padded(r.name, 12));
  }
}

TEST_F(OracleTest, PerlXBaseSeesTheIntendedRecordsAndMemos) {
  QV_REQUIRE_ORACLE(qvtest::perlOracle(), "perl with XBase (libdbd-xbase-perl)");
  ASSERT_NO_FATAL_FAILURE(makeOurTable());
  std::string error;
  Json seen = qvtest::runHelper(qvtest::perlOracle(), "oracle_xbase.pl", {dbfPath()}, {}, &error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(seen["fields"].size(), static_cast<size_t>(kOurFieldCount));
  for (int i = 0; i < kOurFieldCount; ++i) EXPECT_EQ(seen["fields"][i].str(), kOurFields[i].name);
  const Json& records = seen["records"];
  ASSERT_EQ(records.size(), ourRows().size());
  for (size_t i = 0; i < ourRows().size(); ++i) {
    const Row& r = ourRows()[i];
    // The values come as a list in field order, so the indexes 0 to 7 below follow kOurFields and
    // must change with it.
    const Json& v = records[i]["values"];
    SCOPED_TRACE("record " + std::to_string(i + 1));
    EXPECT_EQ(records[i]["deleted"].boolean(), r.deleted);
    EXPECT_EQ(v[0].str(), rtrim(r.name));
    EXPECT_DOUBLE_EQ(v[1].number(), r.amount);
    EXPECT_DOUBLE_EQ(v[2].number(), r.qty);
    if (r.date.empty())
      EXPECT_TRUE(v[3].isNull());
    else
      EXPECT_EQ(v[3].str(), r.date);
    if (r.paid == ' ')
      EXPECT_TRUE(v[4].isNull());
    else
      EXPECT_EQ(v[4].str(), r.paid == 'T' ? "1" : "0");
    // A record without a memo may come back as null or as an empty text; both count as an empty
    // note.
    EXPECT_EQ(v[5].isNull() ? std::string() : v[5].str(), r.note);
    EXPECT_DOUBLE_EQ(v[6].number(), r.rate);
    // The cast turns -42 into 4294967254, which is the same four bytes read without a sign.
    EXPECT_EQ(v[7].number(), static_cast<uint32_t>(r.count));  // XBase reads I unsigned
  }
}

// ---------------------------------------------------------------------------
// Tables python3-dbf wrote: 'vfp' (binary memo pointers) and 'fp' (ten ASCII
// digits); memo block 128, mark 0x50 and no end mark, unlike ours.

struct ForeignField {
  const char* name;
  const char* spec;
};

// Any type other than "vfp" gets the short list. The longer list starts as a copy of it, so the
// first five fields have the same positions in both, and fp has to be initialized before vfp.
const std::vector<ForeignField>& foreignFields(const std::string& type) {
  static const std::vector<ForeignField> fp = {
      {"NAME", "C(12)"}, {"AMOUNT", "N(12,2)"}, {"DOCDATE", "D"}, {"PAID", "L"}, {"NOTE", "M"}};
  static const std::vector<ForeignField> vfp = [] {
    std::vector<ForeignField> f = fp;
    f.push_back({"RATE", "B"});
    f.push_back({"COUNT", "I"});
    return f;
  }();
  return type == "vfp" ? vfp : fp;
}

// Records as JSON for oracle_pydbf.py make: name, amount, date, paid, note
// (then rate and count for 'vfp').
std::string foreignRequest(const std::string& type) {
  // date and paid are kept as text for the request. The date is sent as a quoted string, empty for
  // blank, while paid is already a bare JSON literal: true, false or null.
  struct R {
    std::string name;
    double amount;
    const char* date;
    const char* paid;
    std::string note;
    double rate;
    int count;
    bool deleted;
  };
  // The second record has a blank date and no memo, the third an unknown logical and a name that
  // fills all 12 bytes, and the fourth is deleted with a memo longer than two 128-byte blocks.
  const std::vector<R> rows = {
      {"ONE", 1.5, "20240101", "true", "memo one", 0.5, -5, false},
      {kThai, -2.25, "", "false", "", -1.25, 2147483646, false},
      {"THREE " + kThai, 3, "20231231", "null", kThai + " short", 0, -1, false},
      {"GONE", 0, "", "true", longMemo(300), 1e-3, 0, true},
  };
  std::string out = "{\"type\":\"" + type + "\",\"fields\":[";
  const auto& fields = foreignFields(type);
  for (size_t i = 0; i < fields.size(); ++i)
    out += std::string(i ? "," : "") + "[\"" + fields[i].name + "\",\"" + fields[i].spec + "\"]";
  out += "],\"records\":[";
  for (size_t i = 0; i < rows.size(); ++i) {
    const R& r = rows[i];
    // Values are matched to the fields by position, so their order here must follow
    // foreignFields(). Strings go through jsonString because the Thai bytes and line breaks need
    // escaping.
    out += std::string(i ? "," : "") + "{\"deleted\":" + (r.deleted ? "true" : "false") + ",\"values\":[" +
           qvtest::jsonString(r.name) + "," + fixed(r.amount, 1, 2) + "," + qvtest::jsonString(r.date) + "," +
           r.paid + "," + qvtest::jsonString(r.note);
    // Four decimals are needed to carry the rate 0.001 unchanged; the two used for amounts would
    // send 0.00.
    if (type == "vfp") out += "," + fixed(r.rate, 1, 4) + "," + std::to_string(r.count);
    out += "]}";
  }
  return out + "]}";
}

// The parameter is the table type, "vfp" or "fp"; each test below runs once for either.
class OracleForeignTest : public EngineTest, public ::testing::WithParamInterface<std::string> {
 protected:
  std::string dbfPath() const { return dir.file("foreign.dbf"); }
  std::string fptPath() const { return dir.file("foreign.fpt"); }

  // Has python3-dbf write the table; returns what it reads back.
  Json makeForeignTable() {
    Json made = runPython("oracle_pydbf.py", {"make", dbfPath()}, foreignRequest(GetParam()));
    std::string dbf = ReadFile(dbfPath());
    std::string fpt = ReadFile(fptPath());
    // What makes these tables unlike ours, so the cases below cover it.
    EXPECT_EQ(static_cast<uint8_t>(dbf[29]), 0x50);
    // Record count times record length plus header length, all read from the table's own header,
    // leaves no room for a further byte.
    EXPECT_EQ(dbf.size(), le32(dbf, 4) * (static_cast<uint8_t>(dbf[10]) | static_cast<uint8_t>(dbf[11]) << 8) +
                              (static_cast<uint8_t>(dbf[8]) | static_cast<uint8_t>(dbf[9]) << 8))
        << "no end mark";
    EXPECT_EQ((static_cast<uint8_t>(fpt[6]) << 8) | static_cast<uint8_t>(fpt[7]), 128);
    return made;
  }

  // Our reading of the current record equals python3-dbf's values.
  void expectRecordAsOracle(DATA4* d, const Json& oracle) {
    const Json& v = oracle["values"];
    EXPECT_EQ(d4deleted(d) != 0, oracle["deleted"].boolean());
    // Both sides keep the trailing blanks, so the full field width is compared.
    EXPECT_EQ(std::string(f4str(d4field(d, "NAME"))), v["NAME"].str());
    EXPECT_DOUBLE_EQ(f4double(d4field(d, "AMOUNT")), v["AMOUNT"].number());
    // A null date from python3-dbf stands in the record as eight blanks.
    EXPECT_EQ(std::string(f4str(d4field(d, "DOCDATE"))), v["DOCDATE"].isNull() ? "        " : v["DOCDATE"].str());
    FIELD4* paid = d4field(d, "PAID");
    // An unknown logical may be stored as a question mark or a blank, so the raw byte is checked;
    // f4true could not tell unknown from false.
    if (v["PAID"].isNull())
      EXPECT_TRUE(*f4ptr(paid) == '?' || *f4ptr(paid) == ' ') << "stored " << *f4ptr(paid);
    else
      EXPECT_EQ(f4true(paid) != 0, v["PAID"].boolean());
    FIELD4* note = d4field(d, "NOTE");
    // The text is built from pointer and length, so the stored length is checked as well as the
    // characters.
    EXPECT_EQ(std::string(f4memoStr(note), static_cast<size_t>(f4memoLen(note))), v["NOTE"].str());
    // The 'fp' table has no RATE or COUNT field to look up.
    if (GetParam() == "vfp") {
      EXPECT_DOUBLE_EQ(f4double(d4field(d, "RATE")), v["RATE"].number());
      EXPECT_EQ(f4long(d4field(d, "COUNT")), static_cast<long>(v["COUNT"].number()));
    }
  }
};

TEST_P(OracleForeignTest, WeReadWhatPythonDbfWrote) {
  QV_REQUIRE_ORACLE(qvtest::pythonOracle(), "python3 with dbf and dbfread");
  Json made = makeForeignTable();
  const Json& records = made["records"];
  ASSERT_EQ(records.size(), 4u);

  DATA4* d = d4open(&cb, dbfPath().c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d4numFields(d), static_cast<int>(foreignFields(GetParam()).size()));
  EXPECT_EQ(d4recCount(d), 4);
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 1));
    // Record numbers start at 1, the list at 0.
    ASSERT_EQ(d4go(d, static_cast<long>(i + 1)), 0);
    expectRecordAsOracle(d, records[i]);
  }
  // Record order walks reach the same records and then the end.
  long walked = 0;
  // The deleted fourth record is part of the walk, hence four steps and not three.
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) ++walked;
  EXPECT_EQ(walked, 4);
  EXPECT_TRUE(d4eof(d));
  EXPECT_EQ(error4code(&cb), 0);
}

// We assign, append, delete and grow a memo in a python3-dbf table; both
// Python readers see exactly those changes and every other byte stays.
TEST_P(OracleForeignTest, OurChangesShowInBothReadersAndLeaveTheRestOfTheFile) {
  QV_REQUIRE_ORACLE(qvtest::pythonOracle(), "python3 with dbf and dbfread");
  Json made = makeForeignTable();
  const std::string dbfBefore = ReadFile(dbfPath());
  const std::string fptBefore = ReadFile(fptPath());
  Json layout = runPython("oracle_dbfread.py", {dbfPath()});
  const size_t headerLen = static_cast<size_t>(layout["header"]["headerlen"].number());
  const size_t recordLen = static_cast<size_t>(layout["header"]["recordlen"].number());
  std::map<std::string, std::pair<size_t, size_t>> span;  // field -> offset, length in the record
  // Offset 0 is the deletion mark, so NAME starts at 1 and, being 12 bytes wide, puts AMOUNT at
  // 13.
  size_t offset = 1;
  for (const Json& f : layout["fields"].items()) {
    span[f["name"].str()] = {offset, static_cast<size_t>(f["length"].number())};
    offset += static_cast<size_t>(f["length"].number());
  }
  // The lengths must add up to the whole record, or the byte ranges compared at the end would be
  // misplaced.
  ASSERT_EQ(offset, recordLen);

  const std::string newName = "NEW " + kThai;
  const std::string grownMemo = longMemo(1000);
  DATA4* d = d4open(&cb, dbfPath().c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4go(d, 2), 0);
  f4assign(d4field(d, "NAME"), newName.c_str());
  f4assignDouble(d4field(d, "AMOUNT"), 42.75);
  // A record number other than 0 overwrites that record in place, so the record count stays the
  // same here.
  ASSERT_EQ(d4write(d, 2, 0), 0);
  ASSERT_EQ(d4go(d, 3), 0);
  ASSERT_EQ(f4memoAssign(d4field(d, "NOTE"), grownMemo.c_str()), 0);
  ASSERT_EQ(d4write(d, 3, 0), 0);
  ASSERT_EQ(d4go(d, 1), 0);  // the appended record starts from record 1's buffer
  f4assign(d4field(d, "NAME"), "APPENDED");
  // The buffer still holds record 1's memo pointer. The new text must get a block of its own, or
  // record 1 would change along with the copy.
  ASSERT_EQ(f4memoAssign(d4field(d, "NOTE"), "appended memo"), 0);
  ASSERT_EQ(d4write(d, 0, 0), 0);
  // Record 1 is deleted after it served as the pattern, so the appended copy is live.
  ASSERT_EQ(d4go(d, 1), 0);
  ASSERT_EQ(d4delete(d), 0);
  ASSERT_EQ(d4close(d), 0);
  ASSERT_EQ(error4code(&cb), 0);

  // What python3-dbf read before, with our changes applied.
  struct Expected {
    bool deleted;
    std::map<std::string, std::string> text;  // NAME, NOTE
    double amount;
    // Keeps the original values for the fields that none of the changes touch.
    Json values;
  };
  std::vector<Expected> expected;
  for (const Json& r : made["records"].items())
    expected.push_back({r["deleted"].boolean(), {{"NAME", r["values"]["NAME"].str()}, {"NOTE", r["values"]["NOTE"].str()}},
                        r["values"]["AMOUNT"].number(), r["values"]});
  // The copy must come before expected[0] is marked deleted, because the appended record was taken
  // from it while it was live.
  expected.push_back(expected[0]);
  expected[4].text["NAME"] = padded("APPENDED", 12);
  expected[4].text["NOTE"] = "appended memo";
  expected[0].deleted = true;
  expected[1].text["NAME"] = padded(newName, 12);
  expected[1].amount = 42.75;
  expected[2].text["NOTE"] = grownMemo;

  Json pyAfter = runPython("oracle_pydbf.py", {"read", dbfPath()});
  ASSERT_EQ(pyAfter["records"].size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("python3-dbf record " + std::to_string(i + 1));
    const Json& r = pyAfter["records"][i];
    EXPECT_EQ(r["deleted"].boolean(), expected[i].deleted);
    EXPECT_EQ(r["values"]["NAME"].str(), expected[i].text["NAME"]);
    EXPECT_EQ(r["values"]["NOTE"].str(), expected[i].text["NOTE"]);
    EXPECT_DOUBLE_EQ(r["values"]["AMOUNT"].number(), expected[i].amount);
    for (const char* same : {"DOCDATE", "PAID", "RATE", "COUNT"}) {
      // The 'fp' table lacks RATE and COUNT.
      if (!expected[i].values.has(same)) continue;
      // Comparing the kind first tells a null from an empty text or a zero; the next two lines
      // then cover values held as text and as numbers.
      EXPECT_EQ(r["values"][same].kind(), expected[i].values[same].kind()) << same;
      EXPECT_EQ(r["values"][same].str(), expected[i].values[same].str()) << same;
      EXPECT_EQ(r["values"][same].number(), expected[i].values[same].number()) << same;
    }
  }
  Json readAfter = runPython("oracle_dbfread.py", {dbfPath()});
  EXPECT_EQ(readAfter["header"]["count"].number(), expected.size());
  std::vector<std::string> live, gone;
  for (const Json& r : readAfter["live"].items()) live.push_back(r["NAME"].str() + "|" + r["NOTE"].str());
  for (const Json& r : readAfter["deleted"].items()) gone.push_back(r["NAME"].str() + "|" + r["NOTE"].str());
  std::vector<std::string> wantLive, wantGone;
  // Builds both lists in record order, with names trimmed as dbfread gives them. Record 1 moves to
  // the deleted list and joins the one that was there from the start.
  for (auto& e : expected) (e.deleted ? wantGone : wantLive).push_back(rtrim(e.text["NAME"]) + "|" + e.text["NOTE"]);
  EXPECT_EQ(live, wantLive);
  EXPECT_EQ(gone, wantGone);

  // Byte by byte: only the count and date in the header, the deletion mark of
  // record 1, NAME and AMOUNT of record 2 and the memo pointer of record 3.
  const std::string dbfAfter = ReadFile(dbfPath());
  // The file had no end mark before, and the append may or may not add one; both sizes are
  // accepted, but nothing longer.
  ASSERT_GE(dbfAfter.size(), headerLen + 5 * recordLen);
  EXPECT_LE(dbfAfter.size(), headerLen + 5 * recordLen + 1);
  if (dbfAfter.size() > headerLen + 5 * recordLen) {
    EXPECT_EQ(dbfAfter.back(), '\x1A');
  }
  EXPECT_EQ(le32(dbfAfter, 4), 5u);
  // Bytes 1 to 7 hold the date of the last change and the record count, so the comparison takes
  // byte 0 and resumes at byte 8.
  EXPECT_EQ(dbfAfter.substr(0, 1), dbfBefore.substr(0, 1));
  EXPECT_EQ(dbfAfter.substr(8, headerLen - 8), dbfBefore.substr(8, headerLen - 8));
  // Takes a record number from 1 and the ranges, as offset and length within the record, that may
  // differ. All other bytes must equal those before the change.
  auto expectSameExcept = [&](int rec, std::vector<std::pair<size_t, size_t>> changed) {
    SCOPED_TRACE("bytes of record " + std::to_string(rec));
    size_t base = headerLen + static_cast<size_t>(rec - 1) * recordLen;
    for (size_t i = 0; i < recordLen; ++i) {
      bool free = std::any_of(changed.begin(), changed.end(),
                              [&](auto& c) { return i >= c.first && i < c.first + c.second; });
      if (!free) {
        EXPECT_EQ(dbfAfter[base + i], dbfBefore[base + i]) << "offset " << i;
      }
    }
  };
  EXPECT_EQ(dbfAfter[headerLen], '*');
  expectSameExcept(1, {{0, 1}});
  expectSameExcept(2, {span["NAME"], span["AMOUNT"]});
  // A full field is compared, so the seven blanks in front of 42.75 count too.
  EXPECT_EQ(dbfAfter.substr(headerLen + recordLen + span["AMOUNT"].first, 12), fixed(42.75, 12, 2));
  expectSameExcept(3, {span["NOTE"]});
  expectSameExcept(4, {});

  // The memo file only grew: old memos and their blocks untouched.
  const std::string fptAfter = ReadFile(fptPath());
  ASSERT_GT(fptAfter.size(), fptBefore.size());
  // The first four bytes hold the next free block and have to move. Everything after them up to
  // the old end must stay, so the grown memo was written to new blocks and not over its old one.
  EXPECT_EQ(fptAfter.substr(4, fptBefore.size() - 4), fptBefore.substr(4));
  const uint32_t blockSize = 128;
  // The next free block must lie at or past the end of the file, or a later memo would land on an
  // existing one.
  EXPECT_GE(uint64_t{be32(fptAfter, 0)} * blockSize, fptAfter.size());
}

// The type becomes the last part of the test's name, so a failure shows which table format it
// concerns.
INSTANTIATE_TEST_SUITE_P(Oracle, OracleForeignTest, ::testing::Values("vfp", "fp"),
                         [](const auto& info) { return info.param; });

}  // namespace
