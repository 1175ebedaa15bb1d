* Location of a whole order delivered
[General]
ConfirmToSave=N
[Field]
ISFLD->LOCCOD1,,,1,,,,,!!!!,Location
