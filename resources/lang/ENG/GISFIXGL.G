* Change G/L Book Code
[General]
ConfirmToSave=N
[Field]
ISFLD->BNKACC1,Static,,0,,,,,,Old Book Code
ISFLD->BNKACC2,,,1,,,v_jnltyp_x,,!!,New Book Code
