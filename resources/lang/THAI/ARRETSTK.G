* สินค้าของรายการรับคืนกลับเข้าคลังหรือไม่
[General]
ConfirmToSave=N
[Field]
STCRD->STKCOD,,,0,,,,,,รหัสสินค้า
STCRD->STKDES,,,0,,,,,,รายละเอียด
STCRD->TRNQTY,,,0,,,,,decimal_qty(),จำนวน
STCRD->RETSTK,,,1,,,,,!,รับกลับเข้าคลัง (Y/N)
