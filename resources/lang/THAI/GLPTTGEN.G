* ใบสำคัญที่จะเบิกชดเชย: ช่วงของใบจ่ายเงินสดย่อย
[General]
ConfirmToSave=N
[Field]
ISFLD->DOCNUM1,,,1,,,,,,จากเลขที่เอกสาร
ISFLD->DOCNUM2,,,1,,,,,,ถึงเลขที่เอกสาร
ISFLD->DATE1,,,1,,,,,,จากวันที่
ISFLD->DATE2,,,1,,,,,,ถึงวันที่
