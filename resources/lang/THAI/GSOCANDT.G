* วันที่ยกเลิกของรายการ
[General]
ConfirmToSave=N
[Field]
OESOIT->CANQTY,,,0,,,,,decimal_qty(),จำนวนยกเลิก
OESOIT->CANCELDAT,,,1,,,,,,วันที่ยกเลิก
