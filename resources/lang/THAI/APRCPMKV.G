* ยอดจ่ายชำระของเอกสารที่ภาษีถึงกำหนดเมื่อจ่ายชำระ
[General]
ConfirmToSave=N
[Field]
APTRN->DOCNUM,,,0,,,,,,เลขที่เอกสาร
APTRN->REFNUM,,,0,,,,,,ใบกำกับเลขที่
APTRN->NETAMT,,,0,,,,,,ยอดสุทธิ
APTRN->REMAMT,,,0,,,,,,ยอดคงเหลือ
APTRN->PAYAMT,,,1,,,vaprcpmk_calvat,,,ยอดจ่ายชำระ
APTRN->VATAMT,,,0,,,,,,ภาษีตามการจ่ายชำระ
