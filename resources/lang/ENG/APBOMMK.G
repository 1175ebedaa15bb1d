* Details of a set component chosen as a document line
[General]
ConfirmToSave=N
[Field]
OESOIT->STKDES,,,1,,,,,,Stock Desc.
OESOIT->LOCCOD,,,1,,,,,!!!!,From Location
STBOM->COSTPR,,,1,,,,,,Qty Shipment
STBOM->SELLPR,,,1,,,,,decimal_pri(),Unit Price
OESOIT->DISC,,,1,,,,,,Discount
