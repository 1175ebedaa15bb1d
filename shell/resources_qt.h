// Widgets from resources: the language sets as the program sees them (Thai
// built in, English from the LNGPACK library), menus with their command
// ids, shortcuts from accelerator tables, and dialogs laid out from their
// templates.
#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

#include "base/resources.h"

class QMenu;
class QMenuBar;
class QShortcut;
class QWidget;

// ---------------------------------------------------------------------------
// Language sets.

// Makes the built-in Thai set the active one (read on the first call).
void InstallBuiltInResources();
// The active set; the built-in one when none was installed yet.
const ResourceSet& UiResources();
// A string of the active set; empty when it has none.
QString ResourceString(int id);

// Loads "LNGPACK.rcc" ("LNGPACK_A.rcc" in audit mode) from the program
// folder (name matched in any case) and makes its English set the active
// one. On failure the handler gets "Error" and "LoadLibrary '%s'
// failed.\nGetLastError returned %u\n" with the path and an errno-style code
// (2 missing, 13 unreadable, 8 not a resource library), and the Thai set
// stays.
bool LoadLanguageLibrary(const QString& programFolder, bool audit);
// An English-speaking user's session: the resource library, then the
// English messages and the language folder "ENG" of the program folder.
// When the library fails to load (its box shown) the session goes on
// wholly in Thai: Thai resources, messages, folder and language.
bool UseEnglishLanguage(const QString& programFolder, bool audit);
// Back to the built-in set; the library file is released.
void FreeLanguageLibrary();
bool IsLanguageLibraryLoaded();
// Who shows the failure of LoadLanguageLibrary: a plain box without owner
// unless replaced (tests record it). An empty function restores the box.
using LanguageLoadFailure = std::function<void(const QString& caption, const QString& text)>;
void SetLanguageLoadFailureHandler(LanguageLoadFailure handler);

// ---------------------------------------------------------------------------
// Menus. Every command action carries its command id as its data.

// Empties the bar and fills it with the menu's items.
void FillMenuBar(QMenuBar* bar, const MenuResource& menu);
// Appends items to a menu, popups as sub-menus.
void FillMenu(QMenu* menu, const std::vector<MenuResourceItem>& items);
// The command id of an action; 0 for separators and sub-menus.
int MenuCommand(const QAction* action);
// The first action with the command, searched through sub-menus; null when
// none. root is a QMenuBar or a QMenu.
QAction* FindMenuCommand(const QWidget* root, int command);
// The action with the command only as a user can choose it: itself enabled
// and reached through enabled sub-menus only (an entry inside a greyed
// popup keeps its own enabled state); null otherwise.
QAction* FindChoosableMenuCommand(const QWidget* root, int command);

// ---------------------------------------------------------------------------
// Accelerators.

QKeySequence AcceleratorKeySequence(const Accelerator& accelerator);
// One shortcut per entry on the widget and its children; each runs the
// handler with its command id.
std::vector<QShortcut*> InstallAccelerators(QWidget* parent, const AcceleratorTable& table,
                                            std::function<void(int command)> handler);

// ---------------------------------------------------------------------------
// Dialog templates.

// Name of the property holding a built control's id.
constexpr const char* kControlIdProperty = "qvControlId";

// Base units of a font (see resources.h).
DialogBaseUnits BaseUnitsOf(const QFont& font);
// The dialog font of a template.
QFont TemplateFont(const DialogTemplate& dialog);
// A rectangle in dialog units, in pixels.
QRect DialogUnitsToPixels(const QRect& units, const DialogBaseUnits& base);

// Creates a template's controls on host, in template order (which is also
// the tab order), at their converted positions, and sets the host's font and
// size. Returns the controls with their ids.
std::vector<std::pair<int, QWidget*>> BuildTemplateControls(QWidget* host, const DialogTemplate& dialog);
// The first control built with the id, or null.
QWidget* FindTemplateControl(const QWidget* host, int id);
// Puts replacement where the control with the id stands (same geometry, id,
// tab position) and deletes the control. Returns replacement, or null (and
// replacement untouched) when host has no such control.
QWidget* ReplaceTemplateControl(QWidget* host, int id, QWidget* replacement);

// A dialog laid out from a template. Buttons report their id through
// commandTriggered and OnCommand; as in the original, 1 accepts and 2
// rejects unless OnCommand is overridden.
class CResourceDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CResourceDialog(const DialogTemplate& dialog, QWidget* parent = nullptr);

  QWidget* Control(int id) const { return FindTemplateControl(this, id); }
  template <class T>
  T* ControlAs(int id) const {
    return qobject_cast<T*>(Control(id));
  }
  QWidget* ReplaceControl(int id, QWidget* replacement) { return ReplaceTemplateControl(this, id, replacement); }
  const DialogTemplate& Template() const { return template_; }
  DialogBaseUnits BaseUnits() const { return BaseUnitsOf(font()); }

 signals:
  void commandTriggered(int id);

 protected:
  virtual void OnCommand(int id);

 private:
  DialogTemplate template_;
};
