// The export file-type question of the report writer (text or SDF): the
// forms' file-type dialog.
#pragma once

// Installs it (at start-up).
void RegisterFileTypeDialog();
// What the hook runs: false on Cancel; sdf 1 for an SDF file, else 0.
bool AskFileTypeDialog(int* sdf);
