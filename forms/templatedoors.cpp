/*
 * Passes requests to edit a report template or close document windows to whatever hooks were
 * installed. Both calls take the window list anew and compare paths after folding case and
 * separators. Until hooks are set there are no windows, so editing returns 0 and closing returns
 * 1.
 */
#include "forms/templatedoors.h"

#include <algorithm>
#include <cctype>

namespace {

TemplateEditorHooks& Hooks() {
  static TemplateEditorHooks hooks;
  return hooks;
}

std::string Folded(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Either separator names the same file.
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::vector<OpenDocumentWindow> OpenWindows() {
  return Hooks().openDocuments ? Hooks().openDocuments() : std::vector<OpenDocumentWindow>{};
}

}  // namespace

void SetTemplateEditorHooks(TemplateEditorHooks hooks) { Hooks() = std::move(hooks); }

int EditReportTemplate(void* report, const char* path, void* returnWindow, int returnCommand) {
  const std::string wanted = Folded(path != nullptr ? path : "");
  for (const OpenDocumentWindow& w : OpenWindows()) {
    // A window already on the file is just activated; report and the return command are not passed
    // to it.
    if (Folded(w.path) != wanted) continue;
    if (w.activate) w.activate();
    return 1;
  }
  if (!Hooks().open) return 0;
  return Hooks().open(path != nullptr ? path : "", report, returnWindow, returnCommand) ? 1 : 0;
}

int CloseDocumentsByPath(const char* text) {
  // Null or empty text is found in every path, so it matches every window.
  const std::string part = Folded(text != nullptr ? text : "");
  for (const OpenDocumentWindow& w : OpenWindows()) {
    if (Folded(w.path).find(part) == std::string::npos) continue;
    if (w.activate) w.activate();
    if (w.saveAndClose && !w.saveAndClose()) return 0;
  }
  return 1;
}
