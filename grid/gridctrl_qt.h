// The grid control as a window: it paints the grid model with QPainter
// (Qt's backing store gives the off-screen buffer), keeps two scroll bars
// in step with the model's, routes the mouse, the wheel, keys and typed
// characters, shows title tips and opens the in-place editors.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "grid/gridbound.h"

class QLabel;
class CImageList;
class QScrollBar;
class CDataForm;

// LOGFONT and colours at the widget's edge.
LOGFONT LogFontFromQFont(const QFont& font);
QFont QFontFromLogFont(const LOGFONT* font, const QFont& base);
QColor QColorFromRef(COLORREF c);

class CGridCtrl : public QWidget, public CBoundGrid {
  Q_OBJECT

 public:
  explicit CGridCtrl(QWidget* parent = nullptr) : CGridCtrl(0, 0, 0, 0, parent) {}
  CGridCtrl(int rows, int cols, int fixedRows, int fixedCols, QWidget* parent = nullptr);
  ~CGridCtrl() override;

  // Places the grid on its parent with its control id; sizes every row and
  // column to the default cell and measures the average character.
  bool Create(const QRect& rect, QWidget* parent, int id);
  int ControlId() const { return control_id_; }
  QSize AverageCharSize() const { return average_char_; }
  QScrollBar* HorizontalBar() const { return hbar_; }
  QScrollBar* VerticalBar() const { return vbar_; }
  QLabel* TitleTip() const { return title_tip_; }
  QTimer* AutoScrollTimer() { return &auto_scroll_; }
  // The open editor of the focus cell, if any.
  QWidget* EditorWindow() const;
  // One tick of the auto-scroll timer.
  void AutoScrollTick();

  // What the model asks of the window.
  GridEditor* CreateEditor(const EditorRequest& request) override;
  CellDC* MeasureDC() override;
  void Refresh() override;
  void InvalidateArea(const GridRect& r) override;
  bool RedrawCell(int row, int col) override;
  int SendMessageToParent(int row, int col, int code) override;
  void OnScrollBarsChanged() override;

  // The data form that owns a bound grid, or null.
  CDataForm* Form() const;
  // The grid's place among its form's grids (the form's active-grid number).
  void SetGridIndex(int index) { grid_index_ = index; }
  int GridIndex() const { return grid_index_; }

 signals:
  // A command to the dialog that owns a lookup list (1 OK, 2 Cancel, the
  // list's Add, Edit, Reorder and Select All commands).
  void ParentCommand(int command);
  // A notification to the owner: -100, -101, -105, -106 and the clicks
  // (-2 click, -3 double click, -5 right click).
  void Notify(int row, int col, int code);
  // The -106 record of an editor's end: its text and last key.
  void EndLabelEdit(int row, int col, const QByteArray& text, int lastKey);

 protected:
  // The form's side of a bound grid.
  void MeasureCharSize(int* width, int* height) override;
  void AttachRowMarks() override;
  bool FormHasNoRecord() const override;
  void TakeFocus() override;
  void SetInTabOrder(bool on) override;
  void ShowComboNotFound() override;
  void ClientToScreen(int* x, int* y) const override;
  std::string FormLowKey() const override;
  int FormChecksEnabled() const override;
  void SetFormChecksEnabled(int on) override;
  int FormLastKey() const override;
  void SetFormLastKey(int key) override;
  int FormCommandOrigin() const override;
  void ClearFormClickFlags() override;
  int CheckFormRight(int op) override;
  void FormRowChanged(int op) override;
  void SetFormMode(int mode) override;
  int FormCallbackChangedTable() const override;
  void SetFormCallbackChangedTable(int on) override;
  void SetFormActiveGrid() override;
  void FormBackToBrowse() override;
  void FormEscaped() override;
  bool FormConfirmLinesEnd() override;
  bool FormRecordDropped() const override;
  // The lines of a document in entry have the focus and no row is open.
  bool FormHasLinesOpen() const;
  void SaveFormFromLines();
  void FormRestoreFields() override;
  void ContextMenuAtFocus() override;
  // A command sent to the owning form (53505 Edit, 53542 save and return
  // to the grid); it has run when this returns.
  virtual void SendFormCommand(int command);
  bool FormHasActiveGrid() const override;
  bool IsFormActiveGrid() const override;
  int EnterFromHeader() override;
  void FormRememberRecord() override;
  bool WindowGoingAway() const override;
  void PostFormCommand(int command) override;
  void SendParentCommand(int command) override;
  void PostKey(int key) override;
  void ClearPendingEditText() override;
  void SetPromptText(const std::string& text) override;
  void RecordGridInDesc(FieldDesc* desc) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Mouse steps of a bound grid; true when the event was taken.
  bool BoundPress(const QPoint& p);
  bool BoundDoubleClick(const QPoint& p);
  bool BoundRightClick(const QPoint& p);
  // Whether a bound grid shows the sizing cursor over a column divider:
  // browsing, in a grid-mode form or a form in a mode.
  bool BoundSizingAllowed() const;
  bool BoundWheel(int delta);
  void ShowRowMenu(const QPoint& p);

  int grid_index_ = 0;
  void OnEditorEnded(int row, int col, const QByteArray& text, int lastKey);
  void OnBarAction(QScrollBar* bar, int action);
  void ShowTitleTip(const CCellID& cell);
  void HideTitleTip();
  // The column or row whose divider lies under a point of the header.
  int DividerColumn(const QPoint& p) const;
  int DividerRow(const QPoint& p) const;
  GridSysColours ColoursFromPalette() const;

  int control_id_ = 0;
  QSize average_char_;
  QScrollBar* hbar_;
  QScrollBar* vbar_;
  QLabel* title_tip_;
  QTimer auto_scroll_;
  bool syncing_bars_ = false;
  bool destroying_ = false;
  CCellID left_click_down_cell_;
  QPoint left_click_down_point_;
  QPoint last_mouse_point_;
  int sizing_index_ = -1;
  int sizing_pos_ = -1;
  CCellID tip_cell_;
  QList<QPointer<QWidget>> editors_;
  class QtCellDC* measure_dc_ = nullptr;
  // A lookup list's row marks.
  std::unique_ptr<CImageList> row_marks_;
};
