* Details of a new cheque
[General]
ConfirmToSave=N
[Field]
BKTRN->CHQNUM,,,0,,,,,,Cheque No.
BKTRN->BNKCOD,,,1,,"w_tab(01,0,TXT6)","v_tab(01)",,!!,Drawee Bank
ISFLD->TXT6,,,0,,,,,,Bank Name
BKTRN->BRANCH,,,1,,,,,,Branch
BKTRN->CHQDAT,,,1,,,,,,Cheque Date
BKTRN->AMOUNT,,,0,,,,,,Amount
BKTRN->REMARK,,,1,,,,,,Remark
