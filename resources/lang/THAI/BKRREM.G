* เช็คคืน เช็คยกเลิก หรือหนี้สูญ
[General]
ConfirmToSave=N
[Field]
TRNDAT,,,1,,,,,,วันที่
REMARK,,,1,,,,,,เหตุผล
BNKACC,EditBt,bkmasxsl,1,,,,,!!,ธนาคารที่นำฝาก
