* Receive date of an order line
[General]
ConfirmToSave=N
[Field]
POPRIT->STKCOD,,,0,,,,,,Item Code
POPRIT->RCVDAT,,,1,,,,,,Receive Date
