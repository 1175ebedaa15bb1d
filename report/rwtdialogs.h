// What a report run asks the user and shows while it prints, behind one
// interface: the widget layer installs dialogs (rwtdialogs_qt.h), tests and
// the command-line runner install scripts or leave the quiet default. No
// window here.
#pragma once

#include <functional>
#include <string>

// The report's result codes that the dialogs give.
constexpr int kRwtCancelled = 9107;
constexpr int kRwtOutputFailed = 9104;
constexpr int kRwtBadPages = 9111;

// The scope dialog's fields, filled by the run and read back after OK.
struct RwtScopeRequest {
  // Enable mask: 1 range, 2 condition, 4 copies, 8 iterations, 16 pages.
  int enableMask = 0;
  std::string from, to;
  std::string condition;  // code page 874, 0xA0 as it is
  int copies = 1;
  int iterations = 1;
  int firstPage = 1;
  int lastPage = 9999;
  int output = 1;          // 1 screen, 2 printer, 3 file
  bool outputFixed = false;
  // Checks a typed condition: true when it parses on the master table.
  std::function<bool(const std::string&)> conditionParses;
};

class RwtDialogs {
 public:
  virtual ~RwtDialogs() = default;
  // The output choice (1 screen, 2 printer, 3 file) starting from *choice;
  // false on Cancel.
  virtual bool AskOutput(int* choice) { return true; }
  // The scope dialog: 0, kRwtBadPages or kRwtCancelled.
  virtual int AskScope(RwtScopeRequest& request);
  // The paper choice (1 8-inch, 2 15-inch, 4 the printer's); mask 1, 2 and
  // 4 tells which are offered. False on Cancel.
  virtual bool AskPaper(int enableMask, int* choice) { return true; }
  // Text (0) or SDF (1) for a file output; false on Cancel.
  virtual bool AskFileType(int* sdf);
  // The output file's name, starting from *path; false on Cancel.
  virtual bool AskSaveFile(std::string* path) { return true; }
  // A plain OK box (the template's "Prompt").
  virtual void ShowPrompt(const std::string& text) {}
  // The wait dialog.
  virtual void WaitShow() {}
  virtual void WaitHide() {}
  virtual void WaitCounters(const std::string& copies, int page, long line) {}
  virtual void WaitPiece(const std::string& piece) {}
  // Pumps waiting events; true once the user has confirmed a cancel.
  virtual bool WaitCancelled() { return false; }
  // Clears the cancel before a new run.
  virtual void WaitReset() {}
  // The debug dialog: false on Cancel.
  virtual bool Debug(const std::string& mainLine, const std::string& secondLine) { return true; }
};

// The active dialogs; a quiet default answers every question with its
// preset. The installed object must outlive every run.
RwtDialogs& ReportDialogs();
void SetReportDialogs(RwtDialogs* dialogs);

// Hook: the file-type question (text or SDF) until the form framework's
// file-type dialog fills it. Unset: text.
using FileTypeQuestionHook = std::function<bool(int* sdf)>;
void SetFileTypeQuestionHook(FileTypeQuestionHook hook);
