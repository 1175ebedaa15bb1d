// The withholding-tax slip and VAT entry dialogs as any form opens them:
// a slip of the form's document added or edited through "GTAX.G" (supplier
// side) or "GTAXAR.G" (customer side), a hand-made VAT entry through
// "GSVAT.G" or "GPVAT.G", and the certificate print of the current slip.
#pragma once

#include "forms/callbacks.h"

class CDataForm;

constexpr const char* kWhtSupplierScreen = "GTAX.G";
constexpr int kWhtSupplierDialog = 3706;
constexpr const char* kWhtCustomerScreen = "GTAXAR.G";
constexpr int kWhtCustomerDialog = 3707;
constexpr const char* kSalesVatScreen = "GSVAT.G";
constexpr int kSalesVatDialog = 3506;
constexpr const char* kPurchaseVatScreen = "GPVAT.G";
constexpr int kPurchaseVatDialog = 3503;

// The certificate commands: forms 1 to 3 and the maintenance of the form.
constexpr int kCmdWhtCertificate1 = 53547;
constexpr int kCmdWhtCertificate3 = 53549;
constexpr int kCmdWhtCertificateFirst = 43717;
constexpr int kCmdWhtCertificateLast = 43726;

// The table the slip dialogs run with: the slip and VAT line callbacks.
const CallbackEntry* WhtDialogCallbacks();

// A new slip of the form's payables document and supplier (APTRN, APMAS of
// form.db) or of its bank document (BKTRN), through "GTAX.G"; OK appends
// it. 1 appended, 0 cancelled, -1 not written.
int AddSupplierWhtSlip(CDataForm& form);
int AddBankWhtSlip(CDataForm& form);
// A new slip of a journal voucher (number, date CCYYMMDD) through "GTAX.G",
// or "GTAXAR.G" for a book whose slips are the customer's. Same results.
int AddVoucherWhtSlip(CDataForm& form, const char* number, const char* date, bool customerSlip);
// A new slip of the form's sales document and customer (ARTRN of form.db)
// through "GTAXAR.G". Same results.
int AddCustomerWhtSlip(CDataForm& form);
// A new slip of the withholding-tax module: type from the browsed key,
// dated the working date, in the dialog of the type's side. 0 always (the
// slip is appended here when confirmed).
int istax_BeforeAdd(CDataForm& form);
// The current slip: deleting (mode 3) marks it '*' and answers 1;
// otherwise its dialog, and OK writes it. 0.
int istax_BeforeEdit(CDataForm& form);

// A hand-made VAT entry of a side ('S' or 'P') through its dialog; OK
// appends it. 0 always. The register's edit: refused (4234) for a posted
// voucher under audit mode; deleting detaches the entry ('*' first in its
// document number, answer 1); editing runs the dialog and rewrites it.
int isvat_BeforeAdd(CDataForm& form, char side);
int isvat_BeforeEdit(CDataForm& form, char side);

// Prints the certificate of the form's current slip (the focused grid
// row's when the form has a grid) with the print directive of command.
// 1 when a print ran, 0 when refused or cancelled.
int PrintWhtCertificate(CDataForm& form, int command);

// "istax_BeforeAdd", "istax_BeforeEdit", for the tables of the forms that
// list slips.
extern const CallbackEntry kWhtSlipEventCallbacks[];
