* หน่วยขายของรายการใบสั่งขาย
[General]
ConfirmToSave=N
[Field]
OESOIT->STKCOD,,,0,,,,,,รหัสสินค้า
STMAS->QUCOD,,,0,,,,,,หน่วยนับ
OESOIT->TQUCOD,,,1,,,v_squ,,,หน่วยขาย
OESOIT->TFACTOR,,,1,,,v_sfactor,,decimal_fac(),อัตราส่วน
