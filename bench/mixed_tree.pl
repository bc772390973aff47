#!/usr/bin/perl
# A tree of mixed files, about 1 GiB, the same for every run: source-like
# text in folders deep and wide, 4% of the files Latin-1, 2% UTF-16 with a
# byte-order mark, 10% with CR LF line ends, 1% binary (a NUL at the start),
# a dozen files of 4 to 12 MiB, two over the 16 MiB limit and a hidden
# folder. Marker lines sit in chosen files, a fixed number of each, so that
# every query of bench/workspace_compare.py finds fewer than 500 matches.
# Usage: mixed_tree.pl <root>
use strict;
use warnings;
use Encode qw(encode);
use File::Path qw(make_path);

srand(20260111);
my ($root) = @ARGV;
die "usage: mixed_tree.pl <root>\n" unless defined $root;

my @words = qw(int char const static void return if else for while struct unsigned size_t buffer length
  count index value result error state config handle node list item table entry next prev data offset
  begin end flags mode path name file read write open close init free alloc copy move swap find);
my @accented = ("caf\x{e9}", "na\x{ef}ve", "\x{e9}t\x{e9}", "gar\x{e7}on", "\x{fc}ber", "se\x{f1}or");
my @pool;
for (1 .. 65536) {
  my $indent = " " x (2 * int(rand(4)));
  my $n = 5 + int(rand(7));
  my @w = map { $words[int(rand(@words))] } 1 .. $n;
  $w[int(rand(@w))] = $accented[int(rand(@accented))] if rand() < 0.05;
  my $shape = rand();
  my $line = $shape < 0.3 ? "$indent$w[0] $w[1] = $w[2]($w[3], $w[4]);"
           : $shape < 0.5 ? "$indent/* " . join(" ", @w) . " */"
           : $shape < 0.6 ? ""
           : $indent . join("_", @w[0 .. 1]) . "(" . join(", ", @w[2 .. $#w]) . ") {";
  push @pool, $line;
}

# The files: where each goes and how large it is.
my @files;
my $total = 0;
my $limit = 1024 * 1024 * 1024;
sub folder_for {
  my ($k) = @_;
  my $shape = $k % 10;
  return "wide" if $shape == 0;  # one folder of many files
  my @parts = ("src");
  my $depth = 1 + ($k * 7919) % 6;
  for my $d (1 .. $depth) { push @parts, sprintf("m%d", ($k >> ($d * 2)) % (3 + $d)); }
  return join("/", @parts);
}
for my $big (0 .. 11) {
  my $size = (4 + int(rand(9))) * 1024 * 1024;
  push @files, { path => sprintf("big/large%02d.txt", $big), size => $size };
  $total += $size;
}
for my $over (0 .. 1) {
  push @files, { path => sprintf("big/over%d.log", $over), size => 17 * 1024 * 1024 };
}
my $k = 0;
while ($total < $limit) {
  my $r = rand();
  my $size = $r < 0.70 ? 2048 + int(rand(30720))
           : $r < 0.95 ? 32768 + int(rand(229376))
           : 262144 + int(rand(786432));
  push @files, { path => sprintf("%s/f%05d.c", folder_for($k), $k), size => $size };
  $total += $size;
  $k++;
}

# Kinds: Latin-1, UTF-16, CR LF and binary files among the ordinary ones.
for my $f (@files) {
  next if $f->{path} =~ m{^big/};
  my $r = rand();
  $f->{kind} = $r < 0.04 ? "latin1" : $r < 0.06 ? "utf16" : $r < 0.07 ? "binary" : "utf8";
  $f->{crlf} = $f->{kind} ne "utf16" && rand() < 0.10;
}
$_->{kind} //= "utf8", $_->{crlf} //= 0 for @files;

# Marker lines, each in a file that is searched (not binary, not too large).
my @searchable = grep { $_->{kind} ne "binary" && $_->{size} <= 16 * 1024 * 1024 } @files;
my @alpha = ("a" .. "z");
my @upper = ("A" .. "Z");
sub place {
  my ($count, $make) = @_;
  for (1 .. $count) { push @{ $searchable[int(rand(@searchable))]{markers} }, $make->(); }
}
place(9, sub { "  qq_rare_marker_4417(state);" });
place(320, sub { "  zq_common_token = " . int(rand(1000)) . ";" });
place(60, sub { "  ZQ_COMMON_TOKEN_MAX;" });
place(240, sub {
  my $w = join("", map { $alpha[int(rand(26))] } 1 .. (3 + int(rand(5))));
  sprintf("  zq_%s_%03d(handle);", $w, int(rand(1000)));
});
place(210, sub {
  my $code = join("", map { $upper[int(rand(26))] } 1 .. 3) . sprintf("%05d", int(rand(100000)));
  "  /* ticket $code */";
});
place(110, sub { sprintf("  zq_alt_%d(next);", int(rand(10000))) });

my $written = 0;
for my $f (@files) {
  my $path = "$root/$f->{path}";
  (my $dir = $path) =~ s{/[^/]+$}{};
  make_path($dir);
  my @markers = @{ $f->{markers} // [] };
  my $text = "";
  my $length = 0;
  my $target = $f->{kind} eq "utf16" ? $f->{size} / 2 : $f->{size};
  my @lines;
  while ($length < $target) {
    my $line = $pool[int(rand(@pool))];
    push @lines, $line;
    $length += length($line) + 1;
  }
  for my $m (@markers) { splice(@lines, int(rand(@lines + 1)), 0, $m); }
  my $eol = $f->{crlf} ? "\r\n" : "\n";
  $text = join($eol, @lines) . $eol;
  my $bytes;
  if ($f->{kind} eq "utf16") {
    $bytes = "\xFF\xFE" . encode("UTF-16LE", $text);
  } elsif ($f->{kind} eq "latin1") {
    $bytes = encode("iso-8859-1", $text);
  } elsif ($f->{kind} eq "binary") {
    $bytes = "\0\0\0\0" . encode("UTF-8", $text);
  } else {
    $bytes = encode("UTF-8", $text);
  }
  open(my $out, ">:raw", $path) or die "$path: $!";
  print $out $bytes;
  close($out);
  $written += length($bytes);
}

# Hidden entries that both searches leave out.
make_path("$root/.cache/objects");
for my $h (0 .. 9) {
  open(my $out, ">", "$root/.cache/objects/o$h") or die;
  print $out "qq_rare_marker_4417 zq_common_token zq_abc_123(\n" x 10;
  close($out);
}
printf "mixed tree: %d files, %.0f MiB\n", scalar(@files), $written / 1048576;
