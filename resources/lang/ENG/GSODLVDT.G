* Ship date of an order line
[General]
ConfirmToSave=N
[Field]
OESOIT->STKCOD,,,0,,,,,,Item Code
OESOIT->DLVDAT,,,1,,,,,,Ship Date
