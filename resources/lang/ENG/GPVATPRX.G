* Purchase VAT period of a deposit slip
[General]
ConfirmToSave=N
[Field]
BKTRN->VATPRD,,,1,,,,,,VAT Month [MM/YY]
BKTRN->VATLATE,,,1,,,"vb_pickup(Y,N)",,!,Additional Submit?  [Y/N]
