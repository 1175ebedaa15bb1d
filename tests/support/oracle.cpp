/*
 * Runs outside programs and reads back what they print, so tests can compare results with
 * independent tools. runProgram is the base: the oracle lookups use it to probe for an interpreter
 * and its modules, and runHelper and indexDump use it to do the work. Helpers answer in JSON,
 * which the small parser here turns into a tree; index_dump answers in plain lines. Strings carry
 * raw bytes throughout, each byte standing as one latin-1 code point in JSON.
 */
#include "support/oracle.h"

namespace qvtest {

// Standard input, output and error are temporary files rather than pipes, so a child that prints a
// lot before reading its input cannot block against the parent. A child that ends by a signal
// leaves exitCode at its initial value.
ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& input) {
  ProgramResult result;
  char inName[] = "/tmp/qvoracle-in-XXXXXX";
  char outName[] = "/tmp/qvoracle-out-XXXXXX";
  char errName[] = "/tmp/qvoracle-err-XXXXXX";
  int in = mkstemp(inName), out = mkstemp(outName), err = mkstemp(errName);
  if (in < 0 || out < 0 || err < 0) return result;
  if (!input.empty() && write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return result;
  // The child shares this descriptor's offset, which the write left at the end; without the rewind
  // it would read nothing.
  lseek(in, 0, SEEK_SET);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream flushing inherited
    // from the test process.
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  auto slurp = [](const char* name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  // The files are reopened by name, so they must be read before the unlink below.
  result.out = slurp(outName);
  result.err = slurp(errName);
  for (int fd : {in, out, err}) close(fd);
  for (const char* name : {inName, outName, errName}) unlink(name);
  return result;
}

// On a syntax error the result is a null value. Trailing text also sets error, but the value read
// before it is still returned, so callers must look at error. Success leaves error untouched.
Json Json::parse(const std::string& text, std::string* error) {
  Json v;
  size_t pos = 0;
  std::string problem;
  if (!v.read(text, pos, problem, 0)) {
    if (error) *error = problem.empty() ? "bad JSON at " + std::to_string(pos) : problem;
    return Json();
  }
  skipSpace(text, pos);
  if (pos != text.size() && error) *error = "trailing text at " + std::to_string(pos);
  return v;
}

// A missing key, or a value that is no object, gives the shared null, so lookups can be chained
// without checks.
const Json& Json::operator[](const std::string& key) const {
  auto it = members_.find(key);
  return it == members_.end() ? null() : it->second;
}

const Json& Json::null() {
  static const Json n;
  return n;
}

void Json::skipSpace(const std::string& s, size_t& pos) {
  while (pos < s.size() && std::strchr(" \t\r\n", s[pos]) != nullptr) ++pos;
}

bool Json::readString(const std::string& s, size_t& pos, std::string& out, std::string& problem) {
  ++pos;  // opening quote
  while (pos < s.size() && s[pos] != '"') {
    char c = s[pos++];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= s.size()) return false;
    char e = s[pos++];
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        if (pos + 4 > s.size()) return false;
        unsigned code = static_cast<unsigned>(std::stoul(s.substr(pos, 4), nullptr, 16));
        pos += 4;
        if (code > 0xFF) {
          problem = "code point above 0xFF: the helper must print bytes as latin-1";
          return false;
        }
        out += static_cast<char>(code);
        break;
      }
      // Quote, backslash and slash stand for themselves after a backslash.
      default: out += e;
    }
  }
  if (pos >= s.size()) return false;
  ++pos;  // closing quote
  return true;
}

// Reads one value at pos and moves pos past it; on failure pos stays where reading stopped, which
// parse reports. The depth limit bounds the recursion.
bool Json::read(const std::string& s, size_t& pos, std::string& problem, int depth) {
  if (depth > 64) return false;
  skipSpace(s, pos);
  if (pos >= s.size()) return false;
  char c = s[pos];
  if (c == '{') {
    kind_ = Kind::Object;
    ++pos;
    skipSpace(s, pos);
    if (pos < s.size() && s[pos] == '}') return ++pos, true;
    for (;;) {
      skipSpace(s, pos);
      if (pos >= s.size() || s[pos] != '"') return false;
      std::string key;
      if (!readString(s, pos, key, problem)) return false;
      skipSpace(s, pos);
      if (pos >= s.size() || s[pos] != ':') return false;
      ++pos;
      Json value;
      if (!value.read(s, pos, problem, depth + 1)) return false;
      // A key given twice keeps its last value.
      members_[key] = std::move(value);
      skipSpace(s, pos);
      if (pos < s.size() && s[pos] == ',') {
        ++pos;
        continue;
      }
      if (pos < s.size() && s[pos] == '}') return ++pos, true;
      return false;
    }
  }
  if (c == '[') {
    kind_ = Kind::Array;
    ++pos;
    skipSpace(s, pos);
    if (pos < s.size() && s[pos] == ']') return ++pos, true;
    for (;;) {
      Json value;
      if (!value.read(s, pos, problem, depth + 1)) return false;
      items_.push_back(std::move(value));
      skipSpace(s, pos);
      if (pos < s.size() && s[pos] == ',') {
        ++pos;
        continue;
      }
      if (pos < s.size() && s[pos] == ']') return ++pos, true;
      return false;
    }
  }
  if (c == '"') {
    kind_ = Kind::String;
    return readString(s, pos, text_, problem);
  }
  for (const char* word : {"true", "false", "null"}) {
    size_t n = std::strlen(word);
    if (s.compare(pos, n, word) == 0) {
      pos += n;
      kind_ = word[0] == 'n' ? Kind::Null : Kind::Bool;
      bool_ = word[0] == 't';
      return true;
    }
  }
  const char* start = s.c_str() + pos;
  char* end = nullptr;
  number_ = std::strtod(start, &end);
  if (end == start) return false;
  kind_ = Kind::Number;
  pos += static_cast<size_t>(end - start);
  return true;
}

// Probed once per process, then remembered. Empty when the interpreter or one of the modules is
// missing.
const std::string& pythonOracle() {
  static const std::string found = [] {
    std::string py = "/usr/bin/python3";
    if (access(py.c_str(), X_OK) != 0) return std::string();
    ProgramResult r = runProgram({py, "-c", "import dbf, dbfread, json"});
    return r.exitCode == 0 ? py : std::string();
  }();
  return found;
}

const std::string& perlOracle() {
  static const std::string found = [] {
    std::string perl = "/usr/bin/perl";
    if (access(perl.c_str(), X_OK) != 0) return std::string();
    ProgramResult r = runProgram({perl, "-MXBase", "-MJSON::PP", "-e", "1"});
    return r.exitCode == 0 ? perl : std::string();
  }();
  return found;
}

std::string jsonString(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string toHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Takes digits in pairs, "1f" giving byte 0x1F; an odd last digit is ignored.
std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// error must not be null: it is written on a failed exit or bad output, and left alone otherwise.
Json runHelper(const std::string& interpreter, const std::string& script,
               const std::vector<std::string>& args, const std::string& input, std::string* error) {
  std::vector<std::string> argv{interpreter, helperScript(script)};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramResult r = runProgram(argv, input);
  if (r.exitCode != 0) {
    *error = script + " exited with " + std::to_string(r.exitCode) + ": " + r.err;
    return Json();
  }
  std::string problem;
  Json v = Json::parse(r.out, &problem);
  if (!problem.empty()) *error = script + ": " + problem + "\n" + r.out.substr(0, 400);
  return v;
}

const std::string& indexDumpOracle() {
  static const std::string found = [] {
    std::string tool = "/usr/bin/index_dump";
    if (perlOracle().empty() || access(tool.c_str(), R_OK) != 0) return std::string();
    ProgramResult r = runProgram({perlOracle(), "-MXBase::Index", "-e", "1"});
    return r.exitCode == 0 ? tool : std::string();
  }();
  return found;
}

// Call only when indexDumpOracle() is not empty. Entries keep the order the tool printed them in;
// out is cleared only once the tool has succeeded.
bool indexDump(const std::string& cdx, const std::string& tag, bool numeric,
               std::vector<IndexDumpEntry>* out, std::string* error) {
  ProgramResult r = runProgram({perlOracle(), indexDumpOracle(), numeric ? "-type=num" : "-type=char", cdx, tag});
  if (r.exitCode != 0) {
    *error = "index_dump exited with " + std::to_string(r.exitCode) + ": " + r.err.substr(0, 500);
    return false;
  }
  out->clear();
  for (size_t at = 0; at < r.out.size();) {
    size_t nl = r.out.find('\n', at);
    if (nl == std::string::npos) nl = r.out.size();
    std::string line = r.out.substr(at, nl - at);
    at = nl + 1;
    // Keys may hold blanks themselves, so the last one splits the line: "AB 12 7" gives key "AB
    // 12" and number 7.
    size_t blank = line.rfind(' ');
    if (blank == std::string::npos) {
      *error = "unexpected index_dump line: " + line;
      return false;
    }
    out->push_back({line.substr(0, blank), std::strtol(line.c_str() + blank + 1, nullptr, 10)});
  }
  return true;
}

}  // namespace qvtest
