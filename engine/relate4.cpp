// Relation trees over tables of one engine: slaves positioned from their
// master's record, and walks over the composite rows with a query and a sort.
// A walk collects its rows (record numbers of every node) when it starts, so
// moving back and forth through scan slaves and sorted rows is plain
// indexing; a query whose conjunct bounds a tag's leading field walks only
// that key range.
#include "engine/relate4.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "engine/internal.h"

namespace xb {

// What the top of a tree keeps for its walks.
struct RelateWalk {
  EXPR4* query = nullptr;
  EXPR4* sort = nullptr;
  bool built = false;
  std::vector<RELATE4*> nodes;  // the tree in pre-order, top first
  std::vector<long> recs;       // rows x nodes: record numbers, 0 for blank
  long rows = 0;
  long pos = 0;                 // current row; rows = after the last
  bool terminated = false;      // a terminate slave stopped the collection

  ~RelateWalk() {
    expr4free(query);
    expr4free(sort);
  }
};

}  // namespace xb

struct RELATE4 {
  RELATE4* master = nullptr;
  DATA4* data = nullptr;
  CODE4* cb = nullptr;
  std::vector<std::unique_ptr<RELATE4>> slaves;
  EXPR4* masterExpr = nullptr;  // bound to master->data
  TAG4* tag = nullptr;
  EXPR4* slaveKey = nullptr;    // the tag's key on this slave: does a scan's next entry match?
  int type = relate4exact;
  int errorAction = relate4blank;
  std::unique_ptr<xb::RelateWalk> walk;  // top only

  ~RELATE4() {
    expr4free(masterExpr);
    expr4free(slaveKey);
  }
};

namespace xb {
namespace {

constexpr size_t npos = std::string_view::npos;

RELATE4* rootOf(RELATE4* r) {
  while (r->master != nullptr) r = r->master;
  return r;
}

void preorder(RELATE4* r, std::vector<RELATE4*>* out) {
  out->push_back(r);
  for (auto& s : r->slaves) preorder(s.get(), out);
}

bool isOpen(CODE4* cb, DATA4* d) {
  if (cb == nullptr || cb->state == nullptr) return false;
  auto& t = cb->state->tables;
  return std::find(t.begin(), t.end(), d) != t.end();
}

void invalidate(RELATE4* node) {
  RELATE4* top = rootOf(node);
  if (top->walk) top->walk->built = false;
}

RelateWalk& walkOf(RELATE4* top) {
  if (!top->walk) top->walk = std::make_unique<RelateWalk>();
  return *top->walk;
}

// Parses without a report or a pending error: a failure here only means
// that a shortcut is not taken. Called only while no error is pending.
EXPR4* parseQuiet(DATA4* d, const char* text) {
  CODE4* cb = d->codeBase;
  int saved = cb->errExpr;
  cb->errExpr = 0;
  EXPR4* e = expr4parse(d, text);
  cb->errExpr = saved;
  if (e == nullptr) error4set(cb, 0);
  return e;
}

// Selects a tag for a while; the table's own choice comes back afterwards,
// so that relating a table does not change the order its users walk in.
class TagChoice {
 public:
  TagChoice(DATA4* d, TAG4* tag) : d_(d), saved_(d4tagSelected(d)) {
    if (saved_ == tag) d_ = nullptr;
    else d4tagSelect(d, tag);
  }
  ~TagChoice() {
    if (d_ != nullptr) d4tagSelect(d_, saved_);
  }
  TagChoice(const TagChoice&) = delete;
  TagChoice& operator=(const TagChoice&) = delete;

 private:
  DATA4* d_;
  TAG4* saved_;
};

bool hasRecord(DATA4* d) { return !d4eof(d) && d4recNo(d) >= 1; }

// ---------------------------------------------------------------------------
// Positioning one slave.

// The value a slave is sought by: text for character, date and logical
// tags, a number for numeric tags and record numbers.
struct SeekValue {
  std::string text;
  double num = 0;
};

bool numericSeek(RELATE4* node) { return node->tag == nullptr || t4type(node->tag) == 'n'; }

void seekValueOf(RELATE4* node, SeekValue* v) {
  EXPR4* e = node->masterExpr;
  int type = expr4type(e);
  if (numericSeek(node)) {
    if (type == 'n') {
      v->num = expr4double(e);
    } else {
      char* p = nullptr;
      int len = expr4vary(e, &p);
      v->num = len > 0 ? c4atod(p, len) : 0;
    }
    return;
  }
  if (type == 'C') {
    char* p = nullptr;
    int len = expr4vary(e, &p);
    v->text.assign(p != nullptr && len > 0 ? p : "", len > 0 ? static_cast<size_t>(len) : 0);
  } else {
    v->text = expr4str(e);
  }
}

long dayOfText(const std::string& text) {
  char date[9] = "        ";
  std::memcpy(date, text.data(), std::min<size_t>(text.size(), 8));
  long day = date4long(date);
  return day > 0 ? day : 0;
}

// Whether the slave's current record has the sought key, compared as the
// seek compares.
bool keyMatches(RELATE4* node, const SeekValue& v) {
  switch (t4type(node->tag)) {
    case 'n': return expr4double(node->slaveKey) == v.num;
    case 'D': return dayOfText(expr4str(node->slaveKey)) == dayOfText(v.text);
    default: {
      char* p = nullptr;
      int len = expr4key(node->slaveKey, &p);
      size_t n = std::min<size_t>(v.text.size(), static_cast<size_t>(std::max(0, t4keyLen(node->tag))));
      return len >= 0 && static_cast<size_t>(len) >= n && std::memcmp(p, v.text.data(), n) == 0;
    }
  }
}

// 1 on a matching record, 0 when there is none, or an error.
int seekFirst(RELATE4* node, const SeekValue& v) {
  DATA4* s = node->data;
  if (node->tag == nullptr) {
    long count = d4recCount(s);
    if (count < 0) return static_cast<int>(count);
    if (!(v.num >= 1 && v.num < static_cast<double>(count) + 1)) return 0;
    CODE4* cb = s->codeBase;
    int saved = cb->errGo;
    cb->errGo = 0;
    int rc = d4go(s, static_cast<long>(v.num));
    cb->errGo = saved;
    return rc < 0 ? rc : rc == 0 ? 1 : 0;
  }
  TagChoice choice(s, node->tag);
  int rc = t4type(node->tag) == 'n' ? d4seekDouble(s, v.num)
                                    : d4seekN(s, v.text.data(), static_cast<int>(v.text.size()));
  if (rc < 0) return rc;
  if (rc == 0) return 1;
  return rc == r4after && node->type == relate4approx ? 1 : 0;
}

// A scan's next match: 1 when the next entry still has the key, else 0.
int seekNext(RELATE4* node, const SeekValue& v) {
  if (node->tag == nullptr) return 0;
  TagChoice choice(node->data, node->tag);
  int rc = d4skip(node->data, 1);
  if (rc < 0) return rc;
  if (rc != 0) return 0;
  return keyMatches(node, v) ? 1 : 0;
}

// The slave for its master's current record: 1 on a record, 0 blank,
// relate4skipRec or relate4terminate (blank too), or an error. A master
// without a record gives a blank slave whatever the action.
int positionSlave(RELATE4* node, SeekValue* v) {
  DATA4* s = node->data;
  if (hasRecord(node->master->data)) {
    seekValueOf(node, v);
    int rc = seekFirst(node, *v);
    if (rc != 0) return rc;
  }
  int rc = d4goEof(s);
  if (rc < 0) return rc;
  if (!hasRecord(node->master->data)) return 0;
  switch (node->errorAction) {
    case relate4skipRec: return relate4skipRec;
    case relate4terminate: return relate4terminate;
    default: return 0;
  }
}

int positionBelow(RELATE4* node, int* result) {
  for (auto& child : node->slaves) {
    SeekValue v;
    int rc = positionSlave(child.get(), &v);
    if (rc < 0 || rc == relate4terminate) return rc;
    if (rc == relate4skipRec && *result == 0) *result = relate4skipRec;
    rc = positionBelow(child.get(), result);
    if (rc != 0) return rc;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Query shortcut: a key range of one of the master's tags that holds every
// record the query can keep.

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool opensLiteral(char c) { return c == '\'' || c == '"' || c == '['; }

// Index just past the literal opening at i, or npos.
size_t literalEnd(std::string_view s, size_t i) {
  size_t end = s.find(s[i] == '[' ? ']' : s[i], i + 1);
  return end == npos ? npos : end + 1;
}

bool enclosed(std::string_view s) {
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') return false;
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (opensLiteral(s[i])) {
      i = literalEnd(s, i);
      if (i == npos) return false;
      --i;
    } else if (s[i] == '(') {
      ++depth;
    } else if (s[i] == ')' && --depth == 0) {
      return i == s.size() - 1;
    }
  }
  return false;
}

// The conjuncts of s: split at .AND. outside parentheses and literals, a
// parenthesised conjunction opened up.
void conjuncts(std::string_view s, std::vector<std::string_view>* out) {
  s = trim(s);
  while (enclosed(s)) s = trim(s.substr(1, s.size() - 2));
  std::vector<std::string_view> parts;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (opensLiteral(c)) {
      size_t end = literalEnd(s, i);
      if (end == npos) break;
      i = end - 1;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == '.' && depth == 0 && s.size() - i >= 5 && strncasecmp(s.data() + i, ".AND.", 5) == 0) {
      parts.push_back(s.substr(start, i - start));
      start = i + 5;
      i += 4;
    }
  }
  if (parts.empty()) {
    out->push_back(s);
    return;
  }
  parts.push_back(s.substr(start));
  for (std::string_view p : parts) conjuncts(p, out);
}

enum class Bound { kEq, kLow, kHigh };

// "FIELD op literal" or "DTOS(FIELD) op literal".
struct Condition {
  std::string field;  // upper case
  bool dtos = false;
  Bound bound = Bound::kEq;
  bool isText = false;
  std::string text;
  double num = 0;
};

class ConditionReader {
 public:
  explicit ConditionReader(std::string_view s) : s_(s) {}

  bool read(Condition* c) {
    std::string name = readName();
    if (name.empty()) return false;
    blanks();
    if (name == "DTOS" && peek() == '(') {
      ++i_;
      blanks();
      c->field = readName();
      blanks();
      if (c->field.empty() || peek() != ')') return false;
      ++i_;
      c->dtos = true;
      blanks();
    } else {
      c->field = name;
    }
    if (!readBound(&c->bound)) return false;
    blanks();
    if (opensLiteral(peek())) {
      size_t end = literalEnd(s_, i_);
      if (end == npos) return false;
      c->isText = true;
      c->text.assign(s_.substr(i_ + 1, end - i_ - 2));
      i_ = end;
    } else if (!readNumber(&c->num)) {
      return false;
    }
    blanks();
    return i_ == s_.size();
  }

 private:
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  void blanks() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  std::string readName() {
    std::string name;
    auto nameChar = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
    if (i_ < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_'))
      while (i_ < s_.size() && nameChar(s_[i_])) name += static_cast<char>(std::toupper(static_cast<unsigned char>(s_[i_++])));
    return name;
  }
  // A strict > or < bounds the same range as >= or <=: the query decides.
  bool readBound(Bound* b) {
    char c = peek();
    char c1 = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
    if (c == '=') {
      i_ += c1 == '=' ? 2 : 1;
      *b = Bound::kEq;
    } else if (c == '>') {
      i_ += c1 == '=' ? 2 : 1;
      *b = Bound::kLow;
    } else if (c == '<' && c1 != '>') {
      i_ += c1 == '=' ? 2 : 1;
      *b = Bound::kHigh;
    } else {
      return false;
    }
    return true;
  }
  bool readNumber(double* out) {
    size_t start = i_;
    if (peek() == '-' || peek() == '+') ++i_;
    size_t digits = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) ++i_, ++digits;
    if (peek() == '.') {
      ++i_;
      while (std::isdigit(static_cast<unsigned char>(peek()))) ++i_, ++digits;
    }
    if (digits == 0) return false;
    *out = std::strtod(std::string(s_.substr(start, i_ - start)).c_str(), nullptr);
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
};

// Upper case and without blanks, literals kept as written.
std::string normalized(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (opensLiteral(s[i])) {
      size_t end = literalEnd(s, i);
      if (end == npos) end = s.size();
      out.append(s.substr(i, end - i));
      i = end - 1;
    } else if (!std::isspace(static_cast<unsigned char>(s[i]))) {
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    }
  }
  return out;
}

FIELD4* fieldNamed(DATA4* d, const std::string& name) {
  for (int j = 1, n = d4numFields(d); j <= n; ++j) {
    FIELD4* f = d4fieldJ(d, j);
    if (strcasecmp(f4name(f), name.c_str()) == 0) return f;
  }
  return nullptr;
}

bool numericField(int type) { return type == 'N' || type == 'F' || type == 'B' || type == 'I' || type == 'Y'; }

// A tag walked out of order would miss or repeat records only when it is
// filtered or unique, or reverse them when it is descending.
bool plainTag(TAG4* t) { return t4filterSource(t)[0] == '\0' && t4unique(t) == 0; }

struct KeyRange {
  TAG4* tag = nullptr;
  EXPR4* term = nullptr;  // the field, or DTOS of it, whose value leads the tag's keys
  bool numeric = false;
  int len = 0;  // key bytes the term fills (characters)
  bool hasLow = false;
  bool hasHigh = false;
  std::string low, high;  // len bytes each
  double numLow = 0, numHigh = 0;

  KeyRange() = default;
  KeyRange(const KeyRange&) = delete;
  KeyRange& operator=(const KeyRange&) = delete;
  ~KeyRange() { expr4free(term); }

  bool empty() const {
    if (!hasLow || !hasHigh) return false;
    return numeric ? numLow > numHigh : std::memcmp(low.data(), high.data(), static_cast<size_t>(len)) > 0;
  }
  // Whether the current record's term lies above the range.
  bool above() {
    if (!hasHigh) return false;
    if (numeric) return expr4double(term) > numHigh;
    char* p = nullptr;
    int n = expr4vary(term, &p);
    if (n < len) return false;
    return std::memcmp(p, high.data(), static_cast<size_t>(len)) > 0;
  }
};

// Narrows r by the conditions on one term. A character condition X op 'c'
// compares X's first len(c) bytes with c (X blank-padded when shorter), so
// with c cut to the key bytes the term fills, padding it with 0x00 (a lower
// bound) or 0xFF (an upper bound) gives a range holding every match.
void narrow(KeyRange* r, const std::vector<const Condition*>& conds) {
  for (const Condition* c : conds) {
    bool low = c->bound != Bound::kHigh;
    bool high = c->bound != Bound::kLow;
    if (r->numeric) {
      if (low && (!r->hasLow || c->num > r->numLow)) r->numLow = c->num;
      if (high && (!r->hasHigh || c->num < r->numHigh)) r->numHigh = c->num;
    } else {
      std::string cut = c->text.substr(0, static_cast<size_t>(r->len));
      size_t pad = static_cast<size_t>(r->len) - cut.size();
      std::string lo = cut + std::string(pad, '\0');
      std::string hi = cut + std::string(pad, '\xFF');
      if (low && (!r->hasLow || std::memcmp(lo.data(), r->low.data(), lo.size()) > 0)) r->low = lo;
      if (high && (!r->hasHigh || std::memcmp(hi.data(), r->high.data(), hi.size()) < 0)) r->high = hi;
    }
    r->hasLow = r->hasLow || low;
    r->hasHigh = r->hasHigh || high;
  }
}

// The best key range for the query, or null when every record must be
// read. Another tag than the selected one may serve only when the selected
// one holds every record: a filtered or unique tag leaves some out.
std::unique_ptr<KeyRange> planRange(DATA4* master, const std::string& query) {
  std::vector<std::string_view> parts;
  conjuncts(query, &parts);
  std::vector<Condition> conds;
  for (std::string_view p : parts) {
    Condition c;
    if (ConditionReader(p).read(&c)) conds.push_back(std::move(c));
  }
  TAG4* selected = d4tagSelected(master);
  bool resortable = selected == nullptr || plainTag(selected);
  std::unique_ptr<KeyRange> best;
  int bestScore = -1;
  std::vector<std::string> seen;
  for (const Condition& first : conds) {
    std::string term = first.dtos ? "DTOS(" + first.field + ")" : first.field;
    if (std::find(seen.begin(), seen.end(), term) != seen.end()) continue;
    seen.push_back(term);
    FIELD4* f = fieldNamed(master, first.field);
    if (f == nullptr) continue;
    int ftype = f4type(f);
    bool numeric = !first.dtos && numericField(ftype);
    bool text = first.dtos ? ftype == 'D' : ftype == 'C';
    if (!numeric && !text) continue;
    std::vector<const Condition*> same;
    for (const Condition& c : conds)
      if (c.field == first.field && c.dtos == first.dtos && c.isText == text) same.push_back(&c);
    if (same.empty()) continue;
    TAG4* found = nullptr;
    for (TAG4* t = d4tagNext(master, nullptr); t != nullptr; t = d4tagNext(master, t)) {
      if (t4descending(t) != 0) continue;
      if (t != selected && (!resortable || !plainTag(t))) continue;
      std::string key = normalized(t4exprSource(t));
      bool fits = numeric ? t4type(t) == 'n' && key == term
                          : t4type(t) == 'C' && key.compare(0, term.size(), term) == 0 &&
                                (key.size() == term.size() || key[term.size()] == '+');
      if (fits && (found == nullptr || t == selected)) found = t;
    }
    if (found == nullptr) continue;
    auto r = std::make_unique<KeyRange>();
    r->tag = found;
    r->numeric = numeric;
    r->len = numeric ? 8 : std::min(first.dtos ? 8 : f4len(f), t4keyLen(found));
    narrow(r.get(), same);
    int score = (r->hasLow ? 2 : 0) + (r->hasHigh ? 2 : 0) + (found == selected ? 1 : 0);
    if (score <= bestScore) continue;
    r->term = parseQuiet(master, term.c_str());
    if (r->term == nullptr) continue;
    best = std::move(r);
    bestScore = score;
  }
  return best;
}

// ---------------------------------------------------------------------------
// Collecting the rows of a walk.

class Collector {
 public:
  Collector(RelateWalk& w, DATA4* master, bool keep) : w_(w), master_(master), keep_(keep) {}
  ~Collector() { expr4free(orderKey_); }

  // 0, relate4terminate (rows before the stop kept), or an error.
  int run() {
    w_.recs.clear();
    w_.rows = 0;
    w_.terminated = false;
    sortKeys_.clear();
    orderKeys_.clear();
    std::unique_ptr<KeyRange> range;
    if (w_.query != nullptr) range = planRange(master_, expr4source(w_.query));
    TAG4* selected = d4tagSelected(master_);
    if (range && keep_ && range->tag != selected && !prepareOrder(selected)) range.reset();
    int rc = range ? walkRange(*range) : walkAll();
    if (rc == relate4terminate) w_.terminated = true;
    if (rc < 0 || (rc == relate4terminate && w_.sort != nullptr)) {
      w_.recs.clear();
      w_.rows = 0;
      return rc;
    }
    if (keep_) arrange();
    return rc;
  }

 private:
  // Rows from another tag than the walk's are put back in the walk's order:
  // the selected tag's key and the record number (the tag's own tie order).
  bool prepareOrder(TAG4* selected) {
    reorder_ = true;
    if (selected == nullptr) return true;
    orderKey_ = parseQuiet(master_, t4exprSource(selected));
    orderKeyLen_ = t4keyLen(selected);
    descending_ = t4descending(selected) != 0;
    return orderKey_ != nullptr;
  }

  int walkAll() {
    int rc = d4top(master_);
    for (; rc == 0; rc = d4skip(master_, 1)) {
      int vrc = visit();
      if (vrc != 0) return vrc;
    }
    return rc < 0 ? rc : 0;
  }

  int walkRange(KeyRange& r) {
    if (r.empty()) return 0;
    TagChoice choice(master_, r.tag);
    int rc;
    if (r.numeric) {
      rc = r.hasLow ? d4seekDouble(master_, r.numLow) : d4top(master_);
    } else {
      std::string from = r.hasLow ? r.low : std::string();
      while (!from.empty() && from.back() == '\0') from.pop_back();
      rc = from.empty() ? d4top(master_) : d4seekN(master_, from.data(), static_cast<int>(from.size()));
    }
    for (; rc == 0 || rc == r4after; rc = d4skip(master_, 1)) {
      if (r.above()) break;
      int vrc = visit();
      if (vrc != 0) return vrc;
    }
    return rc < 0 ? rc : 0;
  }

  // Every row of the master's current record.
  int visit() {
    if (reorder_) {
      std::string key;
      if (orderKey_ != nullptr) {
        char* p = nullptr;
        int len = expr4key(orderKey_, &p);
        if (len < 0) return len;
        key.assign(p, static_cast<size_t>(std::min(len, orderKeyLen_)));
      }
      unsigned long rec = static_cast<unsigned long>(d4recNo(master_));
      for (int shift = 24; shift >= 0; shift -= 8) key += static_cast<char>((rec >> shift) & 0xFF);
      if (descending_)
        for (char& ch : key) ch = static_cast<char>(~static_cast<unsigned char>(ch));
      masterOrder_ = std::move(key);
    }
    return expand(1);
  }

  // Nested loops over the slaves in pre-order: each scan slave runs through
  // its matches, every later slave positioned again inside.
  int expand(size_t i) {
    if (i == w_.nodes.size()) return emit();
    RELATE4* node = w_.nodes[i];
    SeekValue v;
    int rc = positionSlave(node, &v);
    if (rc < 0 || rc == relate4terminate) return rc;
    if (rc == relate4skipRec) return 0;
    if (rc == 0 || node->type != relate4scan) return expand(i + 1);
    for (;;) {
      rc = expand(i + 1);
      if (rc != 0) return rc;
      rc = seekNext(node, v);
      if (rc <= 0) return rc;
    }
  }

  int emit() {
    if (w_.query != nullptr) {
      int keep = expr4true(w_.query);
      if (keep < 0) return keep;
      if (keep == 0) return 0;
    }
    ++w_.rows;
    if (!keep_) return 0;
    for (RELATE4* n : w_.nodes) w_.recs.push_back(hasRecord(n->data) ? d4recNo(n->data) : 0);
    if (w_.sort != nullptr) {
      char* p = nullptr;
      int len = expr4key(w_.sort, &p);
      if (len < 0) return len;
      sortKeys_.emplace_back(p, static_cast<size_t>(len));
    }
    if (reorder_) orderKeys_.push_back(masterOrder_);
    return 0;
  }

  // Sorts the rows stably: by the sort expression, then by the walk's order
  // when they were collected from another tag.
  void arrange() {
    bool bySort = w_.sort != nullptr;
    if (!bySort && !reorder_) return;
    std::vector<long> idx(static_cast<size_t>(w_.rows));
    std::iota(idx.begin(), idx.end(), 0L);
    std::stable_sort(idx.begin(), idx.end(), [&](long a, long b) {
      if (bySort) {
        int c = sortKeys_[static_cast<size_t>(a)].compare(sortKeys_[static_cast<size_t>(b)]);
        if (c != 0) return c < 0;
      }
      return reorder_ && orderKeys_[static_cast<size_t>(a)] < orderKeys_[static_cast<size_t>(b)];
    });
    size_t n = w_.nodes.size();
    std::vector<long> sorted;
    sorted.reserve(w_.recs.size());
    for (long r : idx)
      sorted.insert(sorted.end(), w_.recs.begin() + static_cast<long>(static_cast<size_t>(r) * n),
                    w_.recs.begin() + static_cast<long>(static_cast<size_t>(r + 1) * n));
    w_.recs.swap(sorted);
  }

  RelateWalk& w_;
  DATA4* master_;
  bool keep_;
  bool reorder_ = false;
  EXPR4* orderKey_ = nullptr;
  int orderKeyLen_ = 0;
  bool descending_ = false;
  std::string masterOrder_;
  std::vector<std::string> sortKeys_;
  std::vector<std::string> orderKeys_;
};

int collect(RELATE4* top) {
  RelateWalk& w = walkOf(top);
  w.nodes.clear();
  preorder(top, &w.nodes);
  int rc = Collector(w, top->data, true).run();
  w.built = rc >= 0;
  w.pos = 0;
  return rc;
}

int positionRow(RelateWalk& w, long row) {
  size_t n = w.nodes.size();
  for (size_t i = 0; i < n; ++i) {
    long rec = w.recs[static_cast<size_t>(row) * n + i];
    DATA4* d = w.nodes[i]->data;
    int rc = rec > 0 ? d4go(d, rec) : d4goEof(d);
    if (rc < 0 || (rec > 0 && rc != 0)) return rc;
  }
  return 0;
}

int positionEnd(RelateWalk& w) {
  for (RELATE4* n : w.nodes) {
    int rc = d4goEof(n->data);
    if (rc < 0) return rc;
  }
  return r4eof;
}

// Where the tables stand, to be put back after a count.
struct Place {
  DATA4* data;
  long rec;
  bool eof;
};

}  // namespace
}  // namespace xb

using namespace xb;

// ---------------------------------------------------------------------------
// The tree.

RELATE4* relate4init(DATA4* master) {
  if (master == nullptr || pending(master->codeBase)) return nullptr;
  auto top = std::make_unique<RELATE4>();
  top->data = master;
  top->cb = master->codeBase;
  return top.release();
}

RELATE4* relate4findSlave(RELATE4* node, DATA4* slave) {
  if (node == nullptr || slave == nullptr) return nullptr;
  std::vector<RELATE4*> nodes;
  preorder(rootOf(node), &nodes);
  for (RELATE4* n : nodes)
    if (n->data == slave && n->master != nullptr) return n;
  return nullptr;
}

RELATE4* relate4createSlave(RELATE4* masterNode, DATA4* slave, const char* masterExpr, TAG4* slaveTag) {
  if (masterNode == nullptr || slave == nullptr || masterExpr == nullptr) return nullptr;
  CODE4* cb = masterNode->cb;
  if (pending(cb)) return nullptr;
  std::vector<RELATE4*> nodes;
  preorder(rootOf(masterNode), &nodes);
  for (RELATE4* n : nodes)
    if (n->data == slave) {
      raise(cb, e4parm, "Table is already in the relation:", d4alias(slave));
      return nullptr;
    }
  if (slaveTag != nullptr) {
    TAG4* t = d4tagNext(slave, nullptr);
    while (t != nullptr && t != slaveTag) t = d4tagNext(slave, t);
    if (t == nullptr) {
      raise(cb, e4parm, "Tag is not the slave's:", t4alias(slaveTag));
      return nullptr;
    }
  }
  EXPR4* e = expr4parse(masterNode->data, masterExpr);
  if (e == nullptr) return nullptr;
  auto node = std::make_unique<RELATE4>();
  node->master = masterNode;
  node->data = slave;
  node->cb = cb;
  node->masterExpr = e;
  node->tag = slaveTag;
  if (slaveTag != nullptr) {
    node->slaveKey = expr4parse(slave, t4exprSource(slaveTag));
    if (node->slaveKey == nullptr) return nullptr;
  }
  RELATE4* result = node.get();
  masterNode->slaves.push_back(std::move(node));
  invalidate(masterNode);
  return result;
}

int relate4type(RELATE4* node, int type) {
  if (node == nullptr || (type != relate4exact && type != relate4scan && type != relate4approx)) return e4parm;
  int old = node->type;
  node->type = type;
  invalidate(node);
  return old;
}

int relate4errorAction(RELATE4* node, int action) {
  if (node == nullptr || (action != relate4blank && action != relate4skipRec && action != relate4terminate))
    return e4parm;
  int old = node->errorAction;
  node->errorAction = action;
  invalidate(node);
  return old;
}

DATA4* relate4data(RELATE4* node) { return node ? node->data : nullptr; }
RELATE4* relate4master(RELATE4* node) { return node ? node->master : nullptr; }

int relate4free(RELATE4* node, int closeFiles) {
  if (node == nullptr) return 0;
  RELATE4* top = rootOf(node);
  CODE4* cb = top->cb;
  int result = 0;
  if (closeFiles) {
    std::vector<RELATE4*> nodes;
    preorder(top, &nodes);
    for (size_t i = 1; i < nodes.size(); ++i) {
      DATA4* d = nodes[i]->data;
      if (!isOpen(cb, d)) continue;
      // Closing must happen even while an error is pending.
      int saved = cb->state->errorCode;
      cb->state->errorCode = 0;
      if (d4close(d) < 0) result = -1;
      if (saved < 0) cb->state->errorCode = saved;
    }
  }
  // A tree freed directly must not be freed again when its master closes.
  if (isOpen(cb, top->data) && top->data->pRelate == top) top->data->pRelate = nullptr;
  delete top;
  return result;
}

// ---------------------------------------------------------------------------
// Positioning slaves.

int relate4doAll(RELATE4* node) {
  if (node == nullptr) return e4parm;
  if (pending(node->cb)) return e4codeBase;
  int result = 0;
  int rc = positionBelow(node, &result);
  return rc != 0 ? rc : result;
}

int relate4doOne(RELATE4* node) {
  if (node == nullptr) return e4parm;
  if (pending(node->cb)) return e4codeBase;
  if (node->master == nullptr) return 0;
  SeekValue v;
  int rc = positionSlave(node, &v);
  return rc == 1 ? 0 : rc;
}

// ---------------------------------------------------------------------------
// Walks.

namespace {

int setExpr(RELATE4* node, const char* text, EXPR4* RelateWalk::*member, bool logical) {
  if (node == nullptr) return e4parm;
  RELATE4* top = rootOf(node);
  if (pending(top->cb)) return e4codeBase;
  RelateWalk& w = walkOf(top);
  EXPR4* e = nullptr;
  if (text != nullptr && *text != '\0') {
    e = expr4parse(top->data, text);
    if (e == nullptr) return error4code(top->cb) < 0 ? error4code(top->cb) : e4expr;
    if (logical && expr4type(e) != 'L') {
      expr4free(e);
      return raise(top->cb, e4expr, "Query is not a logical expression:", text);
    }
  }
  expr4free(w.*member);
  w.*member = e;
  w.built = false;
  return 0;
}

RELATE4* walkTop(RELATE4* node) {
  if (node == nullptr) return nullptr;
  RELATE4* top = rootOf(node);
  return pending(top->cb) ? nullptr : top;
}

}  // namespace

int relate4querySet(RELATE4* node, const char* expr) { return setExpr(node, expr, &RelateWalk::query, true); }
int relate4sortSet(RELATE4* node, const char* expr) { return setExpr(node, expr, &RelateWalk::sort, false); }

int relate4top(RELATE4* node) {
  RELATE4* top = walkTop(node);
  if (top == nullptr) return node ? e4codeBase : e4parm;
  int rc = collect(top);
  if (rc < 0) return rc;
  RelateWalk& w = *top->walk;
  if (w.rows == 0) {
    int erc = positionEnd(w);
    return w.terminated ? relate4terminate : erc;
  }
  return positionRow(w, 0);
}

int relate4bottom(RELATE4* node) {
  RELATE4* top = walkTop(node);
  if (top == nullptr) return node ? e4codeBase : e4parm;
  int rc = collect(top);
  if (rc < 0) return rc;
  RelateWalk& w = *top->walk;
  if (w.terminated) return relate4terminate;
  if (w.rows == 0) return positionEnd(w);
  w.pos = w.rows - 1;
  return positionRow(w, w.pos);
}

int relate4skip(RELATE4* node, long n) {
  RELATE4* top = walkTop(node);
  if (top == nullptr) return node ? e4codeBase : e4parm;
  RelateWalk& w = walkOf(top);
  if (!w.built) {
    // No walk yet: start from the master's current record.
    bool atEnd = d4eof(top->data) != 0;
    long current = d4recNo(top->data);
    int rc = collect(top);
    if (rc < 0) return rc;
    size_t stride = w.nodes.size();
    w.pos = atEnd ? w.rows : -1;
    for (long r = 0; !atEnd && r < w.rows; ++r)
      if (w.recs[static_cast<size_t>(r) * stride] == current) {
        w.pos = r;
        break;
      }
  }
  long target = w.pos + n;
  if (target >= w.rows) {
    if (w.terminated && n > 0) return relate4terminate;
    w.pos = w.rows;
    return positionEnd(w);
  }
  if (target < 0) {
    if (w.rows == 0) {
      positionEnd(w);
      return r4bof;
    }
    w.pos = 0;
    int rc = positionRow(w, 0);
    if (rc != 0) return rc;
    d4bofSet(top->data, 1);
    return r4bof;
  }
  w.pos = target;
  return positionRow(w, target);
}

long relate4count(RELATE4* node) {
  RELATE4* top = walkTop(node);
  if (top == nullptr) return node ? e4codeBase : e4parm;
  RelateWalk& w = walkOf(top);
  // Counting leaves the walk and the tables as they were.
  RelateWalk scratch;
  scratch.query = w.query;
  preorder(top, &scratch.nodes);
  std::vector<Place> places;
  for (RELATE4* n : scratch.nodes) places.push_back({n->data, d4recNo(n->data), d4eof(n->data) != 0});
  int rc = Collector(scratch, top->data, false).run();
  long count = scratch.rows;
  scratch.query = nullptr;
  CODE4* cb = top->cb;
  int saved = cb->errGo;
  cb->errGo = 0;
  for (const Place& p : places) {
    if (p.eof) d4goEof(p.data);
    else if (p.rec >= 1) d4go(p.data, p.rec);
  }
  cb->errGo = saved;
  return rc < 0 ? rc : count;
}
