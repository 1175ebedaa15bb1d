// The main window, its background, status bar and commands.
#include "shell/mainframe_qt.h"
#include "shell/workingdate.h"

#include "shell/calcresult_qt.h"

#include "shell/appcommands.h"
#include "shell/helpviewer_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "base/insertmode.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "qvtable_isfld.h"
#include "shell/companysel.h"
#include "shell/launcher.h"
#include "shell/framefactory_qt.h"
#include "shell/launcher_qt.h"
#include "shell/modules.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/startup.h"
#include "shell/uitext_qt.h"

namespace {

// Runs the main window: it draws the background, fills the status panes, builds the menu bar and
// carries out commands. Menu entries and accelerators end in CMainFrame::OnCommand, which handles
// a command itself or passes it to launch for a module window, the active window or a registered
// handler. Much of what is shown is read afresh from shared state such as qv, is_path, Company()
// and WorkingDate(), so code that changes these calls RefreshPanel or waits for the idle timer. On
// a company change the data is opened first, then ReloadMenus refills menu_, and
// BuildMenuFromRights works on that.
constexpr int kMainMenu = 128;
constexpr int kDialogAbout = 100;
constexpr int kControlVersionText = 7023;
constexpr int kStringMenuCode = 53618;
constexpr int kStringMenuCodeWidth = 53617;
constexpr int kStringDataPath = 28449;
constexpr int kStringVersion = 28450;
constexpr int kStringDateAndUser = 28451;
constexpr int kStringOk = 28416;
constexpr int kStringCancel = 28419;
constexpr int kMsgCloseAll = 664;
constexpr int kMsgWindowRefused = 665;
constexpr int kMsgCompanyChange = 530;
constexpr int kMsgWorkingDateOutsidePeriods = 71;

// The profile lives under the program's own names; the folder the first
// releases used is read once so that nobody loses his window places and
// fonts.
const char* const kProfileOrganisation = "QV";
// The earlier folder holds a profile of the same name, so OpenProfile changes only the
// organisation to find it.
const char* const kProfileName = "qvmain";
const char* const kEarlierProfileOrganisation = "Local AppWizard-Generated Applications";
const char* const kPlacementEntry = "Settings/WindowPlacement";

const QColor kBackground(174, 179, 234);
const QColor kPanel(128, 128, 128);
const QColor kStrip(199, 199, 199);

// Tahoma is rarely installed here; the Thai families of the system stand in.
QFont thaiFont(int points, bool bold) {
  QFont font(QStringLiteral("Tahoma"));
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Loma"), QStringLiteral("Garuda"),
                    QStringLiteral("Noto Sans Thai"), QStringLiteral("Sans Serif")});
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

// Cuts the blanks at the end while the text is still in code page 874; blanks in front or inside
// stay. Null gives an empty string.
QString trimmedCp874(const char* text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return FromCp874(s);
}

QString workingDateText(const char* picture) {
  // The picture has to be shorter than this zero-filled buffer, which also supplies the end of the
  // string.
  char out[40] = {};
  date4format(WorkingDate(), out, picture);
  return QString::fromLatin1(out);
}

// The company's date picture: that of the global engine.
QString companyWorkingDateText() {
  // The engine is asked only once it has a state. Before that, or when its picture is empty,
  // DD/MM/YY is used, so the panes can be filled at any time.
  const char* picture = qv.cb4.state != nullptr ? code4dateFormat(&qv.cb4) : nullptr;
  return workingDateText(picture != nullptr && *picture != 0 ? picture : "DD/MM/YY");
}

// Until a working date was accepted once, a refused one is told what the
// working date is for before the period range.
bool g_working_date_accepted = false;

QString companyName() {
  const CompanyValues& c = Company();
  return trimmedCp874(SessionLanguage() == 'E' ? c.englishName : c.thaiName);
}

// Turns the resource's menu tree into the model that BuildMainMenu and addMenuItems work on,
// calling itself for the items of a popup. The text goes from UTF-8 to code page 874 here and back
// to Unicode when the actions are made.
std::vector<MenuItem> menuModel(const std::vector<MenuResourceItem>& items) {
  std::vector<MenuItem> model;
  for (const MenuResourceItem& item : items) {
    MenuItem m;
    switch (item.kind) {
      case MenuResourceItem::Kind::Separator: m.kind = MenuItem::kSeparator; break;
      case MenuResourceItem::Kind::Popup: m.kind = MenuItem::kPopup; break;
      case MenuResourceItem::Kind::Command: m.kind = MenuItem::kCommand; break;
    }
    m.text = ToCp874(QString::fromStdString(item.text));
    // Separators and popups get 0, which OnCommand ignores and CommandPrompt answers with an empty
    // prompt.
    m.command = item.kind == MenuResourceItem::Kind::Command ? static_cast<unsigned>(item.command) : 0;
    m.enabled = !item.HasFlag("grayed") && !item.HasFlag("disabled");
    m.items = menuModel(item.items);
    model.push_back(std::move(m));
  }
  return model;
}

// The prompt of a command (code page 874); a book's entry takes its module's.
std::string CommandPrompt(unsigned command) {
  // A command in this range is an index into UserMenu(): kUserMenuFirst + 2 means entries[2]. An
  // index past the end of the list becomes 0 and gives no prompt.
  if (command >= kUserMenuFirst && command <= kUserMenuLast) {
    const std::vector<UserMenuEntry>& entries = UserMenu();
    const size_t n = command - kUserMenuFirst;
    command = n < entries.size() ? entries[n].command : 0;
  }
  return command != 0 ? SplitCommandText(LoadResourceString(static_cast<int>(command))).prompt : std::string();
}

// The "1." .. "B." that begins an entry's text is its key while its menu is
// open: the entry is chosen as Enter would choose it.
class MenuEntryKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* menu = qobject_cast<QMenu*>(watched);
    // False hands the event on to the menu, so arrows, Enter and Escape keep their usual work;
    // true means the key has been used up here.
    if (menu == nullptr || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Arrows and function keys carry no single character and are left alone, as are Ctrl and Alt
    // combinations. Shift is allowed, since both sides are compared in upper case.
    if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0 || key->text().size() != 1) return false;
    const QChar typed = key->text().at(0).toUpper();
    if (!typed.isLetterOrNumber()) return false;
    for (QAction* action : menu->actions()) {
      const QString text = action->text();
      // The dot must be the second character: "3. Stock" answers to 3, while "10. Stock" answers
      // to no key.
      if (action->isSeparator() || !action->isVisible() || text.size() < 2 || text.at(1) != QLatin1Char('.') ||
          text.at(0).toUpper() != typed)
        continue;
      // A disabled entry still uses up its key, and the search ends with it, so a later entry with
      // the same key is not chosen in its place.
      if (!action->isEnabled()) return true;
      menu->setActiveAction(action);
      // Return goes through QMenu's own handling, which closes the menus and triggers the action,
      // or opens a submenu. The event passes this filter again, but it carries no text and so is
      // let through; there is no endless loop.
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QCoreApplication::sendEvent(menu, &enter);
      return true;
    }
    return false;
  }
};

QObject* menuEntryKeys() {
  // One filter serves all the menus, so rebuilding the bar makes no more of them. It belongs to
  // the application object, which must exist before the first call.
  static auto* keys = new MenuEntryKeys(QCoreApplication::instance());
  return keys;
}

// A template because QMenuBar and QMenu share these add functions only by name, not through a
// common base class. Popups are filled by a recursive call with the submenu as container.
template <class Container>
void addMenuItems(Container* container, const std::vector<MenuItem>& items, CMainFrame* frame) {
  for (const MenuItem& item : items) {
    switch (item.kind) {
      case MenuItem::kSeparator:
        container->addSeparator();
        break;
      case MenuItem::kPopup: {
        QMenu* sub = container->addMenu(FromCp874(item.text));
        sub->menuAction()->setEnabled(item.enabled);
        sub->installEventFilter(menuEntryKeys());
        // Without this the prompt of the last highlighted entry would stay in the status bar after
        // the menu closed.
        QObject::connect(sub, &QMenu::aboutToHide, frame, [frame] { frame->SetStatusMessage(std::string()); });
        addMenuItems(sub, item.items, frame);
        break;
      }
      case MenuItem::kCommand: {
        QAction* action = container->addAction(FromCp874(item.text));
        const int command = static_cast<int>(item.command);
        action->setData(command);
        action->setEnabled(item.enabled);
        QObject::connect(action, &QAction::triggered, frame, [frame, command] { frame->OnCommand(command); });
        // While the entry is highlighted the status bar shows its prompt; a
        // book's entry shows its module's.
        const std::string prompt = CommandPrompt(item.command);
        // The prompt was fetched when the menu was built, so a change of the user menu or of the
        // language shows only after the next rebuild.
        QObject::connect(action, &QAction::hovered, frame, [frame, prompt] { frame->SetStatusMessage(prompt); });
        break;
      }
    }
  }
}

constexpr int kCommandMinimize = 7061;  // the first entry of the Window menu

// A menu entry's text as a window's title: without its key ("1. "), its
// shortcut text and its mnemonic marks.
QString titleOfMenuText(QString text) {
  text = text.section(QLatin1Char('\t'), 0, 0);
  // Doubled marks are parked as \x01 while the single ones are removed: "3. Buy && &Sell" becomes
  // "3. Buy & Sell", and without its key "Buy & Sell".
  text.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  // A blank must follow the dot, so a text beginning with "1.5" keeps its number.
  static const QRegularExpression key(QStringLiteral("^\\s*[0-9A-Za-z]{1,2}\\.\\s+"));
  text.remove(key);
  return text.trimmed();
}

// The popup that holds the command (the Window menu holds 7061).
QMenu* menuHolding(QMenuBar* bar, int command) {
  QAction* entry = FindMenuCommand(bar, command);
  if (entry == nullptr) return nullptr;
  // An action made by the menu itself has that menu among its parents. One owned by another object
  // is found by searching the action lists below instead.
  for (QObject* p = entry->parent(); p != nullptr; p = p->parent())
    if (auto* menu = qobject_cast<QMenu*>(p)) return menu;
  for (QMenu* menu : bar->findChildren<QMenu*>())
    if (menu->actions().contains(entry)) return menu;
  return nullptr;
}

// The area may hold sub-windows that are hidden, so its list being non-empty is not enough.
// Callers use this after CloseAllWindows to learn whether something stayed open.
bool hasOpenWindows(QMdiArea* area) {
  for (QMdiSubWindow* w : area->subWindowList())
    if (w->isVisible()) return true;
  return false;
}

}  // namespace

std::unique_ptr<QSettings> OpenProfile() {
  auto profile = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QString::fromLatin1(kProfileOrganisation),
                                             QString::fromLatin1(kProfileName));
  // The copy is made while the new profile has no keys. Once it has some, the earlier one is not
  // read again and cannot overwrite newer settings.
  if (profile->allKeys().isEmpty()) {
    QSettings earlier(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kEarlierProfileOrganisation),
                      QString::fromLatin1(kProfileName));
    for (const QString& key : earlier.allKeys()) profile->setValue(key, earlier.value(key));
  }
  return profile;
}

// ---------------------------------------------------------------------------
// Background.

CMdiClient::CMdiClient(QWidget* parent) : QMdiArea(parent) { setBackground(kBackground); }

bool CMdiClient::LoadLogo(const QString& path) {
  // The old logo is dropped first, so a failed load leaves the plain background and returns false.
  logo_ = QPixmap();
  if (!logo_.load(path)) logo_ = QPixmap();
  // QMdiArea paints on its viewport, so that is the widget to update, here and in the other
  // setters.
  viewport()->update();
  return !logo_.isNull();
}

void CMdiClient::SetStarted(bool started) {
  started_ = started;
  viewport()->update();
}

void CMdiClient::SetPanelLines(const QStringList& lines) {
  lines_ = lines;
  viewport()->update();
}

QFont CMdiClient::LargeFont() const { return thaiFont(12, true); }
QFont CMdiClient::SmallFont() const { return thaiFont(10, false); }

// The panel is 120 high and centred. Text 460 wide in a client of 1024 x 700 gives width 560, left
// 232 and top 480. Text up to 400 gives 500, and neither 750 nor the client's width is exceeded.
QRect CMdiClient::PanelRect(const QSize& client, int textWidth, bool smallScreen) {
  int width = textWidth > 400 ? textWidth + 100 : 500;
  width = std::min({width, 750, client.width()});
  const int bottom = client.height() - (smallScreen ? 50 : 100);
  return QRect((client.width() - width) / 2, bottom - 120, width, 120);
}

QRect CMdiClient::StripRect(const QRect& panel, int line) {
  return QRect(panel.left() + 44, panel.top() + 20 + 21 * line, panel.width() - 88, 20);
}

void CMdiClient::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QRect area = viewport()->rect();
  if (logo_.isNull()) {
    painter.fillRect(area, kBackground);
  } else if (logo_.width() < area.width() / 2) {
    // A logo narrower than half the area is tiled, a wider one stretched: in an area 1000 wide,
    // 499 is tiled and 500 stretched. A loaded pixmap has a size above zero, so both loops
    // advance.
    for (int y = 0; y < area.height(); y += logo_.height())
      for (int x = 0; x < area.width(); x += logo_.width()) painter.drawPixmap(x, y, logo_);
  } else {
    painter.drawPixmap(area, logo_);
  }
  if (!started_ || lines_.isEmpty()) return;

  const QFont large = LargeFont();
  const QFont small = SmallFont();
  // Only the first line is measured, in the large font it is drawn with; the other lines have no
  // say in the panel's width.
  const QRect panel = PanelRect(area.size(), QFontMetrics(large).horizontalAdvance(lines_[0]), small_screen_);
  painter.fillRect(panel, kPanel);
  painter.setPen(Qt::black);
  for (int line = 0; line < 4 && line < lines_.size(); ++line) {
    const QRect strip = StripRect(panel, line);
    painter.fillRect(strip, kStrip);
    painter.setFont(line == 0 ? large : small);
    painter.drawText(strip, Qt::AlignCenter | Qt::TextSingleLine, lines_[line]);
  }
}

void CMdiClient::resizeEvent(QResizeEvent* event) {
  QMdiArea::resizeEvent(event);
  // The stretched logo and the centred panel both depend on the size, so the whole viewport is
  // painted again and not just the part that was uncovered.
  viewport()->update();
}

// ---------------------------------------------------------------------------
// Working date.

CWorkDateWindow::CWorkDateWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle(ResourceString(kStringWorkingDate));
  auto* label = new QLabel(ResourceString(kStringWorkingDate), this);
  edit_ = new QLineEdit(workingDateText("DD/MM/YYYY"), this);
  // The mask fixes the slashes and the ten places, which lets accept compare the text with the
  // formatted date character by character.
  edit_->setInputMask(QStringLiteral("99/99/9999"));
  auto* ok = new QPushButton(ResourceString(kStringOk), this);
  auto* cancel = new QPushButton(ResourceString(kStringCancel), this);
  ok->setDefault(true);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(edit_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* column = new QVBoxLayout(this);
  column->addLayout(row);
  column->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &CWorkDateWindow::accept);
  // Outside a QDialog a default button does not answer Enter, so the edit passes it on. With an
  // input mask Qt sends this signal only when the text fills the mask.
  connect(edit_, &QLineEdit::returnPressed, this, &CWorkDateWindow::accept);
  // Cancel closes this window only, never the program around it.
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
      sub->close();
    else
      close();
  });
}

bool WorkingDateAcceptedOnce() { return g_working_date_accepted; }
void MarkWorkingDateAccepted(bool accepted) { g_working_date_accepted = accepted; }

// Checks the calendar first and the periods second. Each refusal returns with the focus in the
// edit and the working date unchanged, so the user can correct the entry.
void CWorkDateWindow::accept() {
  // Eight characters of year, month and day, and the closing zero.
  char date[9] = {};
  date4init(date, ToCp874(edit_->text()).c_str(), "DD/MM/YYYY");
  char shown[16] = {};
  date4format(date, shown, "DD/MM/YYYY");
  // A day the calendar does not have comes back different: refused.
  if (date4long(date) <= 0 || QString::fromLatin1(shown) != edit_->text()) {
    QApplication::beep();
    edit_->setFocus();
    return;
  }
  // The working date lies in the company's periods (when it has them).
  if (GetPeriodDates(1, nullptr, nullptr) == 0 && GetPeriodOfDate(date) < 0) {
    if (!WorkingDateAcceptedOnce()) ShowErrorBox(kMsgWorkingDateOutsidePeriods);
    ShowPeriodRangeError();
    edit_->setFocus();
    return;
  }
  MarkWorkingDateAccepted();
  SetWorkingDate(date);
  // Sent after SetWorkingDate, because RefreshPanel, which is connected to it, reads the date from
  // there.
  emit workingDateChanged();
  // The close comes last: OpenWorkingDateWindow marks the sub-window for deletion on close, and
  // this widget goes with it.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
}

// ---------------------------------------------------------------------------
// Main window.

namespace {
CMainFrame* g_mainFrame = nullptr;
}  // namespace

CMainFrame* CMainFrame::Instance() { return g_mainFrame; }

CMainFrame::CMainFrame() : client_(new CMdiClient(this)) {
  g_mainFrame = this;
  setWindowTitle(QCoreApplication::applicationName());
  setCentralWidget(client_);
  QStatusBar* bar = statusBar();
  bar->setSizeGripEnabled(true);
  for (int i = 0; i < kPaneCount; ++i) {
    panes_[i] = new QLabel(this);
    panes_[i]->setObjectName(QStringLiteral("pane%1").arg(i));
    if (i == kPaneMessage) {
      // The message pane takes all the free width; the others are permanent widgets and stay at
      // the right edge.
      bar->addWidget(panes_[i], 1);
    } else {
      panes_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      bar->addPermanentWidget(panes_[i]);
    }
  }
  // The width is taken from a sample text in the resources, so that the panes beside it do not
  // shift with each short code.
  panes_[kPaneMenuCode]->setMinimumWidth(
      QFontMetrics(panes_[kPaneMenuCode]->font()).horizontalAdvance(ResourceString(kStringMenuCodeWidth)));
  // The panes follow state other code changes (module code, insert flag):
  // refreshed while the program is idle, as the class library did.
  auto* idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, &CMainFrame::RefreshStatusPanes);
  idle->start(500);
  // Fills the panes now; the timer's first turn is half a second away.
  RefreshStatusPanes();
}

CMainFrame::~CMainFrame() {
  // A later main window may have taken the pointer already, and then it is left alone.
  if (g_mainFrame == this) g_mainFrame = nullptr;
}

bool CMainFrame::ReloadMenus() {
  const MenuResource* menu = UiResources().FindMenu(kMainMenu);
  // Without the resource, menu_ and the bar stay as they were.
  if (menu == nullptr) return false;
  menu_ = menuModel(menu->items);
  rebuildMenuBar();
  return true;
}

// Expects menu_ fresh from ReloadMenus, as both callers here arrange, so that the rights are
// applied to the resource's menu and not to the result of an earlier pass.
void CMainFrame::BuildMenuFromRights() {
  BuildMainMenu(menu_);
  rebuildMenuBar();
}

void CMainFrame::rebuildMenuBar() {
  QMenuBar* bar = menuBar();
  // The connections and check marks made below belong to the entries and menus just built, so each
  // rebuild has to set them up again.
  bar->clear();
  addMenuItems(bar, menu_, this);
  // The Window menu lists the open windows after its own entries; choosing
  // one brings it forward.
  if (QMenu* windows = menuHolding(bar, kCommandMinimize))
    connect(windows, &QMenu::aboutToShow, this, [this, windows] { ListWindows(windows); });
  // Portrait and Landscape show which one the default printer is set to.
  for (int command : {kCommandPortrait, kCommandLandscape})
    if (QAction* entry = FindMenuCommand(bar, command)) entry->setCheckable(true);
  if (QMenu* orientation = menuHolding(bar, kCommandPortrait))
    connect(orientation, &QMenu::aboutToShow, this, &CMainFrame::ShowPrinterOrientation);
  // Fresh entries start unchecked, so the marks are set at once; the connection above renews them
  // each time the menu opens.
  ShowPrinterOrientation();
}

void CMainFrame::ShowPrinterOrientation() {
  const bool landscape = DefaultPrinterOrientation() == PrinterOrientation::kLandscape;
  if (QAction* entry = FindMenuCommand(menuBar(), kCommandPortrait)) entry->setChecked(!landscape);
  if (QAction* entry = FindMenuCommand(menuBar(), kCommandLandscape)) entry->setChecked(landscape);
}

void CMainFrame::ListWindows(QMenu* menu) {
  // The entries of the last opening carry this property and are removed first, or the list would
  // grow each time. actions() returns a copy, so removing while looping does not disturb the loop.
  for (QAction* action : menu->actions())
    if (action->property("qvWindowEntry").toBool()) {
      menu->removeAction(action);
      delete action;
    }
  int n = 0;
  for (QMdiSubWindow* w : client_->subWindowList(QMdiArea::CreationOrder)) {
    if (!w->isVisible() && !w->isMinimized()) continue;
    // The separator comes with the first window listed, so an empty list adds nothing. It bears
    // the mark too and goes with the rest.
    if (n == 0) menu->addSeparator()->setProperty("qvWindowEntry", true);
    ++n;
    QString title = w->windowTitle();
    // A single & in a title would be taken as a mnemonic mark and vanish.
    title.replace(QLatin1Char('&'), QLatin1String("&&"));
    // Windows 1 to 9 get their digit as mnemonic, as in "&3 Title"; from the tenth on the title
    // stands alone.
    QAction* entry = menu->addAction(n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(title) : title);
    entry->setProperty("qvWindowEntry", true);
    entry->setCheckable(true);
    entry->setChecked(w == client_->activeSubWindow());
    // The entry lives until the menu opens again and may outlast its window; the pointer then
    // reads null and the choice does nothing.
    QPointer<QMdiSubWindow> target = w;
    connect(entry, &QAction::triggered, this, [this, target] {
      if (target == nullptr) return;
      if (target->isMinimized()) target->showNormal();
      client_->setActiveSubWindow(target);
    });
  }
}

QString CMainFrame::MenuTitle(int command) const {
  QAction* entry = FindMenuCommand(menuBar(), command);
  // A command that is not in the menu gives an empty title, and launch then keeps the window's
  // own.
  return entry != nullptr ? titleOfMenuText(entry->text()) : QString();
}

void CMainFrame::SetStarted(bool started) {
  client_->SetStarted(started);
  // RefreshPanel follows because the company, path and date panes stay blank until the client is
  // marked as started.
  RefreshPanel();
}

void CMainFrame::RefreshPanel() {
  const QString user = trimmedCp874(CurrentUser().userId);
  client_->SetPanelLines({companyName(),
                          FormatInserts(ResourceString(kStringDataPath), {QString::fromLocal8Bit(is_path)}) +
                              QString::fromStdString(FixedText(Company().dataVersion, 2)),
                          FormatInserts(ResourceString(kStringVersion), {QString::fromStdString(version_text_)}),
                          FormatInserts(ResourceString(kStringDateAndUser), {companyWorkingDateText(), user})});
  RefreshStatusPanes();
}

void CMainFrame::SetModuleText(const std::string& code) {
  QString text = ResourceString(kStringMenuCode);
  // The codes are Thai words: an English session names the module in
  // English where its language folder has the name.
  std::string shown = code;
  if (SessionLanguage() == 'E' && !code.empty()) {
    const std::string name = ModuleNameInLanguage(code);
    if (!name.empty()) shown = name;
  }
  text.replace(QLatin1String("%s"), trimmedCp874(shown.c_str()));
  text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  QLabel* pane = panes_[kPaneMenuCode];
  // The timer comes here twice a second; an unchanged text ends the work before the label and its
  // width are touched.
  if (pane->text() == text) return;
  pane->setText(text);
  // A name longer than the width kept for a code widens the pane.
  const int reserved = QFontMetrics(pane->font()).horizontalAdvance(ResourceString(kStringMenuCodeWidth));
  // The frame counts on both sides: text 90 wide with a frame of 1 needs 96. If 80 is reserved the
  // pane takes 96, and a later short code brings it back to 80.
  const int needed = QFontMetrics(pane->font()).horizontalAdvance(text) + 2 * pane->frameWidth() + 4;
  pane->setMinimumWidth(std::max(reserved, needed));
}

// Called by the timer and directly after changes that should show at once. The user and the insert
// flag are shown even before the company is started.
void CMainFrame::RefreshStatusPanes() {
  SetModuleText(qv.moduleCode != nullptr ? qv.moduleCode : "");
  const bool started = client_->Started();
  panes_[kPaneCompany]->setText(started ? companyName() : QString());
  panes_[kPaneDataPath]->setText(started ? QString::fromLocal8Bit(is_path) + QStringLiteral("  DB_ver=") +
                                               QString::fromStdString(FixedText(Company().dataVersion, 2))
                                         : QString());
  panes_[kPaneDate]->setText(started ? companyWorkingDateText() : QString());
  panes_[kPaneUser]->setText(trimmedCp874(CurrentUser().userId));
  panes_[kPaneInsert]->setText(GetInsertMode() ? QStringLiteral("INS") : QStringLiteral("OVR"));
}

void CMainFrame::SetStatusMessage(const std::string& text) { panes_[kPaneMessage]->setText(FromCp874(text)); }

// Returns 1 once the user has agreed, even if a window then refused, and 0 when nothing was open
// or he declined. The callers here ignore the result and ask hasOpenWindows again.
int CMainFrame::CloseAllWindows() {
  if (!hasOpenWindows(client_)) return 0;
  if (!ConfirmMessage(kMsgCloseAll)) return 0;
  while (hasOpenWindows(client_)) {
    QMdiSubWindow* active = client_->activeSubWindow();
    // The area may have no active window, or a hidden one, while others are visible; then a
    // visible one is taken. The loop's condition guarantees that there is one.
    if (active == nullptr || !active->isVisible()) {
      for (QMdiSubWindow* w : client_->subWindowList())
        if (w->isVisible()) active = w;
    }
    // Brought forward and restored before it is asked to close, so a form that objects does so in
    // view.
    client_->setActiveSubWindow(active);
    if (active->isMinimized()) active->showNormal();
    // The close may delete the window, and a plain pointer could not be tested afterwards.
    QPointer<QMdiSubWindow> window = active;
    active->close();
    if (window != nullptr && window->isVisible()) {
      ShowErrorBox(kMsgWindowRefused);
      // One refusal ends the round; going on would ask the same window without end.
      break;
    }
  }
  return 1;
}

void CMainFrame::ChangeCompany() {
  // With one company there is nothing to choose: said, and the windows stay.
  if (HasOnlyOneCompany()) {
    ShowInfoBox(kMsgOnlyOneCompany);
    return;
  }
  CloseAllWindows();
  const ModuleRecord* row = FindModuleByCommand(kCommandChangeCompany);
  qv.moduleCode = row != nullptr ? row->code : nullptr;
  RefreshStatusPanes();
  // Windows still open mean that the user or a form refused. The company's path, code and tables
  // have not been touched up to here.
  if (hasOpenWindows(client_)) return;

  // Taken as copies, because the selection writes into the same path buffer and the old company
  // may have to be put back.
  const std::string oldFolder = is_path;
  const std::string oldCode = CurrentCompanyCode();
  SelectCompanyAtStart();
  // The open tables belong to the old folder and must be closed before the new company's data is
  // opened.
  CloseAllTables(&qv);
  qv.moduleCode = "---";
  RefreshStatusPanes();

  int saved = qv.cb4.errOpen;
  // With errOpen at 0 a failed open raises no error box, so a company without this table goes
  // through quietly. The old setting is put back below.
  qv.cb4.errOpen = 0;
  if (DATA4* parameters = UseISFLD(qv)) {
    d4blank(parameters);
    SaveIsfldRecord(&qv);
  }
  qv.cb4.errOpen = saved;
  // CodeBase calls keep failing while an error code is set, so one left by the attempt is cleared
  // before the company's data is opened.
  error4set(&qv.cb4, 0);
  bool changed = true;
  // Going back makes sense only when the folder differs; with the same folder it would open the
  // same data again.
  if (OpenCompanyData(&qv) != 0 && oldFolder != is_path) {
    // The chosen company cannot be worked with (shown): back to the one
    // that was open, so the program goes on with it.
    std::snprintf(is_path, kPathSize, "%s", oldFolder.c_str());
    // OpenCompanyData is not told which company to open, so the path and the code must both be
    // back in place before it is called again.
    SetCurrentCompanyCode(oldCode.c_str());
    SetLogCompanyName();
    OpenCompanyData(&qv);
    changed = false;
  }
  // Needed after going back as well, since the tables were closed in either case.
  ReloadPeriodTable(&qv);
  if (changed) {
    // Written after the opening, so the path and the name are those of the new company. A change
    // that was taken back is neither logged nor announced.
    WriteActivityLog(&qv, kMsgCompanyChange, is_path, Company().thaiName);
    NotifyCompanyChanged();
  }

  ReloadMenus();
  BuildMenuFromRights();
  RefreshPanel();
}

// The menus and the panel are renewed before the windows are asked to close, so a refusal leaves
// those windows open under the new menus.
void CMainFrame::ReloadCompanyMenus() {
  OpenCompanyData(&qv);
  ReloadMenus();
  BuildMenuFromRights();
  SetStarted(true);
  update();
  CloseAllWindows();
}

QMdiSubWindow* CMainFrame::OpenWorkingDateWindow() {
  // A registered window takes precedence; the plain CWorkDateWindow serves when there is none.
  if (HasFrameFactory(kCommandWorkingDateAgain)) {
    QMdiSubWindow* frame = MakeFrame(kCommandWorkingDateAgain);
    if (frame == nullptr) return nullptr;
    client_->addSubWindow(frame);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // A registered frame is known here only as a sub-window, without a signal for the new date, so
    // the panel is read again when it goes, changed or not.
    connect(frame, &QObject::destroyed, this, &CMainFrame::RefreshPanel);
    frame->show();
    return frame;
  }
  auto* window = new CWorkDateWindow;
  connect(window, &CWorkDateWindow::workingDateChanged, this, &CMainFrame::RefreshPanel);
  // The area wraps the widget in a sub-window that owns it; that is the parent which accept and
  // Cancel look for.
  QMdiSubWindow* sub = client_->addSubWindow(window);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->show();
  window->dateEdit()->setFocus();
  return sub;
}

// The one entrance for commands from menus, accelerators, keys and ReloadCompany. Window commands
// and those of the program itself are settled here; a number it does not know goes to launch.
void CMainFrame::OnCommand(int command) {
  if (command <= 0) return;
  const auto id = static_cast<unsigned>(command);
  if (id >= kUserMenuFirst && id <= kUserMenuLast) {
    // The book's window takes the book's entry as its title.
    titleCommand_ = command;
    // RunUserMenuItem gives the module's command, or 0 when there is nothing more to run.
    // titleCommand_ must stay set through the nested call, because launch reads it there, and is
    // cleared afterwards so that later windows get their own titles.
    if (unsigned module = RunUserMenuItem(id)) OnCommand(static_cast<int>(module));
    titleCommand_ = 0;
    return;
  }
  if (command >= 7051 && command <= 7063) {
    navigateWindows(command);
    return;
  }
  switch (command) {
    case kCommandAbout: showAbout(); return;
    case kCommandExit: close(); return;
    case kCommandCloseAll: CloseAllWindows(); return;
    case kCommandCloseWindow:
      // The window's own close, so that a form in the middle of an entry
      // may refuse.
      if (QMdiSubWindow* active = client_->activeSubWindow()) active->close();
      return;
    case kCommandChangeCompany: ChangeCompany(); return;
    case kCommandReloadCompany: ReloadCompanyMenus(); return;
    case kCommandChangePassword: ChangePassword(&qv); return;
    case kCommandInsert:
      ToggleInsertMode();
      RefreshStatusPanes();
      return;
    case kCommandNoAction: return;
    case kCommandCalculator:
      if (!RunCalculatorCommand()) SetStatusMessage("CALCPAD");
      return;
    case kCommandWorkingDate:
    case kCommandWorkingDateAgain:
      SetCurrentCommand(id);
      OpenWorkingDateWindow();
      return;
    case kCommandHelp:
      // Only while no module window is open: a form answers F1 itself.
      if (!hasOpenWindows(client_)) ShowHelpTopic(kHelpHome);
      return;
    case kCommandSampleForm: ToggleSampleFormMode(); return;
    case kCommandLandscape:
      SetDefaultPrinterOrientation(PrinterOrientation::kLandscape);
      // The click has already toggled the checkable entry, so choosing the orientation in force
      // would leave it unmarked. The marks are set again from the printer.
      ShowPrinterOrientation();
      return;
    case kCommandPortrait:
      SetDefaultPrinterOrientation(PrinterOrientation::kPortrait);
      ShowPrinterOrientation();
      return;
    case kCommandUserReports: launchAndForward(kReportCommand, id); return;
    case kCommandReportPrinter:
      // Only when the report window is open: its range form takes the printer.
      if (auto* target = dynamic_cast<CommandTarget*>(::ActivateOpenFrame(client_, kReportFrame, nullptr)))
        target->OnFrameCommand(command);
      return;
    case kCommandVoucherView: launchAndForward(VoucherViewCommand(AuditMode()), id); return;
    case kCommandReorderItem: launchAndForward(kCommandReorder, id); return;
    default: launch(id); return;
  }
}

// A module's command: the checks it asks for, then its window, through the
// launch table and the windows the module libraries registered. A command
// whose module has no window yet says so in the status bar.
void CMainFrame::launch(unsigned command) {
  // The callback lets the launch code close the open windows with the same question and the same
  // chance to refuse as the menu command.
  const LaunchResult result = LaunchModule(client_, command, [this] { CloseAllWindows(); });
  if (result == LaunchResult::kCreated) {
    // A new window is called as its menu entry (a book's, for a book).
    QMdiSubWindow* opened = client_->activeSubWindow();
    const QString title = MenuTitle(titleCommand_ != 0 ? titleCommand_ : static_cast<int>(command));
    if (opened != nullptr && !title.isEmpty()) opened->setWindowTitle(title);
    return;
  }
  // The active window is asked first. If it does not take the command, the command's needs are met
  // in turn, no open window and then the level, and the registered handler runs last.
  if (result == LaunchResult::kNotAModule) {
    // Commands of the active window (forms send theirs to the main window).
    if (QMdiSubWindow* active = client_->activeSubWindow())
      if (auto* target = dynamic_cast<CommandTarget*>(active))
        if (target->SendCommand(static_cast<int>(command))) return;
    const CommandNeeds needs = NeedsOfCommand(command);
    if (needs.noWindowOpen) {
      CloseAllWindows();
      if (hasOpenWindows(client_)) return;
    }
    SetCurrentCommand(command);
    // Level 0 asks for nothing. A result below 1 ends the command before its handler is reached.
    if (needs.level > 0 && RequireLevel(needs.level) < 1) return;
    if (RunCommandHandler(command)) return;
  } else if (result != LaunchResult::kNotBuilt) {
    // Any other result needs no message here. A module without a window, and a command that no
    // handler took, go on to the text below.
    return;
  }
  std::string text = LoadResourceString(kStringNoWindowYet);
  size_t at = text.find("%d");
  // Only the first %d is replaced; a text without one is shown as it stands.
  if (at != std::string::npos) text.replace(at, 2, std::to_string(command));
  SetStatusMessage(text);
}

// A module window that a form asked for, then the command that moves it to
// the kept voucher or item.
void CMainFrame::launchAndForward(unsigned command, unsigned forward) {
  launch(command);
  // The launch gives no result back, so the window is looked up afresh. This also finds one that
  // was already open, and a command without an entry in the table has nowhere to forward to.
  const LaunchEntry* entry = FindLaunchEntry(command);
  if (entry == nullptr) return;
  // For a window kept per book, the one of the current book is tried first, then any open window
  // of that class.
  QMdiSubWindow* frame = ::ActivateOpenFrame(client_, entry->frameClass, entry->perBook ? GetMenuDocType() : nullptr);
  if (frame == nullptr && entry->perBook) frame = ::ActivateOpenFrame(client_, entry->frameClass, nullptr);
  if (auto* target = dynamic_cast<CommandTarget*>(frame)) target->SendCommand(static_cast<int>(forward));
}

void CMainFrame::navigateWindows(int command) {
  if (!hasOpenWindows(client_)) return;
  QMdiSubWindow* active = client_->activeSubWindow();
  switch (command) {
    case 7051: case 7052: case 7053: case 7054: case 7063:
      client_->activateNextSubWindow();
      return;
    case 7055: case 7056: case 7062:
      if (active != nullptr && active->isMinimized()) active->showNormal();
      return;
    case 7057: case 7058: case 7061: {
      if (active == nullptr) return;
      active->showMinimized();
      // Each call overrides the one before, so the last window in the order of activation ends up
      // active. Hidden and minimised ones are passed over.
      for (QMdiSubWindow* w : client_->subWindowList(QMdiArea::ActivationHistoryOrder))
        if (w != active && w->isVisible() && !w->isMinimized()) client_->setActiveSubWindow(w);
      return;
    }
    case 7059: case 7060:
      // Restored first so that it takes part: tileWindows leaves minimised windows out.
      if (active != nullptr && active->isMinimized()) active->showNormal();
      tileWindows(command == 7059);
      return;
    default: return;
  }
}

// Side by side (7059) or stacked (7060), every window that is not
// minimised, in their order of creation.
void CMainFrame::tileWindows(bool sideBySide) {
  std::vector<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : client_->subWindowList())
    if (w->isVisible() && !w->isMinimized()) windows.push_back(w);
  if (windows.empty()) return;
  const QRect area = client_->viewport()->rect();
  const int n = static_cast<int>(windows.size());
  for (int i = 0; i < n; ++i) {
    // A maximised window has to return to its normal state before it can take the geometry given
    // below.
    windows[static_cast<size_t>(i)]->showNormal();
    if (sideBySide) {
      // Whole pixels are shared out: three windows in 1000 get 333 each at 0, 333 and 666, and one
      // pixel stays free at the right. The empty case has returned already, so n is not zero.
      const int w = area.width() / n;
      windows[static_cast<size_t>(i)]->setGeometry(i * w, 0, w, area.height());
    } else {
      const int h = area.height() / n;
      windows[static_cast<size_t>(i)]->setGeometry(0, i * h, area.width(), h);
    }
  }
}

void CMainFrame::showAbout() {
  const DialogTemplate* about = UiResources().FindDialog(kDialogAbout);
  if (about == nullptr) return;
  CResourceDialog box(*about, this);
  if (auto* version = box.ControlAs<QLabel>(kControlVersionText)) version->setText(QString::fromStdString(version_text_));
  box.exec();
}

void CMainFrame::SavePlacement() {
  WindowPlacement p;
  p.show = isMaximized() ? 3 : isMinimized() ? 2 : 1;
  // For a maximised or minimised window this is the place it returns to; its present geometry is
  // used only when Qt has no such place.
  const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
  p.left = normal.left();
  p.top = normal.top();
  // Right and bottom are stored one past the last pixel, unlike QRect::right(): left 100 and width
  // 800 give 900, from which RestorePlacement gets 800 again.
  p.right = normal.left() + normal.width();
  p.bottom = normal.top() + normal.height();
  OpenProfile()->setValue(QString::fromLatin1(kPlacementEntry), QString::fromStdString(FormatWindowPlacement(p)));
}

void CMainFrame::RestorePlacement() {
  WindowPlacement p;
  const std::string text = OpenProfile()->value(QString::fromLatin1(kPlacementEntry)).toString().toStdString();
  // A profile without the entry gives an empty text, which leads here just as an unreadable one
  // does.
  if (!ParseWindowPlacement(text, &p)) {
    // Maximised: the whole work area, the title bar on the screen.
    setWindowState(Qt::WindowMaximized);
    return;
  }
  QRect kept(p.left, p.top, p.right - p.left, p.bottom - p.top);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // A place kept on another screen or partly off this one comes back
    // inside it, its title bar reachable.
    const QRect area = screen->availableGeometry();
    // The size is cut down first, because clamp needs a lower bound that does not exceed the
    // upper. In an area from 0 to 1919, a window 800 wide kept at 1500 then moves to 1120.
    kept.setSize(kept.size().boundedTo(area.size()));
    kept.moveLeft(std::clamp(kept.left(), area.left(), area.right() - kept.width() + 1));
    kept.moveTop(std::clamp(kept.top(), area.top(), area.bottom() - kept.height() + 1));
  }
  // Set before maximising, so the window has this place to return to. One that was saved minimised
  // comes back in its normal state.
  setGeometry(kept);
  if (p.show == 3) setWindowState(Qt::WindowMaximized);
}

void CMainFrame::InstallAccelerators(const AcceleratorTable& table) {
  ::InstallAccelerators(this, table, [this](int command) { OnCommand(command); });
  // The table is kept a second time for keyPressEvent. Each call adds to the list and removes
  // nothing, so for a key named twice the earlier entry wins there.
  for (const Accelerator& entry : table.entries) accelerators_.emplace_back(AcceleratorKeySequence(entry), entry.command);
}

// The shortcuts answer while a control of the window has the focus; with
// none (the last module window closed), the key comes to the window itself.
void CMainFrame::keyPressEvent(QKeyEvent* event) {
  const QKeySequence pressed(event->keyCombination());
  for (const auto& [keys, command] : accelerators_) {
    if (keys == pressed) {
      event->accept();
      OnCommand(command);
      return;
    }
  }
  // F1 that no window took: the help's home page.
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    OnCommand(kCommandHelp);
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  CloseAllWindows();
  // A window that stayed open, by the user's answer or its own refusal, keeps the program running.
  if (hasOpenWindows(client_)) {
    event->ignore();
    return;
  }
  // A run that ends before the company was started leaves the kept place as it is.
  if (client_->Started()) SavePlacement();
  // The help is a window of its own: left open it would keep the program
  // running after the main window closed.
  CloseHelpViewer();
  event->accept();
}

void ReloadCompany() {
  const int rc = ReloadCompanyData();
  CMainFrame* frame = CMainFrame::Instance();
  if (frame == nullptr) return;
  // The date window does not block, so the refresh below still shows the present date; the panel
  // is refreshed again once a date is accepted or a registered window closes.
  if (rc == 1) frame->OnCommand(kCommandWorkingDateAgain);
  frame->RefreshPanel();
}
