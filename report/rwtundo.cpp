/*
 * Keeps edit history as steps, each holding records, caret positions and a view state. New records
 * open a step, join the newest one or extend its last insertion; transfer moves the newest step
 * from one stack to another.
 */
#include "report/rwtundo.h"

void CRwtUndoManager::AddRecord(const RwtUndoRecord& record, int caretBefore, int caretAfter, bool newStep, int kind,
                                const RwtViewState& viewState) {
  if (newStep || m_undo.empty()) {
    // The oldest step sits at the front, so a full history loses that one first.
    if (newStep && static_cast<int>(m_undo.size()) >= m_nLimit) m_undo.pop_front();
    RwtUndoStep step;
    step.kind = kind;
    step.caretBefore = caretBefore;
    step.caretAfter = caretAfter;
    step.viewState = viewState;
    m_undo.push_back(std::move(step));
  } else if (!m_bTransferring && kind != kUndoSingle) {
    RwtUndoStep& top = m_undo.back();
    // Only an insertion that continues the last one where it ended.
    if (top.kind >= 1 && top.kind == kind && record.type == 1 && !top.records.empty() && top.records.back().type == 1 &&
        top.records.back().position + top.records.back().length == record.position) {
      // An insertion at 10 of length 3 is extended by one at 13: with length 1 it becomes length
      // 4, and the caret moves on by 1.
      RwtUndoRecord& last = top.records.back();
      last.text += record.text;
      last.length += record.length;
      top.caretAfter += record.length;
      return;
    }
  }
  RwtUndoStep& top = m_undo.back();
  top.records.push_back(record);
  if (!newStep) top.caretAfter = caretAfter;
}

void CRwtUndoManager::transfer(std::deque<RwtUndoStep>& from, std::deque<RwtUndoStep>& to) {
  if (from.empty()) return;
  m_bTransferring = 1;
  RwtUndoStep moved;
  const RwtUndoStep& top = from.back();
  moved.kind = top.kind;
  moved.caretBefore = top.caretBefore;
  moved.caretAfter = top.caretAfter;
  moved.viewState = top.viewState;
  for (const RwtUndoRecord& r : top.records) moved.records.push_back(r);
  to.push_back(std::move(moved));
  // Must come last, since top refers to the element removed here.
  from.pop_back();
  m_bTransferring = 0;
}
