* ยอดรับชำระของเอกสารที่ภาษีถึงกำหนดเมื่อรับชำระ
[General]
ConfirmToSave=N
[Field]
ARTRN->DOCNUM,,,0,,,,,,เลขที่เอกสาร
ARTRN->NETAMT,,,0,,,,,,ยอดสุทธิ
ARTRN->REMAMT,,,0,,,,,,ยอดคงเหลือ
ARTRN->PAYAMT,,,1,,,varrcpmk_calvat,,,ยอดรับชำระ
ARTRN->VATAMT,,,0,,,,,,ภาษีตามการรับชำระ
