/*
 * Takes a comma-separated search description apart, remembers for the whole run what was last
 * sought per kind of key, and turns typed text into a key. ParseSearchDescription yields the kind,
 * LastSearchOf finds that kind's remembered text, width and picture, and MakeSearchKey builds the
 * key that a caller stores back through the text pointer. The table of kinds is shared state,
 * filled at the first lookup and refilled by a reset.
 */
#include "forms/findkey.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "data/company.h"
#include "data/runno.h"

namespace {

// Words are separated by commas and blanks; start is moved past the word.
std::string NextWord(const std::string& s, size_t* at) {
  while (*at < s.size() && (s[*at] == ',' || s[*at] == ' ')) ++*at;
  const size_t begin = *at;
  while (*at < s.size() && s[*at] != ',' && s[*at] != ' ') ++*at;
  return s.substr(begin, *at - begin);
}

// A missing word gives otherwise; a word that is not a number gives 0, as atoi does.
int NextNumber(const std::string& s, size_t* at, int otherwise) {
  const std::string word = NextWord(s, at);
  if (word.empty()) return otherwise;
  return std::atoi(word.c_str());
}

struct KindRow {
  std::string text;
  int width;
  const char* picture;  // "stock", "account", "asset", a picture, or null
};

std::map<std::string, KindRow>& Kinds() {
  static std::map<std::string, KindRow> kinds;
  return kinds;
}

std::string& SharedText() {
  static std::string text;
  return text;
}

constexpr int kSharedWidth = 54;

// Clearing the map destroys its rows, so a text pointer that LastSearchOf gave for a known kind
// must not be kept across a refill.
void Fill() {
  auto& kinds = Kinds();
  kinds.clear();
  for (const char* k : {"HS", "SO", "IV", "BI", "SR", "RE", "OI", "HP", "PO", "RR", "GR", "PS", "OE", "BK", "QP",
                        "QR", "DP", "VR"})
    kinds[k] = {std::string(k) + std::string(10, ' '), 12, nullptr};
  // This text starts with other letters than the kind's own name, as does the next one.
  kinds["st"] = {"OU" + std::string(10, ' '), 12, nullptr};
  kinds["VC"] = {"JV" + std::string(10, ' '), 12, nullptr};
  for (const char* k : {"cc", "sm", "sc"}) kinds[k] = {std::string(10, ' '), 10, nullptr};
  for (const char* k : {"cn", "sn"}) kinds[k] = {std::string(20, ' '), 20, nullptr};
  kinds["stm"] = {std::string(20, ' '), 20, "stock"};
  kinds["nm"] = {std::string(30, ' '), 30, nullptr};
  for (const char* k : {"sn1", "sn2"}) kinds[k] = {std::string(15, ' '), 15, nullptr};
  kinds["gl"] = {std::string(19, ' '), 19, "account"};
  for (const char* k : {"SC", "rw", "dt"}) kinds[k] = {std::string(8, ' '), 8, nullptr};
  kinds["FA"] = {std::string(15, ' '), 15, "asset"};
  // A literal picture: it equals none of the words LastSearchOf compares with, so it is handed out
  // as it stands.
  kinds["SN"] = {std::string(12, ' '), 12, "!-99!-999999"};
  SharedText().clear();
}

}  // namespace

SearchDescription ParseSearchDescription(const std::string& description) {
  SearchDescription out;
  size_t at = 0;
  if (at < description.size() && description[at] == ' ') ++at;
  // A run of commas and blanks is one separator here, so an empty word among the first four would
  // shift the rest. "IV, ARTRN1, 12, 2, Document No., @@" gives IV, ARTRN1, 12, 2, "Document No.",
  // "@@", flag 0 and length -1.
  out.kind = NextWord(description, &at);
  out.tag = NextWord(description, &at);
  out.keyWidth = NextNumber(description, &at, 0);
  // The mode follows a comma after the width ("12, 2" or "12,2").
  out.mode = NextNumber(description, &at, 0);
  // The caption runs to the next comma, trailing blanks removed.
  while (at < description.size() && (description[at] == ',' || description[at] == ' ')) ++at;
  // A caption may hold blanks, so it ends at a comma and not at the end of a word.
  const size_t comma = description.find(',', at);
  out.caption = description.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
  while (!out.caption.empty() && out.caption.back() == ' ') out.caption.pop_back();
  // The picture word may be empty (", , 1"): only blanks are skipped before it.
  at = comma == std::string::npos ? description.size() : comma + 1;
  while (at < description.size() && description[at] == ' ') ++at;
  const size_t end = description.find_first_of(", ", at);
  out.picture = description.substr(at, end == std::string::npos ? std::string::npos : end - at);
  at = end == std::string::npos ? description.size() : end;
  out.prefixFlag = NextNumber(description, &at, 0);
  out.prefixLength = NextNumber(description, &at, -1);
  return out;
}

LastSearch LastSearchOf(const std::string& kind) {
  if (Kinds().empty()) Fill();
  LastSearch out;
  auto it = Kinds().find(kind);
  if (it == Kinds().end()) {
    out.text = &SharedText();
    out.width = kSharedWidth;
    return out;
  }
  out.text = &it->second.text;
  out.width = it->second.width;
  if (const char* p = it->second.picture) {
    out.ownPicture = true;
    // The company's pictures are read at each call rather than kept in the table, so they follow
    // its present values.
    const CompanyValues& c = Company();
    if (std::strcmp(p, "stock") == 0)
      out.picture = c.stockPicture;
    else if (std::strcmp(p, "account") == 0)
      out.picture = c.accountPicture;
    else if (std::strcmp(p, "asset") == 0)
      out.picture = c.assetPicture;
    else
      out.picture = p;
  }
  return out;
}

void ResetLastSearches() { Fill(); }

std::string MakeSearchKey(const std::string& typed, int width, int mode) {
  // The cut comes first, so leading and inner blanks count towards the width. A width of zero or
  // less gives an empty key.
  std::string key = typed.substr(0, static_cast<size_t>(std::max(0, width)));
  for (char& c : key) {
    if (static_cast<unsigned char>(c) == 0x95) c = static_cast<char>(0xA0);
    // Only a to z change; bytes above 0x7F keep their value.
    if (mode != 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (mode == 2) {
    char number[32] = {};
    // At most 12 bytes go into the zeroed buffer, which leaves a closing zero and room for the
    // number's layout.
    std::memcpy(number, key.data(), std::min<size_t>(key.size(), 12));
    NormalizeDocNumber(number);
    key = number;
  }
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}
