* จำนวนที่ตรวจนับของรายการตรวจนับ
[General]
ConfirmToSave=N
[Field]
ISFLD->PHYQTY,,,1,,,,,decimal_qty(),จำนวนที่ตรวจนับ
