// The report window: the report tree on the left and, on the right, the
// scope form of the report chosen in it, a data form in parameter mode on
// the scope record; a toolbar to print, reset the scope and keep the user
// reports. Opened by the menu command "1. Print Report" (F12 also opens the
// user reports); one window at a time.
#pragma once

#include <QPointer>
#include <QSplitter>
#include <memory>

#include "forms/dataform_qt.h"
#include "report/menutree_qt.h"
#include "report/reportwindow.h"
#include "report/scopereport.h"
#include "shell/launcher_qt.h"
#include "shell/toolbar_qt.h"

class CRepFrame;

// A plain splitter: the tree and the scope form side by side.
class CRepSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit CRepSplitter(QWidget* parent = nullptr) : QSplitter(Qt::Horizontal, parent) {}
};

class CScopeView : public CDataForm, public ReportScope {
  Q_OBJECT

 public:
  // The form of the tree's current report (its id is the dialog's).
  CScopeView(CRepFrame* frame, CMenuTree* tree);
  ~CScopeView() override;

  // Opens the report tables, loads the scope screen of the report and
  // starts the parameter entry. False when the form cannot work.
  bool OnInitialUpdate();
  // The report's defaults and title; the form's rights from the row.
  int BeforeEdit() override;
  // Record commands do nothing here: the scope record is never saved as a
  // record, it is kept for the next report.
  int OnAdd() override { return kOpRefused; }
  int OnEdit() override { return kOpRefused; }
  int OnDelete() override { return kOpRefused; }
  void OnEsc() override {}
  // Esc or Ctrl+Esc: back to the report tree.
  void OnParamEsc() override;

  // F5, Alt+P or the print button: the report of the tree's row.
  void OnPrint();
  // Ctrl+F2: every scope field back to its default.
  void OnResetScope();
  // Button 1076: five option flags all on, or back as they were.
  void OnToggleFlags();
  // A print is running; its wait dialog comes forward.
  bool IsReportRunning();
  bool PrintEnabled() const;
  // The report window's own commands; false for others.
  bool OnViewCommand(int command);
  bool ViewCommandEnabled(int command) const;

  int ReportId() const { return reportId_; }
  CScopeReport* Report() const { return report_.get(); }
  CQVData& ScopeTables() override { return formDb; }
  CScopeReport* ScopeRun() override { return report_.get(); }
  void RedisplayScope() override { ShowRecord(); }
  // Stops the running print after its current line (the window closes).
  void StopReport();

 private:
  void RunRow(const ReportRow& row);
  void PrintTemplate(const ReportRow& row);
  void PrintVatReport(const ReportRow& row);
  void PrintWhtReport(const ReportRow& row);
  void PrintStatement();
  void TakeRowRights(const ReportRow& row);
  // The sub-screens of the user report commands, over ISREP's buffer.
  bool RunUserReportDialog(const char* screen, int dialog);
  void AddUserReportCommand();
  void EditUserReportCommand();
  void EditUserReportScriptCommand();
  void DeleteUserReportCommand();

  CRepFrame* frame_;
  CMenuTree* tree_;
  int reportId_;
  std::unique_ptr<CScopeReport> report_;
  ScopeFlagBytes savedFlags_{' ', ' ', ' ', ' ', ' '};
};

class CRepFrame : public CDataFrame, public CommandTarget {
  Q_OBJECT

 public:
  explicit CRepFrame(QWidget* parent = nullptr);
  ~CRepFrame() override;

  CMenuTree* Tree() const { return tree_; }
  CScopeView* ScopeView() const { return view_; }
  CRepSplitter* Splitter() const { return splitter_; }
  CModuleToolBar* ToolBar() const { return toolbar_; }

  // A new scope form for the tree's current report in the right pane.
  void ReplaceScopeView();
  bool OnFrameCommand(int command) override;
  void UpdateButtons();
  // A print ended: a close asked for meanwhile now happens.
  void ReportFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  CModuleToolBar* toolbar_ = nullptr;
  CRepSplitter* splitter_ = nullptr;
  CMenuTree* tree_ = nullptr;
  CScopeView* view_ = nullptr;
  bool closePending_ = false;
  bool shown_ = false;
};

// The receiver of the template editor's return command: the scope form
// of the window, whichever it is then.
class CScopeCommandSink : public QWidget {
  Q_OBJECT

 public:
  explicit CScopeCommandSink(CRepFrame* frame);
  Q_INVOKABLE bool OnCommand(int command);

 private:
  CRepFrame* frame_;
};

// The window's toolbar buttons in their order.
extern const int kReportWindowToolbar[];
extern const int kReportWindowToolbarCount;

// Registers the window on 32780, F12's 54016 and 45571, and the images of
// its buttons.
void RegisterReportWindow();
