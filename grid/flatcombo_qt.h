// The combo box of a form's combo-box fields: a flat black-and-white frame
// and drop button, a light-blue dropped list, and the form's entry logic (it
// tells the form it was entered; a double click in browse mode starts
// editing with the focus on it).
#pragma once

#include <QComboBox>

class FieldOwnerForm;

class CFlatComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CFlatComboBox(QWidget* parent = nullptr);

  // The form whose field this is (none for a combo box of no form).
  void SetOwnerForm(FieldOwnerForm* form, int controlId);
  bool FocusFlag() const { return focus_; }

  // Paints the flat frame and drop button; the focus does not change them.
  virtual void DrawCombo(bool focus);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  FieldOwnerForm* form_ = nullptr;
  int control_id_ = 0;
  bool focus_ = false;
};

// Makes the form's combo-box fields flat combo boxes; called at start-up.
void RegisterFlatComboBox();
