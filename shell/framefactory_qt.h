// A window made by the factory a module registered for a command, for the
// windows the main window opens itself (the working date).
#pragma once

class QMdiSubWindow;

// Neither added nor shown; null when no factory is registered.
QMdiSubWindow* MakeFrame(unsigned command);
