[General]
ConfirmToSave=N
[Field]
IVCAMT,,,2,,,,,,มูลค่าตามใบกำกับเดิม
