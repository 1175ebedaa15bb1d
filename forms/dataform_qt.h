// The data frame and data form: every module is an MDI child frame holding
// one form built from its screen definition, which runs the record cycle
// (add, edit, delete, save, cancel) on its current table with its own
// database object.
#pragma once

#include <QMdiSubWindow>
#include <QWidget>
#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>

#include "data/filter.h"
#include "forms/fieldedit.h"
#include "forms/formlayout.h"
#include "forms/screendef.h"

struct DialogTemplate;
class QFormLayout;
class QAbstractButton;
class QMdiArea;

class CDataForm;
class CGridCtrl;
class CPageTabCtrl;

// A form grid as the form drives it. The grid layer makes them (its table
// grid) through the factory it installs at start-up.
constexpr int kMaxFormGrids = 7;
constexpr int kMsgActivateFirstGrid = 12345;
class FormGrid {
 public:
  virtual ~FormGrid() = default;
  virtual QWidget* Window() = 0;
  virtual CGridCtrl* Ctrl() = 0;
  // Binds the grid to its lookup and fills its rows from the table.
  virtual void Bind(LookupDesc* lookup) = 0;
  // The rows again from the table; the table stays on its record.
  virtual void Reload(int clear) = 0;
  // 0 browsing, 1 adding a row, 2 editing a row.
  virtual int RowEditState() const = 0;
  // Starts a row add (1) or edit (2).
  virtual void StartRow(int kind) = 0;
  // Browse state with the focus.
  virtual void Browse() = 0;
  // One of the grid's keys (first, last, up, down).
  virtual void SendKey(int vk) = 0;
  virtual void ShowRecordRow(long record) = 0;
  virtual int GoToFocusedRecord() = 0;
  // The grid's table (or its lines) on a row's record.
  virtual void LoadRow(int row) = 0;
  virtual void SetIndex(int index) = 0;
  // The focused row shows its record as the table holds it now (a field
  // callback changed the record).
  virtual void RefreshRow() = 0;
  // The height that shows the heading and rows data rows, a horizontal
  // scroll bar and the border; 0 when the grid cannot tell.
  virtual int HeightForRows(int /*rows*/) { return 0; }
};
using FormGridFactory = std::function<FormGrid*(QWidget* parent)>;
void SetFormGridFactory(FormGridFactory factory);

// Closes only when its form agrees.
class CDataFrame : public QMdiSubWindow {
  Q_OBJECT

 public:
  // How the frame comes up the first time it is shown in an area: as
  // placed; filling the area when the screen is small or the window the
  // user works in is maximised (the list modules); centred in the area
  // when the screen is small (the one-record settings).
  enum class Opening { kAsPlaced, kMaximiseWhenDue, kCentreOnSmallScreen };

  explicit CDataFrame(QWidget* parent = nullptr);
  // The frame takes the form as its widget, in a pane that scrolls when
  // the frame is smaller than the form's least size.
  void SetForm(CDataForm* form);
  CDataForm* Form() const { return form_; }
  QWidget* FormPane() const { return formPane_; }
  void SetOpening(Opening opening) { opening_ = opening; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The first size: what the form's screen wants with the frame around
  // it, as far as the area allows.
  void FitToScreen(const QMdiArea* area);

  CDataForm* form_ = nullptr;
  QWidget* formPane_ = nullptr;
  Opening opening_ = Opening::kAsPlaced;
  bool opened_ = false;
};

// The program's small-screen flag as the main window's area carries it
// (false for any other area).
bool IsSmallScreenArea(const QMdiArea* area);
// Whether a window opening in the area is to fill it: the screen is small,
// or another window of the area is maximised (the one the user works in).
bool OpensMaximised(const QMdiArea* area, const QMdiSubWindow* opening);
// True while the window holding w changes between maximised, restored and
// minimised: the focus the change takes from an edit comes back to it, so
// its leaving (a check, the end of a cell's edit) does not run.
bool FrameChangingState(const QWidget* w);

// Commands of the record cycle.
constexpr int kCmdAdd = 53504;
constexpr int kCmdDelete = 53506;
constexpr int kCmdSave = 53507;
constexpr int kCmdCancel = 53512;
constexpr int kCmdParamEntry = 53541;
constexpr int kCmdSaveResume = 53542;
constexpr int kCmdRecordInfo = 53544;
constexpr int kCmdParamEsc = 53609;

// Browse commands every form answers.
constexpr int kCmdFirst = 53508;
constexpr int kCmdPrevious = 53509;
constexpr int kCmdNext = 53510;
constexpr int kCmdLast = 53511;
constexpr int kCmdBrowseList = 53527;
constexpr int kCmdBrowseListFromStart = 53528;
constexpr int kCmdChangeCode = 53550;
constexpr int kCmdInquiry = 53553;
constexpr int kCmdCancelDocument = 53515;
constexpr int kCmdPrint = 53517;
constexpr int kCmdPrintMenu = 53538;
constexpr int kCmdPrintFirst = 53592;  // the first entry of a Print menu
constexpr int kCmdFindKey = 53601;

// The select-list dialog over a form's List lookup (filled by the select
// lists at start-up). It opens on the lookup table's current record (or its
// first row with fromStart) and returns 1 with the table on the chosen
// record, 0 for Cancel.
struct LookupDesc;
using BrowseListRunner = std::function<int(class CDataForm& form, LookupDesc& list, bool fromStart)>;
void SetBrowseListRunner(BrowseListRunner runner);
// The installed list over any lookup of a form; 0 (nothing shown) when
// none is installed.
int RunBrowseListDialog(CDataForm& form, LookupDesc& list, bool fromStart);
// The "Inquiry by Condition" box: expression holds the last condition and
// receives the answer; false for Cancel.
using InquiryPrompt = std::function<bool(std::string& expression)>;
void SetInquiryPrompt(InquiryPrompt prompt);
// The record information of a form's current record (or of its active
// grid's table), filled by the record information dialog.
using RecordInfoRunner = std::function<void(class CDataForm& form)>;
void SetRecordInfoRunner(RecordInfoRunner runner);

// Results of OnAdd, OnEdit and OnDelete.
constexpr int kOpRefused = -1;
constexpr int kOpDefault = 0;
constexpr int kOpDone = 1;

// A click on a check box or radio field: the box toggled, the field's first
// character set to its value in text ('Y'/'N', or the radio's own). False
// when the click changes nothing (a radio turned off, another control).
bool TakeButtonClick(FieldDesc& desc, std::string& text);

// Right bytes of the module.
constexpr int kRightAdd = 2;
constexpr int kRightEdit = 3;
constexpr int kRightDelete = 4;
constexpr int kRightPrint = 5;
constexpr int kRightCancelDoc = 6;
constexpr int kRightApprove = 7;

class CDataForm : public QWidget, public FormScreen, public FieldOwnerForm {
  Q_OBJECT

 public:
  explicit CDataForm(QWidget* parent = nullptr);
  ~CDataForm() override;
  // Whether the form is still open: made and neither closed by its frame
  // nor destroyed. A report printing for a form stops once it is not.
  static bool IsOpen(const CDataForm* form);

  // --- What module forms override -----------------------------------------
  // 1 when the frame may close; otherwise cancels the entry first.
  virtual int CanClose();
  // 0 refuses and the form stays in browse.
  virtual int BeforeAdd();
  virtual int BeforeEdit();
  // -1 refused (nothing written), 0 the form does the work, 1 done by the module.
  virtual int OnAdd();
  virtual int OnEdit();
  // Before the delete question: 0 refuses at once (the form has said why).
  virtual int BeforeDelete();
  virtual int OnDelete();
  virtual void OnEsc();
  virtual void OnParamEsc();
  // A document added in this entry whose lines are being left with none:
  // true when the module would drop it (none by default). DropNewRecord
  // removes it, gives its number back where it can and puts the form on
  // the record to show instead (remembered); true when dropped.
  virtual bool NewRecordIsEmpty() { return false; }
  virtual bool DropNewRecord() { return false; }
  // The record information of the current record (Tab or Ctrl+I in browse).
  virtual void OnRecordInfo();
  // Print (53517) in the forms that map it: the first entry of the Print menu.
  virtual void OnPrintCommand(int command) {}
  // A command sent to the form itself that neither the record cycle nor
  // the browse commands know (the template editor's return to a print
  // family): true when taken. None by default.
  virtual bool OnOtherCommand(int command) { return false; }
  // The state rule of a command of the module's own (the shared rules
  // know nothing of it): -1 no rule, else 0 or 1. Asked for the toolbar.
  virtual int OwnCommandState(int command) const { return -1; }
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
  // Whether the screen was laid out by the program for want of a template.
  bool HasGeneratedLayout() const { return generatedRows_ != nullptr; }
  // The size the loaded screen wants: its template's, or what the rows of
  // a generated layout need; invalid before a screen is loaded.
  QSize ScreenSize() const;
  QSize sizeHint() const override;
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
  // The command-state rules of the toolbar and menus, also asked by every
  // command before it runs, however it was sent.
  bool CommandEnabled(int command) const;
  bool CommandChecked(int command) const;
  // A command from the toolbar, a menu, a key or posted: refused without a
  // word when its state rule disables it (a right of 0 on its own still
  // gets the command's message). False for a command the form does not know.
  bool RunCommand(int command);
  // Buttons and menus follow the mode at once.
  void UpdateToolbar() { emit commandStatesChanged(); }

  // The module's right bytes; a 0 byte has been told to the user.
  int CheckAddRight();
  int CheckEditRight();
  int CheckDeleteRight();
  int CheckPrintRight();
  int CheckCancelDocRight();
  int GetApproveRight() const { return rights[7]; }
  // The commands a window adds beside Add, Edit and Delete that write (a
  // sale, a re-post, a recalculation, a key that enters a grid's editing):
  // each needs a right byte, the edit right where no other fits. The state
  // rule greys it without that right, as it does Edit.
  void SetWritingCommand(int command, int right = kRightEdit);
  // Writing commands whose handler decides in which mode they run (a key
  // that opens a document's lines while it is entered): the right byte
  // alone greys and refuses them.
  void SetWritingCommands(std::initializer_list<int> commands, int right = kRightEdit);
  // The commands a window adds that write nothing (a search, a page, a
  // view, another window): any user who opened the window may use them.
  // A command neither shared nor declared either way is taken as writing
  // with the edit right.
  void SetReadOnlyCommands(std::initializer_list<int> commands);
  // Commands whose handler asks the rights it needs itself (a document's
  // remarks, which the add or the edit right allows): the rule leaves them.
  void SetSelfCheckedCommands(std::initializer_list<int> commands) { SetReadOnlyCommands(commands); }
  bool IsReadOnlyCommand(int command) const { return readOnlyCommands_.count(command) != 0; }
  bool WritingCommandInAnyMode(int command) const { return anyModeCommands_.count(command) != 0; }
  // The right byte a writing command needs; -1 for any other command.
  int WritingCommandRight(int command) const;
  // Whether the shared rule or the window's declarations know the command.
  bool KnowsCommand(int command) const;
  // Before a writing command runs: false, its refusal told, without the right.
  bool AllowWritingCommand(int command);
  // After it wrote: the record-changed entry of the activity log under the
  // form's key, for a right held as "allowed and logged".
  void LogWritingCommand(int command);
  // The eighth right byte also governs the Change Code commands.
  int GetChangeCodeRight() const { return rights[7]; }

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
  // The record of key (prefix + key) on the current tag. A key not there asks
  // whether to show the following record; one outside the range or past
  // the end says so and keeps the record shown. Returns the seek's result.
  int SeekRecord(const std::string& key, const std::string& prefix = std::string());
  // The form's current tag; the List lookup's active key follows it.
  void SelectTag(TAG4* tag);
  // Alt+L: the List lookup's select list, on the current record or from its
  // first row; the chosen record is shown and its key's tag kept.
  void BrowseList(bool fromStart);
  // Alt+K: the select list of the records that meet a typed condition.
  void Inquiry();
  std::string inquiryExpression;

  // --- Key range --------------------------------------------------------------
  // Keys of the current tag from low (over its length) up to every key that
  // begins with high. The table's own filter is asked after the range's.
  void SetKeyRange(const std::string& low, const std::string& high);
  bool HasKeyRange() const { return rangeExpr_ != nullptr; }
  // The table stands on a record whose key lies in the range (any record
  // does without a range).
  bool RecordInKeyRange();
  void GoToNoRecord();
  const std::string& LowKey() const { return lowKey_; }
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
  void ShowRecord(int readOnlyOnly = 0, int withGrids = 1);
  // The fields from firstField on shown from the record (a sub-screen's own,
  // which sit after the form's: the form behind keeps what it showed).
  void ShowFieldsFrom(size_t firstField, int readOnlyOnly);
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
  // Esc in a grid ends the entry: a header value changed meanwhile (by a
  // line's sub-screen) is stored before the record is read again, and a
  // changed document (not a grid-mode form) that did not come back from its
  // grid logs the change.
  void GridEscaped();
  // Esc leaving the lines of a document added in this entry completes the
  // document: with askBeforeLinesEnd the user is asked first (1311), unless
  // the form's Save is ending them. A document left with no lines is given
  // up as an add cancelled (1312), unless the Save ends them: it is
  // dropped, and RecordDropped tells the grid to post nothing. False keeps
  // the lines open.
  bool ConfirmLinesEnd();
  // The grid posts nothing as it is left: the document was dropped, or its
  // lines were handed over (HandLinesOver).
  bool RecordDropped() const { return recordDropped_ || linesHandedOver_; }
  FormGrid* GridAfterHeader(const FieldDesc& desc) const;
  int askBeforeLinesEnd = 0;
  // A Save is running.
  int IsSaving() const { return saving_; }

  // --- Grids -----------------------------------------------------------------
  // Shows the grid's page, makes it active and starts a row add (kind 1) or
  // edit (kind 2); an empty slot says "Grid was not defined in this page".
  void GridCommand(int kind, int index);
  void GridAddRow(int index) { GridCommand(1, index); }
  void GridEditRow(int index) { GridCommand(2, index); }
  // The header's record locked and read again, BeforeEdit asked, then the
  // grid entered in browse state; a refusal or a failed lock unlocks and
  // goes back to browse.
  void BeginGridEdit(int index, int lock);
  void ActivateGrid(int index);
  int GetGridEditState(int index) const;
  void LoadGridRow(int index, int row);
  int GetGridIndex(const FormGrid* grid) const;
  // The index of the grid a screen section names, -1 when none shows it.
  int GridOfSection(const char* section) const;
  void ReloadGrid(int index, int clear);
  void GoToGridRowRecord();
  // Grid-mode forms: every key of grid 0 begins with text.
  void SetGridKeyPrefix(const std::string& text);
  FormGrid* Grid(int index) const {
    return index >= 0 && index < gridCount ? grids[static_cast<size_t>(index)] : nullptr;
  }
  std::array<FormGrid*, kMaxFormGrids> grids{};
  std::array<int, kMaxFormGrids> gridPages{};
  int gridCount = 0;
  // Shows a tab page (0 the first); -1 or no tab control: nothing.
  void ShowPage(int page);

  // --- Tab pages -------------------------------------------------------------
  CPageTabCtrl* TabControl() const { return tabCtrl_; }
  void DisableTabPage(int index);
  void EnableTabPage(int index);
  void EnableAllTabPages();
  // The fields of page index + 1 to their screen edit state (flag) or read
  // only; its grids like them with grids, else the opposite.
  void SetPageFieldsEditable(int index, int flag, int grids);
  // Message 12345: grid 0 active, in browse state with the focus.
  void PostFormMessage(int message);

  // --- FieldOwnerForm -------------------------------------------------------
  int GridRowEditState(const FieldDesc& column) const override;
  // The grid showing the column (the active grid for a field outside any
  // grid) shows its focused row's record again.
  void RefreshGridRow(FieldDesc& desc) override;
  int GetLastKey() const override { return lastKey; }
  void SetLastKey(int key) override { lastKey = key; }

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
  // Print menu (53538): the frame shows its Print button's menu.
  void printMenuRequested();
  // A grid or field on tab page (0 the first) is to be shown.
  void pageRequested(int page);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  // Leaves the lines grid as Esc does, unasked and ending nothing: what the
  // form hands the lines to (a picker) fills and ends them.
  void HandLinesOver(FormGrid* grid);
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Controls (formcontrols_qt.cpp).
  QWidget* MakeControl(FieldDesc& desc);
  void AddButtons(FieldDesc& desc);
  void PlaceButtons(FieldDesc& desc);
  void BuildDefaultLayout();
  void BindTemplate(const DialogTemplate& dialog);
  // The [Tab] section: a page per line, its fields read from its own file.
  void LoadTabPages(QWidget* placeholder);
  QWidget* bindHost_ = this;  // where template controls are bound
  CPageTabCtrl* tabCtrl_ = nullptr;
  void BindControl(FieldDesc& desc, QWidget* control);
  // The Grid field's grid at rect (empty: laid out by the caller); null
  // without a section, a factory or a free slot.
  QWidget* MakeFormGrid(FieldDesc& desc, const QRect& rect);
  void ApplyLabelRules(QWidget* label, int id, bool textStatic, PanelTracker& panels);
  void Anchor(QWidget* control, const Anchors& anchors);
  // Each grid of the form keeps two rows: too low a grid grows, the top
  // grid alone takes the window's growth, and the form's minimum size stops
  // a window too small for that from crushing them (its frame scrolls).
  void FitLayoutToGrids();
  // The anchored controls placed for the form's present size.
  void PlaceAnchored();
  void ApplyColours(FieldDesc& desc);
  void RefreshColours();
  std::string ControlValue(const FieldDesc& desc) const;
  void SetControlValue(FieldDesc& desc, const std::string& value);
  std::string FieldShownText(const FieldDesc& desc) const;
  void StoreValue(FieldDesc& desc, const std::string& value);
  bool ShowsErrorItem(const FieldDesc& desc) const;
  // The value checks every entered value passes; false after the message.
  bool DateFits(FieldDesc& desc, const std::string& text);
  bool NumberFits(FieldDesc& desc, const std::string& text);
  // A field's new text differs from its text on entry, an empty one included.
  bool ChangedFromEntry(const FieldDesc& desc, const std::string& fieldText) const;
  // The field last entered shows other text than when it was entered.
  bool TypedSinceEntry() const;
  void ButtonClicked(FieldDesc& desc);

  // Entry (dataform_qt.cpp).
  void SaveRecord(bool noResume);
  void FocusFirst();
  QWidget* FirstFocusControl() const;
  QWidget* FirstShownInput() const;
  QWidget* LastShownInput() const;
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
  // The header's unsaved buffer written at its record; true when stored.
  bool StoreChangedHeader();
  void LogChange(int right, int msg);
  int CheckRight(int right, int message);
  FieldDesc* DescOf(QObject* control) const;
  std::string KeyText() const;
  void WarnIfDeleted();

  static int RangeFilter(void* form);
  static int InquiryFilter(void* form);
  FieldDesc* ListField();
  LookupDesc* ListLookup(FieldDesc& field);
  // After a list closed with OK: the chosen record through the range, and
  // the tag of the key the user ended on.
  void TakeListChoice(FieldDesc& field, bool applyRange);
  EXPR4* inquiryExpr_ = nullptr;
  std::array<int, 4> rememberedListRect_{};
  X4FilterRoutine asideRoutine_ = nullptr;
  void* asideData_ = nullptr;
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
  bool newRecordLines_ = false;  // the lines being entered are those of a record added in this entry
  bool linesEndBySave_ = false;  // the Save is ending the lines
  bool recordDropped_ = false;   // the lines' Esc dropped the document added
  bool linesHandedOver_ = false; // the lines are left to what fills them
  long rowsStored_ = 0;  // grid rows added or changed, for a Save to tell whether its row went
  long storedRecord_ = 0;  // ... and the record of the last one
  bool opened_ = false;
  QWidget* firstFocus_ = nullptr;  // the first editable control in the template's order
  QWidget* lastFocused_ = nullptr;
  // The field whose entry check just refused it (a document number while
  // editing): the focus passed through it, nothing was typed, nothing is
  // checked when it leaves.
  QWidget* refusedEntry_ = nullptr;
  // Each field's shown text when the focus came to it in this entry; a
  // return after a refusal keeps the first one.
  std::map<const QWidget*, std::string> shownOnEntry_;
  std::map<int, int> writingCommands_;  // command -> right byte
  std::set<int> anyModeCommands_;       // writing commands whose mode their handler decides
  std::set<int> readOnlyCommands_;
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
  // The grids the screen gave no anchors of their own.
  std::vector<QWidget*> unanchoredGrids_;
  QSize layoutBase_;
  // The rows of the layout made from the screen when no template fits, in
  // a scroll area; null otherwise.
  QFormLayout* generatedRows_ = nullptr;
};
