* Change Account Set
[General]
ConfirmToSave=N
[Field]
ISFLD->ACCCOD1,Static,,0,,,,,,Old Account Set Code
ISFLD->ACCCOD2,,,1,,,v_st_acccod_x,,!!!!,New Account Set Code
