// The frame every module window is made of: the module's toolbar over its
// form, the record commands of the toolbar and of the shared accelerator
// table (129) routed to the form, the buttons following the form's mode
// and rights, the frame key of a document window.
#pragma once

#include <string>

#include "forms/dataform_qt.h"
#include "shell/launcher_qt.h"
#include "shell/toolbar_qt.h"

// The toolbar of a record form: add, edit, delete | cancel, save | first,
// previous, next, last, browse list | change code.
extern const int kRecordToolbar[];
extern const int kRecordToolbarCount;

// Whether a shared form command can be used now: the form's mode, rights
// and whether it shows a record. Commands without a rule are enabled.
bool FormCommandEnabled(const CDataForm& form, int command);

// A form's other command (CDataForm::OnOtherCommand) handed to the module
// frame that holds the form, as if chosen there; a frame that hands it back
// to the form ends the round. True when the frame took it.
bool PassCommandToFrame(CDataForm& form, int command);

class CModuleFrame : public CDataFrame, public CommandTarget {
  Q_OBJECT

 public:
  explicit CModuleFrame(QWidget* parent = nullptr);

  // Puts the toolbar (the commands, kToolSeparator between groups; none
  // when count is 0) over the form. Called once, by the module's frame.
  void Create(CDataForm* form, const int* commands, int count, const ToolButtonRow* table = nullptr);

  CModuleToolBar* ToolBar() const { return toolbar_; }
  // The document type and book code the window shows (empty for others);
  // the launcher sets it for the commands of a document book.
  std::string FrameKey() const { return FrameKeyOf(this); }

  // The record and browse commands go to the form; a module frame adds
  // its own commands and passes the rest on to this one.
  bool OnFrameCommand(int command) override;
  // A command as the user sends it (a button, a key, the main window): the
  // right it needs first, then the frame.
  bool SendCommand(int command) override;
  // The buttons as the form's mode and rights allow.
  void UpdateButtons();

 protected:
  // A small window (a run and its progress) opens in the middle of the
  // main window's client area, whatever its size, the first time it shows.
  void SetCentredOnFirstShow() { centre_ = true; }
  // A table of the module's own keys over the shared ones, when the
  // resources hold it; its commands go to OnFrameCommand.
  void InstallFrameAccelerators(int table);
  void showEvent(QShowEvent* event) override;

 private:
  CModuleToolBar* toolbar_ = nullptr;
  bool centre_ = false;
  bool shown_ = false;
};
