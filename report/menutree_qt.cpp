// The report tree widget over ReportTree's rules.
#include "report/menutree_qt.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include "base/messages.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "shell/msgbox_qt.h"
#include "shell/programfonts_qt.h"

namespace {

// Holds the row's ReportTreeItem pointer. The rows belong to logic_, so a widget item must be
// replaced whenever its row is rebuilt.
constexpr int kRowRole = Qt::UserRole + 1;
const QColor kBackground(192, 203, 238);
const QColor kModuleBar(192, 192, 192);

// Module rows as raised bars; rows 5 pixels taller than the font's.
class MenuTreeDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(s.height() + 5);
    return s;
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    auto* row = static_cast<ReportTreeItem*>(index.data(kRowRole).value<void*>());
    const bool module = row != nullptr && row->row != nullptr && row->row->level == 0;
    // Filled before the base class paints, so the text lands on the bar; a selected row is left to
    // the normal highlight.
    if (module && !(option.state & QStyle::State_Selected)) painter->fillRect(option.rect, kModuleBar);
    QStyledItemDelegate::paint(painter, option, index);
    if (module) {
      painter->save();
      painter->setPen(QColor(250, 250, 250));
      // A light top edge and a black bottom edge make the bar look raised. The painter is shared
      // with the other rows, hence the save and restore.
      painter->drawLine(option.rect.topLeft(), option.rect.topRight());
      painter->setPen(Qt::black);
      painter->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());
      painter->restore();
    }
  }
};

}  // namespace

CMenuTree::CMenuTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setItemDelegate(new MenuTreeDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Opening and closing by click is decided in perform(), so a double click must not toggle the
  // row a second time.
  setExpandsOnDoubleClick(false);
  connect(this, &QTreeWidget::itemExpanded, this, &CMenuTree::onExpanded);
}

CMenuTree::~CMenuTree() = default;

ReportTreeItem* CMenuTree::rowItem(QTreeWidgetItem* item) {
  return item != nullptr ? static_cast<ReportTreeItem*>(item->data(0, kRowRole).value<void*>()) : nullptr;
}

QTreeWidgetItem* CMenuTree::makeItem(const ReportTreeItem& from) {
  auto* item = new QTreeWidgetItem(QStringList{FromCp874(from.text)});
  // QVariant carries the row as a plain void pointer; rowItem() casts it back to the same type.
  item->setData(0, kRowRole, QVariant::fromValue(static_cast<void*>(const_cast<ReportTreeItem*>(&from))));
  if (from.bold) {
    QFont f = font();
    f.setBold(true);
    item->setFont(0, f);
  }
  return item;
}

// Walks the rows depth first; a null parent puts the children at the top level, as for the root.
void CMenuTree::addChildren(QTreeWidgetItem* parent, const ReportTreeItem& from) {
  for (const auto& child : from.children) {
    QTreeWidgetItem* item = makeItem(*child);
    if (parent != nullptr)
      parent->addChild(item);
    else
      addTopLevelItem(item);
    addChildren(item, *child);
  }
}

void CMenuTree::OnInitialUpdate() {
  // The font comes first because makeItem derives the bold font of a row from the widget's current
  // one.
  if (const QFont* list = ProgramListFontIfSet()) setFont(*list);
  QPalette p = palette();
  p.setColor(QPalette::Base, kBackground);
  setPalette(p);
  // The widget's items point into logic_'s rows, so they go before fill() rebuilds those rows.
  clear();
  logic_.fill(SessionLanguage() == 'E');
  addChildren(nullptr, logic_.root());
}

// Searches by row pointer, not by text; null when the key is unknown or its row has no item in the
// widget.
QTreeWidgetItem* CMenuTree::itemOf(const char* key) {
  ReportTreeItem* wanted = logic_.find(key);
  if (wanted == nullptr) return nullptr;
  for (QTreeWidgetItemIterator it(this); *it; ++it)
    if (rowItem(*it) == wanted) return *it;
  return nullptr;
}

// Fills the user-report node when it is opened. Later openings keep the list until
// ClearUserReportsBuilt() is called.
void CMenuTree::onExpanded(QTreeWidgetItem* item) {
  ReportTreeItem* node = rowItem(item);
  if (node == nullptr || node->row == nullptr || node->row->type != kReportRowUserNode ||
      logic_.userReportsBuilt())
    return;
  CQVData* db = hooks_.database ? hooks_.database() : nullptr;
  // Before a scope form exists the program's own table set qv is used.
  ReportTreeItem* chosen = logic_.expandUserReports(node, db != nullptr ? *db : qv, is_path);
  // The widget's children follow the rebuilt rows.
  qDeleteAll(item->takeChildren());
  addChildren(item, *node);
  if (chosen == nullptr) return;
  for (int i = 0; i < item->childCount(); ++i)
    if (rowItem(item->child(i)) == chosen) setCurrentItem(item->child(i));
  if (hooks_.focusScopePane) hooks_.focusScopePane();
}

void CMenuTree::perform(const ReportTreeAction& action, QTreeWidgetItem* item) {
  switch (action.kind) {
    case ReportTreeAction::kNothing:
      break;
    case ReportTreeAction::kOpenReport:
      if (hooks_.openReport) hooks_.openReport(action.reportId);
      break;
    case ReportTreeAction::kToggle:
      // After the click has been handled, as a posted toggle.
      QTimer::singleShot(0, this, [this, index = QPersistentModelIndex(indexFromItem(item))] {
        // The index turns invalid if its row is removed before the timer fires, as happens when
        // the user reports are rebuilt.
        if (index.isValid()) setExpanded(index, !isExpanded(index));
      });
      break;
    case ReportTreeAction::kCommand:
      if (hooks_.sendToMainWindow) hooks_.sendToMainWindow(action.command);
      break;
    case ReportTreeAction::kUnknownSource:
      ShowErrorBox(action.message, action.text.c_str());
      if (action.command != 0 && hooks_.postToScopeForm) hooks_.postToScopeForm(action.command);
      break;
  }
}

void CMenuTree::mousePressEvent(QMouseEvent* event) {
  // While a report prints, the click is dropped altogether, so the selection cannot move away from
  // the running row.
  if (hooks_.reportRunning && hooks_.reportRunning()) {
    if (hooks_.focusProgress) hooks_.focusProgress();
    return;
  }
  if (hooks_.clearScopeActive) hooks_.clearScopeActive();
  // Taken before the base class handles the press, since that call moves the selection; comparing
  // afterwards tells a second click from a first.
  QTreeWidgetItem* before = currentItem();
  const bool wasSelected = before != nullptr && before->isSelected();
  QTreeWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  QTreeWidgetItem* hit = itemAt(event->position().toPoint());
  // A click on the row's text; a first click only selects the row.
  if (hit == nullptr || hit != before || !wasSelected || hit != currentItem()) return;
  // With the row's rectangle starting at x 40, a press at x 30 belongs to the expansion button or
  // indent and opens nothing.
  if (visualItemRect(hit).left() > event->position().toPoint().x()) return;  // the expansion button
  ReportTreeItem* row = rowItem(hit);
  if (row == nullptr || row->row == nullptr || row->row->key == nullptr) return;
  // A hook that is not set counts as no right to maintain user reports.
  perform(logic_.click(row, hooks_.mayMaintainUserReports && hooks_.mayMaintainUserReports()), hit);
}

void CMenuTree::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    QTreeWidgetItem* item = currentItem();
    // Enter needs no earlier click on the row, only that it is current and selected.
    if (item != nullptr && item->isSelected()) perform(logic_.enter(rowItem(item)), item);
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void CMenuTree::OpenUserReports() {
  QTreeWidgetItem* create = nullptr;
  QTreeWidgetItem* node = nullptr;
  for (QTreeWidgetItemIterator it(this); *it; ++it) {
    if (rowItem(*it) == logic_.createReportItem()) create = *it;
    if (rowItem(*it) == logic_.userReportNode()) node = *it;
  }
  if (create == nullptr || node == nullptr) return;
  create->setExpanded(true);
  // An open node is closed first: only its expansion rebuilds the list, so
  // an added, renamed or deleted report shows at once.
  if (node->isExpanded()) node->setExpanded(false);
  // Expanding runs onExpanded at once, which makes the chosen report current; the Enter below then
  // acts on that row. If none was chosen, it acts on the row that was current before.
  node->setExpanded(true);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  keyPressEvent(&enter);
}
