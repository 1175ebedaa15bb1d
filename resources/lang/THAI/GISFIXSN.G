* เปลี่ยนหมายเลขสินค้า
[General]
ConfirmToSave=N
[Field]
ISFLD->FASCOD1,,,0,,,,,,หมายเลขสินค้าเดิม
ISFLD->FASCOD2,,,2,,,v_serial_x,,,หมายเลขใหม่
