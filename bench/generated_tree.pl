#!/usr/bin/perl
# 200 folders of 100 files, 28 to 84 KiB each, built from a pool of generated
# lines; a few hundred lines carry the two marker forms the queries look for.
# Usage: generated_tree.pl <root>
  use strict;
  srand(20251221);
  my ($root) = @ARGV;
  my @words = qw(int char const static void return if else for while struct unsigned size_t buffer length
    count index value result error state config handle node list item table entry next prev data offset
    begin end flags mode path name file read write open close init free alloc copy move swap find);
  my @pool;
  for (1 .. 65536) {
    my $indent = " " x (2 * int(rand(4)));
    my $n = 3 + int(rand(9));
    my @w = map { $words[int(rand(@words))] } 1 .. $n;
    my $shape = rand();
    my $line = $shape < 0.3 ? "$indent$w[0] $w[1] = $w[2]($w[3], $w[4]);"
             : $shape < 0.5 ? "$indent/* " . join(" ", @w) . " */"
             : $shape < 0.6 ? ""
             : $indent . join("_", @w[0 .. 1]) . "(" . join(", ", @w[2 .. $#w]) . ") {";
    push @pool, "$line\n";
  }
  my @alpha = ("a" .. "z");
  my $files = 0;
  for my $f (0 .. 199) {
    my $dir = sprintf("%s/mod%02d/part%03d", $root, $f % 20, $f);
    system("mkdir", "-p", $dir) == 0 or die;
    for my $k (0 .. 99) {
      my $size = 28672 + int(rand(57344));
      my $text = "";
      while (length($text) < $size) {
        my $r = rand();
        if ($r < 0.000012) {
          $text .= "  frobnicate_widget(state, $k);\n";
        } elsif ($r < 0.000024) {
          my $w = join("", map { $alpha[int(rand(26))] } 1 .. (3 + int(rand(5))));
          $text .= sprintf("  zq_%s_%03d(handle);\n", $w, int(rand(1000)));
        } else {
          $text .= $pool[int(rand(@pool))];
        }
      }
      open(my $out, ">", sprintf("%s/file%03d.c", $dir, $k)) or die;
      print $out $text;
      close($out);
      $files++;
    }
  }
  # Hidden entries that both searches leave out.
  system("mkdir", "-p", "$root/.git/objects") == 0 or die;
  for my $k (0 .. 9) {
    open(my $out, ">", "$root/.git/objects/o$k") or die;
    print $out "frobnicate_widget zq_hidden_000\n" x 10;
    close($out);
  }
