[General]
ConfirmToSave=N
[Field]
ISFLD->CUSCOD1,,,0,,,,,,Old Code
ISFLD->CUSCOD2,,,2,,,v_cuscod_x,,!!!!!!!!!!,New Code
