* Cheque paid of a journal voucher
[General]
ConfirmToSave=N
[Field]
BKTRN->CHQNUM,EditBt,pchqsl,1,,,vgl_bkchq,,!!!!!!!!!!!!,Cheque No.
BKTRN->BNKACC,,,1,,,"fi_valid(BKMAS,BKMAS1,,,0,)",,!!,Bank A/C
BKTRN->CHQDAT,,,1,,,,,,Cheque Date
BKTRN->CUSCOD,EditBt,apmassl,1,,,vgl_supcod,,!!!!!!!!!!,Supplier
BKTRN->NAME,,,1,,,,,,Pay to
BKTRN->AMOUNT,,,1,,,notzero,,,Amount
BKTRN->DEPCOD,EditBt,isdepsl,1,,,v_dep,,!!!!,Department
BKTRN->REMARK,,,2,,,,,,Remark
