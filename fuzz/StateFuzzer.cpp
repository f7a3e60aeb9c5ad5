// Arbitrary bytes, and valid headers around mutated XML, as the host's state block.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    // The first byte chooses: the bytes as they are, or the rest wrapped in a valid header.
    juce::MemoryBlock block;
    const char* document = nullptr;
    int documentBytes = 0;

    if (data[0] % 2 == 0)
    {
        block.append (data + 1, size - 1);
        if (block.getSize() > 8 && juce::ByteOrder::littleEndianInt (block.getData()) == 0x21324356)
        {
            const auto length = (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
            document = static_cast<const char*> (block.getData()) + 8;
            documentBytes = std::min ((int) block.getSize() - 8, length);
        }
    }
    else
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) size - 1);
        out.write (data + 1, size - 1);
        out.writeByte (0);
        out.flush();
        document = reinterpret_cast<const char*> (data + 1);
        documentBytes = (int) size - 1;
    }

    TovrinChannelStripProcessor processor;
    const auto before = fuzz::parameterValues (processor);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    // Parameters may change only when the block holds a document the processor accepts.
    if (! fuzz::isAcceptedDocument (document, documentBytes) && fuzz::parameterValues (processor) != before)
        std::abort();

    return 0;
}
