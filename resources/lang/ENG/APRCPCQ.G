* Cheque of a payment line: a new cheque kept in the cheque payable register
[General]
ConfirmToSave=N
[Field]
BKTRN->CHQNUM,,,0,,,,,,Cheque No.
BKTRN->CHQDAT,,,1,,,,,,Cheque Date
BKTRN->BNKACC,EditBt,bkmasxsl,1,,,"fi_valid(BKMAS,BKMAS1,,,0,)",,!!,Cut from Bank
BKMAS->BNKNAM,,,0,30,,,,,Account Name
BKTRN->NAME,,,1,40,,,,,Pay to
BKTRN->DEPCOD,EditBt,isdepsl,1,,,v_dep,,!!!!,Department
BKTRN->AMOUNT,,,0,,,,,,Amount
BKTRN->REMARK,,,1,,,,,,Remark
