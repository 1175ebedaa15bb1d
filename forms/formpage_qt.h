// A tab page of a data form: a child dialog from its template whose fields
// join the form's field list. Enter and Esc never close it; its controls'
// commands go on to the form.
#pragma once

#include <QResizeEvent>
#include <vector>

#include "forms/formlayout.h"
#include "shell/pagetab_qt.h"

class CFormPageDlg : public CTabPageDlg {
 public:
  // The page is white; parent is the form it works for. It takes the size
  // the tab control gives it; its anchored controls follow.
  CFormPageDlg(const DialogTemplate& dialog, QWidget* parent)
      : CTabPageDlg(dialog, parent, QColor(Qt::white)), base_(size()) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }

  // Keeps control where its anchors put it against the page's first size.
  void Anchor(QWidget* control, const Anchors& anchors) {
    const QRect r = control->geometry();
    anchored_.push_back({control, {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}, anchors});
    Arrange();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    CTabPageDlg::resizeEvent(event);
    Arrange();
  }

 private:
  void Arrange() {
    const int dx = width() - base_.width();
    const int dy = height() - base_.height();
    for (const Anchored& a : anchored_) {
      const LayoutRect r = AnchoredRect(a.original, a.anchors, dx, dy);
      a.control->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
  }
  struct Anchored {
    QWidget* control;
    LayoutRect original;
    Anchors anchors;
  };
  QSize base_;
  std::vector<Anchored> anchored_;
};
