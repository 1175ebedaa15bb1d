// The opening the record windows go through: the company's data, the
// window's tables and, for a numbered document, its series.
#pragma once

#include <initializer_list>
#include <string>

struct CQVData;
struct DATA4;
struct RunningNumberSettings;
class CDataForm;

using FormTableOpener = DATA4* (*)(CQVData&);

// The form's module record named module, its company data (FirstUpdate),
// db pointed at its own database and each table opened there in turn. The
// first table that does not open (or leaves an error) closes the window.
// False when the window cannot open (it has been asked to close).
bool OpenFormData(CDataForm& form, const char* module, std::initializer_list<FormTableOpener> tables);

// OpenFormData, for a window of a numbered series: the series is the menu's
// document type, else defaultType, and becomes both the prefix and the
// document type of settings, whose numbering settings are then read. The
// series' two letters into docType when given.
bool OpenDocumentSeries(CDataForm& form, const char* module, const std::string& defaultType,
                        std::initializer_list<FormTableOpener> tables, RunningNumberSettings& settings,
                        std::string* docType = nullptr);
