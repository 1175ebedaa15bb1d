// The in-place editors a grid cell opens over itself: the masked editor of
// text columns, the date editor of date columns, the drop-down list of
// combo-box columns, and the numeric editor of the forms as a grid editor.
// Each reports its end once (-106: text and last key) and then closes.
#pragma once

#include <QByteArray>
#include <QComboBox>
#include <string>
#include <vector>

#include "forms/dateedit_qt.h"
#include "forms/inplace_qt.h"
#include "forms/maskedit_qt.h"
#include "grid/gridcell.h"

struct FieldDesc;

// The same pattern holds for the editors below: the grid drives them through GridEditor, and they
// answer with EditEnded. After that signal the editor hides and deletes itself, so a pointer to it
// must not be kept beyond its end.
class CInPlaceMaskEdit : public CMaskEdit, public GridEditor {
  Q_OBJECT

 public:
  CInPlaceMaskEdit(QWidget* grid, const QRect& rect, int controlId, int row, int column,
                   const std::string& initialText, int firstChar, const std::string& picture, const FieldDesc* field);
  ~CInPlaceMaskEdit() override;

  void EndEdit() override;
  void ForwardKey(int key) override;
  void ForwardChar(int c) override;
  // 13 is Enter. The grid can set it from outside, so an end that follows without a key is
  // reported as Enter.
  void SetLastKeyEnter() override { last_key_ = 13; }
  void SetEditText(const std::string& text) override { SetWindowText(text); }
  void MarkLastEdit() override;

  int LastKey() const { return last_key_; }
  CDropButton* DropButton() const { return drop_; }
  CDropButton* LinkButton() const { return link_; }

 signals:
  // Row and column are those the editor was opened with, even if the grid's focus has moved since.
  // The text travels as raw bytes, not as a QString.
  void EditEnded(int controlId, int row, int column, const QByteArray& text, int lastKey);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Refusing Qt's focus chain makes Tab and Shift+Tab arrive in keyPressEvent, where they can end
  // the cell.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  void EndWith(int key);
  void Escape();
  void Widen();

  int control_id_;
  int row_;
  int column_;
  // The text the cell was opened with, which Escape puts back before the end is reported.
  std::string initial_;
  int last_key_ = 0;
  // Both buttons are children of the grid, but this editor hides, moves and deletes them. Null
  // means that the column has no such button.
  CDropButton* drop_ = nullptr;
  CDropButton* link_ = nullptr;
  // With a picture the number of places is fixed, so typing does not widen the editor.
  bool has_picture_ = false;
  // Set before EditEnded is emitted, so a call that comes back from a slot does not report twice.
  bool ended_ = false;
};

// Works like the masked editor but has no link button, and its drop button opens a date picker.
class CInPlaceDateEdit : public CDateEdit, public GridEditor {
  Q_OBJECT

 public:
  CInPlaceDateEdit(QWidget* grid, const QRect& rect, int controlId, int row, int column,
                   const std::string& initialText, int firstChar, const std::string& picture, const FieldDesc* field);
  ~CInPlaceDateEdit() override;

  void EndEdit() override;
  void ForwardKey(int key) override;
  void ForwardChar(int c) override;
  void SetLastKeyEnter() override { last_key_ = 13; }
  void SetEditText(const std::string& text) override { SetWindowText(text); }
  void MarkLastEdit() override;

  int LastKey() const { return last_key_; }
  CDropButton* DropButton() const { return drop_; }
  bool PickerOpen() const { return picker_open_; }

 signals:
  void EditEnded(int controlId, int row, int column, const QByteArray& text, int lastKey);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  void EndWith(int key);
  void OpenPicker();
  void Widen();

  int control_id_;
  int row_;
  int column_;
  std::string initial_;
  int last_key_ = 0;
  CDropButton* drop_ = nullptr;
  // True only while ShowPicker runs; focusOutEvent then leaves the edit open.
  bool picker_open_ = false;
  bool ended_ = false;
};

// Opens already dropped. Its text is one of the options or empty, since nothing can be typed into
// it.
class CGridInPlaceList : public QComboBox, public GridEditor {
  Q_OBJECT

 public:
  CGridInPlaceList(QWidget* grid, const QRect& rect, int controlId, int row, int column, COLORREF textColour,
                   COLORREF backColour, const std::vector<std::string>& options, const std::string& initialText,
                   int firstChar);

  void EndEdit() override;
  void ForwardKey(int key) override;
  void ForwardChar(int c) override;
  void SetLastKeyEnter() override { last_key_ = 13; }
  // Setting a text or marking the last edit means nothing to a list, so both calls are accepted
  // and ignored.
  void SetEditText(const std::string&) override {}
  void MarkLastEdit() override {}

  // Each entry's width and the scroll bar's, plus a "0"; at most 200 pixels.
  int GetCorrectDropWidth() const;
  int LastKey() const { return last_key_; }
  int Lines() const { return lines_; }
  void showPopup() override;

 signals:
  void EditEnded(int controlId, int row, int column, const QByteArray& text, int lastKey);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A key press in the list or its dropped part; true when it ended the list.
  bool HandleKey(const QKeyEvent* event);
  void EndWith(int key);

  int control_id_;
  int row_;
  int column_;
  // The number of entries shown before the dropped part scrolls.
  int lines_ = 4;
  std::string initial_;
  // The entry Escape returns to; -1 until one is known.
  int initial_index_ = -1;
  int last_key_ = 0;
  COLORREF text_colour_;
  COLORREF back_colour_;
  bool ended_ = false;
};

// The numeric editor of right-aligned numeric columns, as a grid editor.
class CGridNumEdit : public CInPlaceNumEdit, public GridEditor {
  Q_OBJECT

 public:
  using CInPlaceNumEdit::CInPlaceNumEdit;
  // Both base classes have an EndEdit. This override sends the grid's call to the numeric editor's
  // own, and SetLastKeyEnter below does the same.
  void EndEdit() override { CInPlaceNumEdit::EndEdit(); }
  void ForwardKey(int key) override;
  void ForwardChar(int c) override;
  void SetLastKeyEnter() override { CInPlaceNumEdit::SetLastKeyEnter(); }
  void SetEditText(const std::string& text) override { SetWindowText(text); }
  void MarkLastEdit() override;
};
