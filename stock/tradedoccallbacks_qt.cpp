// The header callbacks the sales and purchase document forms share.
#include "stock/tradedoccallbacks_qt.h"

#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <string>

#include "base/discount.h"
#include "base/messages.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "forms/callbacks.h"
#include "forms/dataform_qt.h"
#include "grid/gridctrl_qt.h"
#include "stock/stockio.h"
#include "stock/tradedocprint_qt.h"
#include "stock/tradeside.h"

namespace {

// Null when the call has no form or one that is not a TradeDocForm, so the callbacks test the
// result before using it.
TradeDocForm* TradeDocFormOf(CallbackCall& call) { return dynamic_cast<TradeDocForm*>(call.form); }

}  // namespace

int CheckTradeDocDiscount(CallbackCall& call) {
  TradeDocForm* form = TradeDocFormOf(call);
  if (form == nullptr || call.text == nullptr) return 1;
  std::string text = *call.text;
  // v_disc edits the buffer in place, so it is fixed at 11 bytes: "5%" gets nine NULs behind it
  // and longer text is cut. The copy through c_str() drops the padding again.
  text.resize(11, '\0');
  v_disc(text.data(), 10);
  *call.text = std::string(text.c_str());
  f4assign(TradeDocAmountFields(form->DocSide(), form->DocDataForm().db).disc, call.text->c_str());
  form->Recalculate();
  return 1;
}

int TakeTradeDocAmount(CallbackCall& call) {
  TradeDocForm* form = TradeDocFormOf(call);
  if (form == nullptr || call.text == nullptr || call.field == nullptr) return 1;
  // Text without a leading number, empty text included, is stored as 0.
  f4assignDouble(call.field, std::atof(call.text->c_str()));
  form->Recalculate();
  return 1;
}

int ShowTradeDocNetAmount(CallbackCall& call) {
  TradeDocForm* form = TradeDocFormOf(call);
  if (form == nullptr) return 1;
  CQVData* db = form->DocDataForm().db;
  if (db->ISFLD_data == nullptr) return 1;
  // The field is found by position; a parameter table without a field 142 is left alone and the
  // callback still returns 1.
  if (FIELD4* shown = d4fieldJ(db->ISFLD_data, 142))
    f4assignDouble(shown, f4double(TradeDocAmountFields(form->DocSide(), db).netamt));
  return 1;
}

int TradeDocDepositEnterable(CallbackCall& call) {
  TradeDocForm* form = TradeDocFormOf(call);
  return form != nullptr && TradeDepositAmountEnterable(form->DocSide(), form->DocDataForm().db) ? 1 : 0;
}

int CheckTradeDocDeposit(CallbackCall& call) {
  TradeDocForm* form = TradeDocFormOf(call);
  // Returns 0 here, where the discount and amount callbacks return 1: a deposit that cannot be
  // checked is not accepted.
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData* db = form->DocDataForm().db;
  const std::string number = FieldBytes(d4field(TradeDocAmountFields(form->DocSide(), db).doc, "ADVNUM"));
  // With 300 still open on the deposit and 200 of it applied by this document when its edit began,
  // up to 500 passes. A refused amount reaches neither the field nor the totals.
  if (CheckTradeDepositAmount(form->DocSide(), db, number.c_str(), std::atof(call.text->c_str()),
                              form->DepositNumberAtStart(), form->DepositAtStart()) == 0)
    return 0;
  return TakeTradeDocAmount(call);
}

int LeavePayingDocumentThatPaysNothing(CDataForm* form, bool fromPayments, int ask, const char* section,
                                       const std::function<int()>& giveBack) {
  // A yes leaves the grid only when giveBack reports 1; with another result the user stays in it.
  if (AskYesNoMessage(ask)) return giveBack() == 1 ? 1 : 0;
  if (fromPayments) return 0;
  const int payments = form->GridOfSection(section);
  if (payments < 0) return 0;
  // The settled documents' grid is not left: leaving it would end the
  // entry and post the documents as settled by nothing. The edit goes on in
  // the payment lines once this grid's key is done, whatever box runs an
  // event loop meanwhile.
  QPointer<CDataForm> self(form);
  // The form may be gone or its edit ended before the timer fires: self is then null or the mode
  // no longer 2, and no row is added.
  QTimer::singleShot(0, form, [self, payments] {
    if (self && self->GetMode() == 2) self->GridAddRow(payments);
  });
  return 0;
}

void AbandonGridRowLater(FieldDesc* desc) {
  CGridCtrl* grid = desc != nullptr ? desc->grid : nullptr;
  if (grid == nullptr) return;
  // With grid as the timer's context the call is dropped if the grid is destroyed first, so the
  // plain pointer captured does not outlive it.
  QTimer::singleShot(0, grid, [grid] { grid->AbandonRowEdit(); });
}
