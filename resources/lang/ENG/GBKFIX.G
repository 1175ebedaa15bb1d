[General]
ConfirmToSave=N
[Field]
ISFLD->BNKACC1,,,0,,,,,,Old Bank Code
ISFLD->BNKACC2,,,2,,,v_bnkacc_x,,,New Code
