[print options]
* Cheque deposit slip: the slip, its cheques, the fee with its VAT and withholding tax, and the net amount
Output=Screen
Lines=33
Right=100
Top=1
[master file]
File=BKTRN
System=DATA_PATH
Tag=BKTRN3
Filter=BKTRNTYP='BQ'
[item file]
File=BKTRNIT
System=DATA_PATH
Tag=BKTRNIT1
[report frame]
He:\NAME`Page \P
He:^CHEQUE DEPOSIT SLIP^
He:Pay-in Slip# ~V          Pay-in Date ~D        Bank ~B
He:Remark ~E
He:\LINE
Ih:Cheque No.    Date      Customer    Drawer                         Bank                    Amount;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
Ib:~C            ~T        ~U          ~N                             ~K           ~A              ;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:\LINE;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:                                                        Total           ~S;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:                                                        Bank charges    ~F;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:                                                        VAT             ~W;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:                                                        Withholding tax ~H;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:                                                        Net amount      ~M;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:\DLINE;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:Paid in by ______________    Received by ______________;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
[end frame]
[data spec]
~V: 12 "","CHQNUM",""
~D: 8 "","CHQDAT",""
~B: 2 "","BNKACC",""
~E: 50 "","REMARK",""
~C: 13 "","BKTRNIT->CHQNUM",""
~T: 9 "","c_bqchq(DATE)",""
~U: 11 "","c_bqchq(CUST)",""
~N: 30 "","c_bqchq(NAME)",""
~K: 12 "","c_bqchq(BANK)",""
~A: 16 "","c_bqchq(AMT)",""
~S: 16 "9,999,999,999.99","AMOUNT",""
~F: 16 "9,999,999,999.99","CHARGE",""
~W: 16 "9,999,999,999.99","VATAMT",""
~H: 16 "9,999,999,999.99","REMCUT",""
~M: 16 "9,999,999,999.99","NETAMT",""
