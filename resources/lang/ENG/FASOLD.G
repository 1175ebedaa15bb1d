* The sale of an asset
[General]
ConfirmToSave=N
[Field]
SALDAT,,,1,,,,,,Sales Date
SALAMT,,,1,,,,,,Sales Price
