[Field]
ISFLD->DOCNUM1,,,1,,,,,,จากเอกสาร
ISFLD->DOCNUM2,,,1,,,,,,ถึงเอกสาร
ISFLD->DATE1,,,1,,,,,,จากวันที่
ISFLD->DATE2,,,1,,,,,,ถึงวันที่
