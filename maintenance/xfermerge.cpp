// The branch transfer's merge: the transferred copies taken into the
// company's tables, documents that exist asked about, all of it one write
// scope, so that a failure, a cancel or a kill leaves the company as before.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "engine/xbase.h"
#include "maintenance/xfer.h"

namespace {

// Takes the tables of a work folder into the company's tables through one write scope. Merger::Run
// opens the scope, lockTables opens and locks the company side, and mergeAll then goes through
// headers, their lines, bank partners and related tables in that order. The order matters: a
// refused header is marked deleted in its transferred table, and mergeLines later passes over it,
// so its lines stay out too. Company tables hang on cb_ and stay open until the scope ends;
// transferred ones hang on xcb_ and are closed after each table. A nonzero result travels up to
// Run, which then skips the commit.
constexpr TypedMessage<1> kMsgIndexFailed{12};
// Filter for the temporary indexes: records marked deleted, among them those refused earlier in
// the run, do not appear in them.
constexpr const char* kNotDeleted = ".NOT.DELETED()";
// The values AskReplace answers with. Zero is not among them, so choice_ can use it for "nothing
// asked yet".
enum Choice { kReject = 1, kReplace = 2, kReplaceAll = 3, kRejectAll = 4, kCancel = 5 };

bool Same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }
bool Same(const std::string& a, const char* b) { return Same(a.c_str(), b); }

// A string shorter than the prefix compares unequal, so blank or short fields simply give false.
bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// An expression's key on d's current record ("" when it does not parse).
class Key {
 public:
  // A null or empty source leaves e_ null. The error code is cleared after a failed parse because
  // the engine's later calls on the same CODE4 would otherwise fail too.
  Key(DATA4* d, const char* source) : e_(source != nullptr && *source ? expr4parse(d, source) : nullptr) {
    if (e_ == nullptr && d != nullptr) error4set(d->codeBase, 0);
  }
  ~Key() {
    if (e_ != nullptr) expr4free(e_);
  }
  // The destructor frees the expression, so a copy would free it twice.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  bool ok() const { return e_ != nullptr; }
  // Evaluated on whatever record d stands on now, so it must be called again after each move. The
  // bytes are copied out by length and not as a terminated string.
  std::string value() const {
    if (e_ == nullptr) return std::string();
    char* k = nullptr;
    int len = expr4key(e_, &k);
    return len > 0 && k != nullptr ? std::string(k, static_cast<size_t>(len)) : std::string();
  }

 private:
  EXPR4* e_;
};

class Merger {
 public:
  // values and commands are kept as references and must outlive the Merger; the work folder's name
  // is copied.
  Merger(TransferHost* host, const TransferRunValues& values, const std::string& work,
         const TransferCommands& commands)
      : host_(host), v_(values), work_(work), c_(commands) {
    // As every engine of the program: one lock try (waiting is the lock
    // window's business) and locks kept until the save lets them go.
    for (CODE4* cb : {&cb_, &xcb_}) {
      code4init(cb, nullptr, kEngineVersion, kCode4Size);
      c4setSingleOpen(cb, 0);
      c4setErrOpen(cb, 0);
      // With safety off a create may overwrite an existing file, which is needed because TMPCDX is
      // created again for one table after another.
      c4setSafety(cb, 0);
      c4setLockAttempts(cb, 1);
      c4setUnlockAuto(cb, 0);
    }
  }
  ~Merger() {
    code4initUndo(&xcb_);
    code4initUndo(&cb_);
  }

  // The inner block ends the scope before code4close takes its handles away. Commit is reached
  // only with rc 0, and a failed commit clears merged_ as well, so *merged is true only for
  // changes that were really kept.
  int Run(bool* merged) {
    int rc;
    {
      WriteScope save(v_.dataFolder.c_str());
      scope_ = &save;
      rc = lockTables() != 0 ? -1 : mergeAll();
      if (rc == 0 && save.Commit() != 0) rc = -1;
      if (rc != 0) merged_ = false;
      scope_ = nullptr;
    }
    // The scope is over: the company's handles may go.
    code4close(&cb_);
    // Packing lies outside the scope and cannot be taken back, so it waits for a successful commit
    // and for the company's handles to be closed.
    if (rc == 0) packReplaced();
    *merged = merged_;
    return rc;
  }

 private:
  // A company table, opened once for the whole merge: the scope needs its
  // handles until it ends.
  DATA4* company(const std::string& table) {
    // The name is the map's key in capitals, so "bktrn" and "BKTRN" share one handle and one lock.
    std::string name = table;
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    auto it = company_.find(name);
    if (it != company_.end()) return it->second;
    DATA4* d = d4open(&cb_, (v_.dataFolder + "/" + name).c_str());
    if (d == nullptr) error4set(&cb_, 0);
    // The table is the merge's until its save ends: its index pages are
    // then written once at the end instead of at every record. Another
    // user in the table is waited for, else the merge fails whole.
    if (d != nullptr && LockTable(d) != 0) {
      error4set(&cb_, 0);
      // Besides failing the scope, the refusal is remembered in lockRefused_. That also stops the
      // run for a table first opened in the middle of it, as mergeLines may do with STMAS: the
      // next pause() returns -1.
      save().Fail();
      lockRefused_ = true;
    }
    // A null handle is stored as well, so a table that did not open is not tried again and callers
    // must test for null.
    company_[name] = d;
    return d;
  }
  // Null means the transfer did not bring the table or it did not open; mergeAll then has nothing
  // to merge for it and goes on.
  DATA4* transferred(const std::string& table) {
    const std::string path = work_ + "/" + table + ".DBF";
    if (!std::filesystem::exists(path)) {
      // Names on disk may differ in case.
      std::error_code ec;
      bool found = false;
      // A folder that cannot be read gives an empty walk through ec instead of an exception, and
      // so counts as "not found".
      for (const auto& e : std::filesystem::directory_iterator(work_, ec))
        if (Same(e.path().filename().string(), (table + ".DBF").c_str())) found = true;
      if (!found) return nullptr;
    }
    DATA4* d = d4open(&xcb_, path.c_str());
    if (d == nullptr) error4set(&xcb_, 0);
    return d;
  }

  // Every company table the merge may write, opened and locked before its
  // first write: a wait for another user happens while nothing is changed.
  int lockTables() {
    // Each list ends at its first entry with an empty name. What company() returns is not looked
    // at here: a table that does not open is no refusal, only a lock not obtained is.
    for (const TransferHeader& h : c_.headers) {
      if (h.table.empty()) break;
      company(h.table);
    }
    for (const TransferLine& l : c_.items) {
      if (l.table.empty()) break;
      company(l.table);
    }
    // BKTRN is locked whatever the lists say, because mergeAll always runs the bank partner step
    // on it.
    company("BKTRN");
    for (const TransferLine& l : c_.related) {
      if (l.driver.empty()) break;
      company(l.table);
    }
    return lockRefused_ ? -1 : 0;
  }

  // Asked between records and between tables; a nonzero answer from the host ends the merge just
  // as a refused lock does.
  int pause() { return lockRefused_ || host_->PauseCheck() != 0 ? -1 : 0; }

  int mergeAll() {
    for (const TransferHeader& h : c_.headers) {
      if (h.table.empty()) break;
      host_->Step();
      host_->SetStatus(h.table);
      DATA4* c = company(h.table);
      DATA4* x = transferred(h.table);
      int rc = c != nullptr && x != nullptr ? mergeTable(c, h.mergeTag, x, false) : 0;
      // Closing writes the delete marks of refused records to the transferred file, where the line
      // pass finds them when it opens the same table as a driver.
      if (x != nullptr) d4close(x);
      if (rc != 0 || pause() != 0) return -1;
    }
    for (const TransferLine& l : c_.items) {
      if (l.table.empty()) break;
      host_->Step();
      host_->SetStatus(l.table);
      DATA4* cl = company(l.table);
      DATA4* xl = transferred(l.table);
      DATA4* xh = transferred(l.driver);
      int rc = cl != nullptr && xl != nullptr && xh != nullptr ? mergeLines(cl, xl, l.tag, xh, l.key) : 0;
      // Closes lines, header and their temporary indexes together, so that the next entry can open
      // the same driver again and reuse the index name.
      code4close(&xcb_);
      if (rc != 0 || pause() != 0) return -1;
    }
    {
      DATA4* c = company("BKTRN");
      DATA4* x = transferred("BKTRN");
      int rc = c != nullptr && x != nullptr ? mergeBankTransfers(c, "BKTRN6", x) : 0;
      code4close(&xcb_);
      if (rc != 0 || pause() != 0) return -1;
    }
    for (const TransferLine& l : c_.related) {
      if (l.driver.empty()) break;
      host_->Step();
      host_->SetStatus(l.table);
      DATA4* c = company(l.table);
      DATA4* x = transferred(l.table);
      // Called as master: a record the company already has is kept without a question. An entry
      // without a tag still has its whole table replaced.
      int rc = c != nullptr && x != nullptr ? mergeTable(c, l.tag, x, true) : 0;
      code4close(&xcb_);
      if (rc != 0 || pause() != 0) return -1;
    }
    return 0;
  }

  int ask(DATA4* c, const std::string& key) {
    // A "for all" answer holds for the rest of the run, across tables, since choice_ is not reset.
    // After a 3 on the first header table, existing documents of the later ones are replaced
    // unasked.
    if (choice_ == kReplaceAll || choice_ == kRejectAll) return choice_;
    std::string text = MessageText(MessageFileKind::Application, kMsgTransferExisting);
    char formatted[400];
    std::snprintf(formatted, sizeof formatted, text.c_str(), d4alias(c), TrimmedRight(key).c_str());
    // The previous answer is offered as the default, and reject the first time.
    int answer = host_->AskReplace(choice_ == 0 ? kReject : choice_, formatted);
    // Anything outside 1 to 5, for example 0 or -1, counts as cancel and so ends the merge.
    choice_ = answer >= kReject && answer <= kCancel ? answer : kCancel;
    return choice_;
  }

  // X's current record into C's buffer.
  void copyInto(DATA4* c, DATA4* x) {
    // Equal record widths are copied as raw bytes; otherwise the fields are assigned one by one by
    // position.
    if (d4recWidth(c) == d4recWidth(x))
      std::memcpy(d4record(c), d4record(x), static_cast<size_t>(d4recWidth(x)));
    else
      CopyRecordFields(c, x);
    // The first byte of a record is its delete flag; a blank makes the copy a live record whatever
    // the source carried.
    d4record(c)[0] = ' ';
    // Must follow the copy, which would overwrite it with the transferred value.
    if (Same(d4alias(c), "ARTRN") || Same(d4alias(c), "APTRN")) f4assign(d4field(c, "POSTGL"), "t");
  }

  // Changes X's buffer, not C's, so it has to run before copyInto carries the values over. It acts
  // only in a branch run, on STTRN records whose POSOPR is "4"; the print fields are cleared only
  // when a company record is being replaced.
  void branchStamps(DATA4* c, DATA4* x, bool replacing) {
    if (!v_.branch || !Same(d4alias(c), "STTRN") || FieldBytes(d4field(x, "POSOPR")) != "4") return;
    for (const char* f : {"APPROVE", "AUTHID"}) f4blank(d4field(x, f));
    if (replacing)
      for (const char* f : {"USERPRN", "PRNDAT", "PRNCNT"}) f4blank(d4field(x, f));
    f4assign(d4field(x, "POSTGL"), "t");
  }

  int appendRecord(DATA4* c, DATA4* x) {
    branchStamps(c, x, false);
    d4blank(c);
    copyInto(c, x);
    if (save().Append(c) != 0) return -1;
    // The new record's number is noted so that seekExisting does not take it for one the company
    // had.
    written_[c].insert(d4recNo(c));
    merged_ = true;
    return pause();
  }

  // Expects c on the record to overwrite, where seekExisting or the caller left it, and x on its
  // replacement. The record keeps its number; the old document's lines are deleted first, found
  // through x's key.
  int replaceRecord(DATA4* c, DATA4* x) {
    if (removeDocumentLines(x) != 0) return -1;
    branchStamps(c, x, true);
    copyInto(c, x);
    if (save().Write(c, d4recNo(c)) != 0) return -1;
    written_[c].insert(d4recNo(c));
    merged_ = true;
    return 0;
  }

  // Seeks key in c's selected tag and stays on the first record under it
  // that this pass has not written itself: true when there is one. A table
  // may hold several records under one key (a cheque and its void copy);
  // the second that arrives is not a record the company had.
  bool seekExisting(DATA4* c, const std::string& key) {
    // Example: the company has nothing under K and two records with K arrive. The first is
    // appended and noted; for the second the seek lands on that copy, the loop skips it and runs
    // out of K, so the second is appended without a question.
    if (d4seekN(c, key.data(), static_cast<int>(key.size())) != 0) return false;
    auto own = written_.find(c);
    if (own == written_.end()) return true;
    Key ck(c, t4exprSource(d4tagSelected(c)));
    for (int rc = 0; rc == 0 && !d4eof(c); rc = d4skip(c, 1)) {
      if (ck.value().compare(0, key.size(), key) != 0) return false;
      if (own->second.count(d4recNo(c)) == 0) return true;
    }
    return false;
  }

  // Chooses by tag. An empty name replaces the whole table, a tag the table lacks lets all live
  // records be appended unchecked, and otherwise each transferred record is looked up in the
  // company's table. GLJNL goes to mergeJournal, because there many records make one document.
  int mergeTable(DATA4* c, const std::string& tagName, DATA4* x, bool master) {
    // What an earlier pass wrote (a header, then a related master) is the
    // company's record by now.
    written_.clear();
    if (tagName.empty()) {
      // The whole table is replaced: its records go through the scope, the
      // packing follows the commit.
      d4tagSelect(c, nullptr);
      for (int rc = d4top(c); rc == 0 && !d4eof(c); rc = d4skip(c, 1))
        if (!d4deleted(c) && save().Delete(c) != 0) return -1;
      // Remembered for packReplaced, since the deletions above only mark the records.
      replaced_.insert(d4alias(c));
      for (int rc = d4top(x); rc == 0 && !d4eof(x); rc = d4skip(x, 1))
        if (!d4deleted(x) && appendRecord(c, x) != 0) return -1;
      return 0;
    }
    TAG4* tag = d4tag(c, tagName.c_str());
    if (tag == nullptr) {
      error4set(&cb_, 0);
      for (int rc = d4top(x); rc == 0 && !d4eof(x); rc = d4skip(x, 1))
        if (!d4deleted(x) && appendRecord(c, x) != 0) return -1;
      return 0;
    }
    d4tagSelect(c, tag);
    if (Same(d4alias(c), "GLJNL")) return mergeJournal(c, x, t4exprSource(tag));
    // The company tag's expression is evaluated on the transferred record, so both sides build
    // their keys by the same rule.
    Key key(x, t4exprSource(tag));
    const bool glacc = Same(d4alias(c), "GLACC");
    const bool bank = Same(d4alias(c), "BKTRN");
    const bool stock = Same(d4alias(c), "STTRN");
    const long count = d4recCount(x);
    // Goes by record number, so no index on x is needed and marking records deleted does not
    // disturb the walk.
    for (long r = 1; r <= count; ++r) {
      if (d4go(x, r) != 0) return -1;
      if (d4deleted(x)) continue;
      const std::string k = key.value();
      if (stock && v_.branch && FieldBytes(d4field(x, "POSOPR")) == "4" &&
          FieldBytes(d4field(x, "PEOPLE")).substr(0, 4) != v_.mainLocation) {
        // Marked deleted and not merely skipped, so that a later line pass leaves out whatever
        // belongs to this header.
        d4delete(x);
        continue;
      }
      if (!seekExisting(c, k)) {
        if (appendRecord(c, x) != 0) return -1;
        continue;
      }
      // Accounts and related masters keep the company's version, and the transferred record is not
      // marked as refused.
      if (glacc || master) continue;
      if (bank) {
        // A "Bx" record whose key exists is left to mergeBankTransfers, which replaces partners as
        // a whole.
        if (StartsWith(FieldBytes(d4field(x, "BKTRNTYP")), "Bx")) continue;
        if (StartsWith(FieldBytes(d4field(c, "BKTRNTYP")), "Bx")) {
          const std::string cheque = FieldBytes(d4field(x, "CHQNUM"));
          // The seek stopped on a "Bx" partner, so the record after it is tried. With the same
          // CHQNUM that one is the record to ask about, and c now stands on it; otherwise the
          // company lacks the record and it is appended.
          if (d4skip(c, 1) != 0 || d4eof(c) || FieldBytes(d4field(c, "CHQNUM")) != cheque) {
            if (appendRecord(c, x) != 0) return -1;
            continue;
          }
        }
      }
      switch (ask(c, k)) {
        case kReject:
        case kRejectAll:
          d4delete(x);
          break;
        case kReplace:
        case kReplaceAll:
          if (replaceRecord(c, x) != 0) return -1;
          break;
        default:
          return -1;
      }
    }
    return 0;
  }

  // Walks the transferred journal in VOUCHER order, so that the records of one voucher lie
  // together and the decision on the first holds for the rest. With three records of one voucher,
  // the first may raise the question, and the other two are then appended or marked deleted
  // without another.
  int mergeJournal(DATA4* c, DATA4* x, const char* keyExpr) {
    if (CreateTempIndex(x, work_.c_str(), "TMPCDX", "VOUCHER", "VOUCHER", kNotDeleted, 0, 0) == nullptr) {
      error4set(&xcb_, 0);
      host_->Message(With(kMsgIndexFailed, (std::string(d4alias(x)) + " [Key=" + keyExpr + "]")));
      return -1;
    }
    if (d4tagSelected(x) == nullptr) return -1;
    Key key(x, keyExpr);
    std::string previous;
    bool accepted = false, passing = false;
    int rc = d4top(x);
    while (rc == 0 && !d4eof(x)) {
      if (pause() != 0) return -1;
      const std::string k = key.value().substr(0, 12);
      if (!previous.empty() && k == previous) {
        if (passing) {
          rc = d4skip(x, 1);
          continue;
        }
        if (accepted) {
          if (appendRecord(c, x) != 0) return -1;
        } else {
          d4delete(x);
        }
        host_->Step();
        rc = d4skip(x, 1);
        continue;
      }
      previous = k;
      // The voucher's first two characters name its book. Books not listed in v_.books are passed
      // over, neither appended nor marked; mergeLines makes the same test for their lines.
      passing = std::find(v_.books.begin(), v_.books.end(), k.substr(0, 2)) == v_.books.end();
      if (passing) {
        rc = d4skip(x, 1);
        continue;
      }
      accepted = true;
      // A seek that does not match exactly means a new voucher, and accepted stays true without a
      // question.
      if (d4seekN(c, k.data(), static_cast<int>(k.size())) == 0) {
        switch (ask(c, k)) {
          case kReplace:
          case kReplaceAll:
            // Every company record under the voucher goes.
            for (int s = 0; s == 0 && !d4eof(c) && FieldBytes(d4field(c, "VOUCHER")).substr(0, k.size()) == k;
                 s = d4skip(c, 1))
              if (!d4deleted(c) && save().Delete(c) != 0) return -1;
            if (removeDocumentLines(x) != 0) return -1;
            merged_ = true;
            break;
          case kReject:
          case kRejectAll:
            accepted = false;
            d4delete(x);
            host_->Step();
            rc = d4skip(x, 1);
            continue;
          default:
            return -1;
        }
      }
      if (appendRecord(c, x) != 0) return -1;
      host_->Step();
      rc = d4skip(x, 1);
    }
    return 0;
  }

  // For each live transferred header, builds the line key and appends the transferred lines under
  // it. The lines are ordered by a temporary index made from the company tag's own expression. A
  // missing tag or key expression fails the merge here, whereas mergeTable goes on without a tag.
  int mergeLines(DATA4* cl, DATA4* xl, const std::string& tagName, DATA4* xh, const std::string& keyExpr) {
    TAG4* tag = tagName.empty() ? nullptr : d4tag(cl, tagName.c_str());
    if (tag == nullptr || keyExpr.empty()) {
      error4set(&cb_, 0);
      return -1;
    }
    const std::string lineKey = t4exprSource(tag);
    if (CreateTempIndex(xl, work_.c_str(), "TMPCDX", tagName.c_str(), lineKey.c_str(), kNotDeleted, 0, 0) ==
        nullptr) {
      error4set(&xcb_, 0);
      return -1;
    }
    TAG4* xtag = d4tagSelected(xl);
    if (xtag == nullptr) return -1;
    const bool cards = Same(d4alias(xl), "STCRD");
    DATA4* items = cards ? company("STMAS") : nullptr;
    if (items != nullptr) d4tagSelect(items, d4tag(items, "STMAS1"));
    const bool journal = Same(d4alias(xh), "GLJNL");
    const bool bank = Same(d4alias(xh), "BKTRN");
    if (journal) {
      if (Same(d4alias(xl), "BKTRN")) return 0;
      // A journal has several records to a voucher; r4uniqueContinue keeps one index entry for
      // each. Otherwise a voucher of three records would have its lines appended three times.
      if (CreateTempIndex(xh, work_.c_str(), d4alias(xh), "VOUCHER", "VOUCHER", kNotDeleted, r4uniqueContinue, 0) ==
          nullptr) {
        error4set(&xcb_, 0);
        host_->Message(With(kMsgIndexFailed, "gljnl"));
        return -1;
      }
    }
    Key value(xh, keyExpr.c_str());
    if (!value.ok()) return -1;
    Key lineValue(xl, lineKey.c_str());
    for (int rc = d4top(xh); rc == 0 && !d4eof(xh); rc = d4skip(xh, 1)) {
      if (d4deleted(xh)) continue;
      if (journal &&
          std::find(v_.books.begin(), v_.books.end(), FieldBytes(d4field(xh, "VOUCHER")).substr(0, 2)) == v_.books.end())
        continue;
      if (bank && StartsWith(FieldBytes(d4field(xh, "BKTRNTYP")), "Bx")) continue;
      const std::string v = value.value();
      // A seek that lands after the key is let in as well, because the comparison inside the loop
      // decides whether the line belongs to the header.
      for (int s = d4seekN(xl, v.data(), static_cast<int>(v.size())); (s == 0 || s == r4after) && !d4eof(xl);
           s = d4skip(xl, 1)) {
        if (lineValue.value().compare(0, v.size(), v) != 0) break;
        if (cards && v_.branch) {
          const std::string op = FieldBytes(d4field(xl, "POSOPR"));
          // In a branch run cards with POSOPR "4" stay out, and "3" is blanked in the buffer
          // before it is copied.
          if (op == "4") continue;
          if (op == "3") f4blank(d4field(xl, "POSOPR"));
        }
        d4blank(cl);
        copyInto(cl, xl);
        if (save().Append(cl) != 0) return -1;
        merged_ = true;
        if (items != nullptr) {
          const std::string code = FieldBytes(d4field(cl, "STKCOD"));
          if (d4seekN(items, code.data(), static_cast<int>(code.size())) == 0) {
            // Each appended stock card blanks MREMBAL of its item in STMAS, through the same
            // scope, so both changes are kept or dropped together.
            f4blank(d4field(items, "MREMBAL"));
            if (save().Write(items, d4recNo(items)) != 0) return -1;
          }
        }
        if (pause() != 0) return -1;
      }
    }
    return 0;
  }

  // Renews the "Bx" partner of each transferred "BT" record: the company's partners under the key
  // are deleted and the transferred one is appended. The partner's key is the record's own key
  // with the first two characters exchanged, so "BT000123" looks for "Bx000123".
  int mergeBankTransfers(DATA4* c, const char* tagName, DATA4* x) {
    TAG4* tag = d4tag(c, tagName);
    if (tag == nullptr) error4set(&cb_, 0);
    if (tag != nullptr) d4tagSelect(c, tag);
    // A "BT" record refused earlier is marked deleted and missing from this index, so its partner
    // in the company is left alone.
    if (CreateTempIndex(x, work_.c_str(), "TMPBKTRN", "TMPBKTRN", "BKTRNTYP+CHQNUM", kNotDeleted, 0, 0) == nullptr) {
      error4set(&xcb_, 0);
      host_->Message(With(kMsgIndexFailed, (std::string(d4alias(x)) + " [Key=BKTRNTYP+CHQNUM]")));
      return -1;
    }
    if (tag == nullptr) return 0;
    Key key(x, t4exprSource(tag));
    for (int rc = d4top(x); rc == 0 && !d4eof(x); rc = d4skip(x, 1)) {
      host_->Step();
      if (!StartsWith(FieldBytes(d4field(x, "BKTRNTYP")), "BT")) continue;
      std::string partner = key.value();
      if (partner.size() < 2) continue;
      partner.replace(0, 2, "Bx");
      for (int s = d4seekN(c, partner.data(), static_cast<int>(partner.size())); s == 0 && !d4eof(c);
           s = d4skip(c, 1)) {
        Key ck(c, t4exprSource(tag));
        if (ck.value() != partner) break;
        if (!d4deleted(c) && save().Delete(c) != 0) return -1;
      }
      // The partner is sought in the table being walked; without going back, the walk would
      // continue from the partner's place.
      const long back = d4recNo(x);
      if (d4seekN(x, partner.data(), static_cast<int>(partner.size())) == 0) {
        d4blank(c);
        copyInto(c, x);
        if (save().Append(c) != 0) return -1;
        merged_ = true;
      }
      d4go(x, back);
      if (pause() != 0) return -1;
    }
    return 0;
  }

  // The company's lines of the transferred header's document are marked
  // deleted before the document is replaced.
  int removeDocumentLines(DATA4* xh) {
    // Only line tables whose driver is xh's table are touched, and a table without the named tag
    // is left as it is.
    for (const TransferLine& l : c_.items) {
      if (l.table.empty()) break;
      if (pause() != 0) return -1;
      if (!Same(l.driver, d4alias(xh))) continue;
      DATA4* lines = company(l.table);
      if (lines == nullptr) continue;
      TAG4* tag = d4tag(lines, l.tag.c_str());
      if (tag == nullptr) {
        error4set(&cb_, 0);
        continue;
      }
      TAG4* before = d4tagSelected(lines);
      d4tagSelect(lines, tag);
      const std::string v = Key(xh, l.key.c_str()).value();
      Key lineKey(lines, t4exprSource(tag));
      // An empty key is turned into end of file, because a comparison over zero characters matches
      // every line and would delete the whole table.
      int rc = v.empty() ? r4eof : d4seekN(lines, v.data(), static_cast<int>(v.size()));
      for (; rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
        if (lineKey.value().compare(0, v.size(), v) != 0) break;
        if (!d4deleted(lines) && save().Delete(lines) != 0) return -1;
        if (pause() != 0) return -1;
      }
      // The handle is shared by the whole merge, so the tag selected before is put back.
      d4tagSelect(lines, before);
    }
    return 0;
  }

  void packReplaced() {
    // Removes for good the records that whole-table replacement marked deleted. Each table gets a
    // CODE4 of its own, as the merge's handles are closed by now.
    for (const std::string& table : replaced_) {
      CODE4 cb{};
      code4init(&cb, nullptr, kEngineVersion, kCode4Size);
      c4setAccessMode(&cb, 2);
      c4setErrOpen(&cb, 0);
      if (DATA4* d = d4open(&cb, (v_.dataFolder + "/" + table).c_str())) d4pack(d);
      code4initUndo(&cb);
    }
  }

  // The scope open for the run (the innermost one of this thread).
  WriteScope& save() { return *scope_; }

  // Points to a local of Run, so save() may be called only while Run's inner block lasts.
  WriteScope* scope_ = nullptr;
  TransferHost* host_;
  const TransferRunValues& v_;
  std::string work_;
  const TransferCommands& c_;
  CODE4 cb_{};
  CODE4 xcb_{};
  std::map<std::string, DATA4*> company_;
  std::set<std::string> replaced_;
  std::map<DATA4*, std::set<long>> written_;  // records this pass appended or replaced
  bool lockRefused_ = false;
  // 0 until the first question; afterwards the last answer, which is the next default.
  int choice_ = 0;
  bool merged_ = false;
};

}  // namespace

// Pairs fields by position and not by name, up to the smaller count. With 40 target and 38 source
// fields, 39 and 40 keep what the buffer held: blanks on an append, the old values on a
// replacement.
void CopyRecordFields(DATA4* target, DATA4* source) {
  const int n = std::min(d4numFields(target), d4numFields(source));
  for (int j = n; j >= 1; --j) f4assignField(d4fieldJ(target, j), d4fieldJ(source, j));
}

int MergeTransferredTables(TransferHost* host, const TransferRunValues& values, const std::string& work,
                           const TransferCommands& commands, bool* merged) {
  // Stands in for a null host. Declared before the merger, it outlives it.
  TransferHost quiet;
  Merger merger(host != nullptr ? host : &quiet, values, work, commands);
  bool any = false;
  int rc = merger.Run(&any);
  if (merged != nullptr) *merged = any;
  return rc;
}
