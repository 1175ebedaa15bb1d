* เช็คของรายการจ่าย: เช็คใหม่ที่เก็บในทะเบียนเช็คจ่าย
[General]
ConfirmToSave=N
[Field]
BKTRN->CHQNUM,,,0,,,,,,เลขที่เช็ค
BKTRN->CHQDAT,,,1,,,,,,วันที่เช็ค
BKTRN->BNKACC,EditBt,bkmasxsl,1,,,"fi_valid(BKMAS,BKMAS1,,,0,)",,!!,ตัดจากธนาคาร
BKMAS->BNKNAM,,,0,30,,,,,ชื่อบัญชี
BKTRN->NAME,,,1,40,,,,,จ่ายให้
BKTRN->DEPCOD,EditBt,isdepsl,1,,,v_dep,,!!!!,แผนก
BKTRN->AMOUNT,,,0,,,,,,จำนวนเงิน
BKTRN->REMARK,,,1,,,,,,หมายเหตุ
