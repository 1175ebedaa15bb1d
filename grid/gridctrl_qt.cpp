// The grid control's window.
// The field descriptor comes before any Qt header: its lookup holder has a
// member that Qt's "slots" keyword would rename.
#include "forms/dataform_qt.h"
#include "forms/screendef.h"
#include "grid/gridctrl_qt.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

#include "forms/fieldedit_qt.h"
#include "grid/gridinplace_qt.h"
#include "grid/imagelist_qt.h"
#include "shell/calcresult_qt.h"

QColor QColorFromRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

namespace {

COLORREF RefFromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// Where flags conflict, the first test wins: DT_RIGHT beats DT_CENTER, and DT_VCENTER beats
// DT_BOTTOM. With none of them set the text goes to the top left. DT_CENTER, DT_VCENTER and
// DT_SINGLELINE together give AlignHCenter, AlignVCenter and TextSingleLine.
int QtAlignment(unsigned format) {
  int flags = 0;
  if (format & DT_RIGHT)
    flags |= Qt::AlignRight;
  else if (format & DT_CENTER)
    flags |= Qt::AlignHCenter;
  else
    flags |= Qt::AlignLeft;
  if (format & DT_VCENTER)
    flags |= Qt::AlignVCenter;
  else if (format & DT_BOTTOM)
    flags |= Qt::AlignBottom;
  else
    flags |= Qt::AlignTop;
  if (format & DT_SINGLELINE)
    flags |= Qt::TextSingleLine;
  else if (format & DT_WORDBREAK)
    flags |= Qt::TextWordWrap;
  return flags;
}

// The editor kind's widget as a QWidget.
QWidget* EditorWidget(GridEditor* editor) { return dynamic_cast<QWidget*>(editor); }

}  // namespace

// QFont::pixelSize() is -1 for a font whose size was set in points. The height then becomes 0,
// which QFontFromLogFont() takes as "keep the base font's size".
LOGFONT LogFontFromQFont(const QFont& font) {
  LOGFONT lf;
  lf.lfHeight = font.pixelSize() > 0 ? font.pixelSize() : 0;
  lf.lfWeight = font.bold() ? 700 : 400;
  lf.lfItalic = font.italic();
  lf.lfFaceName = font.family().toStdString();
  return lf;
}

// Lays a LOGFONT over a base font. An empty face name or a height of 0 keeps the base's value, but
// weight and italic replace the base's in any case. A weight of 700 gives bold and 400 does not;
// the border is 600.
QFont QFontFromLogFont(const LOGFONT* lf, const QFont& base) {
  QFont font = base;
  if (lf == nullptr) return font;
  if (!lf->lfFaceName.empty()) font.setFamily(QString::fromStdString(lf->lfFaceName));
  if (lf->lfHeight > 0) font.setPixelSize(lf->lfHeight);
  font.setBold(lf->lfWeight >= 600);
  font.setItalic(lf->lfItalic);
  return font;
}

// The cells' surface over a painter; without a painter it only measures.
class QtCellDC : public CellDC {
 public:
  QtCellDC(QPainter* painter, const QFont& base) : painter_(painter), base_(base) {}

  void FillRect(const GridRect& r, COLORREF colour) override {
    if (painter_ != nullptr && !r.IsEmpty()) painter_->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), QColorFromRef(colour));
  }
  void FillHatch(const GridRect& r, COLORREF colour) override {
    if (painter_ != nullptr && !r.IsEmpty())
      painter_->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), QBrush(QColorFromRef(colour), Qt::FDiagPattern));
  }
  void Line(int x1, int y1, int x2, int y2, COLORREF colour) override {
    if (painter_ == nullptr) return;
    // A pen of width 0 is cosmetic in Qt: it draws one pixel wide whatever the painter's scaling.
    painter_->setPen(QPen(QColorFromRef(colour), 0));
    painter_->drawLine(x1, y1, x2, y2);
  }
  void Text(const std::string& text, const GridRect& r, unsigned format, COLORREF colour,
            const LOGFONT* font) override {
    if (painter_ == nullptr || text.empty() || r.IsEmpty()) return;
    const QFont qfont = Font(font);
    painter_->setFont(qfont);
    painter_->setPen(QColorFromRef(colour));
    const QRect rect(r.left, r.top, r.Width(), r.Height());
    QString shown = EditTextToQString(text);
    // Shortening needs both flags. The text is cut with the same font it is drawn in, so the
    // ellipsis ends within the rectangle's width.
    if ((format & DT_END_ELLIPSIS) && (format & DT_SINGLELINE))
      shown = QFontMetrics(qfont).elidedText(shown, Qt::ElideRight, rect.width());
    painter_->drawText(rect, QtAlignment(format), shown);
  }
  // Works from font metrics alone, so it serves the surface without a painter as well. The text is
  // measured as a single line: the width is its whole advance and the height is one line of the
  // font, however the text would later wrap.
  GridSize TextExtent(const std::string& text, const LOGFONT* font) override {
    const QFontMetrics metrics(Font(font));
    const QString shown = EditTextToQString(text);
    return {metrics.horizontalAdvance(shown), metrics.height()};
  }
  void DrawImage(const GridImageList& list, int index, int x, int y) override {
    // Only the widget's own image lists carry pixels.
    if (const auto* images = dynamic_cast<const CImageList*>(&list)) images->Draw(painter_, index, QPoint(x, y));
  }

 private:
  // Keeps the last converted font, so that cells drawn one after another with equal LOGFONTs build
  // the QFont once. A null font means the base font and leaves the kept one alone. The cached_
  // flag is needed because the very first request could equal the empty cached_lf_.
  QFont Font(const LOGFONT* font) {
    if (font == nullptr) return base_;
    if (cached_ && cached_lf_ == *font) return cached_font_;
    cached_lf_ = *font;
    cached_font_ = QFontFromLogFont(font, base_);
    cached_ = true;
    return cached_font_;
  }

  QPainter* painter_;
  QFont base_;
  bool cached_ = false;
  LOGFONT cached_lf_;
  QFont cached_font_;
};

// ---------------------------------------------------------------------------

CGridCtrl::CGridCtrl(int rows, int cols, int fixedRows, int fixedCols, QWidget* parent)
    : QWidget(parent),
      CBoundGrid(rows, cols, fixedRows, fixedCols),
      hbar_(new QScrollBar(Qt::Horizontal, this)),
      vbar_(new QScrollBar(Qt::Vertical, this)),
      title_tip_(new QLabel(this, Qt::ToolTip)) {
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt reports moves only while a button is down, and the divider cursors and
  // title tips in mouseMoveEvent() would not appear.
  setMouseTracking(true);
  // Qt sends inputMethodEvent() only to widgets with this attribute.
  setAttribute(Qt::WA_InputMethodEnabled);
  // Qt no longer fills the background before paintEvent(), so OnDraw() is responsible for the
  // whole exposed area.
  setAttribute(Qt::WA_OpaquePaintEvent);
  hbar_->hide();
  vbar_->hide();
  // A child without a cursor of its own shows its parent's, so the bars would otherwise take on
  // the split cursor of the grid.
  hbar_->setCursor(Qt::ArrowCursor);
  vbar_->setCursor(Qt::ArrowCursor);
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  SetScrollBarSizes(extent, extent);
  // actionTriggered comes from actions on the bar and not from setValue(). Qt emits it once the
  // slider position is set but before the value follows, which lets OnBarAction() put the position
  // right.
  connect(hbar_, &QScrollBar::actionTriggered, this, [this](int action) { OnBarAction(hbar_, action); });
  connect(vbar_, &QScrollBar::actionTriggered, this, [this](int action) { OnBarAction(vbar_, action); });
  connect(vbar_, &QScrollBar::sliderReleased, this, [this] { OnVScroll(SB_ENDSCROLL); });
  title_tip_->hide();
  title_tip_->setAutoFillBackground(true);
  title_tip_->setMargin(1);
  title_tip_->setFrameShape(QFrame::Box);
  // While a selection is being dragged, AutoScrollTick() runs every 25 ms, up to 40 times a
  // second.
  auto_scroll_.setInterval(25);
  connect(&auto_scroll_, &QTimer::timeout, this, &CGridCtrl::AutoScrollTick);
  SetWheelLines(QApplication::wheelScrollLines());
  // Colours and font go in before Create(), which takes the row heights and column widths from the
  // default cell. They are set in this body because virtual calls made while the base classes are
  // constructed do not reach this class's overrides, such as MeasureDC().
  OnSysColorChange(ColoursFromPalette());
  SetGridFont(LogFontFromQFont(font()));
  Create(QRect(0, 0, 0, 0), parent, 0);
}

CGridCtrl::~CGridCtrl() {
  // OnEditorEnded() tests this first, so an end reported while an editor is being deleted goes no
  // further.
  destroying_ = true;
  auto_scroll_.stop();
  // Open editors go before the cells that hold them; their ends tell no one.
  for (const QPointer<QWidget>& editor : editors_) delete editor.data();
  editors_.clear();
  delete measure_dc_;
}

// Sets up the widget's parent, place and cell sizes. The constructor calls it with an empty
// rectangle, which leaves the geometry as it is. A later call sets all row heights and column
// widths again, so sizes chosen before it are lost.
bool CGridCtrl::Create(const QRect& rect, QWidget* parent, int id) {
  if (parent != parentWidget()) setParent(parent);
  if (!rect.isEmpty()) setGeometry(rect);
  control_id_ = id;
  // The data cell gives the size for header rows and fixed columns too.
  const CGridDefaultCell* def = GetDefaultCell(false, false);
  for (int r = 0; r < GetRowCount(); ++r) SetRowHeight(r, def->GetHeight());
  for (int c = 0; c < GetColumnCount(); ++c) SetColumnWidth(c, def->GetWidth());
  entry_flag_ = 1;
  proxy_centring_ = true;
  const QFontMetrics metrics(font());
  const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ");
  average_char_ = QSize(metrics.horizontalAdvance(letters) / 52, metrics.height());
  SetWindowSize(width(), height());
  return true;
}

// Makes a new surface at each call, so that it measures with the widget's present font. The grid
// owns it and the next call deletes it, so a caller must use the pointer at once and not keep it.
CellDC* CGridCtrl::MeasureDC() {
  delete measure_dc_;
  measure_dc_ = new QtCellDC(nullptr, font());
  return measure_dc_;
}

// update() only queues a paint. A request made while drawing is off is dropped here and not
// remembered.
void CGridCtrl::Refresh() {
  if (IsDrawAllowed()) update();
}

void CGridCtrl::InvalidateArea(const GridRect& r) {
  if (IsDrawAllowed()) update(QRect(r.left, r.top, r.Width(), r.Height()));
}

bool CGridCtrl::RedrawCell(int row, int col) {
  if (!IsDrawAllowed() || !IsValid(row, col)) return false;
  GridRect rect;
  if (!GetCellRect(row, col, &rect)) return false;
  // The area starts one pixel before the cell and is three pixels larger than its width and
  // height, to take in the lines around it. With left 100 and Width() 50 it covers x 99 to 151.
  update(QRect(rect.left - 1, rect.top - 1, rect.Width() + 3, rect.Height() + 3));
  return true;
}

// The owner is told by a signal, which carries no answer back, so the result is 0 for every code.
int CGridCtrl::SendMessageToParent(int row, int col, int code) {
  emit Notify(row, col, code);
  return 0;
}

// The cells' window colour is the palette's Base, the background of entry fields, and not its
// Window role; Button supplies the face colour.
GridSysColours CGridCtrl::ColoursFromPalette() const {
  const QPalette& p = palette();
  GridSysColours c;
  c.windowText = RefFromQColor(p.color(QPalette::WindowText));
  c.window = RefFromQColor(p.color(QPalette::Base));
  c.face = RefFromQColor(p.color(QPalette::Button));
  c.shadow = RefFromQColor(p.color(QPalette::Dark));
  c.highlight3d = RefFromQColor(p.color(QPalette::Light));
  c.highlight = RefFromQColor(p.color(QPalette::Highlight));
  c.highlightText = RefFromQColor(p.color(QPalette::HighlightedText));
  return c;
}

// The base class goes first. A new font is handed to the default cells to be measured again, and a
// new palette goes through OnSysColorChange(), which moves only the colours that still hold the
// old system values.
void CGridCtrl::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    SetGridFont(LogFontFromQFont(font()));
    update();
  } else if (event->type() == QEvent::PaletteChange) {
    OnSysColorChange(ColoursFromPalette());
  }
}

// ---------------------------------------------------------------------------
// Scroll bars

void CGridCtrl::OnScrollBarsChanged() {
  // While this is set OnBarAction() returns at once, so the changes made to the bars below cannot
  // turn into scroll actions.
  syncing_bars_ = true;
  const GridRect client = GetClientRect();
  const bool h = IsHorzBarShown();
  const bool v = IsVertBarShown();
  hbar_->setVisible(h);
  vbar_->setVisible(v);
  if (h) {
    // The bars lie just outside the client area: this one starts at client.bottom and is
    // client.right wide. When both are shown, the corner between them stays free.
    hbar_->setGeometry(0, client.bottom, client.right, ScrollBarHeight());
    hbar_->setRange(0, GetMaxScrollPos(SB_HORZ));
    hbar_->setPageStep(std::max(1, GetScrollPage(SB_HORZ)));
    // One step is the width of the first scrolled column. A hidden column has width 0, hence the
    // lower bound of 1.
    hbar_->setSingleStep(std::max(1, GetColumnWidth(GetTopleftNonFixedCell().col)));
    hbar_->setValue(GetScrollPos32(SB_HORZ));
  }
  if (v) {
    vbar_->setGeometry(client.right, 0, ScrollBarWidth(), client.bottom);
    // The range must be set before the value, because Qt clamps a value to the range in force.
    vbar_->setRange(0, GetMaxScrollPos(SB_VERT));
    vbar_->setPageStep(std::max(1, GetScrollPage(SB_VERT)));
    vbar_->setValue(GetScrollPos32(SB_VERT));
    // A paged grid keeps its bar usable even with nothing to scroll, since its vertical actions
    // become keys. Any other grid greys the bar when the highest position is 0.
    vbar_->setEnabled(IsPaged() || GetMaxScrollPos(SB_VERT) > 0);
  }
  syncing_bars_ = false;
}

// Turns a Qt slider action into a scroll code and lets the grid carry it out. Both bars share the
// vertical names, so on the horizontal bar SB_LINEUP is a step back along the columns. Actions
// outside the list are ignored.
void CGridCtrl::OnBarAction(QScrollBar* bar, int action) {
  if (syncing_bars_) return;
  int code = -1;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: return;
  }
  HideTitleTip();
  // Qt has already moved the slider position for this action, while value() still holds the old
  // one. For a dragged thumb this is where the mouse has taken it.
  const int track = bar->sliderPosition();
  if (bar == hbar_)
    OnHScroll(code, track);
  else
    OnVScroll(code, track);
  // The bar shows where the grid went, not where Qt would have put it.
  bar->setSliderPosition(GetScrollPos32(bar == hbar_ ? SB_HORZ : SB_VERT));
}

// ---------------------------------------------------------------------------
// Painting

void CGridCtrl::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  QtCellDC dc(&painter, font());
  const QRect r = event->rect();
  // QRect::right() and bottom() are the last pixels inside, while the clip wants the edges just
  // past them. A QRect at x 10 with width 50 has right() 59 and is passed on as 10 to 60.
  OnDraw(&dc, GridRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  // sizing_pos_ is -1 unless a divider is being dragged, and the line is drawn last so that it
  // lies over the cells.
  if (sizing_pos_ >= 0) {
    // The divider being dragged.
    painter.setPen(QPen(Qt::black, 0, Qt::DotLine));
    const GridRect client = GetClientRect();
    if (GetMouseMode() == MOUSE_SIZING_COL)
      painter.drawLine(sizing_pos_, 0, sizing_pos_, client.bottom);
    else
      painter.drawLine(0, sizing_pos_, client.right, sizing_pos_);
  }
}

// Any other resize ends the edit before the new size is set. When the editor is kept, the bars and
// cells are laid out first, and only then is the editor moved by the distance its cell has
// shifted.
void CGridCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The window changing between maximised and restored keeps the cell
  // being edited open, its editor and buttons following the cell: ending
  // the edit would run the cell's check the clerk has not asked for.
  QWidget* editor = FrameChangingState(this) ? EditorWindow() : nullptr;
  if (editor == nullptr) EndEditing();
  SetWindowSize(width(), height());
  OnScrollBarsChanged();
  AfterResize();
  if (editor == nullptr) return;
  GridRect cell;
  // The focus cell may have no place in the new layout; the editor then has nothing to follow and
  // the edit ends after all.
  if (!GetCellRect(GetFocusCell(), &cell)) {
    EndEditing();
    return;
  }
  // The distance from the editor's old corner to the cell's new one. An editor at (100, 60) whose
  // cell is now at (120, 80) gives a shift of (20, 20).
  const QPoint shift = QPoint(cell.left, cell.top) - editor->pos();
  if (shift.isNull()) return;
  // Taken before the loop, because the loop moves the editor itself. The buttons beside the editor
  // are found by having the same old top edge; the scroll bars and separate windows such as the
  // title tip are left out.
  const int row = editor->y();
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (w != hbar_ && w != vbar_ && !w->isWindow() && w->isVisible() && w->y() == row) w->move(w->pos() + shift);
}

// ---------------------------------------------------------------------------
// Editors

QWidget* CGridCtrl::EditorWindow() const {
  // The focus cell's own editor comes first, then the first visible one in editors_. Without a
  // valid focus cell the list is not searched and the result is null.
  const CCellID focus = GetFocusCell();
  CGridCellBase* cell = GetCell(focus.row, focus.col);
  if (cell == nullptr) return nullptr;
  if (GridEditor* editor = cell->GetEditWnd()) return EditorWidget(editor);
  for (const QPointer<QWidget>& w : editors_)
    if (w && w->isVisible()) return w.data();
  return nullptr;
}

bool CGridCtrl::WindowGoingAway() const {
  // Hidden on purpose, here or above: closing, destroyed or minimised. A
  // window never shown yet is not going anywhere.
  for (const QWidget* w = this; w != nullptr; w = w->parentWidget())
    if (w->testAttribute(Qt::WA_WState_Hidden) && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return true;
  return false;
}

// Builds the widget for the kind asked for, connects its end to OnEditorEnded() and gives it the
// cell's look. The grid is the widget's Qt parent; editors_ holds guarded pointers that turn null
// when an editor is deleted. Null is returned for a window going away or a kind not handled here.
GridEditor* CGridCtrl::CreateEditor(const EditorRequest& request) {
  if (WindowGoingAway()) return nullptr;
  const QRect rect(request.rect.left, request.rect.top, request.rect.Width(), request.rect.Height());
  GridEditor* editor = nullptr;
  QWidget* widget = nullptr;
  // The generic parameter lets one lambda connect the EditEnded signal of whichever editor class
  // is passed. The first argument of the signal is dropped; row and column are enough to find the
  // cell.
  auto connect_end = [this](auto* w) {
    connect(w, &std::remove_pointer_t<decltype(w)>::EditEnded, this,
            [this](int, int row, int col, const QByteArray& text, int key) { OnEditorEnded(row, col, text, key); });
  };
  switch (request.kind) {
    case InPlaceKind::List: {
      auto* list = new CGridInPlaceList(this, rect, request.controlId, request.row, request.col, request.textColour,
                                        request.backColour, request.options, request.text, request.firstChar);
      if (!request.options.empty()) list->setCurrentIndex(request.listSelection);
      connect_end(list);
      editor = list;
      widget = list;
      break;
    }
    case InPlaceKind::Date: {
      auto* date = new CInPlaceDateEdit(this, rect, request.controlId, request.row, request.col, request.text,
                                        request.firstChar, request.picture, request.field);
      connect_end(date);
      editor = date;
      widget = date;
      break;
    }
    case InPlaceKind::Number: {
      auto* number = new CGridNumEdit(this, rect, request.controlId, request.row, request.col, request.text,
                                      request.firstChar, request.field);
      connect(number, &CInPlaceNumEdit::EditEnded, this,
              [this](int, int row, int col, const QByteArray& text, int key) { OnEditorEnded(row, col, text, key); });
      editor = number;
      widget = number;
      break;
    }
    case InPlaceKind::Mask: {
      auto* mask = new CInPlaceMaskEdit(this, rect, request.controlId, request.row, request.col, request.text,
                                        request.firstChar, request.picture, request.field);
      connect_end(mask);
      editor = mask;
      widget = mask;
      break;
    }
  }
  if (editor == nullptr) return nullptr;
  editors_.append(widget);
  // Font, margin, pending text and focus colours apply only to editors that are line edits.
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    const CGridCellBase* cell = GetCell(request.row, request.col);
    // A cell without a font of its own passes null, and QFontFromLogFont() then gives the grid's
    // font.
    edit->setFont(QFontFromLogFont(cell != nullptr ? cell->GetFont() : nullptr, font()));
    const QMargins margins = edit->textMargins();
    edit->setTextMargins(3, margins.top(), margins.right(), margins.bottom());
    // The pending text serves one editor: it replaces the text the editor started with and is
    // cleared at once, so that the next editor opens with its own.
    if (!PendingEditText().empty()) {
      editor->SetEditText(PendingTextForField(PendingEditText(), request.field, request.picture));
      PendingEditText().clear();
    }
    // Editor colours: light green while focused, white otherwise.
    edit->installEventFilter(this);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, edit->hasFocus() ? QColorFromRef(kEditorFocusColour) : QColorFromRef(kEditorColour));
    edit->setPalette(p);
  }
  return editor;
}

// Recolours a line edit of this grid as focus comes and goes. The event is then passed to the base
// class and not consumed, so the editor still handles its focus change.
bool CGridCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    if (auto* edit = qobject_cast<QLineEdit*>(watched); edit != nullptr && edit->parentWidget() == this) {
      QPalette p = edit->palette();
      p.setColor(QPalette::Base, QColorFromRef(event->type() == QEvent::FocusIn ? kEditorFocusColour : kEditorColour));
      edit->setPalette(p);
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Tells the listeners first, by the signal and then by the notification, and only then gives the
// text to OnEndEditCell(). Handlers of either therefore run before the grid has dealt with the new
// text.
void CGridCtrl::OnEditorEnded(int row, int col, const QByteArray& text, int lastKey) {
  if (destroying_) return;
  // Drops editors that are deleted or hidden. One that is still visible while it reports its end
  // stays in the list until a later end clears it.
  editors_.removeIf([](const QPointer<QWidget>& w) { return w.isNull() || !w->isVisible(); });
  emit EndLabelEdit(row, col, text, lastKey);
  SendMessageToParent(row, col, GVN_ENDLABELEDIT);
  // OnEndEditCell() takes the key by pointer and may change it; the copy keeps lastKey as the
  // editor sent it.
  int key = lastKey;
  OnEndEditCell(row, col, text.toStdString(), &key);
}

// ---------------------------------------------------------------------------
// Mouse

int CGridCtrl::DividerColumn(const QPoint& p) const {
  // Finds the column whose right edge is the divider at a point, or -1 when there is no cell
  // there. Within three pixels of a cell's left edge the divider belongs to the column before it:
  // with rect.left 200, x 202 means the previous column and x 203 the cell's own.
  const CCellID cell = GetCellFromPt(p.x(), p.y());
  GridRect rect;
  if (!GetCellRect(cell, &rect)) return -1;
  if (cell.col > 0 && p.x() < rect.left + 3) {
    // Columns of width 0 are passed over, so that the visible one is sized. With columns 3 and 4
    // hidden, the divider left of column 5 gives column 2. The search stops at column 0.
    int c = cell.col - 1;
    while (c > 0 && GetColumnWidth(c) == 0) --c;
    return c;
  }
  return cell.col;
}

// As DividerColumn(), for the bottom edges of rows: rows of height 0 are passed over, and -1 means
// no cell.
int CGridCtrl::DividerRow(const QPoint& p) const {
  const CCellID cell = GetCellFromPt(p.x(), p.y());
  GridRect rect;
  if (!GetCellRect(cell, &rect)) return -1;
  if (cell.row > 0 && p.y() < rect.top + 3) {
    int r = cell.row - 1;
    while (r > 0 && GetRowHeight(r) == 0) --r;
    return r;
  }
  return cell.row;
}

void CGridCtrl::mousePressEvent(QMouseEvent* event) {
  HideTitleTip();
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The bound grid sees the press first. If it takes it, neither focus nor any state of this click
  // is set.
  if (BoundPress(event->position().toPoint())) return;
  setFocus(Qt::MouseFocusReason);
  left_button_down_ = true;
  const QPoint p = event->position().toPoint();
  last_mouse_point_ = p;
  left_click_down_point_ = p;
  // The pressed cell is kept for mouseReleaseEvent(), which acts on it and not on the cell under
  // the mouse by then.
  left_click_down_cell_ = GetCellFromPt(p.x(), p.y());
  const CCellID cell = left_click_down_cell_;
  if (!IsValid(cell)) return;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  // A plain click starts a new selection here. With Shift the old start stays, so the selection
  // reaches from there; if there is none, it reaches from the focus cell.
  if (!shift) {
    SetSelectionStartCell(cell);
  } else if (!IsValid(GetSelectionStartCell())) {
    SetSelectionStartCell(GetFocusCell());
  }
  GetCell(cell.row, cell.col)->OnClickDown(p.x(), p.y());

  const bool fixed = IsCellFixed(cell.row, cell.col);
  // A click on the cell that already has the focus prepares an edit, which opens on release. This
  // test has to come before SetFocusCell() below, or the first click on any editable cell would
  // count as such a click.
  if (!ctrl && cell == GetFocusCell() && !fixed && IsCellEditable(cell)) {
    SetMouseMode(MOUSE_PREPARE_EDIT);
    return;
  }
  // Ctrl on a selected cell takes it out of the selection and ends here, so no drag begins.
  if (ctrl && !fixed && IsCellSelected(cell.row, cell.col)) {
    SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) & ~GVIS_SELECTED);
    RedrawCell(cell.row, cell.col);
    return;
  }
  if (!fixed) SetFocusCell(cell);

  if (allow_col_resize_ && MouseOverColumnResizeArea(p.x(), p.y())) {
    // A browsing form grid sizes only from a divider the mouse showed as one.
    if (form_grid_ && GetEditState() == 0 && FormMode() != 2 && GetMouseMode() != MOUSE_OVER_COL_DIVIDE) {
      setCursor(Qt::ArrowCursor);
      return;
    }
    sizing_index_ = DividerColumn(p);
    SetMouseMode(MOUSE_SIZING_COL);
    // A position of 0 or more makes paintEvent() draw the dotted line. The column keeps its width
    // until the button is released.
    sizing_pos_ = p.x();
    setCursor(Qt::SplitHCursor);
    update();
    return;
  }
  if (allow_row_resize_ && MouseOverRowResizeArea(p.x(), p.y())) {
    sizing_index_ = DividerRow(p);
    SetMouseMode(MOUSE_SIZING_ROW);
    sizing_pos_ = p.y();
    setCursor(Qt::SplitVCursor);
    update();
    return;
  }
  if (ctrl)
    KeepSelectionForExtend();
  else
    ForgetPreviousSelection();
  // The corner is tested first because it also meets both tests after it. In list mode a click on
  // a data cell selects its row.
  if (cell.row < GetFixedRowCount() && cell.col < GetFixedColumnCount())
    SetMouseMode(MOUSE_SELECT_ALL);
  else if (cell.row < GetFixedRowCount())
    SetMouseMode(MOUSE_SELECT_COL);
  else if (cell.col < GetFixedColumnCount() || GetListMode())
    SetMouseMode(MOUSE_SELECT_ROW);
  else
    SetMouseMode(MOUSE_SELECT_CELLS);
  SendMessageToParent(GetSelectionStartCell().row, GetSelectionStartCell().col, GVN_SELCHANGING);
  if (GetMouseMode() == MOUSE_SELECT_ALL)
    SelectAllCells();
  else
    OnSelecting(cell);
  // Reached only when a selection starts; the edit, deselect and sizing paths have returned
  // before.
  auto_scroll_.start();
}

// Without the left button this looks for dividers and title tips. With it, the move extends the
// selection or drags the divider, according to the mode mousePressEvent() chose.
void CGridCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  last_mouse_point_ = p;
  const bool left = event->buttons() & Qt::LeftButton;
  if (!left) {
    if (allow_col_resize_ && MouseOverColumnResizeArea(p.x(), p.y())) {
      // A bound grid offers sizing only while browsing in a form that is
      // in a mode or in grid mode; otherwise the divider changes nothing.
      if (!bound_ || BoundSizingAllowed()) {
        setCursor(Qt::SplitHCursor);
        SetMouseMode(MOUSE_OVER_COL_DIVIDE);
      }
    } else if (allow_row_resize_ && MouseOverRowResizeArea(p.x(), p.y())) {
      setCursor(Qt::SplitVCursor);
      SetMouseMode(MOUSE_OVER_ROW_DIVIDE);
    } else {
      if (GetMouseMode() != MOUSE_NOTHING) {
        setCursor(Qt::ArrowCursor);
        SetMouseMode(MOUSE_NOTHING);
      }
      const CCellID cell = GetCellFromPt(p.x(), p.y());
      if (CGridCellBase* over = GetCell(cell.row, cell.col)) over->OnMouseOver();
      // Tips while browsing, from column 1 on, over data rows and a single header row.
      const bool tip_cell = IsValid(cell) && cell.col >= 1 &&
                            (cell.row >= GetFixedRowCount() || GetFixedRowCount() == 1) && GetEditState() == 0;
      if (GetTitleTips() && tip_cell && !(event->buttons() & Qt::RightButton) && !IsItemEditing(cell.row, cell.col))
        ShowTitleTip(cell);
      else
        HideTitleTip();
    }
    return;
  }
  if (bound_ && BoundSizingAllowed() && GetMouseMode() == MOUSE_OVER_COL_DIVIDE &&
      !MouseOverColumnResizeArea(p.x(), p.y())) {
    setCursor(Qt::ArrowCursor);
    SetMouseMode(MOUSE_NOTHING);
  }
  switch (GetMouseMode()) {
    case MOUSE_SELECT_COL:
    case MOUSE_SELECT_ROW:
    case MOUSE_SELECT_CELLS: {
      const CCellID cell = GetCellFromPt(p.x(), p.y());
      if (!IsValid(cell)) break;
      if (GetMouseMode() == MOUSE_SELECT_CELLS && IsCellFixed(cell.row, cell.col)) break;
      // Acts only when the mouse has reached another cell than the focus. The selection grows
      // first and the focus follows, so moves within one cell do nothing more.
      if (cell != GetFocusCell()) {
        OnSelecting(cell);
        SetFocusCell(cell);
      }
      break;
    }
    case MOUSE_SIZING_COL:
    case MOUSE_SIZING_ROW:
      sizing_pos_ = GetMouseMode() == MOUSE_SIZING_COL ? p.x() : p.y();
      // The whole widget is repainted so that the dotted line disappears from its last place.
      update();
      break;
    default: break;
  }
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    if (event->button() == Qt::RightButton && BoundRightClick(event->position().toPoint())) {
      event->accept();
      return;
    }
    if (event->button() == Qt::RightButton) {
      const QPoint p = event->position().toPoint();
      const CCellID cell = GetCellFromPt(p.x(), p.y());
      if (CGridCellBase* c = GetCell(cell.row, cell.col)) c->OnRClick(p.x(), p.y());
      SendMessageToParent(cell.row, cell.col, -5);
    }
    QWidget::mouseReleaseEvent(event);
    return;
  }
  left_button_down_ = false;
  auto_scroll_.stop();
  const QPoint p = event->position().toPoint();
  // Everything below goes by the cell that was pressed, even if the mouse was released over
  // another one.
  const CCellID cell = left_click_down_cell_;
  if (form_grid_ && GetEditState() != 0 && IsValid(cell) && cell.row < GetFixedRowCount()) {
    // A header clicked while a row is edited: nothing but the arrow again.
    SetMouseMode(MOUSE_NOTHING);
    setCursor(Qt::ArrowCursor);
    return;
  }
  switch (GetMouseMode()) {
    case MOUSE_PREPARE_EDIT:
      SetMouseMode(MOUSE_NOTHING);
      OnEditCell(cell.row, cell.col, p.x(), p.y(), 1);
      break;
    case MOUSE_SIZING_COL:
    case MOUSE_SIZING_ROW: {
      GridRect rect;
      const bool col = GetMouseMode() == MOUSE_SIZING_COL;
      // A click on a divider without any movement leaves the size alone.
      if (p != left_click_down_point_ && sizing_index_ >= 0) {
        int x = 0, y = 0;
        // The pixel under the mouse becomes the last one of the column or row. With the origin at
        // x 100 and a release at 149 the width is 50. A release before the origin gives 0, which
        // hides it.
        if (col ? GetCellOrigin(0, sizing_index_, &x, &y) : GetCellOrigin(sizing_index_, 0, &x, &y)) {
          if (col)
            SetColumnWidth(sizing_index_, std::max(0, p.x() - x + 1));
          else
            SetRowHeight(sizing_index_, std::max(0, p.y() - y + 1));
        }
      }
      (void)rect;
      sizing_pos_ = -1;
      sizing_index_ = -1;
      // The total size of the cells has changed, so the range of the bars must be worked out
      // again.
      ResetScrollBars();
      update();
      break;
    }
    default:
      if (IsValid(cell)) {
        if (cell.row < GetFixedRowCount())
          OnFixedRowClick(cell);
        else if (cell.col < GetFixedColumnCount())
          OnFixedColumnClick(cell);
        SendMessageToParent(GetFocusCell().row, GetFocusCell().col, GVN_SELCHANGED);
        GridRect rect;
        // OnClick() gets a point relative to the cell, whereas OnClickDown() and OnDblClick() get
        // client coordinates. Since the point is that of the release, it can lie outside the cell
        // and even be negative.
        if (GetCellRect(cell, &rect)) GetCell(cell.row, cell.col)->OnClick(p.x() - rect.left, p.y() - rect.top);
        SendMessageToParent(cell.row, cell.col, -2);
      }
      break;
  }
  SetMouseMode(MOUSE_NOTHING);
  setCursor(Qt::ArrowCursor);
}

// Qt delivers the second press here and not to mousePressEvent(). After the bound grid has had its
// chance, a divider fits its column or row to the contents; otherwise the cell is told.
void CGridCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  if (BoundDoubleClick(p)) return;
  if (allow_col_resize_ && MouseOverColumnResizeArea(p.x(), p.y())) {
    AutoSizeColumn(DividerColumn(p));
    update();
    return;
  }
  if (allow_row_resize_ && MouseOverRowResizeArea(p.x(), p.y())) {
    AutoSizeRow(DividerRow(p));
    update();
    return;
  }
  const CCellID cell = GetCellFromPt(p.x(), p.y());
  if (CGridCellBase* c = GetCell(cell.row, cell.col)) {
    c->OnDblClick(p.x(), p.y());
    SendMessageToParent(cell.row, cell.col, -3);
  }
}

void CGridCtrl::wheelEvent(QWheelEvent* event) {
  HideTitleTip();
  if (BoundWheel(event->angleDelta().y())) {
    event->accept();
    return;
  }
  // The editor would stay in place while its cell scrolls away, so the edit ends first.
  EndEditing();
  OnMouseWheel(event->angleDelta().y());
  // Accepted even when the grid could not scroll further, so the wheel does not pass on to a
  // scrolling parent.
  event->accept();
}

// While the mouse is held outside the data area, an arrow key moves the focus and the selection is
// then extended to the cell at that edge. Both directions are tested, so a corner moves both ways:
// in a client area of 400 by 300, a mouse at (450, 350) sends Down and then Right.
void CGridCtrl::AutoScrollTick() {
  const GridRect client = GetClientRect();
  const QPoint p = last_mouse_point_;
  // The clamped point lies inside the client area, so the cell lookup finds the edge cell. The
  // inner max keeps the upper limit from dropping below 0, which std::clamp does not allow.
  const int x = std::clamp(p.x(), 0, std::max(0, client.right - 1));
  const int y = std::clamp(p.y(), 0, std::max(0, client.bottom - 1));
  if (p.y() > client.bottom) {
    SendKeyToSelf(GK_DOWN);
    OnSelecting(GetCellFromPt(x, client.bottom - 1));
  } else if (p.y() < GetFixedRowHeight()) {
    SendKeyToSelf(GK_UP);
    OnSelecting(GetCellFromPt(x, GetFixedRowHeight() + 1));
  }
  if (p.x() > client.right) {
    SendKeyToSelf(GK_RIGHT);
    OnSelecting(GetCellFromPt(client.right - 1, y));
  } else if (p.x() < GetFixedColumnWidth()) {
    SendKeyToSelf(GK_LEFT);
    OnSelecting(GetCellFromPt(GetFixedColumnWidth() + 1, y));
  }
}

void CGridCtrl::leaveEvent(QEvent* event) {
  HideTitleTip();
  QWidget::leaveEvent(event);
}

void CGridCtrl::ShowTitleTip(const CCellID& cell) {
  // Mouse moves within one cell end here, so its tip is not measured and placed again each time.
  if (cell == tip_cell_ && title_tip_->isVisible()) return;
  CGridCellBase* c = GetCell(cell.row, cell.col);
  GridRect rect;
  if (c == nullptr || !GetCellRect(cell, &rect) || c->GetText().empty()) {
    HideTitleTip();
    return;
  }
  const GridSize extent = c->GetTextExtent(c->GetTipText(), MeasureDC());
  // Only a text wider than its cell gets a tip. With Width() 80, an extent of 81 shows none and 82
  // does.
  if (extent.cx <= rect.Width() + 1) {
    HideTitleTip();
    return;
  }
  tip_cell_ = cell;
  title_tip_->setFont(QFontFromLogFont(c->GetFont(), font()));
  title_tip_->setText(EditTextToQString(c->GetTipText()));
  title_tip_->adjustSize();
  // The label is a window of its own, so it needs screen coordinates. It is laid over the cell
  // from the cell's top left corner.
  title_tip_->move(mapToGlobal(QPoint(rect.left, rect.top)));
  title_tip_->show();
}

void CGridCtrl::HideTitleTip() {
  title_tip_->hide();
  tip_cell_ = CCellID();
}

// ---------------------------------------------------------------------------
// Keys

bool CGridCtrl::event(QEvent* event) {
  // Insert starting a row of a document's lines is the grid's, not the
  // program's switch between insert and overwrite.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier && bound_ &&
        StartsRow(GK_INSERT, false, false, 0)) {
      // Accepting the override makes Qt deliver Insert to keyPressEvent() as an ordinary key and
      // not trigger the shortcut.
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

// Returning false tells Qt that the focus did not move, and Tab then arrives in keyPressEvent().
// If the grid does not handle Tab, the focus moves to the next widget as usual.
bool CGridCtrl::focusNextPrevChild(bool next) {
  if (GetHandleTabKey()) return false;
  return QWidget::focusNextPrevChild(next);
}

// The order matters: the menu key, Alt combinations, F1 and F9 are dealt with before anything is
// tried as text. A printable character goes to OnChar() next, and only if it is refused does the
// key go on to OnUserKeyDown().
void CGridCtrl::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (event->key() == Qt::Key_Menu) {
    OnKeyDown(GK_APPS, ctrl, shift);
    event->accept();
    return;
  }
  if (event->modifiers() & Qt::AltModifier) {
    // Alt+A, Alt+E and Alt+D: add, edit and delete the row (F13 to F15).
    switch (event->key()) {
      case Qt::Key_A: SendKeyToSelf(GK_F13); return;
      case Qt::Key_E: SendKeyToSelf(GK_F14); return;
      case Qt::Key_D:
        // Alt+D is ignored while a row is being edited, but the key is still used up.
        if (GetEditState() == 0) SendKeyToSelf(GK_F15);
        return;
      default: QWidget::keyPressEvent(event); return;
    }
  }
  // F1 is the form's: its help page.
  if (event->key() == Qt::Key_F1) {
    QWidget::keyPressEvent(event);
    return;
  }
  // F9 pressed on the lines of a document being entered, no row open,
  // saves the document as it does from any of its fields.
  if (event->key() == Qt::Key_F9 && event->modifiers() == Qt::NoModifier && FormHasLinesOpen()) {
    SetFormLastKey(GK_F9);
    SaveFormFromLines();
    return;
  }
  KeyInput key;
  const bool known = KeyInputFromEvent(event, &key);
  const QString text = event->text();
  // Enter, Tab, Escape and Backspace also carry text, but as control characters below 0x20, and
  // Delete may carry 0x7F. They are left to the key path.
  const bool printable = !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F;
  if (printable && !ctrl) {
    const std::string bytes = QStringToEditText(text.left(1));
    // The cast keeps bytes above 0x7F positive where char is signed: 0xE9 is passed as 233 and not
    // as -23.
    if (OnChar(static_cast<unsigned char>(bytes[0]), false)) {
      event->accept();
      return;
    }
  }
  // A key without a translation goes to the base class, which lets it travel on to the parent.
  if (!known) {
    QWidget::keyPressEvent(event);
    return;
  }
  OnUserKeyDown(key.key, ctrl, shift);
  event->accept();
}

// Text from an input method opens the focus cell's editor with the first byte of its first
// character. Text still being composed has an empty commit string and does nothing, and nothing
// opens during a mouse action.
void CGridCtrl::inputMethodEvent(QInputMethodEvent* event) {
  const QString committed = event->commitString();
  const bool ctrl = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
  if (!committed.isEmpty() && !ctrl && GetMouseMode() == MOUSE_NOTHING) {
    const std::string bytes = QStringToEditText(committed.left(1));
    if (static_cast<unsigned char>(bytes[0]) != GK_ESCAPE) {
      const CCellID focus = GetFocusCell();
      // The point (-1, -1) stands for no click, since the edit was started by typing.
      if (IsValid(focus)) OnEditCell(focus.row, focus.col, -1, -1, static_cast<unsigned char>(bytes[0]));
    }
  }
  event->accept();
}
