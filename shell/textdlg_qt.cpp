// The text input dialog (see textdlg_qt.h).
#include "shell/textdlg_qt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QValidator>

#include "shell/msgbox_qt.h"
#include "shell/programfonts_qt.h"
#include "shell/uitext_qt.h"

namespace {

TextInputEditorFactory& Factory() {
  static TextInputEditorFactory factory;
  // Built on first use, so a factory can be installed even while other static objects are still
  // being constructed.
  return factory;
}

const DialogTemplate& TemplateOf(int id) {
  // A static, because the function returns a reference that must outlive the call.
  static const DialogTemplate missing = [] {
    DialogTemplate t;
    t.width = 230;
    t.height = 48;
    return t;
  }();
  const DialogTemplate* found = UiResources().FindDialog(id);
  return found ? *found : missing;
}

// Latin letters typed in lower case are stored in upper case.
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Rewrites the text in place and rejects nothing, so typing is never blocked.
  State validate(QString& input, int&) const override {
    for (QChar& c : input)
      if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = c.toUpper();
    return Acceptable;
  }
};

QLineEdit* BuiltInEditor(QWidget* parent, const TextInputEditorRequest& request) {
  auto* edit = new QLineEdit(parent);
  // Returns early: the length limit, the picture's size and upper case do not apply to a date.
  if (request.date) {
    // Blanks where no digit was typed, as the date text reads.
    edit->setInputMask(QStringLiteral("99/99/99; "));
    return edit;
  }
  int length = request.maxLength;
  // The picture only shortens the limit: one of 8 characters allows 8 instead of 20, and its
  // characters are not checked.
  if (!request.picture.empty()) length = std::min<int>(length, static_cast<int>(request.picture.size()));
  edit->setMaxLength(length);
  if (request.upperCase) edit->setValidator(new UpperCaseValidator(edit));
  return edit;
}

}  // namespace

void SetTextInputEditorFactory(TextInputEditorFactory factory) { Factory() = std::move(factory); }

CTextInputDlg::CTextInputDlg(const std::string& prompt, QWidget* parent)
    : CResourceDialog(TemplateOf(kTextInputDialog), parent), prompt_(prompt) {}

void CTextInputDlg::showEvent(QShowEvent* event) {
  // Waits for the first show because value, picture and case are set after construction; a later
  // show keeps the same editor.
  if (!editor_.widget) initDialog();
  CResourceDialog::showEvent(event);
}

void CTextInputDlg::initDialog() {
  TextInputEditorRequest request;
  request.date = picture_ == kTextInputDatePicture;
  request.picture = picture_;
  request.upperCase = upperCase_;
  if (Factory()) editor_ = Factory()(this, request);
  // Replaces the whole struct, so the null functions send the value through setText() and text().
  if (!editor_.widget) editor_ = {BuiltInEditor(this, request), nullptr, nullptr};
  QLineEdit* editor = editor_.widget;
  // Without the place control the editor gets fixed bounds; a date then turns 150 pixels at y 30
  // into 225 at y 35.
  if (!ReplaceControl(kTextInputPlace, editor)) editor->setGeometry(10, 30, 150, 22);
  // The date editor is wider than the place kept for it, and a little lower.
  if (request.date) editor->setGeometry(editor->geometry().adjusted(0, 5, 75, 5));
  editor->setTextMargins(3, 0, 3, 0);
  if (const QFont* data = ProgramDataFontIfSet()) editor->setFont(*data);
  editor->setFocusPolicy(Qt::StrongFocus);
  if (editor_.setValue) {
    editor_.setValue(value_);
  } else {
    editor->setText(FromCp874(value_));
  }
  if (auto* prompt = ControlAs<QLabel>(kTextInputPrompt)) prompt->setText(FromCp874(prompt_));

  // Key presses go to the focused child, so each one is filtered; this must follow the editor's
  // creation to include it.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  editor->setFocus();
  editor->selectAll();

  QWidget* main = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
  // With no parent, the active window may be this dialog itself.
  if (main && main != this) {
    QRect frame = frameGeometry();
    frame.moveCenter(main->frameGeometry().center());
    move(frame.topLeft());
  }
}

bool CTextInputDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter) {
      accept();
      // Consumes the key, so Tab moves no focus and Enter presses no button.
      return true;
    }
  }
  return CResourceDialog::eventFilter(watched, event);
}

void CTextInputDlg::accept() {
  if (auto* prompt = ControlAs<QLabel>(kTextInputPrompt)) prompt_ = ToCp874(prompt->text());
  if (editor_.value) {
    value_ = editor_.value();
  } else if (editor_.widget) {
    // If the dialog was never shown there is no editor, and the given value stays.
    value_ = ToCp874(editor_.widget->text());
  }
  CResourceDialog::accept();
}
