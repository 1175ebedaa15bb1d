/*
 * Draws and edits a report template as rows of fixed-width cells, and prints the same text to a
 * printer, a preview or a PDF. The text, its undo history and the last search word belong to the
 * document object; a view holds only a pane of caret, anchor and first visible line and column, so
 * two split views can look at one text. Keys, mouse and menu commands change the document through
 * this pane, then scroll the caret into view and refresh the status. TextChanged carries the
 * pane's positions across a change and must run before they are used on the new text. Positions
 * are byte offsets, while drawing and scrolling count columns, in which combining marks take no
 * width.
 */
#include "report/rwtedit_qt.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

#include "base/messages.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/dataform_qt.h"
#include "forms/fieldedit_qt.h"
#include "report/rwtfinddlg_qt.h"
#include "report/rwtpicker.h"
#include "report/rwtpicker_qt.h"
#include "report/rwtpreview_qt.h"
#include "shell/appcommands.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"
#include "shell/uitext_qt.h"

namespace {

// Key codes handed to SaveTemplateIfNeeded to tell it which key asked. They are Windows
// virtual-key numbers, not Qt::Key values, so the two sets must not be mixed.
constexpr int kKeyF9 = 120;
constexpr int kKeyEsc = 27;

// The engine the pickers of every editor read DBINF and tables through.
CODE4* pickerEngine() {
  // The static initializer runs once, on the first call, and the engine then lives until the
  // program ends. The flags are set before the pointer is handed out, so they are in force before
  // a picker opens its first table.
  static CODE4* cb = [] {
    auto* c = new CODE4{};
    code4init(c, nullptr, kEngineVersion, kCode4Size);
    c->errOpen = 0;
    c->autoOpen = 0;
    c->readOnly = 1;
    return c;
  }();
  return cb;
}

// Keypad keys of the table-drawing mode and the bytes they type.
int tableByteOfKey(int key) {
  // Returns -1 for a key that has no byte here. handleKey tests for that and lets such a key, for
  // example keypad 0, go on to ordinary typing.
  switch (key) {
    case Qt::Key_7: return 0x80;
    case Qt::Key_9: return 0x81;
    case Qt::Key_1: return 0x82;
    case Qt::Key_3: return 0x83;
    case Qt::Key_5: return 0x84;
    case Qt::Key_Minus: return 0x85;
    case Qt::Key_4: return 0x86;
    case Qt::Key_6: return 0x87;
    case Qt::Key_2: return 0x88;
    case Qt::Key_8: return 0x89;
    case Qt::Key_Plus: return 0x8A;
    default: return -1;
  }
}

}  // namespace

// The cursor is built on the first call and shared afterwards. As it needs a QPixmap, that call
// must come after the application object exists.
QCursor LineSelectCursor() {
  // An arrow pointing right, up and into the line it selects.
  static const QCursor cursor = [] {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF arrow[] = {{15, 1}, {3, 5}, {7, 8}, {2, 14}, {4, 15}, {9, 10}, {12, 13}};
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::black, 1));
    p.drawPolygon(arrow, 7);
    // Painting has to be finished before the pixmap is copied into the cursor.
    p.end();
    // The hot spot (15, 1) is the first point of the polygon, the arrow's tip.
    return QCursor(pixmap, 15, 1);
  }();
  return cursor;
}

// Text is laid out by cell, so a fixed pitch matters more than the exact face: the monospace hint
// steers the substitute if the named font is absent. The height is kept at 4 pixels or more
// because Qt rejects sizes of zero or less.
QFont EditorFont(int pixelHeight) {
  QFont font(QStringLiteral("Tlwg Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(std::max(4, pixelHeight));
  return font;
}

// Turns one cell, a base byte with any marks after it, into the text to draw. Byte 0xA0 becomes a
// visible middle dot and table bytes go through ScreenCellText; in both cases only the remaining
// bytes are converted as code page 874. An empty cell gives an empty string.
QString EditorCellText(const std::string& bytes) {
  if (bytes.empty()) return {};
  const unsigned char c = static_cast<unsigned char>(bytes[0]);
  if (c == 0xA0) return QString(QChar(0x00B7)) + FromCp874(bytes.substr(1));
  if (IsTableByte(c)) return ScreenCellText(bytes.substr(0, 1)) + FromCp874(bytes.substr(1));
  return FromCp874(bytes);
}

// ---------------------------------------------------------------------------
// The view.

CMdiRwtEdView::CMdiRwtEdView(std::shared_ptr<CMdiRwtEdDoc> doc, CMdiRwtEdFrame* frame, QWidget* parent)
    : QAbstractScrollArea(parent), m_pDoc(std::move(doc)), m_pFrame(frame) {
  setFocusPolicy(Qt::StrongFocus);
  // Without this attribute Qt would not deliver the events that inputMethodEvent turns into
  // typing.
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  // Tracking sends move events with no button down, which mouseMoveEvent needs to switch the
  // cursor over the margin and the selection.
  viewport()->setMouseTracking(true);
  // Dragging text is done by the mouse handlers themselves, not by Qt's drag and drop.
  setAcceptDrops(false);
  setMinimumSize(10, 10);
  m_pTimer = new QTimer(this);
  m_pTimer->setInterval(80);
  connect(m_pTimer, &QTimer::timeout, this, &CMdiRwtEdView::autoScroll);
  // Sets the cell sizes that the scroll bar, hit-test and paint code divides by, so it must run
  // before any of them.
  SetEditFont(14);
}

CMdiRwtEdView::~CMdiRwtEdView() = default;

// Measures the new cell from the letter M and the font height. Both sizes are at least 1 because
// they are used as divisors throughout the view.
void CMdiRwtEdView::SetEditFont(int pixelHeight) {
  m_nFontHeight = pixelHeight;
  const QFont font = EditorFont(pixelHeight);
  setFont(font);
  QFontMetrics fm(font);
  m_cxEditChar = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
  m_cyEditLine = std::max(1, fm.height());
  updateBars();
  viewport()->update();
}

// Takes over a whole pane. Caret and anchor are clamped because the pane may hold offsets past the
// end of the present text.
void CMdiRwtEdView::SetPane(const RwtPane& pane) {
  m_pane = pane;
  m_pane.caret = std::clamp(m_pane.caret, 0, Doc().TextLength());
  m_pane.anchor = std::clamp(m_pane.anchor, 0, Doc().TextLength());
  updateBars();
  viewport()->update();
}

// Copies the pane's scroll position to the bars. Setting a range or value calls scrollContentsBy
// at once, which would write half-updated bar values back into the pane; the flag blocks that and
// nested calls.
void CMdiRwtEdView::updateBars() {
  if (m_bUpdatingBars) return;
  m_bUpdatingBars = true;
  const int lines = std::max(1, viewport()->height() / m_cyEditLine);
  // The range ends at the last line, not the last full page, so the last line can be scrolled to
  // the top.
  verticalScrollBar()->setRange(0, std::max(0, Doc().LineCount() - 1));
  verticalScrollBar()->setPageStep(lines);
  verticalScrollBar()->setValue(m_pane.firstLine);
  const int columns = std::max(1, (viewport()->width() - m_nLeftMargin) / m_cxEditChar);
  // One column more than the widest line leaves room for the caret after its end. With 80 columns
  // of text and 60 visible, the range is 0 to 21.
  horizontalScrollBar()->setRange(0, std::max(0, Doc().m_nMaxColumns + 1 - columns));
  horizontalScrollBar()->setPageStep(columns);
  horizontalScrollBar()->setValue(m_pane.firstColumn);
  m_bUpdatingBars = false;
}

// Runs when the user moves a bar: the bars lead and the pane follows, the reverse of updateBars.
// The distances are ignored because the bars already hold the new absolute values.
void CMdiRwtEdView::scrollContentsBy(int, int) {
  if (m_bUpdatingBars) return;
  m_pane.firstLine = verticalScrollBar()->value();
  m_pane.firstColumn = horizontalScrollBar()->value();
  viewport()->update();
}

void CMdiRwtEdView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateBars();
}

void CMdiRwtEdView::SetFirstLine(int line) {
  m_pane.firstLine = std::clamp(line, 0, std::max(0, Doc().LineCount() - 1));
  updateBars();
  viewport()->update();
}

// Maps a viewport point to a text offset, limited to existing lines. Points left of the first cell
// count as column 0 of the visible part.
int CMdiRwtEdView::PosAt(const QPoint& point) const {
  const int line = std::clamp(m_pane.firstLine + point.y() / m_cyEditLine, 0, Doc().LineCount() - 1);
  // Adding half a cell picks the nearer cell edge. With cells 8 pixels wide, 11 pixels into the
  // text gives 15 / 8 = column 1, and 12 pixels gives column 2.
  const int x = point.x() - m_nLeftMargin + m_cxEditChar / 2;
  const int column = std::max(0, m_pane.firstColumn + (x < 0 ? 0 : x / m_cxEditChar));
  return Doc().PosOfColumn(line, column);
}

// Gives the top left corner of the cell at an offset. The result can lie outside the viewport,
// even at negative coordinates, so callers check or clip it.
QPoint CMdiRwtEdView::PointOf(int pos) const {
  const int line = Doc().LineFromChar(pos);
  return QPoint(m_nLeftMargin + (Doc().ColumnOf(pos) - m_pane.firstColumn) * m_cxEditChar,
                (line - m_pane.firstLine) * m_cyEditLine);
}

void CMdiRwtEdView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect dirty = event->rect();
  painter.fillRect(dirty, Qt::white);
  const QFont font = EditorFont(m_nFontHeight);
  painter.setFont(font);
  const int ascent = QFontMetrics(font).ascent();
  const int visible = viewport()->height() / m_cyEditLine + 1;
  const int selStart = m_pane.SelStart(), selEnd = m_pane.SelEnd();
  const QColor selColor = palette().color(QPalette::Highlight);
  const int fromLine = m_pane.firstLine + std::max(0, dirty.top() / m_cyEditLine);
  // Only lines touched by the dirty rectangle are drawn, which is what makes the line-wise updates
  // of updateLines pay off.
  const int toLine = std::min(m_pane.firstLine + visible, m_pane.firstLine + dirty.bottom() / m_cyEditLine);
  for (int line = fromLine; line < Doc().LineCount() && line <= toLine; ++line) {
    const std::string_view text = Doc().Line(line);
    const int start = Doc().LineStart(line);
    const int y = (line - m_pane.firstLine) * m_cyEditLine;
    int column = 0;
    size_t i = 0;
    while (i < text.size()) {
      // A cell: a base byte and the marks after it, drawn at its column.
      size_t j = i + 1;
      while (j < text.size() && IsZeroWidthMark(static_cast<unsigned char>(text[j]))) ++j;
      // The x position comes from the column count, not from measured text, so cells stay aligned
      // even if a glyph has an unusual width.
      const int x = m_nLeftMargin + (column - m_pane.firstColumn) * m_cxEditChar;
      const int pos = start + static_cast<int>(i);
      const bool selected = pos >= selStart && pos < selEnd;
      if (x + m_cxEditChar >= m_nLeftMargin && x < viewport()->width()) {
        if (selected) painter.fillRect(x, y, m_cxEditChar, m_cyEditLine, selColor);
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != ' ') {
          painter.setPen(selected ? palette().color(QPalette::HighlightedText)
                                  : c == 0xA0 ? QColor(150, 150, 150) : QColor(Qt::black));
          painter.drawText(QPointF(x, y + ascent), EditorCellText(std::string(text.substr(i, j - i))));
        }
      }
      // A mark standing first on a line has no base byte. It is drawn as its own cell but takes no
      // column, so the next character shares its place.
      if (!IsZeroWidthMark(static_cast<unsigned char>(text[i]))) ++column;
      i = j;
    }
    // A selected line end shows as one cell.
    if (start + static_cast<int>(text.size()) >= selStart && start + static_cast<int>(text.size()) < selEnd) {
      const int x = m_nLeftMargin + (column - m_pane.firstColumn) * m_cxEditChar;
      // The fill is half a cell wide and starts at the column after the last character. It shows
      // that the line break belongs to the selection, which is also how a selected empty line
      // becomes visible.
      painter.fillRect(x, y, m_cxEditChar / 2, m_cyEditLine, selColor);
    }
  }
  // The margin is filled after the text so that it covers cells scrolled partly into it.
  painter.fillRect(0, 0, m_nLeftMargin - 2, viewport()->height(), QColor(240, 240, 240));
  if (hasFocus()) {
    const QPoint p = PointOf(m_pane.caret);
    if (p.x() >= m_nLeftMargin) {
      // Insert mode shows a bar 2 pixels wide; overtype shows a translucent block one cell wide,
      // through which the character stays readable.
      painter.fillRect(p.x(), p.y(), m_bOvertype ? std::max(2, m_cxEditChar) : 2, m_cyEditLine,
                       m_bOvertype ? QColor(0, 0, 0, 90) : QColor(Qt::black));
    }
  }
}

// Scrolls no more than needed vertically, but sideways by an extra quarter of the width, so that
// typing at the edge does not scroll at each key. It repaints only if the pane really moved.
void CMdiRwtEdView::EnsureCaretVisible() {
  const int firstLine = m_pane.firstLine, firstColumn = m_pane.firstColumn;
  const int line = Doc().LineFromChar(m_pane.caret);
  const int lines = std::max(1, viewport()->height() / m_cyEditLine);
  if (line < m_pane.firstLine) m_pane.firstLine = line;
  else if (line >= m_pane.firstLine + lines) m_pane.firstLine = line - lines + 1;
  const int column = Doc().ColumnOf(m_pane.caret);
  const int columns = std::max(1, (viewport()->width() - m_nLeftMargin) / m_cxEditChar - 1);
  // With 60 usable columns, a caret at column 75 and a first column of 0, the first column becomes
  // 75 - 60 + 15 = 30 and the caret shows 45 cells in. Going left to column 20 from a first column
  // of 30 gives 20 - 15 = 5.
  if (column < m_pane.firstColumn) m_pane.firstColumn = std::max(0, column - columns / 4);
  else if (column >= m_pane.firstColumn + columns) m_pane.firstColumn = column - columns + columns / 4;
  updateBars();
  if (firstLine != m_pane.firstLine || firstColumn != m_pane.firstColumn) viewport()->update();
}

// Schedules a repaint of the whole lines between two offsets, given in either order. Offsets are
// clamped first because one may come from before a deletion and lie past the present end.
void CMdiRwtEdView::updateLines(int fromPos, int toPos) {
  const int a = Doc().LineFromChar(std::clamp(std::min(fromPos, toPos), 0, Doc().TextLength()));
  const int b = Doc().LineFromChar(std::clamp(std::max(fromPos, toPos), 0, Doc().TextLength()));
  const int top = (a - m_pane.firstLine) * m_cyEditLine;
  const int bottom = (b - m_pane.firstLine + 1) * m_cyEditLine;
  if (bottom < 0 || top > viewport()->height()) return;
  viewport()->update(QRect(0, std::max(0, top), viewport()->width(), bottom - std::max(0, top)));
}

// Repaints what differs between an earlier pane and the present one. If the view scrolled, each
// line has moved and all must be redrawn; otherwise the lines spanned by the old and new caret and
// anchor cover both the old and the new selection.
void CMdiRwtEdView::refreshAround(const RwtPane& before) {
  if (before.firstLine != m_pane.firstLine || before.firstColumn != m_pane.firstColumn) {
    viewport()->update();
    return;
  }
  updateLines(std::min({before.caret, before.anchor, m_pane.caret, m_pane.anchor}),
              std::max({before.caret, before.anchor, m_pane.caret, m_pane.anchor}));
}

// Line and column count from 0, and the column is a byte distance from the line start. On a line
// with combining marks it is therefore larger than the column seen on screen.
QString CMdiRwtEdView::StatusText() const {
  const int line = Doc().LineFromChar(m_pane.caret);
  return QStringLiteral("Line %1, Col %2, Char %3, Len %4 Undo %5, Redo %6")
      .arg(line)
      .arg(m_pane.caret - Doc().LineStart(line))
      .arg(m_pane.caret)
      .arg(Doc().LineLength(line))
      .arg(Doc().UndoManager().UndoCount())
      .arg(Doc().UndoManager().RedoCount());
}

void CMdiRwtEdView::UpdateStatus() {
  emit statusChanged(StatusText());
  if (m_pFrame) m_pFrame->UpdateCommands();
}

void CMdiRwtEdView::TextChanged(int pos, int removed, int inserted) {
  const RwtPane before = m_pane;
  bool lineLocal = false;
  // A negative removed count means that old offsets cannot be mapped to the new text, so the pane
  // goes back to the start.
  if (removed < 0) {
    m_pane.Place(0);
  } else {
    auto shift = [&](int& p) {
      // An offset at or behind the removed range moves by the difference in length; one inside the
      // range falls back to its start. With pos 10, 3 bytes removed and 5 inserted, 20 becomes 22
      // and 12 becomes 10. For a pure insertion, an offset exactly at pos moves behind the new
      // text.
      if (p >= pos + removed) p += inserted - removed;
      else if (p > pos) p = pos;
    };
    shift(m_pane.caret);
    shift(m_pane.anchor);
    // A change within one line repaints that line only.
    const std::string& text = Doc().Text();
    // The change is local if the inserted bytes contain no line break and the line count is
    // unchanged. The count also catches a removed break, which the new text can no longer show. If
    // no break follows, find returns npos, which passes the test as the largest value.
    lineLocal = text.find('\n', static_cast<size_t>(pos)) >= static_cast<size_t>(pos + inserted) &&
                m_nLineCount == Doc().LineCount();
  }
  // Stored only after the comparison above, which needs the count from the previous change.
  m_nLineCount = Doc().LineCount();
  m_pane.caret = std::clamp(m_pane.caret, 0, Doc().TextLength());
  m_pane.anchor = std::clamp(m_pane.anchor, 0, Doc().TextLength());
  updateBars();
  if (lineLocal) {
    updateLines(pos, pos + inserted);
    refreshAround(before);
  } else {
    viewport()->update();
  }
}

// The common end of an edit: beep if the document refused it, bring the caret into view, then
// refresh the status and the frame's commands.
void CMdiRwtEdView::afterEdit(bool ok) {
  if (!ok) QApplication::beep();
  EnsureCaretVisible();
  UpdateStatus();
}

// Types one code page byte. The field list opens only if the byte was accepted and moved the caret
// one place on, so a refused '>' does not open it.
void CMdiRwtEdView::typeChar(unsigned char c) {
  const int before = m_pane.caret;
  const bool ok = Doc().TypeChar(m_pane, c, m_bOvertype);
  afterEdit(ok);
  // "->" after a table name opens its field list.
  if (ok && c == '>' && m_pane.caret == before + 1) {
    const std::string table = ArrowTableName();
    if (!table.empty()) ShowFieldList(table);
  }
}

// Sends each byte through typeChar, so inserted strings follow the same overtype and undo path as
// typed keys.
void CMdiRwtEdView::TypeBytes(const std::string& bytes) {
  for (char c : bytes) typeChar(static_cast<unsigned char>(c));
}

std::string CMdiRwtEdView::ArrowTableName() const {
  const std::string& text = Doc().Text();
  const int p = m_pane.caret;
  // The caret must stand just behind "->" with at least one byte before it, hence the minimum of
  // 3.
  if (p < 3 || text[static_cast<size_t>(p - 1)] != '>' || text[static_cast<size_t>(p - 2)] != '-') return {};
  int b = p - 2;
  // Walks back over ASCII letters only. The 0x80 test keeps out Thai bytes, which isalpha may
  // accept in some locales. For "ab_cd->" the walk stops at the underscore and gives "cd"; for
  // "T1->" it stops at once and the result is empty.
  while (b > 0 && std::isalpha(static_cast<unsigned char>(text[static_cast<size_t>(b - 1)])) &&
         static_cast<unsigned char>(text[static_cast<size_t>(b - 1)]) < 0x80)
    --b;
  const std::string name = text.substr(static_cast<size_t>(b), static_cast<size_t>(p - 2 - b));
  if (name.empty()) return {};
  // A single letter is taken as an alias and resolved from the text, with the offset of the letter
  // as the reference point.
  if (name.size() == 1) return TableOfAlias(text, b, name[0]);
  return name;
}

// With nothing to copy, the clipboard keeps its former content.
void CMdiRwtEdView::copy() {
  const std::string text = Doc().CopyText(m_pane);
  if (!text.empty()) SetClipboardText(text.c_str());
}

void CMdiRwtEdView::paste() {
  int size = 0;
  if (!GetClipboardTextSize(&size) || size <= 0) return;
  // One byte more than the reported size leaves room for the terminating zero. The string is then
  // cut at the first zero, so no padding reaches the document.
  std::string text(static_cast<size_t>(size) + 1, '\0');
  GetClipboardText(text.data(), size + 1);
  text.resize(std::strlen(text.c_str()));
  afterEdit(Doc().Paste(m_pane, text));
}

// Serves both to grey out menu entries and as the gate in RunCommand, so shortcuts and menu obey
// the same conditions. Commands without a condition of their own count as enabled.
bool CMdiRwtEdView::CommandEnabled(int command) const {
  switch (command) {
    case kCmdEdUndo: return Doc().UndoManager().CanUndo();
    case kCmdEdRedo: return Doc().UndoManager().CanRedo();
    case kCmdEdCut:
    case kCmdEdClear: return m_pane.HasSelection();
    case kCmdEdPaste: {
      int size = 0;
      return GetClipboardTextSize(&size) && size > 0;
    }
    default: return true;
  }
}

// Returns false if the command is disabled, unknown, cancelled in the print dialog or failed.
// Cases that break go on to afterEdit below; those that return either do their own refresh or
// leave the text as it is.
bool CMdiRwtEdView::RunCommand(int command) {
  if (!CommandEnabled(command)) return false;
  switch (command) {
    case kCmdEdSave:
    case kCmdEdSaveF9: {
      std::string why;
      if (!Doc().SaveTemplate(&why)) {
        if (Doc().saveFailed) Doc().saveFailed(why);
        return false;
      }
      break;
    }
    case kCmdEdReturn: Doc().ReturnToCaller(); return true;
    case kCmdEdPrint:
    case kCmdEdPrintDirect:
    case kCmdEdPrintScript: {
      QPrinter printer(QPrinter::HighResolution);
      printer.setPageOrientation(DefaultPrinterOrientation() == PrinterOrientation::kLandscape
                                     ? QPageLayout::Landscape
                                     : QPageLayout::Portrait);
      printer.setDocName(QString::fromStdString(Doc().GetTitle()));
      QPrintDialog dialog(&printer, this);
      // The dialog offers printing the selection only if there is one.
      dialog.setOption(QAbstractPrintDialog::PrintSelection, m_pane.HasSelection());
      if (dialog.exec() != QDialog::Accepted) return false;
      // Declared after the printer, so it is destroyed first and finishes the job while the
      // printer still exists.
      QPainter painter;
      if (!painter.begin(&printer)) return false;
      PrintOn(&printer, painter, printer.printRange() == QPrinter::Selection);
      return true;
    }
    case kCmdEdPreview: {
      QPrinter printer(QPrinter::HighResolution);
      QPrintPreviewDialog preview(&printer, this);
      // The preview asks for its pages through this signal and may do so again, for example after
      // a change of page setup. Each request gets a new painter and prints the whole text.
      connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
        QPainter painter(p);
        PrintOn(p, painter, false);
      });
      preview.exec();
      return true;
    }
    case kCmdEdUndo: Doc().Undo(m_pane); break;
    case kCmdEdRedo: Doc().Redo(m_pane); break;
    case kCmdEdCopy: copy(); return true;
    case kCmdEdCut:
      // The copy must come first, as the deletion removes what it reads. CommandEnabled has
      // already made sure that there is a selection.
      copy();
      Doc().KeyDelete(m_pane);
      break;
    case kCmdEdPaste: paste(); return true;
    case kCmdEdClear: Doc().KeyDelete(m_pane); break;
    case kCmdEdFind: OpenFindDialog(false); return true;
    case kCmdEdReplace: OpenFindDialog(true); return true;
    case kCmdEdInsertField: InsertField(); return true;
    default: return false;
  }
  afterEdit(true);
  return true;
}

void CMdiRwtEdView::keyPressEvent(QKeyEvent* event) {
  // The pane is remembered before the key is handled, since caret moves in handleKey do not
  // repaint by themselves unless the view scrolls. The comparison afterwards redraws the lines
  // affected.
  const RwtPane before = m_pane;
  handleKey(event);
  refreshAround(before);
}

// Works in stages, and the order matters: named keys, then Ctrl shortcuts, then table bytes from
// the keypad, then printable text. What none of them takes goes to the base class.
void CMdiRwtEdView::handleKey(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool ctrl = mods & Qt::ControlModifier;
  const bool shift = mods & Qt::ShiftModifier;
  const int lines = std::max(1, viewport()->height() / m_cyEditLine);
  // Shift is passed on so that the document can extend the selection, and the visible line count
  // serves as the page size.
  auto move = [&](RwtMove m) {
    Doc().Move(m_pane, m, shift, lines);
    EnsureCaretVisible();
    UpdateStatus();
  };
  switch (event->key()) {
    case Qt::Key_Insert:
      if (ctrl) copy();
      else if (shift) paste();
      else {
        m_bOvertype = !m_bOvertype;
        viewport()->update();
        UpdateStatus();
      }
      return;
    case Qt::Key_Delete:
      if (shift) {
        RunCommand(kCmdEdCut);
        return;
      }
      afterEdit(Doc().KeyDelete(m_pane, ctrl));
      return;
    case Qt::Key_Backspace: afterEdit(Doc().KeyBackspace(m_pane)); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (ctrl) return;
      afterEdit(Doc().KeyEnter(m_pane, m_bOvertype));
      return;
    case Qt::Key_Tab:
      if (ctrl) return;
      afterEdit(Doc().KeyTab(m_pane, m_bOvertype));
      return;
    case Qt::Key_Left: move(ctrl ? RwtMove::WordLeft : RwtMove::Left); return;
    case Qt::Key_Right: move(ctrl ? RwtMove::WordRight : RwtMove::Right); return;
    case Qt::Key_Up: move(RwtMove::Up); return;
    case Qt::Key_Down: move(RwtMove::Down); return;
    case Qt::Key_Home: move(ctrl ? RwtMove::TextStart : RwtMove::Home); return;
    case Qt::Key_End: move(ctrl ? RwtMove::TextEnd : RwtMove::End); return;
    case Qt::Key_PageUp: move(RwtMove::PageUp); return;
    case Qt::Key_PageDown: move(RwtMove::PageDown); return;
    case Qt::Key_F3: {
      // Shift drops the down flag and so searches upwards; both directions wrap.
      const int flags = (shift ? 0 : CMdiRwtEdDoc::kFindDown) | CMdiRwtEdDoc::kFindWrap;
      if (ctrl || Doc().m_strSearchWord.empty()) FindNextWord(flags);
      else FindText(Doc().m_strSearchWord, shift ? m_pane.SelStart() : (m_pane.HasSelection() ? m_pane.SelEnd() : m_pane.caret), flags);
      return;
    }
    case Qt::Key_F9: Doc().SaveTemplateIfNeeded(kKeyF9); return;
    case Qt::Key_Escape: Doc().SaveTemplateIfNeeded(kKeyEsc); return;
    case Qt::Key_F6:
      // Moves the focus to whichever of the two split views is not this one.
      if (m_pFrame && m_pFrame->IsSplit()) m_pFrame->View(m_pFrame->View(0) == this ? 1 : 0)->setFocus();
      return;
    case Qt::Key_ScrollLock:
      if (m_pFrame) m_pFrame->SetTableMode(!m_pFrame->TableMode());
      return;
    default: break;
  }
  if (ctrl) {
    switch (event->key()) {
      case Qt::Key_C: copy(); return;
      case Qt::Key_V: paste(); return;
      case Qt::Key_X: RunCommand(kCmdEdCut); return;
      case Qt::Key_A:
        Doc().SelectAll(m_pane);
        viewport()->update();
        UpdateStatus();
        return;
      case Qt::Key_Z: RunCommand(kCmdEdUndo); return;
      case Qt::Key_Y: RunCommand(kCmdEdRedo); return;
      case Qt::Key_F: OpenFindDialog(false); return;
      case Qt::Key_H: OpenFindDialog(true); return;
      default: return;  // typing is ignored while Ctrl is held
    }
  }
  // With Num Lock off the keypad sends Home, arrows and the like, which the switch above has
  // already handled. Table bytes are therefore typed only with Num Lock on.
  if (m_pFrame && m_pFrame->TableMode() && (mods & Qt::KeypadModifier)) {
    const int byte = tableByteOfKey(event->key());
    if (byte >= 0) {
      typeChar(static_cast<unsigned char>(byte));
      return;
    }
  }
  const QString text = event->text();
  if (!text.isEmpty() && text[0].isPrint()) {
    typeText(text);
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void CMdiRwtEdView::inputMethodEvent(QInputMethodEvent* event) {
  // Only committed text is typed; text still being composed does not enter the document.
  if (!event->commitString().isEmpty()) typeText(event->commitString());
  event->accept();
}

void CMdiRwtEdView::typeText(const QString& text) {
  // A character the code page cannot hold is not typed.
  for (QChar ch : text) {
    const std::string bytes = ToCp874(QString(ch));
    // A question mark as the result means that the character has no place in code page 874, unless
    // a question mark was what was typed. The rest of the string is still typed.
    if (bytes == "?" && ch != QLatin1Char('?')) {
      QApplication::beep();
      continue;
    }
    TypeBytes(bytes);
  }
}

void CMdiRwtEdView::mousePressEvent(QMouseEvent* event) {
  setFocus();
  if (m_pFrame && m_pFrame->IsSplit()) {
    CMdiRwtEdView* other = m_pFrame->View(m_pFrame->View(0) == this ? 1 : 0);
    // Collapses the selection of the other split view, so that only the view just clicked shows
    // one.
    other->m_pane.anchor = other->m_pane.caret;
    other->viewport()->update();
  }
  const QPoint pt = event->position().toPoint();
  m_lastMouse = pt;
  m_pressPoint = pt;
  const int pos = PosAt(pt);
  if (event->button() == Qt::RightButton) {
    // A right click within the selection, its ends included, keeps it so that the context menu can
    // act on it. Elsewhere the caret moves there first.
    if (pos < m_pane.SelStart() || pos > m_pane.SelEnd()) m_pane.Place(Doc().AdjustCaret(pos, 0));
    viewport()->update();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  m_bMouseDown = true;
  if (pt.x() < m_nLeftMargin) {
    const int line = Doc().LineFromChar(pos);
    m_nLineAnchor = line;
    m_bSelectingLines = 1;
    m_pane.anchor = Doc().LineStart(line);
    // The selection runs to the start of the next line and so takes in the line break; the last
    // line has none and ends with the text.
    m_pane.caret = line + 1 < Doc().LineCount() ? Doc().LineStart(line + 1) : Doc().TextLength();
  } else if (m_pane.HasSelection() && pos > m_pane.SelStart() && pos < m_pane.SelEnd() &&
             !(event->modifiers() & Qt::ShiftModifier)) {
    // Whether this is a click or a drag is not yet known, so the selection stays.
    // mouseReleaseEvent either drops the text or collapses the selection. The strict comparisons
    // leave the two edges out, so a press there begins a new selection.
    m_bPressedInSelection = true;
    m_nDragState = 1;
  } else {
    m_pane.caret = Doc().AdjustCaret(pos, 0);
    // With Shift the old anchor stays and the selection stretches to the clicked place.
    if (!(event->modifiers() & Qt::ShiftModifier)) m_pane.anchor = m_pane.caret;
    m_nDragState = 0;
  }
  viewport()->update();
  UpdateStatus();
}

void CMdiRwtEdView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  m_lastMouse = pt;
  if (!m_bMouseDown) {
    const int pos = PosAt(pt);
    if (pt.x() < m_nLeftMargin) viewport()->setCursor(LineSelectCursor());
    else if (m_pane.HasSelection() && pos > m_pane.SelStart() && pos < m_pane.SelEnd())
      viewport()->setCursor(Qt::ArrowCursor);
    else viewport()->setCursor(Qt::IBeamCursor);
    return;
  }
  if (m_bPressedInSelection) {
    // Small movements still count as a click. Once the distance is reached the drag stays on until
    // release, and the cursor shows copy or move by the state of Ctrl.
    if ((pt - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
      m_bDraggingText = 1;
      m_nDragState = 2;
      viewport()->setCursor((event->modifiers() & Qt::ControlModifier) ? Qt::DragCopyCursor : Qt::DragMoveCursor);
    }
    return;
  }
  // Selecting: outside the text the timer scrolls towards the pointer.
  const QRect area = viewport()->rect();
  m_nScrollLines = pt.y() < 0 ? -1 : pt.y() > area.height() ? 1 : 0;
  m_nScrollColumns = pt.x() < m_nLeftMargin && !m_bSelectingLines ? -1 : pt.x() > area.width() ? 1 : 0;
  if (m_nScrollLines || m_nScrollColumns) {
    // The timer is needed because a pointer resting outside the view sends no more move events.
    if (!m_pTimer->isActive()) m_pTimer->start();
  } else {
    m_pTimer->stop();
  }
  const int pos = PosAt(pt);
  if (m_bSelectingLines) {
    const int line = Doc().LineFromChar(pos);
    const int a = std::min(line, m_nLineAnchor), b = std::max(line, m_nLineAnchor);
    m_pane.anchor = line < m_nLineAnchor ? (b + 1 < Doc().LineCount() ? Doc().LineStart(b + 1) : Doc().TextLength())
                                         : Doc().LineStart(a);
    m_pane.caret = line < m_nLineAnchor ? Doc().LineStart(a)
                                        : (b + 1 < Doc().LineCount() ? Doc().LineStart(b + 1) : Doc().TextLength());
  } else {
    m_pane.caret = Doc().AdjustCaret(pos, 0);
  }
  viewport()->update();
  UpdateStatus();
}

// One timer step: scroll by a line or column in the direction set by mouseMoveEvent and pull the
// caret along. The anchor stays, so the selection grows.
void CMdiRwtEdView::autoScroll() {
  if (!m_bMouseDown) {
    m_pTimer->stop();
    return;
  }
  m_pane.firstLine = std::clamp(m_pane.firstLine + m_nScrollLines, 0, std::max(0, Doc().LineCount() - 1));
  m_pane.firstColumn = std::max(0, m_pane.firstColumn + m_nScrollColumns);
  // The pointer lies outside the text, so it is brought back to the nearest edge, and the caret
  // lands on a visible line.
  const QPoint inside(std::clamp(m_lastMouse.x(), m_nLeftMargin, viewport()->width()),
                      std::clamp(m_lastMouse.y(), 0, viewport()->height() - 1));
  m_pane.caret = Doc().AdjustCaret(PosAt(inside), 0);
  updateBars();
  viewport()->update();
}

void CMdiRwtEdView::mouseReleaseEvent(QMouseEvent* event) {
  m_pTimer->stop();
  m_bMouseDown = false;
  const QPoint pt = event->position().toPoint();
  if (m_bPressedInSelection) {
    if (m_bDraggingText) {
      const int at = PosAt(pt);
      // Ctrl is read again here, so its state at release decides between copying and moving.
      afterEdit(Doc().DropText(m_pane, at, event->modifiers() & Qt::ControlModifier));
    } else {
      m_pane.Place(Doc().AdjustCaret(PosAt(pt), 0));
    }
  }
  m_bPressedInSelection = false;
  m_bDraggingText = 0;
  m_bSelectingLines = 0;
  m_nDragState = 0;
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->update();
  UpdateStatus();
}

// Qt sends this event in place of the second press, so m_bMouseDown stays false and the release
// that follows leaves the word selected. In the margin, the line selection made by the first press
// is kept.
void CMdiRwtEdView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  if (pt.x() < m_nLeftMargin) return;
  int s = 0, e = 0;
  Doc().WordBounds(PosAt(pt), &s, &e);
  m_pane.anchor = s;
  m_pane.caret = e;
  viewport()->update();
  UpdateStatus();
}

void CMdiRwtEdView::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 units for one wheel notch. A delta of 240 is 2 notches and moves the view 6
  // lines towards the start; SetFirstLine stops it at both ends of the text.
  const int notches = event->angleDelta().y() / 120;
  if (notches) SetFirstLine(m_pane.firstLine - notches * 3);
  event->accept();
}

void CMdiRwtEdView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  if (m_pFrame) m_pFrame->NoteSearchBoxLeft();
  UpdateStatus();
  // The caret is painted only while the view has the focus, so gaining it calls for a repaint.
  viewport()->update();
}

// The menu is built and connected on first use and then kept, so its handler is connected only
// once. The enabled states are set anew at each call because selection, undo history and clipboard
// change in between.
QMenu* CMdiRwtEdView::ContextMenu() {
  if (!m_pMenu) {
    m_pMenu = new QMenu(this);
    if (const MenuResource* menu = UiResources().FindMenu(28428); menu && !menu->items.empty())
      FillMenu(m_pMenu, menu->items.front().items);
    connect(m_pMenu, &QMenu::triggered, this, [this](QAction* a) { RunCommand(MenuCommand(a)); });
  }
  for (QAction* a : m_pMenu->actions())
    if (MenuCommand(a)) a->setEnabled(CommandEnabled(MenuCommand(a)));
  return m_pMenu;
}

void CMdiRwtEdView::contextMenuEvent(QContextMenuEvent* event) { ContextMenu()->popup(event->globalPos()); }

// ---------------------------------------------------------------------------
// Search.

bool CMdiRwtEdView::FindText(const std::string& word, int start, int flags) {
  bool wrapped = false;
  // The search works on a copy of the pane, so a failed one leaves caret, selection and scroll
  // position as they were.
  RwtPane found = m_pane;
  if (!Doc().FindText(found, word, start, flags, &wrapped)) return false;
  m_pane = found;
  if (m_pFrame) {
    m_pFrame->SetMessage(wrapped ? QStringLiteral("* Passed the end of file *") : QString());
    m_pFrame->FillSearchBox();
  }
  EnsureCaretVisible();
  // Keep the open dialog off the match.
  if (m_pFindDialog && m_pFindDialog->isVisible()) {
    const QRect match(viewport()->mapToGlobal(PointOf(m_pane.SelStart())), QSize(m_cxEditChar * 4, m_cyEditLine));
    QRect box = m_pFindDialog->frameGeometry();
    if (box.intersects(match)) {
      // The dialog goes above the match, or below it if that would leave the top of the screen.
      // For a match at 300 and a dialog 180 high the new top is 300 - 180 - 4 = 116; for a match
      // at 100 it is negative, so the dialog moves below.
      const int above = match.top() - box.height() - 4;
      box.moveTop(above >= 0 ? above : match.bottom() + 4);
      m_pFindDialog->move(box.topLeft());
    }
  }
  UpdateStatus();
  return true;
}

// Picks the word to search for, in this order: the search box if it has the focus, or its first
// entry if it is empty; a selection within one line; the word at the caret. If none gives a word,
// the find dialog opens and the result is false.
bool CMdiRwtEdView::FindNextWord(int flags) {
  std::string word;
  if (m_pFrame && m_pFrame->SearchBoxHasFocus()) {
    word = ToCp874(m_pFrame->SearchBox()->currentText());
    if (word.empty() && m_pFrame->SearchBox()->count() > 0) word = ToCp874(m_pFrame->SearchBox()->itemText(0));
  } else if (m_pane.HasSelection() && Doc().LineFromChar(m_pane.SelStart()) == Doc().LineFromChar(m_pane.SelEnd())) {
    word = Doc().Text().substr(static_cast<size_t>(m_pane.SelStart()), static_cast<size_t>(m_pane.SelEnd() - m_pane.SelStart()));
  } else {
    word = Doc().WordAt(m_pane.caret);
  }
  if (word.empty()) {
    OpenFindDialog(false);
    return false;
  }
  // Kept in the document so that a plain F3 can repeat the search, from either split view.
  Doc().m_strSearchWord = word;
  const int start = (flags & CMdiRwtEdDoc::kFindDown) && m_pane.HasSelection() ? m_pane.SelEnd() : m_pane.SelStart();
  const bool found = FindText(word, (flags & CMdiRwtEdDoc::kFindDown) && !m_pane.HasSelection() ? m_pane.caret : start, flags);
  if (!found) ShowTextBox("Not Founded");
  if (m_pFrame) m_pFrame->FillSearchBox();
  return found;
}

// Only one dialog is open at a time, so an open one is closed first. The suggested word comes from
// the focused search box, else from the word at the caret, else from the newest entry at the front
// of the history.
void CMdiRwtEdView::OpenFindDialog(bool replace) {
  if (m_pFindDialog) m_pFindDialog->close();
  std::string word;
  if (m_pFrame && m_pFrame->SearchBoxHasFocus()) word = ToCp874(m_pFrame->SearchBox()->currentText());
  if (word.empty()) word = Doc().WordAt(m_pane.caret);
  if (word.empty() && !SearchHistory().Words().empty()) word = SearchHistory().Words().front();
  QDialog* dialog = replace ? static_cast<QDialog*>(new CRwtReplaceDlg(this, word))
                            : static_cast<QDialog*>(new CRwtFindDlg(this, word));
  // The dialog is not modal and outlives this call, so it frees itself when it is closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  m_pFindDialog = dialog;
  dialog->show();
}

// ---------------------------------------------------------------------------
// Pickers.

void CMdiRwtEdView::ShowFieldList(const std::string& tableName) {
  CODE4* cb = pickerEngine();
  // An unknown name or a table without fields ends quietly, since "->" may be typed for other
  // reasons than to get a list.
  if (!DictionaryHasTable(cb, prog_path, tableName)) return;
  const std::vector<std::string> fields = TableFieldNames(cb, is_path, tableName);
  if (fields.empty()) return;
  auto* list = new CRwtListBox;
  list->setFont(EditorFont(14));
  for (const std::string& f : fields) list->addItem(FromCp874(f));
  list->sortItems();
  list->setCurrentRow(0);
  list->SetTarget(this);
  const QPoint caret = viewport()->mapToGlobal(PointOf(m_pane.caret) + QPoint(0, m_cyEditLine));
  QRect rect(caret, QSize(120, 200));
  if (const QScreen* screen = this->screen()) {
    const QRect avail = screen->availableGeometry();
    // The point used is the bottom of the caret's line. If the list would run off the screen, its
    // lower edge moves to the top of that line instead, so the line stays readable.
    if (rect.bottom() > avail.bottom()) rect.moveBottom(caret.y() - m_cyEditLine);
    if (rect.right() > avail.right()) rect.moveRight(avail.right());
  }
  auto* popup = new CPopup;
  // The list has no parent yet, so it must be freed here if the popup does not take it.
  if (!popup->Show(QString::fromStdString(tableName), 0, list, this, rect)) delete list;
}

void CMdiRwtEdView::InsertField() {
  CFieldPickDlg dialog(pickerEngine(), this);
  if (dialog.exec() != QDialog::Accepted || dialog.m_strField.empty()) return;
  TypeBytes(dialog.m_strField);
  // Selects the name just typed, counting back from the caret: with 8 bytes and the caret at 28,
  // the anchor becomes 20. This relies on each byte having moved the caret on by one.
  m_pane.anchor = m_pane.caret - static_cast<int>(dialog.m_strField.size());
  viewport()->update();
  UpdateStatus();
}

// ---------------------------------------------------------------------------
// Printing.

bool CMdiRwtEdView::PrintOn(QPagedPaintDevice* device, QPainter& painter, bool selectionOnly) {
  int first = 0, last = Doc().LineCount() - 1;
  // A final line break leaves an empty last line, which would otherwise print as a blank row or
  // even a page of its own.
  if (last > 0 && Doc().LineLength(last) == 0) --last;
  if (selectionOnly && m_pane.HasSelection()) {
    first = Doc().LineFromChar(m_pane.SelStart());
    // Selections print as whole lines. Taking the last selected byte rather than the end keeps out
    // a line on which the selection ends at its very start.
    last = Doc().LineFromChar(std::max(m_pane.SelStart(), m_pane.SelEnd() - 1));
  }
  const int dpi = std::max(1, device->logicalDpiY());
  // Scales the screen height from 96 dots per inch to the device. At 600 dpi, a 14 pixel font
  // becomes 14 * 600 / 96 = 87 pixels.
  QFont font = EditorFont(std::max(4, m_nFontHeight * dpi / 96));
  painter.setFont(font);
  QFontMetrics fm(font, device);
  const int lineHeight = fm.height();
  const int cell = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
  // Half an inch on each side, whatever the resolution.
  const int margin = dpi / 2;
  const int width = device->width() - 2 * margin;
  const int bottom = device->height() - margin;
  const int columns = std::max(1, width / cell);
  const bool landscape = device->width() > device->height();
  const QString file = QString::fromStdString(Doc().GetPathName().empty() ? Doc().GetTitle() : Doc().GetPathName());
  int page = 0;
  int y = bottom;  // a page starts at the first line
  auto header = [&] {
    // The painter already stands on a fresh first page, so a new one is asked for only from the
    // second page on.
    if (page > 0) device->newPage();
    ++page;
    y = margin;
    painter.setPen(Qt::black);
    painter.drawText(QPointF(margin, y + fm.ascent()), QStringLiteral("File: ") + file);
    const QString p = QStringLiteral("Page: %1").arg(page);
    painter.drawText(QPointF(margin + width - fm.horizontalAdvance(p), y + fm.ascent()), p);
    y += lineHeight + lineHeight / 4;
    painter.drawLine(margin, y, margin + width, y);
    y += landscape ? lineHeight : lineHeight / 4;
  };
  for (int line = first; line <= last; ++line) {
    const std::string text(Doc().Line(line));  // whole: a long line goes on in rows
    int column = 0;
    if (y + lineHeight > bottom) header();
    size_t i = 0;
    while (i < text.size()) {
      size_t j = i + 1;
      while (j < text.size() && IsZeroWidthMark(static_cast<unsigned char>(text[j]))) ++j;
      // A row that is full wraps before the next cell is drawn, and the page is checked again, so
      // one long line can run over several pages. Marks travel with their base byte and are not
      // split from it.
      if (column >= columns) {
        column = 0;
        y += lineHeight;
        if (y + lineHeight > bottom) header();
      }
      const unsigned char c = static_cast<unsigned char>(text[i]);
      // These bytes print nothing but still take their column, so the text after them stays
      // aligned.
      if (c != ' ' && c != 0xA0 && c != 0x95)
        painter.drawText(QPointF(margin + column * cell, y + fm.ascent()), EditorCellText(text.substr(i, j - i)));
      if (!IsZeroWidthMark(c)) ++column;
      i = j;
    }
    y += lineHeight;
  }
  // If the loop had no line to print, the output still gets one page with its header.
  if (page == 0) header();
  return true;
}

// Prints the whole text to an A4 file without a dialog. Returns false if painting cannot begin,
// for example because the file cannot be opened for writing.
bool CMdiRwtEdView::PrintToPdf(const QString& path) {
  QPdfWriter writer(path);
  writer.setResolution(150);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setTitle(QString::fromStdString(Doc().GetTitle()));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  const bool ok = PrintOn(&writer, painter, false);
  // Ends the painting before the writer goes away, which completes the file.
  painter.end();
  return ok;
}
