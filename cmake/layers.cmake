# Which source folders each folder may include, from the order of building:
# a folder uses the subsystems it needs and what those need, never one above.
# The folders form a strict order: none uses a folder listed after it.
set(QV_LAYER_FOLDERS engine base data shell forms grid report ledger stock receivables
    payables reports setup maintenance tools lngpack app)

set(QV_USES_engine engine)
set(QV_USES_base ${QV_USES_engine} base)
set(QV_USES_data ${QV_USES_base} data)
set(QV_USES_shell ${QV_USES_data} shell)
set(QV_USES_forms ${QV_USES_shell} forms)
set(QV_USES_grid ${QV_USES_forms} grid)
set(QV_USES_report ${QV_USES_forms} report)
set(QV_USES_ledger ${QV_USES_grid} report ledger)
set(QV_USES_stock ${QV_USES_ledger} stock)
set(QV_USES_receivables ${QV_USES_stock} receivables)
set(QV_USES_payables ${QV_USES_stock} payables)
set(QV_USES_reports ${QV_USES_receivables} payables reports)
set(QV_USES_setup ${QV_USES_reports} setup)
set(QV_USES_maintenance ${QV_USES_receivables} payables maintenance)
# The console tools need the engine and the schema reader; the calculator
# program, which lives beside them, is a window of the shell; the
# demonstration company's generator saves through the ledger and stock.
set(QV_USES_tools ${QV_USES_stock} tools)
# The generator's order steps save through the receivables' and the
# payables' own routines.
list(APPEND QV_USES_tools receivables payables)
set(QV_USES_lngpack lngpack)
set(QV_USES_app ${QV_LAYER_FOLDERS})
