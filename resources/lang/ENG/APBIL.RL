[print options]
* Billing acknowledgement: the supplier, the documents billed with what remains to pay, the appointment date and the signature
Output=Screen
Lines=60
Right=100
Top=1
[master file]
File=APBIL
System=DATA_PATH
Tag=APBIL1
[item file]
File=APTRN
System=DATA_PATH
Tag=APTRN4
[report frame]
He:\NAME`Page \P
Ih:^BILLING ACKNOWLEDGEMENT^;1 APTRN->BILREF APBIL->BILNUM
Ih:No. ~V                  Date ~D            Appointment ~A;1 APTRN->BILREF APBIL->BILNUM
Ih:Supplier ~C         ~N                                      ;1 APTRN->BILREF APBIL->BILNUM
Ih:\LINE;1 APTRN->BILREF APBIL->BILNUM
Ih:Document No.    Date        Due date     Invoice No.             Net amount     Remaining;1 APTRN->BILREF APBIL->BILNUM
Ib:~I              ~E          ~F           ~R                     ~M             ~L           ;1 APTRN->BILREF APBIL->BILNUM
If:\LINE;1 APTRN->BILREF APBIL->BILNUM
If:                                                            Total        ~T              ;1 APTRN->BILREF APBIL->BILNUM
If:;1 APTRN->BILREF APBIL->BILNUM
If:Received by ______________    Date ______________;1 APTRN->BILREF APBIL->BILNUM
[end frame]
[data spec]
~V: 12 "","BILNUM",""
~D: 8 "","BILDAT",""
~A: 8 "","APPDAT",""
~C: 10 "","SUPCOD",""
~N: -40 "","APMAS->SUPNAM",""
~I: 12 "","APTRN->DOCNUM",""
~E: 8 "","APTRN->DOCDAT",""
~F: 8 "","APTRN->DUEDAT",""
~R: 15 "","APTRN->REFNUM",""
~M: 13 "99,999,999.99","APTRN->NETAMT",""
~L: 13 "99,999,999.99","APTRN->REMAMT",""
~T: 16 "9,999,999,999.99","APBIL->NETAMT",""
