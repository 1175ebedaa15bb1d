[Field]
ISFLD->DOCNUM1,,,1,,,,,,From document
ISFLD->DOCNUM2,,,1,,,,,,To document
ISFLD->DATE1,,,1,,,,,,From date
ISFLD->DATE2,,,1,,,,,,To date
