[print options]
* รายการค่าใช้จ่าย: แผ่นละรายการพร้อมบัญชี
Output=Screen
Lines=60
Right=80
Top=1
[master file]
File=STMAS
System=DATA_PATH
Tag=STMAS1
[report frame]
He:\NAME`Page \P
He:^ค่าใช้จ่าย^
He:\LINE
Bo:รหัส          ~C                  
Bo:ชื่อ           ~N                                                
Bo:กลุ่ม          ~G     หน่วย   ~U   ภาษี ~X
Bo:จำนวนเงิน    ~P              
Bo:ชุดบัญชี       ~A  
Bo:หมายเหตุ       ~R                                                
Bo:\LINE
[end frame]
[data spec]
~C: 20 "","STKCOD",""
~N: 50 "","STKDES",""
~G: 4 "","STKGRP",""
~U: 2 "","QUCOD",""
~X: 1 "","VATCOD",""
~P: 16 "999,999,999.99","SELLPR1",""
~A: 4 "","ACCCOD",""
~R: 50 "","REMARK",""
