// The engine object: initialisation, settings, the error model and the small
// utilities.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/internal.h"

namespace {

// Sets up and tears down the engine object, keeps its one pending error and hands out its
// settings. code4init must succeed first, since the error and the list of open tables live in the
// state it allocates. Failures pass through raiseReported, which stores the code and may call the
// process-wide reporter; the table code refuses most work until error4set clears it. code4initUndo
// closes the tables before it frees the state.
void stderrReporter(CODE4*, const char* title, const char* text) {
  std::fprintf(stderr, "%s\n%s\n", title, text ? text : "");
}

Error4Reporter g_reporter = stderrReporter;

// Decides only whether the reporter is called: with errOpen at 0 an e4open failure is still left
// pending.
bool reportsKind(const CODE4* cb, int code) {
  switch (code) {
    case e4open: return cb->errOpen != 0;
    case e4create: return cb->errCreate != 0;
    case e4expr: return cb->errExpr != 0;
    case e4fieldName: return cb->errFieldName != 0;
    case e4tagName: return cb->errTagName != 0;
    default: return true;
  }
}

}  // namespace

namespace xb {

namespace {

// The caller's code comes back in every case, even when it is not stored, so a failing function
// can return the result of raise directly.
int raiseReported(CODE4* cb, int code, bool report, const char* what, const char* detail, long extra) {
  if (cb == nullptr || cb->state == nullptr) return code;
  if (cb->state->errorCode < 0) return code;  // the first error stays
  // An unknown field, tag or expression with its switch off is only a
  // result: callers probe names this way, and a pending error would stop
  // every later call of the engine.
  bool quiet = (code == e4fieldName && !cb->errFieldName) || (code == e4tagName && !cb->errTagName) ||
               (code == e4expr && !cb->errExpr);
  if (quiet) return code;
  // Stored before the reporter runs, so a reporter that calls error4code sees this error.
  cb->state->errorCode = code;
  if (report && g_reporter) {
    char title[64];
    std::snprintf(title, sizeof title, "Error No :%4d (%ld)", code, extra);
    std::string text;
    if (what) text += what;
    if (detail) {
      if (!text.empty()) text += "\n";
      text += detail;
    }
    g_reporter(cb, title, text.c_str());
  }
  return code;
}

}  // namespace

int raise(CODE4* cb, int code, const char* what, const char* detail, long extra) {
  return raiseReported(cb, code, cb != nullptr && reportsKind(cb, code), what, detail, extra);
}

// Whatever the code, errOpen alone decides whether a refused open is reported.
int raiseRefusedOpen(CODE4* cb, int code, const char* what, const char* detail) {
  return raiseReported(cb, code, cb != nullptr && cb->errOpen != 0, what, detail, 0);
}

}  // namespace xb

void error4setReporter(Error4Reporter reporter) { g_reporter = reporter ? reporter : stderrReporter; }

int code4init(CODE4* cb, void*, long version, long size) {
  if (cb == nullptr) return e4parm;
  if (version != kEngineVersion) return e4version;
  // Checked before the memset, which would write past the caller's object if its CODE4 were
  // smaller than this one.
  if (size != static_cast<long>(sizeof(CODE4))) return e4structSize;
  std::memset(static_cast<void*>(cb), 0, sizeof(CODE4));
  cb->accessMode = OPEN4DENY_NONE;
  cb->autoOpen = 1;
  cb->safety = 1;
  // A negative count makes tryLock retry without end, sleeping lockDelay milliseconds between
  // tries; 0 and 1 both mean a single try.
  cb->lockAttempts = -1;
  cb->lockDelay = 100;
  // With 1, taking a new lock first releases those of every table of this engine; with 2, only
  // those of the table being locked.
  cb->unlockAuto = 1;
  cb->singleOpen = 1;
  cb->errOpen = cb->errCreate = cb->errExpr = cb->errFieldName = 1;
  cb->errGo = cb->errRelate = cb->errSkip = cb->errTagName = 1;
  cb->errDefaultUnique = r4uniqueContinue;
  cb->optimize = 1;
  cb->optimizeWrite = 1;
  cb->memoBlockSize = 64;
  cb->indexCacheKB = 4096;
  std::strcpy(cb->dateFormat, "MM/DD/YY");
  cb->state = new (std::nothrow) Code4State;
  if (cb->state == nullptr) return e4memory;
  return 0;
}

int code4close(CODE4* cb) {
  if (cb == nullptr || cb->state == nullptr) return -1;
  int result = 0;
  // d4close removes the handle from the list; close clones before bases.
  while (!cb->state->tables.empty()) {
    DATA4* d = cb->state->tables.back();
    int saved = cb->state->errorCode;
    // While an error is pending d4close returns before it takes the handle off the list, and this
    // loop would never end.
    cb->state->errorCode = 0;  // closing must happen even while an error is pending
    if (d4close(d) < 0) result = -1;
    // An earlier error wins over one raised by the close; if there was none, the close's own stays
    // pending.
    if (saved < 0) cb->state->errorCode = saved;
  }
  return result;
}

int code4initUndo(CODE4* cb) {
  if (cb == nullptr || cb->state == nullptr) return -1;
  code4close(cb);
  delete cb->state;
  cb->state = nullptr;
  return 0;
}

DATA4* code4data(CODE4* cb, const char* alias) {
  if (cb == nullptr || cb->state == nullptr || alias == nullptr) return nullptr;
  // Asked for by name at every table selection: lengths first.
  const size_t n = std::strlen(alias);
  // A clone carries its base's alias but is added to the list later, so the base is found first.
  for (DATA4* d : cb->state->tables)
    if (d->impl->alias.size() == n && strcasecmp(d->impl->alias.c_str(), alias) == 0) return d;
  return nullptr;
}

const char* code4dateFormat(CODE4* cb) { return cb ? cb->dateFormat : ""; }

int code4dateFormatSet(CODE4* cb, const char* picture) {
  if (cb == nullptr || picture == nullptr) return -1;
  std::snprintf(cb->dateFormat, sizeof cb->dateFormat, "%s", picture);
  return 0;
}

// Open tables keep the switches they copied when opened; only later opens see these.
int code4optStart(CODE4* cb) {
  if (xb::pending(cb)) return e4codeBase;
  cb->optimize = 1;
  cb->optimizeWrite = 1;
  return 0;
}

int code4optSuspend(CODE4* cb) {
  if (xb::pending(cb)) return e4codeBase;
  int result = 0;
  for (DATA4* d : cb->state->tables)
    if (d4flush(d) < 0) result = -1;
  return result;
}

int error4code(CODE4* cb) { return cb && cb->state ? cb->state->errorCode : e4parm; }

// Callers pair two calls to report without leaving an error: d4go sets 0, raises, then puts the
// saved code back.
int error4set(CODE4* cb, int code) {
  if (cb == nullptr || cb->state == nullptr) return e4parm;
  int old = cb->state->errorCode;
  cb->state->errorCode = code;
  return old;
}

int error4describe(CODE4* cb, int code, long extra, const char* s1, const char* s2) {
  return xb::raise(cb, code, s1, s2, extra);
}

#define QV_SETTING(Name, member)                                   \
  void c4set##Name(CODE4* cb, int v) {                             \
    if (cb) cb->member = v;                                        \
  }                                                                \
  int c4get##Name(const CODE4* cb) { return cb ? cb->member : 0; }

// Access mode, read-only and the optimize switches are copied into a handle at open, while the
// lock settings are read at each lock.
QV_SETTING(AccessMode, accessMode)
QV_SETTING(ReadOnly, readOnly)
QV_SETTING(AutoOpen, autoOpen)
QV_SETTING(Safety, safety)
QV_SETTING(LockAttempts, lockAttempts)
QV_SETTING(LockDelay, lockDelay)
QV_SETTING(UnlockAuto, unlockAuto)
QV_SETTING(SingleOpen, singleOpen)
QV_SETTING(ErrOpen, errOpen)
QV_SETTING(ErrCreate, errCreate)
QV_SETTING(ErrExpr, errExpr)
QV_SETTING(ErrFieldName, errFieldName)
QV_SETTING(ErrGo, errGo)
QV_SETTING(ErrRelate, errRelate)
QV_SETTING(ErrSkip, errSkip)
QV_SETTING(ErrTagName, errTagName)
QV_SETTING(Optimize, optimize)
QV_SETTING(OptimizeWrite, optimizeWrite)
QV_SETTING(IndexCacheKB, indexCacheKB)
#undef QV_SETTING

void c4setHWnd(CODE4* cb, void* owner) {
  if (cb) cb->hWnd = owner;
}
void* c4getHWnd(const CODE4* cb) { return cb ? cb->hWnd : nullptr; }

void* u4alloc(long size) {
  // Even a request for nothing yields a block, so null means only that memory ran out.
  if (size <= 0) size = 1;
  return std::calloc(1, static_cast<size_t>(size));
}

void u4free(void* p) { std::free(p); }

void u4nameExt(char* buf, int size, const char* ext, int replace) {
  if (buf == nullptr || size <= 0 || ext == nullptr) return;
  if (*ext == '.') ++ext;
  std::string name(buf);
  size_t slash = name.find_last_of("/\\");
  size_t dot = name.rfind('.');
  // A dot counts only after the last separator: "data.v1/file" has its dot at 7 - 3 = 4, before
  // the slash at 7, so "cdx" is appended to give "data.v1/file.cdx".
  bool has = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (has && !replace) return;
  if (has) name.resize(dot);
  name += '.';
  name += ext;
  std::snprintf(buf, static_cast<size_t>(size), "%s", name.c_str());
}

double c4atod(const char* text, int len) {
  if (text == nullptr || len <= 0) return 0.0;
  return xb::parseNumber(text, static_cast<size_t>(len));
}
