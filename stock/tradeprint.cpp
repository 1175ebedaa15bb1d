/*
 * Serves report forms with the tax number and party of the current sales or purchase document, and
 * tells whether that document may be printed. The report callbacks reach the tables through the
 * report's table set; the side is a template argument, since the callback signature has no room
 * for it.
 */
#include "stock/tradeprint.h"

#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "qvtable_aptrn.h"
#include "qvtable_artrn.h"

namespace {

struct PrintedParty {
  const char* documents;
  const char* party;
  const char* billed;
};

constexpr PrintedParty PrintedPartyOf(TradeSide side) {
  return side == TradeSide::Receivables ? PrintedParty{"ARTRN", "CUSCOD", "BILLTO"}
                                        : PrintedParty{"APTRN", "SUPCOD", "BILLBE"};
}

// A table that is not open or a field it lacks gives empty text.
std::string DocumentText(CQVData* db, const char* table, const char* field) {
  DATA4* docs = code4data(&db->cb4, table);
  FIELD4* f = docs != nullptr ? d4field(docs, field) : nullptr;
  return f != nullptr ? FieldBytes(f) : std::string();
}

}  // namespace

template <TradeSide side>
const void* ReportDocumentTaxId(CRwtReport* report, const char*) {
  // Static because the caller gets a pointer into it: the text holds until the next call for the
  // same side, each side having its own string.
  static std::string out;
  constexpr PrintedParty p = PrintedPartyOf(side);
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  out = db != nullptr ? PrintedPartyTaxId(side, db, DocumentText(db, p.documents, p.party),
                                          DocumentText(db, p.documents, p.billed))
                      : "";
  return out.c_str();
}

template <TradeSide side>
const void* ReportSeekDocumentParty(CRwtReport* report, const char*) {
  // Called for the seek alone; the form prints empty text in its place.
  static const char empty[] = "";
  if (CQVData* db = report != nullptr ? report->TableSet() : nullptr) SeekDocumentParty(side, db);
  return empty;
}

// The template bodies are visible only here, so both sides are instantiated explicitly for other
// files to link to.
template const void* ReportDocumentTaxId<TradeSide::Receivables>(CRwtReport*, const char*);
template const void* ReportDocumentTaxId<TradeSide::Payables>(CRwtReport*, const char*);
template const void* ReportSeekDocumentParty<TradeSide::Receivables>(CRwtReport*, const char*);
template const void* ReportSeekDocumentParty<TradeSide::Payables>(CRwtReport*, const char*);

bool PartyDocumentPrintable(TradeSide side, CQVData* db) {
  constexpr int kMsgNotPrintable = 4239;
  const bool sales = side == TradeSide::Receivables;
  DATA4* documents = sales ? db->ARTRN_data : db->APTRN_data;
  // With no current document there is no status to refuse, so the answer is true.
  if (documents == nullptr || d4recNo(documents) < 1 || d4eof(documents) || d4bof(documents)) return true;
  FIELD4* status = sales ? GetFldARTRN(*db)->docstat : GetFldAPTRN(*db)->docstat;
  if (f4ptr(status)[0] != 'I') return true;
  ShowErrorBox(kMsgNotPrintable);
  return false;
}
