// The report window's left pane: the report table as a tree in the list
// font, module rows drawn as raised bars, separators bold, the user
// reports under their node; a click on the selected row or Enter opens
// the row's report. The rules are ReportTree's; the report window tells
// the tree what it needs of its surroundings through the hooks.
#pragma once

#include <QTreeWidget>
#include <functional>

#include "report/reporttree.h"

struct CQVData;

struct MenuTreeHooks {
  std::function<bool()> reportRunning;         // the scope form prints
  std::function<void()> focusProgress;         // its wait dialog to the front
  std::function<void()> clearScopeActive;
  std::function<void(int reportId)> openReport;  // a new scope form in the right pane
  std::function<void(int command)> sendToMainWindow;
  std::function<void(int command)> postToScopeForm;
  std::function<bool()> mayMaintainUserReports;
  std::function<void()> focusScopePane;
  std::function<CQVData*()> database;          // the scope form's table set
};

class CMenuTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CMenuTree(QWidget* parent = nullptr);
  ~CMenuTree() override;

  void setHooks(MenuTreeHooks hooks) { hooks_ = std::move(hooks); }
  // Font, colours and the rows with the logged-in user's rights.
  void OnInitialUpdate();
  // F12: opens "9. Create Report" and "9.1 Print User Reports" and the
  // chosen user report as on Enter.
  void OpenUserReports();
  // The user-report commands changed ISREP: rebuild on the next expansion.
  void ClearUserReportsBuilt() { logic_.clearUserReportsBuilt(); }

  ReportTree& logic() { return logic_; }
  int currentReportId() const { return logic_.currentReportId(); }
  const ReportRow* currentRow() const { return logic_.currentRow(); }
  QTreeWidgetItem* itemOf(const char* key);
  static ReportTreeItem* rowItem(QTreeWidgetItem* item);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void addChildren(QTreeWidgetItem* parent, const ReportTreeItem& from);
  QTreeWidgetItem* makeItem(const ReportTreeItem& from);
  void onExpanded(QTreeWidgetItem* item);
  void perform(const ReportTreeAction& action, QTreeWidgetItem* item);

  ReportTree logic_;
  MenuTreeHooks hooks_;
};
