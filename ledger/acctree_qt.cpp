// The account trees on Qt's tree view.
#include "ledger/acctree_qt.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/tableplace.h"
#include "ledger/glacc.h"
#include "qvtable_glacc.h"
#include "shell/msgbox_qt.h"
#include "shell/uitext_qt.h"

namespace {

// Holds the plain pointer to an item's AccItemRecord, which records_ owns. An item without it is a
// placeholder.
constexpr int kRecordRole = Qt::UserRole + 30;

// The three pictures of the tree, drawn once.
QPixmap DrawImage(int index) {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter g(&p);
  // A lined page stands for a posting account, a folder for a summary account, with an open flap
  // for the open one.
  if (index == kImagePosting) {
    g.setPen(QColor(90, 90, 90));
    g.setBrush(Qt::white);
    g.drawRect(3, 1, 10, 13);
    g.setPen(QColor(60, 110, 180));
    for (int y = 4; y <= 11; y += 2) g.drawLine(5, y, 11, y);
  } else {
    g.setPen(QColor(150, 110, 20));
    g.setBrush(QColor(240, 200, 80));
    g.drawRect(1, 4, 13, 9);
    g.drawRect(1, 2, 5, 2);
    if (index == kImageSummaryOpen) {
      g.setBrush(QColor(250, 225, 130));
      g.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
    }
  }
  return p;
}

// Labels of a big chart: code page 874 turned into text without a
// converter per call; a byte outside the page goes the general way.
QString LabelText(const std::string& text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (unsigned char c : text) {
    if (c < 0x80) {
      out.append(QChar(c));
    } else if (c == 0xA0) {
      out.append(QChar(0x00A0));
    } else if ((c >= 0xA1 && c <= 0xDA) || (c >= 0xDF && c <= 0xFB)) {
      // The Thai letters lie in the same order in both codes, 0x0D60 apart: byte 0xA1 becomes
      // U+0E01 and 0xFB becomes U+0E5B.
      out.append(QChar(static_cast<char16_t>(c + 0x0D60)));
    } else {
      // The whole text is converted afresh, and what was gathered so far is dropped.
      return FromCp874(text);
    }
  }
  return out;
}

}  // namespace

// --- CAccTreeCtrl ----------------------------------------------------------------

CAccTreeCtrl::CAccTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setDragEnabled(false);
  setIconSize(QSize(16, 16));
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Children are read on the first expansion, so a big chart isn't loaded as a whole. Both
  // handlers also keep the folder picture in step with the item, whether a click or the code
  // opened it.
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    LoadChildren(item);
    if (AccItemRecord* r = FindRecord(item); r != nullptr && !r->posting) SetImage(item, kImageSummaryOpen);
  });
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    if (AccItemRecord* r = FindRecord(item); r != nullptr && !r->posting) SetImage(item, kImageSummary);
  });
}

CAccTreeCtrl::~CAccTreeCtrl() = default;

QIcon CAccTreeCtrl::Image(int index) {
  // Built at the first call rather than at program start, because a QPixmap needs the running
  // application. An index outside 0 to 2 is clamped to the nearest picture.
  static const QIcon images[] = {QIcon(DrawImage(0)), QIcon(DrawImage(1)), QIcon(DrawImage(2))};
  return images[std::clamp(index, 0, 2)];
}

void CAccTreeCtrl::mousePressEvent(QMouseEvent* event) {
  // The right button moves the caret first.
  if (event->button() == Qt::RightButton)
    if (QTreeWidgetItem* item = itemAt(event->pos())) setCurrentItem(item);
  QTreeWidget::mousePressEvent(event);
}

// Makes one item under record.parentItem, or at the top level when that is null. The record is
// copied, so the caller's may be a local; the tree owns the item and records_ the copy.
QTreeWidgetItem* CAccTreeCtrl::InsertItemForRecord(const AccItemRecord& record, const std::string& name,
                                                   bool sorted) {
  std::string label = TrimmedRight(record.accnum);
  const std::string n = TrimmedRight(name.c_str());
  if (!n.empty()) label += " " + n;
  const QString text = LabelText(label);
  auto* item = new QTreeWidgetItem(QStringList(text));
  QTreeWidgetItem* parent = record.parentItem;
  auto siblings = [&](int i) { return parent != nullptr ? parent->child(i) : topLevelItem(i); };
  const int count = parent != nullptr ? parent->childCount() : topLevelItemCount();
  int at = count;
  // Children are read in number order: most go last.
  if (sorted && count > 0 && QString::compare(text, siblings(count - 1)->text(0)) < 0) {
    // Takes the place before the first larger label: 1200 among 1100 and 1300 goes to index 1.
    // Placeholders, which have no text, are passed over.
    for (int i = 0; i < count; ++i) {
      QTreeWidgetItem* s = siblings(i);
      if (s->text(0).isEmpty()) continue;
      if (QString::compare(text, s->text(0)) < 0) {
        at = i;
        break;
      }
    }
  }
  if (parent != nullptr)
    parent->insertChild(at, item);
  else
    insertTopLevelItem(at, item);
  // The copy lives on the heap because the item keeps its address, which has to hold while
  // records_ grows.
  auto copy = std::make_unique<AccItemRecord>(record);
  copy->item = item;
  item->setData(0, kRecordRole, QVariant::fromValue(static_cast<void*>(copy.get())));
  records_.push_back(std::move(copy));
  SetImage(item, record.posting ? kImagePosting : kImageSummary);
  return item;
}

AccItemRecord* CAccTreeCtrl::FindRecord(QTreeWidgetItem* item) const {
  if (item == nullptr) return nullptr;
  // An item without the role yields an empty QVariant and so null, which is how callers tell a
  // placeholder.
  return static_cast<AccItemRecord*>(item->data(0, kRecordRole).value<void*>());
}

// Searches just the accounts loaded so far; one below a summary account that hasn't been opened
// isn't found. ExpandTo loads the way to it.
QTreeWidgetItem* CAccTreeCtrl::FindItem(const std::string& accnum) const {
  const std::string key = AccountKey(accnum);
  for (const auto& r : records_)
    if (AccountKey(r->accnum) == key) return r->item;
  return nullptr;
}

// Drops the records of a whole branch, the children's before the item's own. The tree item itself
// stays and is left to the caller to remove.
void CAccTreeCtrl::ForgetItem(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  for (int i = item->childCount() - 1; i >= 0; --i) ForgetItem(item->child(i));
  // Called while the record still exists, so that a derived tree can let go of its pointers to the
  // item.
  ItemForgotten(item);
  AccItemRecord* r = FindRecord(item);
  if (r == nullptr) return;
  // The pointer is taken off the item before its record is freed, so FindRecord can't return a
  // dead one.
  item->setData(0, kRecordRole, QVariant());
  records_.erase(std::remove_if(records_.begin(), records_.end(), [r](const auto& p) { return p.get() == r; }),
                 records_.end());
}

void CAccTreeCtrl::FreeAllRecords() {
  // Null stands for all items at once.
  ItemForgotten(nullptr);
  for (const auto& r : records_)
    if (r->item != nullptr) r->item->setData(0, kRecordRole, QVariant());
  records_.clear();
}

void CAccTreeCtrl::SetImage(QTreeWidgetItem* item, int image) {
  if (item != nullptr) item->setIcon(0, Image(image));
}

QTreeWidgetItem* CAccTreeCtrl::InsertPlaceholder(QTreeWidgetItem* item) {
  auto* child = new QTreeWidgetItem(QStringList(QString()));
  item->addChild(child);
  return child;
}

void CAccTreeCtrl::Empty() {
  // The records go first, because freeing them still touches their items, which clear() deletes.
  FreeAllRecords();
  clear();
}

// Without a database, or for an account not in the chart, the label is the bare number.
std::string CAccTreeCtrl::LabelOf(const std::string& accnum) const {
  if (db_ == nullptr) return TrimmedRight(accnum.c_str());
  TablePlace keep(db_->GLACC_data);
  std::string label = TrimmedRight(accnum.c_str());
  if (SeekAccount(db_, accnum)) {
    GLACC_FLD* f = GetFldGLACC(*db_);
    const std::string name = FieldTrimmed(SessionLanguage() == 'E' ? f->accnam2 : f->accnam);
    if (!name.empty()) label += " " + name;
  }
  return label;
}

// Adds the accounts whose parent is the given number below parentItem, or at the top level when it
// is null. The result tells whether at least one was added.
bool CAccTreeCtrl::FillLevel(const std::string& parent, QTreeWidgetItem* parentItem) {
  if (db_ == nullptr || UseGLACC(*db_) == nullptr) return false;
  // The first child takes over the placeholder: removing rows from a big
  // tree costs far more than changing one.
  QTreeWidgetItem* placeholder = nullptr;
  if (parentItem != nullptr)
    for (int i = 0; i < parentItem->childCount() && placeholder == nullptr; ++i)
      if (FindRecord(parentItem->child(i)) == nullptr) placeholder = parentItem->child(i);
  bool inserted = false;
  QList<QTreeWidgetItem*> fresh;
  // A damaged chart can name an account as its own parent or ancestor;
  // showing it again under itself would make expanding endless.
  auto onPath = [&](const std::string& key) {
    // If 1000 holds 1100 and 1100 claims 1000 as its child, opening 1100 leaves 1000 out, since
    // it's met on the way up.
    if (key == AccountKey(parent)) return true;
    for (QTreeWidgetItem* i = parentItem; i != nullptr; i = i->parent())
      if (AccItemRecord* up = FindRecord(i); up != nullptr && key == up->accnum) return true;
    return false;
  };
  for (const AccountFacts& a : ChildAccounts(db_, parent)) {
    if (summaryOnly && a.type == '0') continue;
    if (onPath(AccountKey(a.number))) continue;
    AccItemRecord r;
    std::snprintf(r.accnum, sizeof r.accnum, "%s", AccountKey(a.number).c_str());
    r.level = a.level;
    r.posting = a.type == '0';
    r.parentItem = parentItem;
    QTreeWidgetItem* item = nullptr;
    // The first child shown reuses the placeholder; the others are gathered in fresh and added
    // after the loop.
    if (placeholder != nullptr) {
      item = placeholder;
      placeholder = nullptr;
    } else {
      item = new QTreeWidgetItem;
      fresh.append(item);
    }
    auto copy = std::make_unique<AccItemRecord>(r);
    copy->item = item;
    item->setData(0, kRecordRole, QVariant::fromValue(static_cast<void*>(copy.get())));
    records_.push_back(std::move(copy));
    item->setIcon(0, Image(r.posting ? kImagePosting : kImageSummary));
    std::string label = TrimmedRight(a.number);
    const std::string name = TrimmedRight(SessionLanguage() == 'E' ? a.englishName : a.name);
    if (!name.empty()) label += " " + name;
    item->setText(0, LabelText(label));
    // A summary account gets a placeholder without a look at whether it has children, so that its
    // expand button shows; opening it finds out.
    if (!r.posting) item->addChild(new QTreeWidgetItem(QStringList(QString())));
    inserted = true;
  }
  // The children come in number order and join the tree in one step.
  if (!fresh.isEmpty()) {
    if (parentItem != nullptr)
      parentItem->addChildren(fresh);
    else
      addTopLevelItems(fresh);
  }
  // Still set when no child was shown: the placeholder is removed and the expand button goes with
  // it. It can only have come from parentItem, so that isn't null here.
  if (placeholder != nullptr) delete parentItem->takeChild(parentItem->indexOfChild(placeholder));
  return inserted;
}

void CAccTreeCtrl::LoadChildren(QTreeWidgetItem* item) {
  AccItemRecord* r = FindRecord(item);
  if (r == nullptr || r->loaded || r->posting) return;
  // Set before the fill and kept whatever the fill finds, so a later expansion doesn't add the
  // same children twice.
  r->loaded = 1;
  const bool any = FillLevel(r->accnum, item);
  if (!any) SetImage(item, kImageSummaryOpen);
}

// Finds the account's item, loading and opening its ancestors where needed. For 1110 under 1100
// under 1000 the list becomes 1100, 1000, and it is walked backwards so that each parent is loaded
// before its child is looked for.
QTreeWidgetItem* CAccTreeCtrl::ExpandTo(const std::string& accnum) {
  if (QTreeWidgetItem* item = FindItem(accnum)) return item;
  if (db_ == nullptr) return nullptr;
  std::vector<std::string> ancestors;
  AccountFacts a;
  std::string at = accnum;
  // The limit of 12 ends the climb when a damaged chart's parents run in a circle.
  while (ReadAccount(db_, at, &a) && !IsBlankText(a.parent.c_str(), kAccountWidth) && ancestors.size() < 12) {
    ancestors.push_back(a.parent);
    at = a.parent;
  }
  QTreeWidgetItem* deepest = nullptr;
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    QTreeWidgetItem* item = FindItem(*it);
    if (item == nullptr) break;
    // Called directly as well, because an item that is already open sends no expansion signal.
    LoadChildren(item);
    item->setExpanded(true);
    deepest = item;
  }
  if (QTreeWidgetItem* item = FindItem(accnum)) return item;
  // A tree of summary accounts has no item for a posting account, so the nearest ancestor found
  // stands in for it.
  return summaryOnly ? deepest : nullptr;
}

void CAccTreeCtrl::ExpandAll(bool expand) {
  setUpdatesEnabled(false);
  // Expanding loads children, whose records join the end of the list and
  // are expanded in the same pass.
  for (size_t i = 0; i < records_.size(); ++i) {
    // The loop goes by index because loading children can move the list's storage; the record
    // behind r stays where it is.
    AccItemRecord* r = records_[i].get();
    if (r->posting) continue;
    if (expand) LoadChildren(r->item);
    r->item->setExpanded(expand);
    SetImage(r->item, expand ? kImageSummaryOpen : kImageSummary);
  }
  setUpdatesEnabled(true);
}

// Gives a flat list: no item gets a parent or a placeholder, and the table's order for the
// session's language is kept, so nothing is sorted on insertion.
void CAccTreeCtrl::FillByName() {
  Empty();
  if (db_ == nullptr || UseGLACC(*db_) == nullptr) return;
  TablePlace keep(db_->GLACC_data);
  DATA4* glacc = SessionLanguage() == 'E' ? SelectGLACC5(*db_) : SelectGLACC4(*db_);
  for (int rc = d4top(glacc); rc == 0 && !d4eof(glacc); rc = d4skip(glacc, 1)) {
    const AccountFacts a = CurrentAccount(db_);
    if (summaryOnly && a.type == '0') continue;
    AccItemRecord r;
    std::snprintf(r.accnum, sizeof r.accnum, "%s", AccountKey(a.number).c_str());
    r.level = a.level;
    r.posting = a.type == '0';
    GLACC_FLD* f = GetFldGLACC(*db_);
    InsertItemForRecord(r, f4str(SessionLanguage() == 'E' ? f->accnam2 : f->accnam), false);
  }
}

// --- CTreeItemList -----------------------------------------------------------------

int CTreeItemList::Append(QTreeWidgetItem* item) {
  items_.push_back(item);
  return Count();
}

// Null empties the list. The cursor returns to the start either way, so after a removal during a
// walk Next begins again with the first item.
void CTreeItemList::Remove(QTreeWidgetItem* item) {
  if (item == nullptr)
    items_.clear();
  else
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
  cursor_ = 0;
}

QTreeWidgetItem* CTreeItemList::First() {
  cursor_ = 0;
  return Next();
}

QTreeWidgetItem* CTreeItemList::Next() { return cursor_ < items_.size() ? items_[cursor_++] : nullptr; }

// The other list gets the same item pointers and starts its own walk at the beginning.
void CTreeItemList::CopyTo(CTreeItemList& other) const {
  other.items_ = items_;
  other.cursor_ = 0;
}

// --- Drag image and drop marker ---------------------------------------------

CTreeDragWnd::CTreeDragWnd(CDragTreeCtrl* tree)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput),
      tree_(tree) {
  // The window follows the cursor during a drag, so it must neither take the focus from the form
  // nor catch the mouse meant for the tree.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont f = tree->font();
  setFont(f);
  setAutoFillBackground(true);
}

void CTreeDragWnd::Create(int left, int top, int right, int bottom) {
  // The extra 34 pixels make room for the picture, drawn at 15, and the text, which starts at 36.
  resize(right - left + 34, std::max(1, bottom - top));
}

void CTreeDragWnd::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.fillRect(rect(), palette().button());
  g.drawRect(rect().adjusted(0, 0, -1, -1));
  const std::vector<QTreeWidgetItem*> items = tree_->SelectedItems();
  if (items.empty()) return;
  // The height is shared evenly, so two items in a window of 36 get 18 each. The return above
  // keeps an empty selection from dividing by zero.
  const int h = height() / static_cast<int>(items.size());
  int top = 0;
  for (QTreeWidgetItem* item : items) {
    AccItemRecord* r = tree_->FindRecord(item);
    // The folder is drawn for a single summary account; with several items each gets the page.
    const int image = items.size() == 1 && r != nullptr && !r->posting ? kImageSummary : kImagePosting;
    g.drawPixmap(15, top + 1, CAccTreeCtrl::Image(image).pixmap(16, 16));
    g.drawText(QRect(36, top, width() - 36, h), Qt::AlignVCenter | Qt::TextSingleLine, item->text(0));
    top += h;
  }
}

CTreeDropWnd::CTreeDropWnd(int scrollPosition)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput),
      scroll_(scrollPosition) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(20, 20);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(255, 0, 0));
  setPalette(p);
  setAutoFillBackground(true);
  // An arrow pointing right.
  setMask(QRegion(QPolygon({QPoint(5, 6), QPoint(13, 6), QPoint(13, 1), QPoint(20, 8), QPoint(13, 15),
                             QPoint(13, 10), QPoint(5, 10)}),
                  Qt::OddEvenFill));
}

void CTreeDropWnd::MoveTo(int x, int y) {
  // Takes off the tree's horizontal scroll position and 15 pixels: x 200 with no scroll gives 185.
  // The marker stops at the screen's left edge.
  move(std::max(0, x - scroll_ - 15), y + 1);
  show();
}

// --- CDragTreeCtrl -------------------------------------------------------------------

namespace {

// The no-drop cursor (5406): the arrow with a red ring crossed out.
QCursor DrawNoDropCursor() {
  QPixmap p(32, 32);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(Qt::black, 1));
  g.setBrush(Qt::white);
  g.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(1, 17), QPointF(5, 13), QPointF(8, 20), QPointF(10.5, 19),
                           QPointF(7.5, 12), QPointF(12, 12)}));
  g.setPen(QPen(QColor(200, 0, 0), 2.5));
  g.setBrush(Qt::NoBrush);
  g.drawEllipse(QPointF(22, 22), 7, 7);
  g.drawLine(QPointF(17, 27), QPointF(27, 17));
  // The hot spot is the arrow's tip at 1, 1, not the ring.
  return QCursor(p, 1, 1);
}

}  // namespace

CDragTreeCtrl::CDragTreeCtrl(QWidget* parent) : CAccTreeCtrl(parent), noDrop_(DrawNoDropCursor()) {
  // Qt's own selection is turned off: selection_ holds the selected items, and ShowSelection has
  // to run after each change to make it visible.
  setSelectionMode(QAbstractItemView::NoSelection);
  setMouseTracking(false);
  autoScroll_.setInterval(kAutoScrollMs);
  connect(&autoScroll_, &QTimer::timeout, this, &CDragTreeCtrl::AutoScroll);
  // DragOver restarts this timer as the mouse moves, so it fires once the cursor has rested for
  // the interval.
  hover_.setSingleShot(true);
  hover_.setInterval(kHoverExpandMs);
  connect(&hover_, &QTimer::timeout, this, &CDragTreeCtrl::HoverExpand);
}

CDragTreeCtrl::~CDragTreeCtrl() = default;

AccTreeItem CDragTreeCtrl::Parent(AccTreeItem item) const {
  return static_cast<const QTreeWidgetItem*>(item)->parent();
}

bool CDragTreeCtrl::IsPosting(AccTreeItem item) const {
  AccItemRecord* r = FindRecord(const_cast<QTreeWidgetItem*>(static_cast<const QTreeWidgetItem*>(item)));
  return r != nullptr && r->posting != 0;
}

int CDragTreeCtrl::Row(AccTreeItem item) const {
  // A pixel position, not a count. ShiftClick just compares two of them, and items scrolled off
  // above have negative values, so the order holds.
  return visualItemRect(static_cast<const QTreeWidgetItem*>(item)).top();
}

AccTreeItem CDragTreeCtrl::NextVisible(AccTreeItem item) const {
  return itemBelow(static_cast<const QTreeWidgetItem*>(item));
}

std::vector<QTreeWidgetItem*> CDragTreeCtrl::SelectedItems() const {
  std::vector<QTreeWidgetItem*> out;
  // Keeps the order in which the items were added; a drag takes the first of them as the one the
  // drop rules judge.
  for (AccTreeItem i : selection_.selected) out.push_back(static_cast<QTreeWidgetItem*>(const_cast<void*>(i)));
  return out;
}

void CDragTreeCtrl::ShowSelection() {
  const QBrush highlight = palette().highlight();
  const QBrush text = palette().highlightedText();
  QTreeWidgetItemIterator it(this);
  for (; *it != nullptr; ++it) {
    const bool on = selection_.IsSelected(*it);
    (*it)->setBackground(0, on ? highlight : QBrush());
    (*it)->setForeground(0, on ? text : QBrush());
  }
  QTreeWidgetItem* caret = Caret();
  if (caret != nullptr && currentItem() != caret) {
    // Moves Qt's current item without touching a selection. caretChanged goes out only when that
    // item differs from the caret, so redrawing an unchanged caret is silent.
    setCurrentItem(caret, 0, QItemSelectionModel::NoUpdate);
    emit caretChanged(caret);
  }
}

// Drops each pointer this class keeps to an item about to go, or all of them for null, so that no
// later mouse or timer event uses it.
void CDragTreeCtrl::ItemForgotten(QTreeWidgetItem* item) {
  if (item == nullptr) {
    selection_.SelectOnly(nullptr);
  } else {
    selection_.Remove(item);
    if (selection_.caret == item) selection_.caret = nullptr;
  }
  for (QTreeWidgetItem** p : {&hoverTarget_, &firstDragged_, &dropTarget_, &clicked_})
    if (item == nullptr || *p == item) *p = nullptr;
}

// Walks downwards, so from has to be the upper end: with to above it the walk runs to the last
// visible item. A null to adds at most from itself. The caret isn't moved.
void CDragTreeCtrl::AddRangeToSelection(QTreeWidgetItem* from, QTreeWidgetItem* to, bool withSummary) {
  for (QTreeWidgetItem* i = from; i != nullptr; i = itemBelow(i)) {
    if ((withSummary || IsPosting(i)) && !selection_.IsSelected(i)) selection_.selected.push_back(i);
    if (to == nullptr || i == to) break;
  }
  ShowSelection();
}

// The caret stays where it is, even when its item leaves the selection.
void CDragTreeCtrl::ClearSelection(QTreeWidgetItem* item) {
  if (item == nullptr)
    selection_.selected.clear();
  else
    selection_.Remove(item);
  ShowSelection();
}

void CDragTreeCtrl::SelectOnly(QTreeWidgetItem* item) {
  selection_.SelectOnly(item);
  ShowSelection();
  if (item != nullptr) scrollToItem(item);
}

// Handles the press without the base class, because the rules in acctree.h decide about selection
// and expansion. While the browsing callback answers false, a click leaves the selection alone.
void CDragTreeCtrl::mousePressEvent(QMouseEvent* event) {
  setFocus();
  if (event->button() == Qt::RightButton) {
    if (dragging_) EndDrag();
    selection_.pendingCollapse = false;
    QTreeWidgetItem* item = itemAt(event->pos());
    // A right click on the caret keeps a selection of several; on another item it selects that one
    // alone.
    if (item != nullptr && item != Caret() && (!browsing || browsing())) SelectOnly(item);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  QTreeWidgetItem* item = itemAt(event->pos());
  if (item == nullptr || (browsing && !browsing())) return;
  // The expand button lies left of the item's own rectangle.
  const QRect row = visualItemRect(item);
  // With the item's rectangle starting at 40, a click at 25 counts as the button if there are
  // children. A placeholder counts as one, so an unopened summary account qualifies.
  const bool onButton = event->pos().x() < row.left() && item->childCount() > 0;
  if (onButton) {
    if (ExpandButtonClick(*this, selection_, item)) {
      item->setExpanded(!item->isExpanded());
      ShowSelection();
    }
    return;
  }
  const Qt::KeyboardModifiers keys = event->modifiers();
  if (keys & Qt::ShiftModifier) {
    ShiftClick(*this, selection_, item);
  } else if (keys & Qt::ControlModifier) {
    CtrlClick(*this, selection_, item);
  } else {
    downPoint_ = event->pos();
    // Set for a press without Shift or Ctrl only, so a click that changes the selection by key
    // can't begin a drag.
    buttonDown_ = true;
    clicked_ = item;
    PlainClick(selection_, item);
  }
  ShowSelection();
}

void CDragTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidgetItem* item = itemAt(event->pos());
  // The first press of the pair has already opened the item in mousePressEvent, so the double
  // click must not act on it again.
  if (item != nullptr && item->isExpanded() && event->pos().x() < visualItemRect(item).left()) return;
  QTreeWidget::mouseDoubleClickEvent(event);
}

void CDragTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) {
    DragOver(event->pos());
    return;
  }
  if (!buttonDown_ || !dragEnabled_ || !(event->buttons() & Qt::LeftButton)) return;
  // Also false for an empty selection, which lets StartDrag take the first selected item without a
  // check.
  if (!SelectionSharesParent(*this, selection_)) return;
  const QPoint d = event->pos() - downPoint_;
  // A move of 5 pixels is still a click; 6 in either direction starts the drag.
  if (std::abs(d.x()) <= kDragStartDistance && std::abs(d.y()) <= kDragStartDistance) return;
  StartDrag();
  DragOver(event->pos());
}

void CDragTreeCtrl::StartDrag() {
  dragging_ = true;
  ticks_ = 0;
  autoScroll_.start();
  firstDragged_ = SelectedItems().front();
  // The cursor starts on the dragged item. Naming it as the hover target keeps DragOver from
  // judging it until another item has been reached.
  hoverTarget_ = firstDragged_;
  dropAllowed_ = false;
  dropTarget_ = nullptr;
  int right = 0, height = 0, left = 0;
  for (QTreeWidgetItem* i : SelectedItems()) {
    const QRect r = visualItemRect(i);
    right = std::max(right, r.right());
    // The selected items are siblings with the same indentation, so the last one's left edge
    // serves for all.
    left = r.left();
    height += std::max(1, r.height());
  }
  dragWnd_ = std::make_unique<CTreeDragWnd>(this);
  dragWnd_->Create(left, 0, right, height);
  dropWnd_ = std::make_unique<CTreeDropWnd>(horizontalScrollBar()->value());
  // The viewport takes the grab: the tree itself, a scroll area, would drop
  // every mouse event, the release included, and the drag would never end.
  viewport()->grabMouse();
}

// Takes down the windows, timers, grab and cursor but leaves the selection, the first dragged item
// and the target, which callers still use.
void CDragTreeCtrl::EndDrag() {
  dragWnd_.reset();
  dropWnd_.reset();
  dragging_ = false;
  buttonDown_ = false;
  autoScroll_.stop();
  hover_.stop();
  if (QWidget::mouseGrabber() == viewport()) viewport()->releaseMouse();
  unsetCursor();
}

void CDragTreeCtrl::CancelDrag() {
  QTreeWidgetItem* first = firstDragged_;
  EndDrag();
  SelectOnly(first);
  // The button is still down after Escape. Its release arrives as one without a drag, where a
  // pending collapse would change the selection again.
  selection_.pendingCollapse = false;
}

// Decides from the cursor's place whether a drop is allowed and where the marker goes. Outside the
// form it's refused, below the last item it means the top level, and over an item
// AccountDropAllowed decides.
void CDragTreeCtrl::DragOver(const QPoint& pos) {
  hover_.stop();
  const QPoint global = viewport()->mapToGlobal(pos);
  dragGlobal_ = global;
  if (dragWnd_) {
    dragWnd_->move(global);
    dragWnd_->show();
  }
  QWidget* form = window();
  if (!form->frameGeometry().contains(global)) {
    dropAllowed_ = false;
    // The marker is parked off the screen instead of being hidden; MoveTo brings it back.
    if (dropWnd_) dropWnd_->move(-50, -50);
  } else {
    hover_.start();
    hoverPoint_ = pos;
    QTreeWidgetItem* item = itemAt(pos);
    if (item == nullptr) {
      dropAllowed_ = false;
      QTreeWidgetItem* last = nullptr;
      for (QTreeWidgetItem* i = topLevelItemCount() > 0 ? topLevelItem(0) : nullptr; i != nullptr; i = itemBelow(i))
        last = i;
      const bool below = last == nullptr || pos.y() > visualItemRect(last).bottom();
      // A move to the top level makes sense just for an account that has a parent. It's told by
      // dropAllowed_ being true while dropTarget_ is null.
      if (below && firstDragged_ != nullptr && firstDragged_->parent() != nullptr) {
        dropAllowed_ = true;
        if (dropWnd_ && last != nullptr) {
          const QPoint corner = viewport()->mapToGlobal(visualItemRect(last).bottomLeft());
          dropWnd_->MoveTo(corner.x(), corner.y());
        }
      } else if (dropWnd_) {
        dropWnd_->move(-50, -50);
      }
      hoverTarget_ = firstDragged_;
      // An item is judged once, when the cursor enters it; the answer stands while the cursor
      // stays on it.
      dropTarget_ = nullptr;
    } else if (item != hoverTarget_) {
      dropAllowed_ = AccountDropAllowed(*this, item, firstDragged_);
      if (dropAllowed_ && dropWnd_) {
        AccItemRecord* r = FindRecord(item);
        const QRect row = visualItemRect(item);
        const int level = r != nullptr ? r->level : 1;
        // With the rectangle at 40, an indentation of 20 and level 2, x is 40 - 20 + 40 - 1 = 59
        // for a posting account and 43 for a summary account.
        const int x = row.left() - indentation() + level * indentation() - (IsPosting(item) ? 1 : 17);
        const QPoint at = viewport()->mapToGlobal(QPoint(x, row.top()));
        dropWnd_->MoveTo(at.x(), at.y());
      } else if (dropWnd_) {
        dropWnd_->move(-50, -50);
      }
      hoverTarget_ = item;
      dropTarget_ = dropAllowed_ ? item : nullptr;
    }
  }
  if (dropAllowed_)
    unsetCursor();
  else
    setCursor(noDrop_);
}

void CDragTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) {
    buttonDown_ = false;
    // On a release buttons() no longer holds the released one, so anything left there is another
    // button still pressed.
    const bool keys = event->modifiers() != Qt::NoModifier || event->buttons() != Qt::NoButton;
    ButtonUpWithoutDrag(selection_, clicked_, keys);
    ShowSelection();
    return;
  }
  QTreeWidgetItem* target = dropTarget_;
  const bool allowed = dropAllowed_;
  QTreeWidgetItem* first = firstDragged_;
  EndDrag();
  if (allowed) {
    // The callback can refuse a target the tree rules allow. The selection then falls back to the
    // first dragged item, and the form is told even if the caret hasn't changed.
    if (levelAllowed && !levelAllowed(target, first)) {
      SelectOnly(first);
      emit caretChanged(first);
      ShowTextBox("Level greater than 9");
    } else if (dropItems) {
      // A null target asks for the top level. The callback does the actual move; the tree changes
      // nothing itself.
      dropItems(target, SelectedItems());
    }
  } else {
    SelectOnly(first);
  }
  selection_.pendingCollapse = false;
}

void CDragTreeCtrl::keyPressEvent(QKeyEvent* event) {
  if (dragging_ && event->key() == Qt::Key_Escape) {
    CancelDrag();
    return;
  }
  // Keys are swallowed during a drag and while the form isn't browsing.
  if (dragging_ || (browsing && !browsing())) return;
  QTreeWidgetItem* before = currentItem();
  QTreeWidget::keyPressEvent(event);
  QTreeWidgetItem* now = currentItem();
  // A key that leaves the current item in place also leaves a selection of several as it is.
  if (now == nullptr || now == before) return;
  // The view has moved its current item already: the form is told here.
  SelectOnly(now);
  emit caretChanged(now);
}

void CDragTreeCtrl::AutoScroll() {
  ++ticks_;
  // The mouse is captured while dragging: its last move is where it is.
  const int y = dragGlobal_.y();
  // The remembered cursor position is in screen coordinates, so the viewport's edges are turned
  // into them too.
  const QPoint top = viewport()->mapToGlobal(QPoint(0, 0));
  const AutoScrollStep step = AutoScrollFor(y, top.y(), top.y() + viewport()->height());
  // At interval 6 the view moves on every sixth tick, 6 x 75 = 450 ms apart; at interval 1 on each
  // tick.
  if (step.direction == 0 || ticks_ % step.interval != 0) return;
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + step.direction * bar->singleStep());
}

void CDragTreeCtrl::HoverExpand() {
  QTreeWidgetItem* item = itemAt(hoverPoint_);
  // Opens just a closed summary account on which the drop is allowed, so resting on a forbidden
  // target changes nothing.
  if (item == nullptr || !dropAllowed_ || IsPosting(item) || item->isExpanded()) return;
  LoadChildren(item);
  item->setExpanded(true);
}
