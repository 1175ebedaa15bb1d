[print options]
* Purchase Tax Report of a month without entries
Output=Screen
Lines=60
Right=140
Top=2
Report Type=Financial
[master file]
File=ISVAT
System=DATA_PATH
Tag=ISVAT1
[report frame]
He:\NAME`Page \P
He:^Purchase Tax Report^
He:^Month ~M^
He:Tax ID ~I
He:Establishment ~B
He:\LINE
He:No.   Date     Tax Invoice No.  Supplier Name                            Tax ID        Branch           Amount before VAT               VAT
He:\LINE
Bo:
Bo:^*** No Transaction ***^
Bo:
Bo:\LINE
Bo:Total                                                                                                                0.00              0.00
Bo:\DLINE
[end frame]
[data spec]
~M: 7 "","fromprd()",""
~I: 13 "","p_taxid()",""
~B: 20 "","p_orgtxt()",""
