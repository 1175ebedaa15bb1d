* ช่วงของการสร้างใบตรวจนับและการผ่านรายการตรวจนับ
[General]
HelpFile=sttakgen.htm
ConfirmToSave=N
[Field]
ISFLD->LOCCOD1,EditBt,stlocsl,1,,,,,!!!!,คลังจาก
ISFLD->LOCCOD2,EditBt,stlocsl,1,,,,,!!!!,ถึง
ISFLD->STKCOD1,EditBt,stmassl,1,,,,,,รหัสสินค้าจาก
ISFLD->STKCOD2,EditBt,stmassl,1,,,,,,ถึง
ISFLD->TK_DATE,,,1,,,,,,วันที่ตรวจนับ
ISFLD->TK_LASTAK,,,1,,,,,,ตรวจนับครั้งล่าสุดก่อนวันที่
ISFLD->TK_MOVAFT,,,1,,,,,,เฉพาะที่เคลื่อนไหวหลังวันที่
ISFLD->TK_DEL,CheckBox,Y,1,,,,,,แทนที่ใบตรวจนับเดิม
