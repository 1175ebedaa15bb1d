* รายละเอียดเช็ครับใหม่
[General]
ConfirmToSave=N
[Field]
BKTRN->CHQNUM,,,0,,,,,,เลขที่เช็ค
BKTRN->BNKCOD,,,1,,"w_tab(01,0,TXT6)","v_tab(01)",,!!,ธนาคาร
ISFLD->TXT6,,,0,,,,,,ชื่อธนาคาร
BKTRN->BRANCH,,,1,,,,,,สาขา
BKTRN->CHQDAT,,,1,,,,,,วันที่เช็ค
BKTRN->AMOUNT,,,0,,,,,,จำนวนเงิน
BKTRN->REMARK,,,1,,,,,,หมายเหตุ
