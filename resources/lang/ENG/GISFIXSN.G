* Change of a product number
[General]
ConfirmToSave=N
[Field]
ISFLD->FASCOD1,,,0,,,,,,Old Product No.
ISFLD->FASCOD2,,,2,,,v_serial_x,,,New Code
