[print options]
* PND.53 on the Revenue Department's layout: the slips of the month
Output=Screen
Lines=60
Right=150
Top=2
[master file]
File=ISTAX
System=DATA_PATH
Tag=ISTAX2
[report frame]
Ti::~Z
He:\NAME`Page \P
He:^Attachment of PND.53: tax withheld^
He:^Month ~M^
He:\LINE
He:No.   Tax ID        Branch Payee Name                               Paid on  Type of Payment      Rate          Amount Paid    Tax Withheld C
He:\LINE
Bo:~C    ~X            ~O     ~N                                       ~D       ~P                   ~R     ~A                 ~T              ~K
Su:\LINE
Su:Total                                                                                                    ~S                 ~U
Su:\DLINE
[end frame]
[data spec]
~Z: 1 "","","N1=0;T1=0;T2=0"
~M: 7 "MM/YYYY","@d_fromprd()",""
~C: 5 "99999","N1","N1=N1+1"
~X: -13 "","TAXID",""
~O: 6 "99999","ORGNUM",""
~N: -40 "","NAME",""
~D: 8 "","TAXDAT",""
~P: -20 "","TAXDES",""
~R: 6 "999.99","TAXRAT",""
~A: 18 "999,999,999,999.99","AMOUNT","T1=T1+AMOUNT"
~T: 15 "999,999,999.99","TAXAMT","T2=T2+TAXAMT"
~K: 1 "","TAXCOND",""
~S: 18 "999,999,999,999.99","T1",""
~U: 15 "999,999,999.99","T2",""
