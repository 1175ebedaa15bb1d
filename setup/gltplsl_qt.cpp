// The journal-template select list.
#include "setup/gltplsl_qt.h"

#include "data/qvdata.h"
#include "forms/screendef.h"
#include "grid/selectlist_qt.h"
#include "qvtable_gltpl.h"
#include "setup/isprd_qt.h"
#include "setup/isrun_qt.h"

namespace {
// Lets the user pick a journal template for a field, and publishes this and other set-up callbacks
// by name. The lookup is kept with the field description, so later calls reuse it.
constexpr int kTemplateCodeWidth = 8;
}

int gltplsl(CallbackCall& call) {
  if (call.form == nullptr || call.desc == nullptr || call.form->db == nullptr) return 0;
  DATA4* templates = UseGLTPL(*call.form->db);
  if (templates == nullptr) {
    // Clears the error the failed open left behind, as CodeBase calls give up while an error code
    // is set.
    error4set(&call.form->db->cb4, 0);
    return 0;
  }
  FieldDesc& desc = *call.desc;
  // Loaded into the field on its first use.
  LookupDesc* lookup = desc.lookup && desc.lookup->entries[0].desc ? desc.lookup->entries[0].desc.get()
                                                                   : call.form->LoadLookup("GLTPLSL", desc, 1);
  if (lookup == nullptr || lookup->table == nullptr || *lookup->table == nullptr || lookup->keys == nullptr) return 0;
  CSelectListDlg list(nullptr);
  list.Setup(lookup, call.desc, call.text, kTemplateCodeWidth);
  // A cancelled list gives 0, which the calling check takes as a refusal.
  return list.exec() == 1 ? 1 : 0;
}

const CallbackEntry kSetupCallbacks[] = {
    {"gltplsl", &gltplsl},
    {"glbook_Update", &glbook_Update},
    {"v_fiscal", &v_fiscal},
    {"v_pdate", &v_pdate},
    {nullptr, nullptr},
};
