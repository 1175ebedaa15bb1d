* เช็คจ่ายของใบสำคัญทั่วไป
[General]
ConfirmToSave=N
[Field]
BKTRN->CHQNUM,EditBt,pchqsl,1,,,vgl_bkchq,,!!!!!!!!!!!!,เลขที่เช็ค
BKTRN->BNKACC,,,1,,,"fi_valid(BKMAS,BKMAS1,,,0,)",,!!,บัญชีธนาคาร
BKTRN->CHQDAT,,,1,,,,,,วันที่เช็ค
BKTRN->CUSCOD,EditBt,apmassl,1,,,vgl_supcod,,!!!!!!!!!!,ผู้จำหน่าย
BKTRN->NAME,,,1,,,,,,จ่ายให้
BKTRN->AMOUNT,,,1,,,notzero,,,จำนวนเงิน
BKTRN->DEPCOD,EditBt,isdepsl,1,,,v_dep,,!!!!,แผนก
BKTRN->REMARK,,,2,,,,,,หมายเหตุ
