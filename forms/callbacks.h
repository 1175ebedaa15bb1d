// Behaviour named by text: the callback tables that turn a name written in a
// screen or a lookup into a function, the lookup library "RIVOZUVE.LU" with
// the lookup holder, descriptor and key set that lists and form grids show,
// and the shared code checks "fi_valid" and "fi_while".
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/xbase.h"

struct FieldDesc;
struct LookupDesc;
class FormScreen;

// ---------------------------------------------------------------------------
// Named callbacks. Every kind a screen can name (display callback,
// validator, entry check, select list, picture callback, grid and lookup
// events) has this one shape, so a name written in the wrong column is
// harmless; each kind reads the members it is given:
// - display callback, validator, select list: text (the value, which the
//   callback may rewrite), field, form, desc;
// - entry check: form, desc;
// - picture callback: text (empty on the call; the callback writes its
//   result);
// - grid events: form, and line for BeforeEdit, Edit, Delete, SetDataBuf;
// - lookup Add and Edit events: form, lookup.
// Results as the kind says: validators and entry checks 0 to refuse, select
// lists 1 when they wrote a value, grid events -1/0/1 (Add also 2).
struct CallbackCall {
  std::string* text = nullptr;
  FIELD4* field = nullptr;
  FormScreen* form = nullptr;
  FieldDesc* desc = nullptr;
  LookupDesc* lookup = nullptr;
  long line = 0;
};
using ScreenCallback = int (*)(CallbackCall& call);

// A table of callbacks ends with an entry whose name is null.
struct CallbackEntry {
  const char* name;
  ScreenCallback function;
};

// What a grid or lookup event written as "NONE" holds: the operation is
// refused without a message. Never run it as the event; test IsNoAction.
int NoActionCallback(CallbackCall& call);
inline bool IsNoAction(ScreenCallback f) { return f == &NoActionCallback; }

// The name part of a callback text: up to its first character that is not
// a letter, a digit or '_'.
std::string_view CallbackName(std::string_view text);
// The entry of that name in one table, compared without regard to case;
// null when the table is null or lacks it.
ScreenCallback FindCallback(const CallbackEntry* table, std::string_view name);
// The function a callback text names: the form's table first, then the
// global screen table. Null for an empty name or a name neither has.
ScreenCallback ResolveCallback(const CallbackEntry* formTable, std::string_view text);
// The text between the first '(' and the last ')' (to the end when no ')'
// follows the '('); empty when there is no '(' or nothing between.
std::string ExtractCallbackArgs(std::string_view text);
// The global screen table every form falls back on; installed at start-up.
void SetScreenCallbackTable(const CallbackEntry* table);
const CallbackEntry* GetScreenCallbackTable();

// ---------------------------------------------------------------------------
// Lookups.

constexpr int kLookupSlots = 4;
constexpr int kLookupKeys = 3;

// One key of a list: its tag (a cell of the holder slot), the prefix text
// every listed key begins with, the list column showing the key, the typing
// flag ('U' upper case, 'D' date, '#' no find box) and the key length (-1
// when not given).
struct LookupKey {
  TAG4** tag = nullptr;
  std::string prefix;
  int column = 0;
  char flag = 0;
  int length = -1;
};

// Up to three keys; count says how many exist. The active key number is
// shared by the lists of one form (activeKey points at the form's); a set
// that is given none uses its own.
struct KeySet {
  std::array<LookupKey, kLookupKeys> keys;
  int count = 0;
  int* activeKey = nullptr;
  int ownActiveKey = 1;

  int ActiveKey() const { return activeKey != nullptr ? *activeKey : ownActiveKey; }
};

// What a select list or a form grid shows and by which keys.
struct LookupDesc {
  std::array<int, 3> control{};  // the three numbers after the rows of Control
  int rows = 0;
  char kind = 0;                 // the flag given to LoadLookup
  int rowHeight = 0;             // set by the grid when it binds
  int rowsAgain = 0;
  std::array<int, 4> rect{};     // where the list dialog was last shown
  int wholeTable = 0;            // 1 every record listed, 2 a page of rows
  std::string title;
  DATA4** table = nullptr;       // the holder slot's table
  KeySet* keys = nullptr;
  int firstColumn = 0;           // index in the form's column array
  int columnCount = 0;
  FormScreen* form = nullptr;
  ScreenCallback setDataBuf = nullptr;
  ScreenCallback beforeAdd = nullptr;
  ScreenCallback beforeEdit = nullptr;
  ScreenCallback add = nullptr;
  ScreenCallback edit = nullptr;
  ScreenCallback remove = nullptr;  // the section's "Delete"
  ScreenCallback hotKey = nullptr;  // a key the grid has no use for
  ScreenCallback beforeEsc = nullptr;
  ScreenCallback esc = nullptr;
  std::string addEditModule;
  int confirmToSave = 0;
  int clickToSave = 0;
  int oneRecord = 0;
  int headerRows = 1;
  // Kept for the grid that shows the lookup.
  int shrinkToRecords = 0;
  int foundRow = 0;
  std::string findText;
  int noFindBox = 0;
  int selectAll = 0;
  int deletedShown = 0;
};

struct ExprDeleter {
  void operator()(EXPR4* e) const { expr4free(e); }
};
using ExprPtr = std::unique_ptr<EXPR4, ExprDeleter>;

// One lookup of a field: its descriptor and key set, the table it lists, a
// tag per key and the parsed prefix expressions, evaluated again on the
// current record when a list or grid is shown.
struct LookupSlot {
  std::unique_ptr<LookupDesc> desc;
  std::unique_ptr<KeySet> keys;
  DATA4* table = nullptr;
  std::array<TAG4*, kLookupKeys> tags{};
  std::array<ExprPtr, kLookupKeys> prefixExpr;
};

// A field's lookups, slot 0 the one in use (SelectFieldLookup brings
// another table's to the front).
struct LookupHolder {
  std::array<LookupSlot, kLookupSlots> entries;
};

// Points the slot's descriptor and key set at the slot's own table and tag
// cells; done whenever a slot's parts arrive from elsewhere.
void LinkLookupSlot(LookupSlot& slot);

// The key prefixes again from the slot's prefix expressions, on the records
// the tables now stand on (a form shows a record, a list opens); keys
// without an expression keep their prefix.
void EvaluateKeyPrefixes(LookupSlot& slot);

// The lookup library in the language folder.
constexpr const char* kLookupLibrary = "RIVOZUVE.LU";

// ---------------------------------------------------------------------------
// Code checks, the validators "fi_valid" and "fi_while". The validator
// arguments are six comma-separated words: table alias, tag name, form
// field, parameter field (of ISFLD), blank allowed (0 or 1), prefix
// expression.

// The worker: the code must be on file in the table; withList opens the
// field's select list when it is not.
int ValidateCodeLookup(CallbackCall& call, bool withList);
int ValidateCode(CallbackCall& call);       // "fi_valid"
int ValidateCodeWhile(CallbackCall& call);  // "fi_while"

// "fi_while" and "fi_valid", for the global screen table.
extern const CallbackEntry kCodeCheckCallbacks[];

// ---------------------------------------------------------------------------
// The select-list dialog over a lookup, for the list callbacks of this
// layer (filled by the grid layer at start-up): shows the lookup's table
// from its key prefix and the typed text, and on OK puts the chosen row's
// key, width characters, into text. 1 chosen, 0 cancelled.
using SelectListRunner = std::function<int(LookupDesc& lookup, FieldDesc* desc, std::string* text, int width)>;
void SetSelectListRunner(SelectListRunner runner);
// 0 without a runner.
int RunSelectList(LookupDesc& lookup, FieldDesc* desc, std::string* text, int width);
