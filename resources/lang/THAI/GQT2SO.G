* แปลงใบเสนอราคาเป็นใบสั่งขาย
[General]
ConfirmToSave=N
[Field]
ISFLD->PRNALL,,,1,,,,,!,เก็บใบเสนอราคาไว้? (Y/N)
OESO->SONUM,,,1,,,vQT_sodup,,,เลขที่ใบสั่งขาย
OESO->SODAT,,,1,,,,,,วันที่ใบสั่งขาย
OESO->DLVDAT,,,1,,,,,,วันที่ส่งของ
OESO->DLVBY,,,1,,,,,,ส่งโดย
ISFLD->LOCCOD1,,,1,,,vqt2so_loccod,,!!!!,จากคลัง
OESO->PAYTRM,,,1,,,,,,เครดิต (วัน)
OESO->YOUREF,,,1,,,,,,อ้างอิง
OESO->AREACOD,,,1,,,,,,เขตการขาย
