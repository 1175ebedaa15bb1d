[print options]
* Attachment of PND.53: the tax withheld in the month, as the Revenue Department's form
Output=Screen
Lines=60
Right=175
Top=2
[master file]
File=ISTAX
System=DATA_PATH
Tag=ISTAX2
[report frame]
Ti::~Z
He:^Attachment of PND.53^`Sheet \P
He:^income paid to juristic persons, sections 3 tredecim and 69 bis^
He:Tax ID of the withholding agent ~I             ~B
He:Withholding agent \NAME`Month of payment ~M
He:\LINE
He:No.    Payee          Branch         Name and address of the payee             Date        Type of income              Rate         Amount paid    Tax withheld Condition
He:       Tax ID                        (company, partnership, ...)               paid        paid                           %           this time    and remitted
He:\LINE
Bo:~C     ~X             ~O             ~N                                        ~D          ~Q                        ~R      ~A                 ~T              ~K
Bo:                                     ~L
Su:\LINE
Su:Total income and tax remitted (to be added to the other sheets, if any)                                                      ~S                 ~U
Su:\DLINE
Su:(Number the lines on from sheet to sheet for each type of income)
Su:Condition: 1 withheld at source   2 paid by the payer every time   3 paid by the payer once
Su:
Su:`Signature ...................................... Payer
Su:`(..........................................)
Su:`Position ...................................
Su:`Filed on ....................................
[end frame]
[data spec]
~Z: 1 "","","N1=0;T1=0;T2=0"
~I: 13 "","p_taxid()",""
~B: 20 "","s_branch()",""
~M: 7 "MM/YYYY","@d_fromprd()",""
~C: 5 "99999","N1","N1=N1+1"
~X: -13 "","TAXID",""
~O: 13 "","s_branch(ORGNUM)",""
~N: -40 "","N2","N2=TRIM(PRENAM)+' '+NAME"
~L: -100 "","ADDR",""
~D: 8 "","TAXDAT",""
~Q: -25 "","TAXDES",""
~R: 6 "999.99","TAXRAT",""
~A: 18 "999,999,999,999.99","AMOUNT","T1=T1+AMOUNT"
~T: 15 "999,999,999.99","TAXAMT","T2=T2+TAXAMT"
~K: 1 "","TAXCOND",""
~S: 18 "999,999,999,999.99","T1",""
~U: 15 "999,999,999.99","T2",""
