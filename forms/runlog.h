// The run log of long runs (recalculations, checks, conversions): one
// numbered message per entry, paged like the printer, shown in the report
// preview at the end or kept as a named text file in the data folder. Also
// two small services: joining a folder and a file name, and counting the
// records that meet a condition.
//
// Use:
//   SetRunLogNotice(1);          // "nothing to report" when the run wrote nothing
//   OpenRunLog(nullptr, 0);      // a temporary log, shown at the end
//   WriteRunLog(2105, code, n);  // message 2105's run-log wording (3105)
//   CloseRunLog();
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

#include "engine/xbase.h"

// The heading of every log and the message numbers the log itself shows.
constexpr int kMsgRunLogHeading = 316;
constexpr int kMsgRunLogNothing = 633;
constexpr int kMsgRunLogCannotCreate = 1030;
// What 1030 names when the temporary log cannot be made.
constexpr int kMsgRunLogTemporary = 9985;

// While set (the start value), closing a log that received nothing, or
// closing with no log open, says so with an information box and a beep.
void SetRunLogNotice(int flag);
int RunLogNotice();

// Opens the log: name gives "<data folder>/<name>.TXT", kept after the run;
// null a temporary file that the preview shows at the end and that is then
// deleted. number above 0 writes that message under the heading. On failure
// (message 1030 shown) no log is open and entries become error boxes.
// A log already open is closed first.
void OpenRunLog(const char* name, int number);
// One entry: message number formatted with the printf arguments (numbers
// 2000-2999 take their run-log wording, the number plus 1000). Without an
// open log the message (unchanged number) is shown as an error box.
// Returns the characters written, 0 when a box was shown.
int WriteRunLog(int number, ...);
int WriteRunLogV(int number, va_list args);
// An entry already formatted by the caller (the writer shape the stock
// library's temporary log takes).
int WriteRunLogText(int number, const char* text);
// Ends the log: a named log is completed and kept; a temporary one with
// entries is shown in the preview and deleted; one without entries is
// deleted and, with the notice flag, the user told.
void CloseRunLog();
bool IsRunLogOpen();
// The path of the open log's file (for a named log, where it is written
// until the close puts it in place); empty when none is open.
const std::string& RunLogPath();

// What the report writer gives the log, filled at start-up: the page length
// of the current printer set-up, and the preview of a finished temporary log
// (the file is deleted once it returns). Unset: no page breaks, no preview.
struct RunLogHooks {
  std::function<int()> pageLength;
  std::function<void(const std::string& path)> show;
};
void SetRunLogHooks(RunLogHooks hooks);

// Every entry (written to a log or shown as a box) is also handed here, so
// that tests read what a run reported: the number as given and the text.
// A test seam: the program leaves it unset, and the entries go only where
// the run sends them.
using RunLogSink = std::function<void(int number, const std::string& text)>;
// Test seam: only tests call this; unset is the real routine.
void SetRunLogSink(RunLogSink sink);

// folder and name with exactly one separator between them ('/' written;
// either accepted); a bare drive "A:" gets "./" before the name. out gets
// the path and is returned.
char* JoinPath(char* out, const char* folder, const char* name);
std::string JoinPath(const std::string& folder, const std::string& name);

// The records of table that satisfy the logical expression ("RECTYP='9'"),
// counted by the engine's query without moving the table; 0 when the
// expression cannot be used.
long CountFilterMatches(DATA4* table, const char* expression);
