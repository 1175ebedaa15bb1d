[General]
ConfirmToSave=N
[Field]
APTRN->VATDAT,,,2,,,,,,วันที่ภาษี
APTRN->VATPRD,,,2,,,,,,งวดภาษี (วันแรกของเดือน)
APTRN->VATLATE,,,2,,,,,,ยื่นเพิ่มเติม (Y)
