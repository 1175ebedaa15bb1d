* เหตุผลการยกเลิกสินค้าค้างส่ง
[General]
ConfirmToSave=N
[Field]
ISFLD->POCANCEL1,,,1,,,,,,เหตุผล
ISFLD->ASDATE,,,1,,,,,,วันที่ยกเลิก
