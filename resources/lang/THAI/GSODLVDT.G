* วันที่ส่งของของรายการ
[General]
ConfirmToSave=N
[Field]
OESOIT->STKCOD,,,0,,,,,,รหัสสินค้า
OESOIT->DLVDAT,,,1,,,,,,วันที่ส่งของ
