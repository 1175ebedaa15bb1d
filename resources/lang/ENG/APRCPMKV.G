* Amount paid on a document whose VAT falls due on payment
[General]
ConfirmToSave=N
[Field]
APTRN->DOCNUM,,,0,,,,,,Document No.
APTRN->REFNUM,,,0,,,,,,Invoice No.
APTRN->NETAMT,,,0,,,,,,Net Amount
APTRN->REMAMT,,,0,,,,,,Remaining
APTRN->PAYAMT,,,1,,,vaprcpmk_calvat,,,Amount Paid
APTRN->VATAMT,,,0,,,,,,VAT Part
