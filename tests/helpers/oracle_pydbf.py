# python3-dbf as an oracle.
#   read PATH   prints every record in file order: deleted flag and values
#   make PATH   reads {"type", "fields": [[name, "C(10)"]...], "records":
#               [{"values": [...], "deleted": bool}]} from stdin, creates the
#               table with code page 874, then prints it as "read" does
import datetime
import json
import sys

import dbf

from oracle_common import as_json, from_json_text, CODEPAGE


def read(path):
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    try:
        names = table.field_names
        records = [{'deleted': bool(dbf.is_deleted(r)),
                    'values': {n.upper(): as_json(r[n]) for n in names}} for r in table]
    finally:
        table.close()
    json.dump({'fields': [n.upper() for n in names], 'records': records}, sys.stdout)


def to_value(spec, value):
    kind = spec[0].upper()
    if value is None:
        return None
    if kind in 'CM':
        return from_json_text(value)
    if kind == 'D':
        return datetime.date(int(value[:4]), int(value[4:6]), int(value[6:8])) if value.strip() else None
    if kind == 'I':
        return int(value)
    if kind in 'NFBY':
        return value
    return value


def make(path):
    request = json.load(sys.stdin)
    fields = request['fields']
    layout = '; '.join('%s %s' % (name, spec) for name, spec in fields)
    table = dbf.Table(path, layout, dbf_type=request['type'], codepage=CODEPAGE)
    table.open(dbf.READ_WRITE)
    try:
        for rec in request['records']:
            table.append(tuple(to_value(spec, v) for (_, spec), v in zip(fields, rec['values'])))
            if rec.get('deleted'):
                dbf.delete(table[-1])
    finally:
        table.close()
    read(path)


if __name__ == '__main__':
    {'read': read, 'make': make}[sys.argv[1]](sys.argv[2])
