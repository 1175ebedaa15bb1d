* จำนวนและหน่วยของรายการซื้อ
[General]
ConfirmToSave=N
[Field]
STCRD->STKCOD,,,0,,,,,,รหัสสินค้า
STCRD->STKDES,,,0,,,,,,รายละเอียด
STMAS->QUCOD,,,0,,,,,,หน่วยนับ
STCRD->TQUCOD,EditBt,pqutabsl,1,,,v_pqu,,,หน่วย
STCRD->TFACTOR,,,1,,,,f_pfactor,decimal_fac(),อัตราส่วน
STCRD->TRNQTY,,,0,,,,,decimal_qty(),จำนวน
