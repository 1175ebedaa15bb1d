// The global callback tables: the screen table behind every module's own
// table, and the report table behind every report's own table. Each holds a
// fixed list of names in a fixed order. The functions come in families: a
// null-terminated array exported by the layer that owns them. Start-up
// composes the families over a list of stand-ins for every name, so a name
// whose function is not built yet still resolves, and says so when called
// instead of doing nothing.
#pragma once

#include <array>
#include <cctype>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/callbacks.h"

// The names of the global screen table in table order: the shared field
// callbacks, then the shared select lists and the VAT-flag check that the
// module screens expect beside them.
inline constexpr const char* kGlobalScreenNames[] = {
    "set_glpict",   "set_stpict",   "set_xstpict",   "v_keydup",     "fi_while",     "fi_valid",
    "f_seqnum",     "v_seqnum",     "fi_noAdd",      "fi_noEdit",    "fi_noAddEdit", "br_noAdd",
    "br_noEdit",    "br_noAddEdit", "f_noItem",      "w_ischild",    "w_tab",        "v_tab",
    "vb_tab",       "vx_tab",       "v_qutab",       "vb_qutab",     "v_dep",        "decimal_qty",
    "decimal_fac",  "decimal_pri",  "decimal_0",     "decimal_2",    "notblank",     "notzero",
    "v_pickup",     "vb_pickup",    "bkmassl",       "glaccsl",      "glaccxsl",     "istabsl",
    "istab_Add",    "istab_Edit",   "istab_Add2",    "istab_Edit2",  "istabxsl",     "istabysl",
    "vistab_typcod", "isdepxsl",    "qutabsl",       "isdepsl",      "stmassl",      "v_datprd",
    "v_msg",        "v_msg_nb",     "ismsgsl",       "v_lnk",        "islnksl",      "v_note",
    "isnotesl",     "v_disc",       "stlocsl",       "stlocslx",     "solocsl",      "polocsl",
    "v_loccod",     "wlu_acc",      "wlu_pmode",     "isnote_Add",   "glacc_Add",    "v_accnum",
    "v_parent",     "l_accsel",     "v_group",       "v_acctyp",     "v_level",      "f_196",
    "fx_196",       "v_taxid",      "v_orgnum",      "f_billto",     "f_billbe",
    // The shared lists and check that follow the 77.
    "isaccsl",      "isaccsl_st",   "oeslmsl",       "oeslmxsl",     "arshipsl",     "bktrnsl",
    "bktrnslP",     "v_flgvat",
};
inline constexpr size_t kGlobalScreenNameCount = std::size(kGlobalScreenNames);

// The names of the global report table in table order.
inline constexpr const char* kGlobalReportNames[] = {
    "n_round", "r_skip", "p_istab", "p_istab2", "p_isrun", "p_isdep", "t_baht", "tx_baht", "e_baht", "ex_baht",
    "d_baht", "dx_baht", "p_addr", "p_addr1", "p_addr2", "p_telnum", "p_taxid", "p_taxid_x", "p_expandBlank",
    "p_orgtxt", "p_orgnum", "p_orgstr", "p_orgnum_00009", "p_userid", "p_module", "d_prndat", "s_prntim",
    "n_prncnt", "p_accnam", "p_accnam2", "p_stkdes", "p_qudes", "p_hrem", "get_ivcdat",
    "arrcpit_get_ivcdat", "arrcpit_get_duedat", "arrcpit_get_sonum", "arrcpit_get_youref",
    "arrcpit_get_iv_data", "arrcpit_get_re_data", "n_arrcpit_get_iv_data", "n_arrcpit_get_re_data",
    "arrcpit_chk_cmplapp", "get_rcvdat", "aprcpit_get_rcvdat", "aprcpit_get_refnum", "aprcpit_get_youref",
    "aprcpit_get_rr_data", "aprcpit_get_ps_data", "n_aprcpit_get_rr_data", "n_aprcpit_get_ps_data",
    "aprcpit_chk_cmplapp", "p_month", "format_date", "n_stprice", "n_soprice",
    // The values of a report's range form.
    "Date1n", "Date2n", "Date1", "Date2", "dPosDat1", "dPosDat2", "AsDate", "date_as", "AgeDate", "date_age",
    "Period1", "Period2", "AsPeriod", "Stk1", "Stk2", "Sup1", "Sup2", "Cus1", "Cus2", "Slm1", "Slm2", "Fas1",
    "Fas2", "Loc1", "Loc2", "Acc1", "Acc2", "Doc1", "Doc2", "Chq1", "Chq2", "Bank1", "Bank2", "StkGrp1",
    "StkGrp2", "AccCod1", "AccCod2", "FasGrp1", "FasGrp2", "Dep1", "Dep2", "Area1", "Area2", "QTStat1",
    "QTStat2", "SOCancel1", "SOCancel2", "CusTyp1", "CusTyp2", "SlmTyp1", "SlmTyp2", "ChqStat1", "ChqStat2",
    "dQTDate1", "dQTDate2", "POCancel1", "POCancel2", "SupTyp1", "SupTyp2", "Book1s", "Book2s", "Book1",
    "Book2",
    "n_isuse_cqu", "cvt_blank",
};
inline constexpr size_t kGlobalReportNameCount = std::size(kGlobalReportNames);

// The library message of a stand-in: "%s is not available yet."
constexpr int kMsgNotAvailableYet = 5025;
// What every stand-in does before it answers: the box with its name.
void ReportUnavailableCallback(const char* name);

inline bool CallbackNamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A table from families over stand-ins: the stand-ins' names in their order,
// each with the function of the first family entry of that name (compared
// without case), or its stand-in when no family has it; then the family
// entries whose names are not among the stand-ins, in family order (the
// first of a name wins). Ends with a null entry. Entry is any {name,
// function} pair type ended by a null name.
template <class Entry>
std::vector<Entry> ComposeCallbackTable(const Entry* stubs, std::initializer_list<const Entry*> families) {
  std::vector<Entry> table;
  auto known = [&table](const char* name) {
    for (const Entry& e : table)
      if (CallbackNamesEqual(e.name, name)) return true;
    return false;
  };
  for (const Entry* s = stubs; s != nullptr && s->name != nullptr; ++s) {
    Entry chosen = *s;
    bool found = false;
    for (const Entry* family : families) {
      for (const Entry* e = family; e != nullptr && e->name != nullptr && !found; ++e)
        if (CallbackNamesEqual(e->name, s->name) && e->function != nullptr) {
          chosen.function = e->function;
          found = true;
        }
      if (found) break;
    }
    table.push_back(chosen);
  }
  for (const Entry* family : families)
    for (const Entry* e = family; e != nullptr && e->name != nullptr; ++e)
      if (e->function != nullptr && !known(e->name)) table.push_back(*e);
  table.push_back(Entry{nullptr, nullptr});
  return table;
}

// Screen stand-ins named after a constant array of names, one per name in
// its order, ended by the null entry: each shows kMsgNotAvailableYet with
// its own name and answers 0.
template <const auto& Names, size_t I>
int UnavailableNamedCallback(CallbackCall&) {
  ReportUnavailableCallback(Names[I]);
  return 0;
}

template <const auto& Names, size_t... I>
constexpr std::array<CallbackEntry, sizeof...(I) + 1> MakeUnavailableCallbacks(std::index_sequence<I...>) {
  return {{{Names[I], &UnavailableNamedCallback<Names, I>}..., {nullptr, nullptr}}};
}

template <const auto& Names>
constexpr auto MakeUnavailableCallbacks() {
  return MakeUnavailableCallbacks<Names>(std::make_index_sequence<std::size(Names)>{});
}

// The stand-ins of the global screen table, one per name above: each shows
// kMsgNotAvailableYet with its name and answers 0 (refused, not enterable,
// nothing chosen).
const CallbackEntry* UnavailableScreenCallbacks();
bool IsUnavailableScreenCallback(ScreenCallback f);

// Composes the global screen table from the families (lowest layer first)
// and installs it for ResolveCallback; the table lives until the next call.
// Returns it.
const CallbackEntry* InstallScreenCallbackFamilies(std::initializer_list<const CallbackEntry*> families);
