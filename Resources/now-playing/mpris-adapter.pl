#!/usr/bin/perl
# Bridges the session bus's media players to the dancer: "stream" writes one JSON line per change of what
# plays, "send N" passes a media command, "raise ID" brings the player forward.
use strict;
use warnings;

my $framework = shift @ARGV;
die "usage: mpris-adapter.pl FRAMEWORK stream | send N | raise ID\n" unless defined $framework && -f $framework;
require $framework;
exit MprisAdapter::main(@ARGV);
