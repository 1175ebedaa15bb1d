* งวดภาษีซื้อของใบนำฝากเช็ค
[General]
ConfirmToSave=N
[Field]
BKTRN->VATPRD,,,1,,,,,,เดือนภาษี [ดด/ปป]
BKTRN->VATLATE,,,1,,,"vb_pickup(Y,N)",,!,ยื่นเพิ่มเติม?  [Y/N]
