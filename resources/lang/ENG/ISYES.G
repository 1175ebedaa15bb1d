* Year-end confirmation
[General]
HelpFile=yrend.htm
ConfirmToSave=N
[Field]
ISFLD->YESBUF,,,1,,,v_yes,,,Key in 'YES'  to continue processing
