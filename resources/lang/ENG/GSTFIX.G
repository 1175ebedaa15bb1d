* Change of an item code
[General]
ConfirmToSave=N
[Field]
ISFLD->STKCOD1,,,0,,,,,,Old Code
ISFLD->STKCOD2,,,2,,,v_stkcod_x,,,New Code
