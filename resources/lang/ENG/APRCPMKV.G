* Amount paid on a document whose VAT falls due on payment
[General]
ConfirmToSave=N
[Field]
APTRN->DOCNUM,,,0,,,,,,Document No.
APTRN->REFNUM,,,1,,,,,,Invoice No.
APTRN->NETAMT,,,0,,,,,,Net Amount
APTRN->REMAMT,,,0,,,,,,Remaining
APTRN->PAYAMT,,,1,,,vaprcpmk_calvat,,,Amount Paid
APTRN->VATAMT,,,1,,,,,,VAT Part
APTRN->VATDAT,,,1,,,vaprcpmk_vatdat,,,VAT Date
APTRN->VATPRD,,,1,,,,,,VAT Period
APTRN->VATLATE,,,1,,,,,!,Late Filing (Y)
