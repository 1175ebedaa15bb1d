[General]
ConfirmToSave=N
[Field]
APTRN->PVAT_RF,,,2,,,,,,Refundable %
APTRN->PVAT_NRF,,,2,,,,,,Non-refundable %
