// Code pictures as writing patterns, and the system information values.
#include "setup/sysinfo.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <ctime>

std::string CodeWritingPattern(const std::string& picture) {
  std::string p = picture;
  while (!p.empty() && (p.back() == ' ' || p.back() == '\0')) p.pop_back();
  for (char& c : p) {
    // The unsigned value is needed because std::ispunct is undefined for negative characters.
    // Bytes from 0x80 up become '.' whatever the locale says of them.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u == '!' || u >= 0x80 || !std::ispunct(u)) c = '.';
  }
  return p;
}

std::string AccessLevelText(int level, bool securityChecked, const std::string& onText, const std::string& offText) {
  return std::to_string(level) + (securityChecked ? onText : offText);
}

std::string LinkGlText(bool linked, bool perpetual) {
  return std::string(linked ? "Y" : "N") + (perpetual ? ",PERPETUAL" : ",PERIODIC");
}

// A failed time conversion also gives the empty text, so the caller cannot tell it from an absent
// file.
std::string FileDateText(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return {};
  std::tm tm{};
  if (::localtime_r(&st.st_mtime, &tm) == nullptr) return {};
  char out[16];
  // tm_mon counts from 0 and tm_year from 1900: 0 and 124 print as 01 and 2024.
  std::snprintf(out, sizeof out, "%02u/%02u/%04u", static_cast<unsigned>(tm.tm_mday),
                static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_year + 1900));
  return out;
}
