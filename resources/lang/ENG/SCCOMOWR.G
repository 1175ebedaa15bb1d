* Warning: the folder already holds a company
[General]
HelpFile=iscomp.htm
ConfirmToSave=N
[Field]
ISFLD->TXT1,Static,,0,,,,,,Folder
ISFLD->TXT2,Static,,0,,,,,,Company in the folder
ISFLD->YESBUF,,,1,,,v_yes,,,key YES to proceed
