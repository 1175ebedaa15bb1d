* ช่วงรหัสสินค้าของการซ่อมแฟ้มสินค้าและรายงานตรวจนับ
[General]
HelpFile=stfix.htm
ConfirmToSave=N
[Field]
ISFLD->STKCOD1,EditBt,stmassl,1,,,,,,รหัสสินค้าจาก
ISFLD->STKCOD2,EditBt,stmassl,1,,,,,,ถึง
ISFLD->TXT1,Static,,0,,,,,,
