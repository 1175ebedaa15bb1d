[General]
ConfirmToSave=N
[Field]
ISFLD->ACCNUM1,,,0,,,,,,Old Code
ISFLD->ACCNUM2,,,2,,,v_accnum_x,,,New Code
