[General]
ConfirmToSave=N
[Field]
ISFLD->AMT1,,,2,,,v_change,,,รับเงินมา
ISFLD->AMT2,,,0,,,,,,เงินทอน
