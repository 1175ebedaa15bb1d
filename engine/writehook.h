// Ours: a call before the engine changes any file. A save keeps the undo
// entries of its changes in memory and lets this write them, in one piece,
// just before the first of those changes reaches a table, memo or index
// file, whichever path the engine takes to get there (a write at once, a
// batch flushed at its end or early).
#pragma once

// hook(data) runs once, before this thread's next write or truncation of a
// file through the engine, and is then forgotten; a non-zero answer fails
// that write. Null forgets a hook set before.
void code4beforeNextWrite(int (*hook)(void* data), void* data);
