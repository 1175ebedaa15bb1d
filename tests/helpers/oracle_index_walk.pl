# Perl's XBase::Index as an oracle for seeks in a CDX tag: for every key,
# find_eq then fetch, and print the record reached (1-based, 0 at the end).
# fetch passes over deleted records, so callers must do the same.
#
# stdin: {"table": PATH, "index": CDX,
#         "tags": [{"tag": NAME, "type": "char" | "N", "keys": [...]}]}
# Character keys come as hex of their bytes, numeric ones as numbers
# (dates as day numbers); with type "N" find_eq decodes the stored numbers,
# with any other type it compares raw key bytes. stdout: {"NAME": [record,
# ...], ...}
use strict;
use warnings;
use XBase;
use JSON::PP;

my $input = do { local $/; <STDIN> };
my $request = JSON::PP->new->decode($input);
my $table = XBase->new($request->{table}) or die XBase->errstr;
my %out;
for my $t (@{ $request->{tags} }) {
  my @found;
  for my $key (@{ $t->{keys} }) {
    # A fresh cursor per key, so no key depends on where the last one left.
    my $cursor = $table->prepare_select_with_index([ $request->{index}, $t->{tag}, $t->{type} ])
      or die $table->errstr;
    $cursor->find_eq($t->{type} eq 'char' ? pack('H*', $key) : 0 + $key);
    my @values = $cursor->fetch;
    push @found, @values ? $cursor->last_fetched + 1 : 0;
  }
  $out{ $t->{tag} } = \@found;
}
print JSON::PP->new->ascii->canonical->encode(\%out);
$table->close;
