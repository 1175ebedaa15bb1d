* การขายทรัพย์สิน
[General]
ConfirmToSave=N
[Field]
SALDAT,,,1,,,,,,วันที่ขาย
SALAMT,,,1,,,,,,ราคาขาย
