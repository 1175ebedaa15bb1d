// The program-wide insert mode of the field edits, shown by the status bar's
// INS/OVR pane: one setting for every edit of every window.
#pragma once

#include <functional>

// 1 insert, 0 overwrite (the start).
int GetInsertMode();
void SetInsertMode(int mode);
// The Insert key in any field edit. The listener (the status bar's INS/OVR)
// hears every change.
void ToggleInsertMode();
void SetInsertModeListener(std::function<void(int mode)> listener);
