# Shared by the oracle_* helpers: values of the Python readers as JSON whose
# strings carry the file's bytes as latin-1 code points.
import datetime
import decimal

CODEPAGE = 'cp874'


def as_json(value):
    if value is None or isinstance(value, bool):
        return value
    if isinstance(value, (int, float)):
        return value
    if isinstance(value, decimal.Decimal):
        return float(value)
    if isinstance(value, bytes):
        return value.decode('latin-1')
    if isinstance(value, str):
        return value.encode(CODEPAGE).decode('latin-1')
    if isinstance(value, datetime.datetime):
        return value.strftime('%Y%m%d%H:%M:%S')
    if isinstance(value, datetime.date):
        return value.strftime('%Y%m%d')
    return str(value)


def from_json_text(value):
    # Bytes sent as latin-1 back to the text the readers want.
    return None if value is None else value.encode('latin-1').decode(CODEPAGE)
