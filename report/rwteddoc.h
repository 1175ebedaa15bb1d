// The template editor's document: a report template as the editor shows it
// and the rules every edit keeps. No window here (rwtedit_qt.h shows it).
//
// The editor shows one column per byte of the file although Thai upper and
// lower vowels and tone marks take no column on the screen: after a word
// that holds such marks it shows one extra blank per mark (before the next
// blank, box-drawing byte or tab), and it turns tabs into blanks. The text
// held here is that display form; the file form is got back by removing
// the extra blanks. Every edit is made on the file form of the lines it
// touches and those lines are shown again, so the rule holds after any
// edit, and every byte of a file comes back as it was read (tabs excepted).
// Box-drawing bytes 0x80..0x8A and the no-break blank 0xA0 stay themselves
// inside; the window only draws them differently.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "report/rwtundo.h"

// Bytes that take no column: Thai upper and lower vowels and tone marks
// (the printer's character classes tell them).
bool IsZeroWidthMark(unsigned char c);
// Table-drawing bytes 0x80..0x8A.
inline bool IsTableByte(unsigned char c) { return c >= 0x80 && c <= 0x8A; }

// Limits of a line: the editor's columns, and the bytes the report writer
// reads as one template line.
constexpr int kMaxEditColumns = 1500;
constexpr int kMaxTemplateLineBytes = 1318;

// A file line as the editor shows it. fileToDisplay (when given) gets, for
// every byte position of line and its end, the display position where it
// lands (before the extra blanks that follow a word).
std::string ExpandTemplateLine(std::string_view line, int tabWidth = 4, std::vector<int>* fileToDisplay = nullptr);
// A shown line back in file form; displayToFile (when given) gets the file
// position of every display position (the extra blanks share the one
// before them).
std::string CollapseTemplateLine(std::string_view line, std::vector<int>* displayToFile = nullptr);
// Columns a shown line takes on the screen (marks take none).
int DisplayWidth(std::string_view line);

// One pane's caret, selection and scroll. Positions count bytes of the
// whole shown text, lines ended by '\n'.
struct RwtPane {
  int caret = 0;
  int anchor = 0;  // other end of the selection; == caret when none
  int firstLine = 0;
  int firstColumn = 0;
  bool HasSelection() const { return caret != anchor; }
  int SelStart() const { return caret < anchor ? caret : anchor; }
  int SelEnd() const { return caret < anchor ? anchor : caret; }
  void Place(int at) { caret = anchor = at; }
};

// Caret moves.
enum class RwtMove { Left, Right, Up, Down, Home, End, WordLeft, WordRight, TextStart, TextEnd, PageUp, PageDown };

class CMdiRwtEdDoc {
 public:
  CMdiRwtEdDoc();

  // --- file ------------------------------------------------------------------
  // Reads the template whole; false (nothing changed) when it cannot be read.
  bool ReadTemplate(const std::string& path);
  // Writes the text beside the file and renames it over the old one. False
  // when the file may not be written or the write fails; *error then says
  // why, the old file is untouched and the text stays modified.
  bool SaveTemplate(std::string* error = nullptr);
  // 1 saved (or accepted), 2 refused or nothing to save; see the keys.
  int SaveTemplateIfNeeded(int key = 0);
  // The file form of the whole text, each line ended by CR LF.
  std::string FileBytes() const;
  void SetText(const std::string& displayText);  // clears undo, not modified
  void SetTitle(const std::string& path) { m_strPath = path; }
  const std::string& GetTitle() const { return m_strPath; }
  const std::string& GetPathName() const { return m_strPath; }
  bool IsModified() const { return m_bModified; }
  void SetModifiedFlag(bool flag = true) { m_bModified = flag; }
  // The return command: what the editor's "return to caller" runs; false
  // when its window has gone.
  void SetReturnCommand(std::function<bool()> command) { m_returnCommand = std::move(command); }
  // Saves when changed and runs the return command; false when the save
  // failed (nothing is run then).
  bool ReturnToCaller();

  // Hooks of the window: the question of F9, the failure box of a save, the
  // close of the editor's frame.
  std::function<bool()> confirmSave;
  std::function<void(const std::string& message)> saveFailed;
  std::function<void()> closeFrame;

  // --- text ------------------------------------------------------------------
  const std::string& Text() const { return m_text; }
  int TextLength() const { return static_cast<int>(m_text.size()); }
  int LineCount() const { return static_cast<int>(m_lineStarts.size()); }
  int LineStart(int line) const { return m_lineStarts[static_cast<size_t>(line)]; }
  int LineLength(int line) const;
  std::string_view Line(int line) const;
  int LineFromChar(int pos) const;
  // Screen column of a position (marks take none), and back.
  int ColumnOf(int pos) const;
  int PosOfColumn(int line, int column) const;

  // --- editing (each keeps the alignment rule; false when refused) ---------
  bool TypeChar(RwtPane& pane, unsigned char c, bool overtype);
  bool TypeText(RwtPane& pane, std::string_view text);  // as typed, one by one
  bool KeyTab(RwtPane& pane, bool overtype);
  bool KeyEnter(RwtPane& pane, bool overtype);
  bool KeyDelete(RwtPane& pane, bool joinLine = false);
  bool KeyBackspace(RwtPane& pane);
  // The text that copy puts on the clipboard ("" when none).
  std::string CopyText(const RwtPane& pane) const;
  bool Cut(RwtPane& pane, std::string* copied);
  // Inserts clipboard text (a selection is deleted first), one undo step.
  bool Paste(RwtPane& pane, std::string_view text);
  // Moves the selected text to the caret-independent position at (a copy
  // with copy set); one undo step. False when refused or at the selection.
  bool DropText(RwtPane& pane, int at, bool copy);
  // Deletes [from, to) and puts file-form text there, as one step of kind
  // (merged into the newest step when join). *caret gets the position after
  // the inserted text.
  bool ReplaceRange(int from, int to, std::string_view fileText, int kind, bool join, int caretBefore, int* caret,
                    const RwtViewState& viewState = {});
  void Move(RwtPane& pane, RwtMove move, bool extend, int pageLines = 20);
  // The caret rule: a position inside the extra blanks of a word goes to
  // the word's end (dir -1), past the blanks (dir 1) or the nearer (0).
  int AdjustCaret(int pos, int dir) const;
  void SelectAll(RwtPane& pane) const;
  // The word (delimited by the editor's word delimiters) at pos.
  void WordBounds(int pos, int* start, int* end) const;
  std::string WordAt(int pos) const;

  // --- undo --------------------------------------------------------------------
  bool Undo(RwtPane& pane);
  bool Redo(RwtPane& pane);
  CRwtUndoManager& UndoManager() { return m_undo; }
  const CRwtUndoManager& UndoManager() const { return m_undo; }

  // --- search and replace --------------------------------------------------
  // Search flags.
  static constexpr int kFindDown = 16;
  static constexpr int kFindWrap = 256;
  // Finds word without regard to case between start and end (end 0: the
  // text's end) going down, or before start going up; selects it in pane.
  bool FindInText(RwtPane& pane, const std::string& word, int start, int end, int flags) const;
  // FindInText over the whole text, wrapping with kFindWrap; *wrapped says
  // whether the match was found past the end.
  bool FindText(RwtPane& pane, const std::string& word, int start, int flags, bool* wrapped) const;
  // Replaces the selection when it is exactly findText, then finds the
  // next one. 0 nothing found, 1 found (a replacement may have been made),
  // -1 the replacement was refused (line too long). *replaced says whether
  // one was made.
  int ReplaceOnce(RwtPane& pane, const std::string& findText, const std::string& replacement, int flags,
                  bool* replaced = nullptr);
  // Replaces every occurrence in the selection (selectionOnly) or the whole
  // text, as one undo step; returns the count.
  int ReplaceAll(RwtPane& pane, const std::string& findText, const std::string& replacement, bool selectionOnly);

  // Raised to the widest line after each edit.
  int m_nMaxColumns = 0;
  int m_nHScrollMax = 0;
  int m_nHScrollMin = 0;
  std::string m_strSearchWord;
  int m_nTabWidth = 4;
  // Why the last edit was refused ("" when it was not).
  std::string m_strRefusal;
  // Called after every change of the text: position, removed length and
  // inserted length (the panes keep their places).
  std::function<void(int pos, int removed, int inserted)> textChanged;

 private:
  void rawReplace(int pos, int len, std::string_view text);
  void rebuildLines();
  // The maps of a shown line between display and file positions.
  void lineMaps(int line, std::string* file, std::vector<int>* d2f, std::vector<int>* f2d) const;

  std::string m_strPath;
  bool m_bModified = false;
  std::string m_text;
  std::vector<int> m_lineStarts;
  CRwtUndoManager m_undo;
  int m_nLastEditKind = -1;
  int m_nLastEditEnd = -1;
  bool m_bAfterUndo = false;
  std::function<bool()> m_returnCommand;
};

// Words typed into the search and replace boxes: at most 15, newest first.
class CWordHistory {
 public:
  void Add(const std::string& word);
  const std::vector<std::string>& Words() const { return m_words; }
  void Clear() { m_words.clear(); }

 private:
  std::vector<std::string> m_words;
};
CWordHistory& SearchHistory();
CWordHistory& ReplaceHistory();
