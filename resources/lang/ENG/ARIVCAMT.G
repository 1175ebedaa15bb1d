[General]
ConfirmToSave=N
[Field]
IVCAMT,,,2,,,,,,Old Invoice Value
