* จำนวนชุดของแบบฟอร์มบันทึกข้อมูล
[General]
HelpFile=isform.htm
ConfirmToSave=N
[Field]
ISFLD->NUM1,,,1,,,,,99,จำนวนชุด
