* ข้อมูลเช็คผ่าน
[General]
ConfirmToSave=N
[Field]
CHQNUM,,,0,,,,,,เลขที่เช็ค
BNKACC,EditBt,bkmasxsl,1,,,"fi_valid(BKMAS,BKMAS1,,,0,)",,!!,ธนาคารที่นำฝาก
BKMAS->SHORTNAM,,,0,15,,,,,ชื่อย่อ
PAYINDAT,,,1,,,notblank,,,วันที่นำฝาก
AMOUNT,,,0,,,,,,จำนวนเงิน
CHARGE,,,1,,,,,,ค่าธรรมเนียมธนาคาร
ISFLD->PASDAT,,,1,,,v_pasdat_x,fchq_pasdat,,วันที่เช็คผ่าน
