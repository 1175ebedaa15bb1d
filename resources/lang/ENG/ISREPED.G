* A user report's code, name, source report and extra value
[General]
HelpFile=isrepgen.htm
File=ISREP
ConfirmToSave=N
[Field]
FNAME,,,1,,,v_fname,,!!!!!!!!,Code
DESC,,,1,,,,,,Report Name
REPID,,,1,,,,,,Source Report
PARAM,,,1,,,,,,Extra Value
STDSCP,,,1,,,"vb_pickup(Y,N)",,!,Use Standard Condition  [ Y/N ]
