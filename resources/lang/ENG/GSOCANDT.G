* Cancelled date of an order line
[General]
ConfirmToSave=N
[Field]
OESOIT->CANQTY,,,0,,,,,decimal_qty(),Cancelled
OESOIT->CANCELDAT,,,1,,,,,,Cancelled Date
