// The data frame and data form: every module is an MDI child frame holding
// one form built from its screen definition, which runs the record cycle
// (add, edit, delete, save, cancel) on its current table with its own
// database object.
#pragma once

#include <QMdiSubWindow>
#include <QWidget>
#include <array>
#include <string>

#include "data/filter.h"
#include "forms/fieldedit.h"
#include "forms/formlayout.h"
#include "forms/screendef.h"

struct DialogTemplate;
class QAbstractButton;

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
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  CDataForm* form_ = nullptr;
};

// Commands of the record cycle.
constexpr int kCmdAdd = 53504;
constexpr int kCmdDelete = 53506;
constexpr int kCmdSave = 53507;
constexpr int kCmdCancel = 53512;
constexpr int kCmdParamEntry = 53541;
constexpr int kCmdSaveResume = 53542;
constexpr int kCmdRecordInfo = 53544;
constexpr int kCmdParamEsc = 53609;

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
  // The record information of the current record (Tab or Ctrl+I in browse).
  virtual void OnRecordInfo();
  // F1 on a form with a help page: "::/page" or "::/page#anchor"; the
  // help window of the language folder unless a form shows it otherwise.
  virtual void OpenHelp(const std::string& topic);

  // The company's data, checked at the first update; a failure has been
  // shown and the form's frame closes. False then.
  bool FirstUpdate();
  // Loads the screen and makes a control per field in a default layout
  // (label from the prompt); -1 when the screen cannot be read.
  // With a dialog template of the screen's name (or the one set by
  // SetTemplateName) in the active resources, the template's placeholders
  // are replaced by the field controls instead.
  // A low key confines the form to the key range from it to highKey. When
  // the table has no current record the form goes to its first record
  // (goFirst) or its last.
  int LoadScreen(const std::string& name, const CallbackEntry* table, const char* lowKey = nullptr,
                 const char* highKey = nullptr, int goFirst = 1, int gridMode = 0);
  // The template a frame picks for its form: a name or a number as text.
  void SetTemplateName(const std::string& key) { templateKey_ = key; }
  // F24 (drop button), F6 or F7 (link button) on a field: its select list.
  // The field's own select-list callback runs first.
  virtual void OpenSelectList(FieldDesc& desc, int key) {}

  int GetMode() const { return mode; }
  int SetMode(int newMode);
  void SetKeyField(FIELD4* field) { keyField_ = field; }
  bool IsNoRecord() const;
  // "CO - text" from the code's first two characters; also the frame's title.
  void SetTitleText(const std::string& code, const std::string& text);
  void SetTitleFromResource(int stringId);
  const std::string& GetTitle() const { return title; }
  // Buttons and menus follow the mode at once.
  void UpdateToolbar() { emit commandStatesChanged(); }

  // The module's right bytes; a 0 byte has been told to the user.
  int CheckAddRight();
  int CheckEditRight();
  int CheckDeleteRight();
  int CheckPrintRight();
  int CheckCancelDocRight();
  int GetApproveRight() const { return rights[7]; }

  // --- Record cycle ---------------------------------------------------------
  void RecordAdd();
  void RecordEdit();
  // Edit asked for by the user: refused with a message when editing is off.
  void RecordEditKey();
  // Edit, then parameter entry (mode 4).
  void RecordParamEntry();
  void PostParamEntry() { PostCommand(kCmdParamEntry); }
  void RecordDelete();
  // F9 saves; Save and resume (Enter on a last field) goes back to the grid
  // the entry came from, when there is one.
  void RecordSave() { SaveRecord(true); }
  void RecordSaveResume() { SaveRecord(false); }
  void RecordCancel();
  // Moves in browse through the table's filter and relations, within the
  // key range; the record is shown afterwards. An empty range leaves the
  // form on no record.
  void GoFirst();
  void GoLast();
  void GoNext();
  void GoPrevious();
  // n records on; a move that fails goes back to where it started.
  int SkipRecords(long n);

  // --- Key range --------------------------------------------------------------
  // Keys of the current tag from low (over its length) up to every key that
  // begins with high. The table's own filter is asked after the range's.
  void SetKeyRange(const std::string& low, const std::string& high);
  bool HasKeyRange() const { return rangeExpr_ != nullptr; }
  // The range as the table's filter, only for the length of a move.
  void ApplyRangeFilter() override;
  void RemoveRangeFilter() override;
  int navDirection = 1;
  int rangeScratch = 0;
  // Reads the current record again: the next one when it is deleted or gone.
  void RereadRecord();

  // Checks one field and stores its value; false keeps the focus on it.
  bool ValidateField(FieldDesc& desc);
  // The current record in the controls: with readOnlyOnly only the fields
  // that cannot be edited.
  void ShowRecord(int readOnlyOnly = 0, int grids = 1);
  void SetFieldControlText(FieldDesc& desc, const std::string& text) override;
  // The buttons beside editable fields, and whether radio buttons can be chosen.
  void EnableFieldControls(int flag);
  // Every input field to its screen edit state (flag set) or read-only.
  void SetFieldsEditable(int flag);
  void SetFieldsFont(const QFont& font);

  std::array<char, 8> rights{1, 1, 1, 1, 1, 1, 1, 1};
  int lockOnEdit = 1;
  int checksEnabled = 0;
  int lastKey = 0;
  long rememberedRecord = 0;
  int commandOrigin = 0;
  int assignWithoutCheck = 0;
  int deletedWarningGiven = 0;
  CQVData formDb{};

  // --- What the form's grids use ------------------------------------------
  // The grid the form's commands address: -1 none, -2 none may be entered,
  // 88888 a grid entered from the header being saved, else its index.
  int activeGrid = -1;
  int gridToResume = -1;
  // The user clicked into a grid (the click already started the row edit).
  int clickFlag = 0;
  // A module's BeforeAdd or BeforeEdit moved or changed the grid's table.
  int callbackChangedTable = 0;
  // The entry came back from a grid (Save and resume).
  int gridResumed = 0;
  // The current record as the one a cancel goes back to.
  void RememberRecord() { rememberedRecord = currentTable != nullptr ? d4recNo(currentTable) : 0; }
  void BackToBrowse(bool reread);
  // A grid row stored (op 0 added, 1 changed) or deleted (2): a grid-mode
  // form logs it by its key when the right says so, another is marked dirty.
  void GridRowChanged(int op);
  // Esc in a grid ends the entry: a changed document (not a grid-mode form)
  // that did not come back from its grid logs the change.
  void GridEscaped();
  // A Save is running.
  int IsSaving() const { return saving_; }

  // --- FieldOwnerForm -------------------------------------------------------
  int FormMode() const override { return mode; }
  int ActiveGrid() const override { return activeGrid; }
  int FieldEditState(int controlId) const override;
  void SetFocusOnEditControl(int controlId) override { focusOnEdit_ = controlId; }
  void PostCommand(int command) override;

  // The frame's state: minimised forms check no fields; activation.
  void FrameMinimised(bool minimised);
  void FrameActivated(bool active);

 signals:
  // The form cannot work (company data unusable): its frame closes.
  void closeRequested();
  void titleChanged(const QString& title);
  void commandStatesChanged();
  // The frame moved (for a listener placed at the form's edge).
  void frameMoved();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Controls (formcontrols_qt.cpp).
  QWidget* MakeControl(FieldDesc& desc);
  void AddButtons(FieldDesc& desc);
  void PlaceButtons(FieldDesc& desc);
  void BuildDefaultLayout();
  void BindTemplate(const DialogTemplate& dialog);
  void BindControl(FieldDesc& desc, QWidget* control);
  void ApplyLabelRules(QWidget* label, int id, bool textStatic, PanelTracker& panels);
  void Anchor(QWidget* control, const Anchors& anchors);
  void ApplyColours(FieldDesc& desc);
  void RefreshColours();
  std::string ControlValue(const FieldDesc& desc) const;
  void SetControlValue(FieldDesc& desc, const std::string& value);
  std::string FieldText(const FieldDesc& desc) const;
  void StoreValue(FieldDesc& desc, const std::string& value);
  bool ShowsErrorItem(const FieldDesc& desc) const;
  void ButtonClicked(FieldDesc& desc);

  // Entry (dataform_qt.cpp).
  void SaveRecord(bool noResume);
  void FocusFirst();
  QWidget* FirstFocusControl() const;
  void FieldEntered(FieldDesc& desc);
  void DeferredCheck(FieldDesc& left);
  void Refocus(FieldDesc& desc);
  void AfterFieldPassed(FieldDesc& desc);
  int FieldIndex(const QWidget* control) const;
  // The keys of the form itself, whichever control has the focus; true when
  // handled. desc is the field of that control, null for the form.
  bool HandleFormKey(QKeyEvent* key, FieldDesc* desc);
  bool HandleFieldKey(QKeyEvent* key, FieldDesc& desc);
  void RunFieldSelectList(FieldDesc& desc, int key);
  void Unlock();
  // After a failed write: the engine's error shown (once) and cleared, so
  // that the form's next call of its engine works.
  void EndWriteFailure(int errorBefore, int result);
  void LogChange(int right, int msg);
  int CheckRight(int right, int message);
  FieldDesc* DescOf(QObject* control) const;
  std::string KeyText() const;
  void WarnIfDeleted();

  static int RangeFilter(void* form);
  void ClearKeyRange();

  std::string templateKey_;
  EXPR4* rangeExpr_ = nullptr;
  std::string lowKey_;
  std::string highKey_;  // the given high key and one byte 0xFF
  X4FilterRoutine chainedRoutine_ = nullptr;
  void* chainedData_ = nullptr;
  FIELD4* keyField_ = nullptr;
  int focusOnEdit_ = 0;
  int saving_ = 0;
  bool opened_ = false;
  QWidget* firstFocus_ = nullptr;  // the first editable control in the template's order
  QWidget* lastFocused_ = nullptr;
  QWidget* refocusControl_ = nullptr;
  int refocusFlag_ = 0;
  QWidget* focusBeforeMinimise_ = nullptr;
  // Anchored controls with their first place, against the form's first size.
  struct AnchoredControl {
    QWidget* control;
    LayoutRect original;
    Anchors anchors;
  };
  std::vector<AnchoredControl> anchored_;
  QSize layoutBase_;
};
