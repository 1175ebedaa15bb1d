// The English language folder (resources/lang/ENG) must stand in for the
// Thai one (resources/lang/THAI): every file has its twin; the message
// files hold the same numbers with the same conversions in order; screens
// and sub-screens have the same sections, fields, pictures, callbacks and
// lookups, only their shown texts differ; code tables and the test page are
// the same bytes; every help page a screen names is there. The check itself
// is tested on small folders that break one rule each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/placeholders.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Placeholders;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Files of a folder by upper-case name.
std::map<std::string, fs::path> Files(const fs::path& folder) {
  std::map<std::string, fs::path> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) files[Upper(e.path().filename().string())] = e.path();
  return files;
}

// A message file: number to text. A text that starts with '!', '#', '@' or
// '&' runs on to the line holding the same character again.
std::map<int, std::string> Messages(const std::string& text) {
  std::map<int, std::string> messages;
  const std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    size_t at = 0;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
    const int number = std::stoi(line.substr(0, at));
    std::string body = Trim(line.substr(at));
    if (!body.empty() && std::string("!#@&").find(body[0]) != std::string::npos &&
        body.find(body[0], 1) == std::string::npos) {
      const char end = body[0];
      while (++i < lines.size()) {
        body += "\n" + lines[i];
        if (lines[i].find(end) != std::string::npos) break;
      }
    }
    messages[number] = body;
  }
  return messages;
}

// Comma-separated columns, a quoted column kept whole.
std::vector<std::string> Columns(const std::string& line) {
  std::vector<std::string> cols(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted)
      cols.emplace_back();
    else
      cols.back() += c;
  }
  for (std::string& c : cols) c = Trim(c);
  return cols;
}

// The second descriptions the English screens show where the Thai ones
// show the first.
const std::vector<std::pair<std::string, std::string>> kSecondDescriptions = {
    {"ACCNAM", "ACCNAM2"}, {"ACCDES", "ACCDES2"}, {"STKDES", "STKDES2"}, {"TYPDES", "TYPDES2"},
    {"POSDES", "POSDES2"}, {"FASDES", "FASDES2"}, {"DESCRP", "DESCRP2"}, {"FLDDES", "FLDDES2"},
    {"SHORTNAM", "SHORTNAM2"}, {"DESC", "DESCENG"}, {"acname", "acname2"},
    // Amounts in words: in Thai words and in English ones.
    {"t_baht", "e_baht"}};

// An English column read as the Thai one would be written: a second
// description named as the first.
std::string AsThai(std::string text) {
  for (const auto& [first, second] : kSecondDescriptions)
    for (size_t at = text.find(second); at != std::string::npos; at = text.find(second, at + first.size())) {
      const size_t after = at + second.size();
      const bool word_end = after >= text.size() || !(std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '_');
      if (word_end) text.replace(at, second.size(), first);
    }
  return text;
}

bool IsNumber(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// What a screen line holds beside its shown texts.
std::string ScreenLineShape(const std::string& raw) {
  const std::string line = Trim(raw);
  if (line.empty() || line[0] == '*' || line[0] == ';') return {};
  if (line[0] == '[') return Upper(line);
  const size_t eq = line.find('=');
  const size_t comma = line.find(',');
  if (eq != std::string::npos && (comma == std::string::npos || eq < comma)) {
    const std::string key = Trim(line.substr(0, eq));
    static const std::set<std::string> kTexts = {"TITLE", "CAPTION", "TEXT", "PROMPT", "DESC"};
    if (kTexts.count(Upper(key))) return "key " + key;
    return "key " + key + "=" + Trim(line.substr(eq + 1));
  }
  std::vector<std::string> cols = Columns(line);
  std::string shape;
  // A tab page: its name, its caption, its screen.
  if (cols.size() == 3 && Upper(cols[2]).size() > 4 && Upper(cols[2]).rfind(".SCN") == Upper(cols[2]).size() - 4)
    return "page " + cols[0] + "," + cols[2];
  // Choices: the field, their count, then value and caption pairs.
  if (cols.size() >= 4 && IsNumber(cols[1]) && cols.size() == 2 + 2 * std::stoul(cols[1])) {
    shape = "choices " + cols[0] + "," + cols[1];
    for (size_t i = 2; i < cols.size(); i += 2) shape += "," + cols[i];
    return shape;
  }
  // A field: name, kind, lookup, edit state, width, ..., callback, ...,
  // picture; its labels follow.
  shape = "field";
  for (size_t i = 0; i < std::min<size_t>(cols.size(), 9); ++i) shape += "," + cols[i];
  // The texts are compared by their count: a comma left unquoted in a
  // label splits it, and the field's name and help anchor with it.
  return shape + " |" + std::to_string(cols.size());
}

std::vector<std::string> ScreenShape(const std::string& text) {
  std::vector<std::string> shape;
  for (const std::string& line : Lines(text))
    if (std::string s = ScreenLineShape(line); !s.empty()) shape.push_back(s);
  return shape;
}

bool HasThaiText(const std::string& text) {
  // Thai letters are U+0E00-U+0E7F, in UTF-8 E0 B8 xx or E0 B9 xx.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) == 0xE0 &&
        (static_cast<unsigned char>(text[i + 1]) == 0xB8 || static_cast<unsigned char>(text[i + 1]) == 0xB9))
      return true;
  return false;
}

// Branch transfer command file: its record lines hold a code and a shown
// text, then ';'-separated fields that must agree.
std::vector<std::string> TransferCommandShape(const std::string& text, bool thai) {
  std::vector<std::string> shape;
  for (const std::string& line : Lines(text)) {
    if (line.empty() || line[0] == '*' || line[0] == ';') continue;
    if (line[0] != ' ' && line[0] != '\t') {
      shape.push_back(Trim(line));
      continue;
    }
    // Fields separated by ';'; the first begins with the code, a field
    // holding Thai letters in the Thai file is a shown text.
    std::string record;
    std::istringstream fields(line);
    bool first = true;
    for (std::string field; std::getline(fields, field, ';'); first = false) {
      if (first) {
        std::istringstream words(field);
        std::string code;
        words >> code;
        record += code;
      } else {
        record += ";" + (thai && HasThaiText(field) ? std::string("text") : Trim(field));
      }
    }
    shape.push_back(record);
  }
  return shape;
}

// A report template beside its texts: sections, options, each band line's
// fields in order, the data lines with their quoted texts left out.
std::vector<std::string> TemplateShape(const std::string& text) {
  std::vector<std::string> shape;
  std::string section;
  for (const std::string& raw : Lines(text)) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '*') continue;
    if (line[0] == '[') {
      section = Upper(line);
      shape.push_back(section);
      continue;
    }
    if (section == "[REPORT FRAME]") {
      const size_t colon = line.find(':');
      std::string band = colon == std::string::npos ? "?" : line.substr(0, colon);
      for (size_t i = colon == std::string::npos ? 0 : colon + 1; i < line.size(); ++i) {
        if (line[i] != '~' && line[i] != '\\') continue;
        size_t j = i + 1;
        while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_')) ++j;
        if (line[i] == '~' || (j > i + 1 && std::isupper(static_cast<unsigned char>(line[i + 1]))))
          band += " " + line.substr(i, j - i);
        i = j - 1;
      }
      shape.push_back(band);
      continue;
    }
    if (section == "[DATA SPEC]") {
      std::string kept;
      bool quoted = false;
      for (char c : line) {
        if (c == '\'') {
          quoted = !quoted;
          kept += c;
        } else if (!quoted) {
          kept += c;
        }
      }
      shape.push_back(kept);
      continue;
    }
    shape.push_back(line);
  }
  return shape;
}

// The lookup library by section: its settings (the title left out) and
// its columns without their headings.
std::map<std::string, std::vector<std::string>> LookupShape(const std::string& text) {
  std::map<std::string, std::vector<std::string>> sections;
  std::string section;
  bool columns = false;
  for (const std::string& raw : Lines(text)) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '*' || line[0] == ';') continue;
    if (line[0] == '[') {
      section = Upper(line);
      columns = false;
      if (sections.count(section)) sections[section].push_back("(again)");
      sections[section];
      continue;
    }
    if (line == "Field") {
      columns = true;
      sections[section].push_back(line);
      continue;
    }
    const size_t eq = line.find('=');
    if (!columns || (eq != std::string::npos && eq < line.find(','))) {
      const std::string key = Trim(line.substr(0, eq));
      sections[section].push_back(Upper(key) == "TITLE" ? key : line);
      continue;
    }
    const size_t comma = line.find(',');
    sections[section].push_back("column" + (comma == std::string::npos ? line : line.substr(comma)));
  }
  return sections;
}

bool SameLines(const std::vector<std::string>& thai, const std::vector<std::string>& english, std::string* where) {
  auto same = [](const std::string& t, const std::string& e) { return t == e || AsThai(e) == t; };
  if (thai.size() == english.size() && std::equal(thai.begin(), thai.end(), english.begin(), same)) return true;
  size_t i = 0;
  while (i < thai.size() && i < english.size() && same(thai[i], english[i])) ++i;
  *where = "\"" + (i < thai.size() ? thai[i] : "(end)") + "\" / \"" + (i < english.size() ? english[i] : "(end)") + "\"";
  return false;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool IsTemplate(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot + 1);
  return ext == "RWT" || (ext.size() >= 2 && ext.size() <= 3 && (ext.rfind("RL", 0) == 0 || ext.rfind("RN", 0) == 0));
}

// Every rule, over two language folders; one line per problem.
// run_log: the message numbers 2000-2999 the program writes into its run
// log; each has its log wording at the number plus 1000.
std::vector<std::string> CheckLanguageFolders(const fs::path& thai, const fs::path& english,
                                              const std::set<std::string>& one_language,
                                              const std::set<int>& run_log = {}) {
  std::vector<std::string> problems;
  const auto t = Files(thai), e = Files(english);
  for (const auto& [name, path] : t)
    if (!e.count(name) && !one_language.count(name)) problems.push_back(name + ": no English twin");
  for (const auto& [name, path] : e)
    if (!t.count(name) && !one_language.count(name)) problems.push_back(name + ": no Thai twin");
  for (const auto& [name, tpath] : t) {
    auto it = e.find(name);
    if (it == e.end()) continue;
    const std::string ttext = Read(tpath), etext = Read(it->second);
    if (name == "IS.TXT" || name == "LIB.TXT") {
      const auto tm = Messages(ttext), em = Messages(etext);
      for (const auto& [number, text] : tm) {
        auto other = em.find(number);
        if (other == em.end()) {
          problems.push_back(name + " " + std::to_string(number) + ": no English text");
          continue;
        }
        if (Placeholders(text) != Placeholders(other->second))
          problems.push_back(name + " " + std::to_string(number) + ": conversions differ");
      }
      for (const auto& [number, text] : em)
        if (!tm.count(number)) problems.push_back(name + " " + std::to_string(number) + ": no Thai text");
      if (name == "IS.TXT")
        for (int number : run_log)
          for (const auto& [folder, messages] : {std::pair{"Thai", &tm}, std::pair{"English", &em}})
            if (!messages->count(number + 1000))
              problems.push_back(name + " " + std::to_string(number) + ": no " + folder + " run-log text at " +
                                 std::to_string(number + 1000));
    } else if (name == "XFERCMD.G") {
      std::vector<std::string> ts = TransferCommandShape(ttext, true), es = TransferCommandShape(etext, false);
      // Where the Thai record shows a text, the English one shows its own.
      for (size_t i = 0; i < ts.size() && i < es.size(); ++i) {
        std::istringstream tf(ts[i]), ef(es[i]);
        std::string a, b, merged;
        bool first = true;
        while (std::getline(tf, a, ';')) {
          if (!std::getline(ef, b, ';')) b = "(none)";
          merged += (first ? "" : ";") + (a == "text" ? a : b);
          first = false;
        }
        if (std::getline(ef, b, ';')) merged += ";(more)";
        es[i] = merged;
      }
      if (ts != es) problems.push_back(name + ": records differ");
    } else if (EndsWith(name, ".SCN") || EndsWith(name, ".G")) {
      // An English line may name a second description where the Thai one
      // names the first.
      if (std::string where; !SameLines(ScreenShape(ttext), ScreenShape(etext), &where))
        problems.push_back(name + ": differs at " + where);
      // The help page the screen names is in its folder.
      for (const auto& [folder, files, text] :
           {std::tuple{"THAI", &t, &ttext}, std::tuple{"ENG", &e, &etext}})
        for (const std::string& line : Lines(*text))
          if (Upper(Trim(line)).rfind("HELPFILE=", 0) == 0) {
            const std::string page = Upper(Trim(Trim(line).substr(9)));
            if (!page.empty() && !files->count(page))
              problems.push_back(std::string(folder) + "/" + name + ": no help page " + page);
          }
    } else if (name == "RIVOZUVE.LU") {
      const auto tl = LookupShape(ttext), el = LookupShape(etext);
      for (const auto& [section, lines] : tl) {
        auto other = el.find(section);
        std::string where;
        if (other == el.end())
          problems.push_back(name + " " + section + ": no English lookup");
        else if (!SameLines(lines, other->second, &where))
          problems.push_back(name + " " + section + ": differs at " + where);
      }
      for (const auto& [section, lines] : el)
        if (!tl.count(section)) problems.push_back(name + " " + section + ": no Thai lookup");
    } else if (IsTemplate(name)) {
      if (std::string where; !SameLines(TemplateShape(ttext), TemplateShape(etext), &where))
        problems.push_back(name + ": differs at " + where);
    } else if (EndsWith(name, ".TBL") || name == "TEST.DOC") {
      if (ttext != etext) problems.push_back(name + ": not the same bytes");
    }
  }
  return problems;
}

std::set<std::string> OneLanguageFiles(const fs::path& list) {
  std::set<std::string> names;
  for (const std::string& line : Lines(Read(list)))
    if (!Trim(line).empty() && Trim(line)[0] != '#') names.insert(Upper(Trim(line)));
  return names;
}

const fs::path kLang = fs::path(QV_SOURCE_DIR) / "resources" / "lang";

// The program's sources (not the tests), read once: file name and text.
const std::vector<std::pair<std::string, std::string>>& ProgramSources() {
  static const auto sources = [] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* folder : {"base", "data", "shell", "forms", "grid", "report", "ledger", "stock", "receivables",
                               "payables", "reports", "setup", "maintenance", "tools", "app"}) {
      const fs::path root = fs::path(QV_SOURCE_DIR) / folder;
      if (!fs::exists(root)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".cpp" || ext == ".h") out.emplace_back(entry.path().filename().string(), Read(entry.path()));
      }
    }
    return out;
  }();
  return sources;
}

// The numbers 2000-2999 the program's sources give its run log: the kLog
// constants and the numbers written straight into a run-log call.
std::set<int> RunLogNumbers() {
  static const std::regex constant(R"(constexpr int kLog\w* = (2\d{3});)"), call(R"(RunLog\((2\d{3})\b)");
  std::set<int> numbers;
  for (const auto& [name, text] : ProgramSources())
    for (const std::regex* re : {&constant, &call})
      for (std::sregex_iterator m(text.begin(), text.end(), *re), end; m != end; ++m)
        numbers.insert(std::stoi((*m)[1]));
  return numbers;
}

TEST(LanguageFolders, TheShippedFoldersCorrespond) {
  const std::set<int> runLog = RunLogNumbers();
  EXPECT_GE(runLog.size(), 10u) << "the run-log numbers were not found in the sources";
  const auto problems = CheckLanguageFolders(kLang / "THAI", kLang / "ENG", OneLanguageFiles(kLang / "one-language.txt"), runLog);
  for (const std::string& p : problems) ADD_FAILURE() << p;
}

// Every message number the sources name as a constant (kMsg..., kLog...)
// has its text in IS.TXT or LIB.TXT of both folders: a box without its
// text shows only its number.
TEST(LanguageFolders, EveryMessageTheCodeNamesHasItsText) {
  // Constants of that form that are not message texts.
  const std::set<std::string> notTexts = {"kMsgActivateFirstGrid"};  // a form's posted message
  static const std::regex constant(R"(constexpr int (k(?:Msg|Log)\w*) = (\d+);)");
  // The numbers with a text in both folders (IS.TXT or LIB.TXT).
  std::map<int, int> folders;
  for (const char* folder : {"THAI", "ENG"}) {
    std::set<int> here;
    for (const char* file : {"IS.TXT", "LIB.TXT"})
      for (const auto& [number, text] : Messages(Read(kLang / folder / file))) here.insert(number);
    for (int n : here) ++folders[n];
  }
  std::set<int> both;
  for (const auto& [n, count] : folders)
    if (count == 2) both.insert(n);
  int found = 0;
  for (const auto& [name, text] : ProgramSources())
    for (std::sregex_iterator m(text.begin(), text.end(), constant), end; m != end; ++m) {
      ++found;
      const int number = std::stoi((*m)[2]);
      if (!notTexts.count((*m)[1]) && !both.count(number))
        ADD_FAILURE() << name << ": " << (*m)[1] << " = " << number << " has no text in both folders";
    }
  EXPECT_GT(found, 100) << "the message constants were not found in the sources";
}

// An item table's body and footer lines print only with the level and
// relation their header names: a line without them never prints.
TEST(LanguageFolders, ItemBandsCarryTheirHeadersLevel) {
  for (const char* folder : {"THAI", "ENG"})
    for (const auto& [name, path] : Files(kLang / folder)) {
      if (!IsTemplate(name)) continue;
      bool inItems = false;
      int number = 0;
      for (const std::string& line : Lines(Read(path))) {
        ++number;
        const std::string band = line.substr(0, 2);
        if (band == "Ih")
          inItems = line.find(';') != std::string::npos;
        else if ((band == "Ib" || band == "If") && inItems && line.find(';') == std::string::npos)
          ADD_FAILURE() << folder << "/" << name << " line " << number << ": no level";
        else if (!band.empty() && band != "Ib" && band != "If" && std::isupper(static_cast<unsigned char>(band[0])) &&
                 line.size() > 2 && (line[2] == ':' || line[2] == '*'))
          inItems = false;
      }
    }
}

// A field prints from its marker over as many columns as its width (a
// number no wider than its picture); whatever is printed after it on the
// same line, a text or the next field, overwrites its tail. One line per
// field that is wider than the room before what follows it. Fields with no
// value (markers that only assign) print nothing and are passed over;
// centred, right-aligned and tabbed lines are laid out elsewhere.
std::vector<std::string> OverlappingFields(const std::string& name, const std::string& text) {
  struct Spec {
    int width = 0;
    bool prints = true;
  };
  std::map<std::string, Spec> specs;
  std::vector<std::pair<int, std::string>> frame;
  std::string section;
  int number = 0;
  static const std::regex field(R"re(^~(\w+)\s*:\s*(-?\d+)\s*"([^"]*)"\s*,\s*"([^"]*)")re");
  for (const std::string& line : Lines(text)) {
    ++number;
    const std::string t = Trim(line);
    if (!t.empty() && t[0] == '[') {
      section = Upper(t);
      continue;
    }
    std::smatch m;
    if (section == "[REPORT FRAME]")
      frame.emplace_back(number, line);
    else if (section == "[DATA SPEC]" && std::regex_search(t, m, field)) {
      Spec s;
      s.width = std::abs(std::stoi(m[2]));
      const std::string picture = Trim(m[3]);
      if (!picture.empty()) s.width = std::min<int>(s.width, static_cast<int>(picture.size()));
      s.prints = !m[4].str().empty();
      specs[Upper(m[1])] = s;
    }
  }
  auto marker = [&](const std::string& line, size_t at, std::string* found) {
    size_t end = at + 1;
    while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) ++end;
    *found = Upper(line.substr(at + 1, end - at - 1));
    return specs.count(*found) ? end : std::string::npos;
  };
  std::vector<std::string> problems;
  for (const auto& [at, raw] : frame) {
    if (raw.size() < 4 || (raw[2] != ':' && raw[2] != '*')) continue;
    // One column a character: a Thai letter in the source is several bytes.
    std::string line;
    for (char c : raw.substr(3, raw.find(';') == std::string::npos ? std::string::npos : raw.find(';') - 3))
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) line += static_cast<unsigned char>(c) & 0x80 ? '#' : c;
    if (line.find_first_of("^`\t") != std::string::npos) continue;
    for (size_t i = 0; i < line.size(); ++i) {
      std::string first;
      const size_t end = line[i] == '~' ? marker(line, i, &first) : std::string::npos;
      if (end == std::string::npos) continue;
      // What prints next on the line.
      size_t next = end;
      std::string what;
      while (next < line.size()) {
        std::string other;
        const size_t after = line[next] == '~' ? marker(line, next, &other) : std::string::npos;
        if (after != std::string::npos && !specs[other].prints) {
          next = after;
          continue;
        }
        if (line[next] != ' ') {
          what = after != std::string::npos ? "~" + other : line.substr(next, line.find(' ', next) - next);
          break;
        }
        ++next;
      }
      const int room = static_cast<int>(next - i);
      if (!what.empty() && specs[first].width > room)
        problems.push_back(name + " line " + std::to_string(at) + ": ~" + first + " (" +
                           std::to_string(specs[first].width) + ") runs into " + what + " after " +
                           std::to_string(room));
      i = end - 1;
    }
  }
  return problems;
}

// Every field of a shipped template has room to print before what follows
// it, apart from the places below that cannot print that wide.
TEST(LanguageFolders, NoTemplateFieldRunsIntoTheNext) {
  // "FILE ~FIELD" -> why it cannot reach what follows.
  const std::map<std::string, std::string> cannotOverflow = {
      {"APAGEDET.RWT ~GCODE", "init_sup() after it only sets the supplier's figures and prints nothing"},
      {"APBALAGD.RWT ~GCODE", "init_sup() after it only sets the supplier's figures and prints nothing"},
      {"STSETQ.RWT ~J", "testend() after it only moves to the next component and prints nothing"},
      {"GLCHART.RWT ~GRP", "acgroup() gives at most five letters in English (the Thai line has room for ten)"},
      // The three-across item labels: a row's codes are joined with 16 blanks
      // between them, and the prices print over those blanks.
      {"STMASSTI.RLX ~R1", "the row holds blanks where the prices print"},
      {"STMASSTI.RLX ~S1", "the row holds blanks where the prices print"},
      {"STMASSTI.RLX ~T1", "the row holds blanks where the prices print"},
  };
  std::set<std::string> used;
  for (const char* folder : {"THAI", "ENG"})
    for (const auto& [name, path] : Files(kLang / folder)) {
      if (!IsTemplate(name)) continue;
      for (const std::string& p : OverlappingFields(std::string(folder) + "/" + name, Read(path))) {
        const size_t tilde = p.find('~');
        const std::string key = name + " " + p.substr(tilde, p.find(' ', tilde) - tilde);
        if (cannotOverflow.count(key))
          used.insert(key);
        else
          ADD_FAILURE() << p;
      }
    }
  for (const auto& [key, why] : cannotOverflow)
    EXPECT_TRUE(used.count(key)) << key << " no longer overlaps: drop it from the list";
}

// The overlap check on small templates: each case names what it must find.
TEST(LanguageFolders, AnOverlappingFieldIsFound) {
  const char* spec =
      "[data spec]\n"
      "~C: 10 \"\",\"CODE\",\"\"\n"
      "~N: 30 \"\",\"NAME\",\"\"\n"
      "~A: 20 \"99,999.99-\",\"AMT\",\"\"\n"
      "~M: 0 \"\",\"\",\"T1=0\"\n";
  const struct {
    const char* frame;
    std::vector<std::string> found;
  } cases[] = {
      {"Gh:Code ~C ~N;1 CODE\n", {"R.RWT line 2: ~C (10) runs into ~N after 3"}},
      {"He:From ~C to ~N\n", {"R.RWT line 2: ~C (10) runs into to after 3"}},
      {"He:\xE0\xB8\x88\xE0\xB8\xB2\xE0\xB8\x81 ~C \xE0\xB8\x96\xE0\xB8\xB6\xE0\xB8\x87 ~N\n",
       {"R.RWT line 2: ~C (10) runs into ### after 3"}},  // a Thai letter is one column
      {"Bo:~C          ~N\n", {}},                     // room to spare
      {"Bo:~C        ~N\n", {}},                       // exactly wide enough
      {"Bo:~A        ~N\n", {}},                       // the picture prints 10, not 20
      {"Bo:~A       ~N\n", {"R.RWT line 2: ~A (10) runs into ~N after 9"}},
      {"Bo:~C~M      ~N\n", {}},                       // a marker prints nothing
      {"Bo:~C\nBo:~N\n", {}},                          // another line
      {"He:^~C ~N^\n", {}},                            // centred elsewhere
      {"Bo:~C ~X ~N\n", {"R.RWT line 2: ~C (10) runs into ~X after 3"}},  // not a field: printed as it stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(OverlappingFields("R.RWT", std::string("[report frame]\n") + c.frame + "[end frame]\n" + spec), c.found);
  }
}

// The width of every character field of every table, by table and field
// name, as the table schema gives it.
using FieldWidths = std::map<std::string, std::map<std::string, int>>;
FieldWidths CharacterFieldWidths() {
  FieldWidths out;
  static const std::regex table(R"(^table\s+(\w+))");
  static const std::regex field(R"(^\s+\d+\s+(\w+)\s+C\s+(\d+))");
  for (const auto& entry : fs::directory_iterator(fs::path(QV_SOURCE_DIR) / "resources" / "schema")) {
    if (entry.path().extension() != ".schema") continue;
    std::string current;
    for (const std::string& line : Lines(Read(entry.path()))) {
      std::smatch m;
      if (std::regex_search(line, m, table))
        current = m[1];
      else if (!current.empty() && std::regex_search(line, m, field))
        out[current][m[1]] = std::stoi(m[2]);
    }
  }
  return out;
}

// A document form prints a character field of its tables whole: its width
// (twice the width when it wraps onto the line below) holds the widest
// value the field can hold, whatever a picture of its own lets through.
// Fields the frame does not print, and values computed by callbacks or
// report variables, are passed over. One line per field too narrow.
std::vector<std::string> NarrowFields(const std::string& name, const std::string& text, const FieldWidths& widths) {
  std::string section, master, table;
  std::map<std::string, std::string> aliases;  // alias or file -> table
  std::set<std::string> printed;
  std::vector<std::pair<std::string, std::string>> specs;  // name, definition
  static const std::regex marker(R"(~(\w+))");
  for (const std::string& line : Lines(text)) {
    const std::string t = Trim(line);
    if (!t.empty() && t[0] == '[') {
      section = Upper(t);
      continue;
    }
    const size_t eq = t.find('=');
    if (section.find("FILE") != std::string::npos && eq != std::string::npos) {
      const std::string key = Upper(Trim(t.substr(0, eq))), value = Upper(Trim(t.substr(eq + 1)));
      if (key == "FILE") {
        table = value.substr(0, value.find('.'));
        aliases[table] = table;
        if (section == "[MASTER FILE]" && master.empty()) master = table;
      } else if (key == "ALIAS") {
        aliases[value[0] == '*' ? value.substr(1) : value] = table;
      }
    } else if (section == "[REPORT FRAME]" && line.size() > 3 && (line[2] == ':' || line[2] == '*')) {
      const std::string body = line.substr(3, line.find(';') == std::string::npos ? std::string::npos : line.find(';') - 3);
      for (std::sregex_iterator m(body.begin(), body.end(), marker), end; m != end; ++m) printed.insert(Upper((*m)[1]));
    } else if (section == "[DATA SPEC]" && !t.empty() && t[0] == '~') {
      specs.emplace_back(Upper(t.substr(1, t.find(':') - 1)), t);
    }
  }
  static const std::regex spec(R"re(^~(\w+)\s*:\s*(-?\d+)\s*"([^"]*)"\s*,\s*"([^"]*)")re");
  std::vector<std::string> problems;
  for (const auto& [field, line] : specs) {
    std::smatch m;
    if (!printed.count(field) || !std::regex_search(line, m, spec)) continue;
    const std::string value = Upper(Trim(m[4]));
    if (value.empty() || value.find('(') != std::string::npos) continue;
    const size_t arrow = value.find("->");
    const std::string owner = arrow == std::string::npos ? master : aliases.count(value.substr(0, arrow)) ? aliases[value.substr(0, arrow)] : value.substr(0, arrow);
    const std::string column = arrow == std::string::npos ? value : value.substr(arrow + 2);
    const auto t = widths.find(owner);
    if (t == widths.end() || !t->second.count(column)) continue;
    const int source = t->second.at(column);
    const int width = std::stoi(m[2]);
    int room = width < 0 ? -2 * width : width == 0 ? source : width;
    const std::string picture = m[3];
    if (!picture.empty() && picture.find_first_of("9zZ") == std::string::npos)
      room = std::min<int>(room, static_cast<int>(picture.size()));
    if (room < source)
      problems.push_back(name + " ~" + field + " (" + std::to_string(width) + ") prints " + owner + "->" + column + " (" +
                         std::to_string(source) + ")");
  }
  return problems;
}

bool IsDocumentForm(const std::string& name) { return IsTemplate(Upper(name)) && !EndsWith(Upper(name), ".RWT"); }

// Every document form of both languages prints its fields whole.
TEST(LanguageFolders, NoFormFieldIsNarrowerThanItsSource) {
  // "FILE ~FIELD" -> why its width stands.
  // Layouts without room for a second line or a wider column yet; each
  // named here so that widening it shows.
  const std::map<std::string, std::string> fixedWidth = {
      {"ARMASSTI.RLX ~M", "three labels across: each label's column is 29 wide and its lines fixed"},
      {"OESLMSTI.RLX ~M", "three labels across: each label's column is 29 wide and its lines fixed"},
      {"ISLOG.RL ~X", "the activity log's message column; the whole text is in the log window"},
      {"ISLOG.RL1 ~X", "the activity log's message column; the whole text is in the log window"},
      {"ISLOG.RN ~X", "the activity log's message column; the whole text is in the log window"},
      {"ISLOG.RN1 ~X", "the activity log's message column; the whole text is in the log window"},
      {"ISLOG.RN2 ~X", "the activity log's message column; the whole text is in the log window"},
      {"ISTAX2.RL ~Q", "the transfer form's income-type column is the Revenue's own, 17 wide"},
      {"ISTXS02.RL ~P", "the attachment's income-type column wraps once (40 of 50)"},
      {"STTRN4.RN ~N", "the narrow transfer slip's item column wraps once (40 of 60)"},
      {"STTRN5.RN ~N", "the narrow transfer slip's item column wraps once (40 of 60)"},
      {"STTRN6.RN ~N", "the narrow transfer slip's item column wraps once (40 of 60)"},
      {"STTRN6.RNX ~N", "the narrow transfer slip's item column wraps once (40 of 60)"},
      {"STTRN8.RN ~N", "the narrow transfer slip's item column wraps once (40 of 60)"},
      {"STTRN8.RNX ~N", "the narrow transfer slip's item column wraps once (40 of 60)"},
  };
  const FieldWidths widths = CharacterFieldWidths();
  ASSERT_TRUE(widths.count("STCRD") && widths.at("STCRD").count("STKDES")) << "the schema was not read";
  std::set<std::string> used;
  int forms = 0;
  for (const char* folder : {"THAI", "ENG"})
    for (const auto& [name, path] : Files(kLang / folder)) {
      if (!IsDocumentForm(name)) continue;
      ++forms;
      for (const std::string& p : NarrowFields(std::string(folder) + "/" + name, Read(path), widths)) {
        const std::string key = name + " " + p.substr(p.find('~'), p.find(' ', p.find('~')) - p.find('~'));
        if (fixedWidth.count(key))
          used.insert(key);
        else
          ADD_FAILURE() << p;
      }
    }
  EXPECT_GT(forms, 300);
  for (const auto& [key, why] : fixedWidth) EXPECT_TRUE(used.count(key)) << key << " is wide enough now: drop it";
}

// The width check on small forms: each case names what it must find.
TEST(LanguageFolders, ANarrowFormFieldIsFound) {
  const FieldWidths widths = {{"ARTRN", {{"DOCNUM", 12}, {"YOUREF", 20}}}, {"ARMAS", {{"CUSNAM", 60}}}};
  const struct {
    const char* files;
    const char* spec;
    std::vector<std::string> found;
  } cases[] = {
      {"[master file]\nFile=ARTRN\n", "~A: 12 \"\",\"DOCNUM\",\"\"\n", {}},
      {"[master file]\nFile=ARTRN\n", "~A: 10 \"\",\"DOCNUM\",\"\"\n", {"F.RL ~A (10) prints ARTRN->DOCNUM (12)"}},
      {"[master file]\nFile=ARTRN\n", "~A: 0 \"\",\"DOCNUM\",\"\"\n", {}},                 // the field's own width
      {"[master file]\nFile=ARTRN\n", "~A: 12 \"XXXXXX\",\"DOCNUM\",\"\"\n",                // the picture cuts it
       {"F.RL ~A (12) prints ARTRN->DOCNUM (12)"}},
      {"[master file]\nFile=ARTRN\n[relate file]\nFile=ARMAS\n", "~A: -30 \"\",\"ARMAS->CUSNAM\",\"\"\n", {}},
      {"[master file]\nFile=ARTRN\n[relate file]\nFile=ARMAS\nAlias=C\n", "~A: -29 \"\",\"C->CUSNAM\",\"\"\n",
       {"F.RL ~A (-29) prints ARMAS->CUSNAM (60)"}},
      {"[master file]\nFile=ARTRN\n", "~A: 5 \"\",\"p_orgtxt(ORGNUM)\",\"\"\n", {}},     // a callback's value
      {"[master file]\nFile=ARTRN\n", "~B: 5 \"\",\"YOUREF\",\"\"\n", {}},               // not printed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    const std::string form = std::string(c.files) + "[report frame]\nBo:~A ~C\n[end frame]\n[data spec]\n" + c.spec;
    EXPECT_EQ(NarrowFields("F.RL", form, widths), c.found);
  }
}

// Each broken rule is found, and only where it is broken.
TEST(LanguageFolders, EachBrokenRuleIsFound) {
  struct File {
    const char* name;
    const char* thai;
    const char* english;  // null: no twin
  };
  const char* screen =
      "* Title\n[General]\nHelpFile=x.htm\nFile=T\n[Field]\nA,,,1,10,,v_a,,!!!,Label\nB,2,0,One,1,Two\n";
  struct Case {
    const char* rule;
    std::vector<File> files;
    std::vector<std::string> found;
    std::set<int> run_log = {};
  } cases[] = {
      {"twins kept, texts differ",
       {{"IS.TXT", "10\tมี %s\n", "10\tHas %s\n"},
        {"A.SCN", "* ชื่อ\n[General]\nHelpFile=x.htm\n[Field]\nA,,,1,10,,v_a,,!!!,ป้าย\nB,2,0,หนึ่ง,1,สอง\n",
         "* Name\n[General]\nHelpFile=x.htm\n[Field]\nA,,,1,10,,v_a,,!!!,Label\nB,2,0,One,1,Two\n"},
        {"X.HTM", "th", "en"},
        {"C.TBL", "\x01\x02", "\x01\x02"}},
       {}},
      {"a missing twin", {{"IS.TXT", "1\ta\n", "1\ta\n"}, {"B.RWT", "x", nullptr}}, {"B.RWT: no English twin"}},
      {"a missing message",
       {{"IS.TXT", "1\ta\n2\tb\n", "1\ta\n"}},
       {"IS.TXT 2: no English text"}},
      {"conversions out of order",
       {{"LIB.TXT", "5\t%s มี %d\n", "5\thas %d of %s\n"}},
       {"LIB.TXT 5: conversions differ"}},
      {"a text over several lines keeps its conversions",
       {{"IS.TXT", "7\t!บรรทัด %s\nต่อ %d!\n", "7\t!line %s\nmore %d!\n"}},
       {}},
      {"a field's callback changed",
       {{"A.SCN", screen, "* Title\n[General]\nHelpFile=x.htm\nFile=T\n[Field]\nA,,,1,10,,v_b,,!!!,Label\nB,2,0,One,1,Two\n"},
        {"X.HTM", "th", "en"}},
       {"A.SCN: differs at \"field,A,,,1,10,,v_a,,!!! |10\" / \"field,A,,,1,10,,v_b,,!!! |10\""}},
      {"a comma left unquoted in a label",
       {{"A.SCN", screen, "* Title\n[General]\nHelpFile=x.htm\nFile=T\n[Field]\nA,,,1,10,,v_a,,!!!,Label, more\nB,2,0,One,1,Two\n"},
        {"X.HTM", "th", "en"}},
       {"A.SCN: differs at \"field,A,,,1,10,,v_a,,!!! |10\" / \"field,A,,,1,10,,v_a,,!!! |11\""}},
      {"a choice's value changed",
       {{"A.G", screen, "* Title\n[General]\nHelpFile=x.htm\nFile=T\n[Field]\nA,,,1,10,,v_a,,!!!,Label\nB,2,0,One,2,Two\n"},
        {"X.HTM", "th", "en"}},
       {"A.G: differs at \"choices B,2,0,1\" / \"choices B,2,0,2\""}},
      {"a second description stands in for the first",
       {{"A.SCN", "[Field]\nGLACC->ACCNAM,,,0,30\n", "[Field]\nGLACC->ACCNAM2,,,0,30\n"}},
       {}},
      {"a help page missing",
       {{"A.SCN", screen, screen}},
       {"THAI/A.SCN: no help page X.HTM", "ENG/A.SCN: no help page X.HTM"}},
      {"a code table changed", {{"C.TBL", "\x01\x02", "\x01\x03"}}, {"C.TBL: not the same bytes"}},
      {"templates and lookups whose texts differ",
       {{"R.RWT", "[report frame]\nHe:รายงาน ~D\nBo:~A ~W\n[data spec]\n~A: 10 \"\",\"IIF(X,'มี','')\",\"\"\n~W: 40 \"\",\"t_baht(AMT)\",\"\"\n",
         "[report frame]\nHe:Report ~D\nBo:~A ~W\n[data spec]\n~A: 10 \"\",\"IIF(X,'Yes','')\",\"\"\n~W: 40 \"\",\"e_baht(AMT)\",\"\"\n"},
        {"RIVOZUVE.LU", "[L]\nControl=T,10\nTitle=รายการ\nField\nรหัส,CODE,0\nชื่อ,STKDES,30\n",
         "[L]\nControl=T,10\nTitle=List\nField\nCode,CODE,0\nName,STKDES2,30\n"}},
       {}},
      {"a template's band lost a field",
       {{"R.RL", "[report frame]\nBo:~A ~B\n", "[report frame]\nBo:~A\n"}},
       {"R.RL: differs at \"Bo ~A ~B\" / \"Bo ~A\""}},
      {"a lookup's column and a lookup missing",
       {{"RIVOZUVE.LU", "[L]\nField\nรหัส,CODE,0\n[M]\nField\n", "[L]\nField\nCode,CODE,10\n"}},
       {"RIVOZUVE.LU [L]: differs at \"column,CODE,0\" / \"column,CODE,10\"", "RIVOZUVE.LU [M]: no English lookup"}},
      {"a run-log message without its log wording",
       {{"IS.TXT", "2013\tวันที่ผิด\n3013\tวันที่ผิด %s\n2014\tก\n", "2013\tBad date\n3013\tBad date %s\n2014\ta\n"}},
       {"IS.TXT 2014: no Thai run-log text at 3014", "IS.TXT 2014: no English run-log text at 3014"},
       {2013, 2014}},
      {"a transfer record's table changed",
       {{"XFERCMD.G", "[DOC_SELECT]\n  APAE มัดจำ ; APTRN ; RECTYP='0'\n",
         "[DOC_SELECT]\n  APAE Deposit ; APTRNX ; RECTYP='0'\n"}},
       {"XFERCMD.G: records differ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    qvtest::TempDir dir;
    const fs::path thai = fs::path(dir.path()) / "THAI", english = fs::path(dir.path()) / "ENG";
    fs::create_directories(thai);
    fs::create_directories(english);
    for (const File& f : c.files) {
      std::ofstream(thai / f.name, std::ios::binary) << f.thai;
      if (f.english != nullptr) std::ofstream(english / f.name, std::ios::binary) << f.english;
    }
    EXPECT_EQ(CheckLanguageFolders(thai, english, {}, c.run_log), c.found);
  }
}

}  // namespace
