[General]
ConfirmToSave=N
[Field]
APTRN->RCVAMT,,,2,,,,,,Old Invoice Amount
