* Clearing of files: confirmation
[General]
HelpFile=zap.htm
ConfirmToSave=N
[Field]
ISFLD->YESBUF,,,1,,,v_yes,,,Key in 'YES' to confirm clearing the files
