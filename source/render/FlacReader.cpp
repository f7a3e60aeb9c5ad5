/*
 * Decodes a FLAC stream from a JUCE input stream into float audio, using libFLAC's stream decoder
 * and static callbacks that find the reader again through their client pointer. start reads the
 * headers, and takeMetadata records the channels, rate, depth and claimed length. readFrames then
 * decodes one frame at a time; takeFrame converts each frame into the pending buffer, which
 * readFrames hands out across calls. Damage set by any callback stops further reading, and the MD5
 * signature is checked at the end of the stream.
 */
#include "FlacReader.h"

FlacReader::FlacReader (std::unique_ptr<juce::InputStream> stream) : input (std::move (stream)) {}

FlacReader::~FlacReader()
{
    if (decoder != nullptr)
        FLAC__stream_decoder_delete (decoder);
}

std::unique_ptr<FlacReader> FlacReader::open (std::unique_ptr<juce::InputStream> stream, juce::String& whyNot)
{
    std::unique_ptr<FlacReader> reader (new FlacReader (std::move (stream)));
    if (! reader->start())
    {
        // A message set by a callback while the headers were read is preferred over the generic
        // one.
        whyNot = reader->damage().isNotEmpty() ? reader->damage() : juce::String ("damaged: its FLAC headers cannot be read");
        return nullptr;
    }
    return reader;
}

bool FlacReader::start()
{
    if (decoder == nullptr)
        decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr || ! input->setPosition (0))
        return false;
    // libFLAC takes settings only before init; with checking on, finish reports a signature
    // mismatch once the stream has ended.
    FLAC__stream_decoder_set_md5_checking (decoder, true);
    if (FLAC__stream_decoder_init_stream (decoder, readBytes, seekTo, tellPosition, tellLength, atEnd, takeFrame,
                                          takeMetadata, takeError, this)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    restart();
    // Clears what an earlier run left, so a rewind starts with nothing buffered.
    ended = false;
    pendingFrames = 0;
    // Succeeds only when STREAMINFO gave a positive rate and no callback reported damage while the
    // headers were read.
    return FLAC__stream_decoder_process_until_end_of_metadata (decoder) && haveStreamInfo && damage().isEmpty();
}

bool FlacReader::rewind()
{
    // finish returns the decoder to its uninitialised state so that init can run again; its MD5
    // result is ignored here.
    FLAC__stream_decoder_finish (decoder);
    return start();
}

int FlacReader::readFrames (juce::AudioBuffer<float>& into, int frames)
{
    int given = 0;
    while (given < frames && damage().isEmpty())
    {
        if (pendingFrames > 0)
        {
            // One decoded FLAC frame can span several calls: a 4096-frame block read with
            // 512-frame requests is handed out over eight calls.
            const auto count = std::min (frames - given, pendingFrames);
            // Channels of into beyond the stream's are left as they were.
            for (int ch = 0; ch < std::min (numChannels, into.getNumChannels()); ++ch)
                into.copyFrom (ch, given, pending, ch, pendingStart, count);
            given += count;
            pendingStart += count;
            pendingFrames -= count;
            continue;
        }
        if (ended)
            break;
        const auto decoded = FLAC__stream_decoder_process_single (decoder);
        const auto state = FLAC__stream_decoder_get_state (decoder);
        // At the end, frames still pending are handed out first. The signature is judged only when
        // at least the claimed number of frames was decoded, or when no length was claimed.
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM)
        {
            ended = true;
            // The signature covers the whole stream: it is checked once all of it was decoded.
            if (FLAC__stream_decoder_finish (decoder) == false && damage().isEmpty() && (claimed < 0 || framesRead() + given + pendingFrames >= claimed))
                setDamage ("damaged: its audio does not match the MD5 signature it carries");
        }
        else if (! decoded)
        {
            // Any damage message also ends the loop, so later calls return 0.
            setDamage ("damaged: its audio cannot be decoded after " + durationOf (framesRead() + given));
        }
    }
    return given;
}

FLAC__StreamDecoderReadStatus FlacReader::readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* self)
{
    auto& input = *static_cast<FlacReader*> (self)->input;
    // libFLAC may ask for more bytes than an int read can take, so the request is clamped; a short
    // read is accepted.
    const auto got = input.read (buffer, (int) std::min (*bytes, (size_t) std::numeric_limits<int>::max()));
    *bytes = (size_t) std::max (got, 0);
    if (got > 0)
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    // A negative count is a stream error and aborts decoding; zero bytes marks the end of the
    // stream.
    return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_ABORT;
}

FLAC__StreamDecoderSeekStatus FlacReader::seekTo (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* self)
{
    return static_cast<FlacReader*> (self)->input->setPosition ((juce::int64) offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                                    : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus FlacReader::tellPosition (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self)
{
    *offset = (FLAC__uint64) static_cast<FlacReader*> (self)->input->getPosition();
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus FlacReader::tellLength (const FLAC__StreamDecoder*, FLAC__uint64* length, void* self)
{
    const auto total = static_cast<FlacReader*> (self)->input->getTotalLength();
    // A negative length means the stream does not know its size, which libFLAC can work without.
    if (total < 0)
        return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
    *length = (FLAC__uint64) total;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool FlacReader::atEnd (const FLAC__StreamDecoder*, void* self)
{
    return static_cast<FlacReader*> (self)->input->isExhausted();
}

FLAC__StreamDecoderWriteStatus FlacReader::takeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                      const FLAC__int32* const samples[], void* self)
{
    auto& reader = *static_cast<FlacReader*> (self);
    // A frame after an error is libFLAC's silence in place of the damaged one, or comes after it.
    if (reader.damage().isNotEmpty())
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    const auto& header = frame->header;
    // pending and the shift below are sized from STREAMINFO, so every frame must match it.
    if ((int) header.channels != reader.numChannels || (int) header.bits_per_sample != reader.bits
        || (juce::int64) header.sample_rate != (juce::int64) reader.rate)
    {
        reader.setDamage ("damaged: a frame after " + reader.durationOf (reader.framesRead())
                          + " changes the stream's channels, depth or rate");
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const auto frames = (int) header.blocksize;
    // avoidReallocating keeps the memory when this frame is no longer than earlier ones; the loop
    // below overwrites the contents.
    reader.pending.setSize (reader.numChannels, frames, false, false, true);
    // Samples arrive right-justified at the stream's depth. Shifting them to the top of 32 bits
    // puts every depth on one scale: a 16-bit -1 becomes 0xFFFF0000. The shift goes through
    // unsigned so that it stays defined for negative samples.
    const auto shift = 32 - reader.bits;
    for (int ch = 0; ch < reader.numChannels; ++ch)
    {
        auto* out = reader.pending.getWritePointer (ch);
        for (int i = 0; i < frames; ++i)
            out[i] = fromLeftJustified ((juce::int32) ((juce::uint32) samples[ch][i] << shift));
    }
    reader.pendingStart = 0;
    reader.pendingFrames = frames;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacReader::takeMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
{
    auto& reader = *static_cast<FlacReader*> (self);
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    const auto& info = metadata->data.stream_info;
    reader.numChannels = (int) info.channels;
    reader.rate = (double) info.sample_rate;
    reader.bits = (int) info.bits_per_sample;
    // A total of 0 means the length is unknown and is kept as -1.
    reader.claimed = info.total_samples > 0 ? (juce::int64) info.total_samples : -1;
    // A zero rate leaves haveStreamInfo false, so start fails.
    reader.haveStreamInfo = reader.rate > 0.0;
}

void FlacReader::takeError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self)
{
    auto& reader = *static_cast<FlacReader*> (self);
    const auto at = " after " + reader.durationOf (reader.framesRead() + reader.pendingFrames);
    // Every status becomes damage, after which takeFrame aborts the next frame and readFrames
    // stops.
    if (status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH)
        reader.setDamage ("damaged: a frame" + at + " fails its checksum");
    else if (status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC)
        reader.setDamage ("damaged: bytes that are not FLAC frames" + at);
    else
        reader.setDamage ("damaged: a frame" + at + " cannot be decoded");
}
