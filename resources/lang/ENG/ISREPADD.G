* Create a new report: the source (F6 standard reports, Ctrl+F6 user reports), the new code and name
[General]
File=ISREP
ConfirmToSave=N
[Field]
USERID,EditBt,isrepsl,1,,,v_copyFrom,,!!!!!!!!,Source Report
FNAME,,,1,,,v_fname,,!!!!!!!!,New Code
DESC,,,1,,,,,,New Name
