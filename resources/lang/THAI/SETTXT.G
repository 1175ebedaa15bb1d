* ชื่อแฟ้มรายงานที่ใช้แทนชื่อของรายงานทุกฉบับ
[General]
HelpFile=settxt.htm
ConfirmToSave=N
[Field]
ISFLD->TXTA,,,1,,,,,,ชื่อรายงาน
