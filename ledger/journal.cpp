#include "ledger/journal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordat.h"
#include "data/recordlock.h"
#include "ledger/balances.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_istab.h"
namespace {

// What a table set keeps between a voucher's deletion and its re-posting.
struct VoucherMemory {
  std::string savedNumber;  // 12 characters
  char savedCancel = ' ';
  bool unknownAccountWarning = true;
};
std::map<const CQVData*, VoucherMemory> g_memory;
std::string g_lastLoggedNumber;

JournalCaptureHook g_capture = nullptr;
JournalClock g_clock = nullptr;

// Fixed-size keys in the order they were added, found through an
// open-addressed index. Clearing forgets them without touching the index
// (a slot counts only for the clearing it was filled after), so the memory
// serves save after save, and the thousands of marks of a year-end close
// are found as quickly as a voucher's six.
template <class T, class Hash>
class KeySet {
 public:
  // The key's place in items(), or -1.
  int find(const T& key) const {
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash{}(key) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.stamp != stamp_) return -1;
      if (items_[s.item] == key) return static_cast<int>(s.item);
    }
  }
  // False when the key was there already.
  bool insert(const T& key) {
    if ((items_.size() + 1) * 4 > slots_.size() * 3) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash{}(key) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.stamp != stamp_) {
        s = {stamp_, static_cast<uint32_t>(items_.size())};
        items_.push_back(key);
        return true;
      }
      if (items_[s.item] == key) return false;
    }
  }
  void clear() {
    items_.clear();
    if (++stamp_ == 0) {
      // Wrapped: the old stamps would count again.
      std::fill(slots_.begin(), slots_.end(), Slot{});
      stamp_ = 1;
    }
  }
  const std::vector<T>& items() const { return items_; }

 private:
  struct Slot {
    uint32_t stamp = 0;
    uint32_t item = 0;
  };
  void grow() {
    slots_.assign(std::max<size_t>(16, slots_.size() * 2), Slot{});
    stamp_ = 1;
    const size_t mask = slots_.size() - 1;
    for (uint32_t n = 0; n < items_.size(); ++n) {
      size_t i = Hash{}(items_[n]) & mask;
      while (slots_[i].stamp == stamp_) i = (i + 1) & mask;
      slots_[i] = {stamp_, n};
    }
  }
  std::vector<T> items_;
  std::vector<Slot> slots_;
  uint32_t stamp_ = 1;
};

using MarkSet = KeySet<BalancePeriodMark, BalancePeriodMarkHash>;

// An account number (15), as a batch finds its chart record by it.
struct AccountKey {
  char text[15];
  friend bool operator==(const AccountKey& a, const AccountKey& b) { return std::memcmp(a.text, b.text, 15) == 0; }
};
struct AccountKeyHash {
  size_t operator()(const AccountKey& k) const { return std::hash<std::string_view>{}(std::string_view(k.text, 15)); }
};

// Memory of type T lent to one user at a time and kept between uses; a
// user that comes while it is out (a save made from inside a message box
// of another) gets its own.
template <class T>
class Lent {
 public:
  Lent() : own_(out_ ? std::make_unique<T>() : nullptr) {
    if (!own_) out_ = true;
  }
  ~Lent() {
    if (!own_) out_ = false;
  }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;
  T& operator*() const { return own_ ? *own_ : kept_; }
  T* operator->() const { return &**this; }

 private:
  static inline T kept_{};
  static inline bool out_ = false;
  std::unique_ptr<T> own_;
};

// The ledger saves in progress: the outermost owns the failure message and
// the periods to mark again.
int g_ledgerDepth = 0;
bool g_messageShown = false;
MarkSet g_touched;
// The periods the save in progress has marked stale, while no period was
// rebuilt since (the count then): each is marked once however many lines
// of the save fall in it. The save holds their records locked until it
// ends, so no other user can make them current meanwhile.
MarkSet g_marked;
unsigned long g_markedWhileCurrent = 0;

// The chart record each account was last found in.
KnownRecordNumbers& KnownAccounts() {
  static KnownRecordNumbers known;
  return known;
}

// The mark of period for account (15) and department (4), each cut at a
// zero byte and blank-padded.
BalancePeriodMark MarkOf(int period, const char* account, const char* department) {
  BalancePeriodMark m;
  m.period = period;
  CopyPadded(m.key, account, 15);
  CopyPadded(m.key + 15, department, 4);
  m.key[19] = 0;
  return m;
}

// The lines of a voucher as stored, by record number in tag order.
struct StoredLine {
  long rec;
  char account[15];
  char department[4];
  char date[8];
  char side;
  double amount;
};

// The line the GLJNLIT buffer holds, as record rec.
StoredLine StoredLineHere(GLJNLIT_FLD* f, long rec) {
  StoredLine s;
  s.rec = rec;
  std::memcpy(s.account, f4ptr(f->accnum), 15);
  std::memcpy(s.department, f4ptr(f->depcod), 4);
  std::memcpy(s.date, f4ptr(f->voudat), 8);
  s.side = f4ptr(f->side)[0];
  s.amount = f4double(f->amount);
  return s;
}

const char* AccountOf(const StoredLine& s) { return s.account; }
const char* AccountOf(const JournalLine& l) { return l.account; }

// What one batch collects, kept from step to step.
struct BatchMemory {
  KeySet<AccountKey, AccountKeyHash> accounts;
  std::vector<long> recs;  // by the account's place
  std::vector<char> images;
  MarkSet marks;
};

// The balance marks of one step of the writer (the stored lines taken out,
// the new lines appended), made together: each mark's chart check and
// messages come at its turn, from the step's chart records read at once
// when the step began (at every step: another user's chart change is seen
// by the next one); their balance records are locked, looked over for dead
// saves and read as one batch when the step ends (Flush). Marks a step
// leaves unflushed (it failed) are dropped with it.
class MarkBatch {
 public:
  // lines: the step's lines (their accounts).
  template <class Lines>
  MarkBatch(CQVData* db, const Lines& lines) : db_(db) {
    m_->accounts.clear();
    m_->recs.clear();
    m_->marks.clear();
    DATA4* acc = SelectGLACC1(*db);
    if (acc != nullptr) {
      width_ = static_cast<size_t>(d4recWidth(acc));
      for (const auto& line : lines) {
        AccountKey account;
        std::memcpy(account.text, AccountOf(line), 15);
        if (m_->accounts.find(account) >= 0) continue;
        const long rec = KnownAccounts().find(acc, account.text, 15);
        if (rec <= 0) continue;
        m_->accounts.insert(account);
        m_->recs.push_back(rec);
      }
      // A record that cannot be read stays zero bytes: no account's.
      m_->images.assign(m_->recs.size() * width_, '\0');
      if (!m_->recs.empty())
        d4readRecords(acc, m_->recs.data(), static_cast<int>(m_->recs.size()), m_->images.data());
    }
    g_batch = this;
  }
  ~MarkBatch() {
    if (g_batch == this) g_batch = nullptr;
  }
  MarkBatch(const MarkBatch&) = delete;
  MarkBatch& operator=(const MarkBatch&) = delete;

  static MarkBatch* Open() { return g_batch; }
  // The record the account (15) was last found in, as the step read it
  // (its number to rec), or null when the step knew none.
  const char* chartRecord(const char* account, long* rec) const {
    AccountKey key;
    std::memcpy(key.text, account, 15);
    const int i = m_->accounts.find(key);
    if (i < 0) return nullptr;
    *rec = m_->recs[static_cast<size_t>(i)];
    return m_->images.data() + static_cast<size_t>(i) * width_;
  }
  bool waiting(const BalancePeriodMark& touched) const { return m_->marks.find(touched) >= 0; }
  void add(const BalancePeriodMark& touched) { m_->marks.insert(touched); }
  // 0, or -1 when a mark failed (the save fails).
  int Flush();

 private:
  static inline MarkBatch* g_batch = nullptr;
  CQVData* db_;
  size_t width_ = 0;
  Lent<BatchMemory> m_;
};

int MarkBatch::Flush() {
  if (g_batch == this) g_batch = nullptr;
  const std::vector<BalancePeriodMark>& marks = m_->marks.items();
  const int rc = MarkBalancePeriodsStale(db_, marks.data(), static_cast<int>(marks.size()));
  if (rc == 0)
    for (const BalancePeriodMark& m : marks) g_marked.insert(m);
  m_->marks.clear();
  return rc;
}

// value in width digits, zeros in front (a posting stamps every line: no
// formatted printing for it).
void PutDigits(char* out, int width, int value) {
  for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

void Now(char* date8, char* time4) {
  if (g_clock != nullptr) {
    g_clock(date8, time4);
    return;
  }
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  PutDigits(date8, 4, tm.tm_year + 1900);
  PutDigits(date8 + 4, 2, tm.tm_mon + 1);
  PutDigits(date8 + 6, 2, tm.tm_mday);
  PutDigits(time4, 2, tm.tm_hour);
  PutDigits(time4 + 2, 2, tm.tm_min);
}

bool IsZero(double v) { return GetAmountSign(&v) == 0; }

// The record numbers of a voucher's lines in tag order, from the index
// alone (no line is read), into recs.
void StoredLineNumbers(CQVData* db, const char* number, std::vector<long>* recs) {
  recs->clear();
  DATA4* it = SelectGLJNLIT1(*db);
  TAG4* tag = it != nullptr ? d4tagSelected(it) : nullptr;
  if (tag == nullptr) return;
  recs->resize(std::max<size_t>(16, recs->capacity()));
  for (;;) {
    long n = tfile4recNos(tag, number, 12, recs->data(), static_cast<long>(recs->size()));
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) <= recs->size()) {
      recs->resize(static_cast<size_t>(n));
      return;
    }
    recs->resize(static_cast<size_t>(n));
  }
}

// The lines of a voucher as stored, walked by the tag, into out.
void ReadStoredLines(CQVData* db, const char* number, std::vector<StoredLine>* out) {
  out->clear();
  DATA4* it = SelectGLJNLIT1(*db);
  GLJNLIT_FLD* f = GetFldGLJNLIT(*db);
  if (it == nullptr) return;
  for (int rc = d4seekN(it, number, 12); rc == 0 && !d4eof(it); rc = d4skip(it, 1)) {
    if (std::memcmp(f4ptr(f->voucher), number, 12) != 0) break;
    out->push_back(StoredLineHere(f, d4recNo(it)));
  }
}

// The header's record number from the index alone (nothing read), or 0
// when the voucher is absent.
long FindHeaderRecord(CQVData* db, const char* number) {
  DATA4* h = SelectGLJNL1(*db);
  return h != nullptr ? RecordNumberOfKey(h, number, 12) : 0;
}

// The header's record number, or 0 when the voucher is absent; the table
// is on it.
long FindHeader(CQVData* db, const char* number) {
  DATA4* h = SelectGLJNL1(*db);
  if (h == nullptr) return 0;
  if (d4seekN(h, number, 12) != 0 || d4eof(h)) return 0;
  return d4recNo(h);
}

VoucherMemory& Memory(CQVData* db) { return g_memory[db]; }

// Posting status of a header written now (the audit rule).
char StatusFor(CQVData* db, const char* number) {
  if (!AuditMode()) return 'P';
  VoucherMemory& m = Memory(db);
  const std::string n(number, 12);
  if (m.savedNumber == n && m.savedCancel != 'C') {
    char status = db->voucherStatus != 0 ? db->voucherStatus : 'U';
    if (status == 'P' && g_lastLoggedNumber != n) {
      g_lastLoggedNumber = n;
      WriteActivityLogKey(db, kLogPostedVoucherRewritten, n.c_str());
    }
    return status;
  }
  return 'U';
}

// A header's description: a message's text, a line's or the stored one.
struct Description {
  char text[320];
  size_t size = 0;
  void set(const char* from, size_t n) {
    std::memcpy(text, from, n);
    size = n;
  }
};

Description HeaderDescription(const char* number, const JournalLine* lines, int count) {
  Description d;
  if (std::memcmp(number, "FA", 2) == 0) {
    GetMessageText(kMsgAssetVoucherDescription, d.text);
    d.size = std::strlen(d.text);
    return d;
  }
  for (int i = 0; i < count; ++i)
    if (!IsZero(lines[i].amount)) {
      d.set(lines[i].description, 50);
      return d;
    }
  if (count > 0) d.set(lines[0].description, 50);
  return d;
}

bool BlankDescription(const JournalLine& l) { return IsBlank(std::string_view(l.description, 50)); }

// Fills the current GLJNLIT buffer from a line: the amount is made
// non-negative by turning the side.
void FillLine(GLJNLIT_FLD* f, const VoucherHeader& h, const JournalLine& l, const char* today, const char* now) {
  f4assignN(f->voucher, h.number, 12);
  // Right-aligned, blank in front: " 7", "12".
  char seq[8];
  const int n = l.lineNo % 100;
  if (n >= 0) {
    PutDigits(seq, 2, n);
    if (n < 10) seq[0] = ' ';
  } else {
    std::snprintf(seq, sizeof seq, "%2d", n);
  }
  f4assignN(f->linseq, seq, 2);
  f4assignN(f->voudat, h.date, 8);
  f4assignN(f->accnum, l.account, 15);
  f4assignN(f->depcod, l.department, 4);
  if (!BlankDescription(l)) f4assignN(f->descrp, l.description, 50);
  char side = l.side == '1' ? '1' : '0';
  double amount = l.amount;
  if (amount < 0) {
    amount = -amount;
    side = side == '0' ? '1' : '0';
  }
  f4assignChar(f->side, side);
  f4assignDouble(f->amount, amount);
  f4assignN(f->chgdat, today, 8);
  f4assignN(f->chgtim, now, 4);
  f4assign(f->adjflag, "");
}

int MarkStale(CQVData* db, const BalancePeriodMark& touched, int messages);

// Marks the period of date (8) for account (15) + department (4).
int MarkKey(CQVData* db, const char* date, const char* account, const char* department, int messages) {
  return MarkStale(db, MarkOf(GetPeriodOfDate(date), account, department), messages);
}
int MarkKey(CQVData* db, const char* date, const StoredLine& s, int messages) {
  return MarkKey(db, date, s.account, s.department, messages);
}
int MarkKey(CQVData* db, const char* date, const JournalLine& l, int messages) {
  return MarkKey(db, date, l.account, l.department, messages);
}

// The vectors a writer call fills, kept from call to call.
struct WriterMemory {
  std::vector<long> recs;
  std::vector<StoredLine> stored;
  std::vector<JournalLine> lines;
};

// The writer's work inside the save. 1 done, 0 refused or failed.
int Write(CQVData* db, int mode, const VoucherHeader& hdr, const JournalLine* in, int count, int stamp,
          WriteScope& save) {
  DATA4* gljnl = SelectGLJNL1(*db);
  DATA4* gljnlit = SelectGLJNLIT1(*db);
  if (gljnl == nullptr || gljnlit == nullptr || SelectGLACC1(*db) == nullptr || SelectGLBAL1(*db) == nullptr)
    return 0;
  GLJNL_FLD* hf = GetFldGLJNL(*db);
  GLJNLIT_FLD* lf = GetFldGLJNLIT(*db);
  VoucherMemory& mem = Memory(db);
  mem.unknownAccountWarning = true;
  // A document that is not positioned gives a blank number; its voucher
  // could never be found again.
  if (std::all_of(hdr.number, hdr.number + 12, [](char c) { return c == ' ' || c == 0; })) {
    ShowErrorBox(kMsgVoucherWithoutNumber);
    NoteLedgerMessageShown();
    return 0;
  }
  char today[9] = {0}, now[5] = {0};
  Now(today, now);
  const std::string number(hdr.number, 12);
  Lent<WriterMemory> memory;
  // Found without being read: it is read once, under its lock.
  long headerRec = FindHeaderRecord(db, hdr.number);
  bool appendLocked = false;
  auto releaseAppend = [&] {
    if (appendLocked) d4unlockAppend(gljnl);
    appendLocked = false;
  };

  // A voucher that may be created is sought again under the append lock.
  if ((mode == kJournalAdd || mode == kJournalMerge) && headerRec == 0) {
    if (LockRecord(gljnl, 1) != 0) {
      ShowErrorBox(kMsgVoucherLocked, number.c_str());
      NoteLedgerMessageShown();
      return 0;
    }
    appendLocked = true;
    headerRec = FindHeaderRecord(db, hdr.number);
    if (headerRec != 0) releaseAppend();
  }

  auto lockHeader = [&]() -> bool {
    const int rc = LockRecordNumber(gljnl, headerRec, 1);
    if (rc == r4entry) return false;
    if (rc != 0) {
      ShowErrorBox(kMsgVoucherLocked, number.c_str());
      NoteLedgerMessageShown();
      return false;
    }
    return true;
  };
  // The index names the lines: all are locked (runs of neighbours in one
  // call each), looked over for dead saves once and read once. A line
  // that no longer carries the voucher (the index moved meanwhile) sends
  // the whole step the slow way: the lines walked, then each locked.
  auto lockStoredLines = [&](std::vector<StoredLine>* out) -> bool {
    std::vector<long>& recs = memory->recs;
    StoredLineNumbers(db, hdr.number, &recs);
    out->clear();
    const int rc = LockRecordNumbers(gljnlit, recs.data(), static_cast<int>(recs.size()), 0);
    if (rc != 0 && rc != r4entry) return false;
    for (long rec : recs) {
      if (GoRecordNumber(gljnlit, rec) != 0 || d4deleted(gljnlit) || std::memcmp(f4ptr(lf->voucher), hdr.number, 12) != 0) {
        out->clear();
        break;
      }
      out->push_back(StoredLineHere(lf, rec));
    }
    if (out->size() == recs.size()) return true;
    ReadStoredLines(db, hdr.number, out);
    for (StoredLine& s : *out) {
      if (LockRecordNumber(gljnlit, s.rec, 0) != 0) return false;
      s = StoredLineHere(lf, s.rec);
    }
    return true;
  };
  // The stored lines deleted or (cancel) zeroed, their balances marked.
  // Each line is locked (one try, as the save locks a record its caller
  // did not) and read once, under the lock: its account, department and
  // date are what the balances marked follow.
  auto takeStoredLines = [&](int messages) -> bool {
    std::vector<StoredLine>& lines = memory->stored;
    if (!lockStoredLines(&lines)) return false;
    MarkBatch marks(db, lines);
    for (const StoredLine& s : lines) {
      if (d4go(gljnlit, s.rec) != 0) return false;
      if (mode == kJournalCancel) {
        f4assignDouble(lf->amount, 0.0);
        if (save.Write(gljnlit, s.rec) != 0) return false;
      } else if (save.Delete(gljnlit) != 0) {
        return false;
      }
      if (MarkKey(db, s.date, s, messages) != 0) return false;
    }
    return marks.Flush() == 0;
  };

  if (mode == kJournalMerge && headerRec != 0) {
    if (!lockHeader()) return 0;
    Description description;
    description.set(f4ptr(hf->descrp), static_cast<size_t>(f4len(hf->descrp)));
    std::vector<StoredLine>& stored = memory->stored;
    for (int i = 0; i < count; ++i) {
      const JournalLine& l = in[i];
      if (IsZero(l.amount)) continue;
      ReadStoredLines(db, hdr.number, &stored);
      auto match = std::find_if(stored.begin(), stored.end(), [&](const StoredLine& s) {
        return std::memcmp(s.account, l.account, 15) == 0 && std::memcmp(s.department, l.department, 4) == 0;
      });
      if (match != stored.end()) {
        const char lineSide = l.side == '1' ? '1' : '0';
        double amount = match->amount + (match->side == lineSide ? l.amount : -l.amount);
        if (d4go(gljnlit, match->rec) != 0) return 0;
        if (IsZero(amount)) {
          if (save.Delete(gljnlit) != 0) return 0;
        } else {
          char side = match->side;
          if (amount < 0) {
            amount = -amount;
            side = side == '0' ? '1' : '0';
          }
          RoundAmount(&amount);
          f4assignChar(lf->side, side);
          f4assignDouble(lf->amount, amount);
          if (!BlankDescription(l)) description.set(l.description, 50);
          if (stamp) {
            f4assignN(lf->chgdat, today, 8);
            f4assignN(lf->chgtim, now, 4);
          }
          if (save.Write(gljnlit, match->rec) != 0) return 0;
        }
        if (MarkKey(db, match->date, l, 1) != 0) return 0;
        if (std::memcmp(match->date, hdr.date, 8) != 0 && MarkKey(db, hdr.date, l, 1) != 0) return 0;
      } else {
        d4blank(gljnlit);
        FillLine(lf, hdr, l, today, now);
        if (save.Append(gljnlit) != 0) return 0;
        if (MarkKey(db, hdr.date, l, 1) != 0) return 0;
      }
    }
    if (d4go(gljnl, headerRec) != 0) return 0;
    ReadStoredLines(db, hdr.number, &stored);
    if (!stored.empty()) {
      if (d4go(gljnl, headerRec) != 0) return 0;
      if (stamp && number.compare(0, 2, "FA") == 0) description = HeaderDescription(hdr.number, in, count);
      f4assignN(hf->descrp, description.text, description.size);
      if (stamp) return StampVoucherUser(db, today) == 0 ? 1 : 0;
      return save.Write(gljnl, headerRec) == 0 ? 1 : 0;
    }
    return save.Delete(gljnl) == 0 ? 1 : 0;
  }

  if (mode == kJournalAdd || mode == kJournalMerge || mode == kJournalRewrite) {
    std::vector<JournalLine>& lines = memory->lines;
    lines.assign(in, in + count);
    MergeVoucherLines(lines.data(), count);
    if (mode == kJournalAdd && headerRec != 0) {
      ShowErrorBox(kMsgVoucherExists, number.c_str());
      NoteLedgerMessageShown();
      return 0;
    }
    if (mode == kJournalRewrite && headerRec == 0) {
      ShowErrorBox(kMsgVoucherMissing, number.c_str());
      NoteLedgerMessageShown();
      return 0;
    }
    const Description description = HeaderDescription(hdr.number, lines.data(), count);
    // Zero lines are dropped and negative ones turned in every mode, so no
    // stored amount is negative.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const JournalLine& l) { return IsZero(l.amount); }),
                lines.end());
    const std::vector<JournalLine>& kept = lines;

    if (mode != kJournalRewrite) {
      MarkBatch marks(db, kept);
      for (const JournalLine& l : kept) {
        d4blank(gljnlit);
        FillLine(lf, hdr, l, today, now);
        if (save.Append(gljnlit) != 0) return releaseAppend(), 0;
        if (MarkKey(db, hdr.date, l, 1) != 0) return releaseAppend(), 0;
      }
      if (marks.Flush() != 0) return releaseAppend(), 0;
      if (kept.empty()) return releaseAppend(), 1;
      d4blank(gljnl);
      f4assignN(hf->jnltyp, hdr.book, 2);
      f4assignN(hf->voudat, hdr.date, 8);
      f4assignN(hf->voucher, hdr.number, 12);
      f4assignN(hf->descrp, description.text, description.size);
      f4assignChar(hf->trnstat, StatusFor(db, hdr.number));
      f4assignChar(hf->docstat, 'N');
      f4assign(hf->creby, SessionUserId());
      f4assignN(hf->credat, today, 8);
      f4assign(hf->userid, SessionUserId());
      f4assignN(hf->chgdat, today, 8);
      int rc = save.Append(gljnl);
      releaseAppend();
      return rc == 0 ? 1 : 0;
    }

    // Rewrite in place: stored lines are overwritten pair by pair; the
    // header keeps the fields the writer does not own.
    if (!lockHeader()) return 0;
    std::vector<StoredLine>& stored = memory->stored;
    ReadStoredLines(db, hdr.number, &stored);
    size_t i = 0;
    for (; i < kept.size() && i < stored.size(); ++i) {
      if (d4go(gljnlit, stored[i].rec) != 0) return 0;
      FillLine(lf, hdr, kept[i], today, now);
      if (save.Write(gljnlit, stored[i].rec) != 0) return 0;
      if (MarkKey(db, stored[i].date, stored[i], 0) != 0) return 0;
      if (MarkKey(db, hdr.date, kept[i], 1) != 0) return 0;
    }
    for (size_t j = i; j < kept.size(); ++j) {
      d4blank(gljnlit);
      FillLine(lf, hdr, kept[j], today, now);
      if (save.Append(gljnlit) != 0) return 0;
      if (MarkKey(db, hdr.date, kept[j], 1) != 0) return 0;
    }
    for (size_t j = i; j < stored.size(); ++j) {
      if (d4go(gljnlit, stored[j].rec) != 0 || save.Delete(gljnlit) != 0) return 0;
      if (MarkKey(db, stored[j].date, stored[j], 0) != 0) return 0;
    }
    if (d4go(gljnl, headerRec) != 0) return 0;
    f4assignN(hf->jnltyp, hdr.book, 2);
    f4assignN(hf->voudat, hdr.date, 8);
    f4assignN(hf->descrp, description.text, description.size);
    f4assignChar(hf->trnstat, StatusFor(db, hdr.number));
    f4assignChar(hf->docstat, 'N');
    if (kept.empty()) return save.Delete(gljnl) == 0 ? 1 : 0;
    return StampVoucherUser(db, today) == 0 ? 1 : 0;
  }

  if (mode == kJournalDelete || mode == kJournalCancel) {
    if (headerRec == 0) {
      // Lines left without a header still leave the balances.
      return takeStoredLines(0) ? 1 : 0;
    }
    if (!lockHeader()) return 0;
    if (mode == kJournalDelete) mem.unknownAccountWarning = false;
    if (!takeStoredLines(mode == kJournalCancel ? 1 : 0)) return 0;
    if (d4go(gljnl, headerRec) != 0) return 0;
    mem.savedNumber = number;
    mem.savedCancel = f4ptr(hf->docstat)[0];
    db->voucherStatus = f4ptr(hf->trnstat)[0];
    if (mode == kJournalCancel) {
      f4assignChar(hf->docstat, 'C');
      return StampVoucherUser(db, today) == 0 ? 1 : 0;
    }
    // Every header of the number goes: the one locked and read above first,
    // then any other the index names (by then under the index lock its
    // deletion took, so the index is asked without a look at its counter).
    for (long rec = headerRec; rec != 0; rec = FindHeaderRecord(db, hdr.number))
      if (d4go(gljnl, rec) != 0 || save.Delete(gljnl) != 0) return 0;
    return 1;
  }
  return 0;
}

}  // namespace

void SetFixed(char* dest, int width, const char* text) {
  size_t n = text != nullptr ? std::min(std::strlen(text), static_cast<size_t>(width)) : 0;
  std::memcpy(dest, text, n);
  std::memset(dest + n, ' ', static_cast<size_t>(width) - n);
}

VoucherHeader MakeVoucherHeader(const char* book, const char* date, const char* number) {
  VoucherHeader h;
  SetFixed(h.book, 2, book);
  SetFixed(h.date, 8, date);
  SetFixed(h.number, 12, number);
  return h;
}

JournalLine MakeJournalLine(int lineNo, const char* account, const char* department, char side, double amount,
                            const char* description) {
  JournalLine l{};
  l.lineNo = lineNo;
  SetFixed(l.account, 15, account);
  SetFixed(l.department, 4, department);
  SetFixed(l.codes, 15, "");
  SetFixed(l.description, 50, description);
  l.side = side;
  l.amount = amount;
  return l;
}

int WriteJournalVoucher(CQVData* db, int mode, const VoucherHeader* header, const JournalLine* lines, int count,
                        int stamp) {
  if (g_capture != nullptr) return g_capture(db, mode, header, lines, count, stamp);
  if (db == nullptr || header == nullptr || (count > 0 && lines == nullptr)) return 0;
  LedgerSave save(db);
  if (Write(db, mode, *header, lines, count, stamp, save.scope()) != 1) save.Fail();
  return save.Commit();
}

void MergeVoucherLines(JournalLine* lines, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      JournalLine& a = lines[i];
      JournalLine& b = lines[j];
      if (std::memcmp(a.account, b.account, 15) != 0 || std::memcmp(a.department, b.department, 4) != 0) continue;
      if (a.side == b.side) {
        a.amount += b.amount;
        b.amount = 0;
        continue;
      }
      int cmp = CompareAmounts(a.amount, b.amount);
      if (cmp == 0) {
        a.amount = 0;
        b.amount = 0;
      } else if (cmp > 0) {
        a.amount -= b.amount;
        b.amount = 0;
      } else {
        b.amount -= a.amount;
        a.amount = 0;
      }
    }
  }
}

int MarkBalanceStale(CQVData* db, int period, const char* account, const char* department, int messages) {
  return MarkStale(db, MarkOf(period, account, department), messages);
}

namespace {

int MarkStale(CQVData* db, const BalancePeriodMark& touched, int messages) {
  const int period = touched.period;
  if (g_ledgerDepth > 0) {
    if (g_markedWhileCurrent != BalancePeriodsMadeCurrent()) {
      g_marked.clear();
      g_markedWhileCurrent = BalancePeriodsMadeCurrent();
    }
    // Marked by this save already: the account was checked then.
    if (g_marked.find(touched) >= 0) return 0;
  }
  MarkBatch* batch = g_ledgerDepth > 0 ? MarkBatch::Open() : nullptr;
  if (batch != nullptr && batch->waiting(touched)) return 0;
  DATA4* acc = SelectGLACC1(*db);
  if (acc == nullptr) return -1;
  GLACC_FLD* af = GetFldGLACC(*db);
  char acc15[16];
  std::memcpy(acc15, touched.key, 15);
  acc15[15] = 0;
  // The account's record from the last mark when it still is the account's
  // (read now, as a seek would, or as the writer's step read it when it
  // began); else the index finds it.
  KnownRecordNumbers& knownAccounts = KnownAccounts();
  long known = 0;
  const char* image = batch != nullptr ? batch->chartRecord(acc15, &known) : nullptr;
  if (image == nullptr) known = knownAccounts.find(acc, acc15, 15);
  auto at = [&](FIELD4* field) { return image + (f4ptr(field) - d4record(acc)); };
  const bool atKnown = image != nullptr ? image[0] != '*' && std::memcmp(at(af->accnum), acc15, 15) == 0
                                        : known > 0 && d4goKnown(acc, known) == 0 && d4deleted(acc) == 0 &&
                                              std::memcmp(f4ptr(af->accnum), acc15, 15) == 0;
  if (!atKnown) image = nullptr;
  if (!atKnown && (d4seekN(acc, acc15, 15) != 0 || d4eof(acc))) {
    VoucherMemory& m = Memory(db);
    if (m.unknownAccountWarning) {
      m.unknownAccountWarning = false;
      if (messages) ShowErrorBox(kMsgAccountNotInChart, acc15);
    }
    return 0;
  }
  if (!atKnown) knownAccounts.remember(acc, acc15, 15, d4recNo(acc));
  if ((image != nullptr ? *at(af->acctyp) : f4ptr(af->acctyp)[0]) == '1') {
    if (messages) ShowErrorBox(kMsgGroupAccount, acc15);
    return 0;
  }
  if (period < 1 || period > 24) return 0;
  if (g_ledgerDepth == 0) return MarkBalancePeriodStale(db, period, touched.key);
  g_touched.insert(touched);
  if (batch != nullptr) {
    batch->add(touched);
    return 0;
  }
  int rc = MarkBalancePeriodStale(db, period, touched.key);
  if (rc == 0) g_marked.insert(touched);
  return rc;
}

}  // namespace

void NormalizeAccountDepartment(CQVData* db, const char* account, char* department) {
  DATA4* acc = SelectGLACC1(*db);
  if (acc == nullptr) return;
  GLACC_FLD* af = GetFldGLACC(*db);
  if (d4seekN(acc, account, 15) != 0 || d4eof(acc)) return;
  if (f4ptr(af->acctyp)[0] != '0') return;
  char use = f4ptr(af->usedep)[0];
  if (use != 'Y' && use != 'M') {
    std::memset(department, ' ', 4);
    return;
  }
  if (std::string(department, 4) == "    ") return;
  DATA4* tab = SelectISTAB2(*db);
  if (tab == nullptr) return;
  if (d4seekN(tab, department, 4) != 0 || d4eof(tab)) std::memset(department, ' ', 4);
}

int CheckVoucherFree(CQVData* db, const char* number) {
  long rec = FindHeader(db, number);
  if (rec == 0) return 0;
  DATA4* h = db->GLJNL_data;
  if (AuditMode() && f4ptr(GetFldGLJNL(*db)->trnstat)[0] == 'P') {
    ShowErrorBox(kMsgVoucherPostedProtected);
    return -3;
  }
  if (PutBackDeadSaves(h) != 0 || d4lock(h, rec) != 0) {
    ShowErrorBox(kMsgVoucherLocked, std::string(number, 12).c_str());
    return -2;
  }
  return 0;
}

int GetVoucherStatus(CQVData* db, const char* number) {
  if (FindHeader(db, number) == 0) return -1;
  GLJNL_FLD* f = GetFldGLJNL(*db);
  if (f4ptr(f->docstat)[0] == 'C') return 'C';
  return f4ptr(f->trnstat)[0];
}

void UnlockJournal(CQVData* db) {
  if (db->GLJNL_data != nullptr) d4unlock(db->GLJNL_data);
}

void SetSavedVoucherStatus(CQVData* db, char status) { db->voucherStatus = status; }

int StampVoucherUser(CQVData* db, const char* date) {
  DATA4* h = db->GLJNL_data;
  if (h == nullptr || d4recNo(h) < 1) return -1;
  GLJNL_FLD* f = GetFldGLJNL(*db);
  f4assign(f->userid, SessionUserId());
  f4assignN(f->chgdat, date, 8);
  WriteScope save;
  save.Write(h, d4recNo(h));
  return save.Commit();
}

int SumVoucherSides(CQVData* db, const char* number, double* debit, double* credit) {
  double d = 0, c = 0;
  std::vector<StoredLine> lines;
  ReadStoredLines(db, number, &lines);
  for (const StoredLine& l : lines) (l.side == '0' ? d : c) += l.amount;
  if (debit) *debit = d;
  if (credit) *credit = c;
  return lines.empty() ? -1 : 0;
}

LedgerSave::LedgerSave(CQVData* db)
    : db_(db), scope_(), outermostLedger_(g_ledgerDepth == 0) {
  if (outermostLedger_) {
    g_messageShown = false;
    g_touched.clear();
    g_marked.clear();
  }
  ++g_ledgerDepth;
}

LedgerSave::~LedgerSave() {
  if (!ended_) {
    scope_.Fail();
    Commit();
  }
}

int LedgerSave::Commit() {
  if (ended_) return scope_.failed() ? 0 : 1;
  ended_ = true;
  const bool wasFailed = scope_.failed();
  int rc = scope_.Commit();
  --g_ledgerDepth;
  const bool failedNow = rc != 0 || wasFailed;
  if (failedNow && outermostLedger_) {
    if (!g_messageShown) ShowErrorBox(kMsgVoucherSaveFailed);
    g_messageShown = false;
    // Put back: the periods this save touched are rebuilt on their next use.
    if (!WriteScope::Active()) {
      // In key order, period by period.
      std::vector<BalancePeriodMark> touched = g_touched.items();
      g_touched.clear();
      std::sort(touched.begin(), touched.end());
      for (const BalancePeriodMark& m : touched) MarkBalancePeriodStale(db_, m.period, m.key, 0);
    }
  }
  if (outermostLedger_) {
    g_touched.clear();
    g_marked.clear();
  }
  return failedNow ? 0 : 1;
}

void NoteLedgerMessageShown() { g_messageShown = true; }
bool LedgerMessageShown() { return g_messageShown; }

void SetJournalCaptureHook(JournalCaptureHook hook) { g_capture = hook; }
void SetJournalClock(JournalClock clock) { g_clock = clock; }
