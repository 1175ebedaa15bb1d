* หน่วยรับ/จ่ายของบรรทัดเอกสารสินค้า
[General]
HelpFile=gtqu.htm
ConfirmToSave=N
[Field]
STCRD->STKCOD,,,0,,,,,,รหัสสินค้า
STMAS->QUCOD,,,0,,,,,,หน่วยหลัก
STCRD->TQUCOD,EditBt,squtabsl,1,,,v_squ,,,หน่วย
STCRD->TFACTOR,,,1,,,v_sfactor,f_tfactor,decimal_fac(),อัตราส่วน
STCRD->TRNQTY,,,0,,,,,decimal_qty(),จำนวน
