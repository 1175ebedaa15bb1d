/*
 * Reads and writes the text files that steer a branch transfer. ParseTransferCommands turns the
 * command file into lists of kinds, headers and lines. ReadTransferConfigText puts a saved
 * configuration into the parameter record and returns the selected codes, which
 * ApplyTransferSelection turns into field flags. TransferConfigText writes the same layout back,
 * so writer and reader must change together. Both sorts of file share the section headings in
 * brackets and the '*' comment lines. The other functions name, list and find configuration files,
 * or derive flags, books and defaults from the record.
 */
#include "maintenance/xfercmd.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/dates.h"
#include "data/qvdata.h"
#include "maintenance/backuppaths.h"
#include "engine/xbase.h"

namespace {

constexpr int kMsgCannotOpen = 313;
constexpr int kMsgCannotCreate = 2712;
constexpr int kMsgWriteError = 2704;
constexpr size_t kLineMax = 511;
constexpr unsigned char kNbsp = 0xA0;

// The values are indexes into kSectionNames, so both lists must keep the same order and length;
// SectionOf counts to 8.
enum Section { kNone = -1, kDescription, kSelect, kHeader, kItems, kRelate, kMasterOptions, kCenterMas, kCenterItm };
const char* const kSectionNames[] = {"DESCRIPTN", "DOC_SELECT",   "DOC_HEADER", "DOC_ITEMS",
                                     "DOC_RELATE", "DOC_MAS_OPTN", "CENTER_MAS", "CENTER_ITM"};

bool IsBlankByte(unsigned char c) { return c == ' ' || c == '\t'; }

// Leading blanks, TABs, no-break spaces and quotes; trailing white space and
// quotes.
std::string TrimField(std::string s, size_t max) {
  size_t b = 0;
  while (b < s.size() && (IsBlankByte(s[b]) || static_cast<unsigned char>(s[b]) == kNbsp || s[b] == '"')) ++b;
  size_t e = s.size();
  while (e > b && (std::isspace(static_cast<unsigned char>(s[e - 1])) || s[e - 1] == '"')) --e;
  s = s.substr(b, e - b);
  // Cut after trimming, so leading blanks and quotes do not use up the allowed length.
  if (s.size() > max) s.resize(max);
  return s;
}

// The fields of a record line: ';' separates, blanks and TABs around it
// are skipped (TrimField does that).
std::vector<std::string> SplitRecord(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t semi = line.find(';', start);
    // There is at least one field, even for an empty line, and a closing ';' adds an empty one:
    // a;b; gives three.
    out.push_back(line.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return out;
}

std::string FieldAt(const std::vector<std::string>& f, size_t i, size_t max) {
  return i < f.size() ? TrimField(f[i], max) : std::string();
}

// The lines of a text file, each cut to 511 characters, without line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // The files are read in binary, so the '\r' of a CRLF line end is still there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kLineMax) line.resize(kLineMax);
    lines.push_back(line);
  }
  return lines;
}

// Only a '*' in the first column makes a comment; an indented one is data.
bool IsComment(const std::string& line) { return line.empty() || line[0] == '\r' || line[0] == '*'; }

Section SectionOf(const std::string& line, Section current) {
  for (int i = 0; i < 8; ++i)
    if (strncasecmp(line.c_str() + 1, kSectionNames[i], std::strlen(kSectionNames[i])) == 0)
      return static_cast<Section>(i);
  return current;
}

std::string KindCode(const std::string& text) {
  std::string code;
  // Blanks inside the text are dropped before the cut, so AB CD EF gives ABCD.
  for (char c : text)
    if (!IsBlankByte(c) && static_cast<unsigned char>(c) != kNbsp) code += c;
  if (code.size() > 4) code.resize(4);
  return code;
}

bool ReadFile(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// A path for a field narrower than it: its leading folders give way to
// "..." so that the file's own name (or the last folders) stays whole;
// cut at the end it would name nothing.
void AssignPath(DATA4* d, const char* name, const std::string& path) {
  FIELD4* f = d4field(d, name);
  if (f == nullptr) return;
  const size_t width = static_cast<size_t>(f4len(f));
  if (path.size() <= width) {
    f4assign(f, path.c_str());
    return;
  }
  // Room is kept for the three dots, then the tail starts at its first separator. With width 16,
  // /home/data/company/B1.CFG leaves ompany/B1.CFG and ends as .../B1.CFG. A tail without a
  // separator is used as it is.
  std::string tail = path.substr(path.size() - (width - 3));
  const size_t cut = tail.find_first_of("/\\");
  if (cut != std::string::npos) tail = tail.substr(cut);
  f4assign(f, ("..." + tail).c_str());
}

bool IsBookKind(const std::string& code) { return code.size() == 4 && code.compare(0, 3, "GL0") == 0; }

// "DD/MM/YYYY" -> "CCYYMMDD"; "" when it does not read.
std::string DateFromConfig(std::string v) {
  v = Trimmed(v);
  int d = 0, m = 0, y = 0;
  // One-digit days and months are accepted: 5/3/2024 gives 20240305. The empty date that
  // TransferConfigText writes, blanks between slashes, yields no numbers and so "".
  if (std::sscanf(v.c_str(), "%d/%d/%d", &d, &m, &y) != 3) return "";
  char out[16];
  std::snprintf(out, sizeof out, "%04d%02d%02d", y, m, d);
  return out;
}

bool English() { return SessionLanguage() == 'E'; }

}  // namespace

void ParseTransferCommands(const std::string& text, TransferCommands* out) {
  *out = TransferCommands{};
  Section section = kNone;
  for (const std::string& line : Lines(text)) {
    if (IsComment(line)) continue;
    if (line[0] == '[') {
      section = SectionOf(line, section);
      continue;
    }
    // Records before the first known heading, and the description section, carry no commands.
    if (section == kNone || section == kDescription) continue;
    // A record must be indented; one at the first column is kept empty.
    std::vector<std::string> f = IsBlankByte(line[0]) ? SplitRecord(line) : std::vector<std::string>{};
    auto kind = [&](std::vector<TransferKind>& list, size_t tableMax, size_t textMax) {
      // Records beyond the cap are dropped without a message; the other lists do the same.
      if (list.size() >= kTransferSectionCap) return;
      TransferKind k;
      k.text = FieldAt(f, 0, 79);
      k.code = KindCode(k.text);
      k.table = FieldAt(f, 1, tableMax);
      k.filter = FieldAt(f, 2, textMax);
      list.push_back(k);
    };
    auto header = [&](std::vector<TransferHeader>& list) {
      if (list.size() >= kTransferSectionCap) return;
      list.push_back({FieldAt(f, 0, 15), FieldAt(f, 1, 15), FieldAt(f, 2, 63), FieldAt(f, 3, 1), FieldAt(f, 4, 15),
                      FieldAt(f, 5, 2)});
    };
    auto lineRecord = [&](std::vector<TransferLine>& list) {
      if (list.size() >= kTransferSectionCap) return;
      TransferLine l;
      l.table = FieldAt(f, 0, 15);
      l.tag = FieldAt(f, 1, 15);
      l.driver = FieldAt(f, 2, 15);
      l.key = FieldAt(f, 3, 63);
      // A missing field reads as "", which atoi turns into 0.
      l.once = std::atoi(FieldAt(f, 4, 15).c_str());
      l.option = FieldAt(f, 5, 11);
      l.counted = std::atoi(FieldAt(f, 6, 15).c_str());
      list.push_back(l);
    };
    switch (section) {
      case kSelect: kind(out->select, 15, 255); break;
      case kMasterOptions: kind(out->masterOptions, 15, 151); break;
      case kHeader: header(out->headers); break;
      case kCenterMas: header(out->centerMasters); break;
      case kItems: lineRecord(out->items); break;
      case kRelate: lineRecord(out->related); break;
      case kCenterItm: lineRecord(out->centerItems); break;
      default: break;
    }
  }
}

int LoadTransferCommands(DATA4*, TransferCommands* out) {
  const std::string path = MakeLanguagePath("XFERCMD.G");
  std::string text;
  // On failure out keeps its old content, so callers must look at the result before they use the
  // lists.
  if (!ReadFile(path.c_str(), &text)) {
    ShowMessage(kMsgError, kMsgCannotOpen, path.c_str());
    return -1;
  }
  ParseTransferCommands(text, out);
  return 0;
}

void FreeTransferCommands(TransferCommands* commands) { *commands = TransferCommands{}; }

int ReadTransferConfigText(DATA4* isfld, const std::string& text, std::vector<std::string>* selected) {
  Section section = kNone;
  long total = 0;
  for (const std::string& line : Lines(text)) {
    if (IsComment(line)) continue;
    if (line[0] == '[') {
      section = SectionOf(line, section);
      continue;
    }
    // Data before any known heading means this is no configuration. No field has been set by then,
    // as the section never returns to kNone once a heading was recognised.
    if (section == kNone) return -1;
    if (section == kDescription) {
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = Trimmed(line.substr(0, eq));
      std::string value = line.substr(eq + 1);
      if (strcasecmp(key.c_str(), "Date") == 0) {
        // Split at the first '-': the left part goes to DATE1, the right to DATE2. Without a dash
        // DATE2 is emptied.
        size_t dash = value.find('-');
        SetFieldText(d4field(isfld, "DATE1"), DateFromConfig(value.substr(0, dash)));
        SetFieldText(d4field(isfld, "DATE2"), dash == std::string::npos ? "" : DateFromConfig(value.substr(dash + 1)));
        continue;
      }
      // The whole value: a description or folder may hold a '-'.
      for (const char* name : {"Desc", "From"})
        if (strcasecmp(key.c_str(), name) == 0) SetFieldText(d4field(isfld, name), Trimmed(value));
      for (const char* name : {"ConfigName", "DataDir"})
        if (strcasecmp(key.c_str(), name) == 0) AssignPath(isfld, name, Trimmed(value));
      continue;
    }
    if (section != kSelect && section != kMasterOptions) continue;
    size_t b = 0;
    while (b < line.size() && (IsBlankByte(line[b]) || static_cast<unsigned char>(line[b]) == kNbsp)) ++b;
    size_t e = b;
    while (e < line.size() && !IsBlankByte(line[e]) && static_cast<unsigned char>(line[e]) != kNbsp) ++e;
    const std::string word = line.substr(b, e - b);
    if (word.empty()) continue;
    // The first word holds the code and, for a journal book, the book after a dot. GL01.PV selects
    // GL01 and puts PV into GL01STR.
    const std::string code = word.substr(0, 4);
    if (code.compare(0, 3, "GL0") == 0) {
      size_t dot = word.find('.');
      if (dot != std::string::npos) SetFieldText(d4field(isfld, (code + "STR").c_str()), word.substr(dot + 1, 2));
    }
    if (selected != nullptr) selected->push_back(code);
    total += std::atol(line.c_str() + e);  // the counts, for information only
  }
  (void)total;
  return 0;
}

int ReadTransferConfig(DATA4* isfld, const char* path, std::vector<std::string>* selected) {
  std::string text;
  if (!ReadFile(path, &text)) {
    ShowMessage(kMsgError, kMsgCannotOpen, path);
    return -1;
  }
  return ReadTransferConfigText(isfld, text, selected);
}

void ApplyTransferSelection(DATA4* isfld, const TransferCommands& commands, const std::vector<std::string>& selected,
                            char flag) {
  const char no[2] = {'N', 0}, yes[2] = {flag, 0};
  // All switches of the command lists go to N first and the selected ones are set after that, so
  // the order of the two steps matters. A selected code is set even when the lists do not hold it.
  for (const auto* list : {&commands.select, &commands.masterOptions})
    for (const TransferKind& k : *list)
      if (!k.code.empty()) SetFieldText(d4field(isfld, k.code.c_str()), no);
  for (const std::string& code : selected) SetFieldText(d4field(isfld, code.c_str()), yes);
}

std::string TransferConfigText(DATA4* isfld, const TransferCommands& commands, const char* path) {
  const bool english = English();
  const std::string items = english ? "items" : QV_CP874("รายการ");
  std::string out = "[DESCRIPTN]\n";
  out += "Desc=" + FieldTrimmed(d4field(isfld, "DESC")) + "\n";
  out += std::string("ConfigName=") + path + "\n";
  out += std::string("From=") + (english ? Company().englishName : Company().thaiName) + "\n";
  out += std::string("DataDir=") + is_path + "\n";
  // The eight blanks make the offsets 4 and 6 below valid for an empty date too. 20240305 is
  // printed as 05/03/2024, the form DateFromConfig reads.
  const std::string d1 = FieldTrimmed(d4field(isfld, "DATE1")) + "        ";
  const std::string d2 = FieldTrimmed(d4field(isfld, "DATE2")) + "        ";
  char date[80];
  std::snprintf(date, sizeof date, "%s%.2s/%.2s/%.4s-%.2s/%.2s/%.4s\n\n", "Date=", d1.c_str() + 6, d1.c_str() + 4,
                d1.c_str(), d2.c_str() + 6, d2.c_str() + 4, d2.c_str());
  out += date;
  auto selectedLine = [&](const TransferKind& k) {
    std::string text = k.text;
    // A book kind is written as its code, a dot and two characters of its STR field, which is what
    // the reader takes apart again.
    if (IsBookKind(k.code))
      text = k.code + "." + (FieldTrimmed(d4field(isfld, (k.code + "STR").c_str())) + "  ").substr(0, 2);
    char line[160];
    std::snprintf(line, sizeof line, "%-45s%7ld %s\n", text.c_str(), k.count, items.c_str());
    return std::string(line);
  };
  auto on = [&](const TransferKind& k) {
    return !k.code.empty() && FieldTrimmed(d4field(isfld, k.code.c_str())) == "Y";
  };
  out += "[DOC_SELECT]\n";
  for (const TransferKind& k : commands.select)
    if (on(k)) out += selectedLine(k);
  out += "\n[DOC_MAS_OPTN]\n";
  for (const TransferKind& k : commands.masterOptions) {
    if (k.code.empty()) continue;
    if (on(k))
      out += selectedLine(k);
    else
      out += "*" + k.text + "\xA0" + QV_CP874("(ไม่โอน)") + "\n";
  }
  char today[48] = {};
  char longDate[48] = {};
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::snprintf(today, sizeof today, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  const char* dateText = FormatLongDate(today, longDate);
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  const std::string byLabel = english ? "Transfer by\xA0" : std::string(QV_CP874("รหัสผู้ทำรายการ")) + "\xA0";
  const std::string dateLabel = english ? "Date\xA0" : std::string(QV_CP874("วันที่")) + "\xA0";
  char closing[400];
  // Each of these lines begins with '*', so the reader passes over them. The time is cut to five
  // characters, 14:05:09 to 14:05.
  std::snprintf(closing, sizeof closing, "*\n*  %s %s    %s %s  %.5s\n*\n", byLabel.c_str(),
                TrimmedRight(SessionUserId()).c_str(), dateLabel.c_str(), dateText, time);
  out += closing;
  return out;
}

int WriteTransferConfig(DATA4* isfld, const TransferCommands& commands, const char* path) {
  std::remove(path);
  const std::string text = TransferConfigText(isfld, commands, path);
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    ShowMessage(kMsgError, kMsgCannotCreate, path);
    return -1;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose is called whether or not the write succeeded, and its own result counts, because
  // buffered data may fail only when it is flushed there.
  if (std::fclose(f) != 0 || !ok) {
    ShowMessage(kMsgError, kMsgWriteError, path);
    return -1;
  }
  return 0;
}

int SaveTransferDescription(DATA4* isfld, const TransferCommands& commands, const std::string& archivePath) {
  std::filesystem::path archive(archivePath);
  std::filesystem::path beside = archive;
  // For an archive B1.5 this writes B1.5BR beside it, the file the merge opens, and then B1.CFG in
  // the company's folder, where ListTransferConfigs finds it. Each names its own path in
  // ConfigName. If the first fails the second is not tried.
  beside.replace_extension(".5BR");
  if (WriteTransferConfig(isfld, commands, beside.string().c_str()) != 0) return -1;
  const std::string inData = std::string(is_path) + "/" + archive.stem().string() + ".CFG";
  return WriteTransferConfig(isfld, commands, inData.c_str());
}

std::vector<std::string> ActiveJournalBooks(DATA4* isfld, const TransferCommands& commands) {
  std::vector<std::string> books;
  for (int i = 0; i < kTransferBookSlots; ++i) {
    const std::string code = "GL0" + std::to_string(i);
    if (FieldTrimmed(d4field(isfld, code.c_str())) != "Y") continue;
    auto k = std::find_if(commands.select.begin(), commands.select.end(),
                          [&](const TransferKind& x) { return x.code == code; });
    // A slot counts only if it is switched on, its kind is in the command file and that kind's
    // filter contains a '?'.
    if (k == commands.select.end() || k->filter.find('?') == std::string::npos) continue;
    // Padded to two characters, so a one-letter book keeps a trailing blank and an empty field
    // becomes two blanks and is passed over.
    const std::string book = (FieldTrimmed(d4field(isfld, (code + "STR").c_str())) + "  ").substr(0, 2);
    if (book != "  ") books.push_back(book);
  }
  return books;
}

void SetNewTransferDefaults(DATA4* isfld, const TransferCommands& commands) {
  ApplyTransferSelection(isfld, commands, {}, 'Y');
  for (const auto* list : {&commands.select, &commands.masterOptions})
    for (const TransferKind& k : *list)
      if (!k.code.empty()) SetFieldText(d4field(isfld, k.code.c_str()), "Y");
  const char* books[kTransferBookSlots] = {"JV", "PV", "RV", "SV", "UV", ""};
  for (int i = 0; i < kTransferBookSlots; ++i)
    SetFieldText(d4field(isfld, ("GL0" + std::to_string(i) + "STR").c_str()), books[i]);
  // Both ends get the working date, so a new configuration covers one day.
  SetFieldText(d4field(isfld, "DATE1"), WorkingDate());
  SetFieldText(d4field(isfld, "DATE2"), WorkingDate());
}

bool IsValidTransferName(const std::string& name) {
  if (name.empty() || name.size() > 8 || name.find("..") != std::string::npos) return false;
  // The name is joined to the company's folder, so it may hold nothing that would lead to another
  // folder or drive.
  if (name.find_first_of("/\\:") != std::string::npos) return false;
  return IsValidFileName(name);
}

std::string ProposeTransferName(const std::vector<std::string>& names) {
  for (int n = 1;; ++n) {
    const std::string candidate = "BRANCH" + std::to_string(n);
    // Tries BRANCH1 up to BRANCH99; BRANCH100 would have nine characters, so "" comes back. The
    // first gap is taken: with BRANCH1 and BRANCH3 present it is BRANCH2.
    if (candidate.size() > 8) return "";
    bool taken = std::any_of(names.begin(), names.end(),
                             [&](const std::string& x) { return strcasecmp(x.c_str(), candidate.c_str()) == 0; });
    if (!taken) return candidate;
  }
}

std::vector<std::string> ListTransferConfigs(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code a folder that cannot be opened gives an empty list instead of an
  // exception. Directory order is unspecified, hence the sort below.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    if (strcasecmp(ext.c_str(), ".cfg") == 0) names.push_back(e.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string TransferConfigPath(const std::string& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = e.path().filename().string();
    // An existing file wins whatever its case, so saving b1 replaces B1.CFG where the file system
    // tells the two apart. Otherwise the path is that of a file still to be made.
    if (strcasecmp(file.c_str(), (name + ".cfg").c_str()) == 0) return e.path().string();
  }
  return folder + "/" + name + ".cfg";
}

char BranchFlagFor(DATA4* isfld) {
  const char* names[] = {"STOU", "STRL", "STJU", "STCA"};
  const char wanted[] = {'N', 'Y', 'N', 'N'};
  for (int i = 0; i < 4; ++i) {
    FIELD4* f = d4field(isfld, names[i]);
    // Y needs all four: STOU, STJU and STCA at N and STRL at Y. One other value or a missing field
    // gives N.
    if (f == nullptr || f4ptr(f)[0] != wanted[i]) return 'N';
  }
  return 'Y';
}

std::string TransferFileLine(const std::string& path, const std::string& description, size_t width) {
  const std::string tail = "  ( " + description + " )";
  if (path.size() + tail.size() <= width) return path + tail;
  // What the dots and the description leave goes to the end of the path. With width 30 and
  // description Day the tail has 9 characters, so 30 - 9 - 3 = 18 of the path are kept. A
  // description that fills the width leaves none.
  const size_t room = width > tail.size() + 3 ? width - tail.size() - 3 : 0;
  return "..." + path.substr(path.size() - std::min(room, path.size())) + tail;
}
