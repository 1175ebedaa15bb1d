/*
 * Gives a report run its preset answers while no dialogs are installed, and keeps the installed
 * dialogs and the file-type hook for the whole program.
 */
#include "report/rwtdialogs.h"

namespace {

RwtDialogs quietDialogs;
RwtDialogs* active = nullptr;
FileTypeQuestionHook fileTypeHook;

}  // namespace

int RwtDialogs::AskScope(RwtScopeRequest& request) {
  // A condition that does not parse ends the run as cancelled, since nobody can correct it.
  if ((request.enableMask & 2) && !request.condition.empty() && request.conditionParses &&
      !request.conditionParses(request.condition))
    return kRwtCancelled;
  return request.firstPage > request.lastPage ? kRwtBadPages : 0;
}

bool RwtDialogs::AskFileType(int* sdf) {
  if (fileTypeHook) return fileTypeHook(sdf);
  *sdf = 0;
  return true;
}

RwtDialogs& ReportDialogs() { return active ? *active : quietDialogs; }
void SetReportDialogs(RwtDialogs* dialogs) { active = dialogs; }
void SetFileTypeQuestionHook(FileTypeQuestionHook hook) { fileTypeHook = std::move(hook); }
