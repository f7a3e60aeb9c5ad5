/*
 * Keeps the one of two settings that is not in the parameters, and which slot is in use, behind a
 * mutex, so that the editor and a host's state calls on other threads read and replace it whole.
 * switchTo and copyToOther read a copy with getMemory, change it and hand it back through
 * setMemory. writeTo and takeFrom keep the setting in its own element of the state document, and
 * restore rebuilds it after a state load. Every setMemory ends in changed, which calls onChange
 * directly on the message thread or later through the async updater.
 */
#include "ABComparison.h"

ABComparison::ABComparison (juce::AudioProcessor& p) : processor (p)
{
    // The other slot starts as a copy of the parameters, so A and B are equal until the user
    // changes one.
    memory.other = ParameterSnapshot::capture (processor);
}

// Drops a queued update so that handleAsyncUpdate cannot run on a destroyed object.
ABComparison::~ABComparison() { cancelPendingUpdate(); }

ABComparison::Slot ABComparison::getActive() const
{
    const std::scoped_lock guard (lock);
    return memory.active;
}

ABComparison::Memory ABComparison::getMemory() const
{
    const std::scoped_lock guard (lock);
    return memory;
}

void ABComparison::setMemory (Memory newMemory)
{
    {
        const std::scoped_lock guard (lock);
        // The lock is released before changed runs, so onChange may call getMemory or getActive
        // without deadlocking on the non-recursive mutex.
        memory = std::move (newMemory);
    }
    changed();
}

void ABComparison::switchTo (Slot slot)
{
    auto next = getMemory();
    if (next.active == slot)
        return;

    // Captured before apply overwrites the parameters; it becomes the setting kept for the slot
    // being left.
    const auto inUse = ParameterSnapshot::capture (processor);
    next.other.apply (processor);
    next.other = inUse;
    next.active = slot;
    setMemory (std::move (next));
}

void ABComparison::copyToOther()
{
    auto next = getMemory();
    next.other = ParameterSnapshot::capture (processor);
    setMemory (std::move (next));
}

void ABComparison::writeTo (juce::XmlElement& document) const
{
    const auto current = getMemory();

    // Clears any element already there, so the document holds only one.
    takeFrom (document);

    auto* element = document.createNewChildElement (elementTag);
    element->setAttribute ("active", current.active == Slot::a ? "A" : "B");
    current.other.writeTo (processor, *element);
}

std::unique_ptr<juce::XmlElement> ABComparison::takeFrom (juce::XmlElement& document)
{
    std::unique_ptr<juce::XmlElement> taken;
    // Removes every element with the tag and returns a copy of the last one found; it returns null
    // when there is none.
    while (auto* element = document.getChildByName (elementTag))
    {
        taken = std::make_unique<juce::XmlElement> (*element);
        document.removeChildElement (element, true);
    }
    return taken;
}

void ABComparison::restore (const juce::XmlElement* element)
{
    const auto inUse = ParameterSnapshot::capture (processor);
    Memory next { inUse, Slot::a };

    if (element != nullptr)
    {
        next.other = ParameterSnapshot::readFrom (processor, *element, inUse);
        // Any value other than "B", a missing attribute included, means A.
        next.active = element->getStringAttribute ("active") == "B" ? Slot::b : Slot::a;
    }

    setMemory (std::move (next));
}

void ABComparison::changed()
{
    // A host may restore the state on another thread; the editor hears of it on its own.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
    else if (onChange != nullptr)
        onChange();
}

void ABComparison::handleAsyncUpdate()
{
    if (onChange != nullptr)
        onChange();
}
