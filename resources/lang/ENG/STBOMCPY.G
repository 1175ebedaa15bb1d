* Copy of a product set under a new code
[General]
HelpFile=stbom.htm
ConfirmToSave=N
[Field]
ISFLD->STKCOD1,EditBt,stmassl,1,,,,,,Copy from Code
ISFLD->STKCOD2,,,2,,,v_stkcod2,,,New Code
