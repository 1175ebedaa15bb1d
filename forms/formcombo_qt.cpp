// The combo box maker of form fields.
#include "forms/formcombo_qt.h"

namespace {

FormComboMaker g_maker = nullptr;

}  // namespace

void SetFormComboMaker(FormComboMaker maker) { g_maker = maker; }

QComboBox* CreateFormComboBox(QWidget* parent, FieldOwnerForm* form, int controlId) {
  if (g_maker != nullptr) return g_maker(parent, form, controlId);
  return new QComboBox(parent);
}
