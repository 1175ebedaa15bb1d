* คลังสินค้าที่ส่งทั้งใบสั่งขาย
[General]
ConfirmToSave=N
[Field]
ISFLD->LOCCOD1,,,1,,,,,!!!!,คลังสินค้า
