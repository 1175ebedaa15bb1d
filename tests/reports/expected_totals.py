#!/usr/bin/env python3
"""Works out the totals of the purchase-order, payables and cheque reports
from the company file payables_company.txt, without the program, and checks
that the English expected files beside it print them.

Each check names an expected file, the first words of a line and the figures
that line must show, in order. Run from anywhere; exits 1 on a difference.
"""
import os
import sys
from datetime import date

HERE = os.path.dirname(os.path.abspath(__file__))


def load():
    records = []
    with open(os.path.join(HERE, 'payables_company.txt'), encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            parts = line.split(' | ')
            rec = dict(p.split('=', 1) for p in parts[1:])
            records.append((parts[0], rec))
    return records


RECORDS = load()


def table(name):
    return [r for t, r in RECORDS if t == name]


def n(rec, field):
    return float(rec.get(field, '0') or 0)


def day(text):
    return date(int(text[:4]), int(text[4:6]), int(text[6:8]))


def money(x):
    x = round(x + 0.0, 2)
    text = '{:,.2f}'.format(abs(x))
    return text + '-' if x < 0 else text


def within(value, lo, hi):
    return lo <= value <= hi


Q1 = ('20260101', '20260331')
CHECKS = []


def check(file, prefix, *figures):
    CHECKS.append((file, prefix, [f if isinstance(f, str) else money(f) for f in figures]))


# Purchase orders of the first quarter, by number, date and supplier.
orders = [p for p in table('POPR') if within(p['PODAT'], *Q1)]
for f in ('poprn', 'poprd', 'poprs', 'poprn-noitems'):
    check(f + '.eng.txt', 'Total', str(len(orders)), sum(n(p, 'NETAMT') for p in orders))
for code in sorted({p['SUPCOD'] for p in orders}):
    check('poprs.eng.txt', 'Total of supplier ' + code, sum(n(p, 'NETAMT') for p in orders if p['SUPCOD'] == code))
d2 = [p for p in orders if p['DEPCOD'] == 'D2']
check('poprn-d2.eng.txt', 'Total', str(len(d2)), sum(n(p, 'NETAMT') for p in d2))

# Goods on order: what each line still waits for, at its price.
lines = table('POPRIT')
on_order = [l for l in lines if n(l, 'REMQTY') > 0]
value = lambda l, q: round(n(l, q) * n(l, 'UNITPR'), 2)
for f, key in (('pobakstk', 'STKCOD'), ('pobakpo', 'PONUM'), ('pobaksup', 'SUPCOD')):
    check(f + '.eng.txt', 'Total', '{:,.2f}'.format(sum(n(l, 'REMQTY') for l in on_order)),
          sum(value(l, 'REMQTY') for l in on_order))
    label = {'STKCOD': 'item', 'PONUM': 'p/o', 'SUPCOD': 'supplier'}[key]
    for k in sorted({l[key] for l in on_order}):
        group = [l for l in on_order if l[key] == k]
        check(f + '.eng.txt', 'Total of the ' + label, '{:,.2f}'.format(sum(n(l, 'REMQTY') for l in group)),
              sum(value(l, 'REMQTY') for l in group))

# Cancelled goods of the quarter.
cancelled = [l for l in lines if n(l, 'CANQTY') > 0 and within(l.get('CANCELDAT', ''), *Q1)]
for f in ('pocanstk', 'pocanpo', 'pocansup', 'pocantyp'):
    check(f + '.eng.txt', 'Total', '{:,.2f}'.format(sum(n(l, 'CANQTY') for l in cancelled)),
          sum(value(l, 'CANQTY') for l in cancelled))
# The order range typed backwards, PO0003 to PO0002, is taken in order.
ranged = [l for l in cancelled if within(l['PONUM'], *sorted(('PO0003', 'PO0002')))]
check('pocanpo-range.eng.txt', 'Total', '{:,.2f}'.format(sum(n(l, 'CANQTY') for l in ranged)),
      sum(value(l, 'CANQTY') for l in ranged))

# The confirmatory statement: open documents due by the quarter's end.
docs = table('APTRN')
due = [d for d in docs if d['RECTYP'] in '345' and d['DOCSTAT'] != 'C' and n(d, 'REMAMT') != 0
       and d['DUEDAT'] <= '20260331']
signed = lambda d: -n(d, 'REMAMT') if d['RECTYP'] == '5' else n(d, 'REMAMT')
for code in sorted({d['SUPCOD'] for d in due}):
    check('apstate.eng.txt', 'Balance owed to you', sum(signed(d) for d in due if d['SUPCOD'] == code))
check('apstate.eng.txt', 'Total of the statements', sum(signed(d) for d in due))


# Billing slips: the open documents on each slip.
def slip_remaining(slip):
    total = 0.0
    for d in docs:
        if d.get('BILREF') == slip['BILNUM']:
            total += n(d, 'REMAMT') if d['RECTYP'] in '34' else -n(d, 'REMAMT')
    return total


slips = [s for s in table('APBIL') if s['DOCSTAT'] != 'C']
for f, field, zero in (('apbildat', 'BILDAT', False), ('apbildue', 'APPDAT', False), ('apbildat-all', 'BILDAT', True)):
    kept = [s for s in slips if within(s[field], *Q1) and (zero or slip_remaining(s) > 0.005)]
    check(f + '.eng.txt', 'Total', str(len(kept)), sum(n(s, 'NETAMT') for s in kept),
          sum(slip_remaining(s) for s in kept))


# Balance as of the quarter's end aged with limits 30/60 and 30/60/90.
def paid_by(doc, as_of):
    pays = {d['DOCNUM']: d for d in docs if d['RECTYP'] == '9'}
    total = 0.0
    for line in table('APRCPIT'):
        if line['DOCNUM'] == doc['DOCNUM'] and pays[line['RCPNUM']]['DOCDAT'] <= as_of:
            total += n(line, 'PAYAMT')
    return total


def bucket(age):
    limits = [-61, -31, 0, 30, 60, 90]
    for i, limit in enumerate(limits):
        if limit >= age:
            return i
    return 6


as_of = '20260331'
ages = {}
for d in docs:
    if d['DOCSTAT'] == 'C' or d['RECTYP'] in '017' or d['DOCDAT'] > as_of:
        continue
    if d['RECTYP'] == '9':
        if d['DOCSTAT'] != 'R':
            continue
        owed = n(d, 'RCVAMT') - n(d, 'NETAMT')
    else:
        owed = round(n(d, 'NETAMT') - n(d, 'TAX') - paid_by(d, as_of), 2)
        if owed == 0:
            continue
    if d['RECTYP'] == '5':
        owed = -owed
    b = bucket((day(as_of) - day(d['DUEDAT'])).days)
    row = ages.setdefault(d['SUPCOD'], [0.0] * 7)
    row[b] += owed
grand = [sum(r[i] for r in ages.values()) for i in range(7)]
for code, row in sorted(ages.items()):
    check('apbalags.eng.txt', code, *(row + [sum(row)]))
check('apbalags.eng.txt', 'Total', *(grand + [sum(grand)]))

# The detailed ageing at the end of April: each supplier's documents due by
# then, against the balance on the supplier file ("???": they differ).
for s in table('APMAS'):
    mine = [d for d in docs if d['SUPCOD'] == s['SUPCOD'] and d['RECTYP'] in '3459' and d['DOCSTAT'] != 'C'
            and d['DUEDAT'] <= '20260430']
    total = sum(-n(d, 'REMAMT') if d['RECTYP'] == '5' else n(d, 'REMAMT') for d in mine)
    figures = [total] + (['???'] if round(total - n(s, 'BALANCE'), 2) != 0 else [])
    check('apagedet-marks.eng.txt', 'Total', *figures)

# Supplier status for period 2 from the balance records.
balances = {b['SUPCOD']: b for b in table('APBAL')}
tot = [0.0] * 6
for code in sorted(balances):
    b = balances[code]
    fwd = n(b, 'BEGBAL') + n(b, 'RR1') + n(b, 'CP1') - n(b, 'GR1') - n(b, 'PS1')
    row = [fwd, n(b, 'RR2'), n(b, 'CP2'), n(b, 'GR2'), n(b, 'PS2')]
    row.append(fwd + row[1] + row[2] - row[3] - row[4])
    check('apmassta.eng.txt', code, *row)
    tot = [a + c for a, c in zip(tot, row)]
check('apmassta.eng.txt', 'Total', *tot)

# Activity over periods 1 to 3: opening balances, then the documents.
moves = [d for d in docs if d['DOCSTAT'] != 'C' and d['RECTYP'] not in '17' and within(d['DOCDAT'], *Q1)
         and not (d['RECTYP'] in '45' and d.get('DNTYP') == '3')]
increase = sum(n(d, 'NETAMT') for d in moves if d['RECTYP'] in '34')
decrease = sum(n(d, 'NETAMT') for d in moves if d['RECTYP'] in '59')
opening = sum(n(b, 'BEGBAL') for b in balances.values())
for code in sorted(balances):
    mine = [d for d in moves if d['SUPCOD'] == code]
    closing = n(balances[code], 'BEGBAL') + sum(n(d, 'NETAMT') * (1 if d['RECTYP'] in '34' else -1 if d['RECTYP'] in '59' else 0)
                                                for d in mine)
    check('apcrd.eng.txt', 'Carried forward', closing)
check('apcrd.eng.txt', 'Total brought forward', opening)
check('apcrd.eng.txt', 'Total increase and decrease', increase, decrease)
check('apcrd.eng.txt', 'Total carried forward', opening + increase - decrease)
check('apcrd.eng.txt', 'Balance of the supplier range', opening)

# The supplier file.
suppliers = table('APMAS')
check('apmast.eng.txt', str(len(suppliers)), sum(n(s, 'BALANCE') for s in suppliers))


# Suppliers whose balance and uncleared cheques pass their credit limit.
over = [s for s in suppliers if n(s, 'CRLINE') > 0 and n(s, 'CRLINE') <= n(s, 'BALANCE') + n(s, 'CHQPAY')]
check('apmasovr-company.eng.txt', str(len(over)), sum(n(s, 'BALANCE') for s in over), sum(n(s, 'CHQPAY') for s in over),
      sum(n(s, 'BALANCE') + n(s, 'CHQPAY') - n(s, 'CRLINE') for s in over))


# Purchase system checking: every document of the kinds asked for.
def checked(kinds):
    codes = {s['SUPCOD'] for s in suppliers}
    chosen = [d for d in docs if d['RECTYP'] in kinds]
    wrong = [d for d in chosen if d['SUPCOD'] not in codes or
             (d['RECTYP'] in '13457' and round(n(d, 'NETAMT') - n(d, 'TAX') - n(d, 'PAYAMT') - n(d, 'REMAMT'), 2) != 0)]
    return str(len(chosen)), str(len(wrong)), sum(n(d, 'NETAMT') for d in chosen)


check('apcheck.eng.txt', checked('0134579')[0], *checked('0134579')[1:])
check('apcheck-kinds.eng.txt', checked('39')[0], *checked('39')[1:])

# Credit purchases by supplier with their goods, and payments with the
# documents they pay.
credit = [d for d in docs if d['RECTYP'] == '3' and d['DOCSTAT'] != 'C']
for code in sorted({d['SUPCOD'] for d in credit}):
    mine = [d for d in credit if d['SUPCOD'] == code]
    check('aptrnrrs-lines.eng.txt', 'Total of supplier ' + code, sum(n(d, 'NETAMT') for d in mine),
          sum(n(d, 'REMAMT') for d in mine))
check('aptrnrrs-lines.eng.txt', 'Total', str(len(credit)), sum(n(d, 'NETAMT') for d in credit),
      sum(n(d, 'REMAMT') for d in credit))
for c in table('STCRD'):
    if c['DOCNUM'].startswith('RR'):
        check('aptrnrrs-lines.eng.txt', c['STKCOD'], c['LOCCOD'], '{:,.2f}'.format(n(c, 'TRNQTY')), n(c, 'TRNVAL'))
payments = [d for d in docs if d['RECTYP'] == '9']
check('aprcppay-lines.eng.txt', 'Total', str(len(payments)), sum(n(d, 'NETAMT') for d in payments))
for line in table('APRCPIT'):
    check('aprcppay-lines.eng.txt', 'pays ' + line['DOCNUM'], n(line, 'PAYAMT'))

# Purchase history from the stock card: purchase lines (movement '0') add,
# purchase returns ('7') take off, whatever the document's series.
cards = [c for c in table('STCRD') if c.get('POSOPR') in ('0', '7')]
sign = lambda c: -1 if c['POSOPR'] == '7' else 1
for f, key, label in (('appursup', 'PEOPLE', 'supplier'), ('appurstk', 'STKCOD', 'item')):
    for k in sorted({c[key] for c in cards}):
        group = [c for c in cards if c[key] == k]
        check(f + '.eng.txt', 'Total of the ' + label + ' ' + k, '{:,.2f}'.format(sum(sign(c) * n(c, 'TRNQTY') for c in group)),
              sum(sign(c) * n(c, 'TRNVAL') for c in group))
    check(f + '.eng.txt', 'Total', '{:,.2f}'.format(sum(sign(c) * n(c, 'TRNQTY') for c in cards)),
          sum(sign(c) * n(c, 'TRNVAL') for c in cards))

# Purchases of the quarter by supplier.
bought = [d for d in docs if d['RECTYP'] in '135' and d['DOCSTAT'] != 'C' and within(d['DOCDAT'], *Q1)]
kind_sum = lambda k, code=None: sum(n(d, 'NETAMT') for d in bought if d['RECTYP'] == k and (code is None or d['SUPCOD'] == code))
for code in sorted({d['SUPCOD'] for d in bought}):
    check('appurprd.eng.txt', code, kind_sum('1', code), kind_sum('3', code), kind_sum('5', code),
          kind_sum('1', code) + kind_sum('3', code) - kind_sum('5', code))
check('appurprd.eng.txt', 'Total', kind_sum('1'), kind_sum('3'), kind_sum('5'),
      kind_sum('1') + kind_sum('3') - kind_sum('5'))

# Credit purchases by period, half years.
for f, first in (('apmasum1', 1), ('apmasum2', 7)):
    cols = [sum(n(b, 'RR%d' % p) for b in balances.values()) for p in range(first, first + 6)]
    check(f + '.eng.txt', 'Total', *(cols + [sum(cols)]))

# Cheques.
cheques = table('BKTRN')
received = [c for c in cheques if c['BKTRNTYP'] == 'QR']
paid = [c for c in cheques if c['BKTRNTYP'] == 'QP']


def cheque_total(file, chosen):
    check(file, 'Total', str(len(chosen)), sum(n(c, 'AMOUNT') for c in chosen))


cheque_total('bkrcqdat.eng.txt', [c for c in received if within(c['CHQDAT'], *Q1)])
cheque_total('bkrcqdep.eng.txt', [c for c in received if within(c.get('PAYINDAT', ''), *Q1)])
cheque_total('bkrcqpas.eng.txt', [c for c in received if c['CHQSTAT'] == '10' and within(c['TRNDAT'], *Q1)])
cheque_total('bkrcqpsa.eng.txt', [c for c in received if c['CHQSTAT'] == '10' and within(c['TRNDAT'], *Q1)])
cheque_total('bkrcqcus.eng.txt', [c for c in received if within(c['CHQDAT'], *Q1) and c['CHQSTAT'] <= '21'])
cheque_total('bkrcqcus-open.eng.txt', [c for c in received if within(c['CHQDAT'], *Q1) and n(c, 'REMAMT') > 0
                                       and c['CHQSTAT'] != '21'])
cheque_total('bkrcqget.eng.txt', [c for c in received if within(c['GETDAT'], *Q1)])
cheque_total('bkrcqtfb.eng.txt', [c for c in received if within(c.get('PAYINDAT', ''), *Q1) and c.get('REFDOC', '~') != '~'])
cheque_total('bkpcqnum.eng.txt', paid)
cheque_total('bkpcqdat.eng.txt', [c for c in paid if within(c['CHQDAT'], *Q1)])
cheque_total('bkpcqpas.eng.txt', [c for c in paid if c['CHQSTAT'] == '10' and within(c['TRNDAT'], *Q1)])
cheque_total('bkpcqpsa.eng.txt', [c for c in paid if c['CHQSTAT'] == '10' and within(c['TRNDAT'], *Q1)])
cheque_total('bkpcqsup.eng.txt', [c for c in paid if within(c['CHQDAT'], *Q1)])
cheque_total('bkpcqsup-open.eng.txt', [c for c in paid if within(c['CHQDAT'], *Q1) and n(c, 'REMAMT') > 0])
cheque_total('bkpcqget.eng.txt', [c for c in paid if within(c['GETDAT'], *Q1)])
# Not cleared at the end of February: received or issued by then, and still
# out then (cleared, returned or written off only later).
feb = '20260228'
cheque_total('bkrcqrem.eng.txt', [c for c in received if c['GETDAT'] <= feb and
                                  (c['CHQSTAT'] <= '02' or (c['CHQSTAT'] in ('10', '21') and c['TRNDAT'] > feb))])
cheque_total('bkpcqrem.eng.txt', [c for c in paid if c['GETDAT'] <= feb and
                                  (c['CHQSTAT'] == '05' or (c['CHQSTAT'] in ('10', '02') and c['TRNDAT'] > feb))])


def line_shows(line, prefix, figures):
    if not line.strip().startswith(prefix):
        return False
    words = line.split()
    at = 0
    for figure in figures:
        while at < len(words) and words[at] != figure:
            at += 1
        if at == len(words):
            return False
        at += 1
    return True


def main():
    problems = []
    for file, prefix, figures in CHECKS:
        path = os.path.join(HERE, 'expected', file)
        try:
            with open(path, encoding='utf-8') as f:
                text = f.read().splitlines()
        except OSError as e:
            problems.append('%s: %s' % (file, e))
            continue
        if not any(line_shows(line, prefix, figures) for line in text):
            problems.append('%s: no line "%s ..." showing %s' % (file, prefix, ' '.join(figures)))
    for p in problems:
        print(p)
    print('%d passed, %d failed' % (len(CHECKS) - len(problems), len(problems)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
