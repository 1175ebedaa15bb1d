/*
 * Computes and checks what is typed into the cells of a picked document row, working on the form's
 * current STCRD, BKTRN and ISFLD buffers. A cell callback answers 0 to refuse the entry and 1 to
 * accept it. Two of them store the typed value first and then share ReturnAmounts, so discount and
 * net amount follow one rule. The row maximum is a single module-level value, so SetPickRowMaximum
 * must run for the row before varrcpmk_maxamt checks it.
 */
#include "stock/pickcells.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/discount.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/dates.h"
#include "data/qvdata.h"
#include "forms/screendef.h"
#include "qvtable_bktrn.h"
#include "qvtable_stcrd.h"
namespace {

constexpr int kMsgFreeLineClearsPrice = 4644;

double g_rowMaximum = 0;

STCRD_FLD* Line(CallbackCall& call) {
  return call.form != nullptr && call.form->db != nullptr && call.form->db->STCRD_data != nullptr
             ? GetFldSTCRD(*call.form->db)
             : nullptr;
}
void Redisplay(CallbackCall& call) {
  if (call.form != nullptr) call.form->RequestRedisplay();
}
void Store(CallbackCall& call) {
  if (call.field != nullptr && call.text != nullptr) f4assign(call.field, call.text->c_str());
}

// Quantity to return x unit price less the discount text's discount.
void ReturnAmounts(STCRD_FLD* s) {
  double amount = f4double(s->remqty) * f4double(s->unitpr);
  RoundAmount(&amount);
  char text[11] = {};
  // The field is fixed width without a terminator, hence the eleventh zero byte. 3 at 50.00 with a
  // text worth 15.00 gives DISCAMT 15.00 and TRNVAL 135.00.
  std::memcpy(text, f4ptr(s->disc), 10);
  double discount = 0;
  ApplyDiscountText(text, 10, amount, &discount);
  f4assign(s->disc, text);
  f4assignDouble(s->discamt, discount);
  double net = amount - discount;
  RoundAmount(&net);
  f4assignDouble(s->trnval, net);
}

}  // namespace

void SetPickRowMaximum(double amount) { g_rowMaximum = amount; }
double PickRowMaximum() { return g_rowMaximum; }

int varrcpmk_maxamt(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  const double amount = std::atof(call.text->c_str());
  // A maximum of 500.00 lets 500.00 through and refuses 500.01 before anything is stored.
  if (CompareAmounts(amount, g_rowMaximum) > 0) {
    char most[32];
    std::snprintf(most, sizeof most, "%.2f", g_rowMaximum);
    ShowErrorBox(kMsgAmountAboveOpen, most);
    return 0;
  }
  if (call.field != nullptr) f4assignDouble(call.field, amount);
  return 1;
}

int varretmk_calnet(CallbackCall& call) {
  STCRD_FLD* s = Line(call);
  if (s == nullptr) return 0;
  if (call.field != nullptr && call.text != nullptr) f4assignDouble(call.field, std::atof(call.text->c_str()));
  ReturnAmounts(s);
  Redisplay(call);
  return 1;
}

int varretmk_disc(CallbackCall& call) {
  STCRD_FLD* s = Line(call);
  if (s == nullptr) return 0;
  Store(call);
  ReturnAmounts(s);
  if (call.text != nullptr) *call.text = std::string(f4ptr(s->disc), 10);
  Redisplay(call);
  return 1;
}

int varretmk_free(CallbackCall& call) {
  STCRD_FLD* s = Line(call);
  return s != nullptr ? TakePickedFreeMark(call, PickedLineFieldsOf(s)) : 0;
}

int TakePickedFreeMark(CallbackCall& call, const PickedLineFields& line) {
  if (call.text == nullptr) return 0;
  const bool yes = !call.text->empty() && ((*call.text)[0] == 'Y' || (*call.text)[0] == 'y');
  const bool priced = CompareAmounts(f4double(line.unitpr), 0) != 0 ||
                      !IsBlank(std::string_view(f4ptr(line.disc), 10));
  if (yes && priced) {
    // Asked before the first write, so a No leaves the price, the amounts and the old mark as they
    // were.
    if (!AskMessage(kMsgFreeLineClearsPrice)) return 0;
    f4assignDouble(line.unitpr, 0);
    f4assign(line.disc, "");
    f4assignDouble(line.discamt, 0);
    f4assignDouble(line.trnval, 0);
  }
  f4assign(line.free, yes ? "Y" : " ");
  Redisplay(call);
  return 1;
}

int varretmk_qty(CallbackCall& call) {
  STCRD_FLD* s = Line(call);
  if (s == nullptr || call.text == nullptr) return 1;
  // Text that is empty or not a number reads as zero through atof and clears the price too.
  if (CompareAmounts(std::atof(call.text->c_str()), 0) == 0) {
    f4assignDouble(s->unitpr, 0);
    Redisplay(call);
  }
  return 1;
}

int w_pasdat(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr || db->ISFLD_data == nullptr) return 1;
  FIELD4* out = d4fieldJ(db->ISFLD_data, 57);
  if (out == nullptr) return 1;
  // Starts empty, so that a payment not shown as cleared, or no current record, wipes the date
  // left from before.
  char shown[40] = "";
  if (db->BKTRN_data != nullptr && d4recNo(db->BKTRN_data) >= 1 && !d4eof(db->BKTRN_data)) {
    BKTRN_FLD* b = GetFldBKTRN(*db);
    // The year in the era the company shows its dates in.
    if (f4ptr(b->chqstat)[0] == '1')
      FormatDate(std::string(f4ptr(b->trndat), 8).c_str(), shown, EraDatePicture("DD/MM/YY").c_str());
  }
  f4assign(out, shown);
  return 1;
}
