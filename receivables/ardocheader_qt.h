// The header callbacks of the sales document form that name other
// documents: the receipt's customer and dates, the sales order of a sale,
// the invoice a note refers to, the deposit a sale applies, their select
// lists and the work amounts of the alternative layouts.
#pragma once

#include "forms/callbacks.h"

constexpr int kMsgDepositCleared = 4126;        // warning
constexpr int kMsgOrderOfOtherCustomer = 4618;  // the number is kept
constexpr int kMsgQuotationDate = 4632;         // authorisation, level 5
constexpr int kMsgOrderSecondDate = 4626;       // authorisation, level 5
constexpr int kMsgChangeOrderWithLines = 4624;  // question
constexpr int kMsgOverwriteBillTo = 4690;       // question: sale against its order
constexpr int kMsgOverwriteNoteBillTo = 4691;   // question: note against its invoice
constexpr int kMsgNoteHasAmount = 4022;
constexpr int kMsgInvoiceCancelled = 4042;
constexpr int kMsgInvoiceOtherCustomer = 4016;
constexpr int kMsgNoteNotAfterInvoice = 4629;   // information: invoice date
constexpr int kMsgInvoiceVatWithoutRate = 4067; // information
constexpr int kMsgInvoiceNotFound = 4610;       // continue or re-enter
constexpr int kMsgApplyOpenDeposit = 4651;      // question
constexpr int kMsgNotADeposit = 4235;          // the number is no deposit
constexpr int kMsgCustomerChanged = 574;        // activity log: number, old and new code

// The sub-screen of the old invoice's value of a note, and its layout.
constexpr const char* kInvoiceValueScreen = "ARIVCAMT";
constexpr int kInvoiceValueDialog = 2525;

int CheckReceiptCustomer(CallbackCall& call);  // "vRE_cuscod"
int CheckReceiptDate(CallbackCall& call);      // "vRE_date"
int CheckReceiveDateField(CallbackCall& call); // "vRE_datprd"
int CheckSalesOrder(CallbackCall& call);       // "v_sonum"
int SalesOrderList(CallbackCall& call);        // "oesosl"
int CheckNoteInvoice(CallbackCall& call);      // "v_ivcnum"
int CustomerInvoiceList(CallbackCall& call);   // "arivcsl"
int DepositList(CallbackCall& call);           // "aradvsl": deposits not fully used
int CheckDepositNumber(CallbackCall& call);    // "vIV_advnum"
int ShowWorkAmounts(CallbackCall& call);       // "arcal_befvat"
