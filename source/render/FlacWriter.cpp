/*
 * Encodes integer samples to FLAC with libFLAC's stream encoder, and sends every encoded byte to
 * the JUCE output stream through static callbacks that get the writer back as their last argument.
 * The constructor configures and starts the encoder and sets ok, writeIntegers feeds it blocks,
 * and finish (or, without it, the destructor) ends the stream. Once ok is false, every later write
 * returns false at once.
 */
#include "FlacWriter.h"

FlacWriter::FlacWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate, int channels, int bitsPerSample,
                        juce::int64 expectedFrames)
    : output (std::move (stream)), encoder (FLAC__stream_encoder_new()), numChannels (channels), bits (bitsPerSample),
      samples ((size_t) channels), pointers ((size_t) channels)
{
    // Without an encoder, ok stays false, so every write is refused and the destructor has nothing
    // to free.
    if (encoder == nullptr)
        return;
    FLAC__stream_encoder_set_channels (encoder, (uint32_t) channels);
    FLAC__stream_encoder_set_bits_per_sample (encoder, (uint32_t) bits);
    FLAC__stream_encoder_set_sample_rate (encoder, (uint32_t) sampleRate);
    FLAC__stream_encoder_set_compression_level (encoder, 5);
    // A negative expected length reaches libFLAC as 0, its value for an unknown total.
    FLAC__stream_encoder_set_total_samples_estimate (encoder, (FLAC__uint64) std::max ((juce::int64) 0, expectedFrames));
    // libFLAC uses seekTo and tellPosition when the stream ends, to go back and fill in the
    // header's totals and MD5. No metadata callback is given. A failed init leaves ok false.
    ok = FLAC__stream_encoder_init_stream (encoder, writeBytes, seekTo, tellPosition, nullptr, this)
         == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
}

FlacWriter::~FlacWriter()
{
    if (encoder != nullptr)
    {
        // A writer dropped without finish still ends the stream here, so its last frames and
        // header are written. finish sets finished, so the stream is never ended twice.
        if (! finished)
            FLAC__stream_encoder_finish (encoder);
        FLAC__stream_encoder_delete (encoder);
    }
}

bool FlacWriter::writeIntegers (const int* const* channels, int frames)
{
    if (! ok)
        return false;
    for (size_t ch = 0; ch < samples.size(); ++ch)
    {
        samples[ch].resize ((size_t) frames);
        for (int i = 0; i < frames; ++i)
            samples[ch][(size_t) i] = channels[ch][i] >> (32 - bits);
        pointers[ch] = samples[ch].data();
    }
    ok = FLAC__stream_encoder_process (encoder, pointers.data(), (uint32_t) frames);
    return ok;
}

bool FlacWriter::writeFloats (const juce::AudioBuffer<float>&, int, int)
{
    // Any call marks the writer as failed, so this write and every later one report failure.
    jassertfalse; // FLAC holds integers only
    return ok = false;
}

bool FlacWriter::finish()
{
    if (encoder != nullptr && ! finished)
    {
        finished = true;
        // finish is evaluated first, so the stream is ended even after an earlier failure. The
        // result is true only if everything before it succeeded too.
        ok = FLAC__stream_encoder_finish (encoder) && ok;
    }
    output->flush();
    return ok;
}

FLAC__StreamEncoderWriteStatus FlacWriter::writeBytes (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                                       uint32_t, uint32_t, void* self)
{
    // Any refused write becomes a fatal error, which makes the current process or finish call
    // fail.
    return static_cast<FlacWriter*> (self)->output->write (buffer, bytes) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                                         : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

FLAC__StreamEncoderSeekStatus FlacWriter::seekTo (const FLAC__StreamEncoder*, FLAC__uint64 offset, void* self)
{
    // An output that cannot seek is reported as unsupported, and libFLAC then leaves the header as
    // first written.
    return static_cast<FlacWriter*> (self)->output->setPosition ((juce::int64) offset) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                                                      : FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED;
}

FLAC__StreamEncoderTellStatus FlacWriter::tellPosition (const FLAC__StreamEncoder*, FLAC__uint64* offset, void* self)
{
    *offset = (FLAC__uint64) static_cast<FlacWriter*> (self)->output->getPosition();
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}
