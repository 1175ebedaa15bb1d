* The menu and data font sizes
[General]
HelpFile=skin.htm
ConfirmToSave=N
[Field]
ISFLD->FONTCAP1,Static,,0,,,,,,Menu font caption
ISFLD->FONTMENU,,,1,,,"v_pickup(1,2,3,4,5,6,7,8)",,9,Menu font size (1-8)
ISFLD->FONTCAP2,Static,,0,,,,,,Data font caption
ISFLD->FONTDATA,,,1,,,"v_pickup(1,2,3,4)",,9,Data font size (1-4)
