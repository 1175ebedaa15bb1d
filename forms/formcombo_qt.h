// The combo box a form gives its combo-box fields. The flat combo box is one
// of the grid's controls, above the forms: it registers its maker at
// start-up, and a form made before that (or without the grid) gets a plain
// combo box.
#pragma once

#include <QComboBox>

class FieldOwnerForm;

using FormComboMaker = QComboBox* (*)(QWidget* parent, FieldOwnerForm* form, int controlId);

void SetFormComboMaker(FormComboMaker maker);
QComboBox* CreateFormComboBox(QWidget* parent, FieldOwnerForm* form, int controlId);
