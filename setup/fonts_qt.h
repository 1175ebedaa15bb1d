// The program's fonts made from the font choices: the menu font, the list
// font and the data font the forms, small dialogs and grids take.
#pragma once

#include <QFont>

class QWidget;

// Reads both choices from the profile section "CorvaneAcc" ("FontMenu",
// "FontData"), keeping the current values as defaults.
void LoadFontSettings();
// Writes both choices back; at exit.
void SaveFontSettings();
// A screen up to 800 pixels wide: the data font's default is smaller there.
bool FontSmallScreen();
// ValidateFontChoices with this screen's size.
void ValidateFontSettings();
// (Re)creates the fonts from the choices; with a window, redraws the main
// window's menu bar and gives the data font to the window's fields.
void ApplyFontSettings(QWidget* window);

// The user who logs in brings his own choices: they replace the
// program's and the fonts are made again. Called once at start-up.
void RegisterUserFontChoices();

const QFont& ProgramMenuFont();
const QFont& ProgramListFont();
const QFont& ProgramDataFont();
