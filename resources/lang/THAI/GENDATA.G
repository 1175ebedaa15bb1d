* แหล่งข้อมูลของบริษัทใหม่
[General]
HelpFile=iscomp.htm
ConfirmToSave=N
[Field]
ISFLD->GENDATA1,Radio,,1,,,,,,เลือกแหล่งข้อมูล
