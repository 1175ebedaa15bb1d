* A user report made from the open report: its source, the new code and name
[General]
File=ISREP
ConfirmToSave=N
[Field]
USERID,Static,,0,,,,,,Source Report
FNAME,,,1,,,v_fname,,!!!!!!!!,New Code
DESC,,,1,,,,,,New Name
