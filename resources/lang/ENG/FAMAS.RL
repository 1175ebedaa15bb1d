[print options]
* The fixed asset register: cost, depreciation brought forward and of this year, book value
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
He:\NAME`Page \P
He:^Fixed Asset Register^
He:^Depreciation of periods 1 to 12, method (M) 0 by hand, 1 straight line, 2 declining balance^
He:\LINE
He:Code            Description                    Set  Bought   M  Rate %           Cost   Accum. Depr. B/F    Depr. This Year         Book Value
He:\LINE
Bo:~C              ~N                             ~S   ~P       ~M ~R    ~A              ~B                 ~Y                 ~V                
Su:\LINE
Su:Total                                                                 ~T              ~U                 ~W                 ~X                
Su:\DLINE
[end frame]
[data spec]
~Z: 1 "","","T1=0;T2=0;T3=0;T4=0"
~C: 15 "","FASCOD",""
~N: -30 "","FASDES2",""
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
