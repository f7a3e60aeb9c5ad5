#!/usr/bin/perl
# switch-hq-on.pl FILE...
# Turns HQ on in the strip's state saved in an Ardour session, as the editor's switch would
# have before saving: in a VST3's chunk (standard base64 in the session file) and in an LV2's
# state string (JUCE's own base64, "length.characters", in the plug-in's state folder). The
# first "hq" of the state is the one in use (the other belongs to the A/B slot not in use);
# "0.0" and "1.0" have the same length, so no length field changes. Fails when no file held
# such a state.
use strict;
use warnings;
use MIME::Base64;

my $switched = 0;

sub switch_hq {
    my ($state) = @_;
    return undef unless $state =~ s/<PARAM id="hq" value="0\.0"\/>/<PARAM id="hq" value="1.0"\/>/;
    ++$switched;
    return $state;
}

# JUCE's MemoryBlock::toBase64Encoding: the byte count, a dot, then six bits a character,
# least significant bit first.
my $juceTable = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+';

sub juce_decode {
    my ($count, $characters) = @_;
    my $bytes = "\0" x $count;
    my @characters = split //, $characters;
    for my $i (0 .. $#characters) {
        my $value = index ($juceTable, $characters[$i]);
        for my $bit (0 .. 5) {
            my $position = $i * 6 + $bit;
            vec ($bytes, $position, 1) = ($value >> $bit) & 1 if $position < $count * 8;
        }
    }
    return $bytes;
}

sub juce_encode {
    my ($bytes) = @_;
    my $count = length $bytes;
    my $text = "$count.";
    for my $i (0 .. int (($count * 8 + 5) / 6) - 1) {
        my $value = 0;
        for my $bit (0 .. 5) {
            my $position = $i * 6 + $bit;
            $value |= vec ($bytes, $position, 1) << $bit if $position < $count * 8;
        }
        $text .= substr ($juceTable, $value, 1);
    }
    return $text;
}

for my $file (@ARGV) {
    open (my $in, '<', $file) or die "$file: $!";
    my $text = do { local $/; <$in> };
    close $in;

    $text =~ s{<chunk>([A-Za-z0-9+/=]+)</chunk>}{
        my $state = switch_hq (decode_base64 ($1));
        defined $state ? '<chunk>' . encode_base64 ($state, '') . '</chunk>' : "<chunk>$1</chunk>"
    }ge;
    $text =~ s{"(\d+)\.([.A-Za-z0-9+]+)"}{
        my $state = switch_hq (juce_decode ($1, $2));
        defined $state ? '"' . juce_encode ($state) . '"' : "\"$1.$2\""
    }ge;

    open (my $out, '>', $file) or die "$file: $!";
    print $out $text;
    close $out;
}

exit ($switched ? 0 : 1);
