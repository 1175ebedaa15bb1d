* รายการจ่ายด้วยวิธีที่มีรหัส เก็บไว้กับเอกสารเท่านั้น
[General]
ConfirmToSave=N
[Field]
BKTRN->CHQNUM,,,0,,,,,,เลขที่อ้างอิง
BKTRN->CHQDAT,,,1,,,,,,วันที่
BKTRN->BNKACC,,,0,,,,,,บัญชีธนาคาร
BKMAS->BNKNAM,,,0,30,,,,,ชื่อบัญชี
BKTRN->AMOUNT,,,0,,,,,,จำนวนเงิน
BKTRN->REMARK,,,1,,,,,,หมายเหตุ
