#include "receivables/arheader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "forms/partyfile.h"
#include "forms/sharedcallbacks.h"
#include "ledger/docappend.h"
#include "ledger/journal.h"
#include "qvtables.h"

namespace {

std::string Fixed(const char* s, size_t width) {
  std::string out = s != nullptr ? std::string(s, strnlen(s, width)) : std::string();
  out.resize(width, ' ');
  return out;
}

std::string Money(double v) { return FixedText(v, 2); }

// ARTRN's position, tag and buffer, put back when it goes.
class KeptDocument {
 public:
  explicit KeptDocument(DATA4* d)
      : d_(d), rec_(d4recNo(d)), tag_(d4tagSelected(d)), changed_(d4changed(d, -1)),
        buffer_(d4record(d), d4record(d) + d4recWidth(d)) {}
  ~KeptDocument() {
    d4tagSelect(d_, tag_);
    if (rec_ >= 1 && rec_ <= d4recCount(d_)) d4go(d_, rec_);
    std::memcpy(d4record(d_), buffer_.data(), buffer_.size());
    d4changed(d_, changed_);
  }

 private:
  DATA4* d_;
  long rec_;
  TAG4* tag_;
  int changed_;
  std::vector<char> buffer_;
};

}  // namespace

int CheckDocumentNumberFree(CQVData* db, const char* number, long rec) {
  DATA4* docs = UseARTRN(*db);
  if (docs == nullptr) return 0;
  const std::string key = Fixed(number, 12);
  KeptDocument kept(docs);
  SelectARTRN1(*db);
  if (d4seekN(docs, key.data(), 12) != 0 || d4recNo(docs) == rec) return 1;
  ARTRN_FLD* f = GetFldARTRN(*db);
  if (IsBlankText(f4ptr(f->docnum) + 2, 10)) {
    // A left-over of a document never numbered: it goes, under its lock.
    WriteScope save;
    if (LockRecord(docs, 0) != 0 || save.Delete(docs) != 0) save.Fail();
    if (save.Commit() != 0) {
      ShowErrorBox(kMsgNumberTaken, TrimmedRight(key).c_str());
      return 0;
    }
    WriteActivityLogKey(db, kMsgLeftOverRemoved, key.c_str(), TrimmedRight(key).c_str());
    return 1;
  }
  const bool broughtForward = std::memcmp(f4ptr(f->nxtseq), " -1", 3) == 0;
  ShowErrorBox(broughtForward ? kMsgNumberTakenBroughtForward : kMsgNumberTaken, TrimmedRight(key).c_str());
  return 0;
}

int CheckDocumentCustomerTaxId(const char* customerCode, const char* taxId, char vatType, const char* docDate) {
  return CheckDocumentPartyTaxId(customerCode, taxId, vatType, docDate);
}

int CustomerChangeAllowed(const char* lineCounter, double chequesReceived) {
  if (!IsBlankText(Fixed(lineCounter, 3).c_str(), 3) || chequesReceived > 0) {
    ShowErrorBox(kMsgCustomerFixed);
    return 0;
  }
  return 1;
}

int CheckDepositAmount(CQVData* db, const char* depositNumber, double amount, const char* numberAtStart,
                       double appliedAtStart) {
  const std::string number = Fixed(depositNumber, 12);
  if (IsBlankText(number.c_str() + 2, 10) || number.compare(2, 3, "...") == 0) return 1;
  DATA4* docs = UseARTRN(*db);
  if (docs == nullptr) return 0;
  double available = 0;
  {
    KeptDocument kept(docs);
    SelectARTRN1(*db);
    if (d4seekN(docs, number.data(), 12) == 0) available = f4double(GetFldARTRN(*db)->remamt);
  }
  if (Fixed(numberAtStart, 12) == number) available += appliedAtStart;
  if (CompareAmounts(amount, available) > 0) {
    ShowErrorBox(kMsgDepositTooHigh, Money(available).c_str());
    return 0;
  }
  return 1;
}

int CheckCashReceived(double received, double net, double* change) {
  if (CompareAmounts(received, net) < 0) {
    ShowErrorBox(kMsgCashBelowNet, Money(net).c_str());
    return 0;
  }
  double given = received - net;
  RoundAmount(&given);
  if (CompareAmounts(given, kMaxChange) > 0) {
    ShowErrorBox(kMsgChangeTooLarge, Money(received).c_str(), Money(net).c_str());
    return 0;
  }
  if (change != nullptr) *change = given;
  return 1;
}

int AppendArDocumentHeader(CQVData* db, const char* docType) {
  DATA4* docs = UseARTRN(*db);
  if (docs == nullptr) return -1;
  return AppendDocumentHeader(db, docs, GetFldARTRN(*db)->docnum, "ARTRN1", docType);
}
