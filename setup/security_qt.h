// Users, groups and module access: the records of the security folder's
// SCUSER with their rights lines (SCACCLV) in tab-page grids, and the
// modules (SCMODUL) with every line some user or group holds for them.
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"
#include "shell/resources_qt.h"

constexpr int kCmdResetPassword = 47507;
constexpr int kCmdEditOwnRights = 53587;
constexpr int kCmdEditGroupRights = 53586;

// The temporary password of a new user or of a reset, typed twice, masked.
class CTempPasswordDlg : public CResourceDialog {
  Q_OBJECT

 public:
  explicit CTempPasswordDlg(QWidget* parent = nullptr);
  std::string Password() const;
  std::string Repeated() const;
};

// Asks the temporary password: false when cancelled; a refused one is
// told and asked again.
bool AskTemporaryPassword(const std::string& userId, std::string* password, std::string* repeated);

// The form of users (kind 'U') and of groups (kind 'G').
class CScusrForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CScusrForm(char kind, QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override;
  int OnAdd() override;
  int BeforeEdit() override;
  int OnEdit() override;
  void OnEsc() override;
  int OnDelete() override;
  // Open previews and editors of the form's prints are asked to save first.
  int CanClose() override;
  void OnPrintCommand(int command) override;
  // 47507 on the user shown.
  void ResetPassword();
  // 53587 / 53586: editing, in the grid of the page.
  void EditRights(int page);

  char Kind() const { return kind_; }
  static const CallbackEntry kCallbacks[];

 private:
  // The user's or group's own fields: read-only while the rights are
  // edited.
  void SetHeaderEditable(bool on);

  char kind_;
  int printForm_ = 1;
};

class CScgrpForm : public CScusrForm {
 public:
  explicit CScgrpForm(QWidget* parent = nullptr) : CScusrForm('G', parent) {}
};

class CScmodForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CScmodForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override { return 0; }
  // Modules come with the security folder: never deleted here.
  int OnDelete() override { return -1; }
  int CanClose() override;
  void OnPrintCommand(int command) override;

  static const CallbackEntry kCallbacks[];

 private:
  int printForm_ = 1;
};

class CScusrFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CScusrFrame(char kind = 'U', QWidget* parent = nullptr);
  CScusrForm* UserForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CScusrForm* form_ = nullptr;
};

class CScgrpFrame : public CScusrFrame {
 public:
  explicit CScgrpFrame(QWidget* parent = nullptr) : CScusrFrame('G', parent) {}
};

class CScmodFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CScmodFrame(QWidget* parent = nullptr);
  CScmodForm* ModuleForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CScmodForm* form_ = nullptr;
};

// Users 45371, groups 45368, module access 45366.
void RegisterSecurityFrames();
