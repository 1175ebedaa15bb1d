* Copy a statement
[General]
ConfirmToSave=N
[Field]
ISFLD->DOCNUM1,EditBt,glrepsl,1,,,,,!!!!!!!!,Source Report
ISFLD->DOCNUM2,,,1,,,,,!!!!!!!!,New Report Code
