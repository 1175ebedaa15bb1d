// The field edit base as a widget, and the owner-drawn check box of the
// forms. The typing rules live in the cores (fieldedit.h and the masked,
// date and numeric edits); the widget copies its text and selection into
// the core around every key, click and focus change. Texts cross the
// widget's edge one byte to one character, so positions agree.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLineEdit>
#include <string>

#include "forms/fieldedit.h"

class QMenu;

// Code page 874 text as the edits show it, one character per byte both ways
// (bytes the code page leaves undefined travel as private-use characters).
QString EditTextToQString(const std::string& text);
std::string QStringToEditText(const QString& text);

// The text clipboard in code page 874. GetClipboardText writes at most
// size - 1 characters and a zero; 0 when there is no text (the buffer then
// holds ""). GetClipboardTextSize gives the text's length in bytes.
int GetClipboardText(char* buffer, int size);
int GetClipboardTextSize(int* size);
int SetClipboardText(const char* text);

// The platform side of the field edits: the clipboard and the keyboard
// layout.
FieldEditServices& QtFieldEditServices();

class QKeyEvent;
// A key event as the program numbers keys; false for keys it has no code for.
bool KeyInputFromEvent(const QKeyEvent* event, KeyInput* key);
// The Qt key of a program key code (F24 of a drop button, F7 of a link button).
int QtKeyFromVirtualKey(int vk);

class CFieldEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit CFieldEdit(QWidget* parent = nullptr);

  // The form the field sits on and the control id it knows the field by;
  // without a form the field is always editable.
  void SetOwnerForm(FieldOwnerForm* form, int controlId);
  FieldOwnerForm* OwnerForm() const { return form_; }
  int ControlId() const { return control_id_; }

  // The text as shown, unconverted.
  std::string GetText() const;
  void SetText(const std::string& text);
  // The text in the form's terms (each subclass converts).
  std::string GetWindowText() const;
  void SetWindowText(const std::string& value);
  void SetModified(int flag) { core().modified = flag; }
  int GetModified() const { return core().modified; }

  // Edit slots.
  void Undo();
  void Copy();
  void Clear();
  void Paste();
  void Cut();
  void SelectAll();
  int AdjustCaret(int pos) const { return core().AdjustCaret(pos); }

  // Read-only: the form is browsing or the field cannot be edited.
  bool IsFieldReadOnly() const;
  // The context menu of the field (items 10001 to 10006), as shown on a
  // right click; the caller owns it.
  QMenu* CreateContextMenu();

  // What a double click does (also Ctrl+Enter).
  void OnDoubleClick();

 protected:
  virtual FieldEditCore& core() = 0;
  const FieldEditCore& core() const { return const_cast<CFieldEdit*>(this)->core(); }
  // The window's text and selection into the core, and back. A text that
  // was replaced past the core (QLineEdit::setText, as the calculator's
  // result arrives) is taken as a window text set by the form.
  void Pull();
  void Push();

  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

  // Passes one typed character to the core.
  void TypeChar(unsigned char c, bool ctrl);

 private:
  FieldOwnerForm* form_ = nullptr;
  int control_id_ = 0;
  QString pushed_;  // the text the core last showed
};

// The check box of a form's check-box fields, drawn by the program. The
// form toggles it on a click.
class CCheckButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CCheckButton(QWidget* parent = nullptr);

  void SetOwnerForm(FieldOwnerForm* form, int controlId);
  void SetCheck(int state);
  int GetCheck() const { return checked_; }
  void SetBoxColor(QColor colour);
  void SetMarkColor(QColor colour);
  QColor BoxColor() const { return box_colour_; }
  QColor MarkColor() const { return mark_colour_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int checked_ = 0;
  QColor box_colour_{255, 255, 255};
  QColor mark_colour_{0, 0, 0};
  FieldOwnerForm* form_ = nullptr;
  int control_id_ = 0;
};
