[print options]
* ทะเบียนทรัพย์สินถาวร: ราคาทุน ค่าเสื่อมราคาสะสมยกมาและของปีนี้ มูลค่าตามบัญชี
Output=Screen
Lines=60
Right=144
Top=2
[master file]
File=FAMAS
System=DATA_PATH
Tag=FAMAS1
[report frame]
Ti::~Z
He:\NAME`หน้า \P
He:^ทะเบียนทรัพย์สินถาวร^
He:^ค่าเสื่อมราคางวดที่ 1 ถึง 12  วิธี (ว) 0 กำหนดเอง 1 เส้นตรง 2 ยอดคงเหลือลดลง^
He:\LINE
He:รหัส             ชื่อทรัพย์สิน                       ชุด   วันที่ซื้อ    ว   อัตรา%         ราคาทุน     ค่าเสื่อมสะสมยกมา       ค่าเสื่อมราคาปีนี้         มูลค่าตามบัญชี
He:\LINE
Bo:~C              ~N                             ~S   ~P       ~M ~R    ~A              ~B                 ~Y                 ~V                
Su:\LINE
Su:รวม                                                                   ~T              ~U                 ~W                 ~X                
Su:\DLINE
[end frame]
[data spec]
~Z: 1 "","","T1=0;T2=0;T3=0;T4=0"
~C: 15 "","FASCOD",""
~N: -30 "","FASDES",""
~S: 4 "","ACCCOD",""
~P: 8 "","PURDAT",""
~M: 1 "","METHOD",""
~R: 6 "999.99","RATE",""
~A: 15 "999,999,999.99","COSVAL","T1=T1+COSVAL"
~B: 18 "999,999,999,999.99","ACCMBF","T2=T2+ACCMBF"
~Y: 18 "999,999,999,999.99","Y1","Y1=DEPR1+DEPR2+DEPR3+DEPR4+DEPR5+DEPR6+DEPR7+DEPR8+DEPR9+DEPR10+DEPR11+DEPR12;T3=T3+Y1"
~V: 18 "999,999,999,999.99","V1","V1=COSVAL-ACCMBF-Y1;T4=T4+V1"
~T: 15 "999,999,999.99","T1",""
~U: 18 "999,999,999,999.99","T2",""
~W: 18 "999,999,999,999.99","T3",""
~X: 18 "999,999,999,999.99","T4",""
