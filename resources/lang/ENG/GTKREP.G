* Stock code range of the stock file repairs and the count reports
[General]
HelpFile=stfix.htm
ConfirmToSave=N
[Field]
ISFLD->STKCOD1,EditBt,stmassl,1,,,,,,Stock Code from
ISFLD->STKCOD2,EditBt,stmassl,1,,,,,,to
ISFLD->TXT1,Static,,0,,,,,,
