// The one-line input dialog "Enter Search Data" (template 28429): a prompt
// and, in the place of control 28542, an editor suited to the value asked
// for: a date editor for the picture "DD/MM/YY", else a masked edit of at
// most 20 characters. Tab or Enter anywhere in the dialog confirms it.
#pragma once

#include <QLineEdit>
#include <functional>
#include <string>

#include "shell/resources_qt.h"

constexpr int kTextInputDialog = 28429;
constexpr int kTextInputPrompt = 28543;
constexpr int kTextInputPlace = 28542;
constexpr int kTextInputMaxLength = 20;
constexpr char kTextInputDatePicture[] = "DD/MM/YY";

// What the dialog's editor must be.
struct TextInputEditorRequest {
  bool date = false;       // picture "DD/MM/YY": a date editor
  std::string picture;     // code page 874; empty for none
  bool upperCase = false;  // masked edit only
  int maxLength = kTextInputMaxLength;
};

// An editor for the dialog: the widget, and how the value goes in and comes
// out (code page 874); without them setText and text() with the text
// converted.
struct TextInputEditor {
  QLineEdit* widget = nullptr;
  std::function<void(const std::string& value)> setValue;
  std::function<std::string()> value;
};

// Makes the editor; the dialog places it, gives it the value, the margins
// and the focus, and reads the value on OK. The form framework installs its
// masked and date edits here at start-up (RegisterTextInputEditors); an
// empty function (or an editor without a widget) stands for the built-in
// plain editors the shell's own tests meet: a line edit holding at most the
// length, upper case when asked; a line edit with the input mask 99/99/99
// for dates.
using TextInputEditorFactory = std::function<TextInputEditor(QWidget* parent, const TextInputEditorRequest& request)>;
void SetTextInputEditorFactory(TextInputEditorFactory factory);

class CTextInputDlg : public CResourceDialog {
  Q_OBJECT

 public:
  // prompt: code page 874.
  explicit CTextInputDlg(const std::string& prompt, QWidget* parent = nullptr);

  // Set before the dialog opens; texts in code page 874.
  void SetValue(const std::string& value) { value_ = value; }
  void SetPicture(const std::string& picture) { picture_ = picture; }
  void SetUpperCase(bool on) { upperCase_ = on; }

  // The typed text after OK (code page 874); the given one otherwise.
  const std::string& Value() const { return value_; }
  const std::string& Prompt() const { return prompt_; }
  // The editor, once the dialog has opened.
  QLineEdit* Editor() const { return editor_.widget; }

  // Reads the prompt and the value from the controls, then closes with OK.
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void initDialog();

  std::string prompt_;
  std::string value_;
  std::string picture_;
  bool upperCase_ = false;
  TextInputEditor editor_;
};
