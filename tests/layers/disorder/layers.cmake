# A table that lets a folder use one listed after it: the check refuses it.
set(QV_LAYER_FOLDERS engine base data shell)
set(QV_USES_engine engine)
set(QV_USES_base engine base)
set(QV_USES_data engine base data shell)
set(QV_USES_shell engine base data shell)
