/*
 * Checks that the four DSP modules' process calls and coefficient updates make no heap allocation,
 * after first showing that the counter registers one at all. The ScopedAllocationCount is created
 * only after every module is prepared and the noise buffer made, so only the loop body is
 * measured. Each pass moves frequencies, gains and switches, so every update path recomputes with
 * new values.
 */
#include "dsp/DeEsser.h"
#include "dsp/FET1176.h"
#include "dsp/MicroPitch.h"
#include "dsp/SSLStrip.h"
#include "realtime/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace signals;

TEST (AllocationCounter, SeesAnAllocation)
{
    // The volatile static pointer keeps the new and delete from being dropped. The expected 2
    // matches the two allocations: the vector object and its 1000-int storage.
    static std::vector<int>* volatile escaped = nullptr;
    ScopedAllocationCount counter;
    escaped = new std::vector<int> (1000);
    delete escaped;
    EXPECT_EQ (counter.count(), 2u);
}

TEST (Modules, ProcessAndCoefficientUpdatesAllocateNothing)
{
    SSLStrip strip;
    strip.hpfOn = strip.lpfOn = strip.phaseRotateOn = strip.phaseInvert = strip.eqAutoGain = true;
    strip.lfGain = strip.lmfGain = strip.hmfGain = strip.hfGain = 3.0f;
    FET1176 fet;
    DeEsser deEsser;
    deEsser.threshold = -40.0f;
    MicroPitch microPitch;
    microPitch.constPowerMix = true;

    const auto processSpec = spec (48000.0, 2);
    strip.prepare (processSpec);
    fet.prepare (processSpec);
    deEsser.prepare (processSpec);
    microPitch.prepare (processSpec);

    auto buffer = noise (2, 512, 3);
    juce::dsp::AudioBlock<float> block (buffer);

    ScopedAllocationCount counter;
    for (int i = 0; i < 50; ++i)
    {
        // Over the 50 passes lmfFreq sweeps from 200 to 2160 Hz and the de-esser's freq from 1000
        // to 10800 Hz, so no pass reuses earlier coefficients.
        strip.lmfFreq = 200.0f + 40.0f * (float) i;
        strip.lfBell = (i % 2) == 0;
        strip.inputGain = (float) (i % 7);
        strip.updateFilters();
        strip.updateGains();
        strip.process (block);

        fet.inputGain = (float) i;
        fet.updateGains();
        fet.process (block);

        deEsser.freq = 1000.0f + 200.0f * (float) i;
        deEsser.updateFilter();
        deEsser.process (block);

        microPitch.mix = (float) i / 50.0f;
        // mix runs from 0 to 0.98 and is handed to mixSmoothed as its new target on each pass.
        microPitch.mixSmoothed.setTargetValue (microPitch.mix);
        microPitch.process (block);
    }
    EXPECT_EQ (counter.count(), 0u);
}
