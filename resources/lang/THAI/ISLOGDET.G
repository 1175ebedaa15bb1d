* ขอบเขตการพิมพ์แฟ้มบันทึกการทำงาน
[General]
HelpFile=islog.htm
ConfirmToSave=N
[Field]
ISFLD->DATE1,,,1,,,,,,วันที่จาก
ISFLD->DATE2,,,1,,,,,,ถึงวันที่
ISFLD->PAGE1,,,1,,,,,9999,พิมพ์จากหน้า
ISFLD->PAGE2,,,1,,,,,9999,ถึงหน้า
ISFLD->LINE,,,1,,,,,999,จำนวนบรรทัดต่อหน้า
ISFLD->PRNITEM,CheckBox,Y,1,,,,,,พิมพ์รายละเอียดเอกสาร
