// The shipped bash completion of plindar-cli, run in a real bash: it must offer
// every option the program's own help names, each with the commands that take it.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/child_process.h"

namespace plindar {
namespace {

using test::process_result;
using test::RunProgram;
using test::StagedProgram;

// bash-completion's helpers, reduced to what the script uses, so the test needs
// no package beyond bash: the words of the line, and no file names.
const char kCompletionHelpers[] = R"(
_init_completion() {
    words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}
}
_filedir() { COMPREPLY=(FILE); }
)";

// What the completion offers for `line`, whose last word is being completed.
std::set<std::string> Offered(const std::string& line) {
    const std::string script = std::string(kCompletionHelpers) + "source '" +
                               PLINDAR_SOURCE_PACKAGING + "plindar-cli.bash-completion'\n" +
                               "COMP_WORDS=(" + line +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n" +
                               "_plindar_cli; printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    process_result run = RunProgram({"/bin/bash", "-c", script});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::set<std::string> words;
    std::istringstream lines(run.out);
    for (std::string word; std::getline(lines, word);) {
        if (!word.empty()) {
            words.insert(word);
        }
    }
    return words;
}

const char* const kCommands[] = {"adapters", "scan",  "antitheft", "send-logo", "send-config",
                                 "sheet",    "check", "customize", "template"};

TEST(CliCompletion, EveryOptionOfTheHelpIsOfferedSomewhere) {
    process_result help = RunProgram({StagedProgram("plindar-cli"), "--help"});
    ASSERT_EQ(help.exit_code, 0) << help.err;
    std::set<std::string> documented;
    const std::regex option(R"(--[a-z0-9][a-z0-9-]*)");
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end; ++it) {
        documented.insert(it->str());
    }
    ASSERT_GT(documented.size(), 10u) << help.out;

    std::set<std::string> offered = Offered("plindar-cli --");
    for (const char* command : kCommands) {
        for (const std::string& word : Offered(std::string("plindar-cli ") + command + " --")) {
            offered.insert(word);
        }
    }
    for (const std::string& name : documented) {
        EXPECT_TRUE(offered.count(name)) << name << " is in --help but never completed";
    }
}

TEST(CliCompletion, CommandsOfferTheirOwnOptionsAndFilesWhereAFileIsAsked) {
    struct completion_case {
        const char* line;
        const char* offered;   // must be among the words offered
        const char* withheld;  // must not be ("" for no check)
    };
    const completion_case kCases[] = {
        {"plindar-cli send-config --", "--receipt", "--sheet"},
        {"plindar-cli --simulate 4 customize --", "--accept-sheet-mismatch", "--lockcode"},
        {"plindar-cli customize --", "--receipt", ""},
        {"plindar-cli check --", "--accept-sheet-mismatch", "--receipt"},
        {"plindar-cli antitheft --", "--receipt", "--file"},
        {"plindar-cli sheet --", "--out", "--receipt"},
        {"plindar-cli send-logo --receipt ''", "FILE", ""},
        {"plindar-cli --capture ''", "FILE", ""},
        {"plindar-cli cus", "customize", "scan"},
    };
    for (const completion_case& c : kCases) {
        const std::set<std::string> words = Offered(c.line);
        EXPECT_TRUE(words.count(c.offered)) << c.line << " does not offer " << c.offered;
        if (*c.withheld != '\0') {
            EXPECT_FALSE(words.count(c.withheld)) << c.line << " offers " << c.withheld;
        }
    }
}

}  // namespace
}  // namespace plindar
