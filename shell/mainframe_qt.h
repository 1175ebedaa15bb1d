// The main window: the menu bar built from menu 128 and the user's rights,
// the MDI area whose background shows the logo and, once the program has
// started, a panel with the company, data folder, version and working date,
// the status bar, the dispatch of menu commands, closing every module
// window, and the change of company.
#pragma once

#include <QKeySequence>
#include <QMainWindow>
#include <QMdiArea>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/resources.h"
#include "shell/modules.h"

class QLabel;
class QLineEdit;
class QMenu;
class QMdiSubWindow;
class QSettings;

// Commands of the main window itself.
constexpr int kCommandAbout = 57664;
constexpr int kCommandExit = 57665;
constexpr int kCommandCloseAll = 45532;
constexpr int kCommandChangeCompany = 45063;
constexpr int kCommandChangePassword = 45064;
constexpr int kCommandReloadCompany = 53554;
constexpr int kCommandWorkingDate = 53623;
constexpr int kCommandWorkingDateAgain = 45531;
constexpr int kCommandInsert = 53616;
constexpr int kCommandNoAction = 53628;
constexpr int kCommandCalculator = 53622;
constexpr int kCommandSampleForm = 53627;
constexpr int kCommandHelp = 57670;
constexpr int kCommandUserReports = 54016;    // F12: the report window at the user reports
constexpr int kCommandReportPrinter = 45571;  // the report window's range form takes the printer
constexpr const char* kReportFrame = "CRepFrame";
constexpr int kCommandLandscape = 45544;
constexpr int kCommandPortrait = 45545;

// Strings of the main window.
constexpr int kStringNoWindowYet = 28470;  // status text: the command has no window yet
constexpr int kStringWorkingDate = 28471;

// The profile: an INI file in the user's configuration folder, under the
// old registry key's name.
std::unique_ptr<QSettings> OpenProfile();

// The client area with its background.
class CMdiClient : public QMdiArea {
  Q_OBJECT

 public:
  explicit CMdiClient(QWidget* parent = nullptr);

  // The logo file; false (plain colour) when it cannot be read.
  bool LoadLogo(const QString& path);
  bool HasLogo() const { return !logo_.isNull(); }
  void SetStarted(bool started);
  bool Started() const { return started_; }
  void SetSmallScreen(bool small) { small_screen_ = small; }
  bool SmallScreen() const { return small_screen_; }
  // Company name, data folder line, version line, working-date line.
  void SetPanelLines(const QStringList& lines);
  const QStringList& PanelLines() const { return lines_; }

  // The panel for a client area and the width of the company name in the
  // large font, and the strip of each of its four lines.
  static QRect PanelRect(const QSize& client, int textWidth, bool smallScreen);
  static QRect StripRect(const QRect& panel, int line);
  QFont LargeFont() const;
  QFont SmallFont() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPixmap logo_;
  bool started_ = false;
  bool small_screen_ = false;
  QStringList lines_;
};

// The working-date window: one date (DD/MM/YYYY, in the company's era),
// OK makes it the working date.
class CWorkDateWindow : public QWidget {
  Q_OBJECT

 public:
  explicit CWorkDateWindow(QWidget* parent = nullptr);
  QLineEdit* dateEdit() const { return edit_; }

 signals:
  void workingDateChanged();

 private:
  void accept();

  QLineEdit* edit_;
};

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  enum Pane { kPaneMessage, kPaneMenuCode, kPaneCompany, kPaneDataPath, kPaneDate, kPaneUser, kPaneInsert, kPaneCount };

  CMainFrame();
  ~CMainFrame() override;
  // The program's main window; null when there is none.
  static CMainFrame* Instance();

  CMdiClient* mdiClient() const { return client_; }
  QLabel* statusPane(Pane pane) const { return panes_[pane]; }

  // Menu 128 of the active resource set, as it stands. False when the set
  // has no such menu.
  bool ReloadMenus();
  // The user's rights over menu 128: greyed entries, book entries.
  void BuildMenuFromRights();
  // The menu as the rights left it (code page 874 texts).
  const std::vector<MenuItem>& MenuModel() const { return menu_; }

  void SetVersionText(const std::string& text) { version_text_ = text; }
  void SetStarted(bool started);
  void RefreshPanel();
  void RefreshStatusPanes();
  // The first pane's text (code page 874), as the numbered messages set it.
  void SetStatusMessage(const std::string& text);
  // The module pane: the active form's module code (code page 874).
  void SetModuleText(const std::string& code);

  // Asks once (IS 664) and closes every module window; IS 665 when one
  // refuses. 0 when no window was open or the user declined, else 1.
  int CloseAllWindows();
  void ChangeCompany();
  void ReloadCompanyMenus();
  QMdiSubWindow* OpenWorkingDateWindow();
  void OnCommand(int command);

  // The placement kept in the profile; without one the window starts
  // maximised, and a kept one is brought inside the screen.
  void SavePlacement();
  void RestorePlacement();

  // An accelerator table of the main window (each call adds one): its
  // keys run their commands whenever the main window is active, also when
  // no control in it has the focus.
  void InstallAccelerators(const AcceleratorTable& table);

  // The title a window opened by the command takes: its menu entry's text
  // without key and shortcut; empty when the menu has no such entry.
  QString MenuTitle(int command) const;
  // Puts the open windows at the end of the Window menu (done each time it
  // opens).
  void ListWindows(QMenu* menu);
  // Portrait and Landscape checked as the default printer is set.
  void ShowPrinterOrientation();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void rebuildMenuBar();
  void launch(unsigned command);
  void launchAndForward(unsigned command, unsigned forward);
  void navigateWindows(int command);
  void tileWindows(bool sideBySide);
  void showAbout();

  CMdiClient* client_;
  QLabel* panes_[kPaneCount] = {};
  std::vector<MenuItem> menu_;
  std::string version_text_;
  std::vector<std::pair<QKeySequence, int>> accelerators_;
  int titleCommand_ = 0;  // the book entry being opened
};

// After a data conversion: the company opened again in the global database
// object with its periods; the working-date window opens when the working
// date lies in no period.
void ReloadCompany();
