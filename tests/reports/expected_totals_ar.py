#!/usr/bin/env python3
# The receivables and order reports' subtotals and grand totals worked out
# from the fixture of catalogue_run_test.cpp (its documents, slips, orders,
# order lines and stock card, written out again below), and looked for in
# the expected English files: the figures come from here, not the program.
# Usage: expected_totals_ar.py EXPECTED_FOLDER
import sys, re, os
D = sys.argv[1]
docs = [  # kind, number, customer, net, remaining, salesman, territory, cancelled
 ('0','AI0001','C001',100,100,'SM01','BKK',0), ('1','HS0001','C001',250,0,'SM01','BKK',0),
 ('3','IV0001','C001',1000,600,'SM01','BKK',0), ('3','IV0002','C001',500,500,'SM02','BKK',0),
 ('4','DR0001','C002',80,80,'SM01','CNX',0), ('5','SR0001','C002',200,200,'SM02','CNX',0),
 ('7','OI0001','C002',90,0,'SM02','CNX',0), ('3','IV0003','C002',700,700,'SM02','CNX',1),
 ('3','IV0004','C002',300,300,'SM02','CNX',0), ('9','RE0001','C001',400,0,'SM01','BKK',0),
 ('9','RE0002','C002',150,0,'SM02','CNX',0)]
def fmt(v):
    s = '{:,.2f}'.format(abs(v))
    return s + ('-' if v < 0 else '')
def sums(rows, key, cols):
    out = {}
    for r in rows:
        k = key(r)
        out.setdefault(k, [0]*len(cols))
        for i, c in enumerate(cols): out[k][i] += c(r)
    return out
fails = 0
def expect(file, label, values):
    global fails
    text = open(os.path.join(D, file), encoding='latin-1').read()
    for line in text.splitlines():
        if label in line and all(fmt(v) in line for v in values):
            return
    fails += 1
    print('MISSING', file, label, [fmt(v) for v in values])
net = lambda r: r[3]; rem = lambda r: r[4]
for kk, kind in (('hs','1'),('iv','3'),('dr','4'),('sr','5'),('ai','0'),('oi','7')):
    rows = [r for r in docs if r[0] == kind and not r[7]]
    g = [sum(net(r) for r in rows), sum(rem(r) for r in rows)]
    variants = {'s': [(5, 'salesman')], 'a': [(6, 'territory'), (5, 'salesman')], 'b': [(6, 'territory'), (2, 'customer')],
                'c': [(2, 'customer')]}
    for v, levels in variants.items():
        if (kk == 'ai' and v not in 'sc') or (kk == 'oi' and v != 'c'): continue
        f = 'artrn%s%s.eng.txt' % (kk, v)
        expect(f, 'Grand total', g)
        outer = None
        for idx, name in levels:
            keyf = (lambda r, i=idx: r[i]) if outer is None else (lambda r, i=idx, o=outer: (r[o], r[i]))
            for key, val in sums(rows, keyf, [net, rem]).items():
                k = key if isinstance(key, str) else key[1]
                expect(f, 'Total %s %s' % (name, k), val)
            outer = idx
# Receipts by salesman.
rows = [r for r in docs if r[0] == '9']
for key, val in sums(rows, lambda r: r[5], [net]).items():
    expect('arrcpslm.eng.txt', 'Total salesman ' + key, val)
    expect('arrcpcmp.eng.txt', 'Total salesman ' + key, val)
expect('arrcpdue.eng.txt', 'Grand total', [sum(net(r) for r in rows)])
for key, val in sums(rows, lambda r: r[2], [net]).items():
    expect('arrcpcus.eng.txt', 'Total customer ' + key, val)
# Ageing at 31 March with limits 30/60 and 30/60/90: remaining amounts in
# their buckets, credit notes negative; as of the date, the returned receipt
# leaves half of IV0004 and IV0002 counts though not yet due.
expect('aragedet.eng.txt', 'Total customer C001', [600])
expect('aragedet.eng.txt', 'Total customer C002', [-200 + 80, 300])
expect('arbalagd.eng.txt', 'Total customer C001', [500, 600])
expect('arbalagd.eng.txt', 'Total customer C002', [-200 + 80, 300 - 150])
expect('arbalags.eng.txt', 'C002', [-120, 150])
expect('aragislm.eng.txt', 'Total salesman SM02', [-120, 300, 180])
# Invoices due by salesman, customer (credit notes negative), as of 31 March.
sign = lambda r: -1 if r[0] == '5' else 1
due = {'IV0002': '20260416'}
rows = [r for r in docs if r[0] in '345' and not r[7] and due.get(r[1], '20260331') <= '20260331']
for key, val in sums(rows, lambda r: r[5], [lambda r: sign(r)*r[3], lambda r: sign(r)*r[4]]).items():
    expect('arivdues.eng.txt', 'Total salesman ' + key, val)
for key, val in sums(rows, lambda r: r[2], [lambda r: sign(r)*r[3], lambda r: sign(r)*r[4]]).items():
    expect('arivduec.eng.txt', 'Total customer ' + key, val)
# Statement: open items per customer.
for key, val in sums([r for r in rows if r[4]], lambda r: r[2], [lambda r: sign(r)*r[4]]).items():
    expect('arstate.eng.txt', 'Total customer ' + key, val)
# Sales by territory: kinds 1, 3, 4, 5.
rows = [r for r in docs if r[0] in '1345' and not r[7]]
for key, val in sums(rows, lambda r: r[6], [lambda r: sign(r)*r[3]]).items():
    for f in ('arsa_asd', 'arsa_ass', 'arsa_acd', 'arsa_acs'):
        expect(f + '.eng.txt', 'Total territory ' + key, val)
for key, val in sums(rows, lambda r: (r[6], r[5]), [lambda r: sign(r)*r[3]]).items():
    expect('arsa_ass.eng.txt', key[1], val)
# Sales for tax.
expect('arvalvat.eng.txt', 'Grand total', [sum(sign(r)*r[3] for r in rows)])
# Billing slips: remaining of the documents on each slip (returns subtract).
slips = {'BL0001': 600 + 500, 'BL0002': 300 - 200}
for f in ('arbildat', 'arbildue', 'arbilout'):
    for s, v in slips.items(): expect(f + '.eng.txt', s, [v])
    expect(f + '.eng.txt', 'Grand total', [1800, sum(slips.values())])
# Orders.
orders = [('0','SO0001','C001','SM01','BKK',535), ('0','SO0002','C002','SM02','CNX',214), ('0','SO0004','C001','SM01','BKK',50),
          ('5','QT0001','C001','SM01','01',321), ('5','QT0002','C002','SM02','02',107)]
for kind, base in (('0', 'oeso'), ('5', 'oeqt')):
    rows = [o for o in orders if o[0] == kind]
    for v in ('n' if kind == '5' else 'n', 'd', 'c', 's'):
        expect('%s%s.eng.txt' % (base, v), 'Grand total', [sum(o[5] for o in rows)])
# Department D1 alone: SO0001; "*" keeps the order without a department.
expect('oeson-d1.eng.txt', 'Grand total', [535])
# Backorders: lines of orders with quantity left; value = quantity left x price.
lines = [('SO0001','C001','A100',4,50,'S001','SM01'), ('SO0002','C002','A100',4,50,'S001','SM02'),
         ('SO0002','C002','B200',2,20,'S002','SM02')]
val = lambda l: l[3]*l[4]
for f, idx, name in (('oebakstk', 2, 'item'), ('oebakcus', 1, 'customer'), ('oebaksup', 5, 'supplier'), ('oebakslm', 6, 'salesman')):
    for key, v in sums(lines, lambda l: l[idx], [val]).items():
        expect(f + '.eng.txt', 'Total %s %s' % (name, key), v)
    expect(f + '.eng.txt', 'Grand total', [sum(val(l) for l in lines)])
expect('oebakso.eng.txt', 'Grand total', [sum(val(l) for l in lines)])
canc = [('SO0001','C001','B200',2,20,'01'), ('SO0002','C002','B200',1,20,'02')]
for f, idx, name in (('oecanstk', 2, 'item'), ('oecancus', 1, 'customer'), ('oecantyp', 5, 'reason')):
    for key, v in sums(canc, lambda l: l[idx], [val]).items():
        expect(f + '.eng.txt', 'Total %s %s' % (name, key), v)
    expect(f + '.eng.txt', 'Grand total', [sum(val(l) for l in canc)])
# Sales history: sales less returns.
cards = [('C001','SM01','A100',5,250), ('C001','SM01','A100',10,700), ('C001','SM01','B200',15,300),
         ('C001','SM02','B200',25,500), ('C002','SM02','A100',6,300), ('C002','SM02','A100',-4,-200)]
for f, idx, name in (('arsalcus', 0, 'customer'), ('arsalslm', 1, 'salesman')):
    for key, v in sums(cards, lambda c: c[idx], [lambda c: c[4]]).items():
        expect(f + '.eng.txt', 'Total %s %s' % (name, key), v)
for key, v in sums(cards, lambda c: c[2], [lambda c: c[3], lambda c: c[4]]).items():
    expect('arsalstk.eng.txt', 'Total item ' + key, v)
# Customer lists: balances.
for f in ('armast', 'armasat', 'armassa'):
    expect(f + '.eng.txt', 'Grand total', [1300])
# Status of period 2: brought forward, credit sales, debit notes, receipts, carried forward.
expect('armassta.eng.txt', 'C001', [1000, 500, 400, 1100])
expect('armassta.eng.txt', 'C002', [300, 80, 380])
# Credit sales, periods 1 to 6.
expect('armasum1.eng.txt', 'C001', [1000, 500, 1500])
expect('armasum1.eng.txt', 'Grand total', [1000, 500, 1500])
# Typed ranges: what lies outside them is left out.
def absent(file, text):
    global fails
    if text in open(os.path.join(D, file), encoding='latin-1').read():
        fails += 1
        print('PRESENT', file, text)
dated = {'AI0001': '20260105', 'HS0001': '20260106', 'IV0001': '20260110', 'IV0002': '20260215',
         'DR0001': '20260220', 'SR0001': '20260301', 'OI0001': '20260305', 'IV0003': '20260120',
         'IV0004': '20251201', 'RE0001': '20260225', 'RE0002': '20260310'}
invoices = [r for r in docs if r[0] == '3' and not r[7]]
jan = [r for r in invoices if '20260101' <= dated[r[1]] <= '20260131']
expect('artrnivs-jan.eng.txt', 'Grand total', [sum(net(r) for r in jan), sum(rem(r) for r in jan)])
for r in invoices:
    if r not in jan: absent('artrnivs-jan.eng.txt', r[1])
dueRows = [r for r in docs if r[0] in '345' and not r[7] and due.get(r[1], '20260331') <= '20260331']
c2 = [r for r in dueRows if r[2] == 'C002']
for key, val in sums(c2, lambda r: r[5], [lambda r: sign(r)*r[3], lambda r: sign(r)*r[4]]).items():
    expect('arivdues-c002.eng.txt', 'Total salesman ' + key, val)
absent('arivdues-c002.eng.txt', 'C001')
sm2 = [r for r in invoices if r[5] == 'SM02']
expect('artrniva-sm02.eng.txt', 'Grand total', [sum(net(r) for r in sm2), sum(rem(r) for r in sm2)])
for key, val in sums(sm2, lambda r: r[6], [net, rem]).items():
    expect('artrniva-sm02.eng.txt', 'Total territory ' + key, val)
absent('artrniva-sm02.eng.txt', 'SM01')
picked = [o for o in orders if o[0] == '0' and 'SO0002' <= o[1] <= 'SO0004']
expect('oesob-so2to4.eng.txt', 'Grand total', [sum(o[5] for o in picked)])
absent('oesob-so2to4.eng.txt', 'SO0001')
expect('armast-typ02.eng.txt', 'Grand total', [200])
absent('armast-typ02.eng.txt', 'C001')
march = [r for r in docs if r[0] == '9' and '20260301' <= dated[r[1]] <= '20260331']
for key, val in sums(march, lambda r: r[5], [net]).items():
    expect('arrcpslm-backward.eng.txt', 'Total salesman ' + key, val)
absent('arrcpslm-backward.eng.txt', 'Total salesman SM01')
sold = [r for r in docs if r[0] in '1345' and not r[7] and r[2] in ('C002', 'C003')]
for key, val in sums(sold, lambda r: r[6], [lambda r: sign(r)*r[3]]).items():
    expect('arsa_acs-backward.eng.txt', 'Total territory ' + key, val)
absent('arsa_acs-backward.eng.txt', 'C001')
print('failures:', fails)
sys.exit(1 if fails else 0)
