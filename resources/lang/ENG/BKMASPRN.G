* Account statement: its dates, balance brought forward, pages and lines
[General]
ConfirmToSave=N
[Field]
ISFLD->DATE1,,,1,,,,,,From Date
ISFLD->DATE2,,,1,,,,,,To Date
ISFLD->AMT4,,,1,,,,,999999999999.99,Balance Brought Forward
ISFLD->PPENDCHQ,,,1,,,"vb_pickup(Y,N)",,!,Print Cheque Not Clear?
ISFLD->PAGE1,,,1,,,,,,From Page
ISFLD->PAGE2,,,1,,,,,,To Page
ISFLD->LINE,,,1,,,,,,Lines a Page
