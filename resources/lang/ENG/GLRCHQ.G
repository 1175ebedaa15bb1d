* Cheque received of a journal voucher
[General]
ConfirmToSave=N
[Field]
BKTRN->CHQNUM,EditBt,rchqsl,1,,,vgl_bkchq,,!!!!!!!!!!!!,Cheque No.
BKTRN->CHQDAT,,,1,,,,,,Cheque Date
BKTRN->CUSCOD,EditBt,armassl,1,,,vgl_cuscod,,!!!!!!!!!!,Customer
BKTRN->NAME,,,1,,,,,,Received from
BKTRN->AMOUNT,,,1,,,notzero,,,Amount
BKTRN->DEPCOD,EditBt,isdepsl,1,,,v_dep,,!!!!,Department
BKTRN->REMARK,,,2,,,,,,Remark
