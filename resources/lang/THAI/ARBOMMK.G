* รายละเอียดส่วนประกอบชุดสินค้าที่เลือกเป็นรายการในเอกสาร
[General]
ConfirmToSave=N
[Field]
OESOIT->STKDES,,,1,,,,,,รายละเอียดสินค้า
OESOIT->LOCCOD,,,1,,,vso_loccod,,!!!!,จากคลัง
STBOM->COSTPR,,,1,,,v_chkreoder,,,จำนวนส่ง
STBOM->SELLPR,,,1,,,,,decimal_pri(),ราคาต่อหน่วย
OESOIT->DISC,,,1,,,,,,ส่วนลด
