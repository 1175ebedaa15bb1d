// Fuzzes expressions: the input is the expression text, parsed against a
// small table with fields of every type, a second table reachable by alias
// and a name hook that supplies variables of each type (names starting with
// V, N, D or L). What parses is evaluated in every form; keys must have their
// stated length.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/xbase.h"

namespace {

struct Variables {
  char text[16] = "variable text  ";
  double number = -12.75;
  char date[9] = "20240229";
  int truth = 1;
};

int supplyName(const char* name, E4PARSE* state, void* data) {
  auto* v = static_cast<Variables*>(data);
  switch (name[0]) {
    case 'V': return e4functionAdd(state, 'C', 15, v->text);
    case 'N': return e4functionAdd(state, 'n', 8, &v->number);
    case 'D': return e4functionAdd(state, 'D', 8, v->date);
    case 'L': return e4functionAdd(state, 'L', sizeof(int), &v->truth);
    default: return -1;
  }
}

struct World {
  std::string folder;
  CODE4 cb{};
  DATA4* main = nullptr;
  Variables vars;

  World() {
    char tmpl[] = "/tmp/fuzz_expr_XXXXXX";
    folder = mkdtemp(tmpl) ? tmpl : "/tmp";
    if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) abort();
    cb.safety = 0;
    cb.errExpr = 0;
    cb.exprNameHook = supplyName;
    cb.exprNameHookData = &vars;
    const FIELD4INFO fields[] = {
        {"CODE", 'C', 10, 0, 0}, {"NAME", 'C', 30, 0, 0}, {"AMOUNT", 'N', 12, 2, 0},
        {"DOCDAT", 'D', 8, 0, 0}, {"FLAG", 'L', 1, 0, 0}, {"NOTE", 'M', 4, 0, 0},
        {"RATE", 'B', 8, 4, 0},  {"COUNT", 'I', 4, 0, 0}, {"PRICE", 'Y', 8, 4, 0},
        {"STAMP", 'T', 8, 0, 0}, {nullptr, 0, 0, 0, 0}};
    main = d4create(&cb, (folder + "/MAIN").c_str(), fields, nullptr);
    const FIELD4INFO otherFields[] = {{"KEY", 'C', 6, 0, 0}, {"QTY", 'N', 10, 3, 0},
                                      {nullptr, 0, 0, 0, 0}};
    DATA4* other = d4create(&cb, (folder + "/OTHER").c_str(), otherFields, nullptr);
    if (main == nullptr || other == nullptr) abort();
    d4blank(main);
    f4assign(d4field(main, "CODE"), "C\xA1\xB2-1");
    f4assign(d4field(main, "NAME"), "  Name with blanks  ");
    f4assignDouble(d4field(main, "AMOUNT"), -1234.5);
    f4assign(d4field(main, "DOCDAT"), "20240315");
    f4assign(d4field(main, "FLAG"), "T");
    f4memoAssign(d4field(main, "NOTE"), "a memo longer than its field width");
    f4assignDouble(d4field(main, "RATE"), 0.125);
    f4assignDouble(d4field(main, "COUNT"), -3);
    f4assignDouble(d4field(main, "PRICE"), 9.99);
    f4assign(d4field(main, "STAMP"), "20231231");
    if (d4write(main, 0, 0) != 0 || d4go(main, 1) != 0) abort();
    d4blank(other);
    f4assign(d4field(other, "KEY"), "K1");
    f4assignDouble(d4field(other, "QTY"), 0.5);
  }
  ~World() {
    code4initUndo(&cb);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

World& world() {
  static World w;
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  std::string text(reinterpret_cast<const char*>(data), size);
  EXPR4* e = expr4parse(w.main, text.c_str());
  if (e == nullptr) {
    // With errExpr off a failed parse is only a result and leaves no code;
    // anything else left pending would stop every later call.
    int code = error4code(&w.cb);
    if (code != 0 && code != e4expr) abort();
    error4set(&w.cb, 0);
    return 0;
  }
  int type = expr4type(e);
  if (type != 'C' && type != 'n' && type != 'D' && type != 'L') abort();
  char* p = nullptr;
  int len = expr4vary(e, &p);
  if (len < 0 || p == nullptr) abort();
  if (type == 'D' && len != 8) abort();
  expr4double(e);
  char* s = expr4str(e);
  if (s == nullptr) abort();
  if (type == 'L' && expr4true(e) < 0) abort();
  char* key = nullptr;
  if (expr4key(e, &key) != expr4keyLen(e) || key == nullptr) abort();
  if (expr4len(e) < 0) abort();
  expr4free(e);
  return 0;
}
