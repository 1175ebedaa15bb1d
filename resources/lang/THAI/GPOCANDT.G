* วันที่ยกเลิกของรายการสั่งซื้อ
[General]
ConfirmToSave=N
[Field]
POPRIT->CANQTY,,,0,,,,,decimal_qty(),จำนวนยกเลิก
POPRIT->CANCELDAT,,,1,,,,,,วันที่ยกเลิก
