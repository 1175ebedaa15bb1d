// The two sides of the partner recalculation: which tables, fields, texts,
// messages and routines the supplier side and the customer side use.
#include "base/cp874literal.h"
#include "forms/custcheck.h"
#include "maintenance/partyrecalc.h"
#include "payables/apamounts.h"
#include "payables/apbalance.h"
#include "payables/appaiddates.h"
#include "qvtable_apbal.h"
#include "qvtable_apbil.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbal.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_bktrn.h"
#include "qvtable_bktrnit.h"
#include "qvtable_istax.h"
#include "qvtable_isvat.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stcrd.h"
#include "receivables/aramounts.h"
#include "receivables/arbalance.h"
#include "receivables/arpaiddates.h"

namespace {

// The side record below holds one function pointer of type (db, int) for both sides, so this
// wrapper turns the plain int back into the supplier enum. The cast checks nothing: the caller
// must pass a value of ApDocKind, not one of the customer side's kinds.
void ApAmounts(CQVData* db, int kind) { CalcApDocAmounts(static_cast<ApDocKind>(kind), db); }
// Same slot as ApAmounts, filled for the customer side; here the int must be a value of ArDocKind.
void ArAmounts(CQVData* db, int kind) { CalcArDocAmounts(static_cast<ArDocKind>(kind), db); }
// Turns the result of SetInvoicePaidDates into 0 or -1: a return of 1 becomes 0, and anything
// else, such as 0 or 2, becomes -1. The supplier side puts its own routine into this slot without
// a wrapper.
int ArPaidDates(CQVData* db, const char* number) { return SetInvoicePaidDates(db, number) == 1 ? 0 : -1; }

// Each row pairs the opener and closer of one table, so both must name the same table. The list is
// handed on as a bare pointer without a length; the row of nulls is what ends it and must stay
// last. A table found in both lists carries the same number in each, for example APMAS 4210 and
// BKTRN 4215.
const PartyLock kApLocks[] = {
    {&UseAPMAS, &CloseAPMAS, "APMAS1", 4210},     {&UseAPBAL, &CloseAPBAL, "APBAL1", 4242},
    {&UseARMAS, &CloseARMAS, "ARMAS1", 4200},     {&UseAPTRN, &CloseAPTRN, nullptr, 4211},
    {&UseAPBIL, &CloseAPBIL, nullptr, 4212},      {&UsePOPR, &ClosePOPR, nullptr, 4214},
    {&UsePOPRIT, &ClosePOPRIT, nullptr, 4251},    {&UseBKTRN, &CloseBKTRN, "BKTRN3", 4215},
    {&UseSTCRD, &CloseSTCRD, nullptr, 4247},      {&UseAPRCPIT, &CloseAPRCPIT, nullptr, 4249},
    {&UseAPRCPCQ, &CloseAPRCPCQ, nullptr, 4250},  {nullptr, nullptr, nullptr, 0},
};

// ISVAT, ISTAX and BKTRNIT stand only in this list, in step with closesBankAndTax, which is true
// only for the customer side. Changing that flag means looking at these rows too.
const PartyLock kArLocks[] = {
    {&UseARMAS, &CloseARMAS, "ARMAS1", 4200},     {&UseARBAL, &CloseARBAL, "ARBAL1", 4205},
    {&UseAPMAS, &CloseAPMAS, "APMAS1", 4210},     {&UseARTRN, &CloseARTRN, nullptr, 4201},
    {&UseARBIL, &CloseARBIL, nullptr, 4202},      {&UseOESO, &CloseOESO, nullptr, 4204},
    {&UseOESOIT, &CloseOESOIT, nullptr, 4248},    {&UseBKTRN, &CloseBKTRN, "BKTRN3", 4215},
    {&UseISVAT, &CloseISVAT, nullptr, 4213},      {&UseISTAX, &CloseISTAX, nullptr, 4255},
    {&UseBKTRNIT, &CloseBKTRNIT, nullptr, 4237},  {&UseSTCRD, &CloseSTCRD, nullptr, 4247},
    {&UseARRCPIT, &CloseARRCPIT, nullptr, 4245},  {&UseARRCPCQ, &CloseARRCPCQ, nullptr, 4246},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace

// The values are matched to the members by position alone, and long runs share one type, so two
// swapped names or numbers would still compile. Keep this record and kArSide in step, place by
// place. The three nulls after "RCVAMT" sit where the customer side has "PAYDAT", "SLMCOD" and
// "SLMCOD", so shared code has to allow for a null name there. The document groups also pair by
// place, not by name: the third is a credit note here and a debit note there.
const PartySide kApSide = {
    &UseAPTRN, &UseAPMAS, &UseAPBAL, &UseAPRCPIT, &UseAPRCPCQ,
    "APTRN1", "APTRN6", "APTRN8", "APMAS1", "APBAL1", "APRCPIT1", "APRCPIT2", "APRCPCQ1",
    kApLocks,
    "SUPCOD", "SUPTYP", "CHQPAY", "CHQPAY", "RCVAMT", nullptr, nullptr, nullptr, "QP",
    /*creditLessTax=*/true, /*roundBroughtForward=*/false, /*followedChequesOnly=*/false,
    kApGroupCashPurchase, kApGroupCreditPurchase, kApGroupCreditNote, kApGroupReturn, kApGroupPayment,
    317, 4095, 342, 4059, 348, 336, 337, 338,
    {"Cheque Paid", QV_CP874("เช็คจ่าย")},
    {"A/P Balance Forward", QV_CP874("ยอดยกมาเจ้าหนี้")},
    {"A/P Payments", QV_CP874("การจ่ายชำระหนี้")},
    {"Other A/P Documents", QV_CP874("เอกสารเจ้าหนี้อื่น")},
    &UpdateApBalance, &ApAmounts, &CalcPaymentNet, &SetPurchasePaidDates, &GetApDocVatRate,
    &UseAPBIL, "APTRN4", &UsePOPR, &UsePOPRIT,
    {"A/P Billing Slip", QV_CP874("ใบรับวางบิล")},
    {"Purchase Order", QV_CP874("ใบสั่งซื้อ")},
    {"Deleting Temporary Supplier", QV_CP874("ลบผู้จำหน่ายชั่วคราว")},
    {"Clear Unused A/P Balance", QV_CP874("ลบยอดเจ้าหนี้ที่ไม่ใช้")},
    /*closesBankAndTax=*/false, /*chequesOfPettyCash=*/true,
};

// The customer's cheque total counts only the cheques followed against
// documents, as the bank module keeps it.
const PartySide kArSide = {
    &UseARTRN, &UseARMAS, &UseARBAL, &UseARRCPIT, &UseARRCPCQ,
    "ARTRN1", "ARTRN6", "ARTRN8", "ARMAS1", "ARBAL1", "ARRCPIT1", "ARRCPIT2", "ARRCPCQ1",
    kArLocks,
    "CUSCOD", "CUSTYP", "CHQRCV", "CHQRCV", "IVCAMT", "PAYDAT", "SLMCOD", "SLMCOD", "QR",
    /*creditLessTax=*/false, /*roundBroughtForward=*/true, /*followedChequesOnly=*/true,
    kArGroupCashSale, kArGroupCreditSale, kArGroupDebitNote, kArGroupCreditNote, kArGroupReceipt,
    317, 4093, 343, 4058, 349, 333, 334, 335,
    {"Cheque Receive", QV_CP874("เช็ครับ")},
    {"A/R Balance Forward", QV_CP874("ยอดยกมาลูกหนี้")},
    {"A/R Receipt", QV_CP874("การรับชำระหนี้")},
    {"Other A/R Ducument", QV_CP874("เอกสารลูกหนี้อื่น")},
    &UpdateArBalance, &ArAmounts, &CalcReceiptNet, &ArPaidDates, &GetArDocVatRate,
    &UseARBIL, "ARTRN4", &UseOESO, &UseOESOIT,
    {"A/R Bill Collection List", QV_CP874("ใบวางบิลลูกหนี้")},
    {"Sales Order", QV_CP874("ใบสั่งขาย")},
    {"Deleting Temporary Customer", QV_CP874("ลบลูกค้าชั่วคราว")},
    {"Clear Unused A/R Balance", QV_CP874("ลบยอดลูกหนี้ที่ไม่ใช้")},
    /*closesBankAndTax=*/true, /*chequesOfPettyCash=*/false,
};
