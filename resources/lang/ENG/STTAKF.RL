[print options]
* Physical count worksheet: the lines of each location, with room for the counted packs and loose units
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
He:^PHYSICAL COUNT WORKSHEET^
He:\LINE
He:Loc. Stock Code           Description                    Shelf    Date     Packs        Unit Loose
He:\LINE
Bo:~L   ~C                   ~D                             ~S       ~T       ____________ ~U   ____________
Su:\LINE
Su:Counted by ______________    Checked by ______________
[end frame]
[data spec]
~L: 4 "","LOCCOD",""
~C: 20 "","STKCOD",""
~D: -30 "","STMAS->STKDES2",""
~S: 8 "","AREA",""
~T: 8 "","TAKDAT",""
~U: 4 "","CQUCOD",""
