* ล้างแฟ้มข้อมูล: ยืนยัน
[General]
HelpFile=zap.htm
ConfirmToSave=N
[Field]
ISFLD->YESBUF,,,1,,,v_yes,,,พิมพ์ 'YES' เพื่อยืนยันการล้างแฟ้มข้อมูล
