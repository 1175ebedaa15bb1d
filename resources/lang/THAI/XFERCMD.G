* แฟ้มคำสั่งการโอนข้อมูลระหว่างสาขา
* Record lines begin with a blank or TAB; fields are separated by ';'.
[DESCRIPTN]
  QV branch transfer
[DOC_SELECT]
* code and text              ; header ; filter over the header table
  APAE จ่ายเงินมัดจำ                     ; APTRN  ; RECTYP='0'
  APHP ซื้อเงินสด                        ; APTRN  ; RECTYP='1'
  APRR ซื้อเงินเชื่อ                     ; APTRN  ; RECTYP='3'
  APDR ลดหนี้จากผู้จำหน่าย               ; APTRN  ; RECTYP='4'
  APGR ส่งคืนสินค้า                      ; APTRN  ; RECTYP='5'
  APPS จ่ายชำระหนี้                      ; APTRN  ; RECTYP='9'
  APOE ค่าใช้จ่ายอื่น                    ; APTRN  ; RECTYP='7'
  ARAI รับเงินมัดจำ                      ; ARTRN  ; RECTYP='0'
  ARHS ขายเงินสด                         ; ARTRN  ; RECTYP='1'
  ARIV ขายเงินเชื่อ                      ; ARTRN  ; RECTYP='3'
  ARDN เพิ่มหนี้                         ; ARTRN  ; RECTYP='4'
  ARSR รับคืนสินค้า/ลดหนี้               ; ARTRN  ; RECTYP='5'
  ARRE รับชำระหนี้                       ; ARTRN  ; RECTYP='9'
  AROI รายได้อื่น                        ; ARTRN  ; RECTYP='7'
  BKQR เช็ครับและใบนำฝาก               ; BKTRN  ; BKTRNTYP='QR'.OR.BKTRNTYP='BQ'
  BKQP เช็คจ่าย                          ; BKTRN  ; BKTRNTYP='QP'
  BKBD ฝากเงิน                           ; BKTRN  ; BKTRNTYP='BD'
  BKBW ถอนเงิน                           ; BKTRN  ; BKTRNTYP='BW'
  BKBT โอนเงินระหว่างบัญชี               ; BKTRN  ; BKTRNTYP='BT'.OR.BKTRNTYP='Bx'
  BKBU รายได้จากธนาคาร                   ; BKTRN  ; BKTRNTYP='BU'
  BKBV ค่าธรรมเนียมธนาคาร                ; BKTRN  ; BKTRNTYP='BV'
  BKWQ ถอนเงินด้วยเช็ค                   ; BKTRN  ; BKTRNTYP='WQ'
  STOU เบิกใช้ภายใน                      ; STTRN  ; POSOPR='6'
  STRL โอนย้ายสินค้าระหว่างคลัง          ; STTRN  ; POSOPR='4'.OR.POSOPR='1'
  STJU ปรับปรุงจำนวนสินค้า               ; STTRN  ; POSOPR='8'.OR.POSOPR=':'
  STCA ปรับปรุงต้นทุนสินค้า              ; STTRN  ; POSOPR='5'
* Journal books: '?' stands for the book code chosen in the configuration.
  GL00 สมุดรายวัน 1                      ; GLJNL  ; VOUCHER='?'
  GL01 สมุดรายวัน 2                      ; GLJNL  ; VOUCHER='?'
  GL02 สมุดรายวัน 3                      ; GLJNL  ; VOUCHER='?'
  GL03 สมุดรายวัน 4                      ; GLJNL  ; VOUCHER='?'
  GL04 สมุดรายวัน 5                      ; GLJNL  ; VOUCHER='?'
  GL05 สมุดรายวัน 6                      ; GLJNL  ; VOUCHER='?'
[DOC_HEADER]
* table ; export tag ; date field ; flag ; merge tag ; extra
  APTRN  ; APTRN5  ; DOCDAT ; N ; APTRN1 ;
  ARTRN  ; ARTRN5  ; DOCDAT ; N ; ARTRN1 ;
  BKTRN  ; BKTRN16 ; TRNDAT ; N ; BKTRN6 ;
  STTRN  ; STTRN3  ; DOCDAT ; N ; STTRN1 ;
  GLJNL  ; GLJNL7  ; VOUDAT ; N ; GLJNL1 ;
[DOC_ITEMS]
* lines ; tag ; header ; key on the header ; once
  STCRD   ; STCRD3   ; APTRN ; DOCNUM  ; 0
  APRCPIT ; APRCPIT1 ; APTRN ; DOCNUM  ; 0
  APRCPCQ ; APRCPCQ1 ; APTRN ; DOCNUM  ; 0
  ARTRNRM ; ARTRNRM1 ; APTRN ; DOCNUM  ; 0
  STCRD   ; STCRD3   ; ARTRN ; DOCNUM  ; 0
  ARRCPIT ; ARRCPIT1 ; ARTRN ; DOCNUM  ; 0
  ARRCPCQ ; ARRCPCQ1 ; ARTRN ; DOCNUM  ; 0
  ARTRNRM ; ARTRNRM1 ; ARTRN ; DOCNUM  ; 0
  STCRD   ; STCRD3   ; STTRN ; DOCNUM  ; 0
  ARTRNRM ; ARTRNRM1 ; STTRN ; DOCNUM  ; 0
  BKTRNIT ; BKTRNIT1 ; BKTRN ; CHQNUM  ; 0
  ARTRNRM ; ARTRNRM1 ; BKTRN ; CHQNUM  ; 0
  GLJNLIT ; GLJNLIT1 ; GLJNL ; VOUCHER ; 0
[DOC_RELATE]
* table ; tag ; driving table ; key ; once ; option ; counted
  ARMAS ; ARMAS1 ; ARTRN   ; CUSCOD ; 1 ; CUS   ; 1
  APMAS ; APMAS1 ; APTRN   ; SUPCOD ; 1 ; SUP   ; 1
  OESLM ; OESLM1 ; ARTRN   ; SLMCOD ; 1 ; SLM   ; 1
  STMAS ; STMAS1 ; STCRD   ; STKCOD ; 1 ; STK   ; 1
  GLACC ; GLACC1 ; GLJNLIT ; ACCNUM ; 1 ; ACC   ; 1
  BKMAS ; BKMAS1 ; BKTRN   ; BNKACC ; 1 ; BNK   ; 1
  BKTRN ; BKTRN3 ; ARRCPCQ ; CHQNUM ; 1 ; ALWAYS; 0
  BKTRN ; BKTRN3 ; APRCPCQ ; CHQNUM ; 1 ; ALWAYS; 0
[DOC_MAS_OPTN]
* code and text ; option ; note
  MCUS ลูกค้า                            ; CUS; เฉพาะรายการที่ยังไม่มี
  MSUP ผู้จำหน่าย                        ; SUP; เฉพาะรายการที่ยังไม่มี
  MSLM พนักงานขาย                        ; SLM; เฉพาะรายการที่ยังไม่มี
  MSTK สินค้า                            ; STK; เฉพาะรายการที่ยังไม่มี
  MACC ผังบัญชี                          ; ACC; เฉพาะรายการที่ยังไม่มี
  MBNK สมุดบัญชีธนาคาร                   ; BNK; เฉพาะรายการที่ยังไม่มี
