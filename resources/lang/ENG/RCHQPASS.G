* Pass cheque information
[General]
ConfirmToSave=N
[Field]
CHQNUM,,,0,,,,,,Cheque No.
BNKACC,EditBt,bkmasxsl,1,,,"fi_valid(BKMAS,BKMAS1,,,0,)",,!!,Pay-in Bank
BKMAS->SHORTNAM,,,0,15,,,,,Short Name
PAYINDAT,,,1,,,notblank,,,Pay-in Date
AMOUNT,,,0,,,,,,Amount
CHARGE,,,1,,,,,,Bank Charges
ISFLD->PASDAT,,,1,,,v_pasdat_x,fchq_pasdat,,Cleared Date
