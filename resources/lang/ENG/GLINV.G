* Calculate the ending inventory from the stock module
[General]
ConfirmToSave=N
[Field]
ISFLD->ASPERIOD,,,1,,,v_per2calc,,99,"Period  [ 0=Beginning Bal,   -1 = All ]"
