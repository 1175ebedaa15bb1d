* แหล่งข้อมูลของบริษัทใหม่
[General]
HelpFile=iscomp.htm
ConfirmToSave=N
[Field]
ISFLD->GENDATA1,,,1,,,"vb_pickup(1,2)",,9,เลือกแหล่งข้อมูล
