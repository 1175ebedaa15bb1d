* Source of a new company's data
[General]
HelpFile=iscomp.htm
ConfirmToSave=N
[Field]
ISFLD->GENDATA1,,,1,,,"vb_pickup(1,2)",,9,Select Source Data
