// The print command the sales and purchase document forms share: the
// document on show printed on one of its forms, only the form's own series
// read by the print, the print stamps put on the document printed. Each
// side keeps its own menus and picks the forms a command prints on.
#pragma once

#include <string>

#include "data/runno.h"
#include "stock/tradeside.h"

class CDataForm;
struct RwtCallback;

// The forms a print command prints on: the name of the user's copies, how
// many there are, the one in use (changed when the user chooses another)
// and the command printing the test form.
struct DocPrintForms {
  std::string name;
  int count = 1;
  int* number = nullptr;
  int testCommand = -1;
};

// A sales or purchase document form as its print and its shared header
// callbacks see it (beside its CDataForm base).
class TradeDocForm {
 public:
  virtual ~TradeDocForm() = default;
  virtual CDataForm& DocDataForm() = 0;
  virtual TradeSide DocSide() const = 0;
  virtual const RunningNumberSettings& Settings() const = 0;
  // The document's amounts worked out again and shown.
  virtual void Recalculate() = 0;
  // The deposit the document applied when its edit began, and how much.
  virtual const char* DepositNumberAtStart() = 0;
  virtual double DepositAtStart() = 0;

  // command, a print menu's (0: nothing to print), on the document on show
  // in browse mode with the print right: an incomplete document refused
  // (4239); else from its number to itself on forms, with the side's print
  // callbacks, the document's print stamps afterwards; then the document
  // shown again.
  void PrintShownDocument(int command, const RwtCallback* callbacks, const DocPrintForms& forms);

  // The record at the printer, for its stamps afterwards; 0 when none.
  long printingRecord = 0;
};
