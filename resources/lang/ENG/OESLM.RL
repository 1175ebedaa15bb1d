[print options]
* Salesman report: code, name, position, territory, commission and total targets
Output=Screen
Lines=60
Right=120
Top=1
[master file]
File=OESLM
System=DATA_PATH
Tag=OESLM1
[report frame]
He:\NAME`Page \P
He:^Salesman Report^
He:\LINE
He:Code       Salesman Name                      Position             Area Commission%  Target 1-12     Target 13-24
He:\LINE
Bo:~C         ~N                                 ~P                   ~A   ~R         ~T1             ~T2
[end frame]
[data spec]
~C: 10 "","SLMCOD",""
~N: -34 "","SLMNAM",""
~P: -20 "","POSITN",""
~A: 4 "","AREACOD",""
~R: 6 "999.99","COMRATE",""
~T1: 15 "999,999,999.99","Y1","Y1=TARGET1+TARGET2+TARGET3+TARGET4+TARGET5+TARGET6+TARGET7+TARGET8+TARGET9+TARGET10+TARGET11+TARGET12"
~T2: 15 "999,999,999.99","Y2","Y2=TARGET1NY+TARGET2NY+TARGET3NY+TARGET4NY+TARGET5NY+TARGET6NY+TARGET7NY+TARGET8NY+TARGET9NY+TARGET10NY+TARGET11NY+TARGET12NY"
