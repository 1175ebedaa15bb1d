// Module windows reached through the launch table and the registry.
#include "shell/launcher_qt.h"
#include "shell/framefactory_qt.h"

#include <QMdiArea>
#include <QVariant>
#include <map>

#include "shell/launcher.h"
#include "shell/modules.h"
#include "shell/rights.h"

namespace {

// Keeps two registries by command, frame factories and dialog handlers, and opens module windows
// from the first. LaunchModule joins the launch table with the factories: it looks for an open
// window of the entry's class if the entry allows that, and otherwise makes one, tags it and puts
// it in the area. The tags are dynamic properties of the QMdiSubWindow, by which later launches
// find it again. A factory must be registered before its command is launched, or no window can be
// made.
constexpr const char* kClassProperty = "qvFrameClass";
constexpr const char* kKeyProperty = "qvFrameKey";

std::map<unsigned, FrameFactory>& factories() {
  static std::map<unsigned, FrameFactory> all;
  return all;
}

// A window closed with WA_DeleteOnClose stays in the area's list, hidden, until the event loop
// deletes it; this test leaves it out.
bool isOpen(const QMdiSubWindow* w) { return w->isVisible() || w->isMinimized(); }

std::map<unsigned, CommandHandler>& handlers() {
  static std::map<unsigned, CommandHandler> all;
  return all;
}

}  // namespace

void RegisterCommandHandler(unsigned command, CommandHandler handler) { handlers()[command] = std::move(handler); }
void UnregisterCommandHandler(unsigned command) { handlers().erase(command); }
bool RunCommandHandler(unsigned command) {
  auto found = handlers().find(command);
  // A handler registered as an empty function counts as none.
  if (found == handlers().end() || !found->second) return false;
  // A copy: the handler may register or remove handlers itself.
  CommandHandler handler = found->second;
  handler();
  return true;
}

void RegisterFrameFactory(unsigned command, FrameFactory factory) { factories()[command] = std::move(factory); }
void UnregisterFrameFactory(unsigned command) { factories().erase(command); }
bool HasFrameFactory(unsigned command) { return factories().count(command) != 0; }
QMdiSubWindow* MakeFrame(unsigned command) {
  auto found = factories().find(command);
  return found == factories().end() ? nullptr : found->second();
}
std::vector<unsigned> FrameFactoryCommands() {
  std::vector<unsigned> commands;
  for (const auto& entry : factories()) commands.push_back(entry.first);
  return commands;
}

std::vector<unsigned> CommandHandlerCommands() {
  std::vector<unsigned> commands;
  for (const auto& entry : handlers()) commands.push_back(entry.first);
  return commands;
}

std::string FrameClassOf(const QMdiSubWindow* frame) {
  return frame->property(kClassProperty).toByteArray().toStdString();
}
void SetFrameClass(QMdiSubWindow* frame, const char* frameClass) {
  frame->setProperty(kClassProperty, QByteArray(frameClass != nullptr ? frameClass : ""));
}
std::string FrameKeyOf(const QMdiSubWindow* frame) { return frame->property(kKeyProperty).toByteArray().toStdString(); }
void SetFrameKey(QMdiSubWindow* frame, const char* key) {
  frame->setProperty(kKeyProperty, QByteArray(key != nullptr ? key : ""));
}

bool AnyOpenFrame(const QMdiArea* area) {
  for (QMdiSubWindow* w : area->subWindowList())
    if (isOpen(w)) return true;
  return false;
}

QMdiSubWindow* ActivateOpenFrame(QMdiArea* area, const char* frameClass, const char* key) {
  QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::CreationOrder);
  // From the active window onward, then round to it.
  const qsizetype start = std::max<qsizetype>(0, windows.indexOf(area->activeSubWindow()));
  for (qsizetype i = 0; i < windows.size(); ++i) {
    // With four windows and the third active, the order is 2, 3, 0, 1. With none active indexOf
    // gives -1, and start becomes 0.
    QMdiSubWindow* w = windows[(start + i) % windows.size()];
    if (!isOpen(w)) continue;
    if (frameClass != nullptr) {
      if (FrameClassOf(w) != frameClass) continue;
      // Only two characters count: key JV01 accepts a frame keyed JV02. A null key accepts any
      // frame of the class.
      if (key != nullptr && FrameKeyOf(w).compare(0, 2, std::string(key).substr(0, 2)) != 0) continue;
    }
    area->setActiveSubWindow(w);
    if (w->isMinimized()) w->showNormal();
    return w;
  }
  return nullptr;
}

LaunchResult LaunchModule(QMdiArea* area, unsigned command, const std::function<void()>& closeAll) {
  const LaunchEntry* entry = FindLaunchEntry(command);
  if (entry == nullptr) return LaunchResult::kNotAModule;
  if (entry->alone) {
    if (closeAll) closeAll();
    if (AnyOpenFrame(area)) return LaunchResult::kRefused;
  }
  // The book a user-menu entry or a voucher view named is for this launch
  // only: a window opened later from a plain menu entry takes its own
  // series, not the book last named.
  struct ForgetBook {
    ~ForgetBook() { SetMenuDocType(nullptr); }
  } forget;
  // A copy, so that key stays valid to the end of the launch. When no book is named key is null,
  // and any open window of the class will do.
  std::string book;
  if (entry->perBook && GetMenuDocType() != nullptr) book = GetMenuDocType();
  const char* key = entry->perBook && GetMenuDocType() != nullptr ? book.c_str() : nullptr;
  if (entry->activate && ActivateOpenFrame(area, entry->frameClass, key) != nullptr) return LaunchResult::kActivated;
  // Set before the factory runs, since the factory gets no argument. Not reached when an open
  // window was activated.
  SetCurrentCommand(command);
  if (entry->level > 0 && RequireLevel(entry->level) < 1) return LaunchResult::kRefused;
  auto found = factories().find(command);
  if (found == factories().end()) return LaunchResult::kNotBuilt;
  QMdiSubWindow* frame = found->second();
  if (frame == nullptr) return LaunchResult::kRefused;
  SetFrameClass(frame, entry->frameClass);
  // A key the factory set itself is kept. Otherwise the book becomes the key that
  // ActivateOpenFrame compares on later launches.
  if (entry->perBook && FrameKeyOf(frame).empty()) SetFrameKey(frame, key);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  area->addSubWindow(frame);
  frame->show();
  area->setActiveSubWindow(frame);
  // A frame that is not a CommandTarget gets no follow-up, and the result is still kCreated.
  if (entry->followUp != 0)
    if (auto* target = dynamic_cast<CommandTarget*>(frame)) target->SendCommand(static_cast<int>(entry->followUp));
  return LaunchResult::kCreated;
}
