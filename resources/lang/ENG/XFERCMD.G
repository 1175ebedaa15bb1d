* Branch transfer command file
* Record lines begin with a blank or TAB; fields are separated by ';'.
[DESCRIPTN]
  QV branch transfer
[DOC_SELECT]
* code and text              ; header ; filter over the header table
  APAE Deposit paid                      ; APTRN  ; RECTYP='0'
  APHP Cash purchase                     ; APTRN  ; RECTYP='1'
  APRR Credit purchase                   ; APTRN  ; RECTYP='3'
  APDR Purchase credit note              ; APTRN  ; RECTYP='4'
  APGR Purchase return                   ; APTRN  ; RECTYP='5'
  APPS Payment                           ; APTRN  ; RECTYP='9'
  APOE Other expense                     ; APTRN  ; RECTYP='7'
  ARAI Deposit received                  ; ARTRN  ; RECTYP='0'
  ARHS Cash sale                         ; ARTRN  ; RECTYP='1'
  ARIV Credit sale                       ; ARTRN  ; RECTYP='3'
  ARDN Debit note                        ; ARTRN  ; RECTYP='4'
  ARSR Sales return                      ; ARTRN  ; RECTYP='5'
  ARRE Receipt                           ; ARTRN  ; RECTYP='9'
  AROI Other income                      ; ARTRN  ; RECTYP='7'
  BKQR Cheques received and deposit slips  ; BKTRN  ; BKTRNTYP='QR'.OR.BKTRNTYP='BQ'
  BKQP Cheques paid                      ; BKTRN  ; BKTRNTYP='QP'
  BKBD Cash deposit                      ; BKTRN  ; BKTRNTYP='BD'
  BKBW Cash withdrawal                   ; BKTRN  ; BKTRNTYP='BW'
  BKBT Account transfer                  ; BKTRN  ; BKTRNTYP='BT'.OR.BKTRNTYP='Bx'
  BKBU Bank income                       ; BKTRN  ; BKTRNTYP='BU'
  BKBV Bank charge                       ; BKTRN  ; BKTRNTYP='BV'
  BKWQ Cheque withdrawal                 ; BKTRN  ; BKTRNTYP='WQ'
  STOU Internal issue                    ; STTRN  ; POSOPR='6'
  STRL Location transfer                 ; STTRN  ; POSOPR='4'.OR.POSOPR='1'
  STJU Quantity adjustment               ; STTRN  ; POSOPR='8'.OR.POSOPR=':'
  STCA Cost adjustment                   ; STTRN  ; POSOPR='5'
* Journal books: '?' stands for the book code chosen in the configuration.
  GL00 Journal book 1                    ; GLJNL  ; VOUCHER='?'
  GL01 Journal book 2                    ; GLJNL  ; VOUCHER='?'
  GL02 Journal book 3                    ; GLJNL  ; VOUCHER='?'
  GL03 Journal book 4                    ; GLJNL  ; VOUCHER='?'
  GL04 Journal book 5                    ; GLJNL  ; VOUCHER='?'
  GL05 Journal book 6                    ; GLJNL  ; VOUCHER='?'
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
  MCUS Customers                         ; CUS; only those the receiving company lacks
  MSUP Suppliers                         ; SUP; only those the receiving company lacks
  MSLM Salesmen                          ; SLM; only those the receiving company lacks
  MSTK Items                             ; STK; only those the receiving company lacks
  MACC Accounts                          ; ACC; only those the receiving company lacks
  MBNK Bank accounts                     ; BNK; only those the receiving company lacks
