[General]
ConfirmToSave=N
[Field]
ISFLD->SUPCOD1,,,0,,,,,,Old Code
ISFLD->SUPCOD2,,,2,,,v_supcod_x,,!!!!!!!!!!,New Code
