* Quotation to sales order
[General]
ConfirmToSave=N
[Field]
ISFLD->PRNALL,,,1,,,,,!,Keep this Quote? (Y/N)
OESO->SONUM,,,1,,,vQT_sodup,,,S/O Number
OESO->SODAT,,,1,,,,,,S/O Date
OESO->DLVDAT,,,1,,,,,,Ship Date
OESO->DLVBY,,,1,,,,,,Ship Via
ISFLD->LOCCOD1,,,1,,,vqt2so_loccod,,!!!!,From Location
OESO->PAYTRM,,,1,,,,,,Credit Days
OESO->YOUREF,,,1,,,,,,Reference
OESO->AREACOD,,,1,,,,,,Territory
