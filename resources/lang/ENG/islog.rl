[print options]
* All logged transactions
Output=Screen
Lines=60
Right=160
Top=2
[master file]
File=ISLOG
System=SECURE_PATH
Tag=ISLOG1
[report frame]
He:\NAME`Page \P
He:^REPORT ALL TRANSACTION LOGGING^
He:Printed \DATE \TIME
He:\LINE
He:Date       Time     Event User     Auth.by  Company Record key            Module    What happened
He:\LINE
Bo:~D         ~T       ~E    ~U       ~A       ~C      ~K                    ~M        ~X
Su:\LINE
[end frame]
[data spec]
~D: 10 "","LOGDAT",""
~T: 8 "","LOGTIM",""
~E: 2 "","EVENT",""
~U: 8 "","USERID",""
~A: 8 "","AUTHID",""
~C: -7 "","DATA",""
~K: -21 "","RECKEY",""
~M: 9 "","MODULE",""
~X: 60 "","MSGTEXT",""
