* ค่าของรายการในใบรับสินค้าที่ส่งคืนหรือลดหนี้
[General]
ConfirmToSave=N
[Field]
STCRD->STKCOD,EditBt,stmassl_not4,1,,,vapretmk_stkcod,,,รหัสสินค้า
STCRD->STKDES,,,1,,,,,,รายละเอียด
STCRD->TRNQTY,,,0,,,,,decimal_qty(),จำนวนที่รับ
STCRD->REMQTY,,,1,,,vapretmk_qty,,decimal_qty(),จำนวนที่คืน
STCRD->UNITPR,,,1,,,vapretmk_calnet,,decimal_pri(),ราคาต่อหน่วย
STCRD->DISC,,,1,,,vapretmk_disc,,,ส่วนลด
STCRD->TRNVAL,,,0,,,,,,จำนวนเงิน
STCRD->FREE,,,1,,,vapretmk_free,,!,แถม (Y)
STCRD->RETSTK,,,1,,,,,!,ตัดออกจากสต๊อก (Y/N)
STCRD->LOCCOD,,,1,,,,,!!!!,คลังสินค้า
