// The template editor's field pickers: the field list that pops up at the
// caret after "->" (a list box in a borderless popup) and the Insert Field
// dialog (28437).
#pragma once

#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <string>

#include "engine/xbase.h"
#include "shell/resources_qt.h"

class CMdiRwtEdView;
class QComboBox;
class QListWidget;

class CPopup;

// The popup field list: sorted, its chosen entry typed into the editor.
class CRwtListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit CRwtListBox(QWidget* parent = nullptr);
  // The popup content operations.
  bool Prepare();
  void TakeFocus() { setFocus(); }
  void CloseWith(bool accepted);
  void SetPopup(CPopup* popup) { m_pPopup = popup; }
  void SetTarget(CMdiRwtEdView* view) { m_pView = view; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  CPopup* m_pPopup = nullptr;
  QPointer<CMdiRwtEdView> m_pView;
};

class CPopup : public QWidget {
  Q_OBJECT
 public:
  CPopup();
  // Shows the list in the popup at rect (global); false when it refuses.
  bool Show(const QString& title, int titleHeight, CRwtListBox* control, QWidget* owner, const QRect& rect);
  void Close(bool accepted, bool focusOwner);
  CRwtListBox* Control() const { return m_pControl; }
  static CPopup* Current();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString m_strTitle;
  QRect m_rcTitle;
  QPointer<QWidget> m_pOwner;
  CRwtListBox* m_pControl = nullptr;
  QPointer<QWidget> m_pFormerParent;
  bool m_bClosing = false;
};

class CFieldPickDlg : public CResourceDialog {
  Q_OBJECT
 public:
  CFieldPickDlg(CODE4* cb, QWidget* parent = nullptr);
  QComboBox* FileBox() const;
  QListWidget* FieldList() const;
  void FillFields();
  std::string m_strField;

 protected:
  void OnCommand(int id) override;

 private:
  CODE4* m_pCode;
};
