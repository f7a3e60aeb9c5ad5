/*
 * Ranks candidate names by their edit distance to a typed word, with a Levenshtein table kept two
 * rows at a time, and keeps the nearest three distinct ones.
 */
#include "ClosestMatches.h"

#include <algorithm>
#include <vector>

namespace
{
/** The edits (insertions, deletions, substitutions) that turn one text into the other. */
int editDistance (const juce::String& a, const juce::String& b)
{
    // Only two rows of the table exist, so memory grows with b's length, not with a's length times
    // b's.
    std::vector<int> previous ((size_t) b.length() + 1), current (previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = (int) j;
    for (int i = 1; i <= a.length(); ++i)
    {
        current[0] = i;
        for (int j = 1; j <= b.length(); ++j)
            current[(size_t) j] = std::min ({ previous[(size_t) j] + 1, current[(size_t) j - 1] + 1,
                                              previous[(size_t) j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1) });
        // After the swap, previous holds row i, so at the end previous.back() is the distance
        // between the full strings.
        std::swap (previous, current);
    }
    return previous.back();
}
} // namespace

juce::StringArray closestMatches (const juce::String& typed, const juce::StringArray& candidates)
{
    const auto wanted = typed.toLowerCase().trim();
    std::vector<std::pair<int, juce::String>> near;
    for (const auto& candidate : candidates)
    {
        const auto lower = candidate.toLowerCase();
        const auto distance = editDistance (wanted, lower);
        // The allowance grows with length: 2 edits up to 8 characters, then a third of the length,
        // e.g. 3 for 9 to 11 characters. Typed text of three or more characters also matches any
        // candidate that contains it, whatever the distance.
        if (distance <= std::max (2, wanted.length() / 3) || (wanted.length() >= 3 && lower.contains (wanted)))
            near.emplace_back (distance, candidate);
    }
    // A stable sort keeps candidates at equal distance in their given order.
    std::stable_sort (near.begin(), near.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    juce::StringArray closest;
    for (const auto& [distance, candidate] : near)
        if (closest.size() < 3 && ! closest.contains (candidate))
            closest.add (candidate);
    return closest;
}
