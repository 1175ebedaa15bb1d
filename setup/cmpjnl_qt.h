// The window of the ledger's integrity test (45413) and re-post (45391):
// the date range and the document kinds in a sub-screen whose OK starts the
// run; the window lasts as long as the sub-screen.
#pragma once

#include "forms/moduleframe_qt.h"

constexpr int kCmdCompareJournal = 45413;
constexpr int kCmdRepostJournal = 45391;

class CCmpjnlForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CCmpjnlForm(int command, QWidget* parent = nullptr);
  // Opens the parameter record and runs the sub-screen once the window
  // shows; the frame closes when it ends.
  bool InitialUpdate();
  // OK: keeps the choices, reads them into the ledger and runs.
  void Run();
  // Every document kind on ('Y') or off ('N'), the placeholders of the run too.
  void SelectAllKinds(bool on);
  int Command() const { return command_; }
  // How the last sub-screen ended: 1 OK, 2 Cancel, 0 not yet run.
  int Result() const { return result_; }

  static const CallbackEntry kCallbacks[];

 protected:
  bool OnOtherCommand(int command) override;

 private:
  void RunScreen();

  int command_;
  int result_ = 0;
};

class CCmpjnlFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CCmpjnlFrame(int command, QWidget* parent = nullptr);
  CCmpjnlForm* CompareForm() const { return form_; }

 private:
  CCmpjnlForm* form_ = nullptr;
};

void RegisterJournalCompareFrames();
