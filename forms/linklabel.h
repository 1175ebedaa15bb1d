// Link texts and document paths that a field or a link label opens. Only
// web and mail addresses are opened as links, and never a program or a data
// file of the system; opening itself goes to the desktop's opener (see
// linklabel_qt.h), never to a shell.
#pragma once

#include <string>

// 1 when the text contains one of the link prefixes ("www.", "http:",
// "mailto:", ...), as written.
int IsUrlText(const char* text);
// 1 when the name contains a program or data file ending (".EXE", ".DBF",
// ...), in any case.
int IsProtectedFileName(const char* text);

// True for a file the system would run rather than open: one that may be
// executed and starts as a program or a script does. Folders are not.
bool IsProgramFile(const std::string& path);

// The address a link text opens: http, https, ftp and mailto addresses as
// they stand (a mail address keeps only its subject, body, cc and bcc), "www."
// and "ftp." names as web and ftp addresses; "" for anything else.
std::string LinkAddress(const std::string& link);

enum class LaunchKind {
  None,     // neither a link nor a path: the caller's ordinary handling
  Url,      // target is the address to open
  File,     // target is the document's full path
  Refused,  // a link or file that is not opened
};

struct LaunchTarget {
  LaunchKind kind = LaunchKind::None;
  std::string target;
};

// What a field's text opens. A link is cut at its first blank; a path loses
// everything from its first ';', and one without a drive lies under
// workFolder: below its "dat" folder unless the path starts with a
// separator.
LaunchTarget ResolveLaunchText(const std::string& text, const std::string& workFolder);
