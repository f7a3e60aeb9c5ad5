#pragma once

#include "AudioFileReader.h"

#include <FLAC/stream_decoder.h>

/** FLAC files through libFLAC, with every check it offers: a frame that fails its checksum or
    loses sync, a stream that ends before the length its header gives, and audio that does not
    match the file's MD5 signature are told as damage; no frame past a damage is given. */
class FlacReader : public AudioFileReader
{
public:
    /** The stream must hold a FLAC file; gives nullptr and why not otherwise. */
    static std::unique_ptr<FlacReader> open (std::unique_ptr<juce::InputStream> stream, juce::String& whyNot);
    ~FlacReader() override;

    bool rewind() override;

private:
    explicit FlacReader (std::unique_ptr<juce::InputStream> stream);
    bool start();
    int readFrames (juce::AudioBuffer<float>& into, int frames) override;

    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* self);
    static FLAC__StreamDecoderSeekStatus seekTo (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* self);
    static FLAC__StreamDecoderTellStatus tellPosition (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self);
    static FLAC__StreamDecoderLengthStatus tellLength (const FLAC__StreamDecoder*, FLAC__uint64* length, void* self);
    static FLAC__bool atEnd (const FLAC__StreamDecoder*, void* self);
    static FLAC__StreamDecoderWriteStatus takeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const samples[], void* self);
    static void takeMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self);
    static void takeError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self);

    std::unique_ptr<juce::InputStream> input;
    FLAC__StreamDecoder* decoder = nullptr;
    bool haveStreamInfo = false, ended = false;
    /** The last frame decoded, and how much of it has been given. */
    juce::AudioBuffer<float> pending;
    int pendingStart = 0, pendingFrames = 0;
};
