// The login dialog on screen: login, a supervisor's authorisation, the
// password change and the "level passed" box, each from its template. The
// rules are LoginDialogLogic's; the dialog passes every OK to it and
// clears, focuses and closes as it answers.
#pragma once

#include <QPointer>

#include "shell/resources_qt.h"
#include "shell/rights.h"

class QLineEdit;
class QPushButton;

// Templates: 28423 login and authorisation, 28447 login in audit mode (the
// login's own template when there is none), 28443 password change, 28446
// level passed. Edits: 28418 user id, 28419 password, 28557 new password,
// 28558 the new password again.
class CLoginDlg : public CResourceDialog {
  Q_OBJECT

 public:
  CLoginDlg(LoginDialogLogic& logic, QWidget* parent = nullptr);

  QLineEdit* userIdEdit() const;
  QLineEdit* passwordEdit() const;
  QLineEdit* newPasswordEdit() const;  // null outside the password change
  QLineEdit* repeatedEdit() const;     // null outside the password change
  QPushButton* okButton() const;

  // The template of a request, with the fallbacks; null when the active set
  // has none.
  static const DialogTemplate* TemplateFor(const LoginRequest& request);

 protected:
  void OnCommand(int id) override;
  void showEvent(QShowEvent* event) override;

 private:
  void updateOk();
  void focusEdit(LoginStep::Focus focus);

  LoginDialogLogic& logic_;
  bool placed_ = false;
};

// Runs CLoginDlg for the login code, owned by the main window.
class QtLoginPrompt : public LoginPrompt {
 public:
  explicit QtLoginPrompt(QWidget* owner = nullptr) : owner_(owner) {}
  bool run(LoginDialogLogic& logic) override;
  void setOwner(QWidget* owner) { owner_ = owner; }

 private:
  QPointer<QWidget> owner_;
};
