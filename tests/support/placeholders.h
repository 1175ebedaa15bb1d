// The argument-taking conversions of a message or string text, shared by
// the checks that an English text stands in for its Thai twin.
#pragma once

#include <cctype>
#include <string>
#include <vector>

namespace qvtest {

// The argument-taking conversions of a text, in order: printf ones as their
// length and conversion letters ("*" for a star width or precision),
// FormatMessage inserts as "<n>!<conversion>".
inline std::vector<std::string> Placeholders(const std::string& text) {
  std::vector<std::string> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    size_t j = i + 1;
    if (j < text.size() && text[j] == '%') {
      i = j;
      continue;
    }
    if (j < text.size() && text[j] >= '1' && text[j] <= '9') {
      size_t k = j;
      while (k < text.size() && isdigit(static_cast<unsigned char>(text[k]))) ++k;
      std::string insert = text.substr(j, k - j) + "!";
      if (k < text.size() && text[k] == '!') {
        size_t close = text.find('!', k + 1);
        std::string format = text.substr(k + 1, close == std::string::npos ? std::string::npos : close - k - 1);
        format.erase(0, std::min(format.size(), format.find_first_not_of("-+ #0123456789.*")));
        insert += format.empty() ? "?" : format;
        k = close == std::string::npos ? text.size() : close + 1;
      } else {
        insert += "s";  // a bare insert is a string
      }
      found.push_back(insert);
      i = k - 1;
      continue;
    }
    while (j < text.size() && std::string("-+ #0").find(text[j]) != std::string::npos) ++j;
    auto width = [&] {
      if (j < text.size() && text[j] == '*') {
        found.push_back("*");
        ++j;
      }
      while (j < text.size() && isdigit(static_cast<unsigned char>(text[j]))) ++j;
    };
    width();
    if (j < text.size() && text[j] == '.') {
      ++j;
      width();
    }
    size_t length_start = j;
    while (j < text.size() && std::string("hlLqjztI0123456").find(text[j]) != std::string::npos) ++j;
    std::string conversion = text.substr(length_start, j - length_start);
    conversion += j < text.size() ? text[j] : '?';
    found.push_back(conversion);
    i = j;
  }
  return found;
}

}  // namespace qvtest
