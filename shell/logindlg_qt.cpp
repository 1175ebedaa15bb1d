// The login dialog.
#include "shell/logindlg_qt.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "shell/msgbox_qt.h"
#include "shell/picturedlg_qt.h"
#include "shell/uitext_qt.h"

namespace {

// Puts one login request on screen and hands each OK to LoginDialogLogic::submit as a LoginEntry.
// The constructor picks the template and fills or locks the edits by mode; showEvent places the
// window and sets the first focus once; OnCommand then carries out the LoginStep it gets back,
// clearing the passwords before it closes or moves the focus. Controls are looked up by id and may
// be absent from a template, so their pointers are tested before use. QtLoginPrompt wraps this in
// a modal run that reports acceptance.
constexpr int kEditUserId = 28418;
constexpr int kEditPassword = 28419;
constexpr int kEditNewPassword = 28557;
constexpr int kEditRepeated = 28558;
constexpr int kDialogLogin = 28423;
constexpr int kButtonOverview = 28563;  // audit mode: the system overview picture
constexpr int kStringLogin = 28421;
constexpr int kStringAuthorize = 28422;
constexpr int kStringChangePassword = 28455;
constexpr int kStringLevelPassed = 28462;
constexpr int kStringReprint = 28463;
constexpr int kReprintParameter = 691;

// The base class needs a template reference before the constructor's body runs. A missing template
// is therefore replaced by a static one without controls, which outlives the dialog.
const DialogTemplate& templateOrEmpty(const LoginRequest& request) {
  static const DialogTemplate empty = [] {
    DialogTemplate t;
    t.width = 180;
    t.height = 72;
    t.styles = {"popup", "caption", "sysmenu", "modalframe"};
    return t;
  }();
  const DialogTemplate* t = CLoginDlg::TemplateFor(request);
  return t != nullptr ? *t : empty;
}

}  // namespace

const DialogTemplate* CLoginDlg::TemplateFor(const LoginRequest& request) {
  const ResourceSet& set = UiResources();
  // The fallback holds for every id that is not found, so a password change without its own
  // template opens on 28423 too.
  if (const DialogTemplate* t = set.FindDialog(request.dialogId)) return t;
  return set.FindDialog(kDialogLogin);
}

CLoginDlg::CLoginDlg(LoginDialogLogic& logic, QWidget* parent)
    : CResourceDialog(templateOrEmpty(logic.request()), parent), logic_(logic) {
  const LoginRequest& request = logic.request();
  for (int id : {kEditUserId, kEditPassword, kEditNewPassword, kEditRepeated})
    if (QLineEdit* edit = ControlAs<QLineEdit>(id)) edit->setMaxLength(kPasswordMaxLength);

  switch (request.mode) {
    case LoginMode::kLogin:
      setWindowTitle(ResourceString(kStringLogin));
      break;
    case LoginMode::kAuthorize: {
      QString caption = FormatInserts(ResourceString(kStringAuthorize), {QString::number(request.requiredLevel)});
      if (request.messageParameter == kReprintParameter)
        caption += FormatInserts(ResourceString(kStringReprint),
                                 {FromCp874(request.reprintText), QString::number(request.reprintCount)});
      setWindowTitle(caption);
      break;
    }
    case LoginMode::kChangePassword:
      setWindowTitle(ResourceString(kStringChangePassword));
      break;
    case LoginMode::kLevelPassed:
      break;  // the template's caption
  }

  QLineEdit* user = userIdEdit();
  if (user != nullptr && !request.presetUserId.empty()) user->setText(FromCp874(request.presetUserId));
  if (request.mode == LoginMode::kLevelPassed) {
    if (QLineEdit* password = passwordEdit()) {
      password->setEchoMode(QLineEdit::Normal);
      // The password edit serves as the message line here. The limit set above must be raised
      // before setText, or QLineEdit would cut the message to kPasswordMaxLength.
      password->setMaxLength(32767);
      password->setText(ResourceString(kStringLevelPassed));
      password->setReadOnly(true);
    }
    if (user != nullptr) user->setReadOnly(true);
  }
  if (user != nullptr) connect(user, &QLineEdit::textChanged, this, &CLoginDlg::updateOk);
  // The preset user id went in before the signal was connected, so the first state of OK has to be
  // set by hand.
  updateOk();
}

QLineEdit* CLoginDlg::userIdEdit() const { return ControlAs<QLineEdit>(kEditUserId); }
QLineEdit* CLoginDlg::passwordEdit() const { return ControlAs<QLineEdit>(kEditPassword); }
QLineEdit* CLoginDlg::newPasswordEdit() const { return ControlAs<QLineEdit>(kEditNewPassword); }
QLineEdit* CLoginDlg::repeatedEdit() const { return ControlAs<QLineEdit>(kEditRepeated); }
QPushButton* CLoginDlg::okButton() const { return ControlAs<QPushButton>(1); }

void CLoginDlg::updateOk() {
  QPushButton* ok = okButton();
  QLineEdit* user = userIdEdit();
  // A template without a user edit leaves OK enabled; otherwise one character is enough.
  if (ok != nullptr) ok->setEnabled(user == nullptr || !user->text().isEmpty());
}

void CLoginDlg::showEvent(QShowEvent* event) {
  CResourceDialog::showEvent(event);
  // Show events can come again after the dialog was hidden; the place and focus the user has by
  // then are kept.
  if (placed_) return;
  placed_ = true;
  const LoginRequest& request = logic_.request();
  // windowTop replaces the vertical place and the window shifts 5 to the right: from x 300 with
  // windowTop 120 it goes to (305, 120). Zero or less leaves it where it is.
  if (request.mode == LoginMode::kAuthorize && request.windowTop > 0) move(x() + 5, request.windowTop);
  if (request.mode == LoginMode::kLevelPassed) {
    if (QPushButton* ok = okButton()) ok->setFocus();
  } else if (request.mode == LoginMode::kChangePassword && userIdEdit() != nullptr &&
             !userIdEdit()->text().isEmpty()) {
    // The user id is already filled in, so typing starts at the password.
    focusEdit(LoginStep::kPasswordEdit);
  } else {
    focusEdit(LoginStep::kUserIdEdit);
  }
}

void CLoginDlg::focusEdit(LoginStep::Focus focus) {
  QLineEdit* edit = nullptr;
  switch (focus) {
    case LoginStep::kKeepFocus: return;
    case LoginStep::kUserIdEdit: edit = userIdEdit(); break;
    case LoginStep::kPasswordEdit: edit = passwordEdit(); break;
    case LoginStep::kNewPasswordEdit: edit = newPasswordEdit(); break;
    case LoginStep::kRepeatedEdit: edit = repeatedEdit(); break;
  }
  if (edit != nullptr) {
    edit->setFocus();
    // With the old text selected, the next key typed replaces it.
    edit->selectAll();
  }
}

void CLoginDlg::OnCommand(int id) {
  if (id == kButtonOverview) {
    CPictureDlg picture(this);
    picture.exec();
    return;
  }
  if (id != 1) {
    // Cancel and other buttons are left to the base class; logic_ hears only of OK, which has id
    // 1.
    CResourceDialog::OnCommand(id);
    return;
  }
  // An edit the template lacks is submitted as an empty string.
  auto text = [](QLineEdit* edit) { return edit != nullptr ? ToCp874(edit->text()) : std::string(); };
  LoginEntry entry{text(userIdEdit()), text(passwordEdit()), text(newPasswordEdit()), text(repeatedEdit())};
  LoginStep step = logic_.submit(entry);
  // The user id survives a failed attempt; only the three password edits are emptied.
  if (step.clearPasswords) {
    for (QLineEdit* edit : {passwordEdit(), newPasswordEdit(), repeatedEdit()})
      if (edit != nullptr) edit->clear();
  }
  switch (step.action) {
    case LoginStep::kClose: accept(); return;
    case LoginStep::kCancel: reject(); return;
    case LoginStep::kStay: focusEdit(step.focus); return;
  }
}

bool QtLoginPrompt::run(LoginDialogLogic& logic) {
  CLoginDlg dialog(logic, owner_);
  return dialog.exec() == QDialog::Accepted;
}
