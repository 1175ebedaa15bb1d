* The tax form type and month the withholding-tax module shows
[General]
HelpFile=istax.htm
ConfirmToSave=N
[Field]
ISFLD->TAXTYP,EditBt,istabsl,1,,,"v_taxtypS(55)",,!!!!,Tax Form Type
ISFLD->TAXPRD,,,2,,,,,YYYYMM,Month YYYYMM  (Leave the month blank to show all periods)
