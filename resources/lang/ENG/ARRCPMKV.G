* Amount settled on a document whose VAT falls due on payment
[General]
ConfirmToSave=N
[Field]
ARTRN->DOCNUM,,,0,,,,,,Document No.
ARTRN->NETAMT,,,0,,,,,,Net Amount
ARTRN->REMAMT,,,0,,,,,,Remaining
ARTRN->PAYAMT,,,1,,,varrcpmk_calvat,,,Amount Settled
ARTRN->VATAMT,,,0,,,,,,VAT Part
