[General]
ConfirmToSave=N
[Field]
ISFLD->SLMCOD1,,,0,,,,,,Old Code
ISFLD->SLMCOD2,,,2,,,v_slmcod_x,,!!!!!!!!!!,New Code
