// What the program's start-up decides without a window: the version text,
// the checks that end a start-up on a broken installation before anything
// is written, the window placement kept in the profile, and what a menu
// command asks before its module opens.
#pragma once

#include <string>

// "1.0.x.xx" with the four characters from the first 'x' replaced by the
// version ("%.2f" from 0 on, "%.0f" below), blank-padded or cut to four:
// 1.22 gives "1.0.1.22", -1 gives "1.0.-1  ".
std::string VersionText(double version);

// IS messages of a broken installation.
constexpr int kMsgFileMissing = 1;     // '%s' does not exist.
constexpr int kMsgBadFileContent = 21; // Cannot evaluate %s.
constexpr int kMsgCannotOpen = 313;    // Cannot open %s.

// The security folder and the tables the program reads there must exist
// and be readable tables; checked read-only, before anything could repair
// (and so write) them. 0, or -1 after an error box naming what is wrong.
int CheckSecurityFolder();
// The user table opens with its index (after the index check of the
// security tables); 0, or -1 after an error box.
int CheckUserTable();
// Reads the program's database version ("DB_FILES/DB_VER.REF" of the
// program folder). 0, or -1 after an error box when the file is missing,
// unreadable or holds no version.
int CheckProgramVersion();

// The main window's placement in the profile: "flags,show,left,top,right,
// bottom". show is 1 normal, 2 minimised, 3 maximised.
struct WindowPlacement {
  int flags = 0;
  int show = 1;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
std::string FormatWindowPlacement(const WindowPlacement& placement);
// False (out untouched) unless the text holds six integers and a rectangle
// with a positive size.
bool ParseWindowPlacement(const std::string& text, WindowPlacement* out);

// ---------------------------------------------------------------------------
// Menu commands.

// What a command asks before its window opens: the user level (0 none) and
// whether every module window must be closed first.
struct CommandNeeds {
  int level = 0;
  bool noWindowOpen = false;
};
CommandNeeds NeedsOfCommand(unsigned command);
