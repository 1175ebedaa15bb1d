// The "--keys" switch of qvmain: a file's lines played into the program as
// a user's keys and menu choices.
#pragma once

#include <QStringList>

#include <functional>

class QMainWindow;

// Plays lines, one every fifth of a second, into the window that has the
// focus (mainFrame's when none has): "type TEXT" types the text, "key
// SEQUENCE" presses a key ("Tab", "Return", "Ctrl+F4"), "wait NAME" waits
// until the focus is in a shown window of that class or object name, "command ID"
// chooses the main menu's entry of that command as the user could: a line
// waits until its window (or its entry) is there, and an entry the user's
// rights grey out is passed over without running.
void PlayKeys(const QStringList& lines, const std::function<QMainWindow*()>& mainFrame);
