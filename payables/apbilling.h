// Header cells of a purchase document that read other records: the P/O a
// purchase refers to with its defaults, the supplier billed (another
// supplier record) with its branch and tax ID, and the VAT prorating line.
// They work on the form's APTRN buffer without a window.
#pragma once

#include "forms/callbacks.h"

struct CQVData;

constexpr int kMsgChangeOrderWithLines = 4625;
constexpr int kMsgReplaceBilledByOrder = 4692;
constexpr int kMsgReplaceBilledByReceiving = 4693;
constexpr int kMsgTakeSupplierBranch = 4694;
constexpr int kMsgProratingLine = 4654;

// v_ponum: rememberedOrder is the P/O number of the document when its edit
// began. A number with only its prefix or a placeholder is accepted; on a
// document with lines a change is asked first (4625); the P/O's defaults
// are copied and its supplier billed taken (4692 when the document names
// another). 1 accepted, 0 refused.
int TakePurchaseOrderNumber(CallbackCall& call, const char* rememberedOrder);
// The billed supplier and branch of a referenced document (the P/O or the
// receiving document): taken when the document names none, else after
// question (4692 or 4693) when they differ.
void TakeBilledSupplier(CQVData* db, const char* billbe, double branch, int question);
// w_prorat: the prorating line (4654) into the parameter record's text
// field while the document's VAT is prorated, else blank. Always 1.
int ShowProratingLine(CallbackCall& call);
// w_billbe: the billed supplier's name and address into the parameter
// record's fields 68, 69, 70 and 67. Always 1.
int ShowBilledSupplier(CallbackCall& call);
// v_billbe: blank keeps the branch in line with the document's supplier
// (4694); a code must be a supplier with a valid tax ID (4314, 4316) from
// 2014 on; its branch is taken. 1 accepted, 0 refused.
int CheckBilledSupplier(CallbackCall& call);

// Whether the purchase VAT prorating prompt is due for the document: it has
// VAT and its series' prorating setting (else the company's) is 'Y' or 'A'.
// A document not prorated yet ('-') is marked 'Y' with the company's two
// percentages. setting, when given, receives the setting in force.
bool StartPurchaseProrating(CQVData* db, char* setting = nullptr);
