* คำนวณสินค้าคงเหลือปลายงวดจากระบบสินค้า
[General]
ConfirmToSave=N
[Field]
ISFLD->ASPERIOD,,,1,,,v_per2calc,,99,งวด  [ 0=ยอดยกมา   -1 = ทุกงวด ]
