// The language sets as Qt resources, and menus, shortcuts and dialogs built
// from them.
#include "shell/resources_qt.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResource>
#include <QShortcut>
#include <QTextEdit>

#include <cerrno>
#include <memory>

#include "base/messages.h"
#include "base/textutil.h"
#include "shell/rights.h"
#include "shell/statictext.h"

// The Thai set is compiled into every program that links the widgets
// (lngpack/CMakeLists.txt) and registers itself at start-up; registering it
// again here is harmless. The reference is weak so that a program built
// without the set still links: it then has no Thai resources.
extern int qInitResources_qvres_thai() __attribute__((weak));
// A weak symbol that was not linked has a null address, so the address is tested before the call;
// calling it unchecked would crash a program built without the set.
static void InitBuiltInResourceFiles() {
  if (qInitResources_qvres_thai) qInitResources_qvres_thai();
}

namespace {

const QString kThaiRoot = QStringLiteral(":/qvres/THAI");
const QString kEnglishRoot = QStringLiteral(":/qvres/ENG");

// Shared by the language functions below. A non-empty libraryPath means the English library is
// registered with Qt and its set was made active; the Thai set is read once and then kept, and the
// English list only grows.
struct LanguageState {
  std::unique_ptr<ResourceSet> thai;
  // Every English set read stays alive: callers may keep references into
  // the active set across a switch.
  std::vector<std::unique_ptr<ResourceSet>> english;
  QString libraryPath;  // registered library, empty when none
  bool installed = false;
  LanguageLoadFailure failure;
};

// A function-local static is constructed on first use, so a caller running during start-up
// initialisation still finds it ready.
LanguageState& State() {
  static LanguageState state;
  return state;
}

// Reads the set files under a resource folder. false when it holds none.
bool ReadResourceFolder(ResourceSet* set, const QString& root) {
  QDir dir(root);
  std::vector<std::string> names;
  for (const QString& name : dir.entryList(QDir::Files)) names.push_back(name.toStdString());
  bool any = false;
  // OrderSetFiles decides which names are parsed and in what order. The kind is dereferenced
  // unchecked below, so it must return only names that KindOfFile recognises.
  for (const std::string& set_file : ResourceSet::OrderSetFiles(std::move(names))) {
    const QString name = QString::fromStdString(set_file);
    std::optional<ResourceKind> kind = ResourceSet::KindOfFile(set_file);
    QFile file(dir.filePath(name));
    // A file that cannot be opened is passed over and the rest are still read.
    if (!file.open(QIODevice::ReadOnly)) continue;
    QByteArray text = file.readAll();
    set->Parse(*kind, std::string_view(text.constData(), static_cast<size_t>(text.size())),
               dir.filePath(name).toStdString());
    any = true;
  }
  // Parse errors are only logged. The result says that at least one file was opened, not that its
  // contents parsed well, so a set with errors is still used.
  for (const ResourceError& error : set->Errors()) qWarning("%s", error.Text().c_str());
  return any;
}

// Reads the Thai files on the first call only and returns the same object afterwards, so
// references to it hold across language switches. The result of the read is ignored: with no Thai
// files the set is simply one into which nothing was parsed.
const ResourceSet& ThaiSet() {
  LanguageState& state = State();
  if (!state.thai) {
    InitBuiltInResourceFiles();
    state.thai = std::make_unique<ResourceSet>();
    ReadResourceFolder(state.thai.get(), kThaiRoot);
  }
  return *state.thai;
}

// The file in the folder whose name matches in any case; the exact name
// joined to the folder when there is none.
QString FindFileNoCase(const QString& folder, const QString& name) {
  QDir dir(folder);
  // The exact spelling wins over a match that differs in case. When neither exists the joined path
  // is still returned, so the caller can test it and name it in its failure message.
  if (dir.exists(name)) return dir.filePath(name);
  for (const QString& entry : dir.entryList(QDir::Files)) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  }
  return dir.filePath(name);
}

void ReportLoadFailure(const QString& path, unsigned code) {
  const QString text =
      QString::asprintf("LoadLibrary '%s' failed.\nGetLastError returned %u\n", path.toUtf8().constData(), code);
  const QString caption = QStringLiteral("Error");
  LanguageState& state = State();
  // An installed handler replaces the box entirely. Without one, exec() blocks until the user
  // closes the box.
  if (state.failure) {
    state.failure(caption, text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
  box.exec();
}

}  // namespace

void InstallBuiltInResources() {
  LanguageState& state = State();
  const ResourceSet& thai = ThaiSet();
  state.installed = true;
  // While an English library is registered its set stays active; the call then only makes sure
  // that the Thai set has been read and marks it installed.
  if (state.libraryPath.isEmpty()) SetActiveResources(&thai);
}

const ResourceSet& UiResources() {
  if (!State().installed) InstallBuiltInResources();
  return ActiveResources();
}

QString ResourceString(int id) {
  const std::string* text = UiResources().FindString(id);
  return text ? QString::fromStdString(*text) : QString();
}

// Checks the file, registers it and reads its English folder, and switches the active set only
// once all that has worked. Failures meet at the end, where the code chosen on the way is
// reported.
bool LoadLanguageLibrary(const QString& programFolder, bool audit) {
  // The previous library is released before the new one is tried, so a failed load ends in Thai
  // even if English was active before.
  FreeLanguageLibrary();
  QString folder = programFolder;
  // A folder written with backslashes would not be split into directories outside Windows, so they
  // are turned into the separator Qt uses everywhere.
  folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString path = FindFileNoCase(folder, audit ? QStringLiteral("LNGPACK_A.rcc") : QStringLiteral("LNGPACK.rcc"));
  QFileInfo info(path);
  unsigned code = 0;
  if (!info.exists() || !info.isFile()) {
    code = ENOENT;
  } else if (!info.isReadable()) {
    code = EACCES;
  } else if (!QResource::registerResource(path)) {
    code = ENOEXEC;
  } else {
    auto set = std::make_unique<ResourceSet>();
    if (!ReadResourceFolder(set.get(), kEnglishRoot)) {
      // The file registered but gave no readable English set. The registration is undone here
      // because libraryPath was not set, so FreeLanguageLibrary would not release it.
      QResource::unregisterResource(path);
      code = ENOEXEC;
    } else {
      LanguageState& state = State();
      ThaiSet();
      state.installed = true;
      state.libraryPath = path;
      SetActiveResources(set.get());
      // Moving the unique_ptr hands over ownership but leaves the object where it is, so the
      // pointer just made active stays valid.
      state.english.push_back(std::move(set));
      return true;
    }
  }
  // If a set was installed earlier, the release at the top has already put Thai back. Otherwise
  // Thai is installed now, before the failure is shown.
  if (!State().installed) InstallBuiltInResources();
  ReportLoadFailure(path, code);
  return false;
}

bool UseEnglishLanguage(const QString& programFolder, bool audit) {
  if (!LoadLanguageLibrary(programFolder, audit)) {
    // Half English would leave Thai screens with English messages.
    SetSessionProfileLanguage('T');
    return false;
  }
  // Reached only after the library has loaded, so the language folder and the message language
  // change together with the resources.
  SetLanguageDir((programFolder.toLocal8Bit().toStdString() + "/ENG").c_str());
  SetMessageBoxEnglish(true);
  return true;
}

void FreeLanguageLibrary() {
  LanguageState& state = State();
  if (state.libraryPath.isEmpty()) return;
  // Thai takes over before the file is unregistered. The English set itself is not destroyed,
  // since the state still owns it.
  SetActiveResources(&ThaiSet());
  QResource::unregisterResource(state.libraryPath);
  state.libraryPath.clear();
}

bool IsLanguageLibraryLoaded() { return !State().libraryPath.isEmpty(); }

void SetLanguageLoadFailureHandler(LanguageLoadFailure handler) { State().failure = std::move(handler); }

// ---------------------------------------------------------------------------
// Menus.

namespace {

void ApplyMenuFlags(QAction* action, const MenuResourceItem& item) {
  if (item.HasFlag("grayed") || item.HasFlag("disabled")) action->setEnabled(false);
  // An item without this flag is left as Qt creates it, not checkable, so code that wants to tick
  // it later must make it checkable first.
  if (item.HasFlag("checked")) {
    action->setCheckable(true);
    action->setChecked(true);
  }
}

// Written as a template because QMenuBar and QMenu offer the same add functions without sharing a
// base that declares them. Popups recurse through FillMenu, so below the top level the container
// is a QMenu.
template <class Container>
void AddMenuItems(Container* container, const std::vector<MenuResourceItem>& items) {
  for (const MenuResourceItem& item : items) {
    switch (item.kind) {
      case MenuResourceItem::Kind::Separator:
        container->addSeparator();
        break;
      case MenuResourceItem::Kind::Popup: {
        QMenu* sub = container->addMenu(QString::fromStdString(item.text));
        // A popup's flags go on its menuAction, the entry that opens it. The commands inside keep
        // their own enabled state.
        ApplyMenuFlags(sub->menuAction(), item);
        FillMenu(sub, item.items);
        break;
      }
      case MenuResourceItem::Kind::Command: {
        QAction* action = container->addAction(QString::fromStdString(item.text));
        // MenuCommand reads this number back; it is the link from an action to its command.
        action->setData(item.command);
        ApplyMenuFlags(action, item);
        break;
      }
    }
  }
}

}  // namespace

void FillMenuBar(QMenuBar* bar, const MenuResource& menu) {
  bar->clear();
  AddMenuItems(bar, menu.items);
}

void FillMenu(QMenu* menu, const std::vector<MenuResourceItem>& items) { AddMenuItems(menu, items); }

int MenuCommand(const QAction* action) {
  if (!action || action->menu() || action->isSeparator()) return 0;
  bool ok = false;
  int command = action->data().toInt(&ok);
  // An action without numeric data also gives 0, so 0 cannot serve as a real command id.
  return ok ? command : 0;
}

// Searches depth first in menu order, so a match inside an earlier popup wins over a later one at
// the top level. Ask for non-zero ids only: separators report 0 and would match it.
QAction* FindMenuCommand(const QWidget* root, int command) {
  if (!root) return nullptr;
  for (QAction* action : root->actions()) {
    if (QMenu* sub = action->menu()) {
      if (QAction* found = FindMenuCommand(sub, command)) return found;
    } else if (MenuCommand(action) == command) {
      return action;
    }
  }
  return nullptr;
}

QAction* FindChoosableMenuCommand(const QWidget* root, int command) {
  if (!root) return nullptr;
  for (QAction* action : root->actions()) {
    // Testing before descending cuts off a whole greyed or hidden popup. An enabled command inside
    // a greyed popup is found by FindMenuCommand but not here. The root's own state is not tested.
    if (!action->isEnabled() || !action->isVisible()) continue;
    if (QMenu* sub = action->menu()) {
      if (QAction* found = FindChoosableMenuCommand(sub, command)) return found;
    } else if (MenuCommand(action) == command) {
      return action;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Accelerators.

namespace {

struct KeyMap {
  int virtualKey;
  Qt::Key key;
  bool keypad;
};

// Windows virtual-key codes that the ranges in AcceleratorKeySequence do not cover. The keypad
// operators are flagged because Qt tells them from the main keys only by the keypad modifier.
constexpr KeyMap kKeys[] = {
    {0x03, Qt::Key_Cancel, false}, {0x08, Qt::Key_Backspace, false}, {0x09, Qt::Key_Tab, false},
    {0x0D, Qt::Key_Return, false}, {0x13, Qt::Key_Pause, false},     {0x1B, Qt::Key_Escape, false},
    {0x20, Qt::Key_Space, false},  {0x21, Qt::Key_PageUp, false},    {0x22, Qt::Key_PageDown, false},
    {0x23, Qt::Key_End, false},    {0x24, Qt::Key_Home, false},      {0x25, Qt::Key_Left, false},
    {0x26, Qt::Key_Up, false},     {0x27, Qt::Key_Right, false},     {0x28, Qt::Key_Down, false},
    {0x2D, Qt::Key_Insert, false}, {0x2E, Qt::Key_Delete, false},    {0x6A, Qt::Key_Asterisk, true},
    {0x6B, Qt::Key_Plus, true},    {0x6D, Qt::Key_Minus, true},      {0x6E, Qt::Key_Period, true},
    {0x6F, Qt::Key_Slash, true},
};

}  // namespace

// Turns a Windows virtual-key code and its modifier bits into a Qt sequence. Codes for letters and
// digits equal their ASCII characters, so they map by offset.
QKeySequence AcceleratorKeySequence(const Accelerator& accelerator) {
  Qt::KeyboardModifiers modifiers;
  if (accelerator.modifiers & kAccelCtrl) modifiers |= Qt::ControlModifier;
  if (accelerator.modifiers & kAccelAlt) modifiers |= Qt::AltModifier;
  if (accelerator.modifiers & kAccelShift) modifiers |= Qt::ShiftModifier;
  const int vk = accelerator.key;
  Qt::Key key = Qt::Key_unknown;
  if (vk >= 'A' && vk <= 'Z') {
    key = static_cast<Qt::Key>(Qt::Key_A + (vk - 'A'));
  } else if (vk >= '0' && vk <= '9') {
    key = static_cast<Qt::Key>(Qt::Key_0 + (vk - '0'));
  } else if (vk >= 0x60 && vk <= 0x69) {
    // Keypad digits share Qt's digit keys and differ by the modifier: 0x65 gives Key_0 + 5, that
    // is Key_5, with KeypadModifier.
    key = static_cast<Qt::Key>(Qt::Key_0 + (vk - 0x60));
    modifiers |= Qt::KeypadModifier;
  } else if (vk >= 0x70 && vk <= 0x87) {
    // The range spans F1 to F24: 0x74 is four past 0x70 and gives F5.
    key = static_cast<Qt::Key>(Qt::Key_F1 + (vk - 0x70));
  } else {
    for (const KeyMap& k : kKeys) {
      if (k.virtualKey == vk) {
        key = k.key;
        if (k.keypad) modifiers |= Qt::KeypadModifier;
      }
    }
  }
  // An unknown code drops its modifiers too and gives an empty sequence, which no key press
  // triggers.
  if (key == Qt::Key_unknown) return QKeySequence();
  return QKeySequence(QKeyCombination(modifiers, key));
}

std::vector<QShortcut*> InstallAccelerators(QWidget* parent, const AcceleratorTable& table,
                                            std::function<void(int command)> handler) {
  std::vector<QShortcut*> shortcuts;
  for (const Accelerator& entry : table.entries) {
    // An entry whose key is unknown still gets a shortcut, so the returned list matches the
    // table's entries index for index. The parent owns the shortcuts.
    auto* shortcut = new QShortcut(AcceleratorKeySequence(entry), parent);
    // The shortcut fires only while the focus is on the parent or a widget inside it.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    const int command = entry.command;
    QObject::connect(shortcut, &QShortcut::activated, parent, [handler, command] {
      if (handler) handler(command);
    });
    shortcuts.push_back(shortcut);
  }
  return shortcuts;
}

// ---------------------------------------------------------------------------
// Dialog templates.

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The first argument is the total width of the 52 letters, not their average.
  return BaseUnitsFromFont(letters, metrics.height());
}

QFont TemplateFont(const DialogTemplate& dialog) {
  QFont font(QString::fromStdString(dialog.fontFace));
  font.setPointSize(dialog.fontPoints);
  return font;
}

QRect DialogUnitsToPixels(const QRect& units, const DialogBaseUnits& base) {
  // Width and height are converted as lengths, not as differences between converted edges, so
  // controls of equal template size get equal pixel sizes wherever they stand.
  return QRect(DialogUnitsToPixelsX(units.x(), base), DialogUnitsToPixelsY(units.y(), base),
               DialogUnitsToPixelsX(units.width(), base), DialogUnitsToPixelsY(units.height(), base));
}

namespace {

Qt::Alignment TextAlignment(const DialogControl& control) {
  // "center" wins when both styles are present; with neither, text is left-aligned.
  Qt::Alignment horizontal = control.HasStyle("center")  ? Qt::AlignHCenter
                             : control.HasStyle("right") ? Qt::AlignRight
                                                         : Qt::AlignLeft;
  return horizontal | (control.HasStyle("vcenter") ? Qt::AlignVCenter : Qt::AlignTop);
}

// The first matching style decides, in the order sunken, etched, plain. The black, grey and white
// frames share one plain box, and a control with none of these styles keeps its default frame.
void ApplyFrame(QFrame* frame, const DialogControl& control) {
  if (control.HasStyle("sunken")) {
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  } else if (control.HasStyle("etched")) {
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  } else if (control.HasStyle("border") || control.HasStyle("blackframe") || control.HasStyle("grayframe") ||
             control.HasStyle("whiteframe")) {
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
  }
}

// Creates the widget for a template control as a child of host, which owns it. Position, id,
// visibility and focus are left to BuildTemplateControls.
QWidget* CreateControl(QWidget* host, const DialogControl& control) {
  const QString text = QString::fromStdString(control.text);
  switch (control.kind) {
    case ControlKind::Static: {
      auto* label = new QLabel(host);
      // Plain text keeps a caption that looks like markup from being rendered as rich text.
      label->setTextFormat(Qt::PlainText);
      label->setText(text);
      label->setAlignment(TextAlignment(control));
      label->setWordWrap(!control.HasStyle("leftnowordwrap"));
      ApplyFrame(label, control);
      return label;
    }
    case ControlKind::Icon: {
      auto* label = new QLabel(host);
      // The label shows nothing by itself; the icon's name is kept as a property for other code to
      // read.
      label->setProperty("iconId", text);
      return label;
    }
    case ControlKind::Edit: {
      if (control.HasStyle("multiline")) {
        auto* edit = new QPlainTextEdit(text, host);
        edit->setReadOnly(control.HasStyle("readonly"));
        return edit;
      }
      auto* edit = new QLineEdit(text, host);
      edit->setReadOnly(control.HasStyle("readonly"));
      if (control.HasStyle("password")) edit->setEchoMode(QLineEdit::Password);
      return edit;
    }
    case ControlKind::Button: {
      auto* button = new QPushButton(text, host);
      if (control.HasStyle("default")) button->setDefault(true);
      return button;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(text, host);
      box->setTristate(control.HasStyle("3state"));
      return box;
    }
    case ControlKind::Radio:
      return new QRadioButton(text, host);
    case ControlKind::ComboBox: {
      auto* combo = new QComboBox(host);
      combo->setEditable(!control.HasStyle("dropdownlist"));
      return combo;
    }
    case ControlKind::ListBox:
      return new QListWidget(host);
    case ControlKind::Group: {
      auto* group = new QGroupBox(text, host);
      // A group box frames its neighbours; it must not hide them or take
      // their clicks.
      group->setAttribute(Qt::WA_TransparentForMouseEvents);
      return group;
    }
    case ControlKind::RichEdit: {
      auto* edit = new QTextEdit(host);
      edit->setPlainText(text);
      edit->setReadOnly(control.HasStyle("readonly"));
      return edit;
    }
    case ControlKind::Custom: {
      if (control.windowClass == "msctls_progress32") {
        auto* bar = new QProgressBar(host);
        bar->setTextVisible(false);
        return bar;
      }
      // Placeholder for a class the widget layer does not know.
      auto* frame = new QFrame(host);
      frame->setProperty("windowClass", QString::fromStdString(control.windowClass));
      ApplyFrame(frame, control);
      return frame;
    }
  }
  return new QWidget(host);
}

// The statics that wrap their words given the room their text needs in
// the font drawn, which may be wider than the one the screen was made for.
// A static that stops at the tab key names the field a form shows in its
// place; its text is no label's.
void FitWrappedTexts(QWidget* host, const DialogTemplate& dialog,
                     const std::vector<std::pair<int, QWidget*>>& built) {
  std::vector<TemplatePiece> pieces;
  bool any = false;
  for (size_t i = 0; i < built.size(); ++i) {
    QWidget* widget = built[i].second;
    // Controls and widgets are paired by index, so built must hold exactly one entry per template
    // control, in template order.
    const DialogControl& control = dialog.controls[i];
    const QRect r = widget->geometry();
    // Right and bottom are exclusive edges. QRect::right() is one less: for left 10 and width 50
    // it gives 59, while the piece needs 60.
    TemplatePiece piece{r.left(), r.top(), r.left() + r.width(), r.top() + r.height(), {}, false};
    auto* label = qobject_cast<QLabel*>(widget);
    // isHidden() is asked rather than isVisible(), because a host not yet on screen makes its
    // children invisible without hiding them. Other controls still join the list, but without a
    // height function.
    if (label != nullptr && control.kind == ControlKind::Static && !control.HasStyle("tabstop") &&
        label->wordWrap() && !label->isHidden() && !label->text().trimmed().isEmpty()) {
      const QString text = label->text().trimmed();
      const int frame = label->frameWidth() + label->margin();
      const Qt::Alignment alignment = label->alignment();
      piece.alignedRight = (alignment & Qt::AlignRight) != 0;
      // Returns -1 when the text cannot fit the width, 0 when one line is enough, and otherwise
      // the height in pixels, frame included. The label is captured as a bare pointer, which holds
      // because the pieces live only during this function.
      piece.heightAt = [label, text, frame, alignment](int width) {
        const QFontMetrics metrics = label->fontMetrics();
        const int room = width - 2 * frame;
        const QRect needs =
            metrics.boundingRect(QRect(0, 0, std::max(1, room), 100000), Qt::TextWordWrap | int(alignment), text);
        if (needs.width() > room) return -1;
        const int line = std::max(1, metrics.lineSpacing());
        // Rounds to whole lines. With a line spacing of 16, a measured height of 47 gives (47 + 8)
        // / 16 = 3 lines, hence 48 pixels plus the frame.
        const int lines = (needs.height() + line / 2) / line;
        return lines <= 1 ? 0 : lines * line + 2 * frame;
      };
      any = true;
    }
    pieces.push_back(std::move(piece));
  }
  if (!any) return;
  // The pieces are adjusted in place and the result is the height the host needs; its width is not
  // changed.
  const int height = FitWrappedStatics(pieces, host->width(), host->height());
  for (size_t i = 0; i < pieces.size(); ++i) {
    const TemplatePiece& p = pieces[i];
    const QRect r(p.left, p.top, p.right - p.left, p.bottom - p.top);
    if (r != built[i].second->geometry()) built[i].second->setGeometry(r);
  }
  if (height != host->height()) host->resize(host->width(), height);
}

}  // namespace

std::vector<std::pair<int, QWidget*>> BuildTemplateControls(QWidget* host, const DialogTemplate& dialog) {
  // The font comes first: the base units are measured from it, and they scale the host and its
  // controls.
  host->setFont(TemplateFont(dialog));
  const DialogBaseUnits base = BaseUnitsOf(host->font());
  host->resize(DialogUnitsToPixelsX(dialog.width, base), DialogUnitsToPixelsY(dialog.height, base));

  std::vector<std::pair<int, QWidget*>> built;
  std::vector<QGroupBox*> groups;
  QButtonGroup* radios = nullptr;
  for (const DialogControl& control : dialog.controls) {
    QWidget* widget = CreateControl(host, control);
    widget->setProperty(kControlIdProperty, control.id);
    widget->setObjectName(QString::number(control.id));
    QRect rect = DialogUnitsToPixels(QRect(control.x, control.y, control.width, control.height), base);
    // A combo box's template height is that of its open list.
    if (control.kind == ControlKind::ComboBox) rect.setHeight(widget->sizeHint().height());
    widget->setGeometry(rect);
    if (control.HasStyle("disabled")) widget->setEnabled(false);
    if (control.HasStyle("hidden")) {
      widget->setHidden(true);
    } else if (host->isVisible()) {
      // A window already on screen shows no child made later by itself.
      widget->show();
    }
    // A control that is no tab stop can still take the focus by a click. Statics, icons and group
    // boxes without the style keep their widget's own policy.
    if (control.HasStyle("tabstop")) {
      widget->setFocusPolicy(Qt::StrongFocus);
    } else if (control.kind != ControlKind::Static && control.kind != ControlKind::Icon &&
               control.kind != ControlKind::Group) {
      widget->setFocusPolicy(Qt::ClickFocus);
    }
    // Radio buttons are exclusive within their group, which runs from a
    // control marked "group" to the next one.
    if (control.HasStyle("group")) radios = nullptr;
    if (control.kind == ControlKind::Radio) {
      if (!radios) radios = new QButtonGroup(host);
      radios->addButton(static_cast<QRadioButton*>(widget));
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) groups.push_back(group);
    built.emplace_back(control.id, widget);
  }
  // Fitting waits until the controls are all placed, because it works on their geometries
  // together.
  FitWrappedTexts(host, dialog, built);
  // Sends the group boxes behind the controls they frame. This also moves them forward in the
  // host's children, while the returned list keeps template order.
  for (QGroupBox* group : groups) group->lower();
  return built;
}

QWidget* FindTemplateControl(const QWidget* host, int id) {
  if (!host) return nullptr;
  // Only direct children are searched, in stacking order, so with duplicate ids the lowest in the
  // stack is found.
  for (QObject* child : host->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget) continue;
    QVariant value = widget->property(kControlIdProperty);
    // The validity test matters for id 0: a child without the property would otherwise convert to
    // 0 and match.
    if (value.isValid() && value.toInt() == id) return widget;
  }
  return nullptr;
}

QWidget* ReplaceTemplateControl(QWidget* host, int id, QWidget* replacement) {
  QWidget* old = FindTemplateControl(host, id);
  if (!old || !replacement || replacement == old) return nullptr;
  // Stacked just under the old control, the replacement takes its place in
  // the children's order, where lookups by id search.
  replacement->setParent(host);
  replacement->setGeometry(old->geometry());
  replacement->setProperty(kControlIdProperty, id);
  replacement->setObjectName(old->objectName());
  // setParent() leaves the widget hidden, so visibility must be set again. It copies the old
  // control's own hidden flag, which is meaningful even before the host is shown.
  replacement->setVisible(!old->isHidden());
  replacement->stackUnder(old);
  // Puts the replacement right after the old control in the tab chain, so deleting the old one
  // leaves it in that place.
  QWidget::setTabOrder(old, replacement);
  // Pointers to the old control, such as those returned by BuildTemplateControls, dangle from here
  // on. Its signal connections go with it, so a replacement button in a CResourceDialog must be
  // connected by the caller.
  delete old;
  return replacement;
}

CResourceDialog::CResourceDialog(const DialogTemplate& dialog, QWidget* parent) : QDialog(parent), template_(dialog) {
  if (!dialog.HasStyle("caption")) setWindowFlag(Qt::FramelessWindowHint);
  setWindowTitle(QString::fromStdString(dialog.caption));
  for (auto& [id, widget] : BuildTemplateControls(this, dialog)) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      const int command = id;
      // Covers check boxes and radio buttons as well as push buttons. The signal goes out before
      // OnCommand, so listeners run before the dialog is accepted or rejected.
      connect(button, &QAbstractButton::clicked, this, [this, command] {
        emit commandTriggered(command);
        OnCommand(command);
      });
    }
  }
  // Fixed only after the controls are built, since fitting wrapped texts may have changed the
  // height.
  if (!dialog.HasStyle("thickframe")) setFixedSize(size());
}

// 1 and 2 are the Windows ids IDOK and IDCANCEL; other ids leave the dialog open. An override that
// does not call this version must close the dialog itself.
void CResourceDialog::OnCommand(int id) {
  if (id == 1) accept();
  if (id == 2) reject();
}
