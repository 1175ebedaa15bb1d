// Screen definitions: the text files in the language folder that give a
// data form its table, its fields and how each is edited and checked, its
// grids, tab pages and combo-box lists ("<screen>.SCN", sub-screens ".G",
// tab-page files), read into field and grid-column descriptors. Text stays
// code page 874 bytes; only ASCII letters are compared without case.
//
// A bad line (a name that is no field, an unknown key or section, a line
// too long, a picture callback that does not exist) is skipped and noted in
// the form's warnings as "file:line: what"; the rest of the file loads.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/qvdata.h"
#include "forms/callbacks.h"

class QWidget;
class CGridCtrl;

// Control kinds of a field line's TYPE.
enum FieldKind {
  kFieldEdit = 0,
  kFieldEditButton = 1,   // "EditBt": a drop button opens the select list
  kFieldEditButton2 = 2,  // "EditBt2": F6 opens it
  kFieldComboBox = 3,
  kFieldCheckBox = 4,
  kFieldRadio = 5,
  kFieldStatic = 6,
  kFieldGrid = 7,
};
int GetControlType(std::string_view word);

constexpr int kFirstControlId = 500;
constexpr int kFirstSubScreenPage = 20;
constexpr int kColumnPageBase = 100;  // grid and lookup columns: 100 + the grid field's id
constexpr int kScreenLineMax = 512;

// The picture of a month held as CCYYMM and shown and typed in the
// company's era (YYYYMM), as the dates are.
constexpr const char kEraMonthPicture[] = "YYYYMM";

// One field line of a screen, or one column of a grid or lookup.
struct FieldDesc {
  int page = 0;
  int controlId = 0;
  std::string name;
  int kind = kFieldEdit;
  FIELD4* field = nullptr;
  char type = 'C';
  int width = 0;
  int decimals = 0;
  int panelColour = -1;           // 0xRRGGBB of the panel under the control, -1 none
  int displayLength = 0;
  char radioValue = 0;            // a radio button: the character it stands for
  int editState = 0;
  int screenEditState = 0;
  std::string checkChars;         // CheckBox: the characters meaning checked
  std::string gridSection;        // Grid: the name of its section
  int link = 0;                   // picture "0-0": the field has a link button
  int entered = 0;
  std::string selectListText;     // EditBt/EditBt2: the EXTRA as written
  std::string displayArgs;
  std::string validArgs;
  std::string entryArgs;
  std::string prompt;
  std::string help;
  std::string caption1;           // columns only
  std::string caption2;
  ScreenCallback display = nullptr;
  ScreenCallback validate = nullptr;
  ScreenCallback entryCheck = nullptr;
  ScreenCallback selectList = nullptr;
  int autoAdvance = 1;            // 0 when the EXTRA ends with '!'
  std::string picture;
  int anchor = 0;
  std::array<int, 4> anchors{};   // top-left v, h, bottom-right v, h, in percent
  QWidget* button = nullptr;
  QWidget* linkButton = nullptr;
  QWidget* control = nullptr;
  std::string comboValues;        // one value of width bytes per item
  std::vector<std::string> comboTexts;
  std::unique_ptr<LookupHolder> lookup;
  CGridCtrl* grid = nullptr;      // columns: the grid showing them
  int linkPreset = 0;             // Static with LINK: a link label
  int linkSize = 0;               // tenths of a point, 0 the preset's size

  bool IsColumn() const { return page >= kColumnPageBase; }
  bool IsEraMonth() const { return type == 'C' && picture == kEraMonthPicture; }
  // The typing mask of a text field's edit: an era month takes six digits.
  std::string EditMask() const { return IsEraMonth() ? std::string("999999") : picture; }
};

// A screen file in memory: its lines trimmed, without comments, empty lines
// and lines over kScreenLineMax characters, each with its line number. The
// positions of [Tab], [Text] and [ComboBox] are indexes into lines, -1
// until found.
struct ScreenLine {
  int number = 0;
  std::string text;
};

class ScreenFile {
 public:
  // Reads path; false when it cannot be opened. Over-long lines are noted
  // in warnings.
  bool Read(const std::string& path, std::vector<std::string>* warnings);

  const std::string& name() const { return name_; }
  const std::vector<ScreenLine>& lines() const { return lines_; }
  // Index of the line after the section line [section], searched from the
  // start of the file; -1 when there is none.
  int FindSection(std::string_view section) const;
  // "name:line: what".
  std::string Where(size_t index) const;

  int tabLine = -1;
  int textLine = -1;
  int comboLine = -1;

 private:
  std::string name_;
  std::vector<ScreenLine> lines_;
};

// The section name of a line "[name]" (text up to the first ']'); empty
// when the line opens no section.
std::string_view SectionName(std::string_view line);

// The anchor F1 opens the help page at for a field: its own help anchor,
// else its name in lower case without a table ("ISFLD->TAXLATE" is
// "taxlate"), as the help pages name their sections.
std::string FieldHelpAnchor(const FieldDesc& desc);

// One [Tab] line: the page's dialog template, the tab's caption and the
// page's screen file.
struct TabLine {
  std::string templateName;
  std::string caption;
  std::string screenFile;
};

// One [Text] line: a label's anchors and link style.
struct TextLine {
  int id = 0;
  std::array<int, 4> anchors{};
  int linkPreset = 0;
  int linkSize = 0;
};

// The side of a data form that its screen definition sets up, and the form
// members the screen readers and the code checks use. The data form derives
// from it and overrides the hooks that need its windows or its key range.
class FormScreen {
 public:
  FormScreen() = default;
  virtual ~FormScreen();
  FormScreen(const FormScreen&) = delete;
  FormScreen& operator=(const FormScreen&) = delete;

  // --- Screens -------------------------------------------------------------

  // Opens a screen file of the language folder; IS message 313 with the path
  // and null when it cannot be opened.
  std::unique_ptr<ScreenFile> OpenScreenFile(const std::string& name);
  // The first steps of loading a module screen: ".SCN" added when the name
  // has none; the name and callback table remembered; the field and column
  // arrays emptied; confirm-to-save set; the sections read. The file stays
  // open as the form's screen file for the controls, grids and pages.
  // Returns the field count, -1 when the file cannot be opened.
  int LoadScreenFile(const std::string& name, const CallbackEntry* table);
  // Reads the sections of file into the form up to its end or a ':' line;
  // returns the field count.
  int ReadScreenSections(ScreenFile& file);
  // Appends one field (column false) or grid column (column true) from the
  // line at index of file; null when the line is skipped.
  FieldDesc* ParseFieldLine(ScreenFile& file, size_t index, bool column, CGridCtrl* grid = nullptr);
  // The value list of a combo box from the file's [ComboBox] section;
  // returns the number of items. Lists are read with their field line.
  int ReadComboValues(ScreenFile& file, FieldDesc& desc);

  // The form's open screen file: a page or sub-screen file while one is
  // read and bound, else the module screen's. Null before a load.
  ScreenFile* CurrentScreenFile() const { return files_.empty() ? nullptr : files_.back().get(); }
  void PushScreenFile(std::unique_ptr<ScreenFile> file);
  void PopScreenFile();

  // The [Tab] lines of the open screen file, and the [Text] line of a label
  // (false when it has none).
  std::vector<TabLine> ReadTabSection() const;
  bool ReadTextSection(int labelId, TextLine* line) const;
  // A tab page: the current page goes up by one (also when its file cannot
  // be opened, so pages keep their tab's number), its file becomes the open
  // one and its fields are read. -1 when the file cannot be opened. End it
  // with EndPageScreen, which restores the table and tag of before.
  int BeginPageScreen(const std::string& fileName);
  void EndPageScreen();

  // The Grid field's section, from the start of the open file: a new
  // descriptor and key set in the field's lookup slot 0, the keys, and the
  // columns (page 100 + the field's id). gridHeight in pixels sets the rows
  // when Control gives fewer than 3. A grid-mode form gives the grid its
  // active key number and lowKey (when given) as every key's prefix. Null
  // when the section is missing.
  LookupDesc* ReadGridSection(FieldDesc& gridField, int gridHeight, const char* lowKey = nullptr,
                              CGridCtrl* grid = nullptr);

  // A copy of a field for a further radio button of it, with the next
  // control id, appended to the fields.
  FieldDesc* AppendFieldCopy(const FieldDesc& desc);
  // Drops the fields and columns from these counts on (a closing sub-screen).
  void TruncateFields(size_t count);
  void TruncateColumns(size_t count);

  // --- Fields --------------------------------------------------------------

  size_t FieldCount() const { return fields.size(); }
  // By exact name: any page; the current page (with wide, any page below
  // the current page plus 20); by control id.
  FieldDesc* FindField(std::string_view name) const;
  FieldDesc* FindPageField(std::string_view name, bool wide) const;
  FieldDesc* FindFieldById(int id) const;
  // A table field named NAME (current table) or ALIAS->NAME; null, and the
  // engine left without an error, when there is none.
  FIELD4* LookUpField(std::string_view name) const;

  // --- Callbacks and lookups ----------------------------------------------

  ScreenCallback ResolveCallback(std::string_view text) const;
  // Reads section [name] of the lookup library into slot 0 of the field's
  // lookup holder (made when missing); kind is kept in the descriptor.
  // Null when the library or the section is missing (a box said so).
  LookupDesc* LoadLookup(const std::string& name, FieldDesc& desc, int kind);
  // Brings the field's lookup of table to slot 0.
  void SelectFieldLookup(DATA4* table, FieldDesc& desc);
  void DeleteLookupHolder(FieldDesc& desc);
  void RequestRedisplay() { redisplayRequest = 1; }

  // --- Hooks of the data form ---------------------------------------------

  // The key range's filter on the current table, applied only for a move.
  virtual void ApplyRangeFilter() {}
  virtual void RemoveRangeFilter() {}
  // An accepted code: a form field shows it, a grid column's row is redrawn.
  virtual void SetFieldControlText(FieldDesc& desc, const std::string& text) {}
  virtual void RefreshGridRow(FieldDesc& desc) {}
  // "HelpFile" of a [General] section: the form's help page; an open
  // sub-screen takes it as its own instead.
  virtual void SetHelpFile(const std::string& page) { helpPage = page; }
  // The grid row of a column: 0 browsing, 1 being added, 2 being edited.
  virtual int GridRowEditState(const FieldDesc& column) const { return 0; }
  // The key that started the running field callback (F6 117, F7 118).
  virtual int GetLastKey() const { return 0; }
  virtual void SetLastKey(int key) {}

  // --- Members ------------------------------------------------------------

  CQVData* db = nullptr;
  std::string title;
  std::string screenName;
  DATA4* currentTable = nullptr;
  TAG4* currentTag = nullptr;
  const CallbackEntry* callbacks = nullptr;
  std::vector<std::unique_ptr<FieldDesc>> fields;
  std::vector<std::unique_ptr<FieldDesc>> columns;
  int currentPage = 0;
  int subScreenPage = kFirstSubScreenPage;
  int nextControlId = kFirstControlId;
  int mode = 0;
  int gridMode = 0;
  int activeKey = 1;
  // From [General].
  int editAllowed = 1;
  int addAllowed = 1;
  int deleteAllowed = 1;
  int continueAdding = 1;
  int confirmToSave = 1;
  std::string helpPage;
  std::string listLookup;
  std::string listField;
  // Holds the List lookup apart from the List field's own picker: the two
  // may read different tables (an account's chart against the budget).
  std::unique_ptr<FieldDesc> listHolder;
  std::array<int, 4> tabResize{};
  // Entry state the code checks read and set.
  int dirty = 0;
  std::string entryValue;
  int redisplayRequest = 0;
  // Lines skipped while reading screens and lookups, "file:line: what".
  std::vector<std::string> warnings;

 private:
  void ReadGeneralKey(ScreenFile& file, size_t index);
  void ApplyPicture(ScreenFile& file, size_t index, FieldDesc& desc, const std::string& picture, bool* ok);
  FieldDesc* ParseLookupColumn(ScreenFile& file, size_t index);
  // A descriptor for the table field of that name, or null (with a warning)
  // when there is none.
  std::unique_ptr<FieldDesc> NewDescriptor(ScreenFile& file, size_t index, const std::string& name);
  // Keys and columns of a grid or lookup section starting at index.
  void ReadLookupSection(ScreenFile& file, int index, LookupSlot& slot, FieldDesc& owner, int gridHeight,
                         bool lookupColumns, CGridCtrl* grid);
  void ReadLookupTag(ScreenFile& file, size_t index, const std::string& value, LookupSlot& slot);
  ScreenCallback ResolveNamed(ScreenFile& file, size_t index, const std::string& text);
  void Warn(const ScreenFile& file, size_t index, const std::string& what);

  std::vector<std::unique_ptr<ScreenFile>> files_;
  DATA4* pageTable_ = nullptr;
  TAG4* pageTag_ = nullptr;
  bool pagePushed_ = false;
};

// A tag of the table by name, without regard to case; null (and no engine
// error) when it has none.
TAG4* FindTableTag(DATA4* table, std::string_view name);
// A field of the table, or ALIAS->NAME of another table open in its engine;
// null, and no engine error left behind, when there is none.
FIELD4* LookUpTableField(DATA4* table, std::string_view name);
// The text of an expression's value as keys are sought: characters as they
// stand, numbers as text, dates CCYYMMDD.
std::string ExpressionKeyText(EXPR4* e);

// The integer places of a double (type 'B') shown without a picture.
constexpr int kBinaryIntegerDigits = 12;
// The integer digits the edit of a numeric field takes: those its picture
// or width asks for, never more than the stored field holds (its length
// less the point and the decimals).
int NumericEditDigits(const FieldDesc& desc);
// Whether the stored numeric field takes the value as text: false when the
// engine would have to write it as asterisks (too many integer digits, the
// minus counted). Other fields take any number.
bool FieldHoldsNumber(FIELD4* field, double value);
// The largest value the stored numeric field holds, as text ("99.99").
std::string LargestFieldNumber(FIELD4* field);
// The largest value a numeric field takes on screen: what its stored field
// holds, or, for a double, what its edit takes.
std::string LargestEnterableNumber(const FieldDesc& desc);
// LIB message of a number its field cannot hold: the value, the field's
// name as the user sees it (FieldDisplayName) and the largest value.
constexpr int kLibNumberTooLarge = 1044;
// The name the user knows a field by: its prompt, a column's caption, or
// its field name.
std::string FieldDisplayName(const FieldDesc& desc);
