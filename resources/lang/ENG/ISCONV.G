* Data conversions: the company, its folder and the old data's folder
[General]
HelpFile=convert.htm
ConfirmToSave=N
[Field]
ISFLD->TXT1,,,0,,,,,,Company
ISFLD->TXT2,,,0,,,,,,Data folder
ISFLD->TXT3,,,1,,,,,,DOS data folder
