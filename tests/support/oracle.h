// Running the outside readers of xBase files (Debian's python3 with dbf and
// dbfread, Perl with XBase) from tests, and reading the JSON they print.
// Text crosses as JSON strings whose code points are the file's bytes
// (latin-1), so code page 874 bytes arrive unchanged.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qvtest {

// With CI=true a missing oracle is a failure; elsewhere the test skips.
inline bool oracleRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs argv[0] (an absolute path) with input on stdin. Output goes through
// files, so a chatty child never blocks on a full pipe.
ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& input = {});

// The python3 on PATH may be a shim without the Debian modules: only the
// system interpreter that imports both readers counts.
const std::string& pythonOracle();

const std::string& perlOracle();

inline std::string helperScript(const std::string& name) { return std::string(QV_TEST_HELPERS_DIR) + "/" + name; }

// ---------------------------------------------------------------------------
// A small JSON reader: enough for what the helper scripts print.

class Json {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  Json() = default;
  static Json parse(const std::string& text, std::string* error = nullptr);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool boolean() const { return kind_ == Kind::Bool ? bool_ : false; }
  // Numbers may come as text (Perl prints what it read from the file).
  double number() const { return kind_ == Kind::String ? std::strtod(text_.c_str(), nullptr) : number_; }
  // The bytes of a string value (each code point below 256 is one byte).
  const std::string& str() const { return text_; }
  size_t size() const { return kind_ == Kind::Object ? members_.size() : items_.size(); }
  const Json& operator[](size_t i) const { return i < items_.size() ? items_[i] : null(); }
  const Json& operator[](const std::string& key) const;
  bool has(const std::string& key) const { return members_.count(key) != 0; }
  const std::vector<Json>& items() const { return items_; }
  const std::map<std::string, Json>& members() const { return members_; }

 private:
  static const Json& null();
  static void skipSpace(const std::string& s, size_t& pos);
  static bool readString(const std::string& s, size_t& pos, std::string& out, std::string& problem);
  bool read(const std::string& s, size_t& pos, std::string& problem, int depth);

  Kind kind_ = Kind::Null;
  bool bool_ = false;
  double number_ = 0;
  std::string text_;
  std::vector<Json> items_;
  std::map<std::string, Json> members_;
};

// Writes bytes as a JSON string of latin-1 code points.
std::string jsonString(const std::string& bytes);

std::string toHex(const std::string& bytes);

std::string fromHex(const std::string& hex);

// Runs a helper script with an oracle interpreter and parses its JSON.
// On failure, *error says why (the script's stderr included).
Json runHelper(const std::string& interpreter, const std::string& script,
               const std::vector<std::string>& args, const std::string& input, std::string* error);

// index_dump of Debian's libdbd-xbase-perl, run by the Perl that has
// XBase::Index; empty when either is missing.
const std::string& indexDumpOracle();

struct IndexDumpEntry {
  std::string key;  // as printed: trailing blanks cut, numbers as decimal text
  long recno = 0;
};

// One tag's entries in stored order, as index_dump lists them (it never
// reverses a descending tag). numeric: -type=num, else -type=char.
bool indexDump(const std::string& cdx, const std::string& tag, bool numeric,
               std::vector<IndexDumpEntry>* out, std::string* error);

}  // namespace qvtest

// Skips (or, with CI=true, fails) the test when an oracle is missing.
#define QV_REQUIRE_ORACLE(path, what)                                                    \
  do {                                                                                   \
    if ((path).empty()) {                                                                \
      if (::qvtest::oracleRequired()) FAIL() << what << " is missing (needed with CI=true)"; \
      GTEST_SKIP() << what << " is missing; install it to run this test";                \
    }                                                                                    \
  } while (0)
