// The code-table lists' Add and Edit events: a new or changed code-table
// entry through its entry sub-screen.
#pragma once

#include "forms/callbacks.h"

constexpr int kCodeEntryAddDialog = 28440;
constexpr int kCodeEntryEditDialog = 28441;

// The family: "istab_Add", "istab_Edit", "istab_Add2", "istab_Edit2".
extern const CallbackEntry kCodeTableEventCallbacks[];
