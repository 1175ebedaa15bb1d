// The report-template editor's window: a text surface of our own, drawn
// cell by cell at column x width in the fixed-pitch Thai font (the rules of
// the text live in rwteddoc.h), its frame with toolbar, search box,
// font-size box, status panes and a splitter of two panes on one text, and
// the doors the form framework opens editors through.
#pragma once

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCursor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "report/rwteddoc.h"

class QAction;
class QLabel;
class QMenu;
class QPagedPaintDevice;
class QPainter;
class QSplitter;
class QTimer;
class QToolBar;
class CMdiRwtEdFrame;
class QDialog;

// Commands of the editor.
constexpr int kCmdEdSave = 57603;
constexpr int kCmdEdSaveF9 = 53507;
constexpr int kCmdEdReturn = 53514;
constexpr int kCmdEdPrint = 57607;
constexpr int kCmdEdPrintDirect = 57608;
constexpr int kCmdEdPrintScript = 53573;
constexpr int kCmdEdPreview = 57609;
constexpr int kCmdEdClear = 57632;
constexpr int kCmdEdCopy = 57634;
constexpr int kCmdEdCut = 57635;
constexpr int kCmdEdFind = 57636;
constexpr int kCmdEdPaste = 57637;
constexpr int kCmdEdReplace = 57641;
constexpr int kCmdEdUndo = 57643;
constexpr int kCmdEdRedo = 57644;
constexpr int kCmdEdInsertField = 53561;
constexpr int kEdSearchBoxId = 110;
constexpr int kEdFontSizeBoxId = 111;
constexpr int kEdInfoPaneId = 53560;

// The pointer over the left margin, where a click selects lines.
QCursor LineSelectCursor();
// The editor's font: the installation's fixed-pitch Thai font, height in pixels.
QFont EditorFont(int pixelHeight);
// Unicode text of a shown byte run (a base byte and its marks): box bytes as
// box-drawing characters, the no-break blank as a visible dot.
QString EditorCellText(const std::string& bytes);

class CMdiRwtEdView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  CMdiRwtEdView(std::shared_ptr<CMdiRwtEdDoc> doc, CMdiRwtEdFrame* frame, QWidget* parent = nullptr);
  ~CMdiRwtEdView() override;

  CMdiRwtEdDoc& Doc() const { return *m_pDoc; }
  RwtPane& Pane() { return m_pane; }
  const RwtPane& Pane() const { return m_pane; }
  void SetPane(const RwtPane& pane);
  bool Overtype() const { return m_bOvertype; }
  int LineHeight() const { return m_cyEditLine; }
  int CharWidth() const { return m_cxEditChar; }
  int FontHeight() const { return m_nFontHeight; }
  void SetEditFont(int pixelHeight);
  // Runs a command of the editor; false when it is not enabled.
  bool RunCommand(int command);
  bool CommandEnabled(int command) const;
  // "Line %d, Col %d, Char %d, Len %d Undo %d, Redo %d".
  QString StatusText() const;
  void UpdateStatus();
  void EnsureCaretVisible();
  void SetFirstLine(int line);
  // The text changed elsewhere (the other pane): keep place and selection.
  void TextChanged(int pos, int removed, int inserted);
  // Searches (F3 and its variants); flags of CMdiRwtEdDoc.
  bool FindNextWord(int flags);
  // FindText with the status-pane message of a wrap.
  bool FindText(const std::string& word, int start, int flags);
  void OpenFindDialog(bool replace);
  QDialog* FindDialog() const { return m_pFindDialog; }
  // Typed characters, as from the keyboard (the pickers type through it).
  void TypeBytes(const std::string& bytes);
  // Field list at the caret for a table.
  void ShowFieldList(const std::string& tableName);
  void InsertField();
  // Prints the lines (the selection's when selectionOnly) on a device.
  bool PrintOn(QPagedPaintDevice* device, QPainter& painter, bool selectionOnly);
  bool PrintToPdf(const QString& path);
  // Line and column under a point of the viewport.
  int PosAt(const QPoint& point) const;
  QPoint PointOf(int pos) const;
  QMenu* ContextMenu();

  // The table name before "->" just typed at the caret; "" when none.
  std::string ArrowTableName() const;

 signals:
  void statusChanged(const QString& text);
  void messageChanged(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  void afterEdit(bool ok);
  void handleKey(QKeyEvent* event);
  void updateLines(int fromPos, int toPos);
  void refreshAround(const RwtPane& before);
  void updateBars();
  void autoScroll();
  void typeChar(unsigned char c);
  void typeText(const QString& text);
  void copy();
  void paste();

  std::shared_ptr<CMdiRwtEdDoc> m_pDoc;
  CMdiRwtEdFrame* m_pFrame;
  RwtPane m_pane;
  int m_nDragState = 0;
  int m_bDraggingText = 0;
  int m_bSelectingLines = 0;
  int m_bOvertype = 0;
  int m_nLeftMargin = 20;
  int m_nLineAnchor = 0;
  QTimer* m_pTimer = nullptr;
  int m_nScrollLines = 0, m_nScrollColumns = 0;
  QPoint m_lastMouse;
  QPoint m_pressPoint;
  bool m_bPressedInSelection = false;
  bool m_bMouseDown = false;
  int m_nLineCount = 1;
  QPointer<QDialog> m_pFindDialog;
  int m_cyEditLine = 16, m_cxEditChar = 8, m_nFontHeight = 14;
  QMenu* m_pMenu = nullptr;
  bool m_bUpdatingBars = false;
};

// A combo box whose focus the frame follows (the search box).
class CRwtComboBox : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
 signals:
  void focusGained();
  void focusLost();
  void keyF3(bool up);
  void keyFind(bool replace);

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
};

class CMdiRwtEdFrame : public QWidget {
  Q_OBJECT
 public:
  explicit CMdiRwtEdFrame(std::shared_ptr<CMdiRwtEdDoc> doc, QWidget* parent = nullptr);
  ~CMdiRwtEdFrame() override;

  CMdiRwtEdDoc& Doc() { return *m_pDoc; }
  std::shared_ptr<CMdiRwtEdDoc> DocPtr() { return m_pDoc; }
  CMdiRwtEdView* View(int row) const { return m_views[row]; }
  CMdiRwtEdView* ActiveView() const;
  bool IsSplit() const;
  void SetSplit(bool split);
  CRwtComboBox* SearchBox() const { return m_pSearchBox; }
  QComboBox* FontSizeBox() const { return m_pFontSizeBox; }
  QToolBar* ToolBar() const { return m_pToolBar; }
  QSplitter* Splitter() const { return m_pSplitter; }
  QAction* Action(int command) const;
  QString MessageText() const;
  QString InfoText() const;
  QLabel* Pane(int id) const;
  void SetMessage(const QString& text);
  void UpdateCommands();
  void SetTableMode(bool on);
  bool TableMode() const { return m_bTableMode; }
  bool SearchBoxHasFocus() const { return m_bSearchBoxFocus; }
  void NoteSearchBoxLeft() { m_bSearchBoxFocus = false; }
  void FillSearchBox();
  // Closes the window (the caller saved already); the MDI window with it.
  void CloseFrame();
  void SetReturnCommand(QWidget* window, int command);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void searchBoxLeft();
  void splitterMoved();

  std::shared_ptr<CMdiRwtEdDoc> m_pDoc;
  QToolBar* m_pToolBar = nullptr;
  CRwtComboBox* m_pSearchBox = nullptr;
  QComboBox* m_pFontSizeBox = nullptr;
  QSplitter* m_pSplitter = nullptr;
  CMdiRwtEdView* m_views[2] = {};
  QLabel* m_pMessage = nullptr;
  QLabel* m_pInfo = nullptr;
  QLabel* m_pOvr = nullptr;
  QLabel* m_pCaps = nullptr;
  QLabel* m_pNum = nullptr;
  QLabel* m_pScroll = nullptr;
  bool m_bTableMode = false;
  bool m_bSearchBoxFocus = false;
  bool m_bClosing = false;
  bool m_bWasSplit = false;
};

// Opens the template at path in an editor (activating the one already open
// on it, the path compared without regard to case); the return window gets
// the command when the user returns. 1 when an editor shows it, 0 when the
// file cannot be read.
int OpenTemplateEditor(QWidget* owner, const std::string& path, QWidget* returnWindow = nullptr, int command = 0);
// Closes every editor whose path holds text, saving changed ones first; 0
// when one could not be saved (it stays open), else 1.
int CloseTemplateEditors(const std::string& text);
// The open editors.
std::vector<CMdiRwtEdFrame*> TemplateEditors();
// Installs the editor after the preview: editors open in the MDI area of
// the window parent() gives (or as windows of their own without one).
void RegisterTemplateEditor(std::function<QWidget*()> parent = {});
