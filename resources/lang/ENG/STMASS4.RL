[print options]
* Income items: a sheet per item with its accounts
Output=Screen
Lines=60
Right=80
Top=1
[master file]
File=STMAS
System=DATA_PATH
Tag=STMAS1
[report frame]
He:\NAME`Page \P
He:^Income^
He:\LINE
Bo:Code         ~C                  
Bo:Description  ~N                                                
Bo:Group        ~G     Measure ~U   VAT ~X
Bo:Sell Price   ~P              
Bo:Set          ~A  
Bo:Remark       ~R                                                
Bo:\LINE
[end frame]
[data spec]
~C: 20 "","STKCOD",""
~N: 50 "","STKDES2",""
~G: 4 "","STKGRP",""
~U: 2 "","QUCOD",""
~X: 1 "","VATCOD",""
~P: 16 "999,999,999.99","SELLPR1",""
~A: 4 "","ACCCOD",""
~R: 50 "","REMARK",""
