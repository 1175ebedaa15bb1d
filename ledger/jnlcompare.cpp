/*
 * Checks whether the stored journal vouchers agree with what posting their documents would give
 * now, or re-posts those documents. RunPasses walks the chosen document kinds and RunDocument
 * calls the module's posting hook for each document. In a check, the capture hook gathers the
 * posted lines in g_captured, and CompareCapturedVoucher sets them against the voucher read from
 * GLJNL and GLJNLIT; a re-post runs the same walk without capture, inside a LedgerSave. Options,
 * hooks and the captured image are globals of this file, so only one run can be active at a time,
 * and the options must be set before it starts.
 */
#include "ledger/jnlcompare.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <tuple>
#include <vector>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "engine/date4.h"
#include "ledger/bank.h"
#include "ledger/posting.h"
#include "ledger/vat.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isfld.h"
#include "qvtable_isvat.h"
#include "qvtable_sttrn.h"
#include "report/rwtprnsetup.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_bktrnit.h"
#include "qvtable_glacc.h"
#include "qvtable_isacc.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_istax.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"

namespace {

// The voucher now being built by the postings. Its front line carries the status of the whole
// image, and a front line with a blank account means that there are no lines.
std::vector<CapturedLine> g_captured;
bool g_capturing = false;
CompareOptions g_options;
bool g_defaultsRequested = true;
// The data folder whose defaults were filled last: opening the window in
// another company asks for them again, as a change of company does.
std::string g_defaultsCompany;
DocumentPostingHook g_hooks[4] = {};
CompareReportViewer g_viewer = nullptr;

// The argument list is handed on by address, so the arguments must match the placeholders of the
// message text.
std::string Message(int number, ...) {
  va_list args;
  va_start(args, number);
  std::string text = FormatMessageText(MessageText(MessageFileKind::Application, number), &args);
  va_end(args);
  return text;
}

// The first line of an image that holds only the voucher's number.
CapturedLine NumberOnly(const std::string& number, char status) {
  // Fields are blanks of their full width, so IsBlank and the column layout treat them like fields
  // read from a table.
  CapturedLine l;
  l.status = status;
  l.number = PadText(number.c_str(), 12);
  l.account = std::string(15, ' ');
  l.department = std::string(4, ' ');
  l.previousAccount = std::string(15, ' ');
  return l;
}
// Looking at the front line is enough, because a line holding only the number stands alone in its
// image.
bool HasLines(const std::vector<CapturedLine>& image) {
  return !image.empty() && !IsBlank(image.front().account);
}

}  // namespace

// ---------------------------------------------------------------------------

void StartCapture(CQVData*) {
  g_captured.clear();
  g_capturing = true;
  // From here on the journal hands its vouchers to CaptureVoucher, so EndCapture has to follow on
  // each way out of the run.
  SetJournalCaptureHook(&CaptureVoucher);
}

void EndCapture() {
  SetJournalCaptureHook(nullptr);
  g_capturing = false;
  g_captured.clear();
}

bool CaptureActive() { return g_capturing; }
const std::vector<CapturedLine>& CapturedVoucher() { return g_captured; }
void ClearCapturedVoucher() { g_captured.clear(); }

// Folds the lines of one posting into g_captured, so that several postings of one document add up
// to one voucher. Lines with the same account and department are netted into one. It returns 1 in
// each case, which the posting routines here treat as success.
int CaptureVoucher(CQVData*, int mode, const VoucherHeader* header, const JournalLine* lines, int count, int) {
  if (header == nullptr) return 1;
  const std::string number(header->number, 12);
  // Neither mode removes lines already gathered; only the status of the front line changes. On an
  // empty image this leaves a line with the number alone, which a following merge replaces.
  if (mode == kJournalDelete || mode == kJournalCancel) {
    // The voucher's number and whether the document is cancelled lead the image.
    if (g_captured.empty()) g_captured.push_back(NumberOnly(number, 'N'));
    g_captured.front().status = mode == kJournalCancel ? 'C' : 'N';
    return 1;
  }
  // A rewrite starts the voucher afresh, while add and merge build on what is already there.
  if (mode == kJournalRewrite) g_captured.clear();
  if (mode != kJournalAdd && mode != kJournalRewrite && mode != kJournalMerge) return 1;
  // Read before the number-only line is cleared below, or its status would be lost.
  const char status = g_captured.empty() ? 'N' : g_captured.front().status;
  // A first line that held only the number makes room for real lines.
  if (g_captured.size() == 1 && IsBlank(g_captured.front().account)) g_captured.clear();
  for (int i = 0; i < count; ++i) {
    const JournalLine& in = lines[i];
    double amount = RoundedAmount(in.amount);
    // An amount that counts as zero after rounding leaves no line.
    if (GetAmountSign(&amount) == 0) continue;
    char side = in.side;
    const std::string account(in.account, 15), department(in.department, 4);
    auto it = std::find_if(g_captured.begin(), g_captured.end(), [&](const CapturedLine& c) {
      return c.account == account && c.department == department;
    });
    if (it == g_captured.end()) {
      // A new line is held with a positive amount: -50.00 on side '0' becomes 50.00 on side '1'.
      if (amount < 0) amount = -amount, side = side == '0' ? '1' : '0';
      CapturedLine c;
      c.status = status;
      c.book = std::string(header->book, 2);
      c.date = std::string(header->date, 8);
      c.number = number;
      c.account = account;
      c.department = department;
      c.previousAccount = std::string(15, ' ');
      c.side = side;
      c.amount = amount;
      g_captured.push_back(c);
      continue;
    }
    // The same side adds and the other side subtracts. A line of 100.00 on side '0' that meets
    // 130.00 on side '1' gives -30.00, which is turned below into 30.00 on side '1'.
    double merged = RoundedAmount(it->side == side ? it->amount + amount : it->amount - amount);
    if (GetAmountSign(&merged) == 0) {
      // Both values are taken before the erase, which can empty the image. If it does, a
      // number-only line takes its place, so the number and status survive lines that cancel out.
      const bool only = g_captured.size() == 1;
      const char first = g_captured.front().status;
      g_captured.erase(it);
      if (only) g_captured.push_back(NumberOnly(number, first));
      continue;
    }
    if (merged < 0) merged = -merged, it->side = it->side == '0' ? '1' : '0';
    it->amount = merged;
  }
  // The comparison reads the status from the front, whichever line stands there after the merging.
  if (!g_captured.empty()) g_captured.front().status = status;
  return 1;
}

// Builds the image of the voucher as the journal holds it. The result has at least one line: a
// missing voucher, a cancelled one and a header without lines each give a number-only line, so
// callers may use front() without a test.
std::vector<CapturedLine> LoadStoredVoucher(CQVData* db, const char* number) {
  std::vector<CapturedLine> out;
  const std::string key = PadText(number, 12);
  DATA4* h = SelectGLJNL1(*db);
  DATA4* l = SelectGLJNLIT1(*db);
  if (h == nullptr || l == nullptr || d4seekN(h, key.c_str(), 12) != 0 || d4eof(h)) {
    out.push_back(NumberOnly(key, 'N'));
    out.front().book.clear();
    return out;
  }
  GLJNL_FLD* hf = GetFldGLJNL(*db);
  const std::string book = FieldBytes(hf->jnltyp);
  const char docstat = FieldBytes(hf->docstat)[0];
  const char trnstat = FieldBytes(hf->trnstat)[0];
  // Lines of a cancelled voucher are not read; the status alone is compared.
  if (docstat == 'C') {
    CapturedLine c = NumberOnly(key, 'C');
    c.book = book;
    c.date = FieldBytes(hf->voudat);
    out.push_back(c);
    return out;
  }
  GLJNLIT_FLD* lf = GetFldGLJNLIT(*db);
  // The seek lands on the voucher's first line and the walk goes on in key order until another
  // voucher number turns up.
  for (int rc = d4seekN(l, key.c_str(), 12); rc == 0 && !d4eof(l); rc = d4skip(l, 1)) {
    if (FieldBytes(lf->voucher) != key) break;
    if (d4deleted(l)) continue;
    CapturedLine c;
    // The header's 'U' is copied to each line, where the comparison looks for it.
    c.status = trnstat == 'U' ? 'U' : 'N';
    c.book = book;
    c.date = FieldBytes(lf->voudat);
    c.number = key;
    c.account = FieldBytes(lf->accnum);
    c.department = FieldBytes(lf->depcod);
    c.previousAccount = FieldBytes(lf->prevacc);
    c.side = FieldBytes(lf->side)[0];
    c.amount = f4double(lf->amount);
    out.push_back(c);
  }
  // Book and date still come from the header, so the report can show them for a voucher without
  // lines.
  if (out.empty()) {
    CapturedLine c = NumberOnly(key, 'N');
    c.book = book;
    c.date = FieldBytes(hf->voudat);
    out.push_back(c);
  }
  return out;
}

// Puts both images in one order, so that lines can be compared pair by pair. Side and rounded
// amount come before the account: a line whose account was changed still meets its counterpart as
// long as the amounts differ, and is reported as an account difference and not as a wrong amount.
void SortVoucherImage(std::vector<CapturedLine>& image) {
  std::stable_sort(image.begin(), image.end(), [](const CapturedLine& a, const CapturedLine& b) {
    const double ra = RoundedAmount(a.amount), rb = RoundedAmount(b.amount);
    return std::tie(a.side, ra, a.previousAccount, a.account, a.department) <
           std::tie(b.side, rb, b.previousAccount, b.account, b.department);
  });
}

namespace {

// "account department  debit  credit" of one image line, 47 characters.
std::string LineText(const CapturedLine* l) {
  // A missing line gives an empty text, which the caller pads to keep the columns aligned.
  if (l == nullptr || IsBlank(l->account)) return std::string();
  char amount[32];
  std::snprintf(amount, sizeof amount, "%14.2f", l->amount);
  char text[96];
  // The widths add up to 15+1+4+1+14+1+14 = 50 characters. The amount goes in the first column for
  // side '0' and in the second otherwise.
  std::snprintf(text, sizeof text, "%-15.15s %-4.4s %14s %14s", l->account.c_str(), l->department.c_str(),
                l->side == '0' ? amount : "", l->side == '0' ? "" : amount);
  return text;
}

}  // namespace

// Returns 0 when both images agree, otherwise 1 with a block of text appended to the report. The
// code on its first line names the first difference found.
int CompareCapturedVoucher(CQVData* db, const char* number, std::string* report) {
  std::vector<CapturedLine> captured = g_captured;
  // The image is used up here, so nothing of this document can leak into the next one.
  g_captured.clear();
  const bool capturedCancelled = !captured.empty() && captured.front().status == 'C';
  if (!capturedCancelled) SortVoucherImage(captured);
  std::vector<CapturedLine> stored = LoadStoredVoucher(db, number);
  SortVoucherImage(stored);

  const bool storedLines = HasLines(stored), capturedLines = HasLines(captured);
  // A stored 'U' counts as 'N' at this point; it is looked at again line by line below.
  const char storedStatus = stored.front().status == 'C' ? 'C' : 'N';
  const char capturedStatus = capturedCancelled ? 'C' : 'N';
  std::string code;
  // A number-only image has size 1 but counts as no lines. A document that posts nothing therefore
  // agrees with a voucher that is not stored, and neither is reported.
  if (storedStatus != capturedStatus) {
    code = "ALL";
  } else if ((storedLines ? stored.size() : 0) != (capturedLines ? captured.size() : 0)) {
    code = "ALL";
  } else if (storedLines) {
    const bool audit = AuditMode();
    // Stops at the first line that differs. The sizes are known to be equal here, so one index
    // serves both images.
    for (size_t i = 0; i < stored.size() && code.empty(); ++i) {
      const CapturedLine &s = stored[i], &c = captured[i];
      // The order of the tests decides which code is reported: a line with another date and
      // another amount gives DAT. With the account tolerance on, a changed account passes if its
      // previous account is the one the posting gives. A 'U' voucher is reported only outside
      // audit mode, when the rest of the line agrees.
      if (s.book != c.book) code = "JNL";
      else if (s.date != c.date) code = "DAT";
      else if (s.number != c.number) code = "DOC";
      else if (s.account != c.account &&
               !(g_options.accountTolerance && !IsBlank(s.previousAccount) && s.previousAccount == c.account))
        code = "ACC";
      else if (s.department != c.department) code = "DEP";
      else if (s.side != c.side || CompareAmounts(s.amount, c.amount) != 0) code = "AMT";
      else if (!audit && s.status == 'U') code = "STA";
    }
  }
  if (code.empty()) return 0;

  const bool thai = SessionLanguage() != 'E';
  const std::string key = PadText(number, 12);
  char line[256];
  std::string out = "ERR: " + code + "\n";
  const CapturedLine& s0 = stored.front();
  std::snprintf(line, sizeof line, "Book: %2.2s %12.12s %8.8s", PadText(s0.book.c_str(), 2).c_str(),
                PadText(s0.number.c_str(), 12).c_str(), PadText(s0.date.c_str(), 8).c_str());
  out += line;
  // Cancelled is tested first, because a cancelled voucher has no lines either and would otherwise
  // be shown as not found.
  const char* storedNote = storedStatus == 'C' ? (thai ? QV_CP874("ถูกยกเลิก") : "Canceled")
                           : !storedLines      ? (thai ? QV_CP874("ไม่พบรายการ") : "Not Founded")
                                               : "";
  std::snprintf(line, sizeof line, "   %-20s", storedNote);
  out += line;
  out += "\n";
  // No captured image at all means that the postings gave no voucher; book and date are then
  // printed blank beside the number asked for.
  const CapturedLine* c0 = captured.empty() ? nullptr : &captured.front();
  std::snprintf(line, sizeof line, "Book: %2.2s %12.12s %8.8s", PadText(c0 ? c0->book.c_str() : "", 2).c_str(),
                key.c_str(), PadText(c0 ? c0->date.c_str() : "", 8).c_str());
  out += line;
  if (!capturedLines)
    out += capturedCancelled ? (thai ? QV_CP874("   ถูกยกเลิก") : "   Canceled")
                             : (thai ? QV_CP874("   ไม่ลงบัญชี") : "   No entries");
  out += "\n\n";
  // The longer image sets the number of rows, and the shorter side is left blank below its last
  // line.
  const size_t rows = std::max(storedLines ? stored.size() : 0, capturedLines ? captured.size() : 0);
  for (size_t i = 0; i < rows; ++i) {
    std::string left = LineText(storedLines && i < stored.size() ? &stored[i] : nullptr);
    // Pads the 50 characters to 53, so the captured side starts after a gap of three. An over-wide
    // line is cut here so that it cannot push the right side along.
    left.resize(53, ' ');
    std::string right = LineText(capturedLines && i < captured.size() ? &captured[i] : nullptr);
    if (right.size() > 50) right.resize(50);
    out += left + right + "\n";
  }
  out += "\n";
  if (report != nullptr) *report += out;
  return 1;
}

int IsPeriodOpenForCompare(const char* date) {
  const int period = GetPeriodOfDate(date);
  // A date outside the known periods counts as closed, and the period's status is not asked for.
  return period >= 1 && GetPeriodStatus(period) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Options.

namespace {

// Positions matter in these lists: the entry at an index belongs to the same index of
// kDocumentKinds and of the type lists in ChosenKinds.
const char* const kPayableFields[7] = {"APAE", "APHP", "APRR", "APDR", "APGR", "APPS", "APOE"};
const char* const kReceivableFields[7] = {"ARAI", "ARHS", "ARIV", "ARDN", "ARSR", "ARRE", "AROI"};
const char* const kBankFields[8] = {"BKQR", "BKQP", "BKBD", "BKBW", "BKBT", "BKBU", "BKBV", "BKWQ"};
// STJU stands twice because one choice governs two stock kinds, the second and the fourth.
const char* const kStockFields[4] = {"STOU", "STJU", "STCA", "STJU"};
const char kDocumentKinds[7] = {'0', '1', '3', '4', '5', '9', '7'};

FIELD4* IsfldField(CQVData* db, const char* name) {
  DATA4* d = UseISFLD(*db);
  return d == nullptr ? nullptr : d4field(d, name);
}
bool Yes(CQVData* db, const char* name) {
  FIELD4* f = IsfldField(db, name);
  // Anything but 'Y', a missing field included, counts as not chosen.
  return f != nullptr && f4ptr(f)[0] == 'Y';
}

}  // namespace

void RequestCompareDefaults() { g_defaultsRequested = true; }

// Fills the option fields once per request, so choices made by the user stay until
// RequestCompareDefaults is called or the company changes.
void SetCompareDefaults(CQVData* db) {
  if (g_defaultsCompany != is_path) g_defaultsRequested = true;
  if (!g_defaultsRequested) return;
  const int period = GetPeriodOfDate(WorkingDate());
  char start[9] = {}, end[9] = {};
  // Without a period for the working date, the two date fields keep what they hold.
  if (period > 0 && GetPeriodDates(period, start, end) == 0) {
    f4assign(IsfldField(db, "DATE1"), start);
    f4assign(IsfldField(db, "DATE2"), end);
  }
  f4assign(IsfldField(db, "IGNOREUSER"), "N");
  f4assign(IsfldField(db, "CHKVAT"), "Y");
  // Every field of the run of document kinds, its placeholders too.
  DATA4* d = UseISFLD(*db);
  if (d != nullptr) {
    // The choices are reached by field number, from APAE up to STCA, so this relies on the order
    // of fields in ISFLD. A field placed between the two would be set to "Y" as well.
    FIELD4* first = d4field(d, "APAE");
    FIELD4* last = d4field(d, "STCA");
    if (first != nullptr && last != nullptr)
      for (int j = f4number(first); j <= f4number(last); ++j) f4assign(d4fieldJ(d, j), "Y");
  }
  g_defaultsRequested = false;
  g_defaultsCompany = is_path;
}

// Takes the choices from the ISFLD buffer into g_options, which is what the passes read; later
// changes on the screen have no effect until this is called again.
void ReadCompareOptions(CQVData* db) {
  CompareOptions o;
  if (FIELD4* f = IsfldField(db, "DATE1")) o.from = FieldBytes(f);
  if (FIELD4* f = IsfldField(db, "DATE2")) o.to = FieldBytes(f);
  for (int i = 0; i < 7; ++i) o.payables[i] = Yes(db, kPayableFields[i]);
  for (int i = 0; i < 7; ++i) o.receivables[i] = Yes(db, kReceivableFields[i]);
  for (int i = 0; i < 8; ++i) o.bank[i] = Yes(db, kBankFields[i]);
  for (int i = 0; i < 4; ++i) o.stock[i] = Yes(db, kStockFields[i]);
  FIELD4* tolerance = IsfldField(db, "IGNOREUSER");
  // Unlike the other choices, this one is on for anything but 'N', a blank included.
  o.accountTolerance = tolerance != nullptr && f4ptr(tolerance)[0] != 'N';
  o.checkPurchaseVat = Yes(db, "CHKVAT");
  g_options = o;
}

const CompareOptions& GetCompareOptions() { return g_options; }
void SetCompareOptions(const CompareOptions& options) { g_options = options; }

void SetDocumentPostingHook(CompareModule module, DocumentPostingHook hook) {
  g_hooks[static_cast<int>(module)] = hook;
}
DocumentPostingHook GetDocumentPostingHook(CompareModule module) { return g_hooks[static_cast<int>(module)]; }
void SetCompareReportViewer(CompareReportViewer viewer) { g_viewer = viewer; }

// ---------------------------------------------------------------------------
// The passes.

namespace {

// One kind of one module: the key on the kind index, the posting type and
// whether the kind is chosen.
struct PassKind {
  CompareModule module;
  std::string key;
  // Handed to the posting hook as it stands; stock kinds all carry 0.
  int type;
  bool chosen;
};

// Lists the kinds in the order in which they are run, with those not chosen included and marked;
// RunPasses skips them.
std::vector<PassKind> ChosenKinds() {
  // The lists are read side by side. Index 2, for example, is kind '3' in both modules: type 8
  // under the choice APRR for payables, type 15 under ARIV for receivables.
  std::vector<PassKind> kinds;
  static const int kApTypes[7] = {10, 0, 8, 11, 1, 3, 2};
  static const int kArTypes[7] = {18, 0, 15, 19, 1, 3, 2};
  for (int i = 0; i < 7; ++i)
    kinds.push_back({CompareModule::Payables, std::string(1, kDocumentKinds[i]), kApTypes[i], g_options.payables[i]});
  for (int i = 0; i < 7; ++i)
    kinds.push_back(
        {CompareModule::Receivables, std::string(1, kDocumentKinds[i]), kArTypes[i], g_options.receivables[i]});
  static const char* const kBankKinds[8] = {"QR", "QP", "BD", "BW", "BT", "BU", "BV", "WQ"};
  static const int kBankTypes[8] = {4, 4, 5, 6, 7, 8, 9, 17};
  for (int i = 0; i < 8; ++i) kinds.push_back({CompareModule::Bank, kBankKinds[i], kBankTypes[i], g_options.bank[i]});
  // Kind BQ has no choice of its own and follows that of QR.
  kinds.push_back({CompareModule::Bank, "BQ", 16, g_options.bank[0]});
  static const char* const kStockKinds[4] = {"6", "8", "5", ":"};
  for (int i = 0; i < 4; ++i) kinds.push_back({CompareModule::Stock, kStockKinds[i], 0, g_options.stock[i]});
  return kinds;
}

// The table of a module on its kind index, and the fields a pass reads.
struct PassTable {
  // Null tells the caller that the module's tables could not be opened.
  DATA4* data = nullptr;
  FIELD4* number = nullptr;
  FIELD4* date = nullptr;
  FIELD4* status = nullptr;
  FIELD4* lineCounter = nullptr;  // " -1": a document without lines of its own
  FIELD4* partner = nullptr;
  FIELD4* kind = nullptr;
};

// Bank and stock return from inside the switch with their own fields; payables and receivables
// share the field names at the end. A field left null switches off the test that depends on it.
PassTable OpenPassTable(CQVData* db, CompareModule m) {
  PassTable t;
  switch (m) {
    case CompareModule::Payables:
      t.data = SelectAPTRN2(*db);
      if (t.data == nullptr || SelectAPMAS1(*db) == nullptr) return {};
      t.partner = GetFldAPTRN(*db)->supcod;
      break;
    case CompareModule::Receivables:
      t.data = SelectARTRN2(*db);
      if (t.data == nullptr || SelectARMAS1(*db) == nullptr) return {};
      t.partner = GetFldARTRN(*db)->cuscod;
      break;
    case CompareModule::Bank:
      // Bank records get no status and no line counter here, so RunDocument never treats one as
      // cancelled.
      t.data = SelectBKTRN6(*db);
      if (t.data == nullptr || SelectBKMAS1(*db) == nullptr) return {};
      t.kind = d4field(t.data, "BKTRNTYP");
      t.number = GetFldBKTRN(*db)->chqnum;
      t.date = GetFldBKTRN(*db)->trndat;
      return t;
    case CompareModule::Stock:
      t.data = SelectSTTRN2(*db);
      if (t.data == nullptr) return {};
      t.kind = d4field(t.data, "POSOPR");
      t.number = d4field(t.data, "DOCNUM");
      t.date = d4field(t.data, "DOCDAT");
      t.status = d4field(t.data, "DOCSTAT");
      return t;
  }
  t.kind = d4field(t.data, "RECTYP");
  t.number = d4field(t.data, "DOCNUM");
  t.date = d4field(t.data, "DOCDAT");
  t.status = d4field(t.data, "DOCSTAT");
  t.lineCounter = d4field(t.data, "NXTSEQ");
  return t;
}

void PositionPartner(CQVData* db, CompareModule m, const std::string& code) {
  DATA4* d = m == CompareModule::Payables ? SelectAPMAS1(*db) : SelectARMAS1(*db);
  if (d == nullptr) return;
  // When the partner is missing, the buffer is blanked, so that the posting does not pick up the
  // partner of the document before.
  if (d4seekN(d, code.c_str(), static_cast<int>(code.size())) != 0 || d4eof(d)) {
    d4goEof(d);
    d4blank(d);
  }
}

const char* ModuleName(CompareModule m) {
  switch (m) {
    case CompareModule::Payables: return "AP";
    case CompareModule::Receivables: return "AR";
    case CompareModule::Bank: return "BK";
    case CompareModule::Stock: return "ST";
  }
  return "";
}

// The run's state: the report, the locked-period warning, the stop.
struct Run {
  // The writing flag is set once per run and decides in RunDocument between re-posting and
  // comparing.
  Run(CQVData* d, const CompareProgress* p, bool w) : db(d), progress(p), writing(w) {}
  CQVData* db;
  const CompareProgress* progress;
  bool writing;  // the re-post
  std::string report;
  bool differences = false;
  bool lockedShown = false;
  // Either of these two ends the walk and makes the run return -1; differences alone do not.
  bool stopped = false;
  bool failed = false;
};

bool StopRequested(Run& r) {
  // Once set, the stop stays set. Both the progress object and its callback may be absent.
  if (r.progress != nullptr && r.progress->stopRequested && r.progress->stopRequested()) r.stopped = true;
  return r.stopped;
}

// The purchase entry of the current ISVAT buffer as the check lists it: the
// fields the document's save fills.
std::string VatEntryLine(DATA4* v) {
  auto text = [v](const char* name) { return FieldBytes(d4field(v, name)); };
  auto amount = [v](const char* name) {
    const double a = f4double(d4field(v, name));
    char b[24] = "";
    // Amounts under 0.01 are shown as blank, so a zero and a tiny remainder give the same text.
    if (std::fabs(a) >= 0.01) std::snprintf(b, sizeof b, "%.2f", a);
    return std::string(b);
  };
  char line[320];
  // These lines are also what is compared, so a difference past two decimals or beyond the cut
  // lengths does not count.
  std::snprintf(line, sizeof line, " %c%.12s %s%c %s %.15s %.30s %12s %12s %12s %12s %12s\n", text("VATTYP")[0],
                text("DOCNUM").c_str(), text("VATDAT").c_str(), text("VATLATE")[0], text("VATPRD").c_str(),
                text("REFNUM").c_str(), text("DESCRP").c_str(), amount("AMT01").c_str(), amount("VAT01").c_str(),
                amount("AMT02").c_str(), amount("VAT02").c_str(), amount("DEDUCT").c_str());
  return line;
}

// The stored purchase entries of the current payable or bank document
// against the entry its save would write now; a difference lists both.
void CheckPurchaseVat(Run& r, CompareModule module, const std::string& number) {
  CQVData* db = r.db;
  DATA4* v = SelectISVAT1(*db);
  const bool bank = module == CompareModule::Bank;
  DATA4* t = bank ? db->BKTRN_data : db->APTRN_data;
  if (v == nullptr || t == nullptr) return;
  // One letter for the type and twelve characters for the number make up the 13 bytes of the seek.
  const std::string key = "P" + PadText(number.c_str(), 12);
  std::vector<std::string> stored;
  for (int rc = d4seekN(v, key.c_str(), 13); rc == 0 && !d4eof(v); rc = d4skip(v, 1)) {
    if (FieldBytes(d4field(v, "VATTYP")) + FieldBytes(d4field(v, "DOCNUM")) != key) break;
    if (!d4deleted(v)) stored.push_back(VatEntryLine(v));
  }
  // An entry split by hand in the register is left as the save leaves it.
  if (stored.size() > 1) return;
  // The same condition as each module's writer: a bank record with its VAT,
  // a purchase document marked with VAT and dated.
  bool keep;
  // Decides whether the document should have an entry at all; if not, a stored one is itself a
  // difference.
  if (bank) {
    double vat = f4double(d4field(t, "VATAMT"));
    keep = GetAmountSign(&vat) > 0;
  } else {
    keep = FieldBytes(d4field(t, "FLGVAT")) != "0" && !IsBlank(FieldBytes(d4field(t, "VATDAT")));
  }
  std::string fresh;
  if (keep) {
    // Filled in the buffer only: the stored record is put back untouched.
    const std::string before(d4record(v), static_cast<size_t>(d4recWidth(v)));
    if (bank)
      FillBankVatRecord(db);
    else
      FillPurchaseVatRecord(db);
    fresh = VatEntryLine(v);
    // The bytes go back first, and then the changed mark is cleared. Without that the engine could
    // write the filled buffer over the stored entry at its next move.
    std::memcpy(d4record(v), before.data(), before.size());
    d4changed(v, 0);
  }
  // Agreement means exactly one stored entry with the same text, or none stored where none is due.
  if (keep ? (stored.size() == 1 && stored.front() == fresh) : stored.empty()) return;
  for (const std::string& s : stored) r.report += "VATOLD:" + s;
  r.report += "   NEW:";
  r.report += keep ? fresh : std::string(SessionLanguage() != 'E' ? QV_CP874("  ไม่ลงรายการ!") : "  Not entered!") + "\n";
  r.differences = true;
}

// The bank pass: the current BKTRN record posted as the bank's own saves
// post it. The delete takes only the stored voucher: a transfer's own
// delete would also remove its target record.
int PostBankDocument(CQVData* db, CompareModule, int type, int mode) {
  // The record's own kind and cheque status choose the routine for delete and merge; the type
  // passed in serves only the other modes. A result of 1 means success, also where there is
  // nothing to post.
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  const std::string kind = FieldBytes(bf->bktrntyp);
  const std::string status = FieldBytes(bf->chqstat);
  // A paid cheque of a payment: a withdrawal by cheque has "--" for its
  // bank (a cleared cheque has "~" for its document, as a withdrawal has).
  const bool paidCheque = kind.compare(0, 2, "QP") == 0 && FieldBytes(bf->bnkcod).compare(0, 2, "--") != 0;
  // Each kind is deleted through the routine and type that match its posting.
  if (mode == kJournalDelete) {
    if (paidCheque) return PostApVoucher(db, kJournalDelete, 4);
    if (kind.compare(0, 2, "BT") == 0) return PostArVoucher(db, kJournalDelete, 7);
    if (kind.compare(0, 2, "BQ") == 0) return PostArVoucher(db, kJournalDelete, 16);
    return PostBankTransaction(db, kJournalDelete);
  }
  if (mode != kJournalMerge) return PostArVoucher(db, mode, type);
  if (paidCheque) {
    // Only status "10" has a clearing voucher; for another status, nothing is posted and that
    // counts as success.
    if (status != "10") return 1;
    // Posted by the clearing, with the accounts of the cheque's series.
    SeekChequeSeries(db);
    int rc = PostApVoucher(db, kJournalMerge, 4);
    // An amount in remcut is posted as a second part of type 9, and only after the first part has
    // succeeded.
    if (rc == 1 && f4double(bf->remcut) > 0) rc = PostApVoucher(db, kJournalMerge, 9);
    return rc;
  }
  if (kind.compare(0, 2, "BQ") == 0) {
    if (status != "10") return 1;
    const int rc = PostArVoucher(db, kJournalMerge, 16);
    // The slip goes first and its cheques are merged after it, but only if the slip itself was
    // posted.
    return rc == 1 ? PostDepositSlipCheques(db) : rc;
  }
  if (kind.compare(0, 2, "QR") == 0 && status == "10") {
    // A cheque paid in on a deposit slip is posted by the slip.
    const std::string slip = FieldBytes(bf->refdoc);
    // For such a cheque only remcut remains to be posted, as type 12. A blank reference or one
    // beginning with '~' is no slip, and the cheque is posted as an ordinary bank record below.
    if (!IsBlank(slip) && slip[0] != '~') return f4double(bf->remcut) > 0 ? PostArVoucher(db, kJournalMerge, 12) : 1;
  }
  return PostBankTransaction(db, kJournalMerge);
}

// One document of a pass. False ends the run.
bool RunDocument(Run& r, const PassKind& k, const PassTable& t, std::string& lastType) {
  // True also covers documents that are passed over, so the walk goes on; false comes only from a
  // failed save.
  CQVData* db = r.db;
  if (t.lineCounter != nullptr && FieldBytes(t.lineCounter).compare(0, 3, " -1") == 0) return true;
  const std::string date = FieldBytes(t.date);
  const CompareOptions& o = g_options;
  // Dates are CCYYMMDD text, so comparing them as strings gives their order in time. Both limits
  // are included, and a blank limit leaves that end open.
  if ((!o.from.empty() && !IsBlank(o.from) && date < o.from) || (!o.to.empty() && !IsBlank(o.to) && date > o.to))
    return true;
  if (!IsPeriodOpenForCompare(date.c_str())) {
    // The warning is shown once per run, and only for a date that belongs to a period; other dates
    // are passed over in silence.
    if (GetPeriodOfDate(date.c_str()) > 0 && !r.lockedShown) {
      ShowMessage(kMsgError, kMsgComparePeriodLocked);
      r.lockedShown = true;
    }
    return true;
  }
  const std::string number = FieldBytes(t.number);
  if (r.progress != nullptr && r.progress->show) r.progress->show(std::string(ModuleName(k.module)) + " " + k.key + " " + number);
  // The first two characters of the number name its series: a number beginning with IV seeks "IV".
  // The posting needs that series as the current record, and lastType saves seeking it again for
  // each document in a row.
  const std::string type = number.substr(0, 2);
  if (k.module != CompareModule::Stock && type != lastType) {
    if (SeekRunningNumber(db, type.c_str(), nullptr) != 0) {
      ShowMessage(kMsgError, kMsgRunningNumberMissing, number.c_str(), type.c_str());
      // lastType is left alone, so the next document of the same series seeks again and gives the
      // message again.
      return true;
    }
    lastType = type;
  }
  if (k.module == CompareModule::Payables || k.module == CompareModule::Receivables)
    PositionPartner(db, k.module, FieldBytes(t.partner));
  // The bank's routines are this folder's own; the other passes are filled at start-up.
  DocumentPostingHook hook = k.module == CompareModule::Bank ? &PostBankDocument : g_hooks[static_cast<int>(k.module)];
  // A module whose hook was not set is passed over without a message.
  if (hook == nullptr) return true;
  const bool cancelled = t.status != nullptr && FieldBytes(t.status)[0] == 'C';
  const long rec = d4recNo(t.data);

  if (r.writing) {
    // Delete and merge share one save, and each document has its own. The merge is not tried after
    // a failed delete.
    LedgerSave save(db);
    if (cancelled) {
      if (hook(db, k.module, k.type, kJournalCancel) != 1) save.Fail();
    } else {
      if (hook(db, k.module, k.type, kJournalDelete) != 1) save.Fail();
      if (!save.failed() && hook(db, k.module, k.type, kJournalMerge) != 1) save.Fail();
    }
    if (save.Commit() != 1) {
      r.failed = true;
      return false;
    }
  } else {
    // The image must be empty before the hook runs. The delete then sets the number and the merge
    // adds the lines, so a document that posts nothing still leaves its number to compare.
    ClearCapturedVoucher();
    hook(db, k.module, k.type, cancelled ? kJournalCancel : kJournalDelete);
    if (!cancelled) hook(db, k.module, k.type, kJournalMerge);
    if (CompareCapturedVoucher(db, number.c_str(), &r.report) != 0) r.differences = true;
    // Only these two modules are checked for purchase VAT; their record must still be the current
    // one.
    if ((k.module == CompareModule::Payables || k.module == CompareModule::Bank) && g_options.checkPurchaseVat)
      CheckPurchaseVat(r, k.module, number);
  }
  // The hook may have moved the table: back to the document for the walk.
  d4go(t.data, rec);
  // A cheque's posting makes its series current: the next document seeks
  // its own type again.
  if (k.module == CompareModule::Bank) lastType.clear();
  return true;
}

// Every table the passes' postings read or write, open in the run's table
// set: the postings reach some through the set's own handles (the stock
// voucher the stock cards), which only an opened table fills.
bool OpenPostingTables(CQVData* db) {
  // All tables are tried before the result is looked at, and one that fails makes the whole run
  // fail.
  DATA4* const tables[] = {
      UseAPMAS(*db),  UseAPTRN(*db),  UseAPRCPIT(*db), UseAPRCPCQ(*db), UseARMAS(*db),   UseARTRN(*db),
      UseARRCPIT(*db), UseARRCPCQ(*db), UseBKMAS(*db),  UseBKTRN(*db),  UseBKTRNIT(*db), UseISRUN(*db),
      UseISACC(*db),  UseISTAB(*db),  UseISVAT(*db),   UseISTAX(*db),   UseGLACC(*db),   UseGLJNL(*db),
      UseGLJNLIT(*db), UseSTMAS(*db),  UseSTLOC(*db),   UseSTCRD(*db),   UseSTTRN(*db)};
  for (DATA4* t : tables)
    if (t == nullptr) return false;
  return true;
}

// Goes through the kinds one by one, reading each along the kind index of its table. It reports
// through the fields of Run and returns early on a stop or a failure.
void RunPasses(Run& r) {
  if (!OpenPostingTables(r.db)) {
    r.failed = true;
    return;
  }
  for (const PassKind& k : ChosenKinds()) {
    if (!k.chosen) continue;
    PassTable t = OpenPassTable(r.db, k.module);
    // Only this kind is left out; the others are still run.
    if (t.data == nullptr) continue;
    // Starts empty for each kind, so its first document seeks its series afresh.
    std::string lastType;
    for (int rc = d4seekN(t.data, k.key.c_str(), static_cast<int>(k.key.size())); rc == 0 && !d4eof(t.data);
         rc = d4skip(t.data, 1)) {
      // The kind ends where the index key moves on.
      if (FieldBytes(t.kind).compare(0, k.key.size(), k.key) != 0) break;
      if (d4deleted(t.data)) continue;
      // Asked between documents, so a stop never falls between the delete and the merge of one
      // voucher.
      if (StopRequested(r)) return;
      if (!RunDocument(r, k, t, lastType)) return;
    }
  }
}

}  // namespace

// Writes the check's findings to a temporary file, shows it through the viewer and removes it.
// Returns 0 for a run that went to its end, with or without differences, and -1 if it was stopped
// or failed.
int RunJournalCompare(CQVData* db, const CompareProgress* progress) {
  int pageLength = PrinterPageLength();
  std::string path = std::string(is_path) + "/TMPXXXXXX";
  // mkstemp writes the final name into its argument, so it needs a buffer of its own that ends in
  // a zero byte.
  std::vector<char> name(path.begin(), path.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) {
    ShowMessage(kMsgError, kMsgCompareReportFile, name.data());
    return -1;
  }
  FILE* file = fdopen(fd, "w");
  Run r(db, progress, false);
  char today[9] = {}, time[9] = {};
  date4today(today);
  date4timeNow(time);
  char shown[11];
  date4format(today, shown, "DD/MM/CCYY");
  std::string header = Message(kMsgCompareHeading, shown, std::string(time, 8).c_str()) + "\n";
  for (int n = kMsgCompareHeading + 1; n <= kMsgCompareHeadingLast; ++n) header += Message(n) + "\n";
  header += "\n";
  if (!Company().ledgerLink) {
    r.report = Message(kMsgCompareLinkOff) + "\n";
    // Set so that the viewer opens and shows the message about the link, although nothing was
    // compared.
    r.differences = true;
  } else {
    StartCapture(db);
    RunPasses(r);
    // Comes before the outcome is looked at, so later postings are not captured after a stopped or
    // failed run either.
    EndCapture();
    if (!r.stopped && !r.failed) r.report += Message(kMsgCompareEnd) + "\n\n\n";
  }
  // Lines counted down the page: a form feed where a page is full.
  std::string text = header + r.report;
  std::string paged;
  // A page length of zero or less means one unbroken text.
  int left = pageLength > 0 ? pageLength : 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line break is taken up to the final character, and start then passes
    // the end, which finishes the loop.
    if (end == std::string::npos) end = text.size() - 1;
    paged.append(text, start, end - start + 1);
    start = end + 1;
    // With a page length of 3, seven lines get a form feed after the third and after the sixth.
    if (pageLength > 0 && --left == 0) {
      paged += '\f';
      left = pageLength;
    }
  }
  if (r.differences) paged += '\f';
  std::fputs(paged.c_str(), file);
  std::fclose(file);
  const std::string reportPath(name.data());
  // A table that would not open has been shown: nothing is said consistent.
  if (!r.differences && !r.stopped && !r.failed) {
    ShowMessage(kMsgBeep, kMsgCompareNothingFound);
  } else if (r.differences && g_viewer != nullptr) {
    // Differences found before a stop or a failure are shown too. The viewer must have finished
    // with the file when it returns, because the file is removed next.
    g_viewer(reportPath);
  }
  unlink(reportPath.c_str());
  return r.stopped || r.failed ? -1 : 0;
}

// Re-posts the chosen documents through the same walk as the check. No capture hook is set here,
// so the postings go to the journal. The report is not used; a failed save ends the run with -1,
// and documents after it are left as they were.
int RepostJournalByModules(CQVData* db, const CompareProgress* progress) {
  Run r(db, progress, true);
  if (!Company().ledgerLink) {
    ShowMessage(kMsgWarning, kMsgCompareLinkOff);
    return -1;
  }
  RunPasses(r);
  return r.stopped || r.failed ? -1 : 0;
}
