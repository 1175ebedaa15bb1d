* Ranges of the count worksheet and of the count posting
[General]
HelpFile=sttakgen.htm
ConfirmToSave=N
[Field]
ISFLD->LOCCOD1,EditBt,stlocsl,1,,,,,!!!!,Location from
ISFLD->LOCCOD2,EditBt,stlocsl,1,,,,,!!!!,to
ISFLD->STKCOD1,EditBt,stmassl,1,,,,,,Stock Code from
ISFLD->STKCOD2,EditBt,stmassl,1,,,,,,to
ISFLD->TK_DATE,,,1,,,,,,Count Date
ISFLD->TK_LASTAK,,,1,,,,,,"Last Count Date, Before"
ISFLD->TK_MOVAFT,,,1,,,,,,Only Movement After Date
ISFLD->TK_DEL,CheckBox,Y,1,,,,,,Replace Existing Worksheet?
