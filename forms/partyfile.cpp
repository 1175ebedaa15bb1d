#include "forms/partyfile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "forms/callbacks.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_artrnrm.h"
namespace {

constexpr int kRemarkKeyWidth = 12;

// A seek on a tag of t's index that leaves the table where it stands.
bool KeyOnTag(DATA4* t, const char* tagName, const std::string& key) {
  TAG4* tag = t != nullptr ? d4tag(t, tagName) : nullptr;
  if (tag == nullptr) return false;
  t4versionCheck(tag, 0, 0);
  return tfile4seek(tag, key.data(), static_cast<int>(key.size())) == 0;
}

void BlankAccountOfLiterals(FIELD4* account) {
  if (account == nullptr) return;
  const char* picture = Company().accountPicture;
  if (IsBlankMasked(f4ptr(account), picture, f4len(account))) f4assignN(account, "", 0);
}

// The balance record of code made current; false when there is none.
bool SeekBalance(const PartyFileRecords& r, const std::string& code) {
  TAG4* old = d4tagSelected(r.balances);
  d4tagSelect(r.balances, d4tag(r.balances, r.balanceTag));
  const bool found = d4seekN(r.balances, code.data(), static_cast<int>(code.size())) == 0;
  d4tagSelect(r.balances, old);
  return found;
}

// Field texts carry no ending zero: at most width characters are read.

}  // namespace

int SaveNewParty(CQVData* db, const PartyFileRecords& r) {
  if (r.master == nullptr || r.balances == nullptr) return -1;
  TAG4* codeTag = d4tag(r.master, r.codeTag);
  StampUserAndDate(r.userid, AuthorizingUserId());

  if (std::memcmp(f4ptr(r.code) + 2, kNewDocNumber, 8) == 0) {
    // The two characters typed before the placeholder are the code's
    // prefix; the counter gives the running number after it. The
    // counter's code is twelve characters; a partner code holds ten.
    const std::string prefix(f4ptr(r.code), 2);
    for (;;) {
      char next[13] = {};
      if (r.nextCode == nullptr || r.nextCode(db, next) != 0) return -1;
      if (prefix != "  ") std::memcpy(next, prefix.data(), 2);
      f4assignN(r.code, next, kPartyCodeWidth);
      if (!KeyOnTag(r.master, r.codeTag, FieldBytes(r.code))) break;
    }
  }
  BlankAccountOfLiterals(r.account);
  const std::string code = FieldBytes(r.code);
  if (CheckDuplicateKey(nullptr, code.c_str(), kPartyCodeWidth, nullptr, codeTag, nullptr, 0, 0)) return -1;

  double opening = f4double(r.opening);
  RoundAmount(&opening);
  f4assignDouble(r.balance, opening);
  f4assignN(r.creby, f4ptr(r.userid), static_cast<size_t>(f4len(r.userid)));
  f4assignN(r.credat, f4ptr(r.chgdat), 8);

  // The typed partner survives the seek on the balances only in a copy.
  const std::vector<char> record(d4record(r.master), d4record(r.master) + d4recWidth(r.master));
  WriteScope save;
  if (save.Append(r.master) != 0) save.Fail();
  if (!save.failed() && !SeekBalance(r, code)) {
    d4blank(r.balances);
    f4assignN(r.balanceCode, code.data(), code.size());
    f4assignDouble(r.opening, opening);
    if (save.Append(r.balances) != 0) save.Fail();
  }
  if (save.Commit() != 0) {
    std::memcpy(d4record(r.master), record.data(), record.size());
    d4changed(r.master, 1);
    return -1;
  }
  return 1;
}

int SaveEditedParty(const PartyFileRecords& r, double storedOpening, const char* user) {
  if (r.master == nullptr || r.balances == nullptr || d4recNo(r.master) < 1) return -1;
  const std::string code = FieldBytes(r.code);
  BlankAccountOfLiterals(r.account);
  StampUserAndDate(r.userid, user);

  WriteScope save;
  const double typed = f4double(r.opening);
  if (CompareAmounts(typed, storedOpening) != 0 && d4recNo(r.balances) >= 1 && !d4eof(r.balances) &&
      FieldBytes(r.balanceCode) == code) {
    // The balance keeps standing for opening balance plus documents.
    double moved = f4double(r.balance) + typed - storedOpening;
    RoundAmount(&moved);
    f4assignDouble(r.balance, moved);
    if (save.Write(r.balances, d4recNo(r.balances)) != 0) save.Fail();
  }
  if (!save.failed() && save.Write(r.master, d4recNo(r.master)) != 0) save.Fail();
  return save.Commit() == 0 ? 1 : -1;
}

int NewPartyCodeCheck(CallbackCall& call, DATA4* master, const char* tag) {
  if (call.text == nullptr || master == nullptr) return 0;
  const std::string code = PadText(call.text->c_str(), kPartyCodeWidth);
  if (IsBlankText(code.c_str(), kPartyCodeWidth)) return 0;
  if (KeyOnTag(master, tag, code)) {
    ShowMessage(kMsgError, kMsgPartyCodeExists, code.c_str());
    return 0;
  }
  return 1;
}

int RenamePartyRemarks(CQVData* db, const std::string& oldCode, const std::string& newCode) {
  DATA4* rm = UseARTRNRM(*db);
  if (rm == nullptr) return -1;
  const std::string oldKey = PadText(oldCode.c_str(), kRemarkKeyWidth);
  const std::string newKey = PadText(newCode.c_str(), kRemarkKeyWidth);
  TAG4* old = d4tagSelected(rm);
  d4tagSelect(rm, d4tag(rm, "ARTRNRM1"));
  WriteScope save;
  while (!save.failed() && d4seekN(rm, oldKey.data(), kRemarkKeyWidth) == 0) {
    f4assignN(GetFldARTRNRM(*db)->docnum, newKey.data(), kRemarkKeyWidth);
    if (save.Write(rm, d4recNo(rm)) != 0) save.Fail();
  }
  d4tagSelect(rm, old);
  return save.Commit() == 0 ? 1 : -1;
}

int CheckDocumentPartyTaxId(const char* partyCode, const char* taxId, char vatType, const char* docDate) {
  const std::string code = PadText(partyCode, 10);
  if (IsBlankText(code.c_str(), 10)) return 1;
  if (std::atof(Company().vatRateText) < 0.01 || vatType <= '0') return 1;
  if (PadText(docDate, 8) < "20140101") return 1;
  const std::string id = PadText(taxId, 15);
  if (IsBlankText(id.c_str(), 13)) {
    if (Company().blankTaxIdAllowed) return 1;
    ShowErrorBox(kMsgPartyTaxIdMissing, TrimmedRight(code).c_str());
    return 0;
  }
  // The shared check, on a field of its own: it marks a refusal, this names
  // the party.
  ScreenCallback check = nullptr;
  for (const CallbackEntry* e = kSharedValidatorCallbacks; e->name != nullptr; ++e)
    if (std::strcmp(e->name, "v_taxid") == 0) check = e->function;
  if (check == nullptr) return 1;
  std::string value = id;
  FieldDesc party;
  party.name = "PARTY";
  CallbackCall call;
  call.text = &value;
  call.desc = &party;
  if (check(call) != 0) return 1;
  // 4314 (not 13 digits) or the check-digit message, both naming the party.
  const int refusal = TakeTaxIdRefusalMark();
  if (refusal != 0) ShowErrorBox(refusal, TrimmedRight(code).c_str(), TrimmedRight(id).c_str());
  return 0;
}
