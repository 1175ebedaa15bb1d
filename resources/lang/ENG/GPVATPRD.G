[General]
ConfirmToSave=N
[Field]
APTRN->VATDAT,,,2,,,,,,VAT Date
APTRN->VATPRD,,,2,,,,,,VAT Period (first day)
APTRN->VATLATE,,,2,,,,,,Late Submission (Y)
