* จำนวนที่รับจากรายการใบสั่งซื้อ
[General]
ConfirmToSave=N
[Field]
POPRIT->STKCOD,,,0,,,,,,รหัสสินค้า
POPRIT->STKDES,,,1,,,,,,รายละเอียด
POPRIT->REMQTY,,,0,,,,,decimal_qty(),ค้างรับ
POPRIT->CANQTY,,,1,,,vrcvmk_remqty,,decimal_qty(),จำนวนที่รับ
POPRIT->UNITPR,,,1,,,,,decimal_pri(),ราคาต่อหน่วย
POPRIT->DISC,,,1,,,,,,ส่วนลด
POPRIT->FREE,,,1,,,vrcvmk_free,,!,แถม (Y)
POPRIT->LOCCOD,,,1,,,,,!!!!,คลังสินค้า
POPRIT->ITEMVAT,,,1,,,,,!,ภาษีของรายการ (0/1)
