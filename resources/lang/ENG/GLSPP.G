* The scope of a statement print
[General]
ConfirmToSave=N
[Field]
ISFLD->ASPERIOD,,,1,,,vgl_asperiod,,99,Period (0 = by dates)
ISFLD->DATE1,,,1,,,v_date,f_prd0,,Date from
ISFLD->DATE2,,,1,,,v_date,f_prd0,,Date to
ISFLD->DEP1,,,1,,,,,!!!!,Department (* = all)
ISFLD->NUM1,,,1,,,,,999,Description width
ISFLD->PAGE1,,,1,,,,,9999,Print from page
ISFLD->PAGE2,,,1,,,,,9999,To page
ISFLD->LINE,,,1,,,,,999,Lines per page
ISFLD->PRNALL,CheckBox,Y,1,,,,,,Print all accounts
