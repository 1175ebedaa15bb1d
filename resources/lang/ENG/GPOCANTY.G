* Reason of a purchase-order cancellation
[General]
ConfirmToSave=N
[Field]
ISFLD->POCANCEL1,,,1,,,"v_tab(43)",,,Reason
ISFLD->ASDATE,,,1,,,,,,Cancelled Date
