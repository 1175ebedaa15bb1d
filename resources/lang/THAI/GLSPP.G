* ขอบเขตการพิมพ์งบการเงิน
[General]
ConfirmToSave=N
[Field]
ISFLD->ASPERIOD,,,1,,,vgl_asperiod,,99,งวด (0 = ตามวันที่)
ISFLD->DATE1,,,1,,,v_date,f_prd0,,จากวันที่
ISFLD->DATE2,,,1,,,v_date,f_prd0,,ถึงวันที่
ISFLD->DEP1,,,1,,,,,!!!!,แผนก (* = ทุกแผนก)
ISFLD->NUM1,,,1,,,,,999,ความกว้างคำอธิบาย
ISFLD->PAGE1,,,1,,,,,9999,พิมพ์จากหน้า
ISFLD->PAGE2,,,1,,,,,9999,ถึงหน้า
ISFLD->LINE,,,1,,,,,999,จำนวนบรรทัดต่อหน้า
ISFLD->PRNALL,CheckBox,Y,1,,,,,,พิมพ์ทุกบัญชี
