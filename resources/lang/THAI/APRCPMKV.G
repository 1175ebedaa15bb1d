* ยอดจ่ายชำระของเอกสารที่ภาษีถึงกำหนดเมื่อจ่ายชำระ
[General]
ConfirmToSave=N
[Field]
APTRN->DOCNUM,,,0,,,,,,เลขที่เอกสาร
APTRN->REFNUM,,,1,,,,,,ใบกำกับเลขที่
APTRN->NETAMT,,,0,,,,,,ยอดสุทธิ
APTRN->REMAMT,,,0,,,,,,ยอดคงเหลือ
APTRN->PAYAMT,,,1,,,vaprcpmk_calvat,,,ยอดจ่ายชำระ
APTRN->VATAMT,,,1,,,,,,ภาษีตามการจ่ายชำระ
APTRN->VATDAT,,,1,,,vaprcpmk_vatdat,,,วันที่ใบกำกับภาษี
APTRN->VATPRD,,,1,,,,,,งวดภาษี
APTRN->VATLATE,,,1,,,,,!,ยื่นเพิ่มเติม (Y)
