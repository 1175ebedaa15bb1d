// The chart of accounts module and the account picker.
#include "ledger/glaccform_qt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdio>
#include <fstream>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/codechange.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/tableplace.h"
#include "forms/remarks_qt.h"
#include "forms/screendef.h"
#include "forms/subscreen_qt.h"
#include "grid/masterlists_qt.h"
#include "ledger/accnumchange.h"
#include "ledger/glacc.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "shell/launcher_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "shell/uitext_qt.h"

namespace {

// ChangeAccountCode goes ahead on the user's own rights only from this level up; below it someone
// has to authorise the change.
constexpr int kApprovalLevel = 9;

// f_parent, f_usedep: only in number order.
int EnterInNumberOrder(CallbackCall&) { return ChartNumberOrder() ? 1 : 0; }
// f_group: in number order and at the top.
int EnterGroup(CallbackCall& call) {
  // Below the top the group comes from the parent, so the field opens only while the record's
  // parent is blank.
  if (!ChartNumberOrder() || call.form == nullptr || call.form->db == nullptr) return 0;
  DATA4* glacc = call.form->db->GLACC_data;
  return glacc != nullptr && IsBlankText(f4str(GetFldGLACC(*call.form->db)->parent), kAccountWidth) ? 1 : 0;
}
// v_usedep: blank, 'M', 'N' or 'Y'.
int ValidateUseDep(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  const char c = call.text->empty() ? ' ' : (*call.text)[0];
  return c == ' ' || c == 'M' || c == 'N' || c == 'Y' ? 1 : 0;
}

}  // namespace

// Serves both the chart's main screen and the sub-screen for changing a number, which is why
// v_accnum_x stands among the callbacks of the main fields.
const CallbackEntry kChartFormCallbacks[] = {
    {"f_group", EnterGroup},          {"f_parent", EnterInNumberOrder},
    {"f_usedep", EnterInNumberOrder}, {"v_usedep", ValidateUseDep},
    {"v_accnum_x", ValidateChangedAccountNumber},
    {nullptr, nullptr},
};

namespace {

// An item without a record gives an empty string. DropParent, MoveLevelAllowed and PlaceNewAccount
// read that as the top level, so callers can pass the result on unchecked.
std::string Number(QTreeWidgetItem* item, const CAccTreeCtrl* tree) {
  AccItemRecord* r = tree->FindRecord(item);
  return r != nullptr ? std::string(r->accnum) : std::string();
}

// The tree's place from the "[AccTree]" section of the screen: top and left.
bool ReadTreePlace(const std::string& path, int* top, int* left) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  bool next = false;
  while (std::getline(in, line)) {
    if (line.size() > 200) line.resize(200);
    const std::string text = Trimmed(line);
    if (text.empty() || text[0] == '*' || text[0] == ';') continue;
    // This one line decides the result; the rest of the section is not looked at.
    if (next) return std::sscanf(text.c_str(), "%d,%d", top, left) == 2 || std::sscanf(text.c_str(), "%d %d", top, left) == 2;
    if (text[0] == '[') {
      std::string name = text.substr(1, text.find(']') - 1);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      next = name == "acctree";
    }
  }
  return false;
}

}  // namespace

// --- The form ---------------------------------------------------------------------------

CGLAccForm::CGLAccForm(QWidget* parent) : CDataForm(parent), tree_(new CDragTreeCtrl(this)) {
  tree_->setObjectName(QStringLiteral("AccTree"));
  tree_->setProperty(kControlIdProperty, kTreeControlId);
  // These hooks give the tree control the form's mode and the rules of the chart, so the control
  // itself needs no knowledge of the tables' rules.
  tree_->browsing = [this] { return GetMode() == 0; };
  tree_->levelAllowed = [this](QTreeWidgetItem* target, QTreeWidgetItem* dragged) {
    return MoveLevelAllowed(db, Number(target, tree_), Number(dragged, tree_));
  };
  tree_->dropItems = [this](QTreeWidgetItem* target, const std::vector<QTreeWidgetItem*>& items) {
    DropItems(target, items);
  };
  connect(tree_, &CDragTreeCtrl::caretChanged, this, [this](QTreeWidgetItem* item) {
    // suppress_ is set while the form moves the caret itself. Without it each such step would seek
    // GLACC and show another record in the middle of an operation.
    if (!suppress_ && item != nullptr) ShowAccount(item);
  });
}

bool CGLAccForm::InitialUpdate() {
  formDb.moduleCode = "GLACC";
  if (!FirstUpdate()) return false;
  db = &formDb;
  // The form needs all five tables. If one cannot be opened it asks to be closed, and nothing
  // after this point runs.
  if (UseISTAB(formDb) == nullptr || UseARTRNRM(formDb) == nullptr || UseGLACC(formDb) == nullptr ||
      UseISFLD(formDb) == nullptr || UseGLBAL(formDb) == nullptr) {
    emit closeRequested();
    return false;
  }
  // Leftover blank records go.
  for (DATA4* d : {SelectGLACC1(formDb), SelectGLBAL1(formDb)}) {
    // Blank keys sort first, so the loop takes records from the top until one has a number. Any
    // failure has to end it, because d4top would otherwise bring up the same record again and
    // again.
    while (d4top(d) == 0 && !d4eof(d) && IsBlankText(f4str(d4fieldJ(d, 1)), 15)) {
      if (d4lock(d, d4recNo(d)) != 0 || d4delete(d) != 0 || d4write(d, d4recNo(d), 1) != 0) break;
    }
  }
  SelectGLACC1(formDb);
  SetTemplateName(std::to_string(kChartDialog));
  if (LoadScreen("GLACC.SCN", kChartFormCallbacks) < 0) return false;
  SetKeyField(GetFldGLACC(formDb)->accnum);
  // These are the defaults that remain when the screen names no place for the tree.
  int top = 8, left = 8;
  ReadTreePlace(MakeLanguagePath("GLACC.SCN"), &top, &left);
  const bool wide = logicalDpiX() >= 100;
  // The numbers are the right and bottom edges, not sizes. At left 8 and top 8 the tree is 377 by
  // 462 pixels, or 432 by 542 on a display of 100 dpi and more.
  tree_->setGeometry(left, top, (wide ? 440 : 385) - left, (wide ? 550 : 470) - top);
  tree_->SetDatabase(&formDb);
  tree_->show();
  tree_->raise();
  // The two sort buttons are part of the screen template and may be absent. They go through
  // OnCommand, so a click takes the same path as the command.
  for (auto [id, command] : {std::pair{kCmdSortByName, kCmdSortByName}, {kCmdSortByNumber, kCmdSortByNumber}})
    if (auto* button = qobject_cast<QAbstractButton*>(FindTemplateControl(this, id)))
      connect(button, &QAbstractButton::clicked, this, [this, command] { OnCommand(command); });
  SetChartNumberOrder(true);
  // The tree is filled in silence. The first account is then selected with suppress_ off, so that
  // the caret change shows its record.
  suppress_ = true;
  tree_->FillLevel(AccountKey(""), nullptr);
  suppress_ = false;
  if (tree_->topLevelItemCount() > 0) tree_->SelectOnly(tree_->topLevelItem(0));
  return true;
}

// Answers from the record buffer and not from the tree's caret, so it names the account the form
// is showing.
std::string CGLAccForm::CurrentNumber() const {
  return db != nullptr && db->GLACC_data != nullptr ? std::string(f4str(GetFldGLACC(*db)->accnum)) : std::string();
}

void CGLAccForm::ShowAccount(QTreeWidgetItem* item) {
  // Outside browsing the buffer holds values the user is still entering, and a seek would replace
  // them.
  if (GetMode() != 0) return;
  const std::string n = Number(item, tree_);
  if (n.empty() || !SeekAccount(db, n)) return;
  ShowRecord();
}

void CGLAccForm::RefreshItem(QTreeWidgetItem* item) {
  // The label is looked up again by the account number. Table texts are in code page 874 and are
  // converted for Qt here.
  if (item != nullptr) item->setText(0, FromCp874(tree_->LabelOf(Number(item, tree_))));
}

// Runs before the add screen opens. The level check comes first, so a refusal leaves both the
// buffer and the tree untouched.
int CGLAccForm::BeforeAdd() {
  NewAccountPlace place;
  const std::string caret = Number(tree_->Caret(), tree_);
  if (!PlaceNewAccount(db, caret, &place)) {
    ShowTextBox("New account level will be greater than 9");
    return 0;
  }
  // The new account starts from the values of the one on show.
  GLACC_FLD* f = GetFldGLACC(*db);
  f4assignLong(f->level, place.level);
  f4assign(f->status, "A");
  if (!caret.empty()) f4assign(f->parent, place.parent.c_str());
  // The caret must not move while the new account is being entered. OnAdd and OnEsc enable the
  // tree again.
  tree_->setEnabled(false);
  return 1;
}

// Completes the fields that are not entered, appends the record and then brings the tree in line
// with the table. The tree is changed only after the append has succeeded.
int CGLAccForm::OnAdd() {
  tree_->setEnabled(true);
  GLACC_FLD* f = GetFldGLACC(*db);
  const char group = f4str(f->group)[0];
  char side = BalanceSideOfGroup(group);
  const std::string number = f4str(f->accnum);
  const std::string parent = f4str(f->parent);
  AccountFacts p;
  // The parent's side wins over the one derived from the group, so the whole branch keeps one
  // balance side.
  if (!IsBlankText(parent.c_str(), kAccountWidth) && ReadAccount(db, parent, &p)) side = p.side;
  DATA4* glacc = db->GLACC_data;
  f4assign(f->nature, std::string(1, side).c_str());
  StampAccount(db);
  // Copied after StampAccount has filled user and date, so a new account starts with the same
  // values for its creation and its last change.
  f4assign(f->creby, f4str(f->userid));
  f4assign(f->credat, f4str(f->chgdat));
  // The buffer began as the account on show: never with its deletion mark.
  if (d4deleted(glacc)) d4record(glacc)[0] = ' ';
  if (d4append(glacc) != 0) return kOpRefused;
  // The item: under its parent in number order, at the root by name.
  QTreeWidgetItem* parentItem = nullptr;
  if (tree_->order == 0 && !IsBlankText(parent.c_str(), kAccountWidth)) {
    parentItem = tree_->ExpandTo(parent);
    if (parentItem != nullptr) {
      // The new record is already on file, so loading the children may create its item as well.
      // That is why FindItem is asked before an item is inserted; otherwise the account could show
      // twice.
      tree_->LoadChildren(parentItem);
      parentItem->setExpanded(true);
    }
  }
  QTreeWidgetItem* item = tree_->FindItem(number);
  if (item == nullptr) {
    AccItemRecord r;
    std::snprintf(r.accnum, sizeof r.accnum, "%s", AccountKey(number).c_str());
    r.level = static_cast<int>(f4long(f->level));
    r.posting = f4str(f->acctyp)[0] == '0';
    // A new account has no sub-accounts, so there is nothing left to load below it.
    r.loaded = 1;
    r.parentItem = parentItem;
    item = tree_->InsertItemForRecord(r, "", true);
  }
  RefreshItem(item);
  suppress_ = true;
  tree_->SelectOnly(item);
  suppress_ = false;
  // Building the tree may have moved GLACC, so the table is set on the new account again before
  // the framework goes on.
  SeekAccount(db, number);
  return kOpDone;
}

// Remembers the parent and the department use, because OnEdit finds out by comparison whether a
// move or a passing down is needed.
int CGLAccForm::BeforeEdit() {
  GLACC_FLD* f = GetFldGLACC(*db);
  editParent_ = f4str(f->parent);
  editUseDep_ = f4str(f->usedep)[0];
  // Opening the path to the item can move GLACC. The record number brings the table back, so that
  // the edit starts on the right record.
  const long rec = d4recNo(db->GLACC_data);
  QTreeWidgetItem* item = tree_->ExpandTo(f4str(f->accnum));
  suppress_ = true;
  if (item != nullptr) tree_->SelectOnly(item);
  suppress_ = false;
  d4go(db->GLACC_data, rec);
  tree_->setEnabled(false);
  return 1;
}

// Does for a typed parent what a drop does with the mouse, with the same checks and the same undo.
// Answers 1 when the account is under the parent at the end, also when it was there already, and 0
// after a refusal.
int CGLAccForm::MoveToNewParent(const std::string& account, const std::string& parent, MoveOverrides overrides) {
  // Dragging is switched off in name order, where the list shows no parents to move between.
  if (!tree_->DragEnabled()) return 0;
  QTreeWidgetItem* item = tree_->ExpandTo(account);
  if (item == nullptr) {
    ShowTextBox("Account number not exist!");
    return 0;
  }
  if (!IsBlankText(parent.c_str(), kAccountWidth)) {
    QTreeWidgetItem* target = tree_->ExpandTo(parent);
    if (target != nullptr && target == item->parent()) return 1;
    if (target == nullptr || !AccountDropAllowed(*tree_, target, item)) {
      ShowTextBox("Can't drop to this accnum");
      return 0;
    }
    if (!MoveLevelAllowed(db, parent, account)) {
      ShowTextBox(" Level is greater than 9");
      return 0;
    }
  }
  // Has to be read before MoveItem, which deletes the item. An empty string stands for the top
  // level.
  const std::string oldParent = item->parent() != nullptr ? Number(item->parent(), tree_) : std::string();
  QTreeWidgetItem* moved = MoveItem(account, parent, overrides);
  if (moved == nullptr) return 0;
  // Only one move can be undone: each new one replaces what was remembered here.
  undoAccounts_ = {AccountKey(account)};
  undoParent_ = oldParent;
  undoValid_ = true;
  return 1;
}

// Moves the account in the tables first and touches the tree only when that has succeeded. The old
// item is deleted and a new one returned, so pointers to the old item or to items below it are no
// longer valid after this call.
QTreeWidgetItem* CGLAccForm::MoveItem(const std::string& account, const std::string& newParent,
                                      MoveOverrides overrides) {
  MoveUndo before;
  if (MoveAccount(db, newParent, account, overrides, &before) != 1) return nullptr;
  undoAttributes_ = before;
  // The old item and its branch go; the account shows again under its parent.
  if (QTreeWidgetItem* old = tree_->FindItem(account)) {
    // The tree's record of the item has to go before the item itself, or it would be left under a
    // pointer that no longer exists. Deleting the item takes its child items along.
    tree_->ForgetItem(old);
    delete old;
  }
  QTreeWidgetItem* parentItem = nullptr;
  if (!IsBlankText(newParent.c_str(), kAccountWidth)) {
    parentItem = tree_->ExpandTo(newParent);
    if (parentItem == nullptr) return nullptr;
    tree_->LoadChildren(parentItem);
  }
  // Opening the new parent may already have read the account from the table, so an item is
  // inserted only when none is found.
  QTreeWidgetItem* item = tree_->FindItem(account);
  if (item == nullptr) {
    AccountFacts a;
    ReadAccount(db, account, &a);
    AccItemRecord r;
    std::snprintf(r.accnum, sizeof r.accnum, "%s", AccountKey(account).c_str());
    r.level = a.level;
    r.posting = a.type == '0';
    r.parentItem = parentItem;
    item = tree_->InsertItemForRecord(r, "", true);
    // The placeholder lets a summary account be opened although its children have not been loaded
    // yet.
    if (!r.posting) tree_->InsertPlaceholder(item);
  }
  RefreshItem(item);
  if (parentItem != nullptr) parentItem->setExpanded(true);
  return item;
}

void CGLAccForm::DropItems(QTreeWidgetItem* target, const std::vector<QTreeWidgetItem*>& items) {
  if (items.empty()) return;
  // The parent is settled once, before the first move, as a number. The target item is not needed
  // after this.
  const std::string parent = DropParent(db, Number(target, tree_));
  const std::string oldParent = items.front()->parent() != nullptr ? Number(items.front()->parent(), tree_) : "";
  const std::string caret = Number(tree_->Caret(), tree_);
  const bool reopen = items.size() == 1 && items.front()->isExpanded();
  // Numbers are collected because MoveItem deletes items as it goes; the pointers in items cannot
  // be used once the moves have begun.
  std::vector<std::string> accounts;
  for (QTreeWidgetItem* i : items) accounts.push_back(Number(i, tree_));
  std::vector<std::string> moved;
  // Each account is a move and a save of its own. One that is refused stays where it was, while
  // the others still go, and only the moved ones are kept for the undo.
  for (const std::string& a : accounts)
    if (MoveItem(a, parent, {}) != nullptr) moved.push_back(a);
  if (moved.empty()) {
    tree_->SelectOnly(tree_->FindItem(accounts.front()));
    return;
  }
  undoAccounts_ = moved;
  undoParent_ = oldParent;
  undoValid_ = true;
  // The selection is rebuilt in several steps. They run in silence, and ShowAccount is called once
  // at the end for the final caret.
  suppress_ = true;
  tree_->ClearSelection(nullptr);
  QTreeWidgetItem* caretItem = tree_->FindItem(caret);
  if (caretItem != nullptr && reopen) caretItem->setExpanded(true);
  tree_->SelectOnly(caretItem != nullptr ? caretItem : tree_->FindItem(moved.front()));
  for (const std::string& a : moved)
    if (QTreeWidgetItem* i = tree_->FindItem(a)) tree_->AddRangeToSelection(i, nullptr, true);
  suppress_ = false;
  ShowAccount(tree_->Caret());
}

// Moves the accounts back and remembers the place they came from, so a second undo puts the first
// move into effect again.
void CGLAccForm::UndoLastDrop() {
  if (!undoValid_ || undoAccounts_.empty() || GetMode() != 0) return;
  QTreeWidgetItem* first = tree_->FindItem(undoAccounts_.front());
  // Read before the loop, because the items are replaced in it. It becomes the parent for the next
  // undo.
  const std::string nowParent = first != nullptr && first->parent() != nullptr ? Number(first->parent(), tree_) : "";
  // A copy is needed: each MoveItem overwrites undoAttributes_ with the values from before that
  // move, and the loop would otherwise hand those to the next account.
  const MoveUndo attributes = undoAttributes_;
  std::vector<std::string> moved;
  for (const std::string& a : undoAccounts_) {
    QTreeWidgetItem* item = tree_->FindItem(a);
    const bool reopen = item != nullptr && item->isExpanded() && undoAccounts_.size() == 1;
    // The group takes effect only when the account returns to the top level; under a parent
    // MoveAccount uses the parent's group.
    QTreeWidgetItem* back = MoveItem(a, undoParent_, {attributes.group, attributes.type});
    if (back == nullptr) continue;
    if (reopen) back->setExpanded(true);
    moved.push_back(a);
  }
  if (moved.empty()) return;
  undoAccounts_ = moved;
  undoParent_ = nowParent;
  tree_->SelectOnly(tree_->FindItem(moved.front()));
  ShowAccount(tree_->Caret());
}

// Handles what an edit changes beyond its own record, in this order: the move to another parent,
// the item's type in the tree, then the department use. With kOpDefault the framework writes the
// record itself.
int CGLAccForm::OnEdit() {
  tree_->setEnabled(true);
  GLACC_FLD* f = GetFldGLACC(*db);
  // The entered values are copied out first, because the moves and writes below take GLACC to
  // other records and the buffer with it.
  const std::string number = f4str(f->accnum);
  if (f4str(f->level)[0] == '1' || f4long(f->level) == 1) f4assign(f->parent, "");
  const std::string parent = f4str(f->parent);
  const char group = f4str(f->group)[0];
  const char type = f4str(f->acctyp)[0];
  const char useDep = f4str(f->usedep)[0];
  QTreeWidgetItem* caret = tree_->Caret();
  // Both sides are padded to 15 characters, so a difference in trailing blanks alone does not
  // count as a new parent.
  if (AccountKey(parent) != AccountKey(editParent_)) {
    int moved = 0;
    {
      // MoveAccount leaves GLACC on the last record of the branch. The block ends before the
      // result is used, so the table is back on the edited account by then.
      TablePlace keep(db->GLACC_data);
      MoveOverrides o;
      o.type = type;
      // Below the top the new parent decides the group, so the entered one is passed on only when
      // the parent is blank.
      if (IsBlankText(parent.c_str(), kAccountWidth)) o.group = group;
      moved = MoveToNewParent(number, parent, o);
    }
    if (moved != 1) return kOpRefused;
    // The move has replaced the item, so the pointer taken before it must be fetched again.
    caret = tree_->FindItem(number);
    if (caret != nullptr) {
      suppress_ = true;
      tree_->SelectOnly(caret);
      suppress_ = false;
    }
  }
  if (caret != nullptr) {
    if (AccItemRecord* r = tree_->FindRecord(caret)) {
      r->posting = type == '0';
      // A posting account that has become a summary account has no child items yet and needs the
      // placeholder to be opened. The flat list in name order has no use for one.
      if (!r->posting && caret->childCount() == 0 && tree_->order == 0) tree_->InsertPlaceholder(caret);
      tree_->SetImage(caret, r->posting ? kImagePosting : (caret->isExpanded() ? kImageSummaryOpen : kImageSummary));
    }
  }
  if (useDep != editUseDep_) {
    const long rec = d4recNo(db->GLACC_data);
    StampAccount(db);
    // The edited record is written before the question, because PassDepartmentUse walks through
    // other records of GLACC. Afterwards the table goes back to this one and the entered value is
    // set again.
    d4write(db->GLACC_data, rec, 0);
    // Only a summary account can have accounts below it, so for a posting account the question is
    // not asked.
    if (type == '1' && AskYesNoMessage(kMsgPassDepartmentUse)) PassDepartmentUse(db, number, useDep);
    d4go(db->GLACC_data, rec);
    f4assign(GetFldGLACC(*db)->usedep, std::string(1, useDep).c_str());
  }
  StampAccount(db);
  // The label follows the name once the framework has written the record.
  QTimer::singleShot(0, this, [this, number] { RefreshItem(tree_->FindItem(number)); });
  return kOpDefault;
}

// Deletes one account or the whole selection. A single account that may not go is refused with its
// message; in a selection such accounts are passed over without one and the rest are deleted.
int CGLAccForm::OnDelete() {
  std::vector<QTreeWidgetItem*> items = tree_->SelectedItems();
  if (items.empty()) return kOpRefused;
  // Each account deleted is logged under its own number here: the
  // framework's one entry would name the account shown next, and a refusal
  // would be logged as a delete. So the form answers "refused" to the
  // framework once it has done the work: nothing more is written or logged.
  auto deleted = [this](const std::string& number) {
    // Only a delete right of 2 is logged; with other values the account is deleted without an
    // entry.
    if (rights[kRightDelete] == 2) {
      const std::string key = TrimmedRight(number);
      WriteActivityLogKey(db, kMsgRecordDeleted, key.c_str(), key.c_str());
    }
  };
  QTreeWidgetItem* next = nullptr;
  if (items.size() == 1) {
    QTreeWidgetItem* item = items.front();
    const std::string number = Number(item, tree_);
    if (tree_->order == 0) tree_->LoadChildren(item);
    if (const int refusal = AccountDeleteRefusal(db, number)) {
      ShowErrorBox(refusal);
      return kOpRefused;
    }
    if (DeleteAccount(db, number) != 0) return kOpRefused;
    deleted(number);
    // The neighbours are worked out while the item is still in the tree, since its index is lost
    // once it is deleted.
    QTreeWidgetItem* parent = item->parent();
    const int index = parent != nullptr ? parent->indexOfChild(item) : tree_->indexOfTopLevelItem(item);
    const int count = parent != nullptr ? parent->childCount() : tree_->topLevelItemCount();
    auto sibling = [&](int i) { return parent != nullptr ? parent->child(i) : tree_->topLevelItem(i); };
    // The next sibling is preferred, then the previous one, then the parent. For the last of three
    // siblings, index 2, there is no index 3, so index 1 is taken; an only child gives its parent.
    next = index + 1 < count ? sibling(index + 1) : index > 0 ? sibling(index - 1) : parent;
    tree_->ForgetItem(item);
    delete item;
  } else {
    // The caret goes to the parent of the last selected account; in name
    // order to the account after the last, else the one before the first,
    // else the first one not selected. An account chosen so stays: it is
    // not among the selected ones.
    if (tree_->order == 0) {
      next = items.back()->parent();
    } else {
      // Selected items are about to be deleted, so the new caret must not be one of them.
      auto kept = [this](QTreeWidgetItem* i) { return i != nullptr && !tree_->IsSelected(i); };
      const int last = tree_->indexOfTopLevelItem(items.back());
      const int first = tree_->indexOfTopLevelItem(items.front());
      QTreeWidgetItem* after = last >= 0 ? tree_->topLevelItem(last + 1) : nullptr;
      QTreeWidgetItem* before = first > 0 ? tree_->topLevelItem(first - 1) : nullptr;
      next = kept(after) ? after : kept(before) ? before : nullptr;
      for (int i = 0; next == nullptr && i < tree_->topLevelItemCount(); ++i)
        if (kept(tree_->topLevelItem(i))) next = tree_->topLevelItem(i);
    }
    for (QTreeWidgetItem* item : items) {
      const std::string number = Number(item, tree_);
      if (AccountDeleteRefusal(db, number) != 0 || DeleteAccount(db, number) != 0) continue;
      deleted(number);
      tree_->ForgetItem(item);
      delete item;
    }
  }
  // The remembered move may name an account that has just been deleted, so it can no longer be
  // undone.
  undoValid_ = false;
  undoAccounts_.clear();
  suppress_ = true;
  tree_->SelectOnly(next);
  suppress_ = false;
  // The framework shows GLACC's record once this returns: the new caret's
  // account, or a blank record without one.
  if (next == nullptr || !SeekAccount(db, Number(next, tree_))) d4go(db->GLACC_data, 0);
  return kOpRefused;
}

// Cancelling an add or an edit gives back the tree that BeforeAdd or BeforeEdit had disabled.
void CGLAccForm::OnEsc() { tree_->setEnabled(true); }

// Replaces the tree with one flat list. Dragging, entry of the parent and the last undo all depend
// on the tree of parents and are switched off with it.
void CGLAccForm::SortByName() {
  if (tree_->order != 0) return;
  tree_->SetDragEnabled(false);
  // Filling the list replaces the items, so the caret is carried over as an account number.
  const std::string caret = Number(tree_->Caret(), tree_);
  suppress_ = true;
  tree_->order = 1;
  SetChartNumberOrder(false);
  tree_->FillByName();
  // FindItem is enough here because the list is flat; SortByNumber needs ExpandTo, as only its top
  // level is loaded at that moment.
  tree_->SelectOnly(tree_->FindItem(caret));
  suppress_ = false;
  undoValid_ = false;
  tree_->setFocus();
}

// Rebuilds the tree from its top level and opens only the path to the account that had the caret.
// Everything SortByName switched off is allowed again, except the undo, which stays dropped.
void CGLAccForm::SortByNumber() {
  if (tree_->order != 1) return;
  const std::string caret = Number(tree_->Caret(), tree_);
  suppress_ = true;
  tree_->order = 0;
  SetChartNumberOrder(true);
  tree_->SetDragEnabled(true);
  tree_->Empty();
  tree_->FillLevel(AccountKey(""), nullptr);
  tree_->SelectOnly(tree_->ExpandTo(caret));
  suppress_ = false;
  undoValid_ = false;
  tree_->setFocus();
}

void CGLAccForm::ExpandChart(bool expand) {
  QWidget* focus = QApplication::focusWidget();
  const std::string caret = Number(tree_->Caret(), tree_);
  suppress_ = true;
  tree_->ExpandAll(expand);
  // After expanding, the account's item is there to be found. After collapsing, its path may be
  // closed, so ExpandTo opens just that path and the caret stays on the same account.
  QTreeWidgetItem* item = expand ? tree_->FindItem(caret) : tree_->ExpandTo(caret);
  tree_->SelectOnly(item);
  suppress_ = false;
  // The command may come from the keyboard while a field is active, so the focus goes back to
  // where it was.
  if (focus != nullptr) focus->setFocus();
}

// Asks for the right first and for the new number second. ChangeAccountNumber then does the work,
// and the log, the tree and the shown record follow its result.
void CGLAccForm::ChangeAccountCode() {
  DATA4* glacc = db->GLACC_data;
  DATA4* isfld = db->ISFLD_data;
  if (glacc == nullptr || isfld == nullptr || d4recNo(glacc) < 1) return;
  FIELD4* oldField = d4field(isfld, "ACCNUM1");
  FIELD4* newField = d4field(isfld, "ACCNUM2");
  const std::string old = f4str(GetFldGLACC(*db)->accnum);
  f4assign(oldField, old.c_str());
  // Cuts the number to the length of the account picture, at least 1 and at most 15 characters. A
  // picture of 10 characters offers the first 10 as the start value.
  std::string typed = old.substr(0, std::min<size_t>(kAccountWidth, std::max<size_t>(1, std::strlen(Company().accountPicture))));
  f4assign(newField, typed.c_str());
  int right = GetChangeCodeRight();
  // The user's own right counts only together with the level. Otherwise the answer of the
  // authorisation takes its place, and it also decides below whether the change is logged.
  if (right <= 0 || GetUserLevel() < kApprovalLevel) {
    right = AuthorizeApprove(db, kApprovalLevel, kMsgAccountCodeChanged, -1);
    if (right < 1) return;
  }
  if (RunSubScreen(*this, kAccountCodeScreen, kAccountCodeDialog, nullptr, 0, kChartFormCallbacks, nullptr, 0) != 1) return;
  const std::string fresh = f4str(newField);
  // Looked up under the old number before the change, because the item's record still carries that
  // number.
  QTreeWidgetItem* item = tree_->FindItem(old);
  const bool done = ChangeAccountNumber(db, fresh) == kCascadeDone;
  // Only a change that was made is logged: one stopped by a record another
  // user holds leaves the old number valid, and running it again logs it.
  if (done && right == 2) {
    const std::string from = TrimmedRight(old), to = TrimmedRight(fresh);
    WriteActivityLogKey(db, kMsgAccountCodeChanged, from.c_str(), from.c_str(), to.c_str());
  }
  if (done && item != nullptr) {
    // The record gets its new number before RefreshItem, which uses it to find the label. The
    // siblings are then sorted again, since the new number can belong in another place.
    if (AccItemRecord* r = tree_->FindRecord(item)) std::snprintf(r->accnum, sizeof r->accnum, "%s", AccountKey(fresh).c_str());
    RefreshItem(item);
    if (item->parent() != nullptr) item->parent()->sortChildren(0, Qt::AscendingOrder);
  }
  // After a stopped change the old number is still the valid one, so the form goes back to that.
  SeekAccount(db, done ? fresh : old);
  ShowRecord();
}

void CGLAccForm::EditAccountRemarks() {
  if (IsNoRecord()) return;
  EditDocRemarks(*this, AccountKey(CurrentNumber()), "G1", "");
}

// Answers true for each command it knows, even when the mode keeps it from acting. Only a false
// lets OnFrameCommand pass the command on to the general frame.
bool CGLAccForm::OnCommand(int command) {
  switch (command) {
    case kCmdSortByName:
      SortByName();
      return true;
    case kCmdSortByNumber:
      SortByNumber();
      return true;
    case kCmdExpandChart:
    case kCmdExpandChartKey:
      ExpandChart(true);
      return true;
    case kCmdCollapseChart:
      ExpandChart(false);
      return true;
    case kCmdUndoDrop:
      UndoLastDrop();
      return true;
    case kCmdChangeCode:
    case kCmdChangeCodeAlt:
      // A change of number moves GLACC and shows another record, so it is not started while an
      // account is being added or edited.
      if (GetMode() == 0) ChangeAccountCode();
      return true;
    case kCmdRemark:
      EditAccountRemarks();
      return true;
    default:
      return false;
  }
}

// --- The frame --------------------------------------------------------------------------

namespace {
// The frame is given the number of entries, so this list needs no end mark; the button rows below
// end with a row of zeros.
const int kChartToolbar[] = {kCmdAdd,         kCmdEdit,         kCmdDelete,   kToolSeparator, kCmdCancel,
                             kCmdSave,        kToolSeparator,   kCmdFirst,    kCmdPrevious,   kCmdNext,
                             kCmdLast,        kToolSeparator,   kCmdRemark,   kCmdExpandChart, kCmdCollapseChart,
                             kCmdUndoDrop,    kToolSeparator,   kCmdChangeCode};
const ToolButtonRow kChartButtons[] = {
    {kCmdExpandChart, 5300, 5300, 0},
    {kCmdCollapseChart, 5301, 5301, 0},
    {kCmdUndoDrop, 5302, 5302, 0},
    {0, 0, 0, 0},
};

// The chart's own button texts. The ids 45301 to 45303 also name report
// commands, whose strings hold the report texts, and the shared texts of
// 53518 and 53550 speak of documents: the chart keeps its texts apart.
const std::pair<int, int> kChartButtonTexts[] = {
    {kCmdExpandChart, kStrExpandChartTip}, {kCmdCollapseChart, kStrCollapseChartTip},
    {kCmdUndoDrop, kStrUndoDropTip},       {kCmdRemark, kStrRemarkTip},
    {kCmdChangeCode, kStrChangeCodeTip},
};

// The button pictures of the chart, drawn on the toolbar's 24 x 24 grid.
QPixmap ChartButtonImage(int id) {
  QPixmap image(24, 24);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const bool grey = id == 28455;
  const QColor ink = grey ? QColor(150, 150, 150) : QColor(40, 40, 40);
  const QColor folder = grey ? QColor(200, 200, 200) : QColor(240, 200, 80);
  switch (id) {
    case 5300:
    case 5301: {
      // A branch of the tree beside a box with plus (expand) or minus.
      p.setPen(QPen(ink, 1));
      p.drawLine(QPointF(12.5, 6), QPointF(12.5, 20.5));
      // Each folder starts 2.5 above its line and is 5 high, so the three fill 8 to 13, 13 to 18
      // and 18 to 23 and just fit into the 24 rows.
      for (qreal y : {10.5, 15.5, 20.5}) {
        p.drawLine(QPointF(12.5, y), QPointF(15, y));
        p.setBrush(folder);
        p.drawRect(QRectF(15.5, y - 2.5, 6, 5));
      }
      p.setBrush(Qt::white);
      p.drawRect(QRectF(2.5, 2.5, 9, 9));
      p.drawLine(QPointF(4.5, 7), QPointF(9.5, 7));
      // The box runs from 2.5 to 11.5, so its centre is 7. The upright bar crosses the level one
      // there and turns the minus into a plus.
      if (id == 5300) p.drawLine(QPointF(7, 4.5), QPointF(7, 9.5));
      break;
    }
    case 5302: {
      // An arrow turning back.
      p.setPen(QPen(QColor(30, 90, 170), 2.2, Qt::SolidLine, Qt::RoundCap));
      QPainterPath path;
      path.moveTo(7, 9);
      path.cubicTo(14, 4, 22, 8, 20, 15);
      path.cubicTo(19, 19, 14, 20, 10, 19);
      p.drawPath(path);
      p.setBrush(QColor(30, 90, 170));
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(3, 9), QPointF(10, 4), QPointF(10, 14)}));
      break;
    }
    default:
      break;
  }
  return image;
}

// Registered once, unless the program already has pictures of these ids.
// The remark's picture is the program's own (28454).
void RegisterChartImages() {
  for (int id : {5300, 5301, 5302})
    if (ToolbarImage(id).isNull()) RegisterToolbarImage(id, ChartButtonImage(id));
}

// Tips and status-bar prompts of the chart's own buttons.
void ApplyChartButtonTexts(CModuleToolBar* bar) {
  if (bar == nullptr) return;
  for (const auto& [command, stringId] : kChartButtonTexts) {
    QToolButton* button = bar->Button(command);
    const std::string* text = UiResources().FindString(stringId);
    if (button == nullptr || button->defaultAction() == nullptr || text == nullptr) continue;
    QAction* action = button->defaultAction();
    const CommandText parts = SplitCommandText(*text);
    action->setToolTip(QString::fromStdString(parts.toolTip));
    // The connections the toolbar already has for this signal are removed first, or the shared
    // prompt would be set as well when the pointer enters the button.
    QObject::disconnect(action, &QAction::hovered, bar, nullptr);
    // The prompt is captured by value, because parts is gone at the end of this pass while the
    // connection lives on.
    QObject::connect(action, &QAction::hovered, bar, [prompt = parts.prompt] {
      if (MessagePresenter* m = GetMessagePresenter()) m->setStatusText(ToCp874(QString::fromStdString(prompt)));
    });
  }
}
}  // namespace

// The order matters: the pictures are registered before the toolbar is created, the texts are set
// once its buttons exist, and InitialUpdate comes last.
CGLAccFrame::CGLAccFrame(QWidget* parent) : CModuleFrame(parent), form_(new CGLAccForm) {
  form_->SetReadOnlyCommands(
      {kCmdSortByName, kCmdSortByNumber, kCmdExpandChart, kCmdExpandChartKey, kCmdCollapseChart});
  form_->SetWritingCommands({kCmdUndoDrop});
  form_->SetSelfCheckedCommands({kCmdRemark});
  RegisterChartImages();
  Create(form_, kChartToolbar, static_cast<int>(std::size(kChartToolbar)), kChartButtons);
  ApplyChartButtonTexts(ToolBar());
  // Ctrl+L: expand the chart.
  InstallFrameAccelerators(kChartAccelerators);
  // InitialUpdate can ask for closing while this constructor is still running. The connection is
  // therefore made before it, and the close itself waits for the event loop.
  connect(form_, &CDataForm::closeRequested, this, [this] { QTimer::singleShot(0, this, &QWidget::close); });
  connect(form_, &CDataForm::titleChanged, this, &QWidget::setWindowTitle);
  form_->InitialUpdate();
}

bool CGLAccFrame::OnFrameCommand(int command) {
  // The form has the first say, so its own handling of a command goes before that of the general
  // frame.
  if (form_->OnCommand(command)) return true;
  return CModuleFrame::OnFrameCommand(command);
}

// --- The picker ---------------------------------------------------------------------------

CAccSelectDlg::CAccSelectDlg(CQVData* db, const std::string& start, bool summaryOnly, bool expandAll, QWidget* parent)
    : QDialog(parent), tree_(new CAccTreeCtrl(this)) {
  setWindowTitle(SessionLanguage() == 'E' ? QStringLiteral("Select Account No.")
                                          : QStringLiteral("เลือกรหัสบัญชี"));
  auto* column = new QVBoxLayout(this);
  tree_->setObjectName(QStringLiteral("AccTree"));
  // Set before the tree is filled, because FillLevel and ExpandAll create the items.
  tree_->summaryOnly = summaryOnly;
  tree_->SetDatabase(db);
  tree_->setFont(QFont(QStringLiteral("Tahoma"), 10));
  column->addWidget(tree_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* expand = buttons->addButton(SessionLanguage() == 'E' ? QStringLiteral("Expand")
                                                                     : QStringLiteral("ขยาย"),
                                           QDialogButtonBox::ActionRole);
  column->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(expand, &QPushButton::clicked, this, [this] {
    QTreeWidgetItem* caret = tree_->currentItem();
    tree_->ExpandAll(true);
    if (caret != nullptr) tree_->scrollToItem(caret);
  });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { accept(); });
  // Opening or closing a branch also makes it the current item, so OK takes the account the user
  // last worked on.
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { tree_->setCurrentItem(item); });
  connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { tree_->setCurrentItem(item); });
  // The start: the account, or the next one in number order.
  std::string first;
  if (db != nullptr && UseGLACC(*db) != nullptr) {
    TablePlace keep(db->GLACC_data);
    DATA4* glacc = SelectGLACC1(*db);
    // Only the typed characters are compared: "11" stops at the first number that begins with 11,
    // or else at the next one after it. Past the end of the file first stays empty and the tree
    // starts at its first item.
    d4seekN(glacc, AccountKey(start).c_str(), static_cast<int>(TrimmedRight(start).size()));
    if (!d4eof(glacc)) first = f4str(GetFldGLACC(*db)->accnum);
  }
  tree_->FillLevel(AccountKey(""), nullptr);
  if (expandAll) tree_->ExpandAll(true);
  QTreeWidgetItem* item = first.empty() ? nullptr : tree_->ExpandTo(first);
  if (item == nullptr && tree_->topLevelItemCount() > 0) item = tree_->topLevelItem(0);
  if (item != nullptr) {
    tree_->setCurrentItem(item);
    tree_->scrollToItem(item);
  }
  tree_->setFocus();
  resize(360, 420);
}

// Without an account under the caret, OK counts as a cancel, so an accepted dialog has an account
// to give.
void CAccSelectDlg::accept() {
  QTreeWidgetItem* caret = tree_->currentItem();
  AccItemRecord* r = tree_->FindRecord(caret);
  if (r == nullptr) {
    reject();
    return;
  }
  chosen_ = r->accnum;
  QDialog::accept();
}

namespace {

// "glacc_Add" of the account list: a new account on the quick-add screen.
// 0 added, -1 cancelled.
int AddAccountFromList(CallbackCall& call) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  if (form == nullptr || form->db == nullptr) return -1;
  CQVData* db = form->db;
  DATA4* glacc = UseGLACC(*db);
  if (glacc == nullptr) return -1;
  // The record number is remembered before the buffer is blanked, so that a cancelled add can
  // return to the account that was there.
  const long rec = d4recNo(glacc);
  d4blank(glacc);
  GLACC_FLD* f = GetFldGLACC(*db);
  f4assignLong(f->level, 1);
  f4assign(f->acctyp, "0");
  f4assign(f->status, "A");
  if (RunSubScreen(*form, "GLACCADD.SCN", 0, nullptr, 1, nullptr, nullptr, 0) != 1) {
    if (rec > 0) d4go(glacc, rec);
    return -1;
  }
  char side = BalanceSideOfGroup(f4str(f->group)[0]);
  AccountFacts parent;
  const std::string parentNumber = f4str(f->parent);
  // The parent's side takes precedence, as in the chart's own add, so that the branch stays on one
  // side.
  if (!IsBlankText(parentNumber.c_str(), kAccountWidth) && ReadAccount(db, parentNumber, &parent)) side = parent.side;
  f4assign(f->nature, std::string(1, side).c_str());
  StampAccount(db);
  f4assign(f->creby, f4str(f->userid));
  f4assign(f->credat, f4str(f->chgdat));
  return d4append(glacc) == 0 ? 0 : -1;
}

}  // namespace

// Connects the chart to the rest of the program. Until this has run, RunAccountPicker has no
// runner and answers each request as cancelled.
void RegisterChartOfAccounts() {
  SetLedgerAccountAddHook(AddAccountFromList);
  RegisterFrameFactory(kCmdChartAccounts, [] { return new CGLAccFrame; });
  SetAccountPickerRunner([](FormScreen* form, FieldDesc* desc, std::string* text, bool summaryOnly, bool expandAll) {
    if (form == nullptr || form->db == nullptr || text == nullptr) return 0;
    // The field's control is optional. With one the dialog is placed beside it, without one it
    // opens with no parent and where the system puts it.
    QWidget* owner = desc != nullptr ? desc->control : nullptr;
    CAccSelectDlg dialog(form->db, *text, summaryOnly, expandAll, owner != nullptr ? owner->window() : nullptr);
    if (owner != nullptr) {
      const QRect field(owner->mapToGlobal(QPoint(0, 0)), owner->size());
      const QRect screen = QGuiApplication::primaryScreen()->geometry();
      const PickerPoint p = PlaceAccountPicker(dialog.width(), dialog.height(),
                                               {field.left(), field.top(), field.right(), field.bottom()},
                                               screen.width(), screen.height() + 20, screen.width(), screen.height());
      dialog.move(p.x, p.y);
    }
    if (dialog.exec() != QDialog::Accepted) return 0;
    // GLACC is left on the chosen account, which is why the field callbacks wrap the picker in a
    // TablePlace. The text changes only once the account has been found, so a failure keeps what
    // was typed.
    if (!SeekAccount(form->db, dialog.Chosen())) return 0;
    *text = dialog.Chosen();
    return 1;
  });
}
