[print options]
* Billing slip: the customer's documents with dates, due dates, amounts, the total and the appointment date
Output=Screen
Lines=60
Right=100
Top=1
[master file]
File=ARBIL
System=DATA_PATH
Tag=ARBIL1
[item file]
File=ARTRN
System=DATA_PATH
Tag=ARTRN4
[report frame]
He:\NAME`Page \P
He:~SA
He:~SB
Ih:^Billing Slip^;1 ARTRN->BILREF ARBIL->BILNUM
Ih:;1 ARTRN->BILREF ARBIL->BILNUM
Ih:Customer     ~C         ~N                                              No.           ~B;1 ARTRN->BILREF ARBIL->BILNUM
Ih:Address      ~A1                                                        Date          ~T;1 ARTRN->BILREF ARBIL->BILNUM
Ih:             ~A2                                                        Appointment   ~P;1 ARTRN->BILREF ARBIL->BILNUM
Ih:             ~A3                                          ~Z;1 ARTRN->BILREF ARBIL->BILNUM
Ih:\LINE;1 ARTRN->BILREF ARBIL->BILNUM
Ih:Document No. Type     Date      Due Date           Amount         Balance;1 ARTRN->BILREF ARBIL->BILNUM
Ib:~V           ~K       ~D        ~U        ~G              ~A;1 ARTRN->BILREF ARBIL->BILNUM
If:\LINE;1 ARTRN->BILREF ARBIL->BILNUM
If:Total                                                     ~S;1 ARTRN->BILREF ARBIL->BILNUM
If:\DLINE;1 ARTRN->BILREF ARBIL->BILNUM
If:;1 ARTRN->BILREF ARBIL->BILNUM
If:________________                 ________________;1 ARTRN->BILREF ARBIL->BILNUM
If:Received by                          Billed by;1 ARTRN->BILREF ARBIL->BILNUM
If:Date ____/____/____                Date ____/____/____;1 ARTRN->BILREF ARBIL->BILNUM
[end frame]
[data spec]
~SA: 50 "","p_addr1()",""
~SB: 50 "","p_addr2()",""
~B: 12 "","BILNUM",""
~T: 8 "","BILDAT",""
~P: 8 "","APPDAT",""
~C: 10 "","CUSCOD",""
~N: -45 "","NM","NM=TRIM(ARMAS->PRENAM)+' '+ARMAS->CUSNAM"
~A1: -50 "","ARMAS->ADDR01",""
~A2: -50 "","ARMAS->ADDR02",""
~A3: -44 "","ARMAS->ADDR03",""
~Z: 5 "","ARMAS->ZIPCOD",""
~S: 15 "999,999,999.99","NETAMT",""
~V: 12 "","ARTRN->DOCNUM",""
~K: 6 "","ARTRN->RECTYP",""
~D: 8 "","ARTRN->DOCDAT",""
~U: 8 "","ARTRN->DUEDAT",""
~G: 15 "999,999,999.99","ARTRN->NETAMT",""
~A: 15 "999,999,999.99","ARTRN->REMAMT",""
