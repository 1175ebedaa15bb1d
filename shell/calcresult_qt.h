// Where the calculator's result goes: the edit window that last lost the
// focus or ended (or had the focus when the calculator was started); when
// that window is gone, the text waits for the next in-place grid editor.
#pragma once

#include <string>

class QWidget;

void SetLastEditWindow(QWidget* edit);
QWidget* LastEditWindow();
// The text a grid's next in-place editor takes over; emptied by each result.
std::string& PendingEditText();

// Follows the focus: an edit window that loses it becomes the last one.
void TrackLastEditWindow();

// A result from the calculator: typed into the last edit window (whose text
// it replaces; the window is then forgotten), else kept as pending text.
void OnCalculatorResult(const std::string& text);

// Command 53622: the focused window becomes the last edit window when it is
// an edit, then the calculator starts. false when it could not be started.
bool RunCalculatorCommand();
