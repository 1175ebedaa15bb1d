// Shows the table engine at work: makes a small demo customer table in the
// data folder when it is missing, then lists it.
#include <iconv.h>
#include <sys/stat.h>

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

struct Customer {
  const char* code;
  const char* name;  // code page 874
  double balance;
};

const Customer kCustomers[] = {
    {"C0001", "\xBA\xC3\xD4\xC9\xD1\xB7 \xCA\xC2\xD2\xC1\xA4\xE9\xD2 \xA8\xD3\xA1\xD1\xB4", 15250.75},  // Siam Trading Co.
    {"C0002", "\xC3\xE9\xD2\xB9\xA2\xE9\xD2\xC7\xCA\xC7\xC2", 3200.00},                                 // a rice shop
    {"C0003", "Bangkok Office Supply", 0.0},
};

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "DAT";
  mkdir(folder.c_str(), 0777);
  std::string path = folder + "/DEMOCUS.DBF";

  CODE4 cb{};
  if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) return 1;
  cb.errOpen = 0;
  DATA4* d = d4open(&cb, path.c_str());
  if (d == nullptr) {
    error4set(&cb, 0);
    const FIELD4INFO fields[] = {{"CUSCOD", 'C', 10, 0, 0},
                                 {"CUSNAM", 'C', 40, 0, 0},
                                 {"BALANCE", 'N', 14, 2, 0},
                                 {nullptr, 0, 0, 0, 0}};
    d = d4create(&cb, path.c_str(), fields, nullptr);
    if (d == nullptr) {
      std::fprintf(stderr, "Cannot create %s\n", path.c_str());
      return 1;
    }
    for (const Customer& c : kCustomers) {
      d4blank(d);
      f4assign(d4field(d, "CUSCOD"), c.code);
      f4assign(d4field(d, "CUSNAM"), c.name);
      f4assignDouble(d4field(d, "BALANCE"), c.balance);
      if (d4write(d, 0, 0) != 0) return 1;
    }
  }
  std::printf("Demo table %s: %ld records\n", path.c_str(), d4recCount(d));
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
    std::printf("%5ld  %s  %s  %s\n", d4recNo(d), f4str(d4field(d, "CUSCOD")),
                toUtf8(f4str(d4field(d, "CUSNAM"))).c_str(), f4str(d4field(d, "BALANCE")));
  }
  code4initUndo(&cb);
  return 0;
}
