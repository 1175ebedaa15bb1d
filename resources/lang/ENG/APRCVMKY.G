* Location of a whole purchase order received
[General]
ConfirmToSave=N
[Field]
ISFLD->LOCCOD1,,,1,,,,,!!!!,Location
