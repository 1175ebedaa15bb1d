* รายละเอียดการรับชำระ
[General]
ConfirmToSave=N
[Field]
BKTRN->CHQNUM,,,0,,,,,,เลขที่การชำระ
BKTRN->CHQDAT,,,1,,,,,,วันที่
BKTRN->AMOUNT,,,0,,,,,,จำนวนเงิน
BKTRN->REMARK,,,1,,,,,,หมายเหตุ
