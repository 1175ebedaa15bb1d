/*
 * Runs the pick lists behind a purchase document's reference fields through one helper that shows
 * the keys beginning with a given prefix. Each callback finds its table, keeps its place in a
 * TablePlace, and passes a tag and a prefix that is fixed or built from the document's supplier
 * code. Missing context returns 0 before a list opens.
 */
#include "payables/aplists.h"

#include <cstring>
#include <string>

#include "data/filter.h"
#include "data/qvdata.h"
#include "data/tableplace.h"
#include "forms/screendef.h"
#include "payables/apfilters.h"
#include "forms/sharedlists.h"
#include "qvtable_aptrn.h"
#include "qvtable_popr.h"
#include "stock/stockio.h"

namespace {

// The list name over table on tag, its first key's prefix set for the run.
int RunList(CallbackCall& call, const char* name, DATA4* table, const char* tag, const std::string& prefix) {
  if (call.form == nullptr || call.desc == nullptr || call.text == nullptr || table == nullptr) return 0;
  d4tagSelect(table, d4tag(table, tag));
  LookupSlot* slot = FieldLookup(*call.form, *call.desc, name, table);
  if (slot == nullptr) return 0;
  EvaluateKeyPrefixes(*slot);
  // The override comes after EvaluateKeyPrefixes so that the caller's prefix is the one the list
  // runs with. It is borrowed for one run and put back afterwards.
  std::string& key = slot->keys->keys[0].prefix;
  const std::string kept = key;
  key = prefix;
  const int result = RunSelectList(*slot->desc, call.desc, call.text, 12);
  key = kept;
  return result;
}

std::string Supplier(CallbackCall& call) { return FieldBytes(GetFldAPTRN(*call.form->db)->supcod); }

}  // namespace

int apadvsl(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr) return 0;
  CQVData& db = *call.form->db;
  DATA4* docs = db.APTRNX_data != nullptr ? db.APTRNX_data : UseAPTRN(db);
  if (docs == nullptr) return 0;
  // The supplier code keeps its field padding here, because the final "N" has to sit at a fixed
  // position in the key.
  const std::string prefix = "0" + Supplier(call) + "N";
  TablePlace kept(docs, TablePlace::kBuffer);
  // Nothing to show without an open deposit.
  d4tagSelect(docs, d4tag(docs, "APTRN3"));
  if (d4seek(docs, prefix.c_str()) != 0) return 0;
  return RunList(call, "APADVSL", docs, "APTRN3", prefix);
}

int aprcvsl(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr) return 0;
  CQVData& db = *call.form->db;
  DATA4* docs = db.APTRNX_data != nullptr ? db.APTRNX_data : UseAPTRN(db);
  if (docs == nullptr) return 0;
  TablePlace kept(docs, TablePlace::kBuffer);
  SetDbfFilter(docs, &CreditPurchaseFilter, docs);
  const int result = RunList(call, "APRCVSL", docs, "APTRN2", "3");
  // A filter left on would hide records from later readers of the table.
  ClearDbfFilter(docs);
  return result;
}

int poprsl(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr) return 0;
  CQVData& db = *call.form->db;
  DATA4* orders = UsePOPR(db);
  if (orders == nullptr) return 0;
  TablePlace kept(orders, TablePlace::kBuffer);
  const int result = RunList(call, "POPRSL", orders, "POPR2", Supplier(call));
  ClearDbfFilter(orders);
  return result;
}
