# Perl's XBase as an oracle: prints the fields and every record of a table
# (deleted flag first, then the values) as JSON with bytes as latin-1.
use strict;
use warnings;
use XBase;
use JSON::PP;

my $path = shift or die "usage: oracle_xbase.pl TABLE\n";
my $table = XBase->new($path) or die XBase->errstr;
my @records;
for my $i (0 .. $table->last_record) {
  my @values = $table->get_record($i);
  die $table->errstr unless @values;
  my $deleted = shift @values;
  # As text: what XBase read, whether it took it for a number or not.
  my @text = map { defined $_ ? "$_" : undef } @values;
  push @records, { deleted => $deleted ? JSON::PP::true : JSON::PP::false, values => \@text };
}
my @names = $table->field_names;
my @types = $table->field_types;
print JSON::PP->new->ascii->canonical->encode({ fields => \@names, types => \@types, records => \@records });
$table->close;
