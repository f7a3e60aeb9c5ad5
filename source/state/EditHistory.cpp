/*
 * Records undo steps from parameter change gestures and from actions passed to record, each step
 * holding the whole setting before and after: the parameters and the ABComparison memory. begin
 * captures the before setting when the first gesture or action opens, and end adds a step only
 * when the last one closes and something changed. undo and redo move a position through the steps
 * and restore a setting with restoring set, so gestures caused by that restore are not taken as
 * edits.
 */
#include "EditHistory.h"

EditHistory::EditHistory (juce::AudioProcessor& p, ABComparison& c) : processor (p), comparison (c)
{
    // One open flag per parameter, indexed by the parameter's place in the processor's list.
    gestureOpen.resize ((size_t) processor.getParameters().size(), false);
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

EditHistory::~EditHistory()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

EditHistory::Setting EditHistory::capture() const
{
    return { ParameterSnapshot::capture (processor), comparison.getMemory() };
}

void EditHistory::restore (const Setting& setting)
{
    const juce::ScopedValueSetter<bool> quiet (restoring, true);
    setting.parameters.apply (processor);
    comparison.setMemory (setting.comparison);
}

bool EditHistory::isOpen() const
{
    return openActions > 0 || std::find (gestureOpen.begin(), gestureOpen.end(), true) != gestureOpen.end();
}

void EditHistory::begin()
{
    // Captured only when nothing is open yet, so overlapping gestures and actions share one before
    // setting.
    if (! isOpen())
        before = capture();
}

void EditHistory::end()
{
    if (isOpen())
        return;

    auto after = capture();
    // A gesture that changed nothing, such as a click without a drag, leaves no step.
    if (after == before)
        return;

    // A new edit drops the steps that could still be redone after the position.
    steps.erase (steps.begin() + (std::ptrdiff_t) position, steps.end());
    steps.push_back ({ std::move (before), std::move (after) });
    // Example: with 200 steps kept a new one makes 201; the oldest goes and the position becomes
    // 200.
    if (steps.size() > capacity)
        steps.erase (steps.begin());
    position = steps.size();

    if (onChange != nullptr)
        onChange();
}

void EditHistory::record (const std::function<void()>& action)
{
    begin();
    // Gestures the action itself opens and closes reach end while this count is above zero, so
    // they cannot close the step early.
    ++openActions;
    action();
    --openActions;
    end();
}

void EditHistory::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // Gestures come from the editor, on the message thread; the history's own restores are no edits.
    if (restoring || ! juce::MessageManager::existsAndIsCurrentThread()
        || parameterIndex < 0 || (size_t) parameterIndex >= gestureOpen.size())
        return;

    auto&& open = gestureOpen[(size_t) parameterIndex];
    // A repeated start or end for the same parameter is ignored.
    if (gestureIsStarting == open)
        return;

    if (gestureIsStarting)
    {
        begin();
        open = true;
    }
    else
    {
        // Cleared first so that isOpen sees this gesture closed.
        open = false;
        end();
    }
}

void EditHistory::undo()
{
    if (! canUndo() || isOpen())
        return;
    // The position drops before indexing: at 3, steps[2].before is restored and redo then restores
    // steps[2].after.
    restore (steps[--position].before);
    if (onChange != nullptr)
        onChange();
}

void EditHistory::redo()
{
    if (! canRedo() || isOpen())
        return;
    restore (steps[position++].after);
    if (onChange != nullptr)
        onChange();
}
