* เหตุผลการยกเลิกสินค้าค้างรับ
[General]
ConfirmToSave=N
[Field]
ISFLD->POCANCEL1,,,1,,,"v_tab(43)",,,เหตุผล
ISFLD->ASDATE,,,1,,,,,,วันที่ยกเลิก
