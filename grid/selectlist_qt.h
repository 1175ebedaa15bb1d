// The select list: a modal list of a lookup's table in a grid, opened at
// the typed value, from which Enter takes a row's key into the field. The
// select-list callbacks of the screens ("isdepsl" and its kin) run it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <string>
#include <utility>
#include <vector>

#include "forms/callbacks.h"
#include "shell/resources_qt.h"

class CBoundGrid;
class CGridCtrl;
class FormScreen;
struct FieldDesc;

constexpr int kSelectListDialog = 28416;

// The logged-in user's eight right bytes of a module (Add and Edit of a list
// are greyed by them); the security tables unless another is set (null sets
// them back).
using ListRightsReader = int (*)(const char* module, char* rights);
void SetListRightsReader(ListRightsReader reader);
constexpr int kSelectListGridPlace = 28417;

class CSelectListDlg : public CResourceDialog {
  Q_OBJECT

 public:
  explicit CSelectListDlg(QWidget* parent = nullptr);
  ~CSelectListDlg() override;

  // Before the run: the lookup, the field it serves, the caller's text
  // (null: no value to take) and the value's width.
  void Setup(LookupDesc* lookup, FieldDesc* desc, std::string* text, int width);
  void SetStartRecord(long record) { startRecord_ = record; }
  long StartRecord() const { return startRecord_; }
  CGridCtrl* Grid() const { return grid_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void OnCommand(int id) override;
  void reject() override;

 private:
  void InitDialog();
  // The first size and places that resizing moves from.
  void RememberLayout();
  QSize layoutBase_;
  QRect gridBase_;
  bool placedAbove_ = false;  // opened above its field
  std::vector<std::pair<QWidget*, QPoint>> buttonBase_;
  void TakeRow();
  void Back();
  DATA4* Table() const;

  LookupDesc* lookup_ = nullptr;
  FieldDesc* desc_ = nullptr;
  std::string* text_ = nullptr;
  int width_ = 0;
  long startRecord_ = 0;
  long savedRecord_ = 0;
  std::string savedBuffer_;
  bool hasSavedBuffer_ = false;
  int savedChanged_ = 0;  // the form's record was being changed
  TAG4* savedTag_ = nullptr;
  CGridCtrl* grid_ = nullptr;
  bool opened_ = false;
};

constexpr int kMultiSelectDialog = 28425;

// What the caller of a multi-selection is asked: fn(form, code, index,
// count) → 1 accepts. Codes: 13 a row picked with Enter (index of its entry
// when it is chosen already, else -1), 0x87 a row shown while filling, 116
// Proceed, 117 Select All; count is the number chosen before the change.
using MultiSelectNotify = int (*)(FormScreen* form, int code, int index, int count);

// A list from which Enter chooses and unchooses records, up to a maximum.
// The caller's buffer holds maxItems entries of itemSize bytes; each chosen
// one starts with the record number (32 bits), in the order chosen.
class CMultiSelectDlg : public CResourceDialog {
  Q_OBJECT

 public:
  explicit CMultiSelectDlg(QWidget* parent = nullptr);
  void Setup(LookupDesc* lookup, MultiSelectNotify notify, char* items, int itemSize, int maxItems, int selectAll);
  void SetStartRecord(long record) { startRecord_ = record; }
  int ItemCount() const { return count_; }
  long ItemRecord(int index) const;
  CGridCtrl* Grid() const { return grid_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void OnCommand(int id) override;
  void reject() override;

 private:
  static void RowHandler(CBoundGrid* grid, LookupDesc* lookup, int row, int key, long record, void* arg);
  // Where the list opens: the remembered rectangle, else by the lookup's
  // position and width over the main window or the active view.
  void Place();
  // The window rectangle kept in the lookup for the next opening.
  void Remember();
  void Row(int row, int key, long record);
  // A row shown again from its record after it was chosen or dropped.
  void Reshow(int row, long record);
  int Find(long record) const;
  void ShowCount();
  void Mark(int row, int image);

  LookupDesc* lookup_ = nullptr;
  MultiSelectNotify notify_ = nullptr;
  char* items_ = nullptr;
  int itemSize_ = 0;
  int maxItems_ = 0;
  int selectAll_ = 0;
  int count_ = 0;
  long startRecord_ = 0;
  CGridCtrl* grid_ = nullptr;
  bool opened_ = false;
};

// "isdepsl": the department list (code table ISTAB, type 50) for a field.
int DepartmentSelectList(CallbackCall& call);

// The form's browse list (Alt+L), the select lists of the form layer's
// list callbacks and the condition inquiry (Alt+K) through the select-list
// and inquiry dialogs; called at start-up.
void RegisterFormBrowseList();
// The select lists of this layer, for the global screen table.
extern const CallbackEntry kSelectListCallbacks[];
