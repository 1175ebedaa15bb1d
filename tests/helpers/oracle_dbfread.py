# Reads a table with dbfread and prints, as JSON, its header, its fields and
# every record twice: raw field bytes (hex) and typed values.
import json
import sys

import dbfread

from oracle_common import as_json, CODEPAGE


def main(path):
    typed = dbfread.DBF(path, encoding=CODEPAGE, char_decode_errors='strict')
    raw = dbfread.DBF(path, encoding=CODEPAGE, raw=True)
    h = typed.header
    out = {
        'header': {'version': h.dbversion, 'count': h.numrecords, 'headerlen': h.headerlen,
                   'recordlen': h.recordlen, 'flags': h.mdx_flag, 'codepage': h.language_driver},
        'fields': [{'name': f.name, 'type': f.type, 'length': f.length, 'decimals': f.decimal_count}
                   for f in typed.fields],
        'live_raw': [{k: v.hex() for k, v in r.items()} for r in raw],
        'deleted_raw': [{k: v.hex() for k, v in r.items()} for r in raw.deleted],
        'live': [{k: as_json(v) for k, v in r.items()} for r in typed],
        'deleted': [{k: as_json(v) for k, v in r.items()} for r in typed.deleted],
    }
    json.dump(out, sys.stdout)


if __name__ == '__main__':
    main(sys.argv[1])
