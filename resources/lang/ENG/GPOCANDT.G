* Cancelled date of an order line
[General]
ConfirmToSave=N
[Field]
POPRIT->CANQTY,,,0,,,,,decimal_qty(),Cancelled
POPRIT->CANCELDAT,,,1,,,,,,Cancelled Date
