* จำนวนและหน่วยของรายการขาย
[General]
ConfirmToSave=N
[Field]
STCRD->STKCOD,,,0,,,,,,รหัสสินค้า
STCRD->STKDES,,,0,,,,,,รายละเอียด
STCRD->TQUCOD,EditBt,squtabsl,1,,,v_squ,,,หน่วย
STCRD->TFACTOR,,,1,,,v_sfactor,f_sfactor,decimal_fac(),อัตราส่วน
STCRD->TRNQTY,,,0,,,,,decimal_qty(),จำนวน
