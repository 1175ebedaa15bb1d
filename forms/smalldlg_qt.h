// Small modal dialogs shared by the forms, the grids and the report writer:
// the inquiry expression, the one-line input box under a grid column, the
// export file type, a document's form number and the line range of a print.
// Callers make one on the stack, set its members, run exec() and read the
// members after OK (1).
#pragma once

#include <string>

#include "shell/resources_qt.h"

class CFieldEdit;
class QLineEdit;
class QSpinBox;

constexpr int kInquiryDialog = 28431;
constexpr int kInputBoxDialog = 28417;
constexpr int kFileTypeDialog = 28420;
constexpr int kSelectFormDialog = 28424;
constexpr int kSelectLineDialog = 28445;
// The edit placeholder of the inquiry and the input box.
constexpr int kSmallDlgEdit = 28416;

// Over the active document window: the active child, else the main window.
void CentreOverActiveDocument(QWidget* dialog);

class CInquiryDlg : public CResourceDialog {
  Q_OBJECT

 public:
  explicit CInquiryDlg(QWidget* parent = nullptr);
  std::string expression;  // code page 874, at most 70 characters
  CFieldEdit* Editor() const { return edit_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void OnCommand(int id) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CFieldEdit* edit_ = nullptr;
};

class CInputBoxDlg : public CResourceDialog {
  Q_OBJECT

 public:
  explicit CInputBoxDlg(const QFont* font = nullptr, QWidget* parent = nullptr);
  void SetUpperCase(bool on) { upperCase_ = on; }
  void SetDateMode(bool on) { dateMode_ = on; }
  void SetMask(const std::string& mask) { mask_ = mask; }

  std::string value;  // code page 874; a date as CCYYMMDD
  // Screen pixels; a width or height below 1 keeps the template's.
  int left = 0, top = 0, width = 0, height = 0;
  CFieldEdit* Editor() const { return edit_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void OnCommand(int id) override;

 private:
  void Open();
  bool upperCase_ = false;
  bool dateMode_ = false;
  std::string mask_;
  bool hasFont_ = false;
  QFont font_;
  CFieldEdit* edit_ = nullptr;
  bool opened_ = false;
};

class CFileTypeDlg : public CResourceDialog {
  Q_OBJECT

 public:
  explicit CFileTypeDlg(QWidget* parent = nullptr);
  int fileType = 0;  // 0 text file, 1 SDF file

 protected:
  void showEvent(QShowEvent* event) override;
  void OnCommand(int id) override;
};

class CSelectFormDlg : public CResourceDialog {
  Q_OBJECT

 public:
  // Forms 1..n. exec() gives 1 for OK and n + 1 for Cancel.
  explicit CSelectFormDlg(int n, QWidget* parent = nullptr);
  int chosen = 1;

 protected:
  void showEvent(QShowEvent* event) override;
  void OnCommand(int id) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  int n_;
  QLineEdit* edit_ = nullptr;
  QSpinBox* spin_ = nullptr;
};

class CSelectLineDlg : public CResourceDialog {
  Q_OBJECT

 public:
  explicit CSelectLineDlg(QWidget* parent = nullptr);
  void SetTextMode(bool on) { textMode_ = on; }
  long fromLine = 0;
  long toLine = 0;

 protected:
  void showEvent(QShowEvent* event) override;
  void OnCommand(int id) override;

 private:
  bool textMode_ = false;
  bool opened_ = false;
};

// Integer text of an edit: false (with the class library's message shown)
// when it is not a whole number.
bool ExchangeInteger(QLineEdit* edit, long* value);
