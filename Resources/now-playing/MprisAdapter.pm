package MprisAdapter;
# The work behind mpris-adapter.pl, on Net::DBus (Debian: libnet-dbus-perl).
use strict;
use warnings;

use JSON::PP ();
use MIME::Base64 qw(encode_base64);
use Net::DBus;
use Net::DBus::Reactor;

my $PREFIX = 'org.mpris.MediaPlayer2.';
my $PATH = '/org/mpris/MediaPlayer2';
my $PLAYER = 'org.mpris.MediaPlayer2.Player';
my $ROOT = 'org.mpris.MediaPlayer2';
# Covers larger than this are left out, so a line stays far below the reader's limit.
my $ARTWORK_LIMIT = 6 * 1024 * 1024;

my $json = JSON::PP->new->canonical(1)->utf8(1);

sub main {
    my ($mode, @rest) = @_;
    $mode //= '';
    my $bus = Net::DBus->session;
    return stream($bus) if $mode eq 'stream';
    return send_command($bus, @rest) if $mode eq 'send';
    return raise_player($bus, @rest) if $mode eq 'raise';
    print STDERR "unknown mode: $mode\n";
    return 2;
}

sub player_names {
    my ($bus) = @_;
    my $names = eval { $bus->get_bus_object->ListNames() } || [];
    return sort grep { index($_, $PREFIX) == 0 } @$names;
}

sub properties {
    my ($bus, $name, $interface) = @_;
    my $object = eval { $bus->get_service($name)->get_object($PATH, 'org.freedesktop.DBus.Properties') };
    return {} unless $object;
    my $all = eval { $object->GetAll($interface) };
    return ref $all eq 'HASH' ? $all : {};
}

# The desktop entry names the player the way the rest of the desktop does; else the bus name's suffix.
sub bundle_of {
    my ($bus, $name) = @_;
    my $root = properties($bus, $name, $ROOT);
    my $entry = $root->{DesktopEntry};
    return $entry if defined $entry && !ref $entry && length $entry;
    my $suffix = substr($name, length $PREFIX);
    $suffix =~ s/\.instance[0-9_]+$//;
    return $suffix;
}

sub status_of {
    my ($bus, $name) = @_;
    my $status = properties($bus, $name, $PLAYER)->{PlaybackStatus};
    return defined $status ? "$status" : 'Stopped';
}

sub artwork {
    my ($url) = @_;
    return undef unless defined $url && $url =~ m{^file://(?:localhost)?(/[^?#]*)$};
    my $path = unescape($1);
    return undef unless -f $path && -s _ <= $ARTWORK_LIMIT;
    open(my $file, '<:raw', $path) or return undef;
    local $/;
    my $bytes = <$file>;
    close $file;
    return defined $bytes && length $bytes ? encode_base64($bytes, '') : undef;
}

sub unescape {
    my ($text) = @_;
    $text =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
    return $text;
}

sub text {
    my ($value) = @_;
    return undef unless defined $value;
    return join(', ', grep { defined && length } map {"$_"} @$value) if ref $value eq 'ARRAY';
    return ref $value ? undef : "$value";
}

sub payload_of {
    my ($bus, $name) = @_;
    my $player = properties($bus, $name, $PLAYER);
    my $metadata = ref $player->{Metadata} eq 'HASH' ? $player->{Metadata} : {};
    # The bus name tells two players of one program apart, so a command reaches the one shown.
    my %payload = (
        bundleIdentifier => bundle_of($bus, $name),
        player => $name,
        playing => JSON::PP::false,
        title => text($metadata->{'xesam:title'}),
    );
    $payload{playing} = JSON::PP::true if ($player->{PlaybackStatus} // '') eq 'Playing';
    # Players that know no title (a stream, a plain file) still name the file.
    if (!defined $payload{title} || $payload{title} !~ /\S/) {
        my $url = text($metadata->{'xesam:url'});
        if (defined $url && $url =~ m{([^/]+?)(?:\.[A-Za-z0-9]{1,5})?$}) {
            $payload{title} = unescape($1);
        }
    }
    my $artist = text($metadata->{'xesam:artist'});
    $payload{artist} = $artist if defined $artist;
    my $track = text($metadata->{'mpris:trackid'});
    $payload{contentItemIdentifier} = $track if defined $track;
    my $cover = artwork(text($metadata->{'mpris:artUrl'}));
    $payload{artworkData} = $cover if defined $cover;
    return \%payload;
}

# The player to follow: the one that played last; else one that is paused; else the first one.
sub choose {
    my ($bus, $last_playing) = @_;
    my @names = player_names($bus);
    return undef unless @names;
    my %status = map { $_ => status_of($bus, $_) } @names;
    my @playing = grep { $status{$_} eq 'Playing' } @names;
    if (@playing) {
        my ($recent) = sort { ($last_playing->{$b} // 0) <=> ($last_playing->{$a} // 0) } @playing;
        return $recent;
    }
    my ($recent) = sort { ($last_playing->{$b} // 0) <=> ($last_playing->{$a} // 0) } @names;
    return $recent if defined $last_playing->{$recent};
    my ($paused) = grep { $status{$_} eq 'Paused' } @names;
    return $paused // $names[0];
}

sub stream {
    my ($bus) = @_;
    $| = 1;
    $SIG{PIPE} = sub { exit 0 };
    my (%last_playing, %seen);
    my $sequence = 0;
    my $last_line = '';
    my $refresh = sub {
        my @names = player_names($bus);
        my %alive = map { $_ => 1 } @names;
        for my $gone (grep { !$alive{$_} } keys %seen) {
            delete $seen{$gone};
            delete $last_playing{$gone};
        }
        # A player that starts playing becomes the one to follow.
        for my $name (@names) {
            my $status = status_of($bus, $name);
            $last_playing{$name} = ++$sequence if $status eq 'Playing' && ($seen{$name} // '') ne 'Playing';
            $seen{$name} = $status;
        }
        my $name = choose($bus, \%last_playing);
        my $line = defined $name
            ? $json->encode({type => 'data', diff => JSON::PP::false, payload => payload_of($bus, $name)})
            : 'null';
        return if $line eq $last_line;
        $last_line = $line;
        print STDOUT $line, "\n" or exit 0;
    };

    my $connection = $bus->get_connection;
    $connection->add_match("type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='$PATH'");
    $connection->add_match("type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged'");
    my $reactor = Net::DBus::Reactor->main;
    # The helper sleeps until the bus says something. A signal arms one look at every player shortly after,
    # so a burst of changes costs one look; nothing is armed while nothing is said.
    my ($look, $recheck);
    my $look_now = sub {
        $refresh->();
        # Players that never signal are looked at now and then, only while there is one on the bus.
        if (%seen && !defined $recheck) {
            $recheck = $reactor->add_timeout(3000, Net::DBus::Callback->new(method => sub { $refresh->() }));
        } elsif (!%seen && defined $recheck) {
            $reactor->remove_timeout($recheck);
            undef $recheck;
        }
    };
    $connection->add_filter(sub {
        my (undef, $message) = @_;
        my $member = $message->get_member // '';
        return 0 unless $member eq 'PropertiesChanged' || $member eq 'NameOwnerChanged';
        $look //= $reactor->add_timeout(100, Net::DBus::Callback->new(method => sub {
            $reactor->remove_timeout($look);
            undef $look;
            $look_now->();
        }));
        return 0;
    });
    $look_now->();
    $reactor->run;
    return 0;
}

sub player_object {
    my ($bus, $name, $interface) = @_;
    return eval { $bus->get_service($name)->get_object($PATH, $interface) };
}

# The player the stream reported, while it is still on the bus.
sub named_player {
    my ($bus, $wanted) = @_;
    return $wanted if defined $wanted && index($wanted, $PREFIX) == 0 && grep { $_ eq $wanted } player_names($bus);
    return undef;
}

sub send_command {
    my ($bus, $raw, $wanted) = @_;
    my %methods = (0 => 'Play', 1 => 'Pause', 2 => 'PlayPause', 4 => 'Next', 5 => 'Previous');
    return 2 unless defined $raw && $raw =~ /^[0-9]$/ && exists $methods{$raw};
    my $name = named_player($bus, $wanted) // choose($bus, {});
    return 1 unless defined $name;
    my $player = player_object($bus, $name, $PLAYER) or return 1;
    my $method = $methods{$raw};
    return eval { $player->$method(); 1 } ? 0 : 1;
}

sub raise_player {
    my ($bus, $wanted, $player) = @_;
    my $name = named_player($bus, $player);
    ($name) = grep { defined $wanted && length $wanted && bundle_of($bus, $_) eq $wanted } player_names($bus)
        unless defined $name;
    $name //= choose($bus, {});
    $| = 1;
    unless (defined $name) {
        print "not raised\n";
        return 1;
    }
    my $root = properties($bus, $name, $ROOT);
    my $raised = 0;
    if ($root->{CanRaise}) {
        my $object = player_object($bus, $name, $ROOT);
        $raised = $object && eval { $object->Raise(); 1 } ? 1 : 0;
    }
    my $pid = eval { $bus->get_bus_object->GetConnectionUnixProcessID($name) };
    print $raised ? "raised\n" : "not raised\n";
    print "$pid\n" if defined $pid;
    return $raised ? 0 : 1;
}

1;
