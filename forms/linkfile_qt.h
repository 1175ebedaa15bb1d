// The open-file dialog of the link-file list.
#pragma once

// Installs the system's open-file dialog as the link list's chooser; called
// at start-up.
void RegisterLinkFileChooser();
