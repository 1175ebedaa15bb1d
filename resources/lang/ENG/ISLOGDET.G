* The range of a print of the activity log
[General]
HelpFile=islog.htm
ConfirmToSave=N
[Field]
ISFLD->DATE1,,,1,,,,,,Date from
ISFLD->DATE2,,,1,,,,,,Date to
ISFLD->PAGE1,,,1,,,,,9999,Print from page
ISFLD->PAGE2,,,1,,,,,9999,To page
ISFLD->LINE,,,1,,,,,999,Lines per page
ISFLD->PRNITEM,CheckBox,Y,1,,,,,,Print document detail
