// Scope record defaults per module (see scopedefaults.h).
#include "report/scopedefaults.h"

#include <initializer_list>
#include <iterator>
#include <string>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "qvtable_apbal.h"
#include "qvtable_apbil.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbal.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_bkmas.h"
#include "qvtable_famas.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_glrep.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "qvtable_oeslm.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stpri.h"
#include "report/rwtprnsetup.h"
#include "shell/rights.h"

namespace {

// Used for both failures of the second APTRN handle: the clone could not be opened, or there was
// no memory for its field list.
constexpr int kLibMsgNoSecondHandle = 5016;
// A document or cheque number range ends above every number.
const std::string kHighestNumber(12, '\xF9');

using TableOpener = DATA4* (*)(CQVData&);

// A table the reports need that cannot be opened has been reported by the
// engine; the defaults go on without it.
DATA4* Open(CQVData& db, TableOpener open) {
  DATA4* d = open(db);
  // Without this reset the pending error would make the next CodeBase calls fail as well, although
  // their tables are in order.
  if (d == nullptr) error4set(&db.cb4, 0);
  return d;
}

// One failure does not stop the rest, so callers test a table's handle before they read from it.
void OpenAll(CQVData& db, std::initializer_list<TableOpener> openers) {
  for (TableOpener open : openers) Open(db, open);
}

// The field of the first or last record of the table's selected order,
// moved through the table's filter; false (to left as it was) when the
// order holds no record.
bool CopyFirst(DATA4* d, FIELD4* from, FIELD4* to) {
  // The null tests come first so that a table that failed to open is simply passed over. The call
  // moves the table's current record.
  if (d == nullptr || from == nullptr || GoTopDbf(d) != 0 || d4eof(d) || d4bof(d)) return false;
  f4assignField(to, from);
  return true;
}
bool CopyLast(DATA4* d, FIELD4* from, FIELD4* to) {
  // Mirror of CopyFirst: what counts as last depends on the order selected at the time, so callers
  // select the tag first.
  if (d == nullptr || from == nullptr || GoBottomDbf(d) != 0 || d4eof(d) || d4bof(d)) return false;
  f4assignField(to, from);
  return true;
}

// The code of the last code-table record of type.
void CopyLastCodeOfType(CQVData& db, const char* type, FIELD4* to) {
  DATA4* codes = Open(db, &SelectISTAB1);
  if (codes == nullptr) return;
  ISTAB_FLD* f = GetFldISTAB(db);
  // Above every code of the type, then one back.
  const std::string above = std::string(type) + std::string(4, '\xFF');
  // For type "40" the key is "40" and four \xFF bytes, so the seek stops at the first record of a
  // later type, or at the end of the file when there is none.
  const int rc = d4seek(codes, above.c_str());
  // Negative results are errors; positive ones are expected here, as the key itself is not meant
  // to exist.
  if (rc < 0) return;
  // At the end of the file the wanted record can only be the last one, so the table goes to the
  // bottom; otherwise it is the record just before the one found.
  if (d4eof(codes) ? d4bottom(codes) != 0 : d4skip(codes, -1) != 0) return;
  // When the type has no codes, the step back lands on an earlier type or before the first record;
  // the target field then keeps its value.
  if (d4bof(codes) || d4eof(codes) || FieldBytes(f->tabtyp) != type) return;
  f4assignField(to, f->typcod);
}

void AssignWorkingDate(FIELD4* to) { f4assign(to, WorkingDate()); }

// Opens ISFLD and brings the kept scope record into it.
ISFLD_FLD* RestoreScope(CQVData& db) {
  if (Open(db, &UseISFLD) == nullptr) return nullptr;
  // Must happen before the defaults look at the record, because the tests for values already
  // filled read what is restored here.
  RestoreIsfldRecord(&db);
  return GetFldISFLD(db);
}

}  // namespace

// Fills the values the modules share. Each module's setter calls it before writing its own values,
// so a module can override what is set here.
void InitScopeRecord(CQVData* db) {
  if (db == nullptr || Open(*db, &UseISFLD) == nullptr) return;
  ISFLD_FLD* s = GetFldISFLD(*db);
  // PRNZERO serves as the mark that the shared values are in place: it is set to "N" further down,
  // so a second call, even from another module's setter, returns here.
  if (!IsBlankField(s->prnzero)) return;

  OpenAll(*db, {&SelectARMAS1, &SelectOESLM1, &SelectAPMAS1, &SelectSTMAS1, &SelectBKMAS1, &SelectISTAB1});
  f4assign(s->dep1, "*");
  f4assign(s->docnum2, kHighestNumber.c_str());

  // Only the upper end of the customer, salesman and supplier ranges is written; the lower ends
  // are left as the record has them.
  if (db->ARMAS_data != nullptr) CopyLast(db->ARMAS_data, GetFldARMAS(*db)->cuscod, s->cuscod2);
  if (db->OESLM_data != nullptr) CopyLast(db->OESLM_data, GetFldOESLM(*db)->slmcod, s->slmcod2);
  if (db->APMAS_data != nullptr) CopyLast(db->APMAS_data, GetFldAPMAS(*db)->supcod, s->supcod2);

  if (db->STMAS_data != nullptr) {
    STMAS_FLD* item = GetFldSTMAS(*db);
    STMAS_TAG* tags = GetTagSTMAS(*db);
    CopyFirst(db->STMAS_data, item->stkcod, s->stkcod1);
    CopyLast(db->STMAS_data, item->stkcod, s->stkcod2);
    // The first and last group can only be read in group order, so the tag changes for the two
    // copies and goes back to code order afterwards.
    d4tagSelect(db->STMAS_data, tags->tag2);
    CopyLast(db->STMAS_data, item->stkgrp, s->stkgrp2);
    CopyFirst(db->STMAS_data, item->stkgrp, s->stkgrp1);
    d4tagSelect(db->STMAS_data, tags->tag1);
  }
  if (DATA4* locations = Open(*db, &SelectSTLOC2)) {
    CopyFirst(locations, GetFldSTLOC(*db)->loccod, s->loccod1);
    CopyLast(locations, GetFldSTLOC(*db)->loccod, s->loccod2);
  }
  // The second pair of locations starts out equal to the first, so it must be copied after the
  // range above is known.
  f4assignField(s->loccod3, s->loccod1);
  f4assignField(s->loccod4, s->loccod2);

  f4assign(s->chqnum2, kHighestNumber.c_str());
  f4assign(s->chqstat1, "00");
  f4assign(s->chqstat2, "21");
  if (db->BKMAS_data != nullptr) {
    CopyFirst(db->BKMAS_data, GetFldBKMAS(*db)->bnkacc, s->bnkacc1);
    CopyLast(db->BKMAS_data, GetFldBKMAS(*db)->bnkacc, s->bnkacc2);
  }

  AssignWorkingDate(s->asdate);
  f4blank(s->agedate);
  const int period = GetPeriodOfDate(WorkingDate());
  char start[9] = {}, end[9] = {};
  // The dates are asked for only when the working date lies in a period. Otherwise the date
  // ranges, and the period numbers further down, are left as they were.
  const bool inPeriods = period > 0 && GetPeriodDates(period, start, end) == 0;
  if (inPeriods) {
    f4assign(s->date1, start);
    f4assign(s->date2, end);
    f4assign(s->posdat1, start);
    f4assign(s->posdat2, end);
  }
  AssignWorkingDate(s->vatprd);
  AssignWorkingDate(s->taxprd);

  const struct {
    const char* type;
    FIELD4* to;
  } lastCodes[] = {{"40", s->areacod2}, {"44", s->qtstat2},   {"42", s->socancel2}, {"45", s->custyp2},
                   {"47", s->slmtyp2},  {"46", s->suptyp2},   {"43", s->pocancel2}};
  // Each pair is sought on its own, so a type without codes leaves just its own field untouched.
  for (const auto& c : lastCodes) CopyLastCodeOfType(*db, c.type, c.to);

  // Setting PRNZERO here also marks the record as filled for the test at the top.
  for (FIELD4* no : {s->prnzero, s->prnerr, s->remdoconly, s->ovrdueonly, s->prnnotbi}) f4assign(no, "N");
  for (FIELD4* yes : {s->prnitem, s->partialdet}) f4assign(yes, "Y");

  // Uses the same condition as the dates, so the period numbers and the date ranges always
  // describe the same period.
  if (inPeriods)
    for (FIELD4* p : {s->asperiod, s->period1, s->period2}) f4assignInt(p, period);
  f4assignInt(s->page1, 1);
  f4assignInt(s->page2, 9999);
  f4assignInt(s->line, PrinterPageLength());
}

// Returns -1 when there is no database or ISFLD cannot be opened, and 0 both when the defaults are
// filled now and when they were there already.
int SetArScopeDefaults(CQVData* db) {
  if (db == nullptr) return -1;
  OpenAll(*db, {&SelectSTMAS1, &SelectSTCRD3, &SelectSTPRI2, &SelectARMAS1, &SelectARBAL1, &SelectARTRNRM1,
                &SelectISTAB1, &UseGLACC, &UseAPMAS, &UseARTRN, &UseARBIL, &SelectARRCPIT1});
  ISFLD_FLD* s = RestoreScope(*db);
  if (s == nullptr) return -1;
  // A first limit above 0 shows that the receivable values are already in the record, so what the
  // user changed since is not overwritten.
  if (f4int(s->arnotdue1) > 0) return 0;

  InitScopeRecord(db);
  const CompanyValues& c = Company();
  // Limits and fields are paired by position, so both lists must keep the same order. The second
  // not-due and the third overdue limit appear twice, which matches what the scope callbacks do
  // when the user types them.
  const int limits[] = {c.arDue1, c.arDue2, c.arDue2, c.arOverdue1, c.arOverdue2, c.arOverdue3, c.arOverdue3};
  FIELD4* fields[] = {s->arnotdue1, s->arnotdue2, s->arnotdue3, s->arovrdue1,
                      s->arovrdue2, s->arovrdue3, s->arovrdue4};
  for (size_t i = 0; i < std::size(fields); ++i) f4assignInt(fields[i], limits[i]);
  f4assignInt(s->amt1, 1);
  // Each column starts the day after the previous limit: limits of 30 and 60 give starts of 1, 31
  // and 61.
  f4assignInt(s->amt2, c.arOverdue1 + 1);
  f4assignInt(s->amt3, c.arOverdue2 + 1);
  for (FIELD4* kind : {s->arre, s->arsr, s->ardn, s->aroi, s->ariv, s->arhs, s->arai}) f4assign(kind, "Y");
  // Must follow InitScopeRecord, which puts the working date into ASDATE.
  f4assignField(s->qtdate1, s->asdate);
  f4assignField(s->qtdate2, s->asdate);
  // Saved so that the next RestoreScope brings these values back and the test above finds them.
  SaveIsfldRecord(db);
  return 0;
}

int SetApScopeDefaults(CQVData* db) {
  if (db == nullptr) return -1;
  OpenAll(*db, {&SelectAPMAS1, &SelectARTRNRM1, &UseGLACC, &UseARMAS, &UseAPBAL, &UseAPTRN, &UseAPRCPIT,
                &UseAPBIL});
  ISFLD_FLD* s = RestoreScope(*db);
  if (s == nullptr) return -1;
  // Payables have a mark of their own, so they are filled even when the receivable values are
  // already there.
  if (f4int(s->apnotdue1) > 0) return 0;

  InitScopeRecord(db);
  const CompanyValues& c = Company();
  const int limits[] = {c.apDue1, c.apDue2, c.apDue2, c.apOverdue1, c.apOverdue2, c.apOverdue3, c.apOverdue3};
  FIELD4* fields[] = {s->apnotdue1, s->apnotdue2, s->apnotdue3, s->apovrdue1,
                      s->apovrdue2, s->apovrdue3, s->apovrdue4};
  for (size_t i = 0; i < std::size(fields); ++i) f4assignInt(fields[i], limits[i]);
  f4assignInt(s->amt1, 1);
  // AMT1 to AMT3 are shared with receivables and stock, so the module whose defaults are filled
  // last decides them.
  f4assignInt(s->amt2, c.apOverdue1 + 1);
  f4assignInt(s->amt3, c.apOverdue2 + 1);
  for (FIELD4* kind : {s->apps, s->apoe, s->apgr, s->apdr, s->aprr, s->aphp, s->apae}) f4assign(kind, "Y");
  SaveIsfldRecord(db);
  return 0;
}

int SetStockScopeDefaults(CQVData* db) {
  if (db == nullptr) return -1;
  Open(*db, &SelectARTRNRM1);
  Open(*db, &UseSTCRD);
  OpenStockClones(db);
  // Clears whatever the opens above left pending, so that the lookup and the clone below start
  // without an error.
  error4set(&db->cb4, 0);

  // The stock reports read the receiving document of a lot through a second
  // handle of APTRN, opened once per database object.
  if (code4data(&db->cb4, "APTRNX") == nullptr) {
    DATA4* payables = Open(*db, &SelectAPTRN1);
    DATA4* clone = payables != nullptr ? d4openClone(payables) : nullptr;
    if (clone == nullptr) {
      error4set(&db->cb4, 0);
      // Without the first handle there is no alias to ask for, so the table's name is given
      // instead.
      ShowLibErrorBox(kLibMsgNoSecondHandle, payables != nullptr ? d4alias(payables) : "APTRN");
      return -1;
    }
    // Allocates one pointer more than the clone has fields; the clone needs its own list because
    // the fields of the first handle read that handle's record.
    auto** fields = static_cast<FIELD4**>(u4alloc(static_cast<long>(sizeof(FIELD4*)) * (d4numFields(clone) + 1)));
    if (fields == nullptr) {
      // Closed again because a clone without its field list is of no use. It has no APTRNX alias
      // yet, so the next call tries once more.
      d4close(clone);
      ShowLibErrorBox(kLibMsgNoSecondHandle, d4alias(payables));
      return -1;
    }
    InitFld(clone, fields);
    clone->pFld = fields;
    // The alias is what the test above looks for, so it is given only once the field list is in
    // place.
    d4aliasSet(clone, "APTRNX");
    TAG4* byNumber = GetTagAPTRN(*db)->tag1;
    d4tagSelect(clone, byNumber);
    db->APTRNX_data = clone;
    // The relation needs the lot table's second handle; when that is not open or an error is
    // pending, the clone is kept without it.
    if (error4code(&db->cb4) == 0 && db->STLOTX_data != nullptr)
      AddDbfRelation(db->STLOTX_data, "DOCNUM", clone, byNumber);
  }

  ISFLD_FLD* s = RestoreScope(*db);
  if (s == nullptr) return -1;
  // PRNLOC is the mark for the stock values; it is set to "Y" below.
  if (!IsBlankField(s->prnloc)) return 0;

  InitScopeRecord(db);
  if (DATA4* accounts = Open(*db, &SelectGLACC1)) CopyLast(accounts, GetFldGLACC(*db)->accnum, s->accnum2);
  const CompanyValues& c = Company();
  f4assign(s->nomove, "N");
  // Replaces the "Y" from InitScopeRecord, so it has to come after that call.
  f4assign(s->prnitem, "N");
  f4assign(s->prnloc, "Y");
  f4assign(s->prnlot, "Y");
  // There are three company limits for four fields; the last is repeated, just as
  // CheckReceivableOverdue3 writes STOVRDUE4.
  const int limits[] = {c.stockAge1, c.stockAge2, c.stockAge3, c.stockAge3};
  FIELD4* fields[] = {s->stovrdue1, s->stovrdue2, s->stovrdue3, s->stovrdue4};
  for (size_t i = 0; i < std::size(fields); ++i) f4assignInt(fields[i], limits[i]);
  f4assignInt(s->amt1, 1);
  f4assignInt(s->amt2, c.stockAge1 + 1);
  f4assignInt(s->amt3, c.stockAge2 + 1);
  f4assign(s->tk_del, "N");
  AssignWorkingDate(s->tk_date);
  AssignWorkingDate(s->tk_lastak);
  f4blank(s->tk_movaft);
  AssignWorkingDate(s->inq_date);
  f4assign(s->inq_loccod, "01  ");
  for (FIELD4* zero : {s->inq_qty, s->inq_purpr, s->inq_sellpr}) f4assignDouble(zero, 0);

  // The last stock account set that belongs to no single item.
  if (DATA4* sets = Open(*db, &SelectISACC1)) {
    ISACC_FLD* set = GetFldISACC(*db);
    // CodeBase matches a short character key on its own length, so "S" finds the first stock set;
    // the walk ends at the first set of another kind.
    for (int rc = d4seek(sets, "S"); rc == 0 && !d4eof(sets) && f4ptr(set->settyp)[0] == 'S';
         rc = d4skip(sets, 1)) {
      // Each fitting set overwrites the one before, so the last one stays: with 01, 02 and 03,
      // where the method of 03 starts with '-', ACCCOD2 ends as 02.
      if (f4ptr(set->method)[0] != '-') f4assignField(s->acccod2, set->acccod);
    }
  }
  SaveIsfldRecord(db);
  return 0;
}

int SetGlScopeDefaults(CQVData* db) {
  if (db == nullptr) return -1;
  Open(*db, &SelectARTRNRM1);
  // Set before the first statement is read below, so CFGNAM gets the first one the filter lets
  // through and not simply the first in the file.
  if (DATA4* statements = Open(*db, &SelectGLREP1)) SetDbfFilter(statements, &GlStatementRightsFilter, db);
  OpenAll(*db, {&UseGLBAL, &UseGLJNLIT, &SelectGLJNL4, &SelectFAMAS1, &SelectISACC1});
  ISFLD_FLD* s = RestoreScope(*db);
  if (s == nullptr) return -1;
  // GLDEFSET exists as a mark of its own; once it is filled, the ledger values in the record are
  // left alone.
  if (!IsBlankField(s->gldefset)) return 0;

  InitScopeRecord(db);
  f4assign(s->gldefset, "Y");
  if (DATA4* accounts = Open(*db, &SelectGLACC1)) {
    CopyFirst(accounts, GetFldGLACC(*db)->accnum, s->accnum1);
    CopyLast(accounts, GetFldGLACC(*db)->accnum, s->accnum2);
  }
  // GLJNL was opened with SelectGLJNL4, and the book range is taken from the first and last record
  // of that order.
  if (db->GLJNL_data != nullptr) {
    CopyFirst(db->GLJNL_data, GetFldGLJNL(*db)->jnltyp, s->book1);
    CopyLast(db->GLJNL_data, GetFldGLJNL(*db)->jnltyp, s->book2);
  }
  // The copy moves through the rights filter; when no statement passes, CFGNAM stays as it was.
  if (db->GLREP_data != nullptr) CopyFirst(db->GLREP_data, GetFldGLREP(*db)->repcod, s->cfgnam);
  if (db->FAMAS_data != nullptr) CopyLast(db->FAMAS_data, GetFldFAMAS(*db)->fascod, s->fascod2);
  f4assignInt(s->num1, 60);
  CopyLastCodeOfType(*db, "52", s->fasgrp2);
  SaveIsfldRecord(db);
  return 0;
}

// Called for the record GLREP stands on. The data pointer must be the CQVData given to
// SetDbfFilter, as it is cast back without a check of its type.
int GlStatementRightsFilter(void* data) {
  auto* db = static_cast<CQVData*>(data);
  if (db == nullptr || db->GLREP_data == nullptr) return x4keep;
  // Trailing blanks of the fixed-width field are cut off, so the rights are looked up by the bare
  // code.
  const std::string code = TrimmedRight(FieldBytes(GetFldGLREP(*db)->repcod));
  char rights[kRightsSize] = {};
  if (GetModuleRights(QV_CP874("ร/ง59"), CurrentUser().userId, rights, code.c_str()) < 0) return x4keep;
  // Only the second byte of the rights decides here: zero skips the statement, anything else keeps
  // it.
  return rights[1] != 0 ? x4keep : x4skipRecord;
}
