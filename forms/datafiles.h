// Copying a file of the data folder (print forms, link files) and the text
// of a string resource by its id.
#pragma once

// Copies source to target byte for byte: 0 copied, -1 failed. The copy is
// written beside the target and replaces it only when complete, so a
// missing source, a full disk or a failed write leaves the target as it
// was. A source that cannot be opened shows LIB message 5001 with its path
// unless quiet; other failures are silent.
int CopyDataFile(const char* target, const char* source, int quiet);
inline int CopyDataFileMsg(const char* target, const char* source) { return CopyDataFile(target, source, 0); }
inline int CopyDataFileQuiet(const char* target, const char* source) { return CopyDataFile(target, source, 1); }

// The string of id in the active resources (code page 874), or "String
// table ID <id> not founded" when there is none. The text is the routine's,
// valid until the next call.
const char* GetResourceString(int id);
