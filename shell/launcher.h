// How each menu command reaches its module window: the frame class it
// opens, whether an open window of that class is brought forward instead
// (per document book or not), the user level it needs, whether every other
// window must be closed first, and the command sent on to a new window.
// The frames themselves belong to the module libraries, which register a
// factory per command at start-up (shell/launcher_qt.h); this table only
// says how they are reached.
//
// Also the values that forms hand to the launcher before they ask for a
// window: the voucher to show (command 45570) and the item to reorder
// (command 53639).
#pragma once

#include <span>

struct CQVData;

struct LaunchEntry {
  unsigned command;
  const char* frameClass;  // the frame's class name; one class may serve several commands
  int level;               // user level the command needs; 0 none
  bool activate;           // an open window of the class is brought forward instead
  bool perBook;            // ... only the one showing the chosen document book
  bool alone;              // every other window must be closed first
  unsigned followUp;       // sent to the new window after it was created; 0 none
};

// The entry of a command, or null for commands that open no module window.
const LaunchEntry* FindLaunchEntry(unsigned command);
// All entries, the table's and the added ones.
std::span<const LaunchEntry> LaunchEntries();
// Adds or replaces the entry of a command outside the table (a module's
// own commands, tests). The class name must live to the end of the program.
void AddLaunchEntry(const LaunchEntry& entry);
void RemoveAddedLaunchEntry(unsigned command);

// Commands that reach a module window in their own way.
constexpr unsigned kCommandVoucherView = 45570;
constexpr unsigned kCommandReorderItem = 53639;
constexpr unsigned kCommandReorder = 45420;
constexpr unsigned kCommandJournalEntry = 45057;
constexpr unsigned kCommandJournalBatch = 45058;
constexpr unsigned kCommandJournalPosted = 45059;

// Keeps the voucher of a document for command 45570: the type and the
// number (12 characters), the journal book of "GL" + type in ISRUN (tag 3)
// as the document-type key (cleared when there is none), and whether the
// voucher is posted (1 when GLJNL has no such voucher or its status is not
// 'U'). Both tables keep their tag and record.
void PrepareVoucherView(CQVData* db, const char* docType, const char* docNumber);
const char* KeptVoucherNumber();
const char* KeptVoucherType();
int KeptVoucherPosted();
// The command that shows the kept voucher: the batch frame (not posted) or
// the posted-voucher frame in audit mode, else the entry frame.
unsigned VoucherViewCommand(bool auditMode);

// Keeps up to 20 characters of the item for command 53639.
void SetReorderItem(const char* itemCode);
const char* ReorderItem();
