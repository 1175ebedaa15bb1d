* Details of the payment
[General]
ConfirmToSave=N
[Field]
BKTRN->CHQNUM,,,0,,,,,,Payment No.
BKTRN->CHQDAT,,,1,,,,,,Date
BKTRN->AMOUNT,,,0,,,,,,Amount
BKTRN->REMARK,,,1,,,,,,Remark
