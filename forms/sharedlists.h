// Select lists and list-opening checks the global screen table shares:
// the link-file list (F7) and the standard-message list (F6) with their
// field checks, and the account-set, salesman, ship-to and bank-transaction
// lists.
#pragma once

#include <functional>
#include <string>

#include "forms/callbacks.h"

struct CQVData;

constexpr int kKeyF6 = 117;
constexpr int kKeyF7 = 118;

// The open-file dialog of the link list: initial is the file name or
// pattern it starts at; true with the chosen full path, false cancelled.
// Filled by the widget layer at start-up; unset, nothing is chosen.
using LinkFileChooser = std::function<bool(const std::string& initial, std::string* chosen)>;
void SetLinkFileChooser(LinkFileChooser chooser);

// The question before a link or an existing file is replaced (IS 4659):
// true Replace, false Cancel. Unset: the numbered question box.
using ReplaceLinkQuestion = std::function<bool()>;
void SetReplaceLinkQuestion(ReplaceLinkQuestion ask);

// The field's lookup of that name over table, brought to the front or
// loaded on first use; null when the library lacks it (a box said so).
LookupSlot* FieldLookup(FormScreen& form, FieldDesc& desc, const char* name, DATA4* table);

// The families: link and message lists with their checks; the account-set,
// salesman, ship-to and bank-transaction lists.
extern const CallbackEntry kLinkMessageCallbacks[];
extern const CallbackEntry kSharedListCallbacks[];
