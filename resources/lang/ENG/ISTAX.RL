[print options]
* Withholding tax certificate under section 50 bis: the form before 31 March 2002
Output=Screen
Lines=66
Right=110
Top=1
[master file]
File=ISTAX
System=DATA_PATH
Tag=ISTAX1
[report frame]
Bo:^WITHHOLDING TAX CERTIFICATE^
Bo:^under section 50 bis of the Revenue Code^
Bo:Copy 1 (for the payee, to be attached to the tax return)
Bo:Copy 2 (for the payee, to be kept as evidence)
Bo:`Book/No. ~N
Bo:Payer (withholding agent)
Bo:  Name \NAME
Bo:  Tax ID ~I
Bo:  Address ~A
Bo:Payee
Bo:  Name ~P              ~Q
Bo:  Tax ID ~X
Bo:  Address ~R
Bo:Line of the form ~T   (PND.1a  PND.1a special  PND.2  PND.3  PND.2a  PND.3a  PND.53)
Bo:\LINE
Bo:Type of income paid                         Date paid          Amount paid           Tax withheld
Bo:\LINE
Bo:~D                                        ~W        ~M                  ~K
Bo:\LINE
Bo:Total paid and tax withheld                                        ~S                  ~U
Bo:Total tax withheld (in words) ~B
Bo:Payer  ~H   (1) withheld at source  (2) paid by the payer every time  (3) paid by the payer once  (4) other
Bo:
Bo:Warning: a withholding agent who fails to issue this certificate under section 50 bis of the Revenue Code
Bo:         is liable to the penalty of section 35 of the Revenue Code.
Bo:
Bo:I certify that the above statements are true and correct.
Bo:
Bo:`Signature ...................................... Payer
Bo:`Date of issue ~E
Bo:`Company seal (if any)
[end frame]
[data spec]
~N: 12 "","TAXNUM",""
~I: 13 "","p_taxid()",""
~A: 60 "","p_addr()",""
~P: 15 "","PRENAM",""
~Q: 60 "","NAME",""
~X: 13 "","TAXID",""
~R: 80 "","ADDR",""
~T: 4 "","TAXTYP",""
~D: 40 "","TAXDES",""
~W: 8 "","TAXDAT",""
~M: 18 "999,999,999,999.99","AMOUNT",""
~K: 15 "999,999,999.99","TAXAMT",""
~S: 18 "999,999,999,999.99","AMOUNT",""
~U: 15 "999,999,999.99","TAXAMT",""
~B: 80 "","e_baht(TAXAMT)",""
~H: 1 "","TAXCOND",""
~E: 8 "","@d_prndat()",""
