/*
 * Switches fields and controls by flag; enabling frees every page, disabling locks one.
 */
#include "forms/enableinput.h"

#include "forms/dataform_qt.h"

void EnableFormInput(CDataForm& form, int flag) {
  form.SetFieldsEditable(flag);
  form.EnableFieldControls(flag);
  if (flag != 0) {
    form.EnableAllTabPages();
  } else {
    form.DisableTabPage(0);
  }
}
