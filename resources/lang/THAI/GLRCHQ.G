* เช็ครับของใบสำคัญทั่วไป
[General]
ConfirmToSave=N
[Field]
BKTRN->CHQNUM,EditBt,rchqsl,1,,,vgl_bkchq,,!!!!!!!!!!!!,เลขที่เช็ค
BKTRN->CHQDAT,,,1,,,,,,วันที่เช็ค
BKTRN->CUSCOD,EditBt,armassl,1,,,vgl_cuscod,,!!!!!!!!!!,ลูกค้า
BKTRN->NAME,,,1,,,,,,รับจาก
BKTRN->AMOUNT,,,1,,,notzero,,,จำนวนเงิน
BKTRN->DEPCOD,EditBt,isdepsl,1,,,v_dep,,!!!!,แผนก
BKTRN->REMARK,,,2,,,,,,หมายเหตุ
