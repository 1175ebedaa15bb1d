// What every edit field of a form shares, without a window: the text and
// selection of a single-line edit, the keys as the program numbers them, the
// program-wide insert mode, the undo exchange, the clipboard commands and the
// moves of a plain edit control. The masked, date and numeric edits build
// their typing rules on FieldEditCore; their widgets only copy the state in
// and out around each call. Texts are code page 874 bytes.
#pragma once

#include <functional>
#include <string>

#include "base/insertmode.h"

// Key codes as the program compares them (last keys, keys posted to edits).
enum VirtualKey : int {
  kVkBack = 8,
  kVkTab = 9,
  kVkReturn = 13,
  kVkEscape = 27,
  kVkPrior = 33,
  kVkNext = 34,
  kVkEnd = 35,
  kVkHome = 36,
  kVkLeft = 37,
  kVkUp = 38,
  kVkRight = 39,
  kVkDown = 40,
  kVkInsert = 45,
  kVkDelete = 46,
  kVkF1 = 112,
  kVkF2 = 113,
  kVkF6 = 117,
  kVkF7 = 118,
  kVkF8 = 119,
  kVkF9 = 120,
  kVkF24 = 135,
  // Ctrl+F6 as a cell editor ends with it: the validator tells it from F6
  // (the search over every party), the grid moves as for F6.
  kVkCtrlF6 = 0x1000 + 117,
};

struct KeyInput {
  int key = 0;  // a VirtualKey, or the upper-case letter or digit
  bool shift = false;
  bool ctrl = false;
};

// The text of a single-line edit and its selection: anchor is where the
// selection started, caret where it ends (both are the caret when equal).
struct EditText {
  std::string text;
  int anchor = 0;
  int caret = 0;

  int start() const { return anchor < caret ? anchor : caret; }
  int end() const { return anchor < caret ? caret : anchor; }
  int length() const { return static_cast<int>(text.size()); }
  bool HasSelection() const { return anchor != caret; }
  void SetCaret(int p) { anchor = caret = p; }
  void Select(int s, int e) {
    anchor = s;
    caret = e;
  }
};

// Commands of a form that its field controls send.
constexpr int kCmdEdit = 53505;     // the Edit command
constexpr int kCmdEditKey = 53555;  // editing started by key or double click

// What a field control needs of the form it sits on. Controls are known to
// the form by their control id (0 for none).
class FieldOwnerForm {
 public:
  virtual ~FieldOwnerForm() = default;
  virtual int FormMode() const = 0;  // 0 browse, 1 adding, 2 editing, 3 deleting, 4 parameters
  virtual int ActiveGrid() const = 0;  // -1 none
  // The edit state of the field shown by the control; -1 without one.
  virtual int FieldEditState(int controlId) const = 0;
  // The control to focus when editing starts; 0 clears it.
  virtual void SetFocusOnEditControl(int controlId) = 0;
  virtual void PostCommand(int command) = 0;
  // The field-entered notice of a control that got the focus.
  virtual void PostFieldEntered(int controlId) {}
  // Every tab page of the form enabled again; a form without pages has
  // nothing to do.
  virtual void EnableAllTabPages() {}
};

// A double click on a form's field control: the form forgets its remembered
// control; in browse mode an editable field becomes the control to focus
// and, with no grid active, the form gets command. False when the form is
// not browsing (the caller may then act on the text).
bool StartEditingFromField(FieldOwnerForm& form, int controlId, int command);

// Whether a field control refuses the caret: in browse mode, or with a
// read-only field.
bool IsFieldReadOnly(const FieldOwnerForm* form, int controlId);

// Every 0x95 (how a no-break space is shown) as 0xA0, and back.
std::string ShownToStored(std::string text);
std::string StoredToShown(std::string text);

// The platform's side of a field edit.
class FieldEditServices {
 public:
  virtual ~FieldEditServices() = default;
  // The clipboard's text in code page 874; false when it holds none.
  virtual bool ReadClipboard(std::string* text) = 0;
  virtual bool WriteClipboard(const std::string& text) = 0;
  // Whether the keyboard layout is Thai (a typed blank then means 0x95).
  virtual bool ThaiKeyboard() const { return false; }
};

// The field edit base. The subclasses supply Paste and AdjustCaret and
// their own keys; everything they leave falls to OnBaseKeyDown.
class FieldEditCore {
 public:
  virtual ~FieldEditCore() = default;

  EditText edit;  // the window's text and selection, raw
  int modified = 0;
  int undone = 0;
  int cut = 0;  // 1 while Cut deletes the selection
  int maxLength = 0;
  std::string focusText;
  std::string previousText;
  FieldEditServices* services = nullptr;

  // Edit slots. Copy is false when the clipboard did not take the text.
  virtual void Undo();
  virtual bool Copy();
  virtual void Clear();
  virtual void Paste() {}
  virtual void Cut();
  virtual void SelectAll();
  virtual int AdjustCaret(int pos) const { return pos; }

  // Messages. OnKeyDown returns false when the key is not the control's
  // (the window passes it on to its parents).
  virtual bool OnKeyDown(const KeyInput& key) { return OnBaseKeyDown(key); }
  virtual void OnChar(unsigned char c, bool ctrl) {}
  // fromOtherWindow: the focus came from another control of the program.
  virtual void OnSetFocus(bool fromOtherWindow);
  virtual void OnKillFocus() {}
  virtual void OnLButtonUp() {}

  // The window text as the form reads and writes it.
  virtual void SetWindowText(const std::string& value) { edit.text = value; }
  virtual std::string GetWindowText() const { return edit.text; }
  // Brings a raw text (set past the control's rules) back to the length
  // the control keeps, so that its typing rules can work on it.
  virtual void FitText() {}

  // The right-button click at pos: outside the selection the caret moves to
  // AdjustCaret(pos).
  void OnRightButtonDown(int pos);
  // Context menu: 1 when the item is offered enabled.
  bool CanUndo() const { return modified != 0 || undone != 0; }
  bool CanCutCopyClear() const { return edit.HasSelection(); }
  bool CanPaste() const;
  // Runs a context menu item (10001 Undo .. 10006 Select All).
  void RunMenuCommand(int id);

 protected:
  bool OnBaseKeyDown(const KeyInput& key);
  // The platform edit control's own handling of a key: caret moves,
  // selection by Shift, Delete. False for keys it ignores.
  bool EditControlKey(const KeyInput& key);
  // The clipboard text, or false.
  bool ClipboardText(std::string* text) const;
  // Ctrl+V and Shift+Insert paste, except with the caret at the end of a
  // full field.
  void PasteByKey();
};

// Context menu items of a field edit.
constexpr int kMenuUndo = 10001;
constexpr int kMenuCut = 10002;
constexpr int kMenuCopy = 10003;
constexpr int kMenuPaste = 10004;
constexpr int kMenuClear = 10005;
constexpr int kMenuSelectAll = 10006;
