// The tab control of a data form whose screen has pages. Each tab owns one
// page, a child dialog made from a template, shown inside the control below
// (or beside) the tabs. Switching tabs hides the current page and shows the
// chosen one; each page remembers which control had the focus when it was
// last hidden and gives it back when it is shown again. Tabs can be
// disabled: the user cannot choose them, form code still can. Tabs that do
// not fit in one row wrap into more rows; the row of the selected tab moves
// next to the page.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "shell/resources_qt.h"

// The pages' background.
constexpr QRgb kPageGrey = 0xFFAAAAAA;       // RGB(170, 170, 170)
constexpr QRgb kTabBandColour = 0xFFFEE2BC;  // RGB(254, 226, 188), beside the tabs
constexpr QRgb kNoTabsColour = 0xFFFFBEBE;   // RGB(255, 190, 190), a control without tabs

// A page made from a template: Enter and Esc never close it, and the
// commands of its controls (buttons) go out through commandTriggered
// without anything else happening. form: the form the page works for (its
// window parent is the tab control).
class CTabPageDlg : public CResourceDialog {
  Q_OBJECT

 public:
  CTabPageDlg(const DialogTemplate& dialog, QWidget* form, QColor background);

  void accept() override {}
  void reject() override {}

 protected:
  void OnCommand(int) override {}
  // Enter and Esc belong to the form: they go on to it unhandled.
  void keyPressEvent(QKeyEvent* event) override;
};

// Makes the page of a tab from its template name (the form's own page
// class); null when it cannot be made. background: the control's grey.
using TabPageFactory =
    std::function<CResourceDialog*(const std::string& templateName, QWidget* form, QColor background)>;

class CPageTabCtrl : public QWidget {
  Q_OBJECT

 public:
  enum class TabPosition { Top, Bottom, Left, Right };

  explicit CPageTabCtrl(QWidget* parent = nullptr);
  // The pages go first, from the last to the first.
  ~CPageTabCtrl() override;

  void SetTabPosition(TabPosition position);
  TabPosition GetTabPosition() const { return position_; }
  // Who makes the pages; without one, a CTabPageDlg from the template of
  // the active resources.
  void SetPageFactory(TabPageFactory factory) { factory_ = std::move(factory); }

  // Adds a tab at the end whose page is made from the template; the first
  // page is shown at once. The tab index, or -1 (and no tab) when the page
  // cannot be made.
  int AddPage(const QString& caption, const std::string& templateName);
  // The page of a tab; null for an index that is not below the tab count.
  CResourceDialog* GetPage(int index) const;
  // Shows the tab's page: 1 (also when it was already selected, or has no
  // page), 0 for an index outside the tabs. Disabled tabs too.
  int SelectPage(int index);
  // Adds the index to the disabled list (twice disabled needs two enables);
  // removes its first occurrence.
  void DisableTab(int index);
  void EnableTab(int index);
  bool IsTabDisabled(int index) const;

  // Item rectangles: the selected tab's, the last tab's.
  void GetSelectedTabRect(QRect* rect) const;
  void GetLastTabRect(QRect* rect) const;
  // The last tab of the row that borders the pages, when the selected tab
  // lies in a row nearer the pages than the last tab; else the last tab.
  void FindRowTabRect(QRect* rect) const;

  int GetItemCount() const { return static_cast<int>(tabs_.size()); }
  // A tab's caption; empty for an index outside the tabs.
  QString GetItemText(int index) const {
    return index >= 0 && index < GetItemCount() ? tabs_[static_cast<size_t>(index)].caption : QString();
  }
  int GetCurSel() const { return current_; }
  int GetRowCount() const { return rows_; }
  QRect GetItemRect(int index) const;
  // The tab under a point of the control; -1 for none.
  int HitTest(const QPoint& point) const;

 signals:
  // A command of a page's control, passed on to the form.
  void commandTriggered(int id);
  // The user chose another tab.
  void currentChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Tab {
    QString caption;
    CResourceDialog* page = nullptr;
    QPointer<QWidget> focus;  // had the focus when the page was last hidden
    QRect rect;
    int row = 0;  // 0: the row next to the pages
  };

  bool vertical() const { return position_ == TabPosition::Left || position_ == TabPosition::Right; }
  QSize tabSize(const Tab& tab) const;
  void layoutTabs();
  void placePage(int index);
  void placePages();
  void hideCurrentPage();
  void showCurrentPage();
  void userSelect(int index);

  std::vector<Tab> tabs_;
  std::vector<int> disabled_;
  int current_ = -1;
  int rows_ = 0;
  TabPosition position_ = TabPosition::Top;
  TabPageFactory factory_;
};
