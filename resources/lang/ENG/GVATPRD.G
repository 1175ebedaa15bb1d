* The month the VAT register shows
[General]
HelpFile=gvatprd.htm
ConfirmToSave=N
[Field]
ISFLD->VATPRD,,,2,,,v_vatprd,,,VAT Month (any day of the month)
