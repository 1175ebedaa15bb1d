* จำนวนที่ตรวจนับของรายการตรวจนับ
[General]
HelpFile=stfix.htm
ConfirmToSave=N
[Field]
ISFLD->PHYQTY,,,1,,,,,decimal_qty(),จำนวนที่ตรวจนับ
