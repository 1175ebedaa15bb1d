// The program-wide insert mode.
#include "base/insertmode.h"

#include <utility>

namespace {

int g_insert_mode = 0;
std::function<void(int)> g_insert_listener;

}  // namespace

int GetInsertMode() { return g_insert_mode; }

// Any nonzero mode is stored and passed on as 1, and a listener hears each call, even one that
// leaves the mode as it was.
void SetInsertMode(int mode) {
  g_insert_mode = mode != 0 ? 1 : 0;
  if (g_insert_listener) g_insert_listener(g_insert_mode);
}

void ToggleInsertMode() { SetInsertMode(g_insert_mode == 0 ? 1 : 0); }

void SetInsertModeListener(std::function<void(int mode)> listener) { g_insert_listener = std::move(listener); }
