* คลังสินค้าที่รับทั้งใบสั่งซื้อ
[General]
ConfirmToSave=N
[Field]
ISFLD->LOCCOD1,,,1,,,,,!!!!,คลังสินค้า
