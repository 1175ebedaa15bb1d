// The account trees: CAccTreeCtrl shows the chart with a record per item
// (lazily filled, a placeholder child under every summary account until its
// children are read); CDragTreeCtrl adds the chart form's own selection of
// posting accounts with Shift and Ctrl, and the dragging of that selection
// onto another account with its image window, drop marker, auto-scroll and
// hover expansion.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ledger/acctree.h"

struct CQVData;

// One shown account.
struct AccItemRecord {
  QTreeWidgetItem* item = nullptr;
  QTreeWidgetItem* parentItem = nullptr;
  char accnum[16] = {};
  int level = 0;
  int posting = 0;
  int loaded = 0;
};

// Images of the tree (bitmap 5300): posting, summary closed, summary open.
constexpr int kImagePosting = 0;
constexpr int kImageSummary = 1;
constexpr int kImageSummaryOpen = 2;
constexpr int kNoDropCursor = 5406;

class CAccTreeCtrl : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CAccTreeCtrl(QWidget* parent = nullptr);
  ~CAccTreeCtrl() override;

  // The chart it shows (GLACC of db) and whether names are English.
  void SetDatabase(CQVData* db) { db_ = db; }
  CQVData* Database() const { return db_; }

  QTreeWidgetItem* InsertItemForRecord(const AccItemRecord& record, const std::string& name, bool sorted);
  AccItemRecord* FindRecord(QTreeWidgetItem* item) const;
  QTreeWidgetItem* FindItem(const std::string& accnum) const;
  // Drops the records of the item and of its loaded children (the item
  // itself is the caller's to delete).
  void ForgetItem(QTreeWidgetItem* item);
  void FreeAllRecords();
  void SetImage(QTreeWidgetItem* item, int image);
  QTreeWidgetItem* InsertPlaceholder(QTreeWidgetItem* item);
  // Deletes every item and record.
  void Empty();

  // The children of parent (blank: the top level) from GLACC; true when
  // any was inserted.
  bool FillLevel(const std::string& parent, QTreeWidgetItem* parentItem);
  // Loads an item's children when they have not been read.
  void LoadChildren(QTreeWidgetItem* item);
  // The item of an account, expanding its ancestors; in summary-only mode
  // the deepest expanded ancestor when the account itself is not shown.
  QTreeWidgetItem* ExpandTo(const std::string& accnum);
  void ExpandAll(bool expand);
  // Name order: every account at the root in the name's order.
  void FillByName();
  // The label of an account: number and name, trimmed.
  std::string LabelOf(const std::string& accnum) const;

  bool summaryOnly = false;
  int order = 0;  // 0 number order, 1 name order
  static QIcon Image(int index);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  // An item (null: every item) is about to go: whatever points at it lets
  // go of it.
  virtual void ItemForgotten(QTreeWidgetItem* item) {}

 private:
  CQVData* db_ = nullptr;
  std::vector<std::unique_ptr<AccItemRecord>> records_;
};

class CTreeItemList {
 public:
  int Append(QTreeWidgetItem* item);
  void Remove(QTreeWidgetItem* item);  // null: all
  int Count() const { return static_cast<int>(items_.size()); }
  QTreeWidgetItem* Tail() const { return items_.empty() ? nullptr : items_.back(); }
  QTreeWidgetItem* First();
  QTreeWidgetItem* Next();
  void CopyTo(CTreeItemList& other) const;
  const std::vector<QTreeWidgetItem*>& Items() const { return items_; }

 private:
  std::vector<QTreeWidgetItem*> items_;
  size_t cursor_ = 0;
};

// The window that follows the cursor with the dragged accounts.
class CTreeDragWnd : public QWidget {
 public:
  explicit CTreeDragWnd(class CDragTreeCtrl* tree);
  void Create(int left, int top, int right, int bottom);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CDragTreeCtrl* tree_;
};

// The red arrow that marks where the accounts go.
class CTreeDropWnd : public QWidget {
 public:
  explicit CTreeDropWnd(int scrollPosition);
  void MoveTo(int x, int y);

 private:
  int scroll_;
};

class CDragTreeCtrl : public CAccTreeCtrl, public AccTreeShape {
  Q_OBJECT

 public:
  explicit CDragTreeCtrl(QWidget* parent = nullptr);
  ~CDragTreeCtrl() override;

  // AccTreeShape.
  AccTreeItem Parent(AccTreeItem item) const override;
  bool IsPosting(AccTreeItem item) const override;
  int Row(AccTreeItem item) const override;
  AccTreeItem NextVisible(AccTreeItem item) const override;

  void AddRangeToSelection(QTreeWidgetItem* from, QTreeWidgetItem* to, bool withSummary);
  void ClearSelection(QTreeWidgetItem* item);  // null: all
  bool IsSelected(QTreeWidgetItem* item) const { return selection_.IsSelected(item); }
  bool SeveralSelected() const { return selection_.Several(); }
  std::vector<QTreeWidgetItem*> SelectedItems() const;
  QTreeWidgetItem* Caret() const { return static_cast<QTreeWidgetItem*>(const_cast<void*>(selection_.caret)); }
  // The item alone as caret and selection, made visible.
  void SelectOnly(QTreeWidgetItem* item);
  void SetDragEnabled(bool on) { dragEnabled_ = on; }
  bool DragEnabled() const { return dragEnabled_; }
  bool Dragging() const { return dragging_; }

  // Asked by the tree: whether keys and clicks may change the selection
  // (the form is browsing), the drop rules, the level check, and the move
  // of the dragged items onto the target (null: the top level).
  std::function<bool()> browsing;
  std::function<bool(QTreeWidgetItem* target, QTreeWidgetItem* dragged)> levelAllowed;
  std::function<void(QTreeWidgetItem* target, const std::vector<QTreeWidgetItem*>& dragged)> dropItems;

 signals:
  void caretChanged(QTreeWidgetItem* item);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void ItemForgotten(QTreeWidgetItem* item) override;

 private:
  void ShowSelection();
  void StartDrag();
  void EndDrag();
  // Escape while dragging: nothing moves, the first dragged item is the
  // caret and the selection again.
  void CancelDrag();
  void DragOver(const QPoint& pos);
  void AutoScroll();
  void HoverExpand();

  AccTreeSelection selection_;
  bool buttonDown_ = false;
  bool dragging_ = false;
  bool dropAllowed_ = false;
  bool dragEnabled_ = true;
  std::unique_ptr<CTreeDragWnd> dragWnd_;
  std::unique_ptr<CTreeDropWnd> dropWnd_;
  QTreeWidgetItem* hoverTarget_ = nullptr;
  QTreeWidgetItem* firstDragged_ = nullptr;
  QTreeWidgetItem* dropTarget_ = nullptr;
  QTreeWidgetItem* clicked_ = nullptr;
  QTimer autoScroll_;
  int ticks_ = 0;
  QTimer hover_;
  QPoint hoverPoint_;
  QPoint downPoint_;
  QPoint dragGlobal_;
  QCursor noDrop_;
};
