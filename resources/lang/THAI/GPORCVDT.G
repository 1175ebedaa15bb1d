* วันที่รับของของรายการสั่งซื้อ
[General]
ConfirmToSave=N
[Field]
POPRIT->STKCOD,,,0,,,,,,รหัสสินค้า
POPRIT->RCVDAT,,,1,,,,,,วันที่รับของ
