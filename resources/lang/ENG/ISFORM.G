* The number of copies of a blank data-entry form
[General]
HelpFile=isform.htm
ConfirmToSave=N
[Field]
ISFLD->NUM1,,,1,,,,,99,Number of copies
