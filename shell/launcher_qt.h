// The module windows' side of the launcher: the registry in which the
// module libraries put a factory per command at start-up (the shell never
// sees their headers), the class name and frame key every module window
// carries, the search for an open window of a class, and the launch steps.
#pragma once

#include <QMdiSubWindow>
#include <functional>
#include <string>
#include <vector>

class QMdiArea;

// Makes a new module window (not yet shown or added to the area). Each
// module library offers one registration function that the program calls
// at start-up, before the main window opens, for instance
//   RegisterFrameFactory(45020, [] { return new CArmasFrame; });
// The launch table (shell/launcher.h) gives the class name, level and
// variant of each command; the launcher marks the window with them.
using FrameFactory = std::function<QMdiSubWindow*()>;

void RegisterFrameFactory(unsigned command, FrameFactory factory);
void UnregisterFrameFactory(unsigned command);
bool HasFrameFactory(unsigned command);
// Every command a window is registered for, in ascending order.
std::vector<unsigned> FrameFactoryCommands();

// Commands that open a dialog of a module rather than a window (backup,
// restore, the cheque dialogs, system information, printer selection ...):
// the main window sets the current command and makes the checks the
// command needs, then runs the handler the module registered.
using CommandHandler = std::function<void()>;
void RegisterCommandHandler(unsigned command, CommandHandler handler);
void UnregisterCommandHandler(unsigned command);
// Runs the command's handler; false when none is registered.
bool RunCommandHandler(unsigned command);
// Every command a dialog is registered for, in ascending order.
std::vector<unsigned> CommandHandlerCommands();

// A window that takes commands: module frames route them to their form.
// The main window sends the commands it does not know to the active one.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // True when the command was handled.
  virtual bool OnFrameCommand(int command) = 0;
  // The command as the user sends it: a window that guards its commands by
  // rights asks them first. True when handled or refused.
  virtual bool SendCommand(int command) { return OnFrameCommand(command); }
};

// The class name a window was created as, and its frame key (document type
// and book code of a document window; empty for others).
std::string FrameClassOf(const QMdiSubWindow* frame);
void SetFrameClass(QMdiSubWindow* frame, const char* frameClass);
std::string FrameKeyOf(const QMdiSubWindow* frame);
void SetFrameKey(QMdiSubWindow* frame, const char* key);

// From the active window on, in the order of the windows: the first of the
// class (any class when null) whose frame key begins with the key's two
// characters (when a key is given) is activated, and restored when it is
// minimised. Null when none matches.
QMdiSubWindow* ActivateOpenFrame(QMdiArea* area, const char* frameClass, const char* key);
// True when the area shows any window.
bool AnyOpenFrame(const QMdiArea* area);

// What a launch came to.
enum class LaunchResult {
  kNotAModule,   // the command opens no module window
  kNotBuilt,     // no module library registered a window for it yet
  kActivated,    // an open window was brought forward
  kCreated,      // a new window was opened
  kRefused,      // windows stayed open, or the level was refused
};

// The launch steps of a command: close the other windows first when the
// command needs it; bring an open window forward (per book: the one of
// the chosen book); set the current command; ask for the level; create the
// window with its class and frame key, put it in the area and show it; send
// the follow-up command to it. closeAll closes every window (asking the
// user) and is only called when the command needs it.
LaunchResult LaunchModule(QMdiArea* area, unsigned command, const std::function<void()>& closeAll);
