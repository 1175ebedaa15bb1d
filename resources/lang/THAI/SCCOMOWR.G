* คำเตือน: ที่เก็บข้อมูลนี้มีข้อมูลบริษัทอยู่แล้ว
[General]
HelpFile=iscomp.htm
ConfirmToSave=N
[Field]
ISFLD->TXT1,Static,,0,,,,,,ที่เก็บข้อมูล
ISFLD->TXT2,Static,,0,,,,,,บริษัทในที่เก็บข้อมูล
ISFLD->YESBUF,,,1,,,v_yes,,,พิมพ์ YES เพื่อดำเนินการต่อ
