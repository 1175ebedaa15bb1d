* ค่าของรายการในใบกำกับที่รับคืน
[General]
ConfirmToSave=N
[Field]
STCRD->STKCOD,,,0,,,,,,รหัสสินค้า
STCRD->STKDES,,,0,,,,,,รายละเอียด
STCRD->TRNQTY,,,0,,,,,decimal_qty(),จำนวนในใบกำกับ
STCRD->REMQTY,,,1,,,varretmk_calnet,,decimal_qty(),จำนวนที่คืน
STCRD->UNITPR,,,1,,,varretmk_calnet,,decimal_pri(),ราคาต่อหน่วย
STCRD->DISC,,,1,,,varretmk_disc,,,ส่วนลด
STCRD->TRNVAL,,,0,,,,,,จำนวนเงิน
STCRD->FREE,,,1,,,varretmk_free,,!,แถม (Y)
STCRD->RETSTK,,,1,,,,,!,คืนเข้าสต๊อก (Y/N)
STCRD->LOCCOD,,,1,,,,,!!!!,คลังสินค้า
