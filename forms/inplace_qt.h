// Small windows the edit controls share: the drop button beside an edit,
// the numeric editor a grid cell opens over itself, and the month calendar
// of the date edits.
#pragma once

#include <QAbstractButton>
#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <string>

#include "forms/numedit_qt.h"

class QCalendarWidget;
struct FieldDesc;

// A button that never takes the focus: a click gives the focus to its edit
// and posts it a key (F24 unless told otherwise), as if the user pressed it.
class CDropButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CDropButton(int key = 0, QWidget* parent = nullptr);

  // The edit that gets the focus and the key. It is also the button's focus
  // proxy, so that a click on the button leaves the focus with its edit.
  void SetTarget(QWidget* edit);
  QWidget* Target() const { return target_; }
  int Key() const { return key_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int key_;
  QPointer<QWidget> target_;
  bool captured_ = false;
};

// The numeric editor of a grid cell. It ends itself when it loses the
// focus, reporting its text (without commas) and the key that ended it.
class CInPlaceNumEdit : public CNumEdit {
  Q_OBJECT

 public:
  // typedChar: 1 for an edit started by a click, else the key or character
  // that started it. field gives the digits and decimals (type 'N': its
  // width, else 12) and, for an EditBt field, a drop button.
  CInPlaceNumEdit(QWidget* grid, const QRect& rect, int controlId, int row, int column,
                  const std::string& initialText, int typedChar, const FieldDesc* field);
  ~CInPlaceNumEdit() override;

  void EndEdit();
  // The grid's cell asks that Enter be reported as the last key.
  void SetLastKeyEnter() { last_key_ = kVkReturn; }
  int LastKey() const { return last_key_; }
  int Row() const { return row_; }
  int Column() const { return column_; }
  CDropButton* DropButton() const { return button_; }

 signals:
  // The end-of-edit notification (-106) for the grid: the cell, the text and
  // the last key.
  void EditEnded(int controlId, int row, int column, const QByteArray& text, int lastKey);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void EndWith(int key);
  // A character as the editor takes it: Tab, Enter and Escape end the
  // editing, the rest are typed and may widen the editor.
  void HandleChar(int c);
  void Widen();

  int control_id_;
  int row_;
  int column_;
  std::string initial_;
  int last_key_ = 0;
  CDropButton* button_ = nullptr;
  bool ended_ = false;
};

// The month calendar below a date edit.
class CDatePickerDlg : public QDialog {
  Q_OBJECT

 public:
  CDatePickerDlg(int x, int y, const std::string& date, QWidget* parent = nullptr);
  QCalendarWidget* Calendar() const { return calendar_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCalendarWidget* calendar_;
};

// Runs the calendar at (x, y) on a YYYYMMDD text; the picked date as
// YYYYMMDD, 0 when cancelled.
int PickDate(int x, int y, const std::string& date);
