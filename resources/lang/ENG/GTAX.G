* Withholding-tax slip, supplier side: the tax the company withholds
[General]
ConfirmToSave=N
[Field]
ISTAX->REFNUM,,,1,,,,f_refnum,,Internal Document No.
ISTAX->TAXNUM,,,1,,,,,,Tax Voucher No.
ISTAX->TAXDAT,,,1,,,v_taxdat,,,Date
ISTAX->TAXPRD,,,1,,,v_taxprd,,,Month of Submission
ISTAX->LATE,,,1,,,"vb_pickup(Y,N)",,!,Additional Submission  [Y/N]
ISTAX->DEPCOD,EditBt,isdepsl,1,,,v_dep,,!!!!,Department
ISTAX->PEOPLE,EditBt,apmassl,1,,,"v_supcod(APMAS,APMAS1,,,0,)",,!!!!!!!!!!,Supplier
ISTAX->PRENAM,,,1,,,,,,Title
ISTAX->NAME,,,1,,,,,,Name
ISTAX->ADDR,,,1,,,,,,Address
ISTAX->TAXID,,,1,,,,,,Tax ID
ISTAX->ORGNUM,,,1,,,v_orgnum,,,Branch No.
ISFLD->DESC,,,1,,,v_taxdes,,,Type of Payment
ISFLD->AMT1,,,1,,,v_amt1,f_savamt1,999999999.99,Amount before Tax
ISTAX->TAXRAT,,,1,,,v_taxrat,f_taxrat,999.99,Tax Rate %
ISTAX->TAXCOND,,,1,,,v_taxcond,f_taxcond,!,"Condition  [1=Withheld, 2=Paid always, 3=Paid once]"
ISTAX->AMOUNT,,,1,,,v_amount,f_amount,999999999.99,Amount Paid
ISTAX->TAXAMT,,,1,,,v_taxamt,,999999999.99,Tax Withheld
ISTAX->TAXTYP,EditBt,istabsl,1,,,"v_taxtypS(55)",,!!!!,Tax Form Type
ISTAX->AUTHID,,,1,,,,,!,Group
ISTAX->SOCIALAMT,,,1,,,,,999999999.99,Social Security Fund
ISTAX->POVDNT,,,2,,,,,999999999.99,Provident Fund
