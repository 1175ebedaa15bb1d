* Counted quantity of a count line
[General]
HelpFile=stfix.htm
ConfirmToSave=N
[Field]
ISFLD->PHYQTY,,,1,,,,,decimal_qty(),Counted Qty.
