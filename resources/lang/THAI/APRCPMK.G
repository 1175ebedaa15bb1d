* ยอดจ่ายชำระของเอกสาร
[General]
ConfirmToSave=N
[Field]
APTRN->DOCNUM,,,0,,,,,,เลขที่เอกสาร
APTRN->REFNUM,,,0,,,,,,ใบกำกับเลขที่
APTRN->NETAMT,,,0,,,,,,ยอดสุทธิ
APTRN->REMAMT,,,0,,,,,,ยอดคงเหลือ
APTRN->PAYAMT,,,1,,,vaprcpmk_maxamt,,,ยอดจ่ายชำระ
