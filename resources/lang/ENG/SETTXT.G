* The report output name of this run of the program
[General]
HelpFile=settxt.htm
ConfirmToSave=N
[Field]
ISFLD->TXTA,,,1,,,,,,Report Name
