* หน่วยซื้อของรายการสั่งซื้อ
[General]
ConfirmToSave=N
[Field]
POPRIT->STKCOD,,,0,,,,,,รหัสสินค้า
STMAS->QUCOD,,,0,,,,,,หน่วยนับ
POPRIT->TQUCOD,EditBt,pqutabsl,1,,,v_pqu,,,หน่วยซื้อ
POPRIT->TFACTOR,,,1,,,v_sfactor,f_pfactor,decimal_fac(),อัตราส่วน
