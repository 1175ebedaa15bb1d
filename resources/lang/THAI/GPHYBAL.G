* จำนวนที่ตรวจนับของรายการตรวจนับ
[General]
ConfirmToSave=N
[Field]
ISFLD->PHYQTY,,,1,,,,,,จำนวนที่ตรวจนับ
