// The data frame and data form: every module is an MDI child frame holding
// one form built from its screen definition, which runs the record cycle
// (add, edit, delete, save, cancel) on its current table with its own
// database object.
#pragma once

#include <QMdiSubWindow>
#include <QWidget>
#include <array>
#include <string>

#include "forms/fieldedit.h"
#include "forms/screendef.h"

struct DialogTemplate;

class CDataForm;

// Closes only when its form agrees.
class CDataFrame : public QMdiSubWindow {
  Q_OBJECT

 public:
  explicit CDataFrame(QWidget* parent = nullptr);
  // The frame takes the form as its widget.
  void SetForm(CDataForm* form);
  CDataForm* Form() const { return form_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  CDataForm* form_ = nullptr;
};

// Commands of the record cycle.
constexpr int kCmdAdd = 53504;
constexpr int kCmdDelete = 53506;
constexpr int kCmdSave = 53507;
constexpr int kCmdCancel = 53512;

// Results of OnAdd, OnEdit and OnDelete.
constexpr int kOpRefused = -1;
constexpr int kOpDefault = 0;
constexpr int kOpDone = 1;

// Right bytes of the module.
constexpr int kRightAdd = 2;
constexpr int kRightEdit = 3;
constexpr int kRightDelete = 4;

class CDataForm : public QWidget, public FormScreen, public FieldOwnerForm {
  Q_OBJECT

 public:
  explicit CDataForm(QWidget* parent = nullptr);
  ~CDataForm() override;

  // --- What module forms override -----------------------------------------
  // 1 when the frame may close; otherwise cancels the entry first.
  virtual int CanClose();
  // 0 refuses and the form stays in browse.
  virtual int BeforeAdd();
  virtual int BeforeEdit();
  // -1 refused (nothing written), 0 the form does the work, 1 done by the module.
  virtual int OnAdd();
  virtual int OnEdit();
  virtual int OnDelete();
  virtual void OnEsc();
  virtual void OnParamEsc();

  // The company's data, checked at the first update; a failure has been
  // shown and the form's frame closes. False then.
  bool FirstUpdate();
  // Loads the screen and makes a control per field in a default layout
  // (label from the prompt); -1 when the screen cannot be read.
  // With a dialog template of the screen's name (or the one set by
  // SetTemplateName) in the active resources, the template's placeholders
  // are replaced by the field controls instead.
  int LoadScreen(const std::string& name, const CallbackEntry* table);
  // The template a frame picks for its form: a name or a number as text.
  void SetTemplateName(const std::string& key) { templateKey_ = key; }
  // F24 (drop button), F6 or F7 (link button) on a field: its select list.
  virtual void OpenSelectList(FieldDesc& desc, int key) {}

  int GetMode() const { return mode; }
  int SetMode(int newMode);
  void SetKeyField(FIELD4* field) { keyField_ = field; }
  bool IsNoRecord() const;

  // The module's right bytes; a 0 byte has been told to the user.
  int CheckAddRight();
  int CheckEditRight();
  int CheckDeleteRight();

  // --- Record cycle ---------------------------------------------------------
  void RecordAdd();
  void RecordEdit();
  // Edit asked for by the user: refused with a message when editing is off.
  void RecordEditKey();
  void RecordDelete();
  void RecordSave();
  void RecordCancel();
  // Moves in browse, in the order of the current tag (no key range yet);
  // the record is shown afterwards.
  void GoFirst();
  void GoLast();
  void GoNext();
  void GoPrevious();
  // Reads the current record again: the next one when it is deleted or gone.
  void RereadRecord();

  // Checks one field and stores its value; false keeps the focus on it.
  bool ValidateField(FieldDesc& desc);
  // The current record in the controls.
  void ShowRecord();
  void SetFieldControlText(FieldDesc& desc, const std::string& text) override;

  std::array<char, 8> rights{1, 1, 1, 1, 1, 1, 1, 1};
  int lockOnEdit = 1;
  int checksEnabled = 0;
  int lastKey = 0;
  long rememberedRecord = 0;
  CQVData formDb{};

  // --- FieldOwnerForm -------------------------------------------------------
  int FormMode() const override { return mode; }
  int ActiveGrid() const override { return -1; }
  int FieldEditState(int controlId) const override;
  void SetFocusOnEditControl(int controlId) override { focusOnEdit_ = controlId; }
  void PostCommand(int command) override;

 signals:
  // The form cannot work (company data unusable): its frame closes.
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* MakeControl(FieldDesc& desc);
  void AddButtons(FieldDesc& desc);
  void BuildDefaultLayout();
  void BindTemplate(const DialogTemplate& dialog);
  void BindControl(FieldDesc& desc, QWidget* control);
  std::string ControlValue(const FieldDesc& desc) const;
  void SetControlValue(FieldDesc& desc, const std::string& value);
  std::string FieldText(const FieldDesc& desc) const;
  void StoreValue(FieldDesc& desc, const std::string& value);
  void FocusFirst();
  QWidget* FirstFocusControl() const;
  // The keys of the form itself, whichever control has the focus; true when
  // handled. desc is the field of that control, null for the form.
  bool HandleFormKey(QKeyEvent* key, FieldDesc* desc);
  void BackToBrowse(bool reread);
  void Unlock();
  void LogChange(int right, int msg);
  int CheckRight(int right, int message);
  FieldDesc* DescOf(QObject* control) const;
  std::string KeyText() const;

  std::string templateKey_;
  FIELD4* keyField_ = nullptr;
  int focusOnEdit_ = 0;
  int saving_ = 0;
  bool opened_ = false;
};
