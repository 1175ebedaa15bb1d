// The calculator program's window: a display and the keys of a pocket
// calculator, worked by mouse or keyboard. Each '=' (or Enter) that shows a
// result hands the display text to resultReady, which the program sends
// over its link.
#pragma once

#include <QWidget>
#include <map>
#include <string>

#include "shell/calculator.h"

class QLineEdit;
class QPushButton;

class CCalculatorWindow : public QWidget {
  Q_OBJECT

 public:
  explicit CCalculatorWindow(QWidget* parent = nullptr);

  QString DisplayText() const;
  // The key button with the face text ("7", "+", "×", "÷", "±", "C", ...).
  QPushButton* Key(const QString& face) const;

 signals:
  void resultReady(const std::string& text);

 protected:
  // Digits, '.', ',', + - * / x, '%', '=' and Enter, Esc and Delete (clear),
  // Backspace, F9 (sign).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void press(char key);
  void changeSign();
  void refresh();

  Calculator calc_;
  QLineEdit* display_;
  std::map<QString, QPushButton*> keys_;
};
