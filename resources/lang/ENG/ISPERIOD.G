* New fiscal year setting
[General]
HelpFile=yrend.htm
ConfirmToSave=N
[Field]
ISPRD->BEG1,,,2,,,,,,New Fiscal Year Start
ISPRD->END1,,,1,,,v_pdate,,,New Year  Prd. 1 End of Period
ISPRD->END2,,,1,,,v_pdate,,,New Year  Prd. 2 End of Period
ISPRD->END3,,,1,,,v_pdate,,,New Year  Prd. 3 End of Period
ISPRD->END4,,,1,,,v_pdate,,,New Year  Prd. 4 End of Period
ISPRD->END5,,,1,,,v_pdate,,,New Year  Prd. 5 End of Period
ISPRD->END6,,,1,,,v_pdate,,,New Year  Prd. 6 End of Period
ISPRD->END7,,,1,,,v_pdate,,,New Year  Prd. 7 End of Period
ISPRD->END8,,,1,,,v_pdate,,,New Year  Prd. 8 End of Period
ISPRD->END9,,,1,,,v_pdate,,,New Year  Prd. 9 End of Period
ISPRD->END10,,,1,,,v_pdate,,,New Year  Prd. 10 End of Period
ISPRD->END11,,,1,,,v_pdate,,,New Year  Prd. 11 End of Period
ISPRD->END12,,,1,,,v_pdate,,,New Year  Prd. 12 End of Period
ISPRD->END1NY,,,1,,,v_pdate,,,Next Year  Prd. 1 End of Period
ISPRD->END2NY,,,1,,,v_pdate,,,Next Year  Prd. 2 End of Period
ISPRD->END3NY,,,1,,,v_pdate,,,Next Year  Prd. 3 End of Period
ISPRD->END4NY,,,1,,,v_pdate,,,Next Year  Prd. 4 End of Period
ISPRD->END5NY,,,1,,,v_pdate,,,Next Year  Prd. 5 End of Period
ISPRD->END6NY,,,1,,,v_pdate,,,Next Year  Prd. 6 End of Period
ISPRD->END7NY,,,1,,,v_pdate,,,Next Year  Prd. 7 End of Period
ISPRD->END8NY,,,1,,,v_pdate,,,Next Year  Prd. 8 End of Period
ISPRD->END9NY,,,1,,,v_pdate,,,Next Year  Prd. 9 End of Period
ISPRD->END10NY,,,1,,,v_pdate,,,Next Year  Prd. 10 End of Period
ISPRD->END11NY,,,1,,,v_pdate,,,Next Year  Prd. 11 End of Period
ISPRD->END12NY,,,1,,,v_pdate,,,Next Year  Prd. 12 End of Period
ISFLD->DATE1,,,2,,,,,,Clear Data Range
ISFLD->DATE2,,,2,,,,,,to
