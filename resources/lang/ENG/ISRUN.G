* Document series set-up: every field a layout may show; each type's template places its own
[General]
File=ISRUN
ConfirmToSave=N
[Field]
POSDES,,,1,,,,,,Name (Thai)
POSDES2,,,1,,,,,,Name (English)
PREFIX,,,1,,,v_prefix,f_prefix,!!,Prefix of the document numbers
DOCNUM,,,1,,,fill_zero,,9999999,Next number to issue
JNLTYP,EditBt,isrungl_sl,1,,"wg_isrun(GL,1,LOOKTXT1)","vg_isrun(GL)",,!!,Journal book the documents post to
ISFLD->LOOKTXT1,Static,,0
DEPCOD,EditBt,isdepxsl,1,,"w_tab(50,0,LOOKTXT2)","vb_tab(50,0,LOOKTXT2)",,!!!!,Department
ISFLD->LOOKTXT2,Static,,0
JNLEXP,,,1,,,,,,Description of the journal voucher
ACCNUM01,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM2,TXT1,1)",frun_clr,,Account 01
ISFLD->TXT1,Static,,0
ACCNUM02,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM2,TXT2,1)",frun_clr,,Account 02
ISFLD->TXT2,Static,,0
ACCNUM03,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM2,TXT3,1)",frun_clr,,Account 03
ISFLD->TXT3,Static,,0
ACCNUM04,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM2,TXT4,1)",frun_clr,,Account 04
ISFLD->TXT4,Static,,0
ACCNUM05,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM2,TXT5,1)",frun_clr,,Account 05
ISFLD->TXT5,Static,,0
ACCNUM06,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM2,TXT6,1)",frun_clr,,Account 06
ISFLD->TXT6,Static,,0
ACCNUM07,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM2,TXT7,1)",frun_clr,,Account 07
ISFLD->TXT7,Static,,0
ACCNUM08,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM2,TXT8,1)",frun_clr,,Account 08
ISFLD->TXT8,Static,,0
ACCNUM09,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM2,TXT9,1)",frun_clr,,Account 09
ISFLD->TXT9,Static,,0
ACCNUM10,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM2,TXTA,1)",frun_clr,,Account 10
ISFLD->TXTA,Static,,0
VAT_INITEM,,,1,,,"vb_pickup(Y,N)",,!,Separate VAT Type in Item  [ Y/N ]
FLGVAT,,,1,,,"vb_pickup(1,2)",,9,Price Type  [ 1=Tax included  2=Tax excluded ]
VATRAT,,,1,,,,,,VAT Rate (%)
PVATPRORAT,,,1,,,"vb_pickup(Y,N,A)",,!,Prorate Purchase Tax?  [ Y/N/A=Ask when issue bill ]
SRV_VATTYP,,,1,,,,,!,VAT Responsibility for Service
LOCCOD,,,1,,,,,!!!!,Location
RESERVE1,,,1,,,"vb_pickup(Y,N)",,!,Goods transferred from another branch  [ Y/N ]
APPROV_LEV,,,1,,,,,9,Authorize Level for Approve  [ 0=Do not approve,  or 1-9 ]
APPROV_MET,,,1,,,"vb_pickup(1,2)",,9,Approve Method  [ 1=Print first, 2=Approve first ]
REPRN_LEV,,,1,,,,,9,Authorize Level for Reprint  [ 0=Do not authorize,  or 1-9 ]
