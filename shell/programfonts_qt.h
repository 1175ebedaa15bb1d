// The program's data font and list font as the font settings make them
// from the user's choices. The set-up fills the sources when it makes the
// fonts; until then there are none and every window keeps its own font.
#pragma once

class QFont;

using ProgramFontSource = const QFont* (*)();
void SetProgramFontSources(ProgramFontSource data, ProgramFontSource list);

// The data font: the edits of the small shared dialogs and of the text
// input dialog, the grids' cells (a form grid's at most 14 pixels high).
// Null while none is made.
const QFont* ProgramDataFontIfSet();
// The list font: the menu font's face and weight, at most 10 points. Null
// while none is made.
const QFont* ProgramListFontIfSet();
