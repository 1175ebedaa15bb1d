[print options]
* Checking of credit line: the customer's limit, balance and what is left
Output=Screen
Lines=40
Right=80
Top=1
[master file]
File=ARMAS
System=DATA_PATH
Tag=ARMAS1
[report frame]
He:\NAME`Page \P
He:^Checking of Credit Line^
He:\LINE
Bo:Customer     ~C         ~N                                                          
Bo:Credit Line  ~L              
Bo:Balance      ~B              
Bo:Cheques      ~Q              
Bo:Available    ~A              
Bo:\LINE
[end frame]
[data spec]
~C: 10 "","CUSCOD",""
~N: 60 "","CUSNAM",""
~L: 16 "999,999,999.99","CRLINE",""
~B: 16 "999,999,999.99","BALANCE",""
~Q: 16 "999,999,999.99","CHQRCV",""
~A: 16 "999,999,999.99","Y1","Y1=CRLINE-BALANCE-CHQRCV"
