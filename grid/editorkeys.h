// The key tables of the grid's in-place editors: which keys end an editor
// and with what last key, which first characters are typed into it, and how
// far an editor widens.
#pragma once

// The last key a key press ends the masked editor with; -1 when the edit
// takes the key itself. Enter ends as Tab; Up as Left unless Ctrl is held;
// Shift+Tab stays in the edit.
int MaskEditorEndKey(int key, bool ctrl, bool shift);
// The same for the date editor (F6 ends it; without a drop button only).
int DateEditorEndKey(int key, bool ctrl, bool shift);
// The drop-down list: arrows and pages end it only with Ctrl; Tab and Enter
// end it as Tab; Esc ends it with 27.
int ListEndKey(int key, bool ctrl);

// Whether the character that opened an editor is typed into it (1 is a
// click, Tab, Enter, space to '(' and the picker key are not).
bool MaskEditorTypesFirstChar(int c);
bool DateEditorTypesFirstChar(int c);

// The right edge of an editor whose text is textWidth wide: wider text
// widens it, at most to the grid's right edge, less 19 pixels when a button
// sits beside it.
int WidenedRight(int left, int right, int textWidth, int gridRight, bool hasButton);
