/*
 * Reads table and field names through a database engine, and finds in template text which table an
 * alias stands for. A table the engine already has open is used and left open, while one opened
 * here is closed before returning. Failed opens are kept quiet and the engine's error code is
 * cleared, so a missing file shows up just as an empty result.
 */
#include "report/rwtpicker.h"

#include <algorithm>
#include <cctype>

#include "engine/file4.h"

namespace {

// Strips blanks and control characters from both ends; null gives an empty text. The unsigned
// casts matter for Thai letters, whose bytes would be negative as signed char and be stripped too.
std::string trimmed(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  return s.substr(b);
}

// "STOCK.DBF" gives "STOCK". Without a dot, find returns npos and the whole name is kept.
std::string tableOf(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

// DBINF of the engine when open, else from the program folder; *opened
// says whether it is to be closed again.
DATA4* openDictionary(CODE4* cb, const std::string& programFolder, bool* opened) {
  *opened = false;
  if (DATA4* d = code4data(cb, "DBINF")) return d;
  const int saved = cb->errOpen;
  // The engine is shared with the caller, so its setting is changed just for this open and then
  // restored.
  cb->errOpen = 0;
  DATA4* d = d4open(cb, (programFolder + "/DBINF").c_str());
  cb->errOpen = saved;
  // A failed open leaves its code in the engine, where later calls would meet it.
  error4set(cb, 0);
  *opened = d != nullptr;
  return d;
}

// Passes the first and third field of each record to visit until it returns false. Leaving by
// break still reaches the close below. A table with too few fields supplies empty texts.
template <class Visit>
void eachDictionaryRecord(CODE4* cb, const std::string& programFolder, Visit visit) {
  bool opened = false;
  DATA4* d = openDictionary(cb, programFolder, &opened);
  if (!d) return;
  const int fields = d4numFields(d);
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    const std::string name = fields >= 1 ? trimmed(f4str(d4fieldJ(d, 1))) : "";
    const std::string third = fields >= 3 ? trimmed(f4str(d4fieldJ(d, 3))) : "";
    if (!visit(name, third)) break;
  }
  if (opened) d4close(d);
}

}  // namespace

std::vector<std::string> DictionaryEntries(CODE4* cb, const std::string& programFolder) {
  std::vector<std::string> entries;
  eachDictionaryRecord(cb, programFolder, [&](const std::string& name, const std::string& third) {
    // The blank is added even when the third field is empty. The field dialog cuts the entry at
    // its first dot or blank to get the table name back.
    entries.push_back(name + " " + third);
    return true;
  });
  return entries;
}

bool DictionaryHasTable(CODE4* cb, const std::string& programFolder, const std::string& table) {
  bool found = false;
  eachDictionaryRecord(cb, programFolder, [&](const std::string& name, const std::string&) {
    found = xb::equalsNoCase(tableOf(name), table);
    // Stopping at the first match is required, since the next record would overwrite found.
    return !found;
  });
  return found;
}

std::vector<std::string> TableFieldNames(CODE4* cb, const std::string& dataFolder, const std::string& table) {
  std::vector<std::string> names;
  if (table.empty()) return names;
  DATA4* d = code4data(cb, table.c_str());
  bool opened = false;
  if (!d) {
    const int saved = cb->errOpen;
    const int savedAuto = cb->autoOpen;
    cb->errOpen = 0;
    cb->autoOpen = 0;  // the field names are all that is needed
    d = d4open(cb, (dataFolder + "/" + table).c_str());
    cb->errOpen = saved;
    cb->autoOpen = savedAuto;
    error4set(cb, 0);
    opened = d != nullptr;
  }
  if (!d) return names;
  // Field numbers start at 1 in this engine.
  for (int j = 1; j <= d4numFields(d); ++j) names.push_back(f4name(d4fieldJ(d, j)));
  if (opened) d4close(d);
  return names;
}

// With "File=STOCK.DBF", "Alias=A", "File=CUST.DBF", "Alias=B" on successive lines, alias 'a'
// gives STOCK. When a letter occurs again before the position, the later line wins. A negative
// position searches nothing.
std::string TableOfAlias(const std::string& text, int beforePos, char alias) {
  std::string file;
  std::string found;
  size_t o = 0;
  const size_t limit = std::min(text.size(), static_cast<size_t>(std::max(0, beforePos)));
  // Matches a key at the start of a line, after blanks and in any case, and takes the trimmed text
  // after the "=". The key must be passed in lower case, because just the line's letters are
  // lowered.
  auto keyValue = [](const std::string& line, const char* key, std::string* value) {
    size_t b = 0;
    while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
    const size_t n = std::char_traits<char>::length(key);
    if (line.size() - b < n) return false;
    for (size_t k = 0; k < n; ++k)
      if (std::tolower(static_cast<unsigned char>(line[b + k])) != key[k]) return false;
    size_t eq = line.find('=', b + n);
    if (eq == std::string::npos) return false;
    *value = trimmed(line.substr(eq + 1).c_str());
    return true;
  };
  // A line that starts before the limit is read to its end, even if the limit falls inside it.
  while (o < limit) {
    size_t end = text.find('\n', o);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(o, end - o);
    std::string value;
    if (keyValue(line, "file", &value)) {
      file = value;
    } else if (keyValue(line, "alias", &value)) {
      if (!value.empty() && std::tolower(static_cast<unsigned char>(value[0])) == std::tolower(static_cast<unsigned char>(alias)))
        found = tableOf(file);
    }
    o = end + 1;
  }
  return found;
}
