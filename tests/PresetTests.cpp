/*
 * Exercises the processor's preset library on real files in the presets folder under the test's
 * home. It covers where the folder lives, the Default.xml written at construction, how names are
 * listed, how saving checks names and reports each outcome, and loading, which either replaces
 * every parameter or changes nothing. Most tests begin from emptyPresetsFolder, so they do not see
 * each other's files. Saves are made from the processor's current parameter values, set beforehand
 * with setValue, and later checked by reading the written XML back or by loading it.
 */
#include "support/ExpectedParameters.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
using PresetSave = PresetLibrary::Save;

juce::File userHome() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

/** Every file under the temporary HOME, to prove that a save wrote nothing elsewhere. */
juce::StringArray allFilesUnderHome()
{
    juce::StringArray paths;
    // The search is recursive, finds files only and does not follow symlinks; sorting makes two
    // snapshots comparable whatever order the listing gives.
    for (const auto& f : userHome().findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        paths.add (f.getFullPathName());
    paths.sort (false);
    return paths;
}

// A failed ASSERT in this helper returns only from the helper, not from the calling test.
void writeText (const juce::File& file, const juce::String& text) { ASSERT_TRUE (file.replaceWithText (text)); }
} // namespace

TEST (Presets, FolderLivesInTheUsersApplicationDataAndIsCreatedOnDemand)
{
    TovrinChannelStripProcessor processor;
    auto folder = processor.getPresetsFolder();

    EXPECT_EQ (folder, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                           .getChildFile ("Tovrin Channel Strip/Presets"));
    // The folder must lie under the home folder, so a run never touches real presets outside the
    // temporary HOME.
    EXPECT_TRUE (folder.getFullPathName().startsWith (userHome().getFullPathName())) << "tests must stay in the temporary HOME";

    // With the folder and its parent gone, asking again must create the folder anew.
    folder.getParentDirectory().deleteRecursively();
    EXPECT_TRUE (processor.getPresetsFolder().isDirectory());
}

TEST (Presets, ConstructionWritesTheDefaultPresetOnlyWhenMissing)
{
    {
        // The whole application folder is deleted, so the next construction starts with nothing on
        // disk.
        TovrinChannelStripProcessor probe;
        probe.getPresetsFolder().getParentDirectory().deleteRecursively();
    }

    TovrinChannelStripProcessor first;
    const auto file = first.getPresetsFolder().getChildFile ("Default.xml");
    ASSERT_TRUE (file.existsAsFile());

    const auto text = file.loadFileAsString();
    // The file begins with an XML declaration ended by CR LF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getChildByAttribute ("id", "fet_bypass")->getDoubleAttribute ("value"), 1.0);
    EXPECT_EQ (xml->getChildByAttribute ("id", "fet_inputGain")->getDoubleAttribute ("value"), -4.0);
    // One child element per parameter in the expected table.
    EXPECT_EQ (xml->getNumChildElements(), (int) std::size (expected::parameters));

    // A later construction must leave an existing Default.xml untouched, even one that is no
    // longer valid XML.
    writeText (file, "user edited");
    TovrinChannelStripProcessor second;
    EXPECT_EQ (file.loadFileAsString(), "user edited");
}

TEST (Presets, ADirectoryNamedDefaultXmlDoesNotStopConstruction)
{
    TovrinChannelStripProcessor probe;
    const auto folder = emptyPresetsFolder (probe);
    // A directory takes the path where the default file would be written.
    ASSERT_TRUE (folder.getChildFile ("Default.xml").createDirectory());

    TovrinChannelStripProcessor processor;
    EXPECT_TRUE (folder.getChildFile ("Default.xml").isDirectory());
    // Construction gives up on the default file without leaving a temporary file behind.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 0) << "no stray temporary file left";
    EXPECT_TRUE (processor.presets.getNames().isEmpty());
}

TEST (Presets, ListsXmlFilesSortedIgnoringCaseWithDefaultFirst)
{
    TovrinChannelStripProcessor processor;
    auto folder = emptyPresetsFolder (processor);

    for (auto name : { "b.xml", "A.xml", "Default.xml", "c.txt" })
        writeText (folder.getChildFile (name), "<PARAMETERS/>");
    // Neither a .txt file nor a directory with the .xml ending is listed.
    ASSERT_TRUE (folder.getChildFile ("x.xml").createDirectory());

    EXPECT_EQ (processor.presets.getNames(), (juce::StringArray { "Default", "A", "b" }));

    folder.getChildFile ("Default.xml").deleteFile();
    writeText (folder.getChildFile ("default.xml"), "<PARAMETERS/>");
    writeText (folder.getChildFile ("C.xml"), "<PARAMETERS/>");
    // Only the exact name "Default" goes first; "default" sorts among the others, ignoring case.
    EXPECT_EQ (processor.presets.getNames(), (juce::StringArray { "A", "b", "C", "default" }));

    emptyPresetsFolder (processor);
    EXPECT_TRUE (processor.presets.getNames().isEmpty());
}

TEST (Presets, SaveTrimsTheNameReplacesAndIgnoresBlankNames)
{
    TovrinChannelStripProcessor processor;
    auto folder = emptyPresetsFolder (processor);

    setValue (processor, "ssl_lfGain", 5.0f);
    // Leading and trailing spaces and tabs are trimmed before the name becomes the file name.
    EXPECT_EQ (processor.presets.save ("  Warm Vocal \t"), PresetSave::saved);
    EXPECT_TRUE (folder.getChildFile ("Warm Vocal.xml").existsAsFile());
    EXPECT_EQ (processor.presets.getNames(), (juce::StringArray { "Warm Vocal" }));

    setValue (processor, "ssl_lfGain", -7.0f);
    // Saving under an existing name overwrites that file, so the list still holds one name.
    EXPECT_EQ (processor.presets.save ("Warm Vocal"), PresetSave::saved);
    EXPECT_EQ (processor.presets.getNames(), (juce::StringArray { "Warm Vocal" }));
    const auto xml = juce::parseXML (folder.getChildFile ("Warm Vocal.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("id", "ssl_lfGain")->getDoubleAttribute ("value"), -7.0);
    // Saved files put each PARAM element on its own line, indented, with CR LF line endings.
    EXPECT_TRUE (folder.getChildFile ("Warm Vocal.xml").loadFileAsString().contains ("\r\n  <PARAM"));

    EXPECT_EQ (processor.presets.save ("   "), PresetSave::blankName);
    EXPECT_EQ (processor.presets.save (""), PresetSave::blankName);
    // The blank names wrote nothing, so only the one preset file remains.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
}

TEST (Presets, SavingDefaultReplacesItAndLaterConstructionsKeepIt)
{
    TovrinChannelStripProcessor processor;
    emptyPresetsFolder (processor);
    setValue (processor, "ds_range", 3.0f);
    // A saved Default survives the next construction instead of being replaced by the built-in
    // one.
    ASSERT_EQ (processor.presets.save ("Default"), PresetSave::saved);

    TovrinChannelStripProcessor later;
    EXPECT_TRUE (later.presets.load ("Default"));
    EXPECT_EQ (rawValue (later, "ds_range"), 3.0f);
}

TEST (Presets, NamesThatWouldLeaveTheFolderOrExceedTheFileSystemWriteNothingAndSayWhy)
{
    TovrinChannelStripProcessor processor;
    emptyPresetsFolder (processor);
    // Snapshot of every file under home, compared after the failed saves to show that nothing was
    // written anywhere.
    const auto before = allFilesUnderHome();

    const juce::String umlaut = juce::String::fromUTF8 ("\xc3\xa4"); // two bytes in UTF-8
    // Any slash or backslash is refused outright, and names that trim to "." or ".." are refused
    // as dot names. With the 17 bytes of the temporary file, 239 a's make 256 bytes and 120
    // two-byte umlauts make 240 + 17 = 257, so both are too long. 238 + 17 = 255 and 238 + 17 =
    // 255 are saved below.
    const std::pair<juce::String, PresetSave> cases[] = {
        { "../Escaped", PresetSave::nameWithSlash },
        { "../../../Escaped", PresetSave::nameWithSlash },
        { "sub/Name", PresetSave::nameWithSlash },
        { "/tmp/tovrin-absolute", PresetSave::nameWithSlash },
        { "back\\slash", PresetSave::nameWithSlash },
        { "a/../../b", PresetSave::nameWithSlash },
        { ".", PresetSave::dotName },
        { "..", PresetSave::dotName },
        { " .. ", PresetSave::dotName },
        // The save's temporary file adds up to 17 bytes ("_temp", eight hex digits, ".xml").
        { juce::String::repeatedString ("a", 239), PresetSave::nameTooLong },
        { juce::String::repeatedString (umlaut, 120), PresetSave::nameTooLong },
        { juce::String::repeatedString ("a", 300), PresetSave::nameTooLong },
    };

    for (const auto& [name, outcome] : cases)
    {
        EXPECT_EQ (processor.presets.save (name), outcome) << name;
        // Loading refuses the same names, so no path outside the folder is ever read.
        EXPECT_FALSE (processor.presets.load (name)) << name;
    }

    EXPECT_EQ (allFilesUnderHome(), before);
    EXPECT_FALSE (juce::File ("/tmp/tovrin-absolute.xml").exists());

    // The longest names that leave that room are saved.
    EXPECT_EQ (processor.presets.save (juce::String::repeatedString ("a", 238)), PresetSave::saved);
    EXPECT_EQ (processor.presets.save (juce::String::repeatedString (umlaut, 119)), PresetSave::saved);
}

TEST (Presets, AFolderOrFileInTheWayIsToldApart)
{
    TovrinChannelStripProcessor processor;
    auto folder = emptyPresetsFolder (processor);

    // A folder where the preset file would go.
    ASSERT_TRUE (folder.getChildFile ("Locked.xml").createDirectory());
    // A directory in the file's place gives writeFailed and is left as it was.
    EXPECT_EQ (processor.presets.save ("Locked"), PresetSave::writeFailed);
    EXPECT_TRUE (folder.getChildFile ("Locked.xml").isDirectory());

    // A file where the presets folder would go.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    // A file in the folder's place gives folderNotWritable and is not overwritten.
    EXPECT_EQ (processor.presets.save ("Anything"), PresetSave::folderNotWritable);
    EXPECT_EQ (folder.loadFileAsString(), "not a folder");
    // The file is removed so that later tests can create the folder again.
    ASSERT_TRUE (folder.deleteFile());
}

TEST (Presets, LegalNamesIncludingNonAsciiAndTildeRoundTrip)
{
    TovrinChannelStripProcessor processor;
    auto folder = emptyPresetsFolder (processor);

    const juce::String names[] = { juce::String::fromUTF8 ("Größe für Stimme"), "~tilde", "...dots", "Mein Preset" };
    float gain = 1.0f;

    for (const auto& name : names)
    {
        // A distinct gain for each name (1, 2, 3, 4) proves that each load read its own file.
        setValue (processor, "ssl_hfGain", gain);
        ASSERT_EQ (processor.presets.save (name), PresetSave::saved) << name;
        // Not getChildFile, which would read a leading '~' as the home folder.
        EXPECT_TRUE (juce::File (folder.getFullPathName() + "/" + name + ".xml").existsAsFile()) << name;

        setValue (processor, "ssl_hfGain", 0.0f);
        EXPECT_TRUE (processor.presets.load (name)) << name;
        EXPECT_EQ (rawValue (processor, "ssl_hfGain"), gain) << name;
        gain += 1.0f;
    }

    EXPECT_EQ (processor.presets.getNames().size(), (int) std::size (names));
}

TEST (Presets, LoadingABrokenOrForeignPresetChangesNothing)
{
    TovrinChannelStripProcessor processor;
    auto folder = emptyPresetsFolder (processor);

    writeText (folder.getChildFile ("Broken.xml"), "<PARAMETERS><PARAM id=");
    writeText (folder.getChildFile ("Foreign.xml"), "<SETTINGS><PARAM id=\"ssl_lfGain\" value=\"9\"/></SETTINGS>");
    writeText (folder.getChildFile ("Empty.xml"), "");
    const std::string truncated = "<PARAMETERS><PARAM id=\"ssl_lfGain\" value=\"9\"/>\xde";
    ASSERT_TRUE (folder.getChildFile ("Truncated.xml").replaceWithData (truncated.data(), truncated.size()));
    ASSERT_TRUE (folder.getChildFile ("Folder.xml").createDirectory());
    writeText (folder.getChildFile ("Gone.xml"), "<PARAMETERS><PARAM id=\"ssl_lfGain\" value=\"9\"/></PARAMETERS>");
    // Gone is listed and then deleted, so its load must fail at the moment of loading even though
    // a name list gathered earlier would have held it.
    ASSERT_TRUE (processor.presets.getNames().contains ("Gone"));
    folder.getChildFile ("Gone.xml").deleteFile();

    setValue (processor, "ssl_lfGain", 2.0f);

    // Broken XML, a foreign root tag, an empty file, a truncated file, a directory, a file that
    // has gone, a missing name and an empty name must each fail.
    for (auto name : { "Broken", "Foreign", "Empty", "Truncated", "Folder", "Gone", "Missing", "" })
    {
        EXPECT_FALSE (processor.presets.load (name)) << name;
        EXPECT_EQ (rawValue (processor, "ssl_lfGain"), 2.0f) << name;
    }
}

TEST (Presets, LoadingAPresetReplacesEveryParameter)
{
    TovrinChannelStripProcessor processor;
    auto folder = emptyPresetsFolder (processor);
    writeText (folder.getChildFile ("Lower.xml"),
               "<parameters><PARAM id=\"ssl_lfGain\" value=\"9\"/><PARAM id=\"chain_order\" value=\"2\"/></parameters>");

    setValue (processor, "ds_range", 1.0f);
    // The lowercase root tag is accepted, while the foreign SETTINGS root above is refused.
    ASSERT_TRUE (processor.presets.load ("Lower"));
    EXPECT_EQ (rawValue (processor, "ssl_lfGain"), 9.0f);
    EXPECT_EQ (rawValue (processor, "chain_order"), 2.0f);
    // A parameter the file leaves out goes back to its default of 12 instead of keeping the 1 set
    // before the load.
    EXPECT_EQ (rawValue (processor, "ds_range"), 12.0f);
}
