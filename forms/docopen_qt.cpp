/*
 * Opens a record window's data and, for a numbered document, its series: OpenDocumentSeries runs
 * OpenFormData first and stops if that fails, because the numbering settings are read through the
 * form database opened there.
 */
#include "forms/docopen_qt.h"

#include <cstdio>

#include "data/qvdata.h"
#include "data/runno.h"
#include "forms/dataform_qt.h"
#include "shell/modules.h"

bool OpenFormData(CDataForm& form, const char* module, std::initializer_list<FormTableOpener> tables) {
  form.formDb.moduleCode = module;
  if (!form.FirstUpdate()) return false;
  form.db = &form.formDb;
  for (FormTableOpener use : tables)
    if (use(form.formDb) == nullptr || error4code(&form.formDb.cb4) < 0) {
      emit form.closeRequested();
      return false;
    }
  return true;
}

bool OpenDocumentSeries(CDataForm& form, const char* module, const std::string& defaultType,
                        std::initializer_list<FormTableOpener> tables, RunningNumberSettings& settings,
                        std::string* docType) {
  if (!OpenFormData(form, module, tables)) return false;
  const char* menuType = GetMenuDocType();
  // Only the first two characters of the menu's type count, so "IVX" would give the series "IV";
  // null or empty falls back to defaultType.
  const std::string series = menuType != nullptr && menuType[0] != '\0' ? std::string(menuType, 2) : defaultType;
  std::snprintf(settings.prefix, sizeof settings.prefix, "%s", series.c_str());
  std::snprintf(settings.docType, sizeof settings.docType, "%s", series.c_str());
  LoadRunningNumberSettings(series.c_str(), &form.formDb, &settings);
  if (docType != nullptr) *docType = series;
  return true;
}
