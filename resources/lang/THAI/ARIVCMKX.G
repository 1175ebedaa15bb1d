* จำนวนที่ส่งจากรายการใบสั่งขาย
[General]
ConfirmToSave=N
[Field]
OESOIT->STKCOD,,,0,,,,,,รหัสสินค้า
OESOIT->STKDES,,,1,,,,,,รายละเอียด
OESOIT->ORDQTY,,,0,,,,,decimal_qty(),ค้างส่ง
OESOIT->CANQTY,,,1,,,vivcmk_remqty,,decimal_qty(),จำนวนที่ส่ง
OESOIT->UNITPR,,,1,,,,,decimal_pri(),ราคาต่อหน่วย
OESOIT->DISC,,,1,,,,,,ส่วนลด
OESOIT->FREE,,,1,,,vivcmk_free,,!,แถม (Y)
OESOIT->LOCCOD,,,1,,,,,!!!!,คลังสินค้า
