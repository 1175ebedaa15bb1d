// The doors to the report-template editor and the other document windows
// (previews, editors), which live in the report writer's layer: it fills
// the hooks at start-up, and the framework's print maintenance goes through
// them to edit a form or to close the windows of a file it rewrites.
#pragma once

#include <functional>
#include <string>
#include <vector>

// An open document window of the program.
struct OpenDocumentWindow {
  std::string path;
  std::function<void()> activate;
  // The save-modified question, then the close; false when the user
  // refused (the window stays open).
  std::function<bool()> saveAndClose;
};

struct TemplateEditorHooks {
  // Every open document window, of every kind.
  std::function<std::vector<OpenDocumentWindow>()> openDocuments;
  // Opens path in the template editor, telling it the report and the window
  // and command to send after saving; false when it cannot open the file.
  std::function<bool(const std::string& path, void* report, void* returnWindow, int returnCommand)> open;
};
void SetTemplateEditorHooks(TemplateEditorHooks hooks);

// Activates the window already showing path (compared without regard to
// case), or opens path in the editor. 1, or 0 when the editor cannot open it.
int EditReportTemplate(void* report, const char* path, void* returnWindow, int returnCommand);
// Asks every open document window whose path contains text (any case) to
// save and close. 0 as soon as the user refuses a save (the rest stay
// open), else 1.
int CloseDocumentsByPath(const char* text);
