* Payment line of a method with a code, kept only with its document
[General]
ConfirmToSave=N
[Field]
BKTRN->CHQNUM,,,0,,,,,,Reference No.
BKTRN->CHQDAT,,,1,,,,,,Date
BKTRN->BNKACC,,,0,,,,,,Bank Account
BKMAS->BNKNAM,,,0,30,,,,,Account Name
BKTRN->AMOUNT,,,0,,,,,,Amount
BKTRN->REMARK,,,1,,,,,,Remark
