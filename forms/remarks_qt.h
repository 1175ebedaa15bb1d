// The remark editor over a form: the sub-screen "ISREMARK" on dialog 28428,
// its line commands, and the standard note added from the note list.
#pragma once

#include <string>

#include "forms/callbacks.h"

class CDataForm;

constexpr int kRemarkDialog = 28428;
constexpr int kNoteAddDialog = 28439;
constexpr int kCmdRemarkLineDelete = 53529;
constexpr int kCmdRemarkLineAdd = 53530;
constexpr int kStringAddNote = 28448;  // "Add message table# "

// The remarks of the form's document: refused (-1) without a record shown,
// and with LIB 1021 when the user may neither add nor edit. Read-only when
// readOnlyText is neither empty nor blank. The key is the document number,
// '@' and keyTail.
int EditDocRemarks(CDataForm& form, const std::string& documentNumber, const std::string& keyTail,
                   const std::string& readOnlyText);
// The editor for a key (blank: 0 at once): on OK the lines are stored and
// their number returned; 0 for Cancel. A line that another user holds
// stores nothing and the editor opens again with the typed lines.
int EditRemarks(CDataForm& form, const std::string& key, int keyLength);
int EditRemarksLong(CDataForm& form, const std::string& key);
// Whether the next editor is read-only (set by EditDocRemarks).
void SetRemarksReadOnly(bool readOnly);

// "v_note" on each remark line, and the lookup event "isnote_Add" of the
// note list.
int RemarkLineCheck(CallbackCall& call);
int AddStandardNote(CallbackCall& call);

extern const CallbackEntry kRemarkCallbacks[];
