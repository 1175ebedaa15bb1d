* Withholding-tax slip, customer side: the tax a customer withheld from the company
[General]
ConfirmToSave=N
[Field]
ISTAX->REFNUM,,,1,,,,f_refnum,,Internal Document No.
ISTAX->TAXNUM,,,1,,,,,,Tax Voucher No.
ISTAX->TAXDAT,,,1,,,v_taxdat,,,Date
ISTAX->TAXPRD,,,1,,,v_taxprd,,,Month
ISTAX->DEPCOD,EditBt,isdepsl,1,,,v_dep,,!!!!,Department
ISTAX->PEOPLE,EditBt,armassl,1,,,"v_cuscod(ARMAS,ARMAS1,,,0,)",,!!!!!!!!!!,Customer
ISTAX->PRENAM,,,1,,,,,,Title
ISTAX->NAME,,,1,,,,,,Name
ISTAX->ADDR,,,1,,,,,,Address
ISTAX->TAXID,,,1,,,,,,Tax ID
ISTAX->ORGNUM,,,1,,,v_orgnum,,,Branch No.
ISTAX->TAXDES,,,1,,,v_taxdes,,,Type of Income
ISFLD->AMT1,,,1,,,v_amt1,f_savamt1,999999999.99,Amount before Tax
ISTAX->TAXRAT,,,1,,,v_taxrat,f_taxrat,999.99,Tax Rate %
ISTAX->TAXCOND,,,1,,,v_taxcond,f_taxcond,!,"Condition  [1=Withheld, 2=Paid always, 3=Paid once]"
ISTAX->AMOUNT,,,1,,,v_amount,f_amount,999999999.99,Amount Received
ISTAX->TAXAMT,,,1,,,v_taxamt,,999999999.99,Tax Withheld
ISTAX->TAXTYP,EditBt,istabsl,2,,,"v_taxtypZ(55)",,!!!!,Tax Form Type
