// Arbitrary file contents as a preset file picked from the preset list.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    TovrinChannelStripProcessor processor;
    const auto file = processor.getPresetsFolder().getChildFile ("Fuzzed.xml");
    if (! file.replaceWithData (data, size))
        std::abort();

    const auto before = fuzz::parameterValues (processor);
    const auto loaded = processor.presets.load ("Fuzzed");

    // Parameters may change only when the file holds a document the processor accepts.
    const auto accepted = fuzz::isAcceptedDocument (reinterpret_cast<const char*> (data), (int) size);
    if (! accepted && (loaded || fuzz::parameterValues (processor) != before))
        std::abort();

    return 0;
}
