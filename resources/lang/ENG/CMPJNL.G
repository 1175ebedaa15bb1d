* The integrity test and the re-post: the range and the document kinds
[General]
HelpFile=cmpjnl.htm
ConfirmToSave=N
[Field]
ISFLD->DATE1,,,1,,,v_date,,,Date from
ISFLD->DATE2,,,1,,,v_date,,,Date to
ISFLD->IGNOREUSER,CheckBox,Y,1,,,,,,Skip voucher that user edit account no.
ISFLD->CHKVAT,CheckBox,Y,1,,,,,,Check VAT transaction
ISFLD->APAE,CheckBox,Y,1,,,,,,Deposit Paid
ISFLD->APHP,CheckBox,Y,1,,,,,,Cash Purchase
ISFLD->APRR,CheckBox,Y,1,,,,,,Credit Purch
ISFLD->APDR,CheckBox,Y,1,,,,,,Credit Note
ISFLD->APGR,CheckBox,Y,1,,,,,,Purch Return
ISFLD->APPS,CheckBox,Y,1,,,,,,A/P Payment
ISFLD->APOE,CheckBox,Y,1,,,,,,Other Expense
ISFLD->ARAI,CheckBox,Y,1,,,,,,Deposit Rcvd
ISFLD->ARHS,CheckBox,Y,1,,,,,,Cash Sales
ISFLD->ARIV,CheckBox,Y,1,,,,,,Credit Sales
ISFLD->ARDN,CheckBox,Y,1,,,,,,Debit Note
ISFLD->ARSR,CheckBox,Y,1,,,,,,Sales Return
ISFLD->ARRE,CheckBox,Y,1,,,,,,A/R Received
ISFLD->AROI,CheckBox,Y,1,,,,,,Other Income
ISFLD->BKQR,CheckBox,Y,1,,,,,,Clear Chq.Rcvd
ISFLD->BKQP,CheckBox,Y,1,,,,,,Clear Chq.Paid
ISFLD->BKBD,CheckBox,Y,1,,,,,,Cash Deposit
ISFLD->BKBW,CheckBox,Y,1,,,,,,Cash Withdrawal
ISFLD->BKBT,CheckBox,Y,1,,,,,,A/C transfer
ISFLD->BKBU,CheckBox,Y,1,,,,,,Bank Income
ISFLD->BKBV,CheckBox,Y,1,,,,,,Bank Charge
ISFLD->BKWQ,CheckBox,Y,1,,,,,,Cheque Withdrawal
ISFLD->STOU,CheckBox,Y,1,,,,,,Internal Issue
ISFLD->STJU,CheckBox,Y,1,,,,,,Adjust Qty.
ISFLD->STCA,CheckBox,Y,1,,,,,,Adjust Cost
ISFLD->TXT1,Static,,0,,,,,,Progress
