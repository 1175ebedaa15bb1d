/*
 * Tests a ship-to code for duplicates within one customer by seeking the customer and code
 * together in the ARSHIP1 index. It answers 1 to accept and 0 to refuse.
 */
#include "stock/shipto.h"

#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_arship.h"
namespace {
constexpr int kLibMsgDuplicateKey = 1029;
}  // namespace

int varship_chkdup(CallbackCall& call) {
  if (call.text == nullptr || call.form == nullptr || call.form->db == nullptr) return 0;
  CQVData& db = *call.form->db;
  DATA4* ship = UseARSHIP(db);
  if (ship == nullptr) return 0;
  ARSHIP_FLD* f = GetFldARSHIP(db);
  // The code part of the key is four characters: AB gets two trailing blanks, a longer text is
  // cut.
  std::string code = call.text->substr(0, std::min<size_t>(call.text->size(), 4));
  code.resize(4, ' ');
  if (IsBlankText(code.c_str(), 4)) return 0;
  f4assignN(f->shipto, code.data(), 4);
  const std::string customer(f4ptr(f->cuscod), static_cast<size_t>(f4len(f->cuscod)));
  TAG4* tag = d4tag(ship, "ARSHIP1");
  if (tag == nullptr) return 0;
  const std::string key = customer + code;
  t4versionCheck(tag, 0, 0);
  // Seeks in the index alone, so the record buffer being edited stays as it is; nonzero means no
  // exact match.
  if (tfile4seek(tag, key.data(), static_cast<int>(key.size())) != 0) return 1;
  // An address being edited may keep its own code.
  if (call.form->mode == 2 && tfile4recNo(tag) == d4recNo(ship)) return 1;
  ShowLibErrorBox(kLibMsgDuplicateKey, TrimmedRight(code).c_str());
  return 0;
}
