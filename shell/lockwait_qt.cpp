// The lock-wait window.
#include "shell/lockwait_qt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <thread>

namespace {

// 202 by 107 dialog units in the window's font.
QSize dialogSize(const QFont& font) {
  QFontMetrics metrics(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
  int baseY = metrics.height();
  return QSize(202 * baseX / 4, 107 * baseY / 8);
}

QLabel* makeField(QWidget* parent) {
  auto* field = new QLabel(parent);
  // The fields stand out in the system's window colour.
  QPalette palette = field->palette();
  palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Base));
  palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::Text));
  field->setPalette(palette);
  field->setAutoFillBackground(true);
  field->setFrameShape(QFrame::StyledPanel);
  field->setFrameShadow(QFrame::Sunken);
  return field;
}

}  // namespace

CLockWaitDlg::CLockWaitDlg(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(201, 232, 231));
  setPalette(palette);
  setAutoFillBackground(true);

  alias_ = makeField(this);
  record_ = makeField(this);
  count_ = makeField(this);
  count_->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000000")));
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setFocusPolicy(Qt::NoFocus);

  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Retry Lock..."), this), 0, 0, 1, 3);
  layout->addWidget(new QLabel(QStringLiteral("File"), this), 1, 0);
  layout->addWidget(alias_, 1, 1, 1, 2);
  layout->addWidget(new QLabel(QStringLiteral("Record"), this), 2, 0);
  layout->addWidget(record_, 2, 1, 1, 2);
  layout->addWidget(new QLabel(QStringLiteral("Use by other user"), this), 3, 0, 1, 2);
  layout->addWidget(count_, 3, 2);
  layout->addWidget(cancel_, 4, 1, 1, 2, Qt::AlignRight);
  layout->setColumnStretch(1, 1);
  setFixedSize(dialogSize(font()));

  connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
}

CLockWaitDlg::~CLockWaitDlg() { watchOwner(false); }

void CLockWaitDlg::SetLockInfo(const char* alias, long recNo) {
  alias_->setText(QString::fromLatin1(alias ? alias : ""));
  record_->setText(QString::number(recNo));
}

void CLockWaitDlg::open(void* owner, const char* alias, long recNo) {
  watchOwner(false);
  owner_ = static_cast<QWidget*>(owner);
  cancelled_ = false;
  SetLockInfo(alias, recNo);
  count_->clear();
  watchOwner(true);
  PlaceOnOwner();
  show();
  PlaceOnOwner();
}

void CLockWaitDlg::nextAttempt(int attempt) {
  count_->setText(QString::number(attempt));
  pumpEvents();
}

bool CLockWaitDlg::isCancelled() {
  pumpEvents();
  bool cancelled = cancelled_;
  cancelled_ = false;
  return cancelled;
}

void CLockWaitDlg::close() {
  watchOwner(false);
  hide();
  owner_ = nullptr;
}

void CLockWaitDlg::beep() { QApplication::beep(); }

void CLockWaitDlg::pause(int milliseconds) {
  if (pumping_ || QCoreApplication::instance() == nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  pumping_ = true;
  // The timer wakes the wait for events when nothing else arrives in time.
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  QElapsedTimer elapsed;
  elapsed.start();
  for (qint64 left = milliseconds; !cancelled_ && left > 0; left = milliseconds - elapsed.elapsed()) {
    if (!wake.isActive()) wake.start(static_cast<int>(left));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  pumping_ = false;
}

void CLockWaitDlg::pumpEvents() {
  // The wait runs inside whatever command asked for the lock; an event it
  // lets through must not start this pump again underneath.
  if (pumping_ || QCoreApplication::instance() == nullptr) return;
  pumping_ = true;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  pumping_ = false;
}

void CLockWaitDlg::PlaceOnOwner() {
  QWidget* ref = owner_ ? owner_.data() : parentWidget();
  if (ref == nullptr) return;
  QRect area(ref->mapToGlobal(QPoint(0, 0)), ref->size());
  move(area.left() + (area.width() - width()) / 2, area.top() + area.height() - height());
  if (isVisible()) raise();
}

void CLockWaitDlg::watchOwner(bool on) {
  for (const QPointer<QWidget>& w : watched_)
    if (w) w->removeEventFilter(this);
  watched_.clear();
  if (!on) return;
  // A form inside the main window moves with its frames, so every widget up
  // to its window is watched.
  for (QWidget* w = owner_.data(); w != nullptr; w = w->parentWidget()) {
    w->installEventFilter(this);
    watched_.append(w);
    if (w->isWindow()) break;
  }
}

bool CLockWaitDlg::eventFilter(QObject* watched, QEvent* event) {
  if (isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    PlaceOnOwner();
  return QWidget::eventFilter(watched, event);
}
