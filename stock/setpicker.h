// The pickers of a set whose components are chosen on the document: the
// user marks rows of the set in a multi-select list, gives each its
// quantity, location, price, discount and description in a details
// sub-screen, and adds them (F5 the marked rows, F6 the whole set) as lines
// of the sales document, sales order, purchase order or payables receipt.
// Each added line with its stock or order-quantity step is one save: a line
// whose step fails leaves nothing behind.
#pragma once

#include <cstdint>
#include <functional>

#include "forms/callbacks.h"

struct CQVData;
struct FieldDesc;
struct LookupDesc;
class FormScreen;

constexpr int kMsgAddWholeSet = 443;
constexpr int kMsgShortageAuthorize = 4092;
constexpr int kMsgShortageRefused = 4224;
constexpr int kMsgBackOrdersTakeIt = 4083;
constexpr int kMsgBelowReorderLevel = 4114;

constexpr int kSetPickerMaxEntries = 999;

// After the stock check of a line that needs `needed` base units: 4083 when
// enough is on hand but the location's back orders claim part of it, 4114
// when what is left falls below the reorder minimum (company setting).
void WarnStockLeftAfterLine(CQVData* db, const char* item, const char* location, const char* date, double onHand,
                            double needed);

// One chosen component, as the multi-select list keeps it.
struct SetPickerEntry {
  int32_t record;  // STBOM record of the row, written by the list
  int32_t unused;
  double qty;
  double price;
  char location[4];
  char description[50];
  char discount[10];
};
static_assert(sizeof(SetPickerEntry) == 88);

// Keys the list hands to the picker (its notify codes).
constexpr int kPickerEnter = 13;
constexpr int kPickerShowRow = 0x87;  // the field button / a row shown
constexpr int kPickerAddSelected = 116;  // F5
constexpr int kPickerAddWholeSet = 117;  // F6

// The document kinds and what differs between them.
enum class SetPickerKind { Sales, SalesOrder, PurchaseOrder, Payables };

// The stock step of a sales or payables line after its append: mode 1
// posts the document's current line, 2 takes it back (ignoreShortage
// set). 0 when done. The receivables and payables libraries install them.
using LineStockStep = int (*)(FormScreen* form, int mode, int ignoreShortage);
void SetArStockLineStep(LineStockStep step);
void SetApStockLineStep(LineStockStep step);

// The multi-select list of the set's rows: notify gets the keys above
// (index: the entry of a chosen row, -1 for an unchosen one; count: the
// entries chosen) and answers 1 when it handled the key (Enter: the row is
// toggled). 1 when closed with OK. The widget layer installs it.
using SetPickerNotify = int (*)(FormScreen* form, int key, int index, int count);
using SetPickerListRunner = std::function<int(FormScreen* form, LookupDesc& list, SetPickerNotify notify,
                                              SetPickerEntry* entries, int maxEntries)>;
void SetSetPickerListRunner(SetPickerListRunner runner);
// The details sub-screen over the working record: 1 OK, 0 cancelled.
using SetPickerDetailsRunner =
    std::function<int(FormScreen* form, const char* screen, int dialog, const CallbackEntry* callbacks)>;
void SetSetPickerDetailsRunner(SetPickerDetailsRunner runner);

// The pickers: the set line is the current record of the document's line
// table, the header the current record of its header table. 1 when the
// list was closed with OK. Lines added with F5 or F6 stay either way; the
// caller re-totals the document.
int PickArSetComponents(FormScreen* form, FieldDesc* desc, int priced);
int PickSoSetComponents(FormScreen* form, FieldDesc* desc, int priced);
int PickPoSetComponents(FormScreen* form, FieldDesc* desc);
int PickApSetComponents(FormScreen* form, FieldDesc* desc, int priced);

// One component line added to the document from the working values: the
// next free line number, the line filled from the header and the set line,
// appended, and its step run, all in one save. 1 added, 0 not.
struct SetComponentValues {
  char item[20];
  char location[4];
  char description[50];
  char discount[10];
  double qty = 0;
  double price = 0;
};
int AddSetComponentLine(FormScreen* form, SetPickerKind kind, const SetComponentValues& values);
int AddSoSetComponentLine(FormScreen* form, const SetComponentValues& values);
int AddPoSetComponentLine(FormScreen* form, const SetComponentValues& values);
int AddApSetComponentLine(FormScreen* form, const SetComponentValues& values);

// "v_chkreoder": the quantity typed in the sales details sub-screen against
// the stock of the working item and location on the document date.
int v_chkreoder(CallbackCall& call);

// The picker's key callback (exposed for the list runner and tests).
int SetPickerKey(FormScreen* form, int key, int index, int count);

// v_chkreoder, for the global screen table.
extern const CallbackEntry kSetPickerCallbacks[];
