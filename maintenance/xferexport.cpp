// The branch transfer's export: documents of the period, their lines and
// their related masters copied whole into table copies in a work folder.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "engine/xbase.h"
#include "maintenance/xfer.h"

namespace {

// Copies the documents chosen for a period, then their lines, then the masters they refer to, into
// tables of the same structure in a work folder. Each phase reads what the earlier ones wrote:
// header copies drive the lines, and both kinds of copy can drive the related records, so the
// order of the three cannot change. Table handles and temporary indexes end with the engine of a
// single table's pass; what passes between phases is the table files on disk and the counts in the
// caller's command lists. The work folders carry the process number in their names, which lets a
// later run remove those of processes that have ended.
constexpr TypedMessage<1> kMsgCannotOpenTable{1};
constexpr TypedMessage<1> kMsgIndexFailed{12};
constexpr TypedMessage<1> kMsgNotLogical{66};
constexpr const char* kNotDeleted = ".NOT.DELETED()";
constexpr const char* kWorkPrefix = "XF";

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }
bool Same(const std::string& a, const std::string& b) { return Same(a, b.c_str()); }

// The value of an expression on d's current record as key text.
std::string KeyOf(DATA4* d, const std::string& expr) {
  // A failed parse clears the engine's error, so later calls on it still work, and gives "", which
  // relatedCopy takes as nothing to look up. The key bytes are copied before the expression is
  // freed, since they belong to the engine.
  EXPR4* e = expr4parse(d, expr.c_str());
  if (e == nullptr) {
    error4set(d->codeBase, 0);
    return std::string();
  }
  char* key = nullptr;
  int len = expr4key(e, &key);
  std::string out = len > 0 && key != nullptr ? std::string(key, static_cast<size_t>(len)) : std::string();
  expr4free(e);
  return out;
}

std::string TagKey(DATA4* d, TAG4* tag) {
  if (tag == nullptr) return std::string();
  char* key = nullptr;
  int len = expr4key(t4expr(tag), &key);
  return len > 0 && key != nullptr ? std::string(key, static_cast<size_t>(len)) : std::string();
}

bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

bool BookActive(const std::vector<std::string>& books, const std::string& voucher) {
  // Compares the first two characters, so a voucher "JV0012" belongs to book "JV"; the entries of
  // books must be exactly two characters long to match.
  return std::find(books.begin(), books.end(), voucher.substr(0, 2)) != books.end();
}

// One engine of the worker, its tables closed with it.
class Engine {
 public:
  // Failed opens come back as null without a message of the engine's own. With safety off,
  // creating a file may overwrite an existing one, which index names reused in the same work
  // folder, such as TMPCDX, depend on.
  Engine() {
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    c4setSingleOpen(&cb, 0);
    c4setErrOpen(&cb, 0);
    c4setSafety(&cb, 0);
    c4setLockAttempts(&cb, 1);
    c4setUnlockAuto(&cb, 0);
  }
  // Closes the tables still open, so a DATA4 pointer must not be used after its Engine has gone.
  ~Engine() { code4initUndo(&cb); }
  DATA4* open(const std::string& folder, const std::string& table) {
    DATA4* d = d4open(&cb, (folder + "/" + table).c_str());
    if (d == nullptr) error4set(&cb, 0);
    return d;
  }
  CODE4 cb{};
};

class Exporter {
 public:
  Exporter(TransferHost* host, DATA4* isfld, const TransferRunValues& values, const std::string& work,
           TransferCommands* commands)
      : host_(host), isfld_(isfld), v_(values), work_(work), c_(commands) {}

  int Run() {
    if (documents() != 0 || lines() != 0 || related() != 0) return -1;
    return 0;
  }

 private:
  DATA4* source(Engine& e, const std::string& table) {
    DATA4* d = e.open(v_.dataFolder, table);
    if (d == nullptr) host_->Message(With(kMsgCannotOpenTable, table));
    return d;
  }
  // The copy in the work folder, made with the source's fields when absent.
  DATA4* copyOf(Engine& e, DATA4* src, const std::string& table) {
    const std::string path = work_ + "/" + table + ".DBF";
    // A copy already there is opened and appended to, so several kinds with the same header table
    // gather in one file.
    if (std::filesystem::exists(path)) return e.open(work_, table + ".DBF");
    std::vector<FIELD4INFO> fields;
    for (int j = 1; j <= d4numFields(src); ++j) {
      FIELD4* f = d4fieldJ(src, j);
      int type = f4type(f);
      // The two binary types become plain character and memo fields; the width stays the same,
      // which append's raw copy of the record needs.
      if (type == 'Z') type = 'C';
      if (type == 'X') type = 'M';
      // The name still belongs to src, which must stay open until d4create has returned.
      fields.push_back({f4name(f), type, static_cast<unsigned short>(f4len(f)),
                        static_cast<unsigned short>(f4decimals(f)), 0});
    }
    fields.push_back({nullptr, 0, 0, 0, 0});
    DATA4* d = d4create(&e.cb, path.c_str(), fields.data(), nullptr);
    if (d == nullptr) {
      error4set(&e.cb, 0);
      host_->Message(With(kMsgCannotOpenTable, path));
    }
    return d;
  }
  int append(DATA4* to, DATA4* from) {
    // Copies the whole record buffer by the source's width. This holds because copyOf built the
    // target from the source's own fields, in the same order.
    std::memcpy(d4record(to), d4record(from), static_cast<size_t>(d4recWidth(from)));
    // Byte 0 is the deletion mark; a blank makes the new record a live one.
    d4record(to)[0] = ' ';
    return d4append(to) == 0 ? 0 : -1;
  }

  // Whether the kind's header record in src may travel (the branch filter of
  // stock transactions).
  bool stockTransferKept(DATA4* src, DATA4* isrun) {
    if (isrun == nullptr || !v_.branch || FieldBytes(d4field(src, "POSOPR")) != "1") return true;
    // The first two characters of the document number are looked up in ISRUN: "AB00012" seeks
    // "AB". The record is dropped when that row's DOCTYP is "RL"; a prefix not found keeps it.
    if (d4seek(isrun, FieldBytes(d4field(src, "DOCNUM")).substr(0, 2).c_str()) != 0) return true;
    return FieldBytes(d4field(isrun, "DOCTYP")) != "RL";
  }

  int documents() {
    for (TransferKind& kind : c_->select) {
      if (kind.code.empty() || FieldBytes(d4field(isfld_, kind.code.c_str())).substr(0, 1) != "Y") continue;
      // Drops the four-character code and the separator after it: "GL00 Journal" shows as
      // "Journal".
      host_->SetStatus(kind.text.size() > 5 ? kind.text.substr(5) : std::string());
      // A journal book's kind filters on its book: '?' stands for its code.
      std::string filter = kind.filter;
      if (StartsWith(kind.code, "GL0")) {
        // The book comes from the field named after the switch, GL01STR for GL01. With "PV" there,
        // a filter holding '?' in quotes compares with 'PV'; a short or blank code is padded to
        // two characters.
        const std::string book = (FieldBytes(d4field(isfld_, (kind.code + "STR").c_str())) + "  ").substr(0, 2);
        for (size_t q; (q = filter.find('?')) != std::string::npos;) filter.replace(q, 1, book);
      }
      for (const TransferHeader& h : c_->headers) {
        if (h.table.empty() || !Same(h.table, kind.table)) continue;
        if (header(h, filter, &kind.count) != 0) return -1;
      }
    }
    return 0;
  }

  int header(const TransferHeader& h, const std::string& filter, long* count) {
    Engine e;  // the temporary orders end with the handles
    DATA4* src = source(e, h.table);
    if (src == nullptr) return -1;
    DATA4* copy = copyOf(e, src, h.table);
    if (copy == nullptr) return -1;
    // The period scan below stops at the first date past the end, so the records must come in date
    // order: through the named tag, or through a temporary index on the key field when no tag is
    // given.
    if (!h.tag.empty()) {
      d4tagSelect(src, d4tag(src, h.tag.c_str()));
    } else if (!h.key.empty()) {
      const std::string idx = work_ + "/TMPCDX";
      if (CreateTempIndex(src, nullptr, idx.c_str(), "TMPCDX", h.key.c_str(), kNotDeleted, 0, 0) == nullptr) {
        host_->Message(With(kMsgIndexFailed, (std::string(d4alias(src)) + " [Key=" + h.key + "]")));
        return -1;
      }
    }
    EXPR4* test = nullptr;
    if (!filter.empty()) {
      test = expr4parse(src, filter.c_str());
      // A filter that does not parse or is not logical is reported, but the export goes on. The
      // copy made above stays in the work folder without records from this pass.
      if (test == nullptr || expr4type(test) != 'L') {
        error4set(&e.cb, 0);
        if (test != nullptr) expr4free(test);
        host_->Message(With(kMsgNotLogical, d4alias(src)));
        return 0;
      }
    }
    // Declared after the engine, so the expression is freed before the tables close, on every
    // return below.
    std::unique_ptr<EXPR4, void (*)(EXPR4*)> own(test, [](EXPR4* e) {
      if (e != nullptr) expr4free(e);
    });
    // ISRUN matters for STTRN alone; if it cannot be opened, stockTransferKept lets each record
    // through.
    DATA4* isrun = Same(h.table, "STTRN") ? e.open(v_.dataFolder, "ISRUN") : nullptr;
    if (isrun != nullptr) d4tagSelect(isrun, d4tag(isrun, "ISRUN2"));
    FIELD4* key = h.key.empty() ? nullptr : d4field(src, h.key.c_str());
    // Without a key field the whole table is scanned and no period applies; the failed field
    // lookup must not leave an error behind.
    if (key == nullptr) error4set(&e.cb, 0);
    int rc;
    if (key != nullptr) {
      // A blank end date selects nothing, and that counts as success.
      if (v_.date2.empty() || IsBlank(v_.date2)) return 0;
      // When no record has the start date itself, the seek stops on the next later one, so the
      // loop accepts every result but end of file.
      rc = d4seek(src, v_.date1.c_str());
    } else {
      rc = d4top(src);
    }
    const size_t width = key != nullptr ? static_cast<size_t>(f4len(key)) : 0;
    // Padded to the field's width so that both sides compare at equal length. Dates are stored
    // year first, so text order is date order: with "20240131" as the end, a record of that day is
    // copied and "20240201" ends the scan.
    const std::string last = key != nullptr ? (v_.date2 + std::string(width, ' ')).substr(0, width) : "";
    for (; rc != r4eof && !d4eof(src); rc = d4skip(src, 1)) {
      if (key != nullptr && std::string(f4ptr(key), width) > last) break;
      if (d4deleted(src)) continue;
      if (test != nullptr && expr4true(test) != 1) continue;
      if (!stockTransferKept(src, isrun)) continue;
      if (append(copy, src) != 0) return -1;
      ++*count;
      // A nonzero answer ends the run with -1; the records copied so far stay in the work folder.
      if (host_->PauseCheck() != 0) return -1;
    }
    return 0;
  }

  int lines() {
    for (const TransferHeader& h : c_->headers) {
      if (h.table.empty()) continue;
      for (const TransferLine& l : c_->items) {
        if (l.table.empty() || !Same(l.driver, h.table)) continue;
        host_->SetStatus(l.table);
        // Runs for each listed header table, chosen or not. For one not exported, relatedCopy
        // creates an empty header copy, so its lines yield nothing.
        if (relatedCopy(h.table, l, nullptr) != 0) return -1;
      }
    }
    return 0;
  }

  int related() {
    for (const TransferLine& l : c_->related) {
      if (l.table.empty()) continue;
      TransferKind* option = nullptr;
      if (!Same(l.option, "ALWAYS")) {
        // The option's code sits in the table member of its TransferKind, while the code member
        // names the ISFLD switch. An unknown option is passed over like one switched off.
        auto it = std::find_if(c_->masterOptions.begin(), c_->masterOptions.end(),
                               [&](const TransferKind& k) { return Same(k.table, l.option); });
        if (it == c_->masterOptions.end() || FieldBytes(d4field(isfld_, it->code.c_str())).substr(0, 1) != "Y") continue;
        option = &*it;
      }
      // An entry may be driven by the copy an earlier entry made, so the list's order counts; if
      // that one was skipped, there is no file and this one is skipped too.
      if (!std::filesystem::exists(work_ + "/" + l.driver + ".DBF")) continue;
      host_->SetStatus(l.table);
      if (relatedCopy(l.driver, l, option != nullptr && l.counted == 1 ? &option->count : nullptr) != 0) return -1;
    }
    return 0;
  }

  // Records of l.table whose key l.key (on each record of the driving copy)
  // finds in l.tag are copied; with once, each key at most once.
  int relatedCopy(const std::string& driverTable, const TransferLine& l, long* counter) {
    Engine e;
    DATA4* src = source(e, l.table);
    if (src == nullptr) return -1;
    TAG4* tag = d4tag(src, l.tag.c_str());
    // Returns before the copy is created, so entries driven by this table find no file either.
    if (tag == nullptr || l.key.empty()) {
      error4set(&e.cb, 0);
      return 0;
    }
    d4tagSelect(src, tag);
    DATA4* driver = e.open(work_, driverTable + ".DBF");
    if (driver == nullptr) {
      DATA4* s = source(e, driverTable);
      if (s == nullptr || (driver = copyOf(e, s, driverTable)) == nullptr) return -1;
    }
    DATA4* copy = copyOf(e, src, l.table);
    if (copy == nullptr) return -1;
    const bool copyIsBank = Same(l.table, "BKTRN");
    const bool journal = Same(driverTable, "GLJNL");
    const bool bank = Same(driverTable, "BKTRN");
    TAG4* onceTag = nullptr;
    if (l.once != 0) {
      // The index is on the copy, so l.key must be valid there as well as on the driver; ISTAB is
      // indexed by its own two fields instead.
      const char* expr = Same(l.table, "ISTAB") ? "TABTYP+TYPCOD" : l.key.c_str();
      if (CreateTempIndex(copy, work_.c_str(), (l.table + "T").c_str(), "TMPCDX", expr, kNotDeleted,
                          r4uniqueContinue, 0) == nullptr) {
        error4set(&e.cb, 0);
        host_->Message(With(kMsgIndexFailed, (l.table + " [Key=" + l.key + "]")));
        return -1;
      }
      onceTag = d4tag(copy, "TMPCDX");
    }
    TAG4* chequeTag = nullptr;
    if (journal) {
      // A unique index holds one entry per voucher number, however many journal records share it.
      if (CreateTempIndex(driver, work_.c_str(), "GLJNLV", "VOUCHER", "VOUCHER", kNotDeleted, r4uniqueContinue,
                          0) == nullptr) {
        error4set(&e.cb, 0);
        host_->Message(With(kMsgIndexFailed, "gljnl"));
        return -1;
      }
      if (copyIsBank) {
        // Bank records reached from the journal are checked by cheque number, and this check takes
        // the place of the one by key.
        if (CreateTempIndex(copy, work_.c_str(), "TMPCDX1", "TMPCDX1", "CHQNUM", kNotDeleted,
                            l.once != 0 ? r4uniqueContinue : 0, 0) == nullptr) {
          error4set(&e.cb, 0);
          host_->Message(With(kMsgIndexFailed, (l.table + " [Key=" + l.key + "]")));
          return -1;
        }
        chequeTag = d4tag(copy, "TMPCDX1");
      }
    }
    for (int rc = d4top(driver); rc == 0 && !d4eof(driver); rc = d4skip(driver, 1)) {
      if (host_->PauseCheck() != 0) return -1;
      if (d4deleted(driver)) continue;
      if (journal && !BookActive(v_.books, FieldBytes(d4field(driver, "VOUCHER")))) continue;
      if (bank && StartsWith(FieldBytes(d4field(driver, "BKTRNTYP")), "Bx")) continue;
      const std::string value = KeyOf(driver, l.key);
      if (value.empty()) continue;
      // The seek may land just after the value, which is accepted here because the next line
      // decides whether the record still matches.
      for (int s = d4seekN(src, value.data(), static_cast<int>(value.size())); s == 0 || s == r4after;
           s = d4skip(src, 1)) {
        // Compares the value as a prefix of the tag's key: "IV0001" takes "IV0001001" and
        // "IV0001002" and stops at "IV0002001".
        if (d4eof(src) || TagKey(src, tag).compare(0, value.size(), value) != 0) break;
        if (d4deleted(src)) continue;
        if (chequeTag != nullptr) {
          const std::string cheque = FieldBytes(d4field(src, "CHQNUM"));
          // Leaves the loop rather than skipping one record: the first cheque number already in
          // the copy ends the matches for this driver record.
          if (tfile4seek(chequeTag, cheque.data(), static_cast<int>(cheque.size())) == 0) break;
        } else if (onceTag != nullptr) {
          // Appending updates the index, so one record is copied per key. For driver keys A, A, B
          // the first A copies a record, the second finds it and stops, and B copies its own.
          if (tfile4seek(onceTag, value.data(), static_cast<int>(value.size())) == 0) break;
        }
        if (append(copy, src) != 0) return -1;
        if (counter != nullptr) ++*counter;
        if (host_->PauseCheck() != 0) return -1;
      }
    }
    return 0;
  }

  TransferHost* host_;
  DATA4* isfld_;
  // A reference to the caller's values, which must outlive the exporter.
  const TransferRunValues& v_;
  std::string work_;
  // The caller's lists; their counts are added to and not reset here, so a second run on the same
  // lists continues from the first one's totals.
  TransferCommands* c_;
};

}  // namespace

void TransferHost::Message(const MessageArgs& message) { ShowErrorBoxWith(message); }

std::string MakeTransferWorkFolder(const std::string& folder, const char* prefix) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%d_%d", prefix, static_cast<int>(getpid()), attempt);
    std::filesystem::path p = std::filesystem::path(folder) / name;
    std::error_code ec;
    // An existing folder makes create_directory return false, so the next number is tried and
    // another run's folder is not shared. Process 4321 starts with "XF4321_0" for the prefix "XF";
    // after 1000 failed attempts the result is "".
    if (std::filesystem::create_directory(p, ec) && !ec) return p.string();
  }
  return std::string();
}

void RemoveTransferWorkFolder(const std::string& work) {
  // Accepts the "" of a failed MakeTransferWorkFolder.
  if (work.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
}

void RemoveDeadTransferFolders(const std::string& folder) {
  std::error_code ec;
  // Collected first and removed after the loop, because deleting entries during a directory
  // iteration has no defined effect on what it visits.
  std::vector<std::filesystem::path> dead;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    if (!e.is_directory()) continue;
    const std::string name = e.path().filename().string();
    int pid = 0, n = 0;
    for (const char* prefix : {kWorkPrefix, "XM"}) {
      if (name.compare(0, 2, prefix) != 0) continue;
      // Signal 0 sends nothing and merely tests whether the process exists. ESRCH alone counts as
      // ended; a process of another user gives a different error and its folder stays. The test
      // for a positive number matters because kill treats zero and negative ones as process
      // groups.
      if (std::sscanf(name.c_str() + 2, "%d_%d", &pid, &n) == 2 && pid > 0 && pid != getpid() &&
          (kill(pid, 0) != 0 && errno == ESRCH))
        dead.push_back(e.path());
    }
  }
  for (const auto& p : dead) std::filesystem::remove_all(p, ec);
}

TransferRunValues TransferValuesFrom(DATA4* isfld, const TransferCommands& commands) {
  TransferRunValues v;
  v.dataFolder = is_path;
  // Trimmed, so a blank date becomes empty; an empty end date makes the dated headers export
  // nothing.
  v.date1 = FieldTrimmed(d4field(isfld, "DATE1"));
  v.date2 = FieldTrimmed(d4field(isfld, "DATE2"));
  v.books = ActiveJournalBooks(isfld, commands);
  v.branch = FieldBytes(d4field(isfld, "ISBRANCH")).substr(0, 1) == "Y";
  // Padded with blanks to exactly four characters: "01" becomes "01" and two blanks.
  v.mainLocation = (std::string(Company().mainLocation) + "    ").substr(0, 4);
  return v;
}

int ExportDocuments(TransferHost* host, DATA4* isfld, const TransferRunValues& values, const std::string& work,
                    TransferCommands* commands) {
  // Stands in for a null host during this call; its Message still goes to ShowErrorBoxWith.
  TransferHost quiet;
  Exporter exporter(host != nullptr ? host : &quiet, isfld, values, work, commands);
  return exporter.Run();
}
