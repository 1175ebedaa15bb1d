// The report preview: an output file shown page by page in a fixed-pitch
// Thai font, cell by cell at column x width so the columns always line up
// with the file's bytes; scrolled, searched, zoomed, split in up to 2 x 2
// linked panes, printed in graphic mode (the print dialog, or a PDF file)
// or as raw text through the printer selection.
#pragma once

#include <QAbstractScrollArea>
#include <QDialog>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/rwtpreview.h"

class QComboBox;
class QLabel;
class QPainter;
class QPagedPaintDevice;
class QPrinter;
class QPrintDialog;
class QRadioButton;
class QSplitter;
class QToolBar;
class QAction;

// Command ids of the preview.
constexpr int kCmdPrintGraphic = 53531;
constexpr int kCmdPrintText = 53532;
constexpr int kCmdSearch = 53533;
constexpr int kCmdZoomIn = 53571;
constexpr int kCmdZoomOut = 53572;

// The screen font width shared by every preview: 10 at start, 6 to 20.
int PreviewFontWidth();
void SetPreviewFontWidth(int width);

// Hook: the line range question ("Select Line to Print"), the form
// framework's line dialog, filled at start-up (InstallFormReportHooks).
// textMode prefixes its caption; false prints nothing. Unset: the offered
// range is taken as it is.
using SelectLineHook = std::function<bool(bool textMode, int* first, int* last)>;
void SetSelectLineHook(SelectLineHook hook);
// Hook: the narrow print question (message 668) until the form framework's
// print-or-test box fills it: 1 OK, 2 Cancel, 3 test one page. Unset: OK
// and Cancel on message 668.
using AskPrintOrTestHook = std::function<int(bool moreThanOnePage)>;
void SetAskPrintOrTestHook(AskPrintOrTestHook hook);

// Unicode text of a screen cell: box codes 0x80..0x8A as box-drawing
// characters, the rest from code page 874.
QString ScreenCellText(const std::string& bytes);
// The font of the preview: the installation's fixed-pitch Thai font (Tlwg Typo).
QFont PreviewFont(int pixelWidth);

class CShowView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit CShowView(std::shared_ptr<CShowDoc> doc, QWidget* parent = nullptr);

  CShowDoc& Doc() { return *doc_; }
  int TopLine() const { return m_nTopLine; }
  int LeftColumn() const { return m_nLeftColumn; }
  void SetTopLine(int line);
  void SetLeftColumn(int column);
  int VisibleLines() const { return m_nVisibleLines; }
  int VisibleColumns() const { return m_nVisibleColumns; }
  int CharWidth() const { return m_cxChar; }
  int LineHeight() const { return m_cyLine; }

  // Draws lines first..last at (x, y); printing: page rules apply and the
  // next print line moves on. Returns the next line.
  int DrawLines(QPainter& painter, int first, int last, int x, int y, bool printing);
  // direction -1 down, else up; false (with the message) on a miss.
  bool SearchText(int direction);
  void FindNext();
  void FindPrevious();
  void SetSearch(const std::string& text, int direction) {
    m_szSearch = text.substr(0, 100);
    m_nSearchDirection = direction;
  }
  const std::string& SearchString() const { return m_szSearch; }
  int SearchDirection() const { return m_nSearchDirection; }
  int FoundLine() const { return m_nFoundLine; }
  void OpenSearchDialog();
  void ZoomIn();
  void ZoomOut();
  void UpdateMetrics();
  // Graphic printing on a printer or PDF device; false when cancelled.
  bool PrintOn(QPagedPaintDevice* device, QPainter& painter, int firstLine, int lastLine);
  bool PrintGraphic();
  // Writes the document as a PDF (graphic printing without the dialog).
  bool PrintToPdf(const QString& path);
  bool PrintTextMode();

 signals:
  void topLineChanged(int line);
  void leftColumnChanged(int column);
  void metricsChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void drawCells(QPainter& painter, const std::string& line, int lineIndex, int x, int y, int cellWidth,
                 const QFont& font, bool printing);
  void updateBars();

  std::shared_ptr<CShowDoc> doc_;
  int m_cxChar = 10, m_cyLine = 17;
  std::string m_szSearch;
  int m_nSearchDirection = -1;
  int m_nFoundLine = 0;
  int m_nTopLine = 0;
  int m_nLeftColumn = 0;
  int m_nVisibleLines = 0, m_nVisibleColumns = 0;
  int m_nWheelLines = 3;
  int m_nNextPrintLine = 0;
  int m_nPageLinesPrint = 0;
  bool m_bTestPage = false;
  bool syncing_ = false;
};

// The search dialog: the word (at most 100 characters), Up or Down, Find Next.
class CSearchDlg : public QDialog {
  Q_OBJECT
 public:
  CSearchDlg(const std::string& text, int direction, QWidget* parent = nullptr);
  std::string Text() const;
  int Direction() const;
  QComboBox* word() const { return word_; }
  QRadioButton* up() const { return up_; }
  QRadioButton* down() const { return down_; }

 private:
  QComboBox* word_;
  QRadioButton* up_;
  QRadioButton* down_;
};

// The preview window: toolbar, 2 x 2 panes (one shown until split), status
// panes "Row:%s" and "Col:%s".
class CShowFrame : public QWidget {
  Q_OBJECT
 public:
  explicit CShowFrame(std::shared_ptr<CShowDoc> doc, QWidget* parent = nullptr);
  ~CShowFrame() override;
  const CShowDoc& Doc() const { return *doc_; }
  // Each print of the preview passes the document's print check first and
  // takes its stamps after (a document printed from its window's preview).
  void GuardDocumentPrint(std::function<bool()> before, std::function<void(bool printed)> after) {
    doc_->beforePrint = std::move(before);
    doc_->afterPrint = std::move(after);
  }
  CShowView* View(int row, int column) const { return views_[row][column]; }
  CShowView* ActiveView() const;
  bool IsSplit() const { return split_; }
  void Split();
  QAction* Action(int command) const;
  QString RowText() const;
  QString ColumnText() const;
  void UpdateCommands();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::shared_ptr<CShowDoc> doc_;
  CShowView* views_[2][2] = {};
  QSplitter* rows_ = nullptr;
  QSplitter* cols_[2] = {};
  QToolBar* toolbar_ = nullptr;
  QLabel* row_ = nullptr;
  QLabel* col_ = nullptr;
  bool split_ = false;
};

// Opens a preview of the file (read whole: the caller may delete it at
// once), named after the report (code page 874; empty for a log). In an MDI
// area it opens inside the area's visible part, title bar and all. Returns
// the frame, null when the file cannot be read.
CShowFrame* ShowReportPreview(const std::string& path, int mayPrint, int lineWidth, int printNow, int printMode,
                              int landscape, QWidget* parent = nullptr, const std::string& name = std::string());
// Where a preview of the report opens in an area's visible part (the
// sub-window's rectangle in the viewport): 800 wide at most, at the active
// window's view or centred, widened to the lines, always inside.
QRect PreviewPlace(const QRect& visible, const QRect& activeView, int lineWidthPixels);
// The PDF a graphic print of the report offers: the report's name (else
// "report") with ".pdf", in the user's documents folder.
QString PreviewPdfPath(const std::string& name);
// The printer as the print dialog gets it: the document named after the
// report.
void PreparePreviewPrinter(QPrinter& printer, const std::string& name);
// A print to file in the dialog offers PreviewPdfPath; the printer chosen
// stays the default one.
void OfferPdfPath(QPrintDialog& dialog, const std::string& name);
// The open preview windows, oldest first.
std::vector<CShowFrame*> ReportPreviews();
// Installs the report writer's preview hook: previews open in the given
// window's MDI area (or as windows of their own without one).
void InstallReportPreview(std::function<QWidget*()> parent);
