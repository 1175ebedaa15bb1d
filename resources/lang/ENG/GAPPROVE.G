[Field]
ISFLD->DOCNUM1,,,1,,,,,,From document
ISFLD->DOCNUM2,,,1,,,,,,To document
ISFLD->DATE1,,,1,,,,,,From date
ISFLD->DATE2,,,1,,,,,,To date
ISFLD->CHQNUM1,,,0,,,,,,Document
ISFLD->AMT1,,,0,,,,,9999,Approved
ISFLD->AMT2,,,0,,,,,9999,Not approved
