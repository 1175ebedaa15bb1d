* Reason of a back-order cancellation
[General]
ConfirmToSave=N
[Field]
ISFLD->POCANCEL1,,,1,,,,,,Reason
ISFLD->ASDATE,,,1,,,,,,Cancelled Date
