// Sub-screens: a small screen definition (".G") shown as a modal dialog
// over its form. Its fields join the form's field list for the run, are
// checked and stored by the form's own field checks into the record buffer
// (never into the table: the form's save writes them), and leave the list
// when the dialog closes, the form's state restored.
#pragma once

#include <string>
#include <vector>

#include "forms/callbacks.h"
#include "shell/resources_qt.h"

class CDataForm;
class QKeyEvent;
class QPushButton;
struct FieldDesc;

// What OK runs with the form while the dialog is still open.
using SubScreenProcess = void (*)(CDataForm& form);

class CDataDlg : public CResourceDialog {
  Q_OBJECT

 public:
  CDataDlg(int templateId, CDataForm* form, const char* caption);
  ~CDataDlg() override;

  // Shows the sub-screen's fields; with readOnlyOnly only those that cannot
  // be edited.
  void ShowRecord(int readOnlyOnly);
  // The field check when a field is left; false keeps the focus on it.
  bool ValidateField(FieldDesc& desc);
  // Lets waiting events run (a Cancel among them); true once the user has
  // confirmed stopping the process routine.
  int CheckStopRequest();

  void SetProcess(SubScreenProcess process) { process_ = process; }
  void SetViewOnly(bool on) { viewOnly_ = on; }
  void SetFieldRange(size_t first, int page) {
    first_ = first;
    page_ = page;
  }
  bool ProcessRunning() const { return process_ != nullptr && okFlag_ != 0; }
  int StopFlag() const { return stopFlag_; }
  // The field of a control of this dialog, or null.
  FieldDesc* FieldOf(QObject* control) const;

  void OnOK();
  void OnCancel();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void OnCommand(int id) override;
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void InitDialog();
  void BindControls();
  QWidget* MakeControl(FieldDesc& desc);
  // The sub-screen field of that name without a control yet (a radio
  // button's further button gets a copy of its field).
  FieldDesc* FreeField(const std::string& name, bool radio) const;
  // Placeholders naming fields this screen does not carry (one template
  // serves screens of more and fewer fields) go with the labels of their
  // rows; the rows below move up into the gap.
  void DropUnusedRows(const std::vector<QWidget*>& unused);
  bool HasField(const std::string& name) const;
  void ButtonClicked(FieldDesc& desc);
  // A field got the focus: its entry check, and its prompt in the status bar.
  void FieldEntered(FieldDesc& desc);
  bool HandleKey(QKeyEvent* key, FieldDesc* desc);
  void RunSelectList(FieldDesc& desc);
  // "Line Delete" / "Line Add" of the remark lines, then back to the field
  // last left.
  void RunLineCommand(int id);
  // F7 on a field with a link: the link list.
  void RunLinkList(FieldDesc& desc);
  bool CheckFocused();
  // The field's check, run now in place of any check still waiting from
  // when the field was left.
  bool CheckField(FieldDesc& desc);
  bool Mine(const FieldDesc& desc) const;

  CDataForm* form_;
  std::string caption_;
  SubScreenProcess process_ = nullptr;
  bool viewOnly_ = false;
  size_t first_ = 0;
  int page_ = 0;
  int okFlag_ = 0;
  int stopFlag_ = 0;
  bool opened_ = false;
  QWidget* firstFocus_ = nullptr;
  // Fields left whose check waits for the focus to land.
  std::vector<QObject*> uncheckedLeft_;
  // The next field of this screen the user may type in, after the given one.
  QWidget* NextFieldAfter(const FieldDesc& after) const;
};

// Opens the sub-screen name (".G" added without an extension) on the
// dialog template (0: the fields in a plain layout) and runs it: 1 OK, 2
// Cancel (also when the file cannot be read, after its message). adding
// puts the form in mode 1 for the run, else 2; a callback table replaces
// the form's for the run; viewOnly shows every field read-only with OK only.
int RunSubScreen(CDataForm& form, const std::string& name, int templateId, SubScreenProcess process, int adding,
                 const CallbackEntry* callbacks, const char* caption, int viewOnly);
// Who receives the main window's commands sent from a sub-screen (Shift+F2,
// the calculator). A test seam: the program leaves it unset, the real
// receiver, the main window itself.
using MainWindowCommand = void (*)(int command);
// Test seam: only tests call this; unset is the real routine.
void SetMainWindowCommandReceiver(MainWindowCommand receiver);

// The open sub-screen of a form, or null.
CDataDlg* OpenSubScreen(const CDataForm& form);
