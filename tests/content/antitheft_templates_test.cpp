// Tests of the anti-theft templates: what saving writes and refuses, and how the load
// dialog lists, loads and deletes.
#include "content/antitheft_templates.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace plindar {
namespace {

// The user and group ID the forked child switches to. It only has to differ from root, so that the
// 0755 folders and the 0644 file set below deny it writing.
constexpr uid_t kNobody = 65534;
// The exit status a child reports when setgid or setuid fails. The bodies return only 0, 1 or 2,
// so the parent can tell a failed privilege drop from a save that reported wrongly.
constexpr int kCannotDropPrivileges = 99;

// Both lock code boxes get the same text, so the cases differ only in the switch, the AC name and
// the two DNS boxes.
antitheft_values PageValues(bool enable, const std::string& ac_name, const std::string& dns1,
                            const std::string& dns2) {
    antitheft_values values;
    values.lock_code = "secret";
    values.confirm_lock_code = "secret";
    values.enable = enable;
    values.ac_name = ac_name;
    values.primary_dns = dns1;
    values.secondary_dns = dns2;
    return values;
}

// Each test gets a fresh program folder holding an IniTemplate subfolder and an empty Config.ini.
// Saving into a missing file is refused, so the file has to exist from the start.
class AntiTheftTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The subfolder must exist before Write opens the file, because an ofstream creates no
        // directories.
        std::filesystem::create_directory(folder_.Path() + "IniTemplate");
        // Every test starts from an existing but empty template file, which the save tests rely
        // on.
        Write("");
    }

    // Replaces the whole file. Binary mode lets both CRLF and bare LF endings reach the file
    // unchanged, and the listing tests depend on that.
    void Write(const std::string& bytes) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
    }

    // Reads the whole file back for exact comparison with the expected CRLF text.
    std::string File() const { return test::ReadWholeFile(path_); }

    test::TempFolder folder_;
    // Declared after folder_ because members are initialised in declaration order, so the folder's
    // path exists when this is computed.
    const std::string path_ = TemplateFilePath(folder_.Path());
};

TEST_F(AntiTheftTemplatesTest, TemplateFileLivesInTheProgramFolder) {
    // The program folder is given with its trailing slash, and the subfolder and file name follow
    // it directly.
    EXPECT_EQ(TemplateFilePath("/opt/plindar/"), "/opt/plindar/IniTemplate/Config.ini");
}

TEST_F(AntiTheftTemplatesTest, SaveWritesTheFourKeysOfASection) {
    // An empty DNS is written as the hint, the form template files have.
    template_save_result_stu result =
        SaveTemplate(path_, "Office", PageValues(true, "ac-1", "8.8.8.8", ""));
    // A successful save leaves the message empty.
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(result.message, "");
    result = SaveTemplate(path_, "Depot", PageValues(false, "hidden", "1.1.1.1", "2.2.2.2"));
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(File(),
              "[Depot]\r\nACName=\r\nPrimaryDns=\r\nSecondaryDns=\r\nSwitchOn=0\r\n\r\n"
              "[Office]\r\nACName=ac-1\r\nPrimaryDns=8.8.8.8\r\nSecondaryDns=e.g. 8.8.8.8\r\n"
              "SwitchOn=1\r\n\r\n");
}

TEST_F(AntiTheftTemplatesTest, SaveRefusalsLeaveTheFileAsItWas) {
    // Office takes six lines: its header, four keys and a blank line.
    ASSERT_TRUE(SaveTemplate(path_, "Office", PageValues(true, "a", "8.8.8.8", "")).saved);
    const std::string before = File();

    // An empty name is refused, and the name box is left as typed.
    template_save_result_stu result = SaveTemplate(path_, "", PageValues(true, "a", "b", "c"));
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.message, "Please enter the Template Name!");
    EXPECT_FALSE(result.clear_name_box);

    // An existing name is refused even when the values differ, and only this refusal asks the
    // dialog to clear the name box.
    result = SaveTemplate(path_, "Office", PageValues(false, "", "", ""));
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.message, "The name Office has already exists.Please re-enter!");
    EXPECT_TRUE(result.clear_name_box);

    // A name holding a line break is refused with its own message.
    result = SaveTemplate(path_, "Two\nLines", PageValues(true, "a", "b", "c"));
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.message, "Line breaks cannot be stored in a template!");
    // A CRLF and a section header inside the AC name are refused as well. The file is then
    // compared byte for byte with its state before all four refusals.
    result = SaveTemplate(path_, "Injected", PageValues(true, "a\r\n[Office]", "b", "c"));
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(File(), before);

    // A duplicate section makes the file unreadable, so nothing can be added to it.
    Write(before + "[Office]\r\n");
    result = SaveTemplate(path_, "New", PageValues(true, "a", "b", "c"));
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.message, "Duplicate section \"Office\" found at line 7");
}

TEST_F(AntiTheftTemplatesTest, ValuesTheApplyWouldRefuseAreRefusedWithItsMessage) {
    ASSERT_TRUE(SaveTemplate(path_, "Kept", PageValues(true, "ac", "8.8.8.8", "")).saved);
    // A null message marks a case that must be saved. Forty characters is 8 over the AC name limit
    // of 32, and "2001:db8:0:0::53" is 16 characters, one over the 15 a DNS may have.
    const struct {
        const char* name;
        antitheft_values page;
        const char* message;  // null: saved
    } cases[] = {
        {"quote in AC Name", PageValues(true, "a\"b", "", ""),
         "The input AC Name cannot contain the characters \" or \\ "},
        {"backslash in AC Name", PageValues(true, "a\\b", "", ""),
         "The input AC Name cannot contain the characters \" or \\ "},
        {"three dotted numbers in Primary", PageValues(true, "ac", "1.2.3", ""),
         "The Primary DNS is invalid!"},
        {"host name in Secondary", PageValues(true, "ac", "", "dns.google"),
         "The Secondary DNS is invalid!"},
        {"the hint's text typed as an address", PageValues(true, "ac", kDnsPlaceholder, ""),
         "The Primary DNS is invalid!"},
        {"AC Name of 40 characters", PageValues(true, std::string(40, 'a'), "", ""),
         "The AC Name can have at most 32 characters!"},
        {"DEL in AC Name", PageValues(true, "AC\x7F", "", ""),
         "The AC Name cannot contain control characters!"},
        {"tab in AC Name", PageValues(true, "AC\t1", "", ""),
         "The AC Name cannot contain control characters!"},
        {"tab before Secondary", PageValues(true, "ac", "", "\t8.8.4.4"),
         "The Secondary DNS cannot contain control characters!"},
        {"Primary DNS one over", PageValues(true, "ac", "2001:db8:0:0::53", ""),
         "The Primary DNS can have at most 15 characters!"},
        // The Apply's order: the quote is found before the length.
        {"quote and too long", PageValues(true, std::string(40, '"'), "", ""),
         "The input AC Name cannot contain the characters \" or \\ "},
        // Left empty, a box is filled on the page before sending.
        {"AC Name and DNS empty", PageValues(true, "", "", ""), nullptr},
        {"IPv6 and blanks around an address", PageValues(true, "ac", "::1", " 8.8.4.4 "), nullptr},
        // With the switch off the boxes are not stored, so they are not held.
        {"switch off with values that would be refused",
         PageValues(false, std::string(40, '"'), "1.2.3", "dns.google"), nullptr},
    };
    // Each case is saved under its own description, so each accepted case leaves a section that
    // can be told apart from the others in the listing below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const template_save_result_stu result = SaveTemplate(path_, c.name, c.page);
        if (c.message == nullptr) {
            EXPECT_TRUE(result.saved) << result.message;
            continue;
        }
        EXPECT_FALSE(result.saved);
        EXPECT_EQ(result.message, c.message);
        // A refusal of a value names the field at fault. It is neither a duplicate-name refusal
        // nor a write failure.
        EXPECT_NE(result.refused_field, ANTITHEFT_FIELD_NONE);
        EXPECT_FALSE(result.clear_name_box);
        EXPECT_FALSE(result.write_failed);
    }
    // Only Kept and the three accepted cases are listed, in byte order: 'A', 'I' and 'K' all sort
    // before the lower-case 's'.
    CTemplateLoadDlgModel dialog(path_);
    ASSERT_EQ(dialog.ListTemplates(""), "");
    EXPECT_EQ(dialog.Names(), (std::vector<std::string>{
                                  "AC Name and DNS empty", "IPv6 and blanks around an address",
                                  "Kept", "switch off with values that would be refused"}));
}

// With the file removed, the save shows the same open error the load dialog gives, and it creates
// no file.
TEST_F(AntiTheftTemplatesTest, SaveIntoAMissingFileShowsTheLoadError) {
    std::filesystem::remove(path_);
    template_save_result_stu result =
        SaveTemplate(path_, "Office", PageValues(true, "a", "b", "c"));
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.message, "Cannot open file: " + path_);
    EXPECT_FALSE(test::FileExists(path_));
}

// Names are compared with case. 'office' and 'Office' are two sections, and 'O' sorts before 'o'.
TEST_F(AntiTheftTemplatesTest, NamesDifferingInCaseAreDifferentTemplates) {
    ASSERT_TRUE(SaveTemplate(path_, "office", PageValues(true, "lower", "", "")).saved);
    ASSERT_TRUE(SaveTemplate(path_, "Office", PageValues(true, "upper", "", "")).saved);
    CTemplateLoadDlgModel dialog(path_);
    EXPECT_EQ(dialog.ListTemplates(""), "");
    EXPECT_EQ(dialog.Names(), (std::vector<std::string>{"Office", "office"}));
}

TEST_F(AntiTheftTemplatesTest, ListingPreselectsTheRememberedName) {
    // Bare LF line endings are read as well as the CRLF a save writes. In byte order 'A' precedes
    // 'a', which precedes 'b'. The remembered 'a' is therefore preselected at index 1, and the
    // case-sensitive match leaves 'A' unselected.
    Write("[b]\n[A]\n[a]\n");
    CTemplateLoadDlgModel dialog(path_);
    EXPECT_EQ(dialog.ListTemplates("a"), "");
    EXPECT_EQ(dialog.Names(), (std::vector<std::string>{"A", "a", "b"}));
    EXPECT_EQ(dialog.Selected(), 1u);
    // A remembered name that is not listed leaves nothing selected.
    EXPECT_EQ(dialog.ListTemplates("c"), "");
    EXPECT_EQ(dialog.Selected(), std::nullopt);

    // Every listing reads the file afresh.
    Write("[z]\n");
    // The list is not kept between calls: the replaced file is read again and only z is listed.
    EXPECT_EQ(dialog.ListTemplates(""), "");
    EXPECT_EQ(dialog.Names(), std::vector<std::string>{"z"});
}

TEST_F(AntiTheftTemplatesTest, ListingErrorsLeaveTheListEmpty) {
    Write("[A]\n[B]\n[A]\n");
    CTemplateLoadDlgModel dialog(path_);
    // The third line repeats section A, and the error names that line.
    EXPECT_EQ(dialog.ListTemplates("A"), "Duplicate section \"A\" found at line 3");
    // After a read error the list stays empty and nothing is selected, even though the remembered
    // A is in the file.
    EXPECT_TRUE(dialog.Names().empty());
    EXPECT_EQ(dialog.Selected(), std::nullopt);

    std::filesystem::remove(path_);
    // A missing file gives the open error. With nothing listed, the delete below has nothing to
    // remove and reports false.
    EXPECT_EQ(dialog.ListTemplates(""), "Cannot open file: " + path_);
    EXPECT_TRUE(dialog.Names().empty());
    EXPECT_FALSE(dialog.DeleteTemplate());
}

TEST_F(AntiTheftTemplatesTest, LoadFillsThePageAndEmptiesTheLockCodes) {
    ASSERT_TRUE(SaveTemplate(path_, "On", PageValues(true, "ac", "8.8.8.8", "")).saved);
    ASSERT_TRUE(SaveTemplate(path_, "Off", PageValues(false, "ac", "1.1.1.1", "2.2.2.2")).saved);
    CTemplateLoadDlgModel dialog(path_);
    ASSERT_EQ(dialog.ListTemplates(""), "");
    ASSERT_EQ(dialog.Names(), (std::vector<std::string>{"Off", "On"}));

    // The page starts out full of stale values, to show that a load replaces every box.
    antitheft_page_stu page;
    page.values = PageValues(false, "old", "old", "old");
    // Index 1 is On, because Off sorts before it.
    dialog.Select(1);
    dialog.LoadTemplate(&page);
    EXPECT_TRUE(page.values.enable);
    EXPECT_EQ(page.values.lock_code, "");
    EXPECT_EQ(page.values.confirm_lock_code, "");
    EXPECT_EQ(page.values.ac_name, "ac");
    EXPECT_EQ(page.values.primary_dns, "8.8.8.8");
    // The hint the file holds for it is no address: the DNS comes back empty.
    EXPECT_EQ(page.values.secondary_dns, "");
    EXPECT_EQ(page.template_name, "On");

    // A lock code typed between two loads is emptied by the next load as well.
    page.values.lock_code = "typed again";
    dialog.Select(0);
    dialog.LoadTemplate(&page);
    // Off was saved with its switch off, so its boxes were stored empty and come back empty.
    EXPECT_FALSE(page.values.enable);
    EXPECT_EQ(page.values.lock_code, "");
    EXPECT_EQ(page.values.ac_name, "");
    EXPECT_EQ(page.values.primary_dns, "");
    EXPECT_EQ(page.values.secondary_dns, "");
    EXPECT_EQ(page.template_name, "Off");
}

TEST_F(AntiTheftTemplatesTest, SwitchIsOnOnlyForExactlyOne) {
    // Six forms of the SwitchOn key. Only the last one, with blanks around the 1, turns the switch
    // on, so the value is trimmed and must then be exactly 1. Empty, 0, yes, 11 and a missing key
    // all read as off.
    Write(
        "[missing]\nACName=x\n"
        "[empty]\nSwitchOn=\n"
        "[zero]\nSwitchOn=0\n"
        "[word]\nSwitchOn=yes\n"
        "[eleven]\nSwitchOn=11\n"
        "[one]\nSwitchOn = 1 \n");
    CTemplateLoadDlgModel dialog(path_);
    ASSERT_EQ(dialog.ListTemplates(""), "");
    // The page's switch is set on before each load, so an off result shows that the load cleared
    // it.
    for (size_t i = 0; i < dialog.Names().size(); ++i) {
        antitheft_page_stu page;
        page.values.enable = true;
        dialog.Select(i);
        dialog.LoadTemplate(&page);
        EXPECT_EQ(page.values.enable, dialog.Names()[i] == "one") << dialog.Names()[i];
    }
}

TEST_F(AntiTheftTemplatesTest, LoadWithoutSelectionEmptiesThePageAndKeepsTheName) {
    Write("[A]\nACName=x\nSwitchOn=1\n");
    CTemplateLoadDlgModel dialog(path_);
    // "none" matches no section, so nothing is selected.
    ASSERT_EQ(dialog.ListTemplates("none"), "");
    antitheft_page_stu page;
    page.values = PageValues(true, "kept?", "kept?", "kept?");
    page.template_name = "previous";
    // A load with no selection empties every box and turns the switch off. It leaves the earlier
    // template name in place.
    dialog.LoadTemplate(&page);
    EXPECT_FALSE(page.values.enable);
    EXPECT_EQ(page.values.lock_code, "");
    EXPECT_EQ(page.values.ac_name, "");
    EXPECT_EQ(page.values.primary_dns, "");
    EXPECT_EQ(page.template_name, "previous");
}

TEST_F(AntiTheftTemplatesTest, RememberedNameIsTrimmed) {
    // The name is stored with its blanks, so the section and the list keep them. Only the name
    // given to the page is trimmed.
    ASSERT_TRUE(SaveTemplate(path_, " Spaced\t", PageValues(true, "a", "", "")).saved);
    CTemplateLoadDlgModel dialog(path_);
    ASSERT_EQ(dialog.ListTemplates(""), "");
    ASSERT_EQ(dialog.Names(), std::vector<std::string>{" Spaced\t"});
    dialog.Select(0);
    antitheft_page_stu page;
    dialog.LoadTemplate(&page);
    EXPECT_EQ(page.template_name, "Spaced");
    EXPECT_EQ(page.values.ac_name, "a");
}

TEST_F(AntiTheftTemplatesTest, DeleteRewritesTheFileAndSelectsTheFirstLeft) {
    // The names are saved in an order that differs from the listing. ' B ' sorts first because a
    // space sorts below every letter.
    for (const char* name : {"A", " B ", "C"}) {
        ASSERT_TRUE(SaveTemplate(path_, name, PageValues(false, "", "", "")).saved);
    }
    CTemplateLoadDlgModel dialog(path_);
    ASSERT_EQ(dialog.ListTemplates("C"), "");
    ASSERT_EQ(dialog.Names(), (std::vector<std::string>{" B ", "A", "C"}));
    ASSERT_EQ(dialog.Selected(), 2u);

    // C was the last entry. After deleting it the selection moves to the first name left, index 0.
    EXPECT_TRUE(dialog.DeleteTemplate());
    EXPECT_EQ(dialog.Names(), (std::vector<std::string>{" B ", "A"}));
    EXPECT_EQ(dialog.Selected(), 0u);
    // A name saved with blanks at its ends goes as well.
    EXPECT_TRUE(dialog.DeleteTemplate());
    // Only A is left, written in the same CRLF form a save uses.
    EXPECT_EQ(File(), "[A]\r\nACName=\r\nPrimaryDns=\r\nSecondaryDns=\r\nSwitchOn=0\r\n\r\n");

    // Deleting the last template leaves an empty file rather than no file. A further delete, with
    // nothing selected, fails.
    EXPECT_TRUE(dialog.DeleteTemplate());
    EXPECT_TRUE(dialog.Names().empty());
    EXPECT_EQ(dialog.Selected(), std::nullopt);
    EXPECT_EQ(File(), "");
    EXPECT_FALSE(dialog.DeleteTemplate());

    // A fresh dialog lists the emptied file without error, so an empty file remains a valid
    // template file.
    CTemplateLoadDlgModel reopened(path_);
    EXPECT_EQ(reopened.ListTemplates(""), "");
    EXPECT_TRUE(reopened.Names().empty());
}

TEST_F(AntiTheftTemplatesTest, TextThatIsNotUtf8IsRefusedNamingTheField) {
    const struct {
        std::string name;
        antitheft_values page;
        const char* message;  // nullptr: saved
    } cases[] = {
        {"Bad\xFF", PageValues(false, "", "", ""), "The Template Name is not valid UTF-8 text!"},
        {"a", PageValues(true, std::string(100, '\x80'), "", ""),
         "The AC Name is not valid UTF-8 text!"},
        {"b", PageValues(true, "ac", "8.8.8.8\xE9", ""),
         "The Primary DNS is not valid UTF-8 text!"},
        {"c", PageValues(true, "ac", "", "\xE4\xB8"), "The Secondary DNS is not valid UTF-8 text!"},
        {"d", PageValues(false, "\xFF", "\xFF", "\xFF"), nullptr},  // switch off: not stored
        {"Büro", PageValues(true, "Süd", "", ""), nullptr},
    };
    // Each case is saved in turn. A refusal names the field whose text is not UTF-8. Case d is
    // saved because a page with the switch off stores none of its boxes.
    for (const auto& c : cases) {
        template_save_result_stu result = SaveTemplate(path_, c.name, c.page);
        EXPECT_EQ(result.saved, c.message == nullptr) << c.name;
        EXPECT_EQ(result.message, c.message ? c.message : "") << c.name;
    }
    // No 0xFF byte reached the file. Neither the refused name nor case d's values were written.
    EXPECT_EQ(File().find('\xFF'), std::string::npos);
}

TEST_F(AntiTheftTemplatesTest, ParallelSavesKeepEveryTemplate) {
    // Each save reads, changes and rewrites the whole file, so without the lock two
    // savers each write back a file that lacks the other's template.
    constexpr int kRounds = 5;
    constexpr int kSavers = 20;
    // The seed exists before the first round, so every saver rewrites a non-empty file, and the
    // seed must survive all five rounds.
    ASSERT_TRUE(SaveTemplate(path_, "seed", PageValues(true, "AN", "", "")).saved);
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> savers;
        std::atomic<int> saved{0};
        for (int i = 0; i < kSavers; ++i) {
            // round is captured by reference. That holds because every thread is joined before the
            // loop moves to the next round.
            savers.emplace_back([&, i] {
                std::string name = "t" + std::to_string(round) + "-" + std::to_string(i);
                // Each thread saves a distinct name, t<round>-<i>, so no save can be refused as a
                // duplicate.
                saved += SaveTemplate(path_, name, PageValues(true, "AN", "", "")).saved ? 1 : 0;
            });
        }
        for (std::thread& saver : savers) {
            saver.join();
        }
        // All twenty saves of a round must report success; none may be refused because another
        // save was under way.
        EXPECT_EQ(saved.load(), kSavers);
    }
    CTemplateLoadDlgModel dialog(path_);
    ASSERT_EQ(dialog.ListTemplates(""), "");
    const std::vector<std::string>& names = dialog.Names();
    // One seed plus 5 rounds of 20 savers makes 101 sections.
    EXPECT_EQ(names.size(), static_cast<size_t>(1 + kRounds * kSavers));
    EXPECT_NE(std::find(names.begin(), names.end(), "seed"), names.end());
    // Nothing of the temporary files is left beside the template file.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path() + "IniTemplate")) {
        std::string file = entry.path().filename().string();
        // Besides the template file, only its lock file may remain in the folder.
        EXPECT_TRUE(file == "Config.ini" || file == "Config.ini.lock") << file;
    }
}

TEST_F(AntiTheftTemplatesTest, DeleteKeepsTemplatesSavedSinceTheListWasRead) {
    ASSERT_TRUE(SaveTemplate(path_, "Old", PageValues(false, "", "", "")).saved);
    CTemplateLoadDlgModel dialog(path_);
    ASSERT_EQ(dialog.ListTemplates("Old"), "");
    // Newer is saved after the dialog read its list, so the dialog does not show it yet.
    ASSERT_TRUE(SaveTemplate(path_, "Newer", PageValues(false, "", "", "")).saved);
    // The delete reads the file again before rewriting it. Newer survives, and the list afterwards
    // shows it.
    ASSERT_TRUE(dialog.DeleteTemplate());
    EXPECT_EQ(dialog.Names(), std::vector<std::string>{"Newer"});
    EXPECT_EQ(File(), "[Newer]\r\nACName=\r\nPrimaryDns=\r\nSecondaryDns=\r\nSwitchOn=0\r\n\r\n");
}

// Runs `body` in a child process that has given up root for "nobody", and returns
// what the child reported through its exit status.
int AsUnprivilegedUser(const std::function<int()>& body) {
    // fork gives the child a copy of the test's memory, so references captured by body still point
    // at valid data there.
    pid_t child = fork();
    if (child == 0) {
        // The group is dropped first, because a process that has given up root by setuid can no
        // longer change its group.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            _exit(kCannotDropPrivileges);
        }
        // _exit ends the child without running atexit handlers or gtest's teardown. body's return
        // value becomes the exit status the parent reads.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives -1, which matches no status the checks below expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(AntiTheftTemplatesTest, AFileThatCannotBeWrittenIsReportedNotSaved) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the save as a user who cannot write the folder";
    }
    ASSERT_TRUE(SaveTemplate(path_, "Kept", PageValues(false, "", "", "")).saved);
    // Removes the lock file the root save above created, so that the file modes set below alone
    // decide what the child may write.
    std::filesystem::remove(path_ + ".lock");
    const std::string before = File();
    // Readable by everyone, writable by root alone.
    chmod(folder_.Path().c_str(), 0755);
    chmod((folder_.Path() + "IniTemplate").c_str(), 0755);
    chmod(path_.c_str(), 0644);

    // The child returns 0 only when the save is refused as a write failure and its message names
    // both the file and the permission error.
    int saved = AsUnprivilegedUser([&] {
        template_save_result_stu result =
            SaveTemplate(path_, "Mine", PageValues(true, "ac", "", ""));
        bool reported = !result.saved && result.write_failed &&
                        result.message.find(path_) != std::string::npos &&
                        result.message.find("Permission denied") != std::string::npos;
        return reported ? 0 : 1;
    });
    // A 99 would mean the child kept root, and the check that follows would then prove nothing.
    ASSERT_NE(saved, kCannotDropPrivileges);
    EXPECT_EQ(saved, 0) << "the save did not report the folder it could not write";

    int deleted = AsUnprivilegedUser([&] {
        CTemplateLoadDlgModel dialog(path_);
        // Listing only reads, so it should succeed for the child. A 2 sets a failed listing apart
        // from an unreported delete.
        if (!dialog.ListTemplates("Kept").empty()) {
            return 2;
        }
        std::string error;
        // The delete must fail, name the file in its error text, and leave the list showing Kept.
        bool reported = !dialog.DeleteTemplate(&error) && error.find(path_) != std::string::npos;
        return reported && dialog.Names() == std::vector<std::string>{"Kept"} ? 0 : 1;
    });
    EXPECT_EQ(deleted, 0) << "the delete did not report the file it could not write";
    // Neither child changed the file.
    EXPECT_EQ(File(), before);
}

}  // namespace
}  // namespace plindar
