#!/usr/bin/perl
# Bridges the session bus's media players to the dancer: "stream" writes one JSON line per change of what
# plays, "send N [PLAYER]" passes a media command, "raise ID [PLAYER]" brings the player forward; PLAYER is
# the bus name the stream reported, so both reach the player whose track is shown.
use strict;
use warnings;

my $framework = shift @ARGV;
die "usage: mpris-adapter.pl FRAMEWORK stream | send N [PLAYER] | raise ID [PLAYER]\n"
    unless defined $framework && -f $framework;
require $framework;
exit MprisAdapter::main(@ARGV);
