[print options]
* Physical count check report: the figures counted on each line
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
He:^PHYSICAL COUNT CHECK REPORT^
He:\LINE
He:Loc. Stock Code           Description                    Shelf           Packs Unit        Loose      Counted S
He:\LINE
Bo:~L   ~C                   ~D                             ~S       ~P           ~U   ~Q           ~N           ~F
Su:\LINE
[end frame]
[data spec]
~L: 4 "","LOCCOD",""
~C: 20 "","STKCOD",""
~D: -30 "","STMAS->STKDES2",""
~S: 8 "","AREA",""
~P: 12 "99,999.9999","CTAKQTY",""
~U: 4 "","CQUCOD",""
~Q: 12 "99,999.9999","TAKQTY",""
~N: 12 "99,999.9999","TOTQTY",""
~F: 1 "","TAKFLG",""
