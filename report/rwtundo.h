// The template editor's undo and redo: every change the editor makes to
// the text is a record (text removed or inserted at a character position),
// gathered into steps of one user action each, so that the spaces the
// editor adds after Thai marks undo together with the keystroke that
// needed them.
#pragma once

#include <deque>
#include <string>
#include <vector>

// What a pane showed before an action, handed back when the step is played
// so the other pane of a split editor can be put back as it was.
struct RwtViewState {
  int firstLine = 0;
  int firstColumn = 0;
  int selStart = 0;
  int selEnd = 0;
};

struct RwtUndoRecord {
  int type = 0;  // 0 text removed, 1 text inserted
  int position = 0;
  int length = 0;
  std::string text;
};

struct RwtUndoStep {
  int kind = 0;
  int caretBefore = 0;
  int caretAfter = 0;
  RwtViewState viewState;
  std::vector<RwtUndoRecord> records;
};

// Step kinds the editor uses.
constexpr int kUndoLineEnd = 0;
constexpr int kUndoSpace = 1;
constexpr int kUndoReplace = 2;
constexpr int kUndoTyping = 3;
constexpr int kUndoSingle = 5;  // never merges

class CRwtUndoManager {
 public:
  // Adds record to the newest step; see the class comment of the editor.
  // With newStep (or an empty list) a step is made first; a full list drops
  // its oldest step to make room. Without newStep a typed insertion of the
  // same kind extends the step's last insertion.
  void AddRecord(const RwtUndoRecord& record, int caretBefore, int caretAfter, bool newStep, int kind,
                 const RwtViewState& viewState = {});
  RwtUndoStep* TopUndo() { return m_undo.empty() ? nullptr : &m_undo.back(); }
  RwtUndoStep* TopRedo() { return m_redo.empty() ? nullptr : &m_redo.back(); }
  bool CanUndo() const { return !m_undo.empty(); }
  bool CanRedo() const { return !m_redo.empty(); }
  int UndoCount() const { return static_cast<int>(m_undo.size()); }
  int RedoCount() const { return static_cast<int>(m_redo.size()); }
  void MoveUndoToRedo() { transfer(m_undo, m_redo); }
  void MoveRedoToUndo() { transfer(m_redo, m_undo); }
  void ClearRedo() { m_redo.clear(); }
  void DropNewestRedo() {
    if (!m_redo.empty()) m_redo.pop_back();
  }
  void DropNewestUndo() {
    if (!m_undo.empty()) m_undo.pop_back();
  }
  void Clear() {
    m_undo.clear();
    m_redo.clear();
  }

  int m_nLimit = 500;

 private:
  void transfer(std::deque<RwtUndoStep>& from, std::deque<RwtUndoStep>& to);

  int m_bTransferring = 0;
  std::deque<RwtUndoStep> m_undo;  // oldest first
  std::deque<RwtUndoStep> m_redo;
};
