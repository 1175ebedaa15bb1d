[print options]
* Purchase Tax Report of one month, on the Revenue Department's layout
Output=Screen
Lines=60
Right=140
Top=2
[master file]
File=ISVAT
System=DATA_PATH
Tag=ISVAT4
[report frame]
Ti::~Z
He:\NAME`Page \P
He:^Purchase Tax Report^
He:^Month ~M^
He:Tax ID ~I
He:Establishment ~B
He:\LINE
He:No.   Date     Tax Invoice No.  Supplier Name                            Tax ID        Branch           Amount before VAT               VAT
He:\LINE
Bo:~Q    ~D       ~R               ~N                                       ~X            ~O               ~A               ~V
Su:\LINE
Su:Total                                                                                                   ~T               ~U
Su:\DLINE
[end frame]
[data spec]
~Z: 1 "","","N1=0;T1=0;T2=0"
~M: 7 "","fromprd()",""
~I: 13 "","p_taxid()",""
~B: 20 "","p_orgtxt()",""
~Q: 5 "99999","N1","N1=N1+1"
~D: 8 "","VATDAT",""
~R: 16 "","REFNUM",""
~N: -40 "","N2","N2=TRIM(PRENAM)+' '+DESCRP"
~X: -13 "","TAXID",""
~O: 16 "","p_orgtxt(ORGNUM)",""
~A: 17 "99,999,999,999.99","A1","A1=IIF(RECTYP='5',-AMT01,AMT01);T1=T1+A1"
~V: 18 "999,999,999,999.99","V1","V1=IIF(RECTYP='5',-VAT01,VAT01);T2=T2+V1"
~T: 17 "99,999,999,999.99","T1",""
~U: 18 "999,999,999,999.99","T2",""
