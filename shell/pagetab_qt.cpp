// The page tab control (see pagetab_qt.h).
#include "shell/pagetab_qt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <algorithm>

namespace {

// Shows resource-dialog pages beside one or more rows of tabs on any side of the control, drawing
// the tabs through the style. AddPage creates a page and makes it a child of the control.
// layoutTabs computes the row and rectangle of each tab, which placePage, HitTest and paintEvent
// read, so it runs first whenever tabs, size, side or selection change. Switching hides the old
// page, sets current_, lays out and shows the new one, with each tab remembering its focus widget.
// Mouse and keys go through userSelect, which emits currentChanged; SelectPage does not.
constexpr int kMargin = 2;       // between the control's edge and the tabs
constexpr int kTextPadding = 6;  // on each side of a caption
constexpr int kTabExtraHeight = 7;

}  // namespace

// ---------------------------------------------------------------------------
// Pages.

CTabPageDlg::CTabPageDlg(const DialogTemplate& dialog, QWidget*, QColor background) : CResourceDialog(dialog, nullptr) {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, background);
  setPalette(colours);
  // Once AddPage has made the page a child, it would not paint its own background without this,
  // and the control would show through.
  setAutoFillBackground(true);
}

void CTabPageDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Ignored keys travel on to the parent, so Enter and Escape reach the form around the tabs
      // instead of acting on the page.
      event->ignore();
      return;
    default:
      CResourceDialog::keyPressEvent(event);
  }
}

// ---------------------------------------------------------------------------
// The control.

CPageTabCtrl::CPageTabCtrl(QWidget* parent) : QWidget(parent) {
  // Reached by Tab; a click on a tab leaves the focus where it was, so the
  // page being left can record it.
  setFocusPolicy(Qt::TabFocus);
}

// The pages are children of the control and would be deleted by QWidget anyway; here they go last
// first, while the control's own members still exist.
CPageTabCtrl::~CPageTabCtrl() {
  for (auto it = tabs_.rbegin(); it != tabs_.rend(); ++it) {
    delete it->page;
    it->page = nullptr;
  }
  tabs_.clear();
  disabled_.clear();
}

void CPageTabCtrl::SetTabPosition(TabPosition position) {
  position_ = position;
  // The tabs come first, because placePages works from the row count and tab sizes computed here.
  layoutTabs();
  placePages();
  update();
}

// Returns the new tab's index, or -1 when no page could be made. The tab is entered before its
// page exists and taken out again on failure.
int CPageTabCtrl::AddPage(const QString& caption, const std::string& templateName) {
  Tab tab;
  tab.caption = caption;
  tabs_.push_back(tab);
  const int index = static_cast<int>(tabs_.size()) - 1;
  if (current_ < 0) current_ = 0;

  const QColor grey = QColor::fromRgb(kPageGrey);
  CResourceDialog* page = nullptr;
  if (factory_) {
    // A factory replaces the template lookup entirely: if it returns null, the resources are not
    // tried.
    page = factory_(templateName, parentWidget(), grey);
  } else if (const DialogTemplate* dialog = UiResources().FindDialog(templateName)) {
    page = new CTabPageDlg(*dialog, parentWidget(), grey);
  }
  if (!page) {
    tabs_.pop_back();
    if (tabs_.empty()) current_ = -1;
    layoutTabs();
    update();
    return -1;
  }

  // Gives the control ownership and turns the dialog from a window of its own into an embedded
  // widget.
  page->setParent(this, Qt::Widget);
  // The page follows the control's size, whatever its template says.
  page->setMinimumSize(0, 0);
  page->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  connect(page, &CResourceDialog::commandTriggered, this, &CPageTabCtrl::commandTriggered);
  tabs_[static_cast<size_t>(index)].page = page;
  // Until the page is left for the first time, showing it returns the focus to the widget that had
  // it when the page was added.
  tabs_[static_cast<size_t>(index)].focus = QApplication::focusWidget();
  layoutTabs();
  placePages();
  // Hidden explicitly: a page made before the form is shown would otherwise
  // show with it, over the current one.
  if (index == current_)
    page->show();
  else
    page->hide();
  update();
  return index;
}

// Any index out of range gives null, including the -1 that current_ holds without tabs, so
// hideCurrentPage and showCurrentPage can pass it unchecked.
CResourceDialog* CPageTabCtrl::GetPage(int index) const {
  if (index < 0 || index >= GetItemCount()) return nullptr;
  return tabs_[static_cast<size_t>(index)].page;
}

// Returns 1 also when the page is already current, and 0 for an index out of range. A disabled tab
// can be selected this way.
int CPageTabCtrl::SelectPage(int index) {
  if (index < 0 || index >= GetItemCount()) return 0;
  if (index == current_) return 1;
  hideCurrentPage();
  current_ = index;
  layoutTabs();
  showCurrentPage();
  update();
  return 1;
}

// Each call adds an entry and EnableTab removes one, so a tab disabled twice has to be enabled
// twice. Only mouse and keys heed the list.
void CPageTabCtrl::DisableTab(int index) { disabled_.push_back(index); }

void CPageTabCtrl::EnableTab(int index) {
  auto it = std::find(disabled_.begin(), disabled_.end(), index);
  if (it != disabled_.end()) disabled_.erase(it);
}

bool CPageTabCtrl::IsTabDisabled(int index) const {
  return std::find(disabled_.begin(), disabled_.end(), index) != disabled_.end();
}

QRect CPageTabCtrl::GetItemRect(int index) const {
  if (index < 0 || index >= GetItemCount()) return {};
  return tabs_[static_cast<size_t>(index)].rect;
}

void CPageTabCtrl::GetSelectedTabRect(QRect* rect) const { *rect = GetItemRect(current_); }

void CPageTabCtrl::GetLastTabRect(QRect* rect) const { *rect = GetItemRect(GetItemCount() - 1); }

void CPageTabCtrl::FindRowTabRect(QRect* rect) const {
  GetLastTabRect(rect);
  // layoutTabs gives the selected tab row 0, so if the last tab shares that row, its rectangle is
  // already the answer. Otherwise the loop looks for the last tab of the row beside the pages.
  if (current_ < 0 || tabs_.empty() || tabs_[static_cast<size_t>(current_)].row >= tabs_.back().row) return;
  // The row that borders the pages, and in it the tab furthest along.
  const Tab* found = nullptr;
  auto nearer = [this](const QRect& a, const QRect& b) {
    switch (position_) {
      case TabPosition::Top:
        return a.bottom() > b.bottom();
      case TabPosition::Bottom:
        return a.top() < b.top();
      case TabPosition::Left:
        return a.right() > b.right();
      case TabPosition::Right:
        return a.left() < b.left();
    }
    return false;
  };
  for (const Tab& tab : tabs_) {
    if (!found || nearer(tab.rect, found->rect)) {
      found = &tab;
    } else if (!nearer(found->rect, tab.rect)) {
      // Neither rectangle is nearer to the pages, so both are in one row and the one further along
      // wins.
      const bool further =
          vertical() ? tab.rect.bottom() > found->rect.bottom() : tab.rect.right() > found->rect.right();
      if (further) found = &tab;
    }
  }
  *rect = found->rect;
}

int CPageTabCtrl::HitTest(const QPoint& point) const {
  for (int i = 0; i < GetItemCount(); ++i) {
    if (tabs_[static_cast<size_t>(i)].rect.contains(point)) return i;
  }
  return -1;
}

QSize CPageTabCtrl::tabSize(const Tab& tab) const {
  const QFontMetrics metrics(font());
  // The style keeps its own room beside the caption when it draws a tab:
  // the tab is at least that much wider than its text, or the text is cut.
  const int room = std::max(2 * kTextPadding, style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this));
  const int length = metrics.horizontalAdvance(tab.caption) + room;
  // Independent of the caption, so all tabs are equally thick and layoutTabs can stack rows by
  // multiplying.
  const int thickness = metrics.height() + kTabExtraHeight;
  return vertical() ? QSize(thickness, length) : QSize(length, thickness);
}

void CPageTabCtrl::layoutTabs() {
  rows_ = 0;
  if (tabs_.empty()) return;
  // Rows in the order of the tabs, each as full as the control allows.
  const int room = (vertical() ? height() : width()) - 2 * kMargin;
  std::vector<int> row_of(tabs_.size());
  std::vector<int> along(tabs_.size());
  int row = 0;
  int used = 0;
  for (size_t i = 0; i < tabs_.size(); ++i) {
    const QSize size = tabSize(tabs_[i]);
    const int length = vertical() ? size.height() : size.width();
    // The test for used keeps a tab longer than the control from leaving an empty row before it.
    // With room 200 and lengths 90, 80 and 70, the first two use 170 and the third starts row 1.
    if (used > 0 && used + length > room) {
      ++row;
      used = 0;
    }
    row_of[i] = row;
    along[i] = kMargin + used;
    used += length;
  }
  rows_ = row + 1;
  // The selected tab's row goes next to the pages; the others follow it
  // in turn.
  const int selected = current_ >= 0 ? row_of[static_cast<size_t>(current_)] : 0;
  for (size_t i = 0; i < tabs_.size(); ++i) {
    Tab& tab = tabs_[i];
    // Rotates the rows so that the selected one becomes 0; adding rows_ keeps the dividend from
    // going negative. With three rows and row 1 selected, rows 1, 2, 0 become 0, 1, 2.
    tab.row = (row_of[i] - selected + rows_) % rows_;
    const QSize size = tabSize(tab);
    const int thick = vertical() ? size.width() : size.height();
    switch (position_) {
      case TabPosition::Top:
        // Row 0 lies nearest the pages on every side. With two rows 22 thick it stands at y 24
        // here and row 1 at y 2; at the bottom of a control 200 high they stand at 154 and 176.
        tab.rect = QRect(QPoint(along[i], kMargin + (rows_ - 1 - tab.row) * thick), size);
        break;
      case TabPosition::Bottom:
        tab.rect = QRect(QPoint(along[i], height() - kMargin - (rows_ - tab.row) * thick), size);
        break;
      case TabPosition::Left:
        tab.rect = QRect(QPoint(kMargin + (rows_ - 1 - tab.row) * thick, along[i]), size);
        break;
      case TabPosition::Right:
        tab.rect = QRect(QPoint(width() - kMargin - (rows_ - tab.row) * thick, along[i]), size);
        break;
    }
  }
}

void CPageTabCtrl::placePage(int index) {
  CResourceDialog* page = GetPage(index);
  // A control without area has no room to share out; resizeEvent places the pages once it has a
  // size.
  if (!page || rect().isEmpty()) return;
  const QRect item = GetItemRect(index);
  const int w = width();
  const int h = height();
  QRect place;
  switch (position_) {
    case TabPosition::Top:
      // With two rows 22 thick in a control of 300 by 200, the page starts at (4, 48) and measures
      // 292 by 148.
      place = QRect(4, item.height() * rows_ + 4, w - 8, h - item.height() * rows_ - 8);
      break;
    case TabPosition::Bottom:
      place = QRect(4, 4, w - 8, h - item.height() * rows_ - 8);
      break;
    case TabPosition::Left:
      place = QRect(item.width() * rows_ + 4, 4, w - item.width() * rows_ - 8, h - 8);
      break;
    case TabPosition::Right:
      place = QRect(4, 4, w - item.width() * rows_ - 8, h - 8);
      break;
  }
  // A control smaller than its tabs would otherwise give a negative size.
  place.setWidth(std::max(0, place.width()));
  place.setHeight(std::max(0, place.height()));
  page->setGeometry(place);
}

void CPageTabCtrl::placePages() {
  for (int i = 0; i < GetItemCount(); ++i) placePage(i);
}

void CPageTabCtrl::hideCurrentPage() {
  CResourceDialog* page = GetPage(current_);
  if (!page) return;
  // Read before hiding, because Qt takes the focus away from a widget that is hidden.
  tabs_[static_cast<size_t>(current_)].focus = QApplication::focusWidget();
  page->hide();
}

void CPageTabCtrl::showCurrentPage() {
  CResourceDialog* page = GetPage(current_);
  if (!page) return;
  placePage(current_);
  page->show();
  // Comes after show, since a hidden page's widgets cannot receive the focus yet.
  if (QWidget* focus = tabs_[static_cast<size_t>(current_)].focus) focus->setFocus();
}

// Does not look at disabled tabs; the mouse and key handlers test for them first. The signal goes
// out last, when the new page is already in place.
void CPageTabCtrl::userSelect(int index) {
  if (index == current_ || index < 0 || index >= GetItemCount()) return;
  hideCurrentPage();
  current_ = index;
  layoutTabs();
  showCurrentPage();
  update();
  emit currentChanged(index);
}

void CPageTabCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutTabs();
  placePages();
}

void CPageTabCtrl::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  const int index = HitTest(event->position().toPoint());
  // A press on a disabled tab is swallowed.
  if (index < 0 || IsTabDisabled(index)) return;
  userSelect(index);
}

// QWidget would treat a double click as another press and run mousePressEvent again.
void CPageTabCtrl::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void CPageTabCtrl::keyPressEvent(QKeyEvent* event) {
  int step = 0;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      step = -1;
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      step = 1;
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  // The keys pass over disabled tabs.
  for (int i = current_ + step; i >= 0 && i < GetItemCount(); i += step) {
    if (!IsTabDisabled(i)) {
      userSelect(i);
      break;
    }
  }
  // The arrow keys are used up even at the first or last tab, so they do not reach the parent.
  event->accept();
}

void CPageTabCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (tabs_.empty()) {
    if (!vertical()) painter.fillRect(rect(), QColor::fromRgb(kNoTabsColour));
    return;
  }

  // The band of the tabs, and the display area the pages stand in.
  QRect band;
  for (const Tab& tab : tabs_) band |= tab.rect;
  // Growing by two and taking one back puts the display area right beside the tabs: for tabs
  // ending at y 45, the band ends at 47 and the display starts at 46.
  band.adjust(-2, -2, 2, 2);
  QRect display = rect();
  switch (position_) {
    case TabPosition::Top:
      display.setTop(band.bottom() - 1);
      break;
    case TabPosition::Bottom:
      display.setBottom(band.top() + 1);
      break;
    case TabPosition::Left:
      display.setLeft(band.right() - 1);
      break;
    case TabPosition::Right:
      display.setRight(band.left() + 1);
      break;
  }
  if (!vertical()) {
    const QColor strip = QColor::fromRgb(kTabBandColour);
    const int edge = position_ == TabPosition::Top ? band.top() : band.bottom() - 1;
    painter.fillRect(QRect(band.left(), edge, band.width(), 2), strip);
    painter.fillRect(QRect(QPoint(band.left(), band.top()), QPoint(kMargin - 1, band.bottom())), strip);
    painter.fillRect(QRect(QPoint(band.right() - 2, band.top()), QPoint(width() - 1, band.bottom())), strip);
  }

  QStyleOptionTabWidgetFrame frame;
  frame.initFrom(this);
  frame.rect = display;
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);

  QTabBar::Shape shape = QTabBar::RoundedNorth;
  if (position_ == TabPosition::Bottom) shape = QTabBar::RoundedSouth;
  if (position_ == TabPosition::Left) shape = QTabBar::RoundedWest;
  if (position_ == TabPosition::Right) shape = QTabBar::RoundedEast;
  auto draw = [&](int i) {
    const Tab& tab = tabs_[static_cast<size_t>(i)];
    QStyleOptionTab option;
    option.initFrom(this);
    option.shape = shape;
    option.rect = tab.rect;
    option.text = tab.caption;
    option.row = tab.row;
    // Rows hold consecutive tabs, so a neighbour with another row number marks the row's start or
    // end, which the style needs for the tab's shape.
    const bool first = i == 0 || tabs_[static_cast<size_t>(i - 1)].row != tab.row;
    const bool last = i + 1 == GetItemCount() || tabs_[static_cast<size_t>(i + 1)].row != tab.row;
    option.position = first && last ? QStyleOptionTab::OnlyOneTab
                      : first       ? QStyleOptionTab::Beginning
                      : last        ? QStyleOptionTab::End
                                    : QStyleOptionTab::Middle;
    // initFrom copies the control's focus state, which would otherwise appear on every tab instead
    // of just the selected one.
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
    if (i == current_) {
      option.state |= QStyle::State_Selected;
      if (hasFocus()) option.state |= QStyle::State_HasFocus;
    }
    style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);
  };
  for (int i = 0; i < GetItemCount(); ++i) {
    if (i != current_) draw(i);
  }
  // Drawn last, so the selected tab lies over its neighbours and the frame.
  if (current_ >= 0) draw(current_);
}
