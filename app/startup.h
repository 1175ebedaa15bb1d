// Start-up: what the higher subsystems offer the lower ones (windows,
// commands, callback tables, hooks), installed once before the program or a
// test opens its main window.
#pragma once

void InstallProgramParts();
// Lets go of what InstallProgramParts made that outlives the windows.
void ReleaseProgramParts();
