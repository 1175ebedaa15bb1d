// The physical count windows: "1. Generate Worksheet" (45436), the count
// entry by stock code (45429) or by shelf (45430) and "6. Post Physical
// Count" (45431). One form; the command chooses its screen. The worksheet
// and the posting ask their ranges on the sub-screen "GTKGEN.G" and run on
// Proceed (OK), with a progress bar and Stop for the posting; the count
// entry shows the locations with their count lines. The rules live
// in stock/sttakpost.h.
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"
#include "shell/progress_qt.h"

constexpr int kCmdCountGenerate = 45436;
constexpr int kCmdCountByCode = 45429;
constexpr int kCmdCountByShelf = 45430;
constexpr int kCmdCountPost = 45431;
constexpr int kCmdCountWorksheetReport = 45432;
constexpr int kCmdCountCheckReport = 45434;
constexpr int kCmdCountReconciliation = 45433;
constexpr int kCmdCountPostedReport = 45435;
constexpr int kCmdCountLineEntry = 44011;
constexpr int kCmdCountTakeBack = 53607;

class CSttakForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CSttakForm(int command, QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeEdit() override;
  int OnEdit() override;
  void OnEsc() override;

  int Command() const { return command_; }
  bool ReportForm() const {
    return command_ == kCmdCountWorksheetReport || command_ == kCmdCountCheckReport ||
           command_ == kCmdCountReconciliation || command_ == kCmdCountPostedReport;
  }
  bool ParameterForm() const { return command_ == kCmdCountGenerate || command_ == kCmdCountPost || ReportForm(); }
  // The report of the window's command over the scope on screen; the
  // window closes.
  void PrintReport();
  // The worksheet of the ranges on screen.
  void Generate();
  // The posting of the ranges on screen with Stop.
  void Proceed();
  // The ranges asked on the sub-screen, the worksheet or the posting run
  // on OK, then the window closes.
  void RunConditions();
  // Question 302, then the run ends after the line it works on.
  void Stop();
  // F8: the count lines of the current location.
  void StartLineEntry();
  // The current grid line taken back (53607, 'R' in the grid).
  void TakeBack();
  // A command of the print menu 4011: a form of a report opens its report
  // window on that form; the test-form items work on the report's test
  // form (EditCountReportForm).
  void PrintMenuCommand(int command);
  bool Running() const { return running_; }

  static const CallbackEntry kCallbacks[];
  // The parameters kept for the next run.
  void KeepParameters();

 private:
  int command_;
  CProgressPanel panel_;
  bool running_ = false;
  bool stop_ = false;
};

class CSttakFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CSttakFrame(int command, QWidget* parent = nullptr);
  CSttakForm* CountForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CSttakForm* form_ = nullptr;
};

class CSttak1Frame : public CSttakFrame {
 public:
  CSttak1Frame() : CSttakFrame(kCmdCountGenerate) {}
};
class CSttak3Frame : public CSttakFrame {
 public:
  explicit CSttak3Frame(int command) : CSttakFrame(command) {}
};
class CSttakRFrame : public CSttakFrame {
 public:
  explicit CSttakRFrame(int command) : CSttakFrame(command) {}
};
class CSttak6Frame : public CSttakFrame {
 public:
  CSttak6Frame() : CSttakFrame(kCmdCountPost) {}
};

// The test-form items of the count reports (print menu 4011): the test
// form of the command's report edited, printed, copied or taken from the
// shipped form, over the scope kept in the parameter record; the form
// number chosen is kept for the report. As PrintDocumentForm.
int EditCountReportForm(CSttakForm& form, int command);

void RegisterPhysicalCountFrames();
