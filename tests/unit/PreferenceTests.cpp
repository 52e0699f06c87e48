#include "ChildRun.h"
#include "ScratchHome.h"
#include "TestSignals.h"
#include "family/prefs/Preferences.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <thread>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
void writeFile (const juce::File& f, const juce::String& text)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text);
}

juce::String settings (std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (const auto& [k, v] : values)
        xml << "  <VALUE name=\"" << k << "\" val=\"" << v << "\"/>\n";
    return xml + "</PROPERTIES>\n";
}
} // namespace

TEST (Preferences, DefaultsWithoutAnyFile)
{
    pxtest::ScratchHome home;
    family::forgetHelpSetting();
    EXPECT_TRUE (family::helpOn());
    EXPECT_FALSE (family::truePeakPreferred());
    EXPECT_FALSE (family::startingThemeIsDark());
    FetAudioProcessor p;
    EXPECT_FALSE (p.ioDark());
    EXPECT_FALSE (home.file ("Quillmere", "Plugins").exists()); // reading writes nothing
}

TEST (Preferences, StartingThemeFromTheSharedFileElseTheOlderOne)
{
    const struct { const char* shared; const char* older; bool dark; } cases[] = {
        { nullptr, "1", true }, { nullptr, "0", false }, { "0", "1", false }, { "1", nullptr, true }, { "1", "0", true },
    };
    for (const auto& c : cases)
    {
        pxtest::ScratchHome home;
        if (c.shared != nullptr)
            writeFile (home.file ("Quillmere", "Plugins"), settings ({ { "darkMode", c.shared } }));
        if (c.older != nullptr)
            writeFile (home.file ("Lirra", "Lirra"), settings ({ { "darkMode", c.older } }));
        const auto olderBefore = home.file ("Lirra", "Lirra").loadFileAsString();

        FetAudioProcessor p;
        EXPECT_EQ (p.ioDark(), c.dark);
        p.theme.setDark (! c.dark);
        EXPECT_EQ (p.ioDark(), ! c.dark);
        EXPECT_EQ (home.file ("Lirra", "Lirra").loadFileAsString(), olderBefore); // never written
        FetAudioProcessor next;
        EXPECT_EQ (next.ioDark(), ! c.dark);
    }
}

TEST (Preferences, RestoredThemeWinsOverTheFile)
{
    pxtest::ScratchHome home;
    FetAudioProcessor a;
    a.theme.setDark (true);
    juce::MemoryBlock state;
    a.getStateInformation (state);
    a.theme.setDark (false); // the file now says light

    FetAudioProcessor b;
    EXPECT_FALSE (b.ioDark());
    b.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (b.ioDark());
}

TEST (Preferences, UnreadableFilesFallBackToDefaults)
{
    const juce::String bad[] = { "", "not xml at all \x01\x02", "<PROPERTIES><VALUE name=\"truePeak\"", "<A><B><C>" };
    for (const auto& text : bad)
    {
        pxtest::ScratchHome home;
        writeFile (home.file ("Quillmere", "Plugins"), text);
        family::forgetHelpSetting();
        EXPECT_FALSE (family::truePeakPreferred());
        EXPECT_TRUE (family::helpOn());
        EXPECT_FALSE (family::startingThemeIsDark());
    }

    pxtest::ScratchHome home; // a folder where the file should be
    home.file ("Quillmere", "Plugins").createDirectory();
    EXPECT_FALSE (family::truePeakPreferred());
    family::writeSharedSetting ("truePeak", true); // the write is lost, nothing else
    EXPECT_FALSE (family::truePeakPreferred());
}

namespace
{
/** Makes a folder read-only for this process while it lives. Root writes through permission
    bits, so for root the folder is bind-mounted read-only onto itself in a mount namespace of
    this process's own; false if neither can be done here. */
struct ReadOnlyFolder
{
    explicit ReadOnlyFolder (const juce::File& f) : folder (f)
    {
        const auto path = folder.getFullPathName().toRawUTF8();
        if (geteuid() != 0)
            done = chmod (path, 0555) == 0;
        else
            done = mounted = unshare (CLONE_NEWNS) == 0 && mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                             && mount (path, path, nullptr, MS_BIND, nullptr) == 0
                             && mount (nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }

    ~ReadOnlyFolder()
    {
        const auto path = folder.getFullPathName().toRawUTF8();
        if (mounted)
            umount (path);
        else if (done)
            chmod (path, 0755);
    }

    juce::File folder;
    bool done = false, mounted = false;
};
} // namespace

TEST (Preferences, AReadOnlyFolderLosesTheWriteAndNothingElse)
{
    pxtest::ScratchHome home;
    const auto file = home.file ("Quillmere", "Plugins");
    writeFile (file, settings ({ { "truePeak", "1" }, { "darkMode", "1" } }));
    const auto before = file.loadFileAsString();
    {
        ReadOnlyFolder readOnly (file.getParentDirectory());
        if (! readOnly.done)
            GTEST_SKIP() << "cannot make a folder read-only here";
        ASSERT_FALSE (file.getSiblingFile ("probe").create().wasOk()) << "the folder is read-only";

        family::forgetHelpSetting();
        EXPECT_TRUE (family::truePeakPreferred());
        family::writeSharedSetting ("truePeak", false); // lost
        family::writeSharedSetting ("help", false);     // lost
        EXPECT_TRUE (family::truePeakPreferred());
        EXPECT_TRUE (family::startingThemeIsDark());
        family::forgetHelpSetting();
        EXPECT_TRUE (family::helpOn());
        FetAudioProcessor p; // a new instance still starts from what the file says
        EXPECT_TRUE (p.ioDark());
        p.theme.setDark (false); // the instance follows the click; the file cannot
        EXPECT_FALSE (p.ioDark());
    }
    EXPECT_EQ (file.loadFileAsString(), before);
}

TEST (Preferences, TruePeakIsReadByPrepare)
{
    pxtest::ScratchHome home;
    family::writeSharedSetting ("truePeak", true);
    EXPECT_TRUE (family::truePeakPreferred());
    pxtest::Prepared s;
    s.prepare();
    EXPECT_TRUE (s.p.io.truePeakMode.load());
}

TEST (Preferences, HelpFollowsTheFileAsSoonAsItChanges)
{
    // Read again only once the file has changed, and then at once: no file, help on; written
    // off, off; on again, on. (That an unchanged file is not read again, the editor tests show.)
    pxtest::ScratchHome home;
    family::forgetHelpSetting();
    EXPECT_TRUE (family::helpOn());
    family::writeSharedSetting ("help", false);
    EXPECT_FALSE (family::helpOn());
    family::writeSharedSetting ("help", true);
    EXPECT_TRUE (family::helpOn());
}

TEST (Preferences, FilesTheFrameworksParserCannotTakeAreNotParsed)
{
    juce::String deep = "<PROPERTIES>";
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";
    const juce::String cases[] = {
        deep,
        "<?xml version=\"1.0\"?><PROPERTIES><!-- unterminated",
        "<?xml version=\"1.0\"?><PROPERTIES><? version=\"<!0\" ?><VALUE name=\"truePeak\" val=\"1\"/></PROPERTIES>",
        juce::String::repeatedString ("<VALUE name=\"x\" val=\"1\"/>", 2000), // far larger than ours
    };
    for (const auto& text : cases)
    {
        pxtest::ScratchHome home;
        const auto file = home.file ("Quillmere", "Plugins");
        writeFile (file, text);
        EXPECT_FALSE (family::truePeakPreferred());

        // The first write keeps the refused file aside and starts a clean one with the value;
        // later writes go to the clean file.
        family::writeSharedSetting ("truePeak", true);
        EXPECT_EQ (file.getSiblingFile (file.getFileName() + ".refused").loadFileAsString(), text);
        EXPECT_TRUE (family::truePeakPreferred());
        family::writeSharedSetting ("darkMode", true);
        EXPECT_TRUE (family::truePeakPreferred());
        EXPECT_TRUE (family::startingThemeIsDark());

        // A second refused file does not overwrite the first backup.
        writeFile (file, text);
        family::writeSharedSetting ("help", false);
        EXPECT_EQ (file.getSiblingFile (file.getFileName() + ".refused").loadFileAsString(), text);
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.refused"), 2);
        family::forgetHelpSetting();
        EXPECT_FALSE (family::helpOn());
    }
}

TEST (Preferences, ARefusedFileInAReadOnlyFolderStaysAndTheWriteIsLost)
{
    pxtest::ScratchHome home;
    const auto file = home.file ("Quillmere", "Plugins");
    const juce::String refused = "<?xml version=\"1.0\"?><!DOCTYPE x><PROPERTIES/>";
    writeFile (file, refused);
    ReadOnlyFolder readOnly (file.getParentDirectory());
    if (! readOnly.done)
        GTEST_SKIP() << "cannot make a folder read-only here";
    family::writeSharedSetting ("truePeak", true);
    EXPECT_FALSE (family::truePeakPreferred());
    EXPECT_EQ (file.loadFileAsString(), refused);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

// Run on its own by the test below, in a process of its own: writes keys PREFIX0 .. PREFIX59 one
// by one into the shared file under PX_WRITER_HOME.
TEST (Preferences, DISABLED_WriterProcess)
{
    const char* folder = std::getenv ("PX_WRITER_HOME");
    const char* prefix = std::getenv ("PX_WRITER_PREFIX");
    ASSERT_TRUE (folder != nullptr && prefix != nullptr);
    setenv ("HOME", folder, 1);
    for (int i = 0; i < 60; ++i)
        family::writeSharedSetting (juce::String (prefix) + juce::String (i), i);
}

TEST (Preferences, TwoProcessesWritingAtOnceKeepEachOthersKeys)
{
    // A Standalone next to a host, or a host that runs each plug-in in a process of its own:
    // each writes its own keys at the same time, and every key of both is in the file after.
    pxtest::ScratchHome home;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const char* prefixes[] = { "first", "second" };
    pxtest::ChildRun runs[2];
    std::thread writers[2];
    for (int w = 0; w < 2; ++w)
        writers[w] = std::thread ([&, w] {
            runs[w] = pxtest::runChild ({ self, "--gtest_filter=Preferences.DISABLED_WriterProcess", "--gtest_also_run_disabled_tests" },
                                        120.0, { "PX_WRITER_HOME=" + home.folder.getFullPathName().toStdString(),
                                                 std::string ("PX_WRITER_PREFIX=") + prefixes[w] });
        });
    for (auto& t : writers)
        t.join();
    for (const auto& run : runs)
        ASSERT_TRUE (run.succeeded()) << run.describe();

    const auto file = family::openSharedFile();
    ASSERT_NE (file, nullptr);
    int missing = 0;
    for (const char* prefix : prefixes)
        for (int i = 0; i < 60; ++i)
            missing += file->getIntValue (juce::String (prefix) + juce::String (i), -1) != i;
    EXPECT_EQ (missing, 0) << "keys lost to the other process";
}
