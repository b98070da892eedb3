// Writing settings back into an initialization file a person may have edited by hand.

#include "app/profile_update.h"
#include "app/settings.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Vantor;
using namespace Vantor::Testing;

namespace {

// The one change applied in each text case. Order matters: keys missing from the file are added in
// the order listed here, bloom before anisotropy.
const std::vector<ProfileEntry> bloomOffAnisotropy4 = {{"Renderer", "b_enableBloom", "0"},
                                                       {"Renderer", "i_anisotropyLevel", "4"}};

// One text before and after the update, compared byte for byte; the name appears when the
// comparison fails.
struct UpdateCase {
    const char* name;
    std::string before;
    std::string after;
};

} // namespace

TEST(ProfileUpdate, WritesTheValuesAndKeepsEveryOtherByte) {
    // Section and key names match whatever their case, but the file's own spelling stays. In the
    // first case only the 1 of "B_EnableBloom = 1   ; glow" becomes 0, and the spaces and the
    // comment keep their places. A value is compared as the reader would read it: "4x" already
    // reads as 4, so it is not rewritten. Where a key is missing, the insertion point follows the
    // section's last key line, or its header when there is none, so comments that introduce the
    // next section stay next to it.
    const UpdateCase cases[] = {
        {"value replaced in place, key spelling, spacing and inline comment kept",
         "[Renderer]\nB_EnableBloom = 1   ; glow\ni_anisotropyLevel=16\n",
         "[Renderer]\nB_EnableBloom = 0   ; glow\ni_anisotropyLevel=4\n"},
        {"values that already read as the new ones are left as written",
         "[renderer]\nb_enableBloom= 0 ; off\ni_anisotropyLevel = 4x\n",
         "[renderer]\nb_enableBloom= 0 ; off\ni_anisotropyLevel = 4x\n"},
        {"a missing key goes after the section's last key line, before its trailing comments",
         "; top\n[Renderer]\nb_enableBloom=1\nunknown=7\n\n; graphics next\n[Graphics]\nx=1\n",
         "; top\n[Renderer]\nb_enableBloom=0\nunknown=7\ni_anisotropyLevel=4\n\n; graphics "
         "next\n[Graphics]\nx=1\n"},
        {"the same key in another section is not touched",
         "[Graphics]\nb_enableBloom=1\n[Renderer]\nb_enableBloom=1\ni_anisotropyLevel=1\n",
         "[Graphics]\nb_enableBloom=1\n[Renderer]\nb_enableBloom=0\ni_anisotropyLevel=4\n"},
        {"a missing section is added after a blank line, ending the last line first",
         "[Graphics]\ni_clientWidth=800",
         "[Graphics]\ni_clientWidth=800\n\n[Renderer]\nb_enableBloom=0\ni_anisotropyLevel=4\n"},
        {"an empty file gets the section", "",
         "[Renderer]\nb_enableBloom=0\ni_anisotropyLevel=4\n"},
        {"CRLF line ends and the byte-order mark are kept",
         "\xEF\xBB\xBF[Renderer]\r\nb_enableBloom=1\r\n",
         "\xEF\xBB\xBF[Renderer]\r\nb_enableBloom=0\r\ni_anisotropyLevel=4\r\n"},
        {"an indented line continues the value above: never a key, new keys go after it",
         "[Renderer]\nnote=a\n  b_enableBloom=1\n",
         "[Renderer]\nnote=a\n  b_enableBloom=1\nb_enableBloom=0\ni_anisotropyLevel=4\n"},
        {"a key written twice is changed both times",
         "[Renderer]\nb_enableBloom=1\nb_enableBloom=1\ni_anisotropyLevel=8\n",
         "[Renderer]\nb_enableBloom=0\nb_enableBloom=0\ni_anisotropyLevel=4\n"},
        {"colon delimiters and empty values, a comment right after the delimiter kept apart",
         "[Renderer]\nb_enableBloom:\ni_anisotropyLevel= ; pick one\n",
         "[Renderer]\nb_enableBloom:0\ni_anisotropyLevel= 4 ; pick one\n"},
        {"a section split in two blocks gets missing keys in its first block",
         "[Renderer] ; main\nb_enableBloom=1\n[Graphics]\nx=1\n[RENDERER]\nlater=2\n",
         "[Renderer] ; main\nb_enableBloom=0\ni_anisotropyLevel=4\n[Graphics]\nx=1\n[RENDERER]\n"
         "later=2\n"},
        {"lines the reader rejects stay and are not keys",
         "[Renderer]\nb_enableBloom\n;b_enableBloom=1\n#i_anisotropyLevel=2\n",
         "[Renderer]\nb_enableBloom=0\ni_anisotropyLevel=4\nb_enableBloom\n;b_enableBloom=1\n"
         "#i_anisotropyLevel=2\n"},
    };
    for (const UpdateCase& test : cases) {
        // Works on text alone, so these cases need no file.
        const std::string after = updateProfileText(test.before, bloomOffAnisotropy4);
        EXPECT_EQ(after, test.after) << test.name;
        // The result is read back through the program's own reader, because writer and reader must
        // agree on what counts as a key. If the writer put a value where the reader does not look,
        // such as on a continuation line, the bytes could seem right and the setting still be
        // lost.
        const ProfileFile read = ProfileFile::fromText(after);
        for (const ProfileEntry& entry : bloomOffAnisotropy4)
            EXPECT_EQ(read.readInt(entry.section, entry.key, -1), std::stoi(entry.value))
                << test.name << ": " << entry.key;
    }
}

TEST(ProfileUpdate, RendererSettingsWrittenIntoAFileReadBackTheSame) {
    TempFolder folder;
    const std::string path = (folder / "vantordemo_config.ini").string();
    // There is no [Renderer] section here, so the update has to append one, and the whole of this
    // text must remain as the start of the file.
    const std::string comment = "; tuned by hand\n[Graphics]\ni_clientWidth=1024 ; wide\n";
    writeFile(path, comment);
    Settings changed;
    // Anisotropy 2 and reflections 2 differ from the 16 and 1 that a new Settings holds, so losing
    // either one on the way to the file would show.
    changed.anisotropyLevel = 2;
    changed.environmentMapRenderStepsPerFrame = 6;
    changed.enableScreenSpaceReflections = 2;
    changed.enableBloom = false;
    changed.enableMotionBlur = false;
    changed.enableCascadedShadowMaps = false;
    std::string error;
    ASSERT_TRUE(updateProfileFile(path, rendererProfileEntries(changed), error)) << error;

    const std::string written = readFile(path);
    EXPECT_TRUE(written.starts_with(comment)) << written;
    // A new object, so the changed values can reach it through the file alone.
    Settings read;
    const ProfileFile file = ProfileFile::load(path);
    readGraphicsSettings(read, file, {});
    readRendererSettings(read, file);
    EXPECT_EQ(read.clientWidth, 1024);
    // Pins the number of renderer entries: adding or removing a renderer setting in the list means
    // changing this count. It also keeps the loop below from passing on an empty list.
    EXPECT_EQ(rendererProfileEntries(read).size(), 18u);
    for (size_t i = 0; i < rendererProfileEntries(read).size(); ++i)
        EXPECT_EQ(rendererProfileEntries(read)[i].value, rendererProfileEntries(changed)[i].value)
            << rendererProfileEntries(read)[i].key;
    // The new text is first written beside the target under this name and then renamed over it, so
    // nothing may remain there after a success.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

TEST(ProfileUpdate, AFileThatCannotBeWrittenIsReportedAndLeftAlone) {
    TempFolder folder;
    std::string error;
    // The parent folder does not exist, and the update reports that rather than creating it.
    EXPECT_FALSE(updateProfileFile((folder / "missing" / "config.ini").string(),
                                   bloomOffAnisotropy4, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;

    // A folder where the file should be: the rename fails and the folder stays.
    std::filesystem::create_directory(folder / "taken.ini");
    // Cleared so the check below cannot pass on the text left by the first failure.
    error.clear();
    EXPECT_FALSE(updateProfileFile((folder / "taken.ini").string(), bloomOffAnisotropy4, error));
    EXPECT_FALSE(error.empty());
    // A plain file cannot be renamed over a folder, even an empty one like this.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.ini"));
}
