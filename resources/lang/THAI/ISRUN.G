* กำหนดเลขที่เอกสาร: ทุกช่องที่หน้าจอของแต่ละประเภทเอกสารอาจแสดง
[General]
File=ISRUN
ConfirmToSave=N
[Field]
POSDES,,,1,,,,,,ชื่อ (ไทย)
POSDES2,,,1,,,,,,ชื่อ (อังกฤษ)
PREFIX,,,1,,,v_prefix,f_prefix,!!,รหัสนำหน้าเลขที่เอกสาร
DOCNUM,,,1,,,fill_zero,,9999999,เลขที่ถัดไปที่จะออก
JNLTYP,EditBt,isrungl_sl,1,,"wg_isrun(GL,1,LOOKTXT1)","vg_isrun(GL)",,!!,สมุดรายวันที่ผ่านรายการ
ISFLD->LOOKTXT1,Static,,0
DEPCOD,EditBt,isdepxsl,1,,"w_tab(50,0,LOOKTXT2)","vb_tab(50,0,LOOKTXT2)",,!!!!,แผนก
ISFLD->LOOKTXT2,Static,,0
JNLEXP,,,1,,,,,,คำอธิบายใบสำคัญ
ACCNUM01,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM,TXT1,1)",frun_clr,,บัญชี 01
ISFLD->TXT1,Static,,0
ACCNUM02,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM,TXT2,1)",frun_clr,,บัญชี 02
ISFLD->TXT2,Static,,0
ACCNUM03,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM,TXT3,1)",frun_clr,,บัญชี 03
ISFLD->TXT3,Static,,0
ACCNUM04,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM,TXT4,1)",frun_clr,,บัญชี 04
ISFLD->TXT4,Static,,0
ACCNUM05,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM,TXT5,1)",frun_clr,,บัญชี 05
ISFLD->TXT5,Static,,0
ACCNUM06,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM,TXT6,1)",frun_clr,,บัญชี 06
ISFLD->TXT6,Static,,0
ACCNUM07,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM,TXT7,1)",frun_clr,,บัญชี 07
ISFLD->TXT7,Static,,0
ACCNUM08,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM,TXT8,1)",frun_clr,,บัญชี 08
ISFLD->TXT8,Static,,0
ACCNUM09,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM,TXT9,1)",frun_clr,,บัญชี 09
ISFLD->TXT9,Static,,0
ACCNUM10,EditBt,glaccsl,1,,,"acc_valid(GLACC,GLACC1,GLACC->ACCNAM,TXTA,1)",frun_clr,,บัญชี 10
ISFLD->TXTA,Static,,0
VAT_INITEM,,,1,,,"vb_pickup(Y,N)",,!,แยกประเภทภาษีในรายการ  [ Y/N ]
FLGVAT,,,1,,,"vb_pickup(1,2)",,9,ประเภทราคา  [ 1=รวมภาษี  2=แยกภาษี ]
VATRAT,,,1,,,,,,อัตราภาษีมูลค่าเพิ่ม (%)
PVATPRORAT,,,1,,,"vb_pickup(Y,N,A)",,!,เฉลี่ยภาษีซื้อ?  [ Y/N/A=ถามเมื่อออกเอกสาร ]
SRV_VATTYP,,,1,,,,,!,ความรับผิดภาษีสำหรับบริการ
LOCCOD,,,1,,,,,!!!!,คลังสินค้า
RESERVE1,,,1,,,"vb_pickup(Y,N)",,!,รับโอนสินค้าจากสาขาอื่น  [ Y/N ]
APPROV_LEV,,,1,,,,,9,ระดับผู้อนุมัติ  [ 0=ไม่ต้องอนุมัติ,  หรือ 1-9 ]
APPROV_MET,,,1,,,"vb_pickup(1,2)",,9,วิธีอนุมัติ  [ 1=พิมพ์ก่อน, 2=อนุมัติก่อน ]
REPRN_LEV,,,1,,,,,9,ระดับผู้อนุมัติพิมพ์ซ้ำ  [ 0=ไม่ต้องอนุมัติ,  หรือ 1-9 ]
