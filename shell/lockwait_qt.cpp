// The lock-wait window.
#include "shell/lockwait_qt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <thread>

#include "shell/resources_qt.h"

namespace {

// 202 by 107 dialog units in the window's font.
QSize dialogSize(const QFont& font) {
  QFontMetrics metrics(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
  int baseY = metrics.height();
  return QSize(202 * baseX / 4, 107 * baseY / 8);
}

constexpr int kLockWaitDialog = 28432;
constexpr int kControlAlias = 28424;
constexpr int kControlRecord = 28425;
constexpr int kControlCount = 28426;
constexpr int kControlCancel = 2;
constexpr int kWellAlias = 401;
constexpr int kWellRecord = 402;
constexpr int kWellCount = 403;
constexpr int kStringCancel = 28419;

// The fields and their wells stand out in the system's window colour.
void styleField(QLabel* field) {
  QPalette palette = field->palette();
  palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Base));
  palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::Text));
  field->setPalette(palette);
  field->setAutoFillBackground(true);
}

}  // namespace

// The window belongs to the main window without being its child: a
// progress dialog that disables the main window (an index rebuild waiting
// for a table) must leave this Cancel usable.
CLockWaitDlg::CLockWaitDlg(QWidget* parent)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), main_(parent) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(201, 232, 231));
  setPalette(palette);
  setAutoFillBackground(true);

  // The window's labels and layout are those of its dialog in the user's
  // language.
  if (const DialogTemplate* dialog = UiResources().FindDialog(kLockWaitDialog)) {
    BuildTemplateControls(this, *dialog);
    setFixedSize(size());
  } else {
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(dialogSize(font()));
  }
  alias_ = qobject_cast<QLabel*>(FindTemplateControl(this, kControlAlias));
  record_ = qobject_cast<QLabel*>(FindTemplateControl(this, kControlRecord));
  count_ = qobject_cast<QLabel*>(FindTemplateControl(this, kControlCount));
  cancel_ = qobject_cast<QPushButton*>(FindTemplateControl(this, kControlCancel));
  // Without its dialog the window still works, with its fields alone.
  if (alias_ == nullptr) alias_ = new QLabel(this);
  if (record_ == nullptr) record_ = new QLabel(this);
  if (count_ == nullptr) count_ = new QLabel(this);
  if (cancel_ == nullptr) cancel_ = new QPushButton(ResourceString(kStringCancel), this);
  for (int id : {kWellAlias, kWellRecord, kWellCount}) {
    if (auto* well = qobject_cast<QLabel*>(FindTemplateControl(this, id))) styleField(well);
  }
  for (QLabel* field : {alias_, record_, count_}) {
    styleField(field);
    field->setFrameShape(QFrame::NoFrame);
    field->raise();
  }
  cancel_->setFocusPolicy(Qt::NoFocus);

  connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
}

CLockWaitDlg::~CLockWaitDlg() {
  watchOwner(false);
  holdInput(false);
}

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
  // Kept above the main window as an owned window is.
  QWidget* above = owner_ ? owner_->window() : main_ ? main_->window() : nullptr;
  if (above != nullptr && above->windowHandle() != nullptr) {
    winId();
    if (windowHandle() != nullptr) windowHandle()->setTransientParent(above->windowHandle());
  }
  holdInput(true);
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
  holdInput(false);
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
  QWidget* ref = owner_ ? owner_.data() : main_.data();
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

void CLockWaitDlg::holdInput(bool on) {
  if (on == holdingInput_ || QCoreApplication::instance() == nullptr) return;
  holdingInput_ = on;
  if (on)
    QCoreApplication::instance()->installEventFilter(this);
  else
    QCoreApplication::instance()->removeEventFilter(this);
}

namespace {

// What a user does to a window: while a command waits for a lock, any of
// it reaching another window would start a second command inside the
// first (a Save pressed elsewhere would join the waiting save).
bool UserInput(const QObject* target, QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    case QEvent::Close:  // a window's close box
      return target->isWindowType() || (target->isWidgetType() && static_cast<const QWidget*>(target)->isWindow());
    default:
      return false;
  }
}

}  // namespace

bool CLockWaitDlg::eventFilter(QObject* watched, QEvent* event) {
  if (holdingInput_ && UserInput(watched, event->type())) {
    // Only this window's Cancel takes input while the wait runs.
    const bool ours = watched->isWidgetType()   ? static_cast<QWidget*>(watched)->window() == this
                      : watched->isWindowType() ? watched == windowHandle()
                                                : false;
    if (!ours) {
      if (event->type() == QEvent::Close) event->ignore();  // the window stays
      return true;
    }
  }
  if (isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    PlaceOnOwner();
  return QWidget::eventFilter(watched, event);
}
