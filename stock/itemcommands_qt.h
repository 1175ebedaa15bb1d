// The Search and Print commands the item files share: find by code, by
// name and by bar code, and the print families of each file, printing only
// the file's own kinds of item.
#pragma once

#include <span>

#include "report/docprint_qt.h"
#include "report/rwtreport.h"

class CDataForm;

struct ItemFileCommands {
  // Search descriptions with "%s" where the caption string goes; the tag
  // the form browses by afterwards (null: the order stays).
  const char* findCode = nullptr;
  int codeCaption = 0;
  const char* codeOrder = nullptr;
  const char* findName = nullptr;
  int nameCaption = 0;
  const char* nameOrder = nullptr;
  // Bar code (Ctrl+B); null for a file without one.
  const char* findBarCode = nullptr;
  int barCodeCaption = 0;
  // The kinds of item a print and the bar-code search pass ("0", "12" ...);
  // null passes every record.
  const char* types = nullptr;
  // The first family takes Print and Alt+P, Alt+2, Alt+3; ctrlP, when set,
  // is the command Ctrl+P sends.
  std::span<PrintFamily> families;
  int ctrlP = 0;
  // The first family prints the record on screen only (a document), with
  // its own before- and after-print callbacks.
  bool firstOnlyCurrent = false;
  CRwtReport::PrintFn firstBeforePrint = nullptr;
  CRwtReport::AfterFn firstAfterPrint = nullptr;
  const RwtCallback* reportCallbacks = nullptr;
};

// Runs a Search or Print command of the form's item file; false for a
// command that is not one.
bool RunItemFileCommand(CDataForm& form, int command, const ItemFileCommands& commands);

// Whether the STMAS record buffer's type is one of types.
bool ItemOfTypes(const char* types, DATA4* items);

// The seven user fields of an item screen: their captions from the company
// settings (the user's language) into ISFLD ST_DAT1 to ST_STR4, which the
// labels show; a field switched off has its label and control disabled.
void ShowItemUserFieldCaptions(CDataForm& form);
