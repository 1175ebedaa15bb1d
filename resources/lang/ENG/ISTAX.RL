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
Bo:  Name ~Q
Bo:  Tax ID ~X
Bo:  Address ~R
Bo:Form line ~T   ~F1 PND.1a ~F2 PND.1a spec. ~F3 PND.2 ~F4 PND.3 ~F5 PND.2a ~F6 PND.3a ~F7 PND.53
Bo:\LINE
Bo:Type of income paid                         Date paid          Amount paid           Tax withheld
Bo:\LINE
Bo:~D                                        ~W        ~M                  ~K
Bo:\LINE
Bo:Total paid and tax withheld                                        ~S                  ~U
Bo:Total tax withheld (in words) ~B
Bo:Payer  ~H1(1) withheld at source  ~H2(2) paid by the payer every time  ~H3(3) paid by the payer once  ~H4(4) other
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
~Q: -80 "","Q1","Q1=TRIM(PRENAM)+' '+NAME"
~X: -13 "","TAXID",""
~R: -100 "","ADDR",""
~T: 4 "9999","@n_seqform()",""
~D: -40 "","TAXDES",""
~W: 8 "","TAXDAT",""
~M: 18 "999,999,999,999.99","AMOUNT",""
~K: 15 "999,999,999.99","TAXAMT",""
~S: 18 "999,999,999,999.99","AMOUNT",""
~U: 15 "999,999,999.99","TAXAMT",""
~B: -80 "","e_baht(TAXAMT)",""
~F1: 3 "","F1","F1=IIF(TRIM(TAXTYP)='S01','[X]','[ ]')"
~F2: 3 "","F2","F2='[ ]'"
~F3: 3 "","F3","F3=IIF(TRIM(TAXTYP)='S02','[X]','[ ]')"
~F4: 3 "","F4","F4=IIF(TRIM(TAXTYP)='S03','[X]','[ ]')"
~F5: 3 "","F5","F5='[ ]'"
~F6: 3 "","F6","F6='[ ]'"
~F7: 3 "","F7","F7=IIF(TRIM(TAXTYP)='S53','[X]','[ ]')"
~H1: 3 "","H1","H1=IIF(TAXCOND='1','[X]','[ ]')"
~H2: 3 "","H2","H2=IIF(TAXCOND='2','[X]','[ ]')"
~H3: 3 "","H3","H3=IIF(TAXCOND='3','[X]','[ ]')"
~H4: 3 "","H4","H4=IIF(TAXCOND$'123','[ ]','[X]')"
~E: 8 "","@d_prndat()",""
