// Remarks of a document: up to ten free lines kept in ARTRNRM under the
// document's key, edited in the parameter record ISFLD (its ten text fields)
// by the remark editor, and the standard notes (code table type "51") that
// fill a line.
#pragma once

#include <array>
#include <string>

#include "forms/callbacks.h"

struct CQVData;

constexpr int kRemarkLines = 10;
constexpr int kRemarkWidth = 50;
// ISFLD fields of the editor's lines, counted from 0.
constexpr int kRemarkFirstIsfldField = 55;

// One open editor: the lines, the record of each (0 for a new line) and the key.
struct RemarkBuffer {
  std::array<std::string, kRemarkLines> texts;
  std::array<long, kRemarkLines> records{};
  std::string key;  // at most 24 characters
};

// The stored key of line n (1 to 10): a key shorter than 15 characters gets
// '@' and the line character ('1'..'9', ':' for 10).
std::string RemarkRecordKey(const std::string& key, int line);

// Reads the key's lines into buf and into the ISFLD text fields of db.
void LoadRemarkLines(CQVData* db, RemarkBuffer* buf);
// Stores the ISFLD text fields as the key's lines, up to the last line that
// is not blank, and deletes the records of the lines after it. Every record
// is written under its lock in one write scope: the number of lines, or -1
// when a record could not be locked or written (nothing was stored).
int StoreRemarkLines(CQVData* db, RemarkBuffer* buf);

// The text of line n (0: the first) of a 12-character document key, or null.
const char* GetRemarkLine(CQVData* db, const char* documentKey, int n);
// The n-th (1 to 10) record carrying the key's first keyLength characters, or null.
const char* GetRemarkLineByKey(CQVData* db, const char* key, int keyLength, int n);
// Deletes every remark record whose key starts with the given characters.
int DeleteRemarks(CQVData* db, const char* key, int keyLength);
int DeleteDocRemarks(CQVData* db, const char* key, bool shortKey);

// The editor's state: read-only flag, the ISFLD field of the line that last
// had the focus (0 none), and the note type (the key's first four characters).
struct RemarkEditorState {
  bool readOnly = false;
  int currentLine = 0;  // 1..10, 0 none
  std::string noteType;
  // A note the list just wrote into a line: the line's check that follows accepts it.
  bool notePicked = false;
};
RemarkEditorState& RemarkEditor();

// "Line Delete" and "Line Add" on the ISFLD lines of db: the lines after the
// current one move up, or from it down (IS 4216 when line 10 is used).
void DeleteRemarkLine(CQVData* db);
int InsertRemarkLine(CQVData* db);

// The note list "isnotesl", installed by the grid layer that shows it.
void SetNoteListHook(ScreenCallback list);
ScreenCallback NoteListHook();
