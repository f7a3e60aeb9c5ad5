#pragma once

#include "ABComparison.h"

/** Undo and redo of the user's edits. Every edit is one step: a whole knob or handle drag, a
    typed value, a switch, each of them a change gesture on its parameters, or an action the
    editor records as one (a preset load, an A/B switch or copy). A step keeps the complete
    setting before and after it, A/B included.

    Gestures are followed on the message thread only; changes without a gesture (host
    automation, a restored state) are no edits. Nothing here runs on the audio thread, and the
    history is never saved. */
class EditHistory : private juce::AudioProcessorParameter::Listener
{
public:
    EditHistory (juce::AudioProcessor& processor, ABComparison& comparison);
    ~EditHistory() override;

    /** Runs an action as one step, however many parameters it changes. */
    void record (const std::function<void()>& action);

    bool canUndo() const noexcept { return position > 0; }
    bool canRedo() const noexcept { return position < steps.size(); }

    /** Returns to the setting before the last step, or again to the one after it. */
    void undo();
    void redo();

    /** Steps kept; the oldest are forgotten beyond it. */
    static constexpr size_t capacity = 200;

    /** Called on the message thread whenever canUndo or canRedo may have changed. */
    std::function<void()> onChange;

private:
    struct Setting
    {
        ParameterSnapshot parameters;
        ABComparison::Memory comparison;
        bool operator== (const Setting& s) const { return parameters == s.parameters && comparison == s.comparison; }
    };

    struct Step
    {
        Setting before, after;
    };

    Setting capture() const;
    void restore (const Setting& setting);

    void begin();
    void end();

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    juce::AudioProcessor& processor;
    ABComparison& comparison;

    std::vector<Step> steps;
    size_t position = 0;

    /** Open gestures by parameter, and open recorded actions: a step ends when none is left. */
    std::vector<bool> gestureOpen;
    int openActions = 0;
    Setting before;
    bool restoring = false;

    bool isOpen() const;
};
