// The launch table of the menu commands and the values kept for the
// windows that forms ask for.
#include "shell/launcher.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/qvdata.h"
#include "data/tableplace.h"
#include "qvtable_gljnl.h"
#include "qvtable_isrun.h"
#include "shell/modules.h"

namespace {

// Variants: activate or create (A), create always (C); per document book
// (B); only with no window open (W).
constexpr bool A = true;
// With activate false, LaunchModule skips the search for an open window, so two calls of 45432 can
// leave two CSttakRFrame windows.
constexpr bool C = false;
constexpr bool B = true;
constexpr bool W = true;
// The letters are plain bools, so one in the wrong column still compiles and silently changes the
// launch.
constexpr bool _ = false;

// Fields follow LaunchEntry: command, class, level, activate, perBook, alone, followUp. Open
// windows are looked up by class, not by command: with a CSttak3Frame open from 45429, 45430 only
// brings it forward and its factory is not called. The CSttakRFrame rows differ in followUp, which
// goes only to a new window; with A there, a second command would not reach a window already open.
const LaunchEntry kTable[] = {
    // Purchases and payables.
    {45004, "CApadvFrame", 0, A, B, _, 0},
    {45009, "CApcshFrame", 0, A, B, _, 0},
    {45011, "CPoprFrame", 0, A, B, _, 0},
    {45010, "CAprcvFrame", 0, A, B, _, 0},
    {45007, "CApothFrame", 0, A, B, _, 0},
    {45006, "CApmasFrame", 0, A, _, _, 0},
    {45005, "CStexpFrame", 0, A, _, _, 0},
    {45002, "CApbilFrame", 0, A, B, _, 0},
    {45003, "CApcnFrame", 0, A, B, _, 0},
    {45012, "CApretFrame", 0, A, B, _, 0},
    {45008, "CAprcpFrame", 0, A, B, _, 0},
    {45013, "CAprecalcFrame", 9, A, _, _, 0},
    // Sales and receivables.
    {45018, "CAradvFrame", 0, A, B, _, 0},
    {45025, "CArcshFrame", 0, A, B, _, 0},
    {45027, "COesoFrame", 0, A, B, _, 0},
    {45026, "CArivcFrame", 0, A, B, _, 0},
    {45021, "CArothFrame", 0, A, B, _, 0},
    {45020, "CArmasFrame", 0, A, _, _, 0},
    {45019, "CStincFrame", 0, A, _, _, 0},
    {45029, "COeslmFrame", 0, A, _, _, 0},
    {45030, "CIssnFrame", 0, A, _, _, 0},
    {45022, "COeqtFrame", 0, A, B, _, 0},
    {45016, "CArbilFrame", 0, A, B, _, 0},
    {45017, "CArdnFrame", 0, A, B, _, 0},
    {45028, "CArretFrame", 0, A, B, _, 0},
    {45024, "CArrcpFrame", 0, A, B, _, 0},
    {45023, "CArrecalcFrame", 9, A, _, _, 0},
    {45015, "CArtrnFrame", 0, A, B, _, 0},
    {45001, "CAptrnFrame", 0, A, B, _, 0},
    // Bank, cheques and tax.
    {45038, "CBkdepFrame", 0, A, B, _, 0},
    {45042, "CBkrchqFrame", 0, A, _, _, 0},
    {45041, "CBkpchqFrame", 0, A, _, _, 0},
    {45033, "CBktrn0Frame", 0, A, _, _, 0},
    {45034, "CBktrn1Frame", 0, A, _, _, 0},
    {45031, "CBktrn2Frame", 0, A, _, _, 0},
    {45036, "CBktrn3Frame", 0, A, _, _, 0},
    {45035, "CBktrn4Frame", 0, A, _, _, 0},
    {45037, "CBktrn6Frame", 0, A, _, _, 0},
    {45032, "CBKMasFrame", 0, A, _, _, 0},
    {45438, "CPVatFrame", 0, A, _, _, 0},
    {45439, "CSVatFrame", 0, A, _, _, 0},
    {45440, "CTaxFrame", 0, A, _, _, 0},
    // Stock.
    {45415, "CSttrn6Frame", 0, A, B, _, 0},
    {45419, "CSttrn4Frame", 0, A, B, _, 0},
    {45418, "CSttrn8Frame", 0, A, B, _, 0},
    {45414, "CSttrn5Frame", 0, A, B, _, 0},
    {45416, "CStmasFrame", 0, A, _, _, 0},
    {45422, "CStbomFrame", 0, A, _, _, 0},
    {45421, "CStserFrame", 0, A, _, _, 0},
    {45417, "CStpriFrame", 0, A, _, _, 0},
    {45424, "CStfix1Frame", 9, A, _, _, 0},
    {45427, "CStfix2Frame", 9, A, _, _, 0},
    {45425, "CStfixFrame", 9, A, _, _, 0},
    {45423, "CStrecalcFrame", 9, A, _, _, 0},
    {45426, "CStfix6Frame", 9, A, _, _, 0},
    {45420, "CStreoFrame", 0, A, _, _, 0},
    {45436, "CSttak1Frame", 0, A, _, _, 0},
    {45432, "CSttakRFrame", 0, C, _, _, 44254},
    {45429, "CSttak3Frame", 0, A, _, _, 0},
    {45430, "CSttak3Frame", 0, A, _, _, 0},
    {45434, "CSttakRFrame", 0, C, _, _, 44263},
    {45433, "CSttakRFrame", 0, C, _, _, 44272},
    {45431, "CSttak6Frame", 0, A, _, _, 0},
    {45428, "CSttrn8Frame", 0, A, _, _, 0},
    {45435, "CSttakRFrame", 0, C, _, _, 44281},
    {53624, "CStinqFrame", 0, A, _, _, 0},
    // Ledger and fixed assets.
    {45057, "CGLEntFrame", 0, A, B, _, 0},
    {45058, "CGLBatFrame", 0, A, B, _, 0},
    {45059, "CGLPostFrame", 0, A, B, _, 0},
    {45053, "CGLAccFrame", 0, A, _, _, 0},
    {45060, "CGLLYFrame", 5, A, _, _, 0},
    {45050, "CGlbalFrame", 0, A, _, _, 0},
    {45052, "CGLBudgetFrame", 5, A, _, _, 0},
    {45054, "CGLInvFrame", 0, A, _, _, 0},
    {45068, "CGlpttFrame", 0, A, _, _, 0},
    {45069, "CGlpttxFrame", 0, A, _, _, 0},
    {45055, "CGLRepFrame", 0, A, _, _, 0},
    {45062, "CGLTplFrame", 0, A, _, _, 0},
    {45051, "CGlbookFrame", 0, A, _, _, 0},
    {45061, "CGLRecalcFrame", 0, A, _, _, 0},
    {45056, "CFamasFrame", 0, A, _, _, 0},
    // Reports and setup.
    {32780, "CRepFrame", 0, A, _, _, 0},
    {45365, "CIsrepFrame", 0, A, _, _, 0},
    {45377, "CIsset1Frame", 5, A, _, _, 0},
    {45378, "CIsset2Frame", 5, A, _, _, 0},
    {45394, "CIsset3Frame", 5, A, _, _, 0},
    {45393, "CIsaccSFrame", 5, A, _, _, 0},
    {45374, "CIsset4Frame", 5, A, _, _, 0},
    {45375, "CRunAxFrame", 5, C, _, _, 0},
    {45372, "CIsset5Frame", 5, A, _, _, 0},
    {45373, "CRunAxFrame", 5, C, _, _, 0},
    {45376, "CIsset6Frame", 5, A, _, _, 0},
    {45382, "CIsset7Frame", 5, A, _, _, 0},
    {45381, "CIsset8Frame", 5, A, _, _, 0},
    {45380, "CIsaccFFrame", 5, A, _, _, 0},
    {45387, "CIsprdFrame", 5, A, _, _, 0},
    {45392, "CIsrunFrame", 5, A, _, _, 0},
    {45388, "CLinkGLFrame", 5, A, _, _, 0},
    {45383, "CLinkAccFrame", 5, A, _, _, 0},
    {45413, "CCmpjnlFrame", 5, A, _, _, 0},
    {45391, "CCmpjnlFrame", 9, A, _, _, 0},
    {45389, "CIsprnXFrame", 0, C, _, _, 0},
    {45390, "CIsprnFrame", 5, A, _, _, 0},
    {45379, "CIstabxFrame", 5, C, _, _, 0},
    {45386, "CIscompFrame", 5, A, _, W, 0},
    {45384, "CIsprdLockFrame", 5, A, _, _, 0},
    // Transfer, security, year end and tools.
    {45441, "CXBR2DFrame", 5, C, _, W, 0},
    {45444, "CXCfgFrame", 5, A, _, _, 0},
    {45442, "CXD2BFrame", 5, A, _, W, 0},
    {45443, "CxcalFrame", 5, C, _, _, 0},
    {45368, "CScgrpFrame", 9, A, _, _, 0},
    {45371, "CScusrFrame", 9, A, _, _, 0},
    {45366, "CScmodFrame", 9, A, _, _, 0},
    {45369, "CIslogFrame", 9, A, _, _, 0},
    {45067, "CYrendFrame", 0, A, _, _, 0},
    {45065, "CZapFrame", 5, C, _, W, 0},
    {53626, "CSettxtFrame", 0, C, _, _, 0},
    {45546, "CSkinFrame", 0, C, _, W, 0},
};

// The ranges of the table: code tables, message texts, data-entry forms.
struct LaunchRange {
  unsigned first, last;
  const char* frameClass;
  int level;
};
// Both ends belong to a range: 45395 to 45409 makes fifteen entries, all for CIstabxFrame. Keep
// the ranges clear of kTable's commands, since a kTable row with the same command is found first.
const LaunchRange kRanges[] = {
    {45395, 45409, "CIstabxFrame", 0},
    {45410, 45412, "CIstabFrame", 0},
    {45445, 45528, "CIsmsgFrame", 5},
    {45534, 45543, "CIsformFrame", 5},
};

std::vector<LaunchEntry> tableEntries() {
  std::vector<LaunchEntry> v(std::begin(kTable), std::end(kTable));
  for (const LaunchRange& r : kRanges)
    for (unsigned c = r.first; c <= r.last; ++c) v.push_back({c, r.frameClass, r.level, false, false, false, 0});
  return v;
}
// The table's entries, then the added ones.
std::vector<LaunchEntry>& entries() {
  // Built once, on the first call; later calls return the same list, so added entries stay until
  // they are removed.
  static std::vector<LaunchEntry> all = tableEntries();
  return all;
}
// Marks where the added entries begin. It counts a fresh expansion, not entries(), so that it
// holds the table's size alone. Adding and removing start at this index and so leave the table's
// own entries untouched.
const size_t g_tableSize = tableEntries().size();

char g_voucherNumber[13] = {};
char g_voucherType[3] = {};
int g_voucherPosted = 0;
char g_reorderItem[21] = {};

}  // namespace

// Takes the first match in list order. The pointer leads into the vector, so adding or removing an
// entry can leave it dangling: use it before the list changes.
const LaunchEntry* FindLaunchEntry(unsigned command) {
  for (const LaunchEntry& e : entries())
    if (e.command == command) return &e;
  return nullptr;
}

std::span<const LaunchEntry> LaunchEntries() { return entries(); }

// A second add for the same command overwrites the first in place, so the added part holds one
// entry per command at most.
void AddLaunchEntry(const LaunchEntry& entry) {
  std::vector<LaunchEntry>& all = entries();
  for (size_t i = g_tableSize; i < all.size(); ++i)
    if (all[i].command == entry.command) {
      all[i] = entry;
      return;
    }
  // Added entries go after the table's, so that the table's win.
  all.push_back(entry);
}

// Does nothing for a command that has only a table entry. Stopping at one match is enough, because
// AddLaunchEntry keeps no duplicates.
void RemoveAddedLaunchEntry(unsigned command) {
  std::vector<LaunchEntry>& all = entries();
  for (size_t i = g_tableSize; i < all.size(); ++i)
    if (all[i].command == command) {
      all.erase(all.begin() + static_cast<long>(i));
      return;
    }
}

// Must run before the kept voucher's window is chosen and opened: it sets the menu document type
// that LaunchModule reads as the book, and the posted flag that VoucherViewCommand uses. A null
// type or number is kept as empty text.
void PrepareVoucherView(CQVData* db, const char* docType, const char* docNumber) {
  std::memset(g_voucherType, 0, sizeof g_voucherType);
  std::strncpy(g_voucherType, docType != nullptr ? docType : "", 2);
  std::memset(g_voucherNumber, 0, sizeof g_voucherNumber);
  std::strncpy(g_voucherNumber, docNumber != nullptr ? docNumber : "", 12);

  // Cleared first, so that a book from an earlier call does not remain when ISRUN cannot be opened
  // or has no match.
  SetMenuDocType(nullptr);
  const int saved = db->cb4.errOpen;
  // Keeps CodeBase from reporting a table that cannot be opened; the null result just skips that
  // table's block.
  db->cb4.errOpen = 0;
  if (DATA4* run = UseISRUN(*db)) {
    TablePlace keep(run, TablePlace::kPosition);
    d4tagSelect(run, GetTagISRUN(*db)->tag3);
    std::string key = std::string("GL") + g_voucherType;
    // Seeks with the key's own length: type JV looks for the four characters GLJV.
    if (d4seekN(run, key.c_str(), static_cast<int>(key.size())) == 0) {
      FIELD4* prefix = GetFldISRUN(*db)->prefix;
      // f4ptr points into the record buffer, where no zero ends the field, so the length must come
      // from f4len. Blanks that fill the field are kept.
      std::string book(f4ptr(prefix), static_cast<size_t>(f4len(prefix)));
      SetMenuDocType(book.c_str());
    }
  }
  // Stays 1 when GLJNL cannot be opened; only a voucher found with status 'U' turns it to 0.
  g_voucherPosted = 1;
  if (DATA4* jnl = UseGLJNL(*db)) {
    TablePlace keep(jnl, TablePlace::kPosition);
    d4tagSelect(jnl, GetTagGLJNL(*db)->tag1);
    std::string number(g_voucherNumber);
    // Blanks fill the key to 12 characters, so that a short number does not match a longer one
    // that starts the same: V001 must not find V0012.
    number.resize(12, ' ');
    if (d4seek(jnl, number.c_str()) == 0 && f4ptr(GetFldGLJNL(*db)->trnstat)[0] == 'U') g_voucherPosted = 0;
  }
  // CodeBase keeps an error code until it is cleared, and many of its calls fail while one is set.
  // A failed open here must not spoil the caller's next table access.
  error4set(&db->cb4, 0);
  db->cb4.errOpen = saved;
}

// The pointer leads to a static buffer, whose text changes with the next PrepareVoucherView.
const char* KeptVoucherNumber() { return g_voucherNumber; }
const char* KeptVoucherType() { return g_voucherType; }
int KeptVoucherPosted() { return g_voucherPosted; }

unsigned VoucherViewCommand(bool auditMode) {
  // Flag 0 gives 45058 and flag 1 gives 45059; outside audit mode both give 45057.
  if (!auditMode) return kCommandJournalEntry;
  return g_voucherPosted == 0 ? kCommandJournalBatch : kCommandJournalPosted;
}

// The buffer is cleared before the copy, so itemCode must not be the pointer ReorderItem returned.
// Null leaves it empty; a code of 25 characters keeps its first 20.
void SetReorderItem(const char* itemCode) {
  std::memset(g_reorderItem, 0, sizeof g_reorderItem);
  std::strncpy(g_reorderItem, itemCode != nullptr ? itemCode : "", 20);
}

const char* ReorderItem() { return g_reorderItem; }
