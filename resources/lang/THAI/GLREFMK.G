* เลขที่อ้างอิงของใบสำคัญในการทำเครื่องหมายอ้างอิง
[General]
ConfirmToSave=N
[Field]
GLJNL->VOUCHER,,,0,,,,,,เลขที่ใบสำคัญ
GLJNL->REFNUM,,,2,,,,,,เลขที่อ้างอิง
