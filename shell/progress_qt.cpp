// The progress dialog, the progress panel and the Qt event pump.
#include "shell/progress_qt.h"

#include <iconv.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <climits>
#include <vector>

namespace {

// Texts arrive in code page 874.
QString fromCp874(const std::string& text) {
  if (text.empty()) return QString();
  iconv_t cd = iconv_open("UTF-8", "CP874");
  // Without the converter the bytes are taken as Latin-1: ASCII stays readable, Thai does not.
  if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(text.c_str());
  // A Thai letter is one byte in code page 874 and three in UTF-8, so four per byte is always
  // enough and iconv never stops for lack of room.
  std::vector<char> out(text.size() * 4 + 4);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* to = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    // iconv moves in, to and both counts past what it converted, also when it fails. So after a
    // failure in points at the bad byte, and the next round goes on behind it.
    if (iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1)) break;
    // An unmapped byte is skipped rather than losing the rest of the text.
    ++in;
    --inLeft;
  }
  iconv_close(cd);
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(to - out.data()));
}

// The bar takes int, while long may be wider: 3000000000 becomes 2147483647 instead of wrapping to
// a negative number.
int toBar(long value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

void pumpQt() {
  // Can be called before the application object exists; then there are no events to process.
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

void InstallQtMessagePump() { SetMessagePump(pumpQt); }

CProgressDlg::CProgressDlg(int captionId) : logic_(captionId) {
  InstallQtMessagePump();
  status_ = new QLabel(this);
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(bar_);
  layout->addWidget(cancel_, 0, Qt::AlignHCenter);
  setMinimumWidth(fontMetrics().averageCharWidth() * 48);
  connect(cancel_, &QPushButton::clicked, this, [this] { logic_.OnCancel(); });
}

// The logic lets go of the view while the labels and the bar still exist; then the owner is
// enabled again.
CProgressDlg::~CProgressDlg() {
  logic_.Close();
  releaseOwner();
}

int CProgressDlg::Create(QWidget* parent) {
  QWidget* owner = parent ? parent->window() : nullptr;
  // Only an owner disabled here is remembered. One that something else had disabled already stays
  // disabled when this dialog goes.
  if (owner && owner->isEnabled()) {
    owner->setEnabled(false);
    disabledOwner_ = owner;
  }
  // No Qt parent: a disabled owner would disable the dialog with it, and an
  // owner closed meanwhile would delete a dialog its operation still holds.
  // The owner's window only keeps it on top.
  if (owner && owner->windowHandle()) {
    // Asking for the id creates the native window; before that windowHandle() would be null.
    winId();
    windowHandle()->setTransientParent(owner->windowHandle());
  }
  logic_.Open(this);
  show();
  if (!isVisible()) {
    logic_.Close();
    releaseOwner();
    return 0;
  }
  if (owner) {
    QRect area(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    // Centres on the owner: for an 800 by 600 owner at (100, 100) the centre is (499, 399), and a
    // dialog of 300 by 120 moves to (350, 340).
    move(area.center() - rect().center());
  }
  return 1;
}

void CProgressDlg::releaseOwner() {
  // The QPointer is null when the owner was destroyed meanwhile. Clearing it makes a second call
  // harmless.
  if (disabledOwner_) disabledOwner_->setEnabled(true);
  disabledOwner_ = nullptr;
}

// Does not call QDialog::reject, so Esc asks for the cancel but does not hide the dialog by
// itself.
void CProgressDlg::reject() { logic_.OnCancel(); }

void CProgressDlg::setCaption(const std::string& text) { setWindowTitle(fromCp874(text)); }

void CProgressDlg::setBarRange(long lower, long upper) { bar_->setRange(toBar(lower), toBar(upper)); }

void CProgressDlg::setBarPos(long pos) { bar_->setValue(toBar(pos)); }

void CProgressDlg::setStatusText(const std::string& text) { status_->setText(fromCp874(text)); }

void CProgressDlg::setCancelText(const std::string& text) { cancel_->setText(fromCp874(text)); }

bool CProgressDlg::confirmCancel() {
  QString caption = QApplication::applicationName();
  // No is the default button, so a stray Enter does not cancel the operation.
  return QMessageBox::question(this, caption, QStringLiteral("Are you sure you want to Cancel?"),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

CProgressPanel::CProgressPanel() : logic_(this) { InstallQtMessagePump(); }

void CProgressPanel::Clear() {
  bar_ = nullptr;
  text_ = nullptr;
  detail_ = nullptr;
}

// The controls stay the form's. The QPointers turn null when it destroys them, and later updates
// are then skipped.
void CProgressPanel::Attach(QProgressBar* bar, QLabel* text, QLabel* detail) {
  bar_ = bar;
  text_ = text;
  detail_ = detail;
}

void CProgressPanel::setBarRange(long lower, long upper) {
  if (bar_) bar_->setRange(toBar(lower), toBar(upper));
}

void CProgressPanel::setBarPos(long pos) {
  if (bar_) bar_->setValue(toBar(pos));
}

void CProgressPanel::setLineText(int line, const std::string& text) {
  QLabel* label = line == 0 ? text_.data() : detail_.data();
  if (label) label->setText(fromCp874(text));
}
