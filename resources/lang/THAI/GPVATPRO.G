[General]
ConfirmToSave=N
[Field]
APTRN->PVAT_RF,,,2,,,,,,ขอคืนได้ %
APTRN->PVAT_NRF,,,2,,,,,,ขอคืนไม่ได้ %
