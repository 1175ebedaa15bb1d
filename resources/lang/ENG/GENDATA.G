* Source of a new company's data
[General]
HelpFile=iscomp.htm
ConfirmToSave=N
[Field]
ISFLD->GENDATA1,Radio,,1,,,,,,Select Source Data
