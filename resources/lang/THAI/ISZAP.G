* ล้างแฟ้มข้อมูล: เลือกแฟ้มที่จะล้าง
[General]
HelpFile=zap.htm
ConfirmToSave=N
[Field]
ZAP_BF,CheckBox,Y,0,,,,,,ยอดยกมาทุกระบบ
ZAP_DOC,CheckBox,Y,0,,,,,,รายการประจำวันทั้งหมด
ZAP_ARMAS,CheckBox,Y,1,,,,,,แฟ้มลูกค้า
ZAP_APMAS,CheckBox,Y,1,,,,,,แฟ้มผู้จำหน่าย
ZAP_OESLM,CheckBox,Y,1,,,,,,แฟ้มพนักงานขาย
ZAP_BKMAS,CheckBox,Y,1,,,,,,แฟ้มบัญชีธนาคาร
ZAP_STMAS,CheckBox,Y,1,,,,,,แฟ้มสินค้า
ZAP_ISSN,CheckBox,Y,1,,,,,,แฟ้มหมายเลขเครื่อง
ZAP_GLACC,CheckBox,Y,1,,,,,,ผังบัญชี
ZAP_FAMAS,CheckBox,Y,1,,,,,,แฟ้มทรัพย์สินถาวร
