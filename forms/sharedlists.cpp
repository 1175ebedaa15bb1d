// Link-file, standard-message and shared master lists (see sharedlists.h).
#include "forms/sharedlists.h"

#include <algorithm>
#include <cstring>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/linklabel.h"
#include "forms/recordchecks.h"
#include "forms/remarks.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_bktrn.h"
#include "qvtable_istab.h"
namespace {

// Opens pick lists for screen fields and puts the chosen value into the field's text. Screens
// reach the routines by name through the two tables at the end, handing over form, field
// description and text in a CallbackCall; a list gives 0 when one of these is null. Table lists
// get their slot from the field's lookup, set its key prefixes and then run the selection. Lookups
// and tables outlive the call, so a tag, filter or prefix switched for one list is put back or
// cleared afterwards. The link and message checks open their list on a function key.
constexpr int kMsgPathTooLong = 104;
constexpr int kMsgReplaceLink = 4659;

// The holder is built on first use, so the setter can run at start-up whatever the order of static
// construction.
LinkFileChooser& Chooser() {
  static LinkFileChooser chooser;
  return chooser;
}
ReplaceLinkQuestion& ReplaceQuestion() {
  static ReplaceLinkQuestion ask;
  return ask;
}

bool AskReplace() {
  if (ReplaceQuestion()) return ReplaceQuestion()();
  return AskYesNoMessage(kMsgReplaceLink);
}

// A field's text that is a link, or the name of a file that exists, is
// replaced only after the user agreed.
bool HoldsLink(const std::string& text) {
  // Trailing blanks of a padded field text would make the file test miss an existing file.
  const std::string trimmed = TrimmedRight(text);
  if (trimmed.empty()) return false;
  return IsUrlText(trimmed.c_str()) || FileExists(trimmed.c_str());
}

int LinkFileList(CallbackCall& call) {
  FormScreen* form = call.form;
  FieldDesc* desc = call.desc;
  if (form == nullptr || desc == nullptr || call.text == nullptr) return 0;
  std::string& text = *call.text;
  // Kept for the question below too: a blank field has nothing to lose, so it is overwritten
  // without asking.
  const bool blank = IsBlankText(text.c_str(), static_cast<int>(text.size())) != 0;
  const std::string initial = blank ? std::string("./dat/*.*") : text;
  std::string chosen;
  if (!Chooser() || !Chooser()(initial, &chosen)) {
    // The key that opened the list is used up here, or a later check would still see F7.
    form->SetLastKey(0);
    return 0;
  }
  // Compared without trailing blanks and control characters, so "a.pdf   " and a chosen "a.pdf"
  // count as the same file and raise no question.
  std::string current = text;
  while (!current.empty() && static_cast<unsigned char>(current.back()) <= 32) current.pop_back();
  // The tests run left to right and stop early, so the user is asked only when a different path
  // would replace a link or an existing file.
  if (!blank && current != chosen && HoldsLink(text) && !AskReplace()) return 0;
  while (!chosen.empty() && static_cast<unsigned char>(chosen.back()) <= 32) chosen.pop_back();
  // Counted in bytes after trimming: with width 40 a path of 40 fits and one of 41 is refused. The
  // field still holds its old text at this point.
  if (static_cast<int>(chosen.size()) > desc->width) {
    ShowErrorBox(kMsgPathTooLong, desc->width);
    return 0;
  }
  text = chosen;
  // The record's field is written along with the screen text, so both hold the same path.
  if (desc->field != nullptr) f4assign(desc->field, text.c_str());
  form->SetLastKey(0);
  return 1;
}

// Any key but F7 passes with 1. On F7 the list opens and the check gives 0 whatever was chosen, so
// that key press does not count as a passed check.
int LinkCheck(CallbackCall& call) {
  if (call.form == nullptr || call.form->GetLastKey() != kKeyF7) return 1;
  LinkFileList(call);
  return 0;
}

// Runs the selection over ISTAB by its third tag, limited to one message type, and copies field 5
// of the chosen record into the text. ISTAB's own tag comes back before the return.
int MessageList(CallbackCall& call) {
  FormScreen* form = call.form;
  FieldDesc* desc = call.desc;
  if (form == nullptr || desc == nullptr || call.text == nullptr || form->db == nullptr) return 0;
  // The table is opened on first need; if that fails the list gives 0 before any tag has been
  // touched.
  if (form->db->ISTAB_data == nullptr) UseISTAB(*form->db);
  DATA4* codes = form->db->ISTAB_data;
  if (codes == nullptr) return 0;
  TAG4* kept = d4tagSelected(codes);
  if (TAG4* third = d4tag(codes, "ISTAB3")) d4tagSelect(codes, third);
  else error4set(codes->codeBase, 0);
  // The key prefix is four characters, the type and two blanks: validArgs "AB" gives "AB  ".
  const std::string prefix = PadText(desc->validArgs, 2) + "  ";
  // An Add from the list adds a note of this type.
  RemarkEditor().noteType = PadText(desc->validArgs, 4);
  RemarkEditor().currentLine = 0;
  const int width = desc->width;
  // A numeric picture such as "-5" reads as a negative width: no characters.
  const size_t textWidth = static_cast<size_t>(std::max(width, 0));
  // Kept because the selection works on the same text; a cancelled list or a declined replacement
  // puts this value back.
  const std::string previous = *call.text;
  int result = 0;
  // The field may hold lookups for several tables. The one for ISTAB is brought to the front, and
  // loading happens only when entry 0 is still not over that table.
  form->SelectFieldLookup(codes, *desc);
  if (!desc->lookup || !desc->lookup->entries[0].desc || desc->lookup->entries[0].table != codes)
    form->LoadLookup("ISMSGSL", *desc, 1);
  if (desc->lookup && desc->lookup->entries[0].desc && desc->lookup->entries[0].keys &&
      desc->lookup->entries[0].keys->count > 0) {
    LookupSlot& slot = desc->lookup->entries[0];
    slot.keys->keys[0].prefix = prefix;
    result = RunSelectList(*slot.desc, desc, call.text, desc->displayLength > 0 ? desc->displayLength : width);
    // Asked after the selection, on the text from before it; a refusal turns the result into 0,
    // the same as a cancelled list.
    if (result == 1 && HoldsLink(previous) && !AskReplace()) result = 0;
    if (result == 1) {
      // Field numbers start at 1 here, so the count must be above 4 before field 5 is fetched.
      FIELD4* message = d4numFields(codes) > 4 ? d4fieldJ(codes, 5) : nullptr;
      *call.text = PadText(FieldBytes(message), textWidth);
    } else {
      *call.text = PadText(previous, textWidth);
    }
    slot.keys->keys[0].prefix.clear();
  }
  d4tagSelect(codes, kept);
  form->SetLastKey(0);
  return result;
}

int MessageCheck(CallbackCall& call) {
  if (call.form == nullptr || call.form->GetLastKey() != kKeyF6) return 1;
  MessageList(call);
  return 0;
}

// A refusal by "notblank" ends the check before F6 is looked at. If the name is not in the table,
// only the F6 check applies.
int MessageCheckNotBlank(CallbackCall& call) {
  ScreenCallback notBlank = FindCallback(kSharedValidatorCallbacks, "notblank");
  if (notBlank != nullptr && notBlank(call) == 0) return 0;
  return MessageCheck(call);
}

// ---------------------------------------------------------------------------
// Master lists


void ForgetListState(LookupDesc& lookup) {
  lookup.wholeTable = 0;
  lookup.rect = {};
  lookup.foundRow = 0;
}

// The table is named by a member pointer and read from the form's database at call time, so a
// table opened later is still found. With no database the lookup is chosen by name alone.
int PlainList(CallbackCall& call, const char* name, DATA4* CQVData::*table, int width, bool forget) {
  if (call.form == nullptr || call.desc == nullptr || call.text == nullptr) return 0;
  CQVData* db = call.form->db;
  LookupSlot* slot = FieldLookup(*call.form, *call.desc, name, db != nullptr ? db->*table : nullptr);
  if (slot == nullptr) return 0;
  EvaluateKeyPrefixes(*slot);
  const int result = RunSelectList(*slot->desc, call.desc, call.text, width);
  if (forget) ForgetListState(*slot->desc);
  return result;
}

int AccountSetList(CallbackCall& call, char type) {
  if (call.form == nullptr || call.desc == nullptr || call.text == nullptr) return 0;
  CQVData* db = call.form->db;
  LookupSlot* slot =
      FieldLookup(*call.form, *call.desc, type == 'S' ? "ISACCSL" : "ISACCSL_F", db != nullptr ? db->ISACC_data : nullptr);
  if (slot == nullptr || slot->keys->count < 1) return 0;
  EvaluateKeyPrefixes(*slot);
  std::string& prefix = slot->keys->keys[0].prefix;
  const std::string kept = prefix;
  // Set after EvaluateKeyPrefixes, which would otherwise overwrite it. The list then shows only
  // keys starting with the type character, and the lookup's own prefix returns afterwards.
  prefix = std::string(1, type);
  const int result = RunSelectList(*slot->desc, call.desc, call.text, call.desc->width);
  prefix = kept;
  return result;
}

// The type is the first character of the select-list arguments, else of validArgs, else a blank:
// arguments "S" behave like StockAccountSets.
int AccountSets(CallbackCall& call) {
  std::string args = call.desc != nullptr ? ExtractCallbackArgs(call.desc->selectListText) : std::string();
  if (args.empty() && call.desc != nullptr) args = call.desc->validArgs;
  return AccountSetList(call, args.empty() ? ' ' : args[0]);
}
int StockAccountSets(CallbackCall& call) { return AccountSetList(call, 'S'); }
int Salesmen(CallbackCall& call) { return PlainList(call, "OESLMSL", &CQVData::OESLM_data, 10, false); }
int SalesmenX(CallbackCall& call) { return PlainList(call, "OESLMXSL", &CQVData::OESLM_data, 10, false); }
int ShipTo(CallbackCall& call) { return PlainList(call, "ARSHIPSL", &CQVData::ARSHIP_data, 10, true); }

// Adapts the filter to the untyped signature; data must be the CQVData handed to SetDbfFilter
// below.
int BankFilter(void* data) { return FilterBankTransaction(static_cast<CQVData*>(data)); }

int BankTransactions(CallbackCall& call, const char* name) {
  FormScreen* form = call.form;
  if (form == nullptr || call.desc == nullptr || call.text == nullptr || form->db == nullptr) return 0;
  if (form->db->BKTRN_data == nullptr) UseBKTRN(*form->db);
  DATA4* bank = form->db->BKTRN_data;
  if (bank == nullptr) return 0;
  // Saved before the switch to BKTRN2 and restored on both ways out, also when no lookup can be
  // had.
  TAG4* keptTag = d4tagSelected(bank);
  if (TAG4* second = d4tag(bank, "BKTRN2")) d4tagSelect(bank, second);
  else error4set(bank->codeBase, 0);
  LookupSlot* slot = FieldLookup(*form, *call.desc, name, bank);
  if (slot == nullptr) {
    d4tagSelect(bank, keptTag);
    return 0;
  }
  // The list hides void and returned cheques; whatever filter BKTRN had
  // before comes back afterwards.
  X4FilterRoutine keptRoutine = bank->pFilter != nullptr ? bank->pFilter->routine : nullptr;
  // Routine and data are copied out before the new filter is set, since pFilter describes
  // whichever filter is current.
  void* keptData = bank->pFilter != nullptr ? bank->pFilter->data : nullptr;
  SetDbfFilter(bank, &BankFilter, form->db);
  EvaluateKeyPrefixes(*slot);
  const int result = RunSelectList(*slot->desc, call.desc, call.text, 12);
  if (keptRoutine != nullptr) SetDbfFilter(bank, keptRoutine, keptData);
  else ClearDbfFilter(bank);
  ForgetListState(*slot->desc);
  d4tagSelect(bank, keptTag);
  return result;
}

int BankTransactionList(CallbackCall& call) { return BankTransactions(call, "BKTRNSL"); }
int BankTransactionListP(CallbackCall& call) { return BankTransactions(call, "BKTRNSLP"); }

}  // namespace

// Entry 0 is the slot in use. With a null table whatever lookup stands there is accepted;
// otherwise it must be over that table or it is loaded by name. A slot returned has both desc and
// keys, so callers need not test them.
LookupSlot* FieldLookup(FormScreen& form, FieldDesc& desc, const char* name, DATA4* table) {
  if (table != nullptr) form.SelectFieldLookup(table, desc);
  if (!desc.lookup || !desc.lookup->entries[0].desc ||
      (table != nullptr && desc.lookup->entries[0].table != table))
    form.LoadLookup(name, desc, 1);
  if (!desc.lookup || !desc.lookup->entries[0].desc || !desc.lookup->entries[0].keys) return nullptr;
  return &desc.lookup->entries[0];
}

void SetLinkFileChooser(LinkFileChooser chooser) { Chooser() = std::move(chooser); }
void SetReplaceLinkQuestion(ReplaceLinkQuestion ask) { ReplaceQuestion() = std::move(ask); }

// The table carries no count; the null pair ends it, so new entries go before that pair.
const CallbackEntry kLinkMessageCallbacks[] = {
    {"islnksl", &LinkFileList}, {"v_lnk", &LinkCheck},           {"ismsgsl", &MessageList},
    {"v_msg", &MessageCheck},   {"v_msg_nb", &MessageCheckNotBlank}, {nullptr, nullptr},
};

const CallbackEntry kSharedListCallbacks[] = {
    {"isaccsl", &AccountSets},        {"isaccsl_st", &StockAccountSets},
    {"oeslmsl", &Salesmen},           {"oeslmxsl", &SalesmenX},
    {"arshipsl", &ShipTo},            {"bktrnsl", &BankTransactionList},
    {"bktrnslP", &BankTransactionListP}, {nullptr, nullptr},
};
