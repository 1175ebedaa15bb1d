/*
 * Turns F6 on a billing slip's lines grid into a list of the billed document's stock card lines.
 * TakeSlipLineItemsKey filters the key event and calls ShowSlipLineItems, which reads the document
 * number from ARTRN or APTRN, according to the side, and opens the list.
 */
#include "stock/sliplines_qt.h"

#include <QKeyEvent>
#include <string>

#include "base/textutil.h"
#include "data/qvdata.h"
#include "forms/callbacks.h"
#include "forms/dataform_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "qvtable_aptrn.h"
#include "qvtable_artrn.h"

void ShowSlipLineItems(CDataForm& form, TradeSide side, int lines) {
  if (form.GetMode() == 0 || form.activeGrid != lines || form.Grid(lines) == nullptr) return;
  CGridCtrl* grid = form.Grid(lines)->Ctrl();
  if (grid == nullptr) return;
  // Brings the focused row's record into the buffer first; otherwise the number read below could
  // belong to another row.
  grid->LoadFocusRowRecord(false);
  if (form.db == nullptr) return;
  CQVData& db = *form.db;
  const bool sales = side == TradeSide::Receivables;
  DATA4* docs = sales ? db.ARTRN_data : db.APTRN_data;
  if (docs == nullptr || d4recNo(docs) < 1 || d4eof(docs)) return;
  const std::string document = FieldBytes(sales ? GetFldARTRN(db)->docnum : GetFldAPTRN(db)->docnum);
  CallbackCall call;
  call.form = &form;
  call.desc = form.FindField("BILNUM");
  ShowDocumentCardLines(call, sales ? "STCRDAR" : "STCRDAP", document);
  grid->setFocus();
}

bool TakeSlipLineItemsKey(CDataForm& form, TradeSide side, int lines, QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || form.Grid(lines) == nullptr || watched != form.Grid(lines)->Ctrl())
    return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_F6 || key->modifiers() != Qt::NoModifier || form.GetMode() == 0) return false;
  ShowSlipLineItems(form, side, lines);
  // The key counts as taken even when ShowSlipLineItems finds no document to show.
  return true;
}
