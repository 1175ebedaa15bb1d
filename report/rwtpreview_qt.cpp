/*
 * Shows a report's output file in a window that scrolls, splits, searches and zooms, and prints it
 * as graphics, as PDF or as raw printer text. ShowReportPreview loads a CShowDoc and gives it to a
 * CShowFrame, whose four CShowView panes share that document but hold their own position. Keys and
 * toolbar buttons end in the same CShowView methods; a pane's signals let the frame move the
 * neighbouring panes and refresh its buttons and labels. Screen and graphic print both draw
 * through drawCells. The font width is one value for the whole process.
 */
#include "report/rwtpreview_qt.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "base/messages.h"
#include "base/numbertext.h"
#include "data/company.h"
#include "report/rwtprinter.h"
#include "report/rwtprnsetup.h"
#include "report/rwtreport.h"
#include "shell/appcommands.h"
#include "shell/msgbox_qt.h"
#include "shell/uitext_qt.h"

namespace {

// Width of one screen column in pixels, shared by the previews of the process. Zooming moves it in
// steps of 2, from 10 down to 6 or up to 20; a view takes it over only in UpdateMetrics.
int g_fontWidth = 10;
// When set, asks for the line range: true for text mode, false for graphics; a false answer
// cancels the print. Unset, the range the print method starts with stands.
SelectLineHook g_selectLine;
AskPrintOrTestHook g_askPrintOrTest;

QString tr2(const char* thai, const char* english) {
  return QString::fromUtf8(SessionLanguage() == 'E' ? english : thai);
}

// Indexed by the byte minus kFirstBoxCode, so the order of the entries is the order of the box
// codes.
constexpr char16_t kBoxChars[11] = {0x250C, 0x2510, 0x2514, 0x2518, 0x2502, 0x2500,
                                    0x251C, 0x2524, 0x2534, 0x252C, 0x253C};

QString grouped(int value) {
  char buf[64];
  FormatGroupedNumber(buf, value, 7, 0);
  return QString::fromLatin1(buf);
}

// A line that puts ink on the page: anything but blanks, control bytes and
// the form feed of a page break.
bool HasInk(const std::string& line) {
  for (unsigned char c : line)
    if (c > ' ') return true;
  return false;
}

// The printer default the main window's orientation commands set: the
// preview sends the one of its report first (45544 or 45545).
QPageLayout::Orientation DefaultLayoutOf(const CShowDoc& d) {
  SetDefaultPrinterOrientation(d.m_bLandscape ? PrinterOrientation::kLandscape : PrinterOrientation::kPortrait);
  return DefaultPrinterOrientation() == PrinterOrientation::kLandscape ? QPageLayout::Landscape
                                                                        : QPageLayout::Portrait;
}

// 1 prints, 2 cancels, 3 prints a test page. The built-in box answers 1 or 2; only the hook can
// return 3, and only it learns whether there is more than one page.
int askPrintOrTest(bool moreThanOnePage) {
  if (g_askPrintOrTest) return g_askPrintOrTest(moreThanOnePage);
  int answer = ShowMessageBox(MessageFileKind::Application, kIconQuestion, 0, kButtonOk, kButtonCancel, -1, 668);
  return answer == kButtonOk ? 1 : 2;
}

}  // namespace

int PreviewFontWidth() { return g_fontWidth; }
void SetPreviewFontWidth(int width) { g_fontWidth = width; }
void SetSelectLineHook(SelectLineHook hook) { g_selectLine = std::move(hook); }
void SetAskPrintOrTestHook(AskPrintOrTestHook hook) { g_askPrintOrTest = std::move(hook); }

QString ScreenCellText(const std::string& bytes) {
  if (bytes.size() == 1 && IsBoxCode(static_cast<unsigned char>(bytes[0])))
    return QString(QChar(kBoxChars[static_cast<unsigned char>(bytes[0]) - kFirstBoxCode]));
  return FromCp874(bytes);
}

QFont PreviewFont(int pixelWidth) {
  // A fixed-pitch Thai font of the installation whose marks sit on their base.
  QFont font(QStringLiteral("Tlwg Typo"));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  // The pixel height is 1.7 times the column width, at least 6: width 10 gives 17, width 6 gives
  // 10.
  font.setPixelSize(std::max(6, pixelWidth * 17 / 10));
  return font;
}

// ---------------------------------------------------------------------------

CShowView::CShowView(std::shared_ptr<CShowDoc> doc, QWidget* parent) : QAbstractScrollArea(parent), doc_(std::move(doc)) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(true);
  QPalette p = viewport()->palette();
  p.setColor(QPalette::Base, Qt::white);
  viewport()->setPalette(p);
  m_nWheelLines = QApplication::wheelScrollLines();
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  UpdateMetrics();
}

// Takes over the shared font width; the frame calls it on its four views after a zoom in one of
// them. It does not emit metricsChanged itself, so this starts no further round.
void CShowView::UpdateMetrics() {
  QFontMetrics fm(PreviewFont(g_fontWidth));
  m_cxChar = g_fontWidth;
  m_cyLine = fm.height() + fm.leading();
  updateBars();
  viewport()->update();
}

void CShowView::updateBars() {
  QSize client = viewport()->size();
  // One less than fits, as DrawLines includes its last line: a height of 410 with lines of 20
  // gives 19, and paintEvent draws 20 lines from the top one.
  m_nVisibleLines = std::max(0, client.height() / std::max(1, m_cyLine) - 1);
  m_nVisibleColumns = std::max(0, client.width() / std::max(1, m_cxChar) - 1);
  int count = static_cast<int>(doc_->m_lines.size());
  // Setting a range or value makes Qt call scrollContentsBy. Without syncing_ it would read
  // half-updated bars back into m_nTopLine and m_nLeftColumn.
  syncing_ = true;
  verticalScrollBar()->setRange(0, std::max(0, count - 1));
  verticalScrollBar()->setPageStep(std::max(1, m_nVisibleLines));
  verticalScrollBar()->setValue(m_nTopLine);
  horizontalScrollBar()->setRange(0, std::max(0, doc_->m_nLineWidth - m_nVisibleColumns));
  horizontalScrollBar()->setPageStep(std::max(1, m_nVisibleColumns));
  horizontalScrollBar()->setValue(m_nLeftColumn);
  syncing_ = false;
}

void CShowView::SetTopLine(int line) {
  int count = static_cast<int>(doc_->m_lines.size());
  line = std::clamp(line, 0, std::max(0, count - 1));
  // An unchanged line ends here without a signal. In a split frame two panes pass topLineChanged
  // to each other, and this stops the echo.
  if (line == m_nTopLine) return;
  m_nTopLine = line;
  syncing_ = true;
  verticalScrollBar()->setValue(line);
  syncing_ = false;
  viewport()->update();
  emit topLineChanged(line);
}

void CShowView::SetLeftColumn(int column) {
  // The limit is the last column, which can lie beyond the bar's maximum, so the bar is set to the
  // smaller of the two.
  column = std::clamp(column, 0, std::max(0, doc_->m_nLineWidth - 1));
  if (column == m_nLeftColumn) return;
  m_nLeftColumn = column;
  syncing_ = true;
  horizontalScrollBar()->setValue(std::min(column, horizontalScrollBar()->maximum()));
  syncing_ = false;
  viewport()->update();
  emit leftColumnChanged(column);
}

void CShowView::scrollContentsBy(int, int) {
  if (syncing_) return;
  SetTopLine(verticalScrollBar()->value());
  SetLeftColumn(horizontalScrollBar()->value());
}

void CShowView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateBars();
}

void CShowView::drawCells(QPainter& painter, const std::string& line, int lineIndex, int x, int y, int cellWidth,
                          const QFont& font, bool printing) {
  QFontMetrics fm(font);
  int ascent = fm.ascent();
  int height = fm.height();
  // On screen a page break is a dashed rule across the line width; in print the form feed is
  // dropped and the text after it drawn.
  if (!printing && IsPageBreakLine(line)) {
    QPen pen(palette().color(QPalette::Dark), 1, Qt::DashDotLine);
    painter.setPen(pen);
    painter.drawLine(x, y + height / 2, x + cellWidth * doc_->m_nLineWidth, y + height / 2);
    return;
  }
  std::string text = IsPageBreakLine(line) ? line.substr(1) : line;
  int hitFrom = -1, hitTo = -1;
  if (!printing && lineIndex == m_nFoundLine && !m_szSearch.empty()) {
    size_t at = text.find(m_szSearch);
    if (at != std::string::npos) {
      // Byte offsets become columns here, because marks and "$" codes make the two differ. Only
      // the first hit in the line is marked.
      hitFrom = ScreenColumnOf(text, at);
      hitTo = ScreenColumnOf(text, at + m_szSearch.size());
    }
  }
  if (hitFrom >= 0) painter.fillRect(x + hitFrom * cellWidth, y, (hitTo - hitFrom) * cellWidth, height, QColor(128, 255, 128));
  QFont bold = font, underline = font, wide = font;
  underline.setUnderline(true);
  wide.setStretch(200);
  QColor normal = painter.pen().color().isValid() ? QColor(Qt::black) : QColor(Qt::black);
  bool monochrome = printing && painter.device()->colorCount() < 3 && painter.device()->depth() < 2;
  for (const ScreenCell& cell : ScreenCells(text)) {
    if (cell.bytes == " ") continue;
    const QFont& f = (cell.attributes & kCellWide) ? wide : (cell.attributes & kCellUnderline) ? underline : font;
    painter.setFont(f);
    painter.setPen((cell.attributes & kCellBold) && !monochrome ? QColor(0, 0, 255) : normal);
    // Cells are placed one by one at their column, so the advance widths of the font cannot shift
    // what follows.
    painter.drawText(QPointF(x + cell.column * cellWidth, y + ascent), ScreenCellText(cell.bytes));
  }
  (void)bold;
}

// Draws first to last, both included, and stops at the end of the document; first must not be
// negative. Returns the index after the last line drawn.
int CShowView::DrawLines(QPainter& painter, int first, int last, int x, int y, bool printing) {
  QFont font = PreviewFont(m_cxChar);
  int count = static_cast<int>(doc_->m_lines.size());
  int i = first;
  for (; i <= last && i < count; ++i) {
    drawCells(painter, doc_->m_lines[static_cast<size_t>(i)], i, x, y, m_cxChar, font, printing);
    y += m_cyLine;
  }
  return i;
}

void CShowView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), Qt::white);
  // A margin of two columns that scrolls away with the text: at width 10 and left column 5, x is
  // 20 - 50 = -30.
  int x = 2 * m_cxChar - m_nLeftColumn * m_cxChar;
  DrawLines(painter, m_nTopLine, m_nTopLine + m_nVisibleLines, x, 0, false);
}

// Moves the hit to the top of the view, so the next search in either direction starts beside it;
// several hits in one line count as one stop. When nothing is found, also for an empty search
// text, a box says so and the position and the marked line stay.
bool CShowView::SearchText(int direction) {
  int found = SearchLines(doc_->m_lines, m_szSearch, m_nTopLine, direction);
  if (found < 0) {
    QString text = tr2("\xE0\xB8\x84\xE0\xB9\x89\xE0\xB8\x99\xE0\xB8\xAB\xE0\xB8\xB2 '%1' \xE0\xB9\x84\xE0\xB8\xA1\xE0\xB9\x88\xE0\xB8\x9E\xE0\xB8\x9A",
                       "Search '%1' not found.")
                       .arg(FromCp874(m_szSearch));
    ShowTextBox(ToCp874(text).c_str());
    return false;
  }
  m_nFoundLine = found;
  const std::string& line = doc_->m_lines[static_cast<size_t>(found)];
  int column = ScreenColumnOf(line, line.find(m_szSearch));
  // Scrolls sideways only when the hit starts outside the visible columns. With 79 visible, left
  // column 0 and a 5-byte word at column 100, the new left column is 100 - 79 + 5 = 26, which
  // shows the word to its end.
  if (column < m_nLeftColumn) SetLeftColumn(column);
  else if (column > m_nLeftColumn + m_nVisibleColumns)
    SetLeftColumn(column - m_nVisibleColumns + static_cast<int>(m_szSearch.size()));
  SetTopLine(found);
  viewport()->update();
  return true;
}

void CShowView::FindNext() {
  m_nSearchDirection = -1;
  SearchText(-1);
}

void CShowView::FindPrevious() {
  // -1 searches down, so the direction left by FindNext is turned round here; the one kept is also
  // what the dialog offers next.
  if (m_nSearchDirection == -1) m_nSearchDirection = 1;
  SearchText(m_nSearchDirection);
}

void CShowView::OpenSearchDialog() {
  CSearchDlg dlg(m_szSearch, m_nSearchDirection, this);
  if (dlg.exec() != QDialog::Accepted) return;
  SetSearch(dlg.Text(), dlg.Direction());
  SearchText(m_nSearchDirection);
}

void CShowView::ZoomIn() {
  // CShowFrame::UpdateCommands greys the zoom buttons by the same limits as here and in ZoomOut,
  // so they have to change together.
  if (g_fontWidth < 20) g_fontWidth += 2;
  UpdateMetrics();
  emit metricsChanged();
}

void CShowView::ZoomOut() {
  if (g_fontWidth >= 7) g_fontWidth -= 2;
  UpdateMetrics();
  emit metricsChanged();
}

// Keys handled here return without the base class. Escape and L are left to it, which ignores
// them, so they travel up to CShowFrame::keyPressEvent.
void CShowView::keyPressEvent(QKeyEvent* event) {
  bool ctrl = event->modifiers() & Qt::ControlModifier;
  bool shift = event->modifiers() & Qt::ShiftModifier;
  int last = std::max(0, static_cast<int>(doc_->m_lines.size()) - 1);
  switch (event->key()) {
    case Qt::Key_PageUp: SetTopLine(ctrl ? 0 : std::max(0, m_nTopLine - m_nVisibleLines)); return;
    case Qt::Key_PageDown:
      if (ctrl) SetTopLine(last);
      else if (m_nTopLine + m_nVisibleLines < static_cast<int>(doc_->m_lines.size())) SetTopLine(m_nTopLine + m_nVisibleLines);
      return;
    case Qt::Key_Up: SetTopLine(m_nTopLine - 1); return;
    case Qt::Key_Down: SetTopLine(m_nTopLine + 1); return;
    case Qt::Key_Left: SetLeftColumn(std::max(0, m_nLeftColumn - (ctrl ? 20 : 1))); return;
    case Qt::Key_Right:
      if (ctrl) {
        if (m_nLeftColumn + 20 < doc_->m_nLineWidth) SetLeftColumn(m_nLeftColumn + 20);
      } else if (m_nLeftColumn + 1 < doc_->m_nLineWidth - m_nVisibleColumns + 20) {
        SetLeftColumn(m_nLeftColumn + 1);
      }
      return;
    case Qt::Key_Home:
      if (ctrl) SetTopLine(0);
      else SetLeftColumn(0);
      return;
    case Qt::Key_End:
      if (ctrl) SetTopLine(last);
      else SetLeftColumn(std::max(0, doc_->m_nLineWidth - m_nVisibleColumns));
      return;
    case Qt::Key_F:
      if (ctrl) OpenSearchDialog();
      return;
    case Qt::Key_S: OpenSearchDialog(); return;
    case Qt::Key_N:
    case Qt::Key_F3:
      if (shift) FindPrevious();
      else FindNext();
      return;
    case Qt::Key_Plus:
      if (event->modifiers() & Qt::KeypadModifier) ZoomIn();
      return;
    case Qt::Key_Minus:
      if (event->modifiers() & Qt::KeypadModifier) ZoomOut();
      return;
    case Qt::Key_G:
      if (ctrl && doc_->m_bMayPrint) PrintGraphic();
      return;
    case Qt::Key_T:
      if (ctrl && doc_->m_bMayPrint) PrintTextMode();
      return;
    default: break;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void CShowView::wheelEvent(QWheelEvent* event) {
  // One notch is 120 units, positive when turned away from the user, hence the minus below: 240
  // with 3 wheel lines goes up 6 lines. A negative m_nWheelLines scrolls by the visible lines.
  int notches = event->angleDelta().y() / 120;
  if (notches == 0) return;
  int step = m_nWheelLines < 0 ? m_nVisibleLines : m_nWheelLines;
  SetTopLine(m_nTopLine - notches * step);
  event->accept();
}

// Prints from firstLine up to but not including lastLine, counted from 0, with a painter already
// begun on device. False only when the device refuses a new page that is still needed; a test page
// counts as success.
bool CShowView::PrintOn(QPagedPaintDevice* device, QPainter& painter, int firstLine, int lastLine) {
  const CShowDoc& d = *doc_;
  int lineWidth = std::max(1, d.m_nLineWidth);
  int pageLines = std::max(1, d.m_nPageLines);
  int width = device->width(), height = device->height();
  int dpiX = std::max(1, device->logicalDpiX()), dpiY = std::max(1, device->logicalDpiY());
  // At most ten columns to the inch, narrower when the lines need it: 2400 dots and 81 columns at
  // 300 dpi give min(29, 30) = 29.
  int cell = std::min(width / lineWidth, dpiX / 10);
  int points = device->heightMM() > 210 ? 12 : 10;
  if (pageLines > 60) points = 8;
  else if (pageLines > 50) points = 10;
  QFont font = PreviewFont(cell);
  // The point size follows the page length, but the column width has the last word: 12 points at
  // 300 dpi are 50 pixels, a column of 29 allows 49, so 49 is used.
  font.setPixelSize(std::max(4, std::min(points * dpiY / 72, cell * 17 / 10)));
  painter.setFont(font);
  QFontMetrics fm(font, device);
  int lineHeight = std::min(height / (pageLines + 1), fm.height() + fm.leading());
  int offset = std::max(0, width - cell * lineWidth);
  int count = static_cast<int>(d.m_lines.size());
  int next = std::max(0, firstLine);
  int end = std::min(count, lastLine);
  // Blank lines and page breaks after the last printed text start no page.
  int lastInk = -1;
  for (int i = next; i < end; ++i)
    if (HasInk(d.m_lines[static_cast<size_t>(i)])) lastInk = i;
  bool firstPage = true;
  while (next < end) {
    // The first page is already open when the painter begins, so newPage is asked only from the
    // second on. The ink test comes before it, or trailing blank lines would eject an empty sheet.
    if (!firstPage && (next > lastInk || !device->newPage())) return next > lastInk;
    firstPage = false;
    int y = 0, onPage = 0;
    while (next < end) {
      const std::string& line = d.m_lines[static_cast<size_t>(next)];
      // The break stays unread and opens the next page. At the top of a page it ends nothing, so a
      // leading or doubled break gives no empty page.
      if (IsPageBreakLine(line) && onPage > 0) break;
      if (onPage >= pageLines) break;
      ++next;
      if (IsPageBreakLine(line) && line.size() == 1) continue;
      drawCells(painter, line, next - 1, offset, y, cell, font, true);
      y += lineHeight;
      ++onPage;
    }
    if (m_bTestPage) break;
  }
  return true;
}

bool CShowView::PrintGraphic() {
  CShowDoc& d = *doc_;
  if (!d.m_bMayPrint) return false;
  if (d.m_nPrintMode == 0 && !ConfirmMessage(671)) return false;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(DefaultLayoutOf(d));
  PreparePreviewPrinter(printer, d.m_name);
  int first = 0, last = 100000;
  bool skipDialog = d.m_nPrintMode == 3 || (d.m_nPrintMode == -1 && SelectedPrintMode() == 2);
  if (!skipDialog) {
    QPrintDialog dialog(&printer, this);
    OfferPdfPath(dialog, d.m_name);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted) return false;
    if (printer.printRange() == QPrinter::Selection) {
      int a = m_nTopLine + 1, b = 100000;
      if (g_selectLine && !g_selectLine(false, &a, &b)) return false;
      first = a - 1;
      last = b;
    }
  }
  // Too narrow for portrait: ask, then turn the page.
  m_bTestPage = false;
  // Asks when a column would be narrower than 1/21 inch: 9600 dots for 181 columns at 1200 dpi
  // give 53, below 57. Answers 1 and 3 both turn the page to landscape.
  int cell = printer.width() / std::max(1, d.m_nLineWidth);
  if (cell < printer.logicalDpiX() / 21 && printer.pageLayout().orientation() == QPageLayout::Portrait) {
    int choice = askPrintOrTest(d.m_nFormFeeds > 1);
    if (choice == 2) return false;
    if (choice == 3) m_bTestPage = true;
    printer.setPageOrientation(QPageLayout::Landscape);
  }
  // The questions come first, so a refusal leaves nothing begun; once beforePrint has agreed, both
  // ways out report to afterPrint.
  if (d.beforePrint && !d.beforePrint()) return false;
  QPainter painter;
  if (!painter.begin(&printer)) {
    if (d.afterPrint) d.afterPrint(false);
    return false;
  }
  bool ok = PrintOn(&printer, painter, first, last);
  painter.end();
  if (d.afterPrint) d.afterPrint(ok);
  if (d.m_bPrintNow) {
    if (QWidget* frame = window()) QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
  }
  return ok;
}

// Asks nothing and does not call beforePrint or afterPrint; the whole document goes out in the
// report's orientation.
bool CShowView::PrintToPdf(const QString& path) {
  QPdfWriter writer(path);
  writer.setResolution(300);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageOrientation(DefaultLayoutOf(*doc_));
  writer.setTitle(doc_->m_name.empty() ? QStringLiteral("Corvane") : FromCp874(doc_->m_name));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  bool ok = PrintOn(&writer, painter, 0, static_cast<int>(doc_->m_lines.size()));
  painter.end();
  return ok;
}

// Sends the lines as raw bytes through the printer job functions instead of a painter;
// TextModePrintLines takes the range counted from 1 with last included.
bool CShowView::PrintTextMode() {
  CShowDoc& d = *doc_;
  if (!d.m_bMayPrint) return false;
  if ((d.m_nPrintMode == 1 || d.m_nPrintMode == 2) && !ConfirmMessage(670)) return false;
  int first = m_nTopLine, last = 99999;
  if (g_selectLine && !g_selectLine(true, &first, &last)) return false;
  if (d.beforePrint && !d.beforePrint()) return false;
  bool ok = StartPrinterJob("Print Draft Mode");
  if (ok) {
    ResetPrinterLines();
    std::string bytes = TextModePrintLines(d.m_lines, first, last);
    WritePrinterJob(bytes.data(), bytes.size());
    ok = FinishPrinterJob();
  }
  // Runs whether or not the job started, and a failed start still reports false to afterPrint.
  CloseSpoolerConnection();
  if (d.afterPrint) d.afterPrint(ok);
  return ok;
}

// ---------------------------------------------------------------------------

CSearchDlg::CSearchDlg(const std::string& text, int direction, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr2("\xE0\xB8\x84\xE0\xB9\x89\xE0\xB8\x99\xE0\xB8\xAB\xE0\xB8\xB2", "Search"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(tr2("\xE0\xB8\x84\xE0\xB8\xB3:", "Word:"), this));
  word_ = new QComboBox(this);
  word_->setEditable(true);
  word_->setEditText(FromCp874(text));
  word_->lineEdit()->setMaxLength(100);
  word_->lineEdit()->selectAll();
  row->addWidget(word_, 1);
  layout->addLayout(row);
  auto* box = new QGroupBox(tr2("\xE0\xB8\x97\xE0\xB8\xB4\xE0\xB8\xA8\xE0\xB8\x97\xE0\xB8\xB2\xE0\xB8\x87", "Direction"), this);
  auto* dirs = new QHBoxLayout(box);
  up_ = new QRadioButton(tr2("\xE0\xB8\x82\xE0\xB8\xB6\xE0\xB9\x89\xE0\xB8\x99", "Up"), box);
  down_ = new QRadioButton(tr2("\xE0\xB8\xA5\xE0\xB8\x87", "Down"), box);
  dirs->addWidget(up_);
  dirs->addWidget(down_);
  (direction == -1 ? down_ : up_)->setChecked(true);
  layout->addWidget(box);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* find = buttons->addButton(tr2("\xE0\xB8\x84\xE0\xB9\x89\xE0\xB8\x99\xE0\xB8\xAB\xE0\xB8\xB2\xE0\xB8\x95\xE0\xB9\x88\xE0\xB8\xAD", "Find Next"), QDialogButtonBox::AcceptRole);
  find->setDefault(true);
  buttons->addButton(tr2("\xE0\xB8\xA2\xE0\xB8\x81\xE0\xB9\x80\xE0\xB8\xA5\xE0\xB8\xB4\xE0\xB8\x81", "Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  word_->setFocus();
}

// Code page 874 like the lines, since SearchLines compares bytes; cut at 100 bytes.
std::string CSearchDlg::Text() const { return ToCp874(word_->currentText()).substr(0, 100); }
int CSearchDlg::Direction() const { return down_->isChecked() ? -1 : 1; }

// ---------------------------------------------------------------------------

namespace {
std::vector<CShowFrame*>& previewFrames() {
  static std::vector<CShowFrame*> frames;
  return frames;
}
}  // namespace

// A copy, so frames that close while a caller walks it do not change it; a pointer in it lasts
// only as long as its frame.
std::vector<CShowFrame*> ReportPreviews() { return previewFrames(); }

CShowFrame::~CShowFrame() {
  auto& frames = previewFrames();
  frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
}

CShowFrame::CShowFrame(std::shared_ptr<CShowDoc> doc, QWidget* parent) : QWidget(parent), doc_(std::move(doc)) {
  previewFrames().push_back(this);
  setAttribute(Qt::WA_DeleteOnClose);
  QString title = tr2("\xE0\xB8\x94\xE0\xB8\xB9\xE0\xB8\xA3\xE0\xB8\xB2\xE0\xB8\xA2\xE0\xB8\x87\xE0\xB8\xB2\xE0\xB8\x99", "Report Preview");
  if (!doc_->m_name.empty()) title += QStringLiteral(" - ") + FromCp874(doc_->m_name);
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  toolbar_ = new QToolBar(this);
  struct Button {
    int id;
    const char* text;
    const char* tipThai;
    const char* tipEnglish;
  } buttons[] = {
      {kCmdPrintGraphic, "G", "\xE0\xB8\x9E\xE0\xB8\xB4\xE0\xB8\xA1\xE0\xB8\x9E\xE0\xB9\x8C\xE0\xB9\x81\xE0\xB8\x9A\xE0\xB8\x9A\xE0\xB8\x81\xE0\xB8\xA3\xE0\xB8\xB2\xE0\xB8\x9F\xE0\xB8\xB4\xE0\xB8\x81  <Ctrl+G>", "Print Style Graphic Mode  <Ctrl+G>"},
      {kCmdPrintText, "T", "\xE0\xB8\x9E\xE0\xB8\xB4\xE0\xB8\xA1\xE0\xB8\x9E\xE0\xB9\x8C\xE0\xB9\x81\xE0\xB8\x9A\xE0\xB8\x9A\xE0\xB8\x95\xE0\xB8\xB1\xE0\xB8\xA7\xE0\xB8\xAD\xE0\xB8\xB1\xE0\xB8\x81\xE0\xB8\xA9\xE0\xB8\xA3  <Ctrl+T>", "Print Style Text Mode  <Ctrl+T>"},
      {0, nullptr, nullptr, nullptr},
      {kCmdSearch, "S", "\xE0\xB8\x84\xE0\xB9\x89\xE0\xB8\x99\xE0\xB8\xAB\xE0\xB8\xB2  <Ctrl+F>", "Search  <Ctrl+F>"},
      {0, nullptr, nullptr, nullptr},
      {kCmdZoomIn, "+", "\xE0\xB8\x82\xE0\xB8\xA2\xE0\xB8\xB2\xE0\xB8\xA2  <+>", "Zoom In  <+>"},
      {kCmdZoomOut, "-", "\xE0\xB8\xA2\xE0\xB9\x88\xE0\xB8\xAD <->", "Zoom Out <->"},
  };
  for (const Button& b : buttons) {
    if (b.id == 0) {
      toolbar_->addSeparator();
      continue;
    }
    QAction* a = toolbar_->addAction(QString::fromLatin1(b.text));
    a->setData(b.id);
    a->setToolTip(tr2(b.tipThai, b.tipEnglish));
    connect(a, &QAction::triggered, this, [this, id = b.id] {
      CShowView* v = ActiveView();
      if (id == kCmdPrintGraphic) v->PrintGraphic();
      if (id == kCmdPrintText) v->PrintTextMode();
      if (id == kCmdSearch) v->OpenSearchDialog();
      if (id == kCmdZoomIn) v->ZoomIn();
      if (id == kCmdZoomOut) v->ZoomOut();
      UpdateCommands();
    });
  }
  layout->addWidget(toolbar_);
  // All four panes exist from the start and share doc_; only the top left one is shown until
  // Split.
  rows_ = new QSplitter(Qt::Vertical, this);
  for (int r = 0; r < 2; ++r) {
    cols_[r] = new QSplitter(Qt::Horizontal, rows_);
    for (int c = 0; c < 2; ++c) {
      views_[r][c] = new CShowView(doc_, cols_[r]);
      views_[r][c]->setMinimumSize(10, 10);
      if (r || c) views_[r][c]->hide();
    }
    if (r) cols_[r]->hide();
  }
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      CShowView* v = views_[r][c];
      // The neighbour in the same row follows up and down, the one in the same column follows
      // sideways, so the panes stay aligned like the quarters of one sheet. Before Split the
      // hidden ones are left alone.
      connect(v, &CShowView::topLineChanged, this, [this, r, c](int line) {
        if (split_) views_[r][1 - c]->SetTopLine(line);
        UpdateCommands();
      });
      connect(v, &CShowView::leftColumnChanged, this, [this, r, c](int column) {
        if (split_) views_[1 - r][c]->SetLeftColumn(column);
        UpdateCommands();
      });
      connect(v, &CShowView::metricsChanged, this, [this] {
        for (auto& row : views_)
          for (CShowView* each : row) each->UpdateMetrics();
        UpdateCommands();
      });
    }
  layout->addWidget(rows_, 1);
  auto* status = new QStatusBar(this);
  row_ = new QLabel(this);
  col_ = new QLabel(this);
  status->addPermanentWidget(row_);
  status->addPermanentWidget(col_);
  layout->addWidget(status);
  views_[0][0]->setFocus();
  UpdateCommands();
}

CShowView* CShowFrame::ActiveView() const {
  for (auto& row : views_)
    for (CShowView* v : row)
      if (v->isVisible() && v->hasFocus()) return v;
  return views_[0][0];
}

// A second call returns at once. The pane with the focus gives its position and its search to the
// others.
void CShowFrame::Split() {
  if (split_) return;
  split_ = true;
  CShowView* from = ActiveView();
  cols_[1]->show();
  for (auto& row : views_)
    for (CShowView* v : row) {
      v->show();
      v->SetTopLine(from->TopLine());
      v->SetLeftColumn(from->LeftColumn());
      v->SetSearch(from->SearchString(), from->SearchDirection());
    }
  views_[1][1]->setFocus();
}

// Null when no button has the command. UpdateCommands uses the result unchecked, so the four
// commands it names must stay in the button table.
QAction* CShowFrame::Action(int command) const {
  for (QAction* a : toolbar_->actions())
    if (a->data().toInt() == command) return a;
  return nullptr;
}

QString CShowFrame::RowText() const { return QStringLiteral("Row:%1").arg(grouped(ActiveView()->TopLine() + 1)); }
QString CShowFrame::ColumnText() const { return QStringLiteral("Col:%1").arg(grouped(ActiveView()->LeftColumn() + 1)); }

void CShowFrame::UpdateCommands() {
  Action(kCmdPrintGraphic)->setEnabled(doc_->m_bMayPrint);
  Action(kCmdPrintText)->setEnabled(doc_->m_bMayPrint);
  Action(kCmdZoomIn)->setEnabled(PreviewFontWidth() < 20);
  Action(kCmdZoomOut)->setEnabled(PreviewFontWidth() >= 7);
  row_->setText(RowText());
  col_->setText(ColumnText());
}

void CShowFrame::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
    else close();
    return;
  }
  if (event->key() == Qt::Key_L) {
    Split();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Position and size for a new preview, in the coordinates of visible. An empty activeView, or one
// at most 50 high, gives a centred start: in an area of 1000 by 700 the 800 by 600 window starts
// at 100, 50.
QRect PreviewPlace(const QRect& visible, const QRect& activeView, int lineWidthPixels) {
  const int width = std::min(visible.width(), 800);
  const int height = std::min(visible.height(), 600);
  QRect place(0, 0, width, height);
  if (activeView.height() > 50)
    place.moveTopLeft(activeView.topLeft());
  else
    place.moveTopLeft(QPoint(visible.left() + (visible.width() - width) / 2,
                             visible.top() + std::max(0, (visible.height() - 600) / 2)));
  // As wide as the report's lines, never wider than the area.
  if (lineWidthPixels > 0) place.setWidth(std::min(lineWidthPixels, visible.width()));
  // Inside the visible part: the title bar, the buttons and the status bar
  // are on the screen wherever the active window stood.
  place.moveLeft(std::clamp(place.left(), visible.left(), visible.right() - place.width() + 1));
  // QRect::bottom() is top + height - 1, hence the + 1. The height was cut to that of visible
  // above, so the lower bound of clamp cannot exceed its upper one.
  place.moveTop(std::clamp(place.top(), visible.top(), visible.bottom() - place.height() + 1));
  return place;
}

// The folder is Documents, or the home directory if there is none. A name that is empty, "." or
// ".." after trimming becomes "report"; "a/b" becomes "a_b.pdf".
QString PreviewPdfPath(const std::string& name) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  QString base = name.empty() ? QStringLiteral("report") : FromCp874(name).trimmed();
  // A name is a file name here, never a path.
  base.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
  if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) base = QStringLiteral("report");
  return QDir(folder).filePath(base + QStringLiteral(".pdf"));
}

void PreparePreviewPrinter(QPrinter& printer, const std::string& name) {
  // completeBaseName drops only the final .pdf: "Sales 1.2" stays whole, where baseName would
  // leave "Sales 1".
  printer.setDocName(QFileInfo(PreviewPdfPath(name)).completeBaseName());
}

void OfferPdfPath(QPrintDialog& dialog, const std::string& name) {
  // The dialog fills its file field when it shows; the report's PDF is put
  // there afterwards, unless the user has typed one. The printer chosen
  // stays the default one.
  const QString pdf = PreviewPdfPath(name);
  // The timer fires in the dialog's own event loop, so this is called before exec. The dialog is
  // also the timer's context, which drops the call if it is gone by then.
  QTimer::singleShot(0, &dialog, [&dialog, pdf] {
    if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename")); file != nullptr && !file->isModified())
      file->setText(pdf);
  });
}

CShowFrame* ShowReportPreview(const std::string& path, int mayPrint, int lineWidth, int printNow, int printMode,
                              int landscape, QWidget* parent, const std::string& name) {
  auto doc = std::make_shared<CShowDoc>();
  if (!doc->Open(path)) {
    ShowMessage(kMsgError, 313, path.c_str());
    return nullptr;
  }
  doc->m_bMayPrint = mayPrint;
  // A given width replaces the measured one under the same rule of one column extra: 80 becomes
  // 81.
  if (lineWidth > 0) doc->m_nLineWidth = lineWidth + 1;
  doc->m_bPrintNow = printNow;
  doc->m_nPrintMode = printMode;
  doc->m_bLandscape = landscape;
  doc->m_name = name;
  // Comes after the settings, because the constructor reads the name, the print permission and the
  // line width.
  auto* frame = new CShowFrame(doc);
  QMdiArea* area = nullptr;
  // Looks upward from parent first, then among its children, so a window inside the area and the
  // one around it will both do.
  for (QWidget* w = parent; w && !area; w = w->parentWidget()) area = qobject_cast<QMdiArea*>(w);
  if (!area && parent) area = parent->findChild<QMdiArea*>();
  if (area) {
    QWidget* viewport = area->viewport();
    QRect activeView;
    // Read before addSubWindow and show, which can make the new window the active one.
    if (QMdiSubWindow* active = area->activeSubWindow(); active != nullptr && active->widget() != nullptr &&
                                                         active->isVisible() && !active->isMinimized())
      activeView = QRect(active->widget()->mapTo(viewport, QPoint(0, 0)), active->widget()->size());
    const QRect place =
        PreviewPlace(viewport->rect(), activeView, frame->View(0, 0)->CharWidth() * doc->m_nLineWidth + 50);
    QMdiSubWindow* sub = area->addSubWindow(frame);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setGeometry(place);
    sub->show();
    // Shown beside a maximised window it is maximised too, inside the area.
    if (!sub->isMaximized()) sub->setGeometry(place);
  } else {
    frame->resize(800, 600);
    frame->show();
  }
  // Queued, so the frame is returned first and InstallReportPreview has called GuardDocumentPrint
  // before printing begins.
  if (printNow) QMetaObject::invokeMethod(frame, [frame] { frame->View(0, 0)->PrintGraphic(); }, Qt::QueuedConnection);
  return frame;
}

void InstallReportPreview(std::function<QWidget*()> parent) {
  // parent is asked anew at each request, so the window need not exist yet when the hook is
  // installed.
  SetReportPreviewHook([parent](const RwtPreviewRequest& r) {
    CShowFrame* frame = ShowReportPreview(r.path, r.mayPrint, r.lineWidth, r.printNow, r.printMode, r.landscape,
                                          parent ? parent() : nullptr, r.name);
    if (frame != nullptr) frame->GuardDocumentPrint(r.beforePrint, r.afterPrint);
  });
}
