* Change Location Code
[General]
ConfirmToSave=N
[Field]
ISFLD->LOCCOD1,Static,,0,,,,,,Old Location Code
ISFLD->LOCCOD2,,,1,,,v_loccod_x,,!!!!,New Location Code
