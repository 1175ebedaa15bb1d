* Counted quantity of a count line
[General]
ConfirmToSave=N
[Field]
ISFLD->PHYQTY,,,1,,,,,decimal_qty(),Counted Qty.
