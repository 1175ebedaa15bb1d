* Scope of a VAT register print
[General]
ConfirmToSave=N
[Field]
ISFLD->VATPRD,,,1,,,v_vatprd,,,VAT Month  (blank: by dates)
ISFLD->DATE1,,,1,,,,,,From Date
ISFLD->DATE2,,,1,,,,,,To Date
ISFLD->DEP1,,,1,,,,,!!!!,Department  (* = all)
ISFLD->PAGE1,,,1,,,,,99999,From Page
ISFLD->PAGE2,,,1,,,,,99999,To Page
ISFLD->LINE,,,2,,,,,999,Lines per Page
