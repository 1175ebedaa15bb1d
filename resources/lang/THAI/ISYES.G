* ยืนยันการประมวลผลสิ้นปี
[General]
HelpFile=yrend.htm
ConfirmToSave=N
[Field]
ISFLD->YESBUF,,,1,,,v_yes,,,พิมพ์ 'YES' เพื่อดำเนินการต่อ
