[General]
ConfirmToSave=N
[Field]
APTRN->RCVAMT,,,2,,,,,,มูลค่าตามใบกำกับเดิม
