/*
 * Turns the text of a report template into an RwtTemplate: option values, table entries, range,
 * band lines and field specs. ParseTemplate drives it: it resets the template, walks the text
 * section by section, handles options, tables and range on the spot, and sets frame and field
 * lines aside to be parsed once the walk is over. A last pass indexes the lines by band and links
 * their expressions to table entries. Problems are collected in tpl.errors and parsing goes on, so
 * a caller has to ask HasFatalError afterwards. The remaining functions answer lookups on the
 * parsed template or interpret single values, pictures and expressions.
 */
#include "report/rwtemplate.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Indexed by option number, so the rows must stay in the order of the kOpt constants. After name
// and type come the value for RwtDefaultOptions and the value ParseTemplate resets to; kRwtNoReset
// there means the value of an earlier parse is kept.
const RwtOptionSpec kOptions[kOptCount] = {
    {"Debug", 'I', 0, 0},
    {"Top", 'I', 3, 0},
    {"Left", 'I', 0, 0},
    {"Right", 'I', 240, kRwtNoReset},
    {"Lines", 'I', 50, kRwtNoReset},
    {"Output", 'I', 0, kRwtNoReset},
    {"File Name", 'C', 0, kRwtNoReset},
    {"After Finish Show", 'I', 0, 0},
    {"Print Control", 'C', 0, kRwtNoReset},
    {"Date Format", 'C', 0, kRwtNoReset},
    {"Report Type", 'I', 1, 1},
    {"Fix Foot Line", 'I', 0, 0},
    {"Select Scope", 'I', 0, 0},
    {"Select Page", 'I', 0, 0},
    {"Tabs", 'I', 4, 4},
    {"Condition", 'C', 0, 0},
    {"Subgroup", 'I', 0, 0},
    {"Select Paper", 'C', 0, kRwtNoReset},
    {"8_Inch", 'C', 0, kRwtNoReset},
    {"15_Inch", 'C', 0, kRwtNoReset},
    {"Attribute", 'I', 1, 1},
    {"Copy", 'I', 0, 0},
    {"Fix Summary Line", 'I', 0, 0},
    {"Feed After Print", 'I', 1, 1},
    {"Sort", 'C', 0, 0},
    {"Query", 'C', 0, 0},
    {"Iteration", 'I', 0, 0},
    {"Form", 'I', 0, 0},
    {"Landscape", 'I', 0, kRwtNoReset},
    {"Sample", 'I', 0, kRwtResetSample},
    {"Body Item", 'C', 0, kRwtNoReset},
    {"Prompt", 'C', 0, kRwtNoReset},
    {"Printer", 'C', 0, kRwtNoReset},
    {"Port", 'C', 0, kRwtNoReset},
    {"Feed Level", 'C', 0, kRwtNoReset},
    {"Print Mode", 'I', 0, -1},
};

// The position is the key number used as index into RwtTableSpec::keys. Lines are matched by
// prefix and the first hit wins, so a new key must not begin with an earlier one.
const char* const kFileKeys[kKeyCount] = {
    "Alias", "File", "Index", "Path", "System", "Key", "Filter", "Master-Related Field",
    "Master File", "Tag", "Descending", "Relate Type", "Relate Error", "Unique", "Clone From"};

// In step with enum Section below: ParseTemplate stores the index found here as the section.
const char* const kSections[] = {"print options", "master file", "relate file", "item file",
                                 "range of report", "report frame", "end frame", "data spec"};
// Master, relate and item must stay neighbours, as ParseTemplate tests them as one range.
enum Section { kSecNone = -1, kSecOptions, kSecMaster, kSecRelate, kSecItem, kSecRange, kSecFrame,
               kSecEndFrame, kSecDataSpec };

// The position is the band number. "H1" is missing because BandOfCode treats it as a variant of
// "He".
const char* const kBandCodes[kBandCount] = {"Ti", "He", "Gh", "Bo", "Ih", "Ib", "If", "Gf", "Fo", "Su", "Bt"};

// The casts matter: tolower is undefined for negative values, which bytes above 127 can be where
// char is signed.
bool startsNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && startsNoCase(a, b); }

// Takes blanks and control bytes off both ends. The result points into the caller's text and holds
// no copy, so that text must outlive it.
std::string_view trimControl(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// The leading letters and digits of a value.
std::string_view leadingWord(std::string_view s) {
  // Letting the word end at the first other character makes a value such as "File, x" compare as
  // "File".
  size_t n = 0;
  while (n < s.size() && std::isalnum(static_cast<unsigned char>(s[n]))) ++n;
  return s.substr(0, n);
}

// A word compared over its own length with the start of a name.
bool wordMatches(std::string_view word, std::string_view name) {
  // Abbreviations match: "P" or "print" fits "Printer", while the longer "Printers" does not.
  return !word.empty() && word.size() <= name.size() && startsNoCase(name, word);
}

// Reads an optional sign and up to nine digits, which keeps the result within a 32-bit int; later
// digits are dropped. "12ab" gives 12 and text without a leading digit gives 0. Blanks in front
// are not skipped, so callers trim first.
int leadingNumber(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long v = 0;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && digits < 9) {
    v = v * 10 + (s[i++] - '0');
    ++digits;
  }
  return static_cast<int>(negative ? -v : v);
}

// Keeps the first 60 bytes of the line for the message. Recording an error stops nothing; the
// fatal flag is what HasFatalError looks for.
void addError(RwtTemplate& tpl, int line, std::string_view text, bool fatal) {
  RwtParseError e;
  e.line = line;
  e.text = std::string(text.substr(0, 60));
  e.fatal = fatal;
  tpl.errors.push_back(std::move(e));
}

// "name = value": the index of the first name the line begins with, and the
// raw value after "="; -1 when none matches or there is no "=".
int matchKeyLine(std::string_view line, const char* const* names, int count, std::string_view* value) {
  // Whatever stands between the name and the first "=" is ignored, so "Top margin = 5" sets "Top".
  // On -1 *value is left untouched and must not be read.
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return -1;
  for (int i = 0; i < count; ++i) {
    if (startsNoCase(line, names[i])) {
      *value = line.substr(eq + 1);
      return i;
    }
  }
  return -1;
}

// Quotes go from both ends along with blanks; the no-break blank 0xA0 is taken off at the front
// but kept at the end.
std::string stripOptionValue(std::string_view v) {
  while (!v.empty()) {
    unsigned char c = static_cast<unsigned char>(v.front());
    if (c == ' ' || c == '\t' || c == '"' || c == 0xA0) v.remove_prefix(1);
    else break;
  }
  while (!v.empty()) {
    unsigned char c = static_cast<unsigned char>(v.back());
    if (c <= 32 || c == '"') v.remove_suffix(1);
    else break;
  }
  return std::string(v);
}

// Parameters of a frame line: blank-separated words, a quoted text as one.
std::vector<std::string> splitParams(std::string_view s) {
  // Quoted texts keep their quotes so that parseFrameLine can tell them from bare words: 1 "a b" c
  // gives three items, the second still in quotes. No item is ever empty.
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
    if (i >= s.size()) break;
    if (s[i] == '"') {
      size_t end = s.find('"', i + 1);
      // A quote left open runs to the end of the line; i then ends up past the size, which both
      // loop tests allow for.
      if (end == std::string_view::npos) end = s.size();
      out.emplace_back(s.substr(i, end - i + (end < s.size() ? 1 : 0)));
      i = end + 1;
      continue;
    }
    size_t start = i;
    while (i < s.size() && static_cast<unsigned char>(s[i]) > 32) ++i;
    out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

// The second case serves a text whose closing quote was missing, as splitParams lets it through.
std::string unquote(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  if (!s.empty() && s.front() == '"') return s.substr(1);
  return s;
}

// Frame parameters are split at blanks, so an expression writes its inner blanks as carets:
// "A->X^+^1" becomes "A->X + 1".
std::string caretsToBlanks(std::string s) {
  std::replace(s.begin(), s.end(), '^', ' ');
  return s;
}

// Walks back from the first "->" over letters, digits and underscores: "trim(A->CODE)" gives "A".
// Without an arrow the result is empty, which FindEntry answers with -1.
std::string aliasOf(const std::string& expr) {
  size_t arrow = expr.find("->");
  if (arrow == std::string::npos) return {};
  size_t start = arrow;
  while (start > 0 && (std::isalnum(static_cast<unsigned char>(expr[start - 1])) || expr[start - 1] == '_')) --start;
  return expr.substr(start, arrow - start);
}

// Expects the line with its leading blanks, since the columns count: a comment star in the first,
// the band code in the first two, a colon in the third.
void parseFrameLine(RwtTemplate& tpl, std::string_view line, int lineNumber) {
  if (!line.empty() && line.front() == '*') return;
  bool firstPageOnly = false;
  int band = -1;
  if (line.size() >= 3 && line[2] == ':') band = BandOfCode(line.substr(0, 2), &firstPageOnly);
  if (band < 0) {
    // Kept as a further line of the previous band, after the message.
    if (tpl.lines.empty()) {
      addError(tpl, lineNumber, line, true);
      return;
    }
    addError(tpl, lineNumber, line, false);
    // The copy carries over band, level and expressions of the previous line; just text, quoted
    // part, count flag and line number are its own. Text after a semicolon is dropped, not read as
    // parameters.
    RwtBandLine next = tpl.lines.back();
    next.text = std::string(line.substr(0, line.find(';')));
    next.quoted.clear();
    next.counted = true;
    next.lineNumber = lineNumber;
    tpl.lines.push_back(next);
    return;
  }
  RwtBandLine bl;
  bl.band = band;
  bl.lineNumber = lineNumber;
  std::string_view rest = line.substr(3);
  size_t semi = rest.find(';');
  bl.text = std::string(rest.substr(0, semi));
  // A second colon, as in "Bo::", takes the line out of bandCounted though it still counts in
  // bandCount. That colon stays as the first character of the text.
  bl.counted = !(line.size() >= 4 && line[3] == ':');
  std::vector<std::string> params;
  if (semi != std::string_view::npos) params = splitParams(rest.substr(semi + 1));
  // "H1" yields band He, which goes to the default case below, so nothing there overwrites this
  // level.
  if (firstPageOnly) bl.level = kLevelFirstPageOnly;
  switch (band) {
    case kBandGh:
    case kBandGf:
      // Parameters by position: level, expression, start, length. "Gh:Group;1 A->CODE 0 3" gives
      // level 1, expression "A->CODE", start 0 and length 3. Those left out keep the defaults of
      // RwtBandLine.
      if (!params.empty()) bl.level = leadingNumber(params[0]);
      if (params.size() > 1) bl.expr1 = caretsToBlanks(params[1]);
      if (params.size() > 2) bl.start = leadingNumber(params[2]);
      if (params.size() > 3) bl.length = leadingNumber(params[3]);
      // A group header with a level needs its expression; without one the line is reported and not
      // stored. A group footer may leave it out.
      if (band == kBandGh && bl.level > 0 && bl.expr1.empty()) {
        addError(tpl, lineNumber, line, true);
        return;
      }
      break;
    case kBandIh:
    case kBandIb:
    case kBandIf:
      // Item bands take a level and two expressions, and a header with a level must have both.
      if (!params.empty()) bl.level = leadingNumber(params[0]);
      if (params.size() > 1) bl.expr1 = caretsToBlanks(params[1]);
      if (params.size() > 2) bl.expr2 = caretsToBlanks(params[2]);
      if (band == kBandIh && bl.level > 0 && (bl.expr1.empty() || bl.expr2.empty())) {
        addError(tpl, lineNumber, line, true);
        return;
      }
      break;
    default:
      // In the other bands the first parameter counts when it is a quoted text; the rest are
      // ignored.
      if (!params.empty() && params[0].front() == '"') bl.quoted = unquote(params[0]);
      break;
  }
  if (bl.text.find("\\TP") != std::string::npos) tpl.usesTotalPages = true;
  tpl.lines.push_back(std::move(bl));
}

// One quoted item at *pos; false when a quote is missing.
bool readQuoted(std::string_view s, size_t* pos, std::string* out) {
  // Blanks, tabs and commas may separate the items. On failure neither *pos nor *out changes; on
  // success *pos stands behind the closing quote, ready for the next call. There is no escape, so
  // an item cannot contain a double quote.
  size_t i = *pos;
  while (i < s.size() && (s[i] == ' ' || s[i] == ',' || s[i] == '\t')) ++i;
  if (i >= s.size() || s[i] != '"') return false;
  size_t end = s.find('"', i + 1);
  if (end == std::string_view::npos) return false;
  *out = std::string(s.substr(i + 1, end - i - 1));
  *pos = end + 1;
  return true;
}

// Reads a line of the form ~name: 12 "picture" "value" "assignments", B, 1 where the last two
// items are optional.
void parseFieldLine(RwtTemplate& tpl, std::string_view line, int lineNumber, const RwtParseSettings& settings) {
  std::string_view s = trimControl(line);
  if (s.empty() || s.front() != '~') return;
  size_t colon = s.find(':');
  if (colon == std::string_view::npos) return;
  RwtFieldSpec f;
  f.name = std::string(trimControl(s.substr(1, colon - 1)));
  size_t i = colon + 1;
  while (i < s.size() && (s[i] == ' ' || s[i] == ':' || s[i] == '\t' || static_cast<unsigned char>(s[i]) == 0xA0)) ++i;
  // A sign belongs to the width and is kept, so "-12" gives -12; with no digits the width is 0.
  size_t numStart = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  f.width = leadingNumber(s.substr(numStart, i - numStart));
  if (f.width >= 128) f.width = 127;
  std::string picture;
  // The order of the calls is the order of the items, each moving i past its own. All three must
  // be there, empty or not, or the field is reported and dropped.
  if (!readQuoted(s, &i, &picture) || !readQuoted(s, &i, &f.value) || !readQuoted(s, &i, &f.assignments)) {
    addError(tpl, lineNumber, line, true);
    return;
  }
  f.picture = ExpandPictureMacro(picture, settings.qtyDecimals, settings.facDecimals, settings.priDecimals);
  // Optional column and suppress flag.
  std::string_view tail = s.substr(i);
  // Split at commas with empty items kept, so that positions hold: the tail ", B, 1" gives "",
  // "B", "1", hence column 1 and suppress on. With ", , 1" the column keeps its default.
  std::vector<std::string> items;
  std::string cur;
  for (char c : tail) {
    if (c == ',') {
      items.push_back(std::string(trimControl(cur)));
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last item has no comma after it and would be lost without this.
  items.push_back(std::string(trimControl(cur)));
  // items[0] is what stands between the last quote and the first comma.
  if (items.size() > 1 && !items[1].empty()) f.column = ParseSdfColumn(items[1]);
  if (items.size() > 2 && !items[2].empty()) f.suppress = leadingNumber(items[2]) != 0;
  tpl.fields.push_back(std::move(f));
}

}  // namespace

// No range check here or in RwtFileKeyName: the index must be a valid option or key number.
const RwtOptionSpec& RwtOptionInfo(int option) { return kOptions[option]; }

// Starting rows for a template. They matter beyond the first parse for options marked kRwtNoReset:
// "Right" stays 240 until some template sets it.
std::array<RwtOptionRow, kOptCount> RwtDefaultOptions(int sampleSetting) {
  std::array<RwtOptionRow, kOptCount> rows;
  for (int i = 0; i < kOptCount; ++i) {
    rows[i].name = kOptions[i].name;
    rows[i].type = kOptions[i].type;
    rows[i].value = kOptions[i].defaultValue;
  }
  rows[kOptSample].value = sampleSetting;
  return rows;
}

const char* RwtFileKeyName(int key) { return kFileKeys[key]; }

// A leading star is not part of the name. The fallback is the File value as written, extension
// included, unlike in FindEntry.
std::string RwtTableSpec::Name() const {
  const std::string& alias = keys[kKeyAlias];
  if (!alias.empty()) return alias[0] == '*' ? alias.substr(1) : alias;
  return keys[kKeyFile];
}

bool RwtTemplate::HasFatalError() const {
  return std::any_of(errors.begin(), errors.end(), [](const RwtParseError& e) { return e.fatal; });
}

int RwtTemplate::MasterEntry() const {
  for (size_t i = 0; i < tables.size(); ++i)
    if (tables[i].kind == kEntryMaster) return static_cast<int>(i);
  return -1;
}

// Two passes, so that an alias in any entry goes before a file name in an earlier one. Stars are
// ignored on both sides; with duplicates the first entry wins.
int RwtTemplate::FindEntry(std::string_view alias) const {
  if (!alias.empty() && alias.front() == '*') alias.remove_prefix(1);
  if (alias.empty()) return -1;
  for (size_t i = 0; i < tables.size(); ++i) {
    std::string a = tables[i].keys[kKeyAlias];
    if (!a.empty() && a[0] == '*') a.erase(0, 1);
    if (equalsNoCase(a, alias)) return static_cast<int>(i);
  }
  for (size_t i = 0; i < tables.size(); ++i) {
    std::string file = tables[i].keys[kKeyFile];
    // The file name is compared up to its first dot: "STOCK.DBF" is found as "stock".
    size_t dot = file.find('.');
    if (dot != std::string::npos) file.resize(dot);
    if (equalsNoCase(file, alias)) return static_cast<int>(i);
  }
  return -1;
}

// The pointer goes into tpl.fields and dies with the next ParseTemplate or any change of that
// vector. The first of several equal names is returned.
const RwtFieldSpec* RwtTemplate::FindField(std::string_view name) const {
  for (const RwtFieldSpec& f : fields)
    if (equalsNoCase(f.name, name)) return &f;
  return nullptr;
}

// firstPageOnly may be null; otherwise it is set on every path, so the caller need not clear it.
int BandOfCode(std::string_view code, bool* firstPageOnly) {
  if (firstPageOnly) *firstPageOnly = false;
  if (equalsNoCase(code, "H1")) {
    if (firstPageOnly) *firstPageOnly = true;
    return kBandHe;
  }
  for (int b = 0; b < kBandCount; ++b)
    if (equalsNoCase(code, kBandCodes[b])) return b;
  return -1;
}

// A number is taken as it stands, letters as a spreadsheet column counted from 0: "A" is 0, "Z"
// 25, "AA" 26. At most two letters are read. Empty text gives 0, and text starting with neither
// letter nor digit gives -1.
int ParseSdfColumn(std::string_view text) {
  text = trimControl(text);
  if (text.empty()) return 0;
  if (std::isdigit(static_cast<unsigned char>(text[0]))) return leadingNumber(text);
  int value = 0;
  size_t n = 0;
  for (; n < text.size() && n < 2 && std::isalpha(static_cast<unsigned char>(text[n])); ++n)
    value = value * 26 + (std::toupper(static_cast<unsigned char>(text[n])) - 'A' + 1);
  return value - 1;
}

// Expands QTY(n), FAC(n) and PRI(n), or QTYZ(n) and the like with Z as the digit, into a picture n
// wide. With two decimals QTY(10) becomes "999,999.99": ten less two decimals and the point leaves
// seven places for the whole part. Anything else comes back unchanged, blanks included.
std::string ExpandPictureMacro(const std::string& picture, int qtyDecimals, int facDecimals, int priDecimals) {
  std::string p = std::string(trimControl(picture));
  int decimals = -1;
  if (startsNoCase(p, "QTY")) decimals = qtyDecimals;
  else if (startsNoCase(p, "FAC")) decimals = facDecimals;
  else if (startsNoCase(p, "PRI")) decimals = priDecimals;
  if (decimals < 0) return picture;
  size_t open = p.find('(');
  // The parenthesis must follow the three letters directly or after a single Z.
  if (open == std::string::npos || open > 4) return picture;
  char digit = '9';
  if (open == 4) {
    if (p[3] != 'Z' && p[3] != 'z') return picture;
    digit = 'Z';
  }
  int width = leadingNumber(std::string_view(p).substr(open + 1));
  // A missing or zero width means 12, and 20 is the most.
  if (width == 0) width = 12;
  if (width > 20) width = 20;
  int whole = decimals > 0 ? width - decimals - 1 : width;
  if (whole < 0) whole = 0;
  std::string head;
  int digits = 0;
  // Built from right to left with a comma before each further group of three; commas use up places
  // of the whole part.
  while (static_cast<int>(head.size()) < whole) {
    if (digits > 0 && digits % 3 == 0) {
      head.insert(head.begin(), ',');
      if (static_cast<int>(head.size()) >= whole) break;
    }
    head.insert(head.begin(), digit);
    ++digits;
  }
  // A comma that landed in the first place becomes a digit: with four places ",999" turns into
  // "9999".
  if (!head.empty() && head[0] == ',') head[0] = digit;
  std::string out = head;
  if (decimals > 0) out += "." + std::string(static_cast<size_t>(decimals), digit);
  // Cuts the picture when the decimals alone exceed the width: QTY(2) with four decimals gives
  // ".9".
  if (static_cast<int>(out.size()) > width) out.resize(static_cast<size_t>(width));
  return out;
}

// False means the value was empty after stripping and the row is untouched; ParseTemplate reports
// that as fatal. Values that are not understood still return true.
bool ParseOptionValue(int option, std::string_view rawValue, RwtOptionRow& row) {
  std::string v = stripOptionValue(rawValue);
  if (v.empty()) return false;
  if (kOptions[option].type == 'C') {
    // Query may spread over several lines, which are joined with nothing between them. The row has
    // to be cleared before a new template, as ParseTemplate does; other texts are replaced.
    if (option == kOptQuery) row.text += v;
    else row.text = v;
    return true;
  }
  switch (option) {
    case kOptOutput: {
      std::string_view w = leadingWord(v);
      if (wordMatches(w, "Printer")) row.value = kOutputPrinter;
      else if (wordMatches(w, "File")) row.value = kOutputFile;
      else if (wordMatches(w, "Screen")) row.value = kOutputScreen;
      else row.value = kOutputAsk;
      return true;
    }
    case kOptReportType:
      row.value = wordMatches(leadingWord(v), "Financial") ? 0 : 1;
      return true;
    case kOptPrintMode: {
      // T or 0 gives 0, G or 1 gives 1, and "G,N" or 2 gives 2; the N must follow the comma
      // directly. Any other letter leaves the value set before.
      char c = v[0];
      if (c == 'T' || c == '0') {
        row.value = 0;
      } else if (c == 'G' || c == '1') {
        size_t comma = v.find(',');
        row.value = comma != std::string::npos && comma + 1 < v.size() && (v[comma + 1] == 'N' || v[comma + 1] == 'n') ? 2 : 1;
      } else if (c == '2') {
        row.value = 2;
      }
      return true;
    }
    default:
      break;
  }
  // "On" gives 1, while "Off" and any other word starting with O give 0.
  if (v[0] == 'O' || v[0] == 'o') {
    row.value = v.size() >= 2 && (v[1] == 'N' || v[1] == 'n') ? 1 : 0;
    return true;
  }
  row.value = leadingNumber(v);
  return true;
}

// Replaces one-letter aliases before "->" by their file names without extension: with alias A on
// STOCK.DBF, "A->CODE" becomes "STOCK->CODE". Text in single quotes is copied as it is, and
// "BA->CODE" stays because the letter is the end of a longer name.
std::string ResolveAliases(const RwtTemplate& tpl, std::string_view expression) {
  std::string out;
  out.reserve(expression.size());
  bool quoted = false;
  for (size_t i = 0; i < expression.size(); ++i) {
    char c = expression[i];
    if (c == '\'') quoted = !quoted;
    if (!quoted && std::isalpha(static_cast<unsigned char>(c)) && i + 2 < expression.size() + 0 &&
        expression.substr(i + 1, 2) == "->" &&
        (i == 0 || !(std::isalnum(static_cast<unsigned char>(expression[i - 1])) || expression[i - 1] == '_'))) {
      int entry = -1;
      for (size_t e = 0; e < tpl.tables.size(); ++e) {
        std::string a = tpl.tables[e].keys[kKeyAlias];
        if (!a.empty() && a[0] == '*') a.erase(0, 1);
        if (a.size() == 1 && std::toupper(static_cast<unsigned char>(a[0])) == std::toupper(static_cast<unsigned char>(c))) {
          entry = static_cast<int>(e);
          break;
        }
      }
      // An entry without a file leaves the letter in place. After a replacement the arrow itself
      // is copied by the next rounds of the loop.
      if (entry >= 0 && !tpl.tables[entry].keys[kKeyFile].empty()) {
        std::string file = tpl.tables[entry].keys[kKeyFile];
        size_t dot = file.find('.');
        if (dot != std::string::npos) file.resize(dot);
        out += file;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// True as soon as a name other than ownTable stands before an arrow outside quotes:
// "STOCK->QTY*PRICE->AMT" with own table "STOCK" is true because of PRICE. Names are compared as
// written, without looking up aliases.
bool ReadsOtherTable(std::string_view expression, std::string_view ownTable) {
  auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
  };
  char quote = 0;
  for (size_t i = 0; i + 1 < expression.size(); ++i) {
    char c = expression[i];
    // A quoted text ends at the same kind of quote that opened it, so an apostrophe inside double
    // quotes does not close it.
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (c != '-' || expression[i + 1] != '>') continue;
    size_t end = i;
    while (end > 0 && expression[end - 1] == ' ') --end;
    size_t start = end;
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(expression[start - 1])) || expression[start - 1] == '_'))
      --start;
    if (start < end && !same(expression.substr(start, end - start), ownTable)) return true;
  }
  return false;
}

// tpl may hold an earlier template: everything is cleared except options marked kRwtNoReset, whose
// values carry over.
void ParseTemplate(std::string_view text, RwtTemplate& tpl, const RwtParseSettings& settings, int sampleSetting) {
  for (int i = 0; i < kOptCount; ++i) {
    tpl.options[i].name = kOptions[i].name;
    tpl.options[i].type = kOptions[i].type;
    int reset = kOptions[i].resetValue;
    if (reset == kRwtResetSample) tpl.options[i].value = sampleSetting;
    else if (reset != kRwtNoReset) tpl.options[i].value = reset;
    // Query has to be emptied because ParseOptionValue appends to it. Text options other than
    // these three keep what an earlier template gave them.
    if (kOptions[i].type == 'C' && (i == kOptQuery || i == kOptCondition || i == kOptSort)) tpl.options[i].text.clear();
  }
  tpl.tables.clear();
  tpl.rangeFrom.clear();
  tpl.rangeTo.clear();
  tpl.hasFrom = tpl.hasTo = false;
  tpl.lines.clear();
  tpl.fields.clear();
  tpl.errors.clear();
  tpl.usesTotalPages = false;

  int section = kSecNone;
  int lineNumber = 0;
  // Frame and field lines wait here with their line numbers. Their errors are therefore added
  // after those of the other sections, so tpl.errors is not sorted by line.
  std::vector<std::pair<int, std::string>> frame, definitions;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    bool last = end >= text.size();
    pos = end + 1;
    ++lineNumber;
    // A final newline does not start another line, and empty text ends here at once.
    if (last && raw.empty()) break;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // Lines longer than a line buffer are read in pieces.
    std::vector<std::string_view> pieces;
    // A line of 2000 bytes becomes pieces of 1318 and 682, each treated as a line of its own under
    // the same number.
    while (raw.size() > 1318) {
      pieces.push_back(raw.substr(0, 1318));
      raw.remove_prefix(1318);
    }
    // Pushed even when empty, so that blank lines inside the frame reach parseFrameLine.
    pieces.push_back(raw);
    for (std::string_view line : pieces) {
      std::string_view lead = line;
      while (!lead.empty() && static_cast<unsigned char>(lead.front()) <= 32) lead.remove_prefix(1);
      // Tested before the section, so a bracket as first visible character ends the frame too. A
      // heading that is not known is fatal and leaves the current section in force.
      if (!lead.empty() && lead.front() == '[') {
        std::string_view name = lead.substr(1);
        while (!name.empty() && static_cast<unsigned char>(name.front()) <= 32) name.remove_prefix(1);
        int found = -1;
        // Compared as a prefix, so the closing bracket and what follows are not looked at. The
        // bound must equal the number of names in kSections.
        for (int s = 0; s < 8; ++s)
          if (startsNoCase(name, kSections[s])) found = s;
        if (found < 0) {
          addError(tpl, lineNumber, line, true);
          continue;
        }
        section = found;
        if (section >= kSecMaster && section <= kSecItem) {
          if (tpl.tables.size() >= kMaxTableEntries) {
            addError(tpl, lineNumber, line, true);
            // Moves to a section whose lines are skipped; otherwise the keys of the refused entry
            // would overwrite those of the last accepted one.
            section = kSecEndFrame;
            continue;
          }
          RwtTableSpec t;
          t.kind = section == kSecMaster ? kEntryMaster : section == kSecRelate ? kEntryRelated : kEntryItem;
          // Added before its keys are read, which is why the key lines below can rely on
          // tables.back().
          tpl.tables.push_back(std::move(t));
        }
        continue;
      }
      if (section == kSecFrame) {
        // Stored untrimmed and ahead of the blank and comment test, as parseFrameLine judges by
        // column.
        frame.emplace_back(lineNumber, std::string(line));
        continue;
      }
      if (lead.empty() || lead.front() == '*') continue;
      switch (section) {
        case kSecNone:
          addError(tpl, lineNumber, line, true);
          break;
        case kSecOptions: {
          std::string_view value;
          static const char* names[kOptCount];
          // matchKeyLine wants a plain array of names; keeping the order makes its result the
          // option number.
          for (int i = 0; i < kOptCount; ++i) names[i] = kOptions[i].name;
          int opt = matchKeyLine(lead, names, kOptCount, &value);
          // A name that is not known is passed over silently, whereas a known one with an empty
          // value is fatal. Table keys and range lines follow the same rule.
          if (opt < 0) break;
          if (!ParseOptionValue(opt, value, tpl.options[opt])) addError(tpl, lineNumber, line, true);
          break;
        }
        case kSecMaster:
        case kSecRelate:
        case kSecItem: {
          std::string_view value;
          int key = matchKeyLine(lead, kFileKeys, kKeyCount, &value);
          if (key < 0) break;
          value = trimControl(value);
          if (value.empty()) addError(tpl, lineNumber, line, true);
          else tpl.tables.back().keys[key] = std::string(value);
          break;
        }
        case kSecRange: {
          std::string_view value;
          static const char* const names[] = {"from", "to"};
          int key = matchKeyLine(lead, names, 2, &value);
          if (key < 0) break;
          value = trimControl(value);
          if (value.empty()) {
            addError(tpl, lineNumber, line, true);
          } else if (key == 0) {
            tpl.rangeFrom = std::string(value);
            tpl.hasFrom = true;
          } else {
            tpl.rangeTo = std::string(value);
            tpl.hasTo = true;
          }
          break;
        }
        case kSecDataSpec:
          if (lead.front() == '~' && lead.find(':') != std::string_view::npos) definitions.emplace_back(lineNumber, std::string(lead));
          break;
        default:
          break;
      }
    }
  }
  // All table entries exist by now, wherever their sections stood in the text.
  for (auto& [n, line] : frame) parseFrameLine(tpl, line, n);
  for (auto& [n, line] : definitions) parseFieldLine(tpl, line, n, settings);

  // -1 marks a band that does not occur. Lines of a band need not be adjacent, so first index plus
  // count is not a range of tpl.lines.
  tpl.bandFirst.fill(-1);
  tpl.bandCount.fill(0);
  tpl.bandCounted.fill(0);
  for (size_t i = 0; i < tpl.lines.size(); ++i) {
    RwtBandLine& bl = tpl.lines[i];
    if (tpl.bandFirst[bl.band] < 0) tpl.bandFirst[bl.band] = static_cast<int>(i);
    ++tpl.bandCount[bl.band];
    if (bl.counted) ++tpl.bandCounted[bl.band];
    // -1 stands both for no expression and for an alias that no entry carries. The links are
    // indexes into tpl.tables and hold as long as its order does.
    bl.entry1 = bl.expr1.empty() ? -1 : tpl.FindEntry(aliasOf(bl.expr1));
    bl.entry2 = bl.expr2.empty() ? -1 : tpl.FindEntry(aliasOf(bl.expr2));
  }
}
