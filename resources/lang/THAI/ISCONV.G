* การแปลงข้อมูล: บริษัท ที่เก็บข้อมูล และที่เก็บข้อมูลเดิม
[General]
HelpFile=convert.htm
ConfirmToSave=N
[Field]
ISFLD->TXT1,,,0,,,,,,บริษัท
ISFLD->TXT2,,,0,,,,,,ที่เก็บข้อมูล
ISFLD->TXT3,,,1,,,,,,ที่เก็บข้อมูล DOS
