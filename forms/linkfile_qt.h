// What the shared field callbacks ask of the desktop: the open-file dialog
// of the link-file list and the keyboard layout.
#pragma once

// Installs the system's open-file dialog as the link list's chooser; called
// at start-up.
void RegisterLinkFileChooser();

// Tells the stock-code check whether the keyboard layout is Thai, from the
// input method's locale; called at start-up.
void RegisterThaiKeyboardQuery();
