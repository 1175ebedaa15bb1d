#include "stock/stockio.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "data/recordlock.h"
#include "data/writescope.h"
#include "engine/xbase.h"
#include "shell/messages.h"

namespace {

StockLockTestHook g_lockHook = nullptr;
int g_lockCount = 0;
int g_callSerial = 0;
RunLogWriter g_runLog = nullptr;
std::string g_sink;

}  // namespace

std::string FieldText(FIELD4* f) { return std::string(f4ptr(f), static_cast<size_t>(f4len(f))); }

void SetFieldText(FIELD4* f, const std::string& text) { f4assignN(f, text.data(), text.size()); }

std::string PadText(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

int StockWrite(DATA4* d) {
  WriteScope scope;
  if (scope.Write(d, d4recNo(d)) != 0) scope.Fail();
  return scope.Commit();
}

int StockAppend(DATA4* d) {
  WriteScope scope;
  if (scope.Append(d) != 0) scope.Fail();
  return scope.Commit();
}

int StockDelete(DATA4* d) {
  WriteScope scope;
  if (scope.Delete(d) != 0) scope.Fail();
  return scope.Commit();
}

int StockLockRecord(DATA4* d) {
  ++g_lockCount;
  if (g_lockHook != nullptr && g_lockHook(g_lockCount) != 0) return -1;
  return LockRecord(d, 0);
}

void SetStockLockTestHook(StockLockTestHook hook) { g_lockHook = hook; }
void ResetStockLockCount() {
  g_lockCount = 0;
  ++g_callSerial;
}
int StockCallSerial() { return g_callSerial; }

void SetRunLogWriter(RunLogWriter writer) { g_runLog = writer; }

int WriteRunLog(int number, ...) {
  // The log wording of a box message stands at its number plus 1000.
  std::string text = MessageText(MessageFileKind::Application, number + 1000);
  if (text.empty()) text = MessageText(MessageFileKind::Application, number);
  va_list args;
  va_start(args, number);
  std::string entry = FormatMessageText(text, &args);
  va_end(args);
  if (g_runLog != nullptr) return g_runLog(number, entry.c_str());
  char head[16];
  std::snprintf(head, sizeof head, "%d\t", number);
  g_sink += head + entry + "\n";
  return static_cast<int>(entry.size());
}

const std::string& RunLogSink() { return g_sink; }
void ClearRunLogSink() { g_sink.clear(); }
