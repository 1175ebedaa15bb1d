* The working date of this run of the program
[General]
HelpFile=iswrkdat.htm
ConfirmToSave=N
[Field]
ISFLD->ASDATE,,,2,,,v_wrkdat,,,Working Date
