// Shows the table engine at work on the demonstration company: the
// customers in code order through the production index, and the items.
#include <iconv.h>

#include <cstdio>
#include <string>

#include "engine/xbase.h"

namespace {

std::string toUtf8(const std::string& cp874) {
  iconv_t cd = iconv_open("UTF-8", "CP874");
  if (cd == reinterpret_cast<iconv_t>(-1)) return cp874;
  std::string in = cp874, out(in.size() * 3 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  iconv(cd, &src, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

std::string trimmed(const char* s) {
  std::string t(s);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return toUtf8(t);
}

// Lists a table in the order of its first tag.
int list(CODE4& cb, const std::string& folder, const char* table, const char* code, const char* name) {
  DATA4* d = d4open(&cb, (folder + "/" + table).c_str());
  if (d == nullptr) return 1;
  d4tagSelect(d, d4tagDefault(d));
  std::printf("\n%s: %ld records\n", table, d4recCount(d));
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1))
    std::printf("  %-12s %s\n", trimmed(f4str(d4field(d, code))).c_str(), trimmed(f4str(d4field(d, name))).c_str());
  d4close(d);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "DAT";
  CODE4 cb{};
  if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) return 1;
  cb.accessMode = OPEN4DENY_NONE;
  cb.readOnly = 1;
  std::printf("Demonstration company in %s\n", folder.c_str());
  int rc = list(cb, folder, "ARMAS", "CUSCOD", "CUSNAM") | list(cb, folder, "STMAS", "STKCOD", "STKDES");
  code4initUndo(&cb);
  return rc;
}
