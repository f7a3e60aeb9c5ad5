#pragma once

#include "ParameterSnapshot.h"

#include <mutex>

/** Two complete settings of the strip, A and B, to compare: the parameters hold the one in
    use, this class keeps the other. The other is part of the plug-in's state, in an element of
    its own that versions without A/B keep and ignore. */
class ABComparison : private juce::AsyncUpdater
{
public:
    enum class Slot
    {
        a,
        b
    };

    explicit ABComparison (juce::AudioProcessor& processor);
    ~ABComparison() override;

    Slot getActive() const;

    /** Puts the other setting into the parameters, as one change to the host, and keeps the
        one that was in use. Switching to the slot in use changes nothing. */
    void switchTo (Slot slot);

    /** Makes the other slot a copy of the setting in use. */
    void copyToOther();

    /** What this class holds (the setting not in use and which slot is): for the edit history. */
    struct Memory
    {
        ParameterSnapshot other;
        Slot active = Slot::a;
        bool operator== (const Memory& m) const { return other == m.other && active == m.active; }
    };
    Memory getMemory() const;
    void setMemory (Memory memory);

    /** Adds the element holding the other setting to a state document, replacing any there. */
    void writeTo (juce::XmlElement& document) const;

    /** Removes the element holding the other setting from a state document and returns it,
        so that the parameter tree never holds it. */
    static std::unique_ptr<juce::XmlElement> takeFrom (juce::XmlElement& document);

    /** Takes the other setting from an element taken from a restored state. Without one (a
        state saved before A/B existed) A is in use and B is a copy of it. Call after the
        parameters took the state's values. */
    void restore (const juce::XmlElement* element);

    /** The element's tag. */
    static inline const juce::String elementTag { "AB_COMPARISON" };

    /** Called on the message thread after the slot or the other setting changed (later, when
        a host restored the state on another thread). */
    std::function<void()> onChange;

private:
    juce::AudioProcessor& processor;

    /** The host may ask for the state from a thread other than the one the editor switches on. */
    mutable std::mutex lock;
    Memory memory;

    void changed();
    void handleAsyncUpdate() override;
};
