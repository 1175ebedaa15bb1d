// The branch transfer's two text files: the command file "XFERCMD.G" of
// the language folder, which lists the document kinds, tables, keys and
// related masters the transfer knows, and a branch's configuration
// ("<name>.cfg" in the data folder), which records a description, the
// period and the kinds chosen. While a module shows a configuration its
// values live in the parameter record ISFLD, one field per key.
#pragma once

#include <string>
#include <vector>

struct DATA4;

// A kind of [DOC_SELECT] (header table and filter) or [DOC_MAS_OPTN]
// (option code and a text). code names the ISFLD switch.
struct TransferKind {
  std::string text;    // at most 79 characters, beginning with the code
  std::string code;    // first four characters without blanks
  std::string table;   // header table, or the option code
  std::string filter;  // filter expression, or the option's text
  long count = 0;      // records the export copied
};

// [DOC_HEADER] (and [CENTER_MAS]).
struct TransferHeader {
  std::string table;
  std::string tag;       // orders the branch's table for the export
  std::string key;       // date field that must lie in the period
  std::string flag;      // one character, kept
  std::string mergeTag;  // the receiving company's lookup tag
  std::string extra;     // two characters, kept
};

// [DOC_ITEMS], [DOC_RELATE] (and [CENTER_ITM]).
struct TransferLine {
  std::string table;
  std::string tag;
  std::string driver;  // header table (items) or exported table (related)
  std::string key;     // evaluated on the driver's record
  int once = 0;        // copy a related record at most once per key
  std::string option;  // "ALWAYS" or a [DOC_MAS_OPTN] option code
  int counted = 0;     // 1: count the copies into that option
};

struct TransferCommands {
  std::vector<TransferKind> select, masterOptions;
  std::vector<TransferHeader> headers, centerMasters;
  std::vector<TransferLine> items, related, centerItems;
};

constexpr int kTransferSectionCap = 49;
constexpr int kTransferBookSlots = 6;

// Reads the command file's text. Never fails: what it cannot use is
// passed over.
void ParseTransferCommands(const std::string& text, TransferCommands* out);
// Reads "XFERCMD.G" of the language folder into *out: 0, or message 313
// with its path and -1.
int LoadTransferCommands(DATA4* isfld, TransferCommands* out);
void FreeTransferCommands(TransferCommands* commands);

// Reads a configuration into the parameter record: the description,
// source and period into their fields, the kinds listed into *selected.
// 0, or -1 (313 when the file cannot be opened; a data line before any
// section fails silently).
int ReadTransferConfigText(DATA4* isfld, const std::string& text, std::vector<std::string>* selected);
int ReadTransferConfig(DATA4* isfld, const char* path, std::vector<std::string>* selected = nullptr);
// Every kind switch of the command file set to 'N', then those listed set
// to flag.
void ApplyTransferSelection(DATA4* isfld, const TransferCommands& commands, const std::vector<std::string>& selected,
                            char flag = 'Y');

// The configuration's text from the parameter record and the commands'
// counts (path is what "ConfigName=" records).
std::string TransferConfigText(DATA4* isfld, const TransferCommands& commands, const char* path);
// Writes it: 0, or 2712 (cannot create) / 2704 (write error) with the path
// and -1.
int WriteTransferConfig(DATA4* isfld, const TransferCommands& commands, const char* path);

// After an export: the configuration with its counts written beside the
// archive as "<archive>.5BR" and in the data folder as "<base>.CFG".
int SaveTransferDescription(DATA4* isfld, const TransferCommands& commands, const std::string& archivePath);

// The journal books whose vouchers travel: the codes of the selected
// GL00..GL05 switches whose kind filter holds '?' (active), in that order.
std::vector<std::string> ActiveJournalBooks(DATA4* isfld, const TransferCommands& commands);
// The kind switches set for a new configuration: all 'Y', the books' codes
// "JV", "PV", "RV", "SV", "UV" and blank.
void SetNewTransferDefaults(DATA4* isfld, const TransferCommands& commands);

// The merge window's transfer-file line: path, two blanks and the
// description in brackets, within width characters. A long path gives way
// from its front ("..." and its end), so the description stays whole.
std::string TransferFileLine(const std::string& path, const std::string& description, size_t width);

// A configuration name: a plain file name of at most 8 characters,
// without separators or "..".
bool IsValidTransferName(const std::string& name);
// "BRANCH<n>" for the first n from 1 not in names (compared without case);
// "" when it would be longer than 8 characters.
std::string ProposeTransferName(const std::vector<std::string>& names);
// The ".cfg" files of folder (any case) without extension, sorted.
std::vector<std::string> ListTransferConfigs(const std::string& folder);
// The file of name in folder, matched without case; folder/name.cfg when
// none exists.
std::string TransferConfigPath(const std::string& folder, const std::string& name);

// 'Y' when ISFLD's fields 101 to 104 hold 'N', 'Y', 'N', 'N' (the branch
// keeps only its own location transfers), else 'N'.
char BranchFlagFor(DATA4* isfld);
