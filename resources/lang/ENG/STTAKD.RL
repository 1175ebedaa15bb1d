[print options]
* Inventory reconciliation: the counted total against the book quantity at the count date
Output=Screen
Lines=60
Right=110
Top=1
[master file]
File=STTAK
System=DATA_PATH
Tag=STTAK1
[report frame]
He:\NAME`Page \P
He:^INVENTORY RECONCILIATION REPORT^
He:\LINE
He:    Loc. Stock Code           Description                    Date          Counted         Book   Difference
He:\LINE
Bo:~Z ~Y ~L   ~C                   ~D                             ~T       ~N           ~B           ~X
Su:\LINE
[end frame]
[data spec]
~Z: 1 "","set_asdate()",""
~Y: 1 "","stloc_locbald()",""
~L: 4 "","LOCCOD",""
~C: 20 "","STKCOD",""
~D: -30 "","STMAS->STKDES2",""
~T: 8 "","TAKDAT",""
~N: 12 "99,999.9999","TOTQTY",""
~B: 12 "99,999.9999","STLOC->LOCBAL",""
~X: 12 "99,999.9999","Y1","Y1=TOTQTY-STLOC->LOCBAL"
