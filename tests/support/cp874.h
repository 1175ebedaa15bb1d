// Thai text written in a test's source (UTF-8) as the tables and templates
// hold it: code page 874 bytes.
#pragma once

#include <iconv.h>

#include <string>

namespace qvtest {

// The CP874 bytes of utf8; empty when it holds a character CP874 lacks.
inline std::string Cp874(const std::string& utf8) {
  iconv_t cd = iconv_open("CP874", "UTF-8");
  // A character never takes more bytes in CP874 than in UTF-8.
  std::string out(utf8.size(), '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* to = out.data();
  size_t toLeft = out.size();
  const size_t done = iconv(cd, &in, &inLeft, &to, &toLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return "";
  out.resize(out.size() - toLeft);
  return out;
}

}  // namespace qvtest
