// The select list: a modal list of a lookup's table in a grid, opened at
// the typed value, from which Enter takes a row's key into the field. The
// select-list callbacks of the screens ("isdepsl" and its kin) run it.
#pragma once

#include <string>

#include "forms/callbacks.h"
#include "shell/resources_qt.h"

class CGridCtrl;
struct FieldDesc;

constexpr int kSelectListDialog = 28416;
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
  void OnCommand(int id) override;
  void reject() override;

 private:
  void InitDialog();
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
  TAG4* savedTag_ = nullptr;
  CGridCtrl* grid_ = nullptr;
  bool opened_ = false;
};

// "isdepsl": the department list (code table ISTAB, type 50) for a field.
int DepartmentSelectList(CallbackCall& call);
// The select lists of this layer, for the global screen table.
extern const CallbackEntry kSelectListCallbacks[];
