// The calculator program's window (see calculator_qt.h).
#include "shell/calculator_qt.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

namespace {

// A key: its face, its key for Calculator::Press (0: the sign key), row,
// column and width in the grid.
struct KeyFace {
  const char* face;
  char key;
  int row;
  int column;
  int columns;
};

// Rows count from 0 below the display. The "0" key is two columns wide, so three keys fill the
// last row.
const KeyFace kKeys[] = {
    {"C", 'C', 0, 0, 1}, {"\u00B1", 0, 0, 1, 1}, {"%", '%', 0, 2, 1}, {"\u00F7", '/', 0, 3, 1},
    {"7", '7', 1, 0, 1}, {"8", '8', 1, 1, 1},    {"9", '9', 1, 2, 1}, {"\u00D7", '*', 1, 3, 1},
    {"4", '4', 2, 0, 1}, {"5", '5', 2, 1, 1},    {"6", '6', 2, 2, 1}, {"-", '-', 2, 3, 1},
    {"1", '1', 3, 0, 1}, {"2", '2', 3, 1, 1},    {"3", '3', 3, 2, 1}, {"+", '+', 3, 3, 1},
    {"0", '0', 4, 0, 2}, {".", '.', 4, 2, 1},    {"=", '=', 4, 3, 1},
};

}  // namespace

CCalculatorWindow::CCalculatorWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("CALCPAD"));
  auto* grid = new QGridLayout(this);
  display_ = new QLineEdit(this);
  display_->setReadOnly(true);
  display_->setAlignment(Qt::AlignRight);
  display_->setFocusPolicy(Qt::NoFocus);
  QFont big = display_->font();
  big.setPointSize(big.pointSize() + 4);
  display_->setFont(big);
  grid->addWidget(display_, 0, 0, 1, 4);
  for (const KeyFace& key_face : kKeys) {
    const QString face = QString::fromUtf8(key_face.face);
    auto* button = new QPushButton(face, this);
    // The keyboard stays with the window: Enter is '=', never a button.
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumSize(40, 32);
    // Grid row 0 belongs to the display, so each key moves down by one.
    grid->addWidget(button, key_face.row + 1, key_face.column, 1, key_face.columns);
    // Copied for the lambda, which runs long after this loop's key_face is gone.
    const char key = key_face.key;
    connect(button, &QPushButton::clicked, this, [this, key] {
      if (key == 0) {
        changeSign();
      } else {
        press(key);
      }
    });
    keys_[face] = button;
  }
  // The display and buttons refuse the focus, so the window itself must accept it to receive typed
  // keys.
  setFocusPolicy(Qt::StrongFocus);
  refresh();
}

QString CCalculatorWindow::DisplayText() const { return display_->text(); }

QPushButton* CCalculatorWindow::Key(const QString& face) const {
  auto it = keys_.find(face);
  return it == keys_.end() ? nullptr : it->second;
}

// Mouse and keyboard both end here. Press sets result only for a successful '=', so digits and
// operators update the display without sending anything, and neither does an '=' that ends in "E".
void CCalculatorWindow::press(char key) {
  bool result = false;
  calc_.Press(key, &result);
  refresh();
  if (result) emit resultReady(calc_.Display());
}

// The sign key has no character in Calculator::Press, so it calls the calculator directly; it
// never emits resultReady.
void CCalculatorWindow::changeSign() {
  calc_.ChangeSign();
  refresh();
}

void CCalculatorWindow::refresh() { display_->setText(QString::fromStdString(calc_.Display())); }

// Named keys are handled first, then the typed character; whatever is left goes to QWidget.
void CCalculatorWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      press('=');
      return;
    case Qt::Key_Escape:
    case Qt::Key_Delete:
      press('C');
      return;
    case Qt::Key_Backspace:
      press('\b');
      return;
    case Qt::Key_F9:
      changeSign();
      return;
    default:
      break;
  }
  const QString text = event->text();
  // Shift is let through because '%', '*' or '+' may need it; Ctrl and Alt combinations are not
  // calculator input.
  if (text.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    char key = text.at(0).toLatin1();
    if (key == 'x' || key == 'X') key = '*';
    // toLatin1 gives 0 for a character outside Latin-1, and strchr would find that 0 at the end of
    // the list, hence the separate test.
    if (key != 0 && std::strchr("0123456789.,+-*/%=cC", key) != nullptr) {
      press(key);
      return;
    }
  }
  QWidget::keyPressEvent(event);
}
