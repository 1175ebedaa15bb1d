/*
 * Shows a conversion's progress and turns the user's Cancel into a flag that the running
 * conversion polls. Nothing is interrupted: a confirmed cancel sets cancelling_ and the shared
 * flag, and the run sees them at its next CheckConvertCancel, which also lets the window handle
 * its events. Until Finish or Dismiss sets closable_, each attempt to close is treated as a
 * Cancel. One instance is open at a time, held in g_instance.
 */
#include "maintenance/convertdlg_qt.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <cstdio>

#include "base/messages.h"
#include "base/progress.h"
#include "base/resources.h"
#include "shell/msgbox_qt.h"
#include "shell/uitext_qt.h"

namespace {

constexpr int kFromFolder = 1000;
constexpr int kToFolder = 1001;
constexpr int kProgressList = 1002;
constexpr int kBar = 28544;
constexpr int kPanelText = 906;
constexpr int kPanelDetail = 905;
constexpr int kButton = 2;

CConvertDlg* g_instance = nullptr;

// The fallback sets only a caption and a size, so controls may be absent; this is why each
// ControlAs result is tested for null. It is one shared object, overwritten by the next call that
// needs it.
const DialogTemplate& TemplateOf(int id) {
  static DialogTemplate fallback;
  if (const DialogTemplate* t = UiResources().FindDialog(id)) return *t;
  fallback.id = id;
  fallback.caption = "Convert";
  fallback.width = 330;
  fallback.height = 230;
  return fallback;
}

std::string Loaded(int id, const char* otherwise) {
  std::string s = LoadResourceString(id);
  return s.empty() ? otherwise : s;
}

}  // namespace

CConvertDlg* CConvertDlg::Instance() { return g_instance; }

CConvertDlg::CConvertDlg(int templateId, QWidget* parent) : CResourceDialog(TemplateOf(templateId), parent) {
  setObjectName("CConvertDlg");
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  // The earlier window goes first: its destructor clears g_instance, which is then set to the new
  // one.
  delete g_instance;
  g_instance = this;
  panel_.Attach(ControlAs<QProgressBar>(kBar), ControlAs<QLabel>(kPanelText), ControlAs<QLabel>(kPanelDetail));
  for (int id : {kFromFolder, kToFolder})
    if (auto* edit = ControlAs<QLineEdit>(id)) edit->setReadOnly(true);
}

CConvertDlg::~CConvertDlg() {
  if (g_instance == this) g_instance = nullptr;
}

QListWidget* CConvertDlg::progressList() const { return ControlAs<QListWidget>(kProgressList); }

void CConvertDlg::ShowFolders(const std::string& from, const std::string& to) {
  if (auto* edit = ControlAs<QLineEdit>(kFromFolder)) edit->setText(FromCp874(from));
  if (auto* edit = ControlAs<QLineEdit>(kToFolder)) edit->setText(FromCp874(to));
}

void CConvertDlg::AddProgressLine(const std::string& text) {
  QListWidget* list = progressList();
  if (list == nullptr) return;
  list->addItem(FromCp874(text));
  list->scrollToBottom();
}

void CConvertDlg::AddProgressMessage(int number, const std::string& a, const std::string& b, const std::string& c,
                                     const std::string& d) {
  char text[600];
  // The message text is itself the format, and unused texts are ignored. The result is cut at 599
  // bytes.
  std::snprintf(text, sizeof text, MessageText(MessageFileKind::Application, number).c_str(), a.c_str(), b.c_str(),
                c.c_str(), d.c_str());
  std::string line = text;
  // Line breaks become blanks so that one message takes one row of the list.
  for (char& ch : line)
    if (ch == '\n' || ch == '\r') ch = ' ';
  AddProgressLine(line);
}

void CConvertDlg::Finish(bool ok) {
  closable_ = true;
  if (auto* button = ControlAs<QPushButton>(kButton)) {
    button->setText(FromCp874(ok ? Loaded(kStrConvertDone, "Done") : Loaded(kStrConvertClose, "Close")));
    // A confirmed cancel has disabled the button, so it must be enabled again to let the user
    // close the window.
    button->setEnabled(true);
    button->setFocus();
  }
}

void CConvertDlg::OnCommand(int id) {
  if (id == kButton) return OnCancel();
}

void CConvertDlg::reject() { OnCancel(); }

void CConvertDlg::Dismiss() {
  // Set before close(), or closeEvent would refuse and ask the Cancel question.
  closable_ = true;
  close();
}

void CConvertDlg::closeEvent(QCloseEvent* event) {
  if (closable_) {
    // QDialog's own handler would call reject(), which here leads back to OnCancel, so the QWidget
    // one is used.
    QWidget::closeEvent(event);
    return;
  }
  event->ignore();
  OnCancel();
}

void CConvertDlg::OnCancel() {
  auto* button = ControlAs<QPushButton>(kButton);
  // The button's label tells whether the run has ended: "Done" or "Close" closes at once, as does
  // a window without the button.
  const std::string text = button != nullptr ? ToCp874(button->text()) : std::string();
  if (button == nullptr || text == Loaded(kStrConvertDone, "Done") || text == Loaded(kStrConvertClose, "Close")) {
    Dismiss();
    return;
  }
  if (cancelling_ || !ConfirmMessage(kMsgConfirmCancel)) return;
  button->setEnabled(false);
  button->setText(QStringLiteral("Wait..."));
  PumpMessages();
  cancelling_ = true;
  // The shared flag also reaches code that has no pointer to this window.
  SetProgressCancelFlag(1);
}

int CheckConvertCancel(CConvertDlg* window) {
  // Without this a click still waiting in the queue would be missed by the test below.
  PumpMessages();
  return (window != nullptr && window->cancelling()) || ProgressCancelFlag() != 0 ? 1 : 0;
}
