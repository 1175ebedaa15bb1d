// The lock-wait window: a small caption-less window at the bottom centre of
// the form whose record is being waited for, naming the table and the record
// and counting the attempts, with a Cancel button. It lets the thread's
// events run between attempts so the program stays responsive; while it is
// up only its Cancel takes the user's input.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "data/recordlock.h"

class QLabel;
class QPushButton;

class CLockWaitDlg : public QWidget, public LockWaitPresenter {
  Q_OBJECT

 public:
  // parent: the main window, which the window stays above (it is not the
  // window's parent: disabling it leaves this window usable); may be null.
  // Whoever makes the window deletes it.
  explicit CLockWaitDlg(QWidget* parent = nullptr);
  ~CLockWaitDlg() override;

  // LockWaitPresenter. The owner is the engine's owner: a form's QWidget, or
  // null (the window then sits at the bottom centre of its parent).
  void open(void* owner, const char* alias, long recNo) override;
  void nextAttempt(int attempt) override;
  bool isCancelled() override;
  void close() override;
  void beep() override;
  void pause(int milliseconds) override;

  void SetLockInfo(const char* alias, long recNo);
  // Puts the window back at the bottom centre of its owner, on top, without
  // taking the focus (the owner's frame moved).
  void PlaceOnOwner();

  QLabel* aliasField() const { return alias_; }
  QLabel* recordField() const { return record_; }
  QLabel* countField() const { return count_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pumpEvents();
  void watchOwner(bool on);
  // While the window is up, user input reaches no other window.
  void holdInput(bool on);

  QPointer<QWidget> owner_;
  QPointer<QWidget> main_;
  QList<QPointer<QWidget>> watched_;
  QLabel* alias_;
  QLabel* record_;
  QLabel* count_;
  QPushButton* cancel_;
  bool cancelled_ = false;
  bool pumping_ = false;
  bool holdingInput_ = false;
};
