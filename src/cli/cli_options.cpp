// Parsing of plindar-cli's command line.
#include "cli/cli_options.h"

#include <algorithm>
#include <functional>

namespace plindar {

namespace {

// The only command words TakeCommand accepts.
const char* const kCommands[] = {"adapters", "scan",  "antitheft", "send-logo", "send-config",
                                 "template", "sheet", "check",     "customize", "verify"};

// Commands that cannot run without --devices; sheet and check get "all" in CheckCommandNeeds
// instead.
bool IsApplyCommand(const std::string& command) {
    return command == "antitheft" || command == "send-logo" || command == "send-config" ||
           command == "customize";
}

// "X,Y" split at the first comma, both parts parsed by ParseNumberText and neither negative:
// "120,40.5" gives (120, 40.5); "120" and "-1,3" are refused.
bool ParseCrop(const std::string& text, std::pair<double, double>* centre) {
    size_t comma = text.find(',');
    if (comma == std::string::npos) {
        return false;
    }
    return ParseNumberText(text.substr(0, comma), &centre->first) &&
           ParseNumberText(text.substr(comma + 1), &centre->second) && centre->first >= 0 &&
           centre->second >= 0;
}

using cli_rule = option_rule<cli_options>;

// Lets text options share the handler shape that returns whether the value was taken; it never
// refuses.
bool SetText(std::string* field, const std::string& value) {
    *field = value;
    return true;
}

// The commands' own options; the global ones are the front ends' shared table.
const std::vector<cli_rule>& OptionRules() {
    // Each rule gives the option's name, whether it takes a value, the space-separated commands it
    // belongs to, and a handler that stores the value or returns false with an error.
    static const std::vector<cli_rule> rules = {
        {"--json", false, "scan antitheft send-logo send-config adapters template customize verify",
         [](cli_options* o, const std::string&, std::string*) { return o->json = true; }},
        {"--config", true, "sheet check customize",
         [](cli_options* o, const std::string& v, std::string*) { return SetText(&o->config, v); }},
        {"--sheet", true, "check customize",
         [](cli_options* o, const std::string& v, std::string*) { return SetText(&o->sheet, v); }},
        {"--accept-sheet-mismatch", false, "check customize",
         [](cli_options* o, const std::string&, std::string*) {
             // The assignment yields true, so the handler reports the flag as taken.
             return o->accept_sheet_mismatch = true;
         }},
        {"--out", true, "sheet",
         [](cli_options* o, const std::string& v, std::string*) { return SetText(&o->out, v); }},
        {"--receipt", true, "antitheft send-logo send-config customize verify",
         [](cli_options* o, const std::string& v, std::string*) {
             return SetText(&o->receipt, v);
         }},
        {"--logo", true, "customize",
         [](cli_options* o, const std::string& v, std::string*) { return SetText(&o->logo, v); }},
        {"--crop", true, "customize",
         [](cli_options* o, const std::string& v, std::string* error) {
             std::pair<double, double> centre;
             if (!ParseCrop(v, &centre)) {
                 *error = "--crop needs the box centre in image pixels as X,Y, not '" + v + "'";
                 return false;
             }
             o->crop = centre;
             return true;
         }},
        {"--devices", true, "antitheft send-logo send-config sheet check customize",
         [](cli_options* o, const std::string& v, std::string*) {
             return SetText(&o->devices, v);
         }},
        {"--file", true, "send-logo send-config",
         [](cli_options* o, const std::string& v, std::string*) { return SetText(&o->file, v); }},
        {"--lockcode", true, "antitheft",
         [](cli_options* o, const std::string& v, std::string*) { return bool(o->lock_code = v); }},
        {"--confirm", true, "antitheft",
         [](cli_options* o, const std::string& v, std::string*) {
             return bool(o->confirm_lock_code = v);
         }},
        {"--acname", true, "antitheft template",
         [](cli_options* o, const std::string& v, std::string*) { return bool(o->ac_name = v); }},
        {"--dns1", true, "antitheft template",
         [](cli_options* o, const std::string& v, std::string*) { return bool(o->dns1 = v); }},
        {"--dns2", true, "antitheft template",
         [](cli_options* o, const std::string& v, std::string*) { return bool(o->dns2 = v); }},
        {"--disable", false, "antitheft template",
         [](cli_options* o, const std::string&, std::string*) { return o->disable = true; }},
    };
    return rules;
}

// Both the list and the command are padded with spaces so only whole words match: "check" matches
// " sheet check customize " but "send" does not match "send-logo". An empty list admits every
// command.
bool Belongs(const cli_rule& rule, const std::string& command) {
    std::string commands = std::string(" ") + rule.commands + " ";
    return std::string(rule.commands).empty() ||
           commands.find(" " + command + " ") != std::string::npos;
}

}  // namespace

const char* CliUsageText() {
    static const char* const head =
        "Usage: plindar-cli [--simulate N [SIMULATION] | --adapter NAME] [--home DIR]\n"
        "                   [--capture FILE] COMMAND [OPTIONS]\n"
        "\n"
        "Provisions devices on the Ethernet segment of one network adapter.\n"
        "\n"
        "Commands:\n"
        "  adapters                 list the network adapters that are up, as \"description "
        "(mac)\"\n"
        "  scan                     discover the devices on the segment and list them in MAC "
        "order\n"
        "  antitheft --lockcode C --confirm C [--acname N] [--dns1 A] [--dns2 A] [--disable]\n"
        "            --devices D    send anti-theft protection\n"
        "  send-logo --file F --devices D      send a logo image (JPEG) as it is\n"
        "  send-config --file F --devices D    send a configuration file as it is\n"
        "  sheet --config F [--out X] [--devices D]\n"
        "                           write the batch sheet for the devices, prefilled from F\n"
        "  check --config F --sheet X [--devices D] [--accept-sheet-mismatch]\n"
        "                           read the filled batch sheet back and check its values and\n"
        "                           that row r's mac cell names the r-th device\n"
        "  customize [--logo L [--crop X,Y]] [--config F [--sheet X]] --devices D\n"
        "            [--accept-sheet-mismatch]\n"
        "                           send the logo (cropped to 229 x 51 when larger) and/or a\n"
        "                           configuration file personalised per device from the sheet;\n"
        "                           a sheet whose rows name other devices is refused unless\n"
        "                           --accept-sheet-mismatch is given; one without a row for\n"
        "                           every device is refused always\n"
        "  template list | show NAME | delete NAME\n"
        "  template save NAME [--acname N] [--dns1 A] [--dns2 A] [--disable]\n"
        "                           anti-theft templates in IniTemplate/Config.ini\n"
        "  verify [--receipt R]     scan and compare each device's reported SSIDs and keys with\n"
        "                           the configuration file the customize run of receipt R (by\n"
        "                           default the newest) sent it: verified, differs (which field;\n"
        "                           keys shown by their ends and length), not found, file\n"
        "                           changed (no longer the file sent) or not checked; writes a\n"
        "                           receipt of its own under Receipts/\n"
        "\n"
        "  D is 'all' (every device the scan finds), MAC texts separated by commas, @FILE (MACs\n"
        "  one a line; blank lines and # comments skipped) or failed:RECEIPT (the devices that\n"
        "  did not succeed in that receipt; each takes the sheet row that names it). Apply\n"
        "  commands scan first, send to every device at once, wait for the devices' reports\n"
        "  (up to 15 s after the transfers end) and print one line per device. Every apply\n"
        "  run writes a receipt (CSV, one row per device) under Receipts/ in the program\n"
        "  folder and prints its path; --receipt FILE writes a copy to FILE as well.\n"
        "\n"
        "Options:\n"
        "  --adapter NAME  the adapter that faces the devices (an interface name from "
        "'adapters');\n"
        "                  capturing needs root or the capture capability\n";
    // Built once into a static, so the returned pointer stays valid for the rest of the program.
    static const std::string text =
        std::string(head) + kSegmentOptionsHelp +
        "  --json          machine-readable output\n"
        "  --receipt FILE  apply commands: also write the run's receipt to FILE; verify: the\n"
        "                  customize receipt to check against\n"
        "  --help          this text\n"
        "  --version       the program's version\n"
        "\n" +
        kSimulationOptionsHelp +
        "\n"
        "Exit status: 0 success, 1 an operation failed on some device (verify: some device\n"
        "is not verified), 2 bad input or an "
        "adapter\n"
        "that cannot be opened or a program folder another run holds, 3 a record of the run\n"
        "(results store, run log, receipt or its --receipt copy) could not be written; each\n"
        "such file is named on stderr with the cause.\n";
    return text.c_str();
}

namespace {

// The commands' own options, then the ones both front ends take, in one table.
const std::vector<cli_rule>& AllOptionRules() {
    // Built once: the commands' own rules first, then each shared run rule wrapped so its handler
    // receives the same options object.
    static const std::vector<cli_rule> rules = [] {
        std::vector<cli_rule> all = OptionRules();
        for (const option_rule<run_options_stu>& shared : RunOptionRules()) {
            all.push_back({shared.name, shared.takes_value, shared.commands,
                           [&shared](cli_options* o, const std::string& v, std::string* error) {
                               return shared.apply(o, v, error);
                           }});
        }
        return all;
    }();
    return rules;
}

// The first word names the command, the rest are its arguments.
bool TakeCommand(const std::vector<std::string>& words, cli_options* options, std::string* error) {
    if (words.empty()) {
        *error = "no command given";
        return false;
    }
    // The command is stored before it is checked, so the error can quote it.
    options->command = words.front();
    options->arguments.assign(words.begin() + 1, words.end());
    if (std::find(std::begin(kCommands), std::end(kCommands), options->command) ==
        std::end(kCommands)) {
        *error = "unknown command '" + options->command + "'";
        return false;
    }
    return true;
}

// Refuses an option given to a command it does not belong to.
bool CheckOptionsBelong(const std::vector<const cli_rule*>& applied, const cli_options& options,
                        std::string* error) {
    // `applied` holds the rules ApplyOptionRules used; the first one that does not belong to the
    // command is refused.
    for (const cli_rule* rule : applied) {
        if (!Belongs(*rule, options.command)) {
            *error = std::string(rule->name) + " does not go with '" + options.command + "'";
            return false;
        }
    }
    return true;
}

// What `template` needs: an action and, but for list, exactly one NAME.
bool CheckTemplateArguments(const cli_options& options, std::string* error) {
    if (!options.capture.empty()) {
        *error = "--capture does not go with 'template', which reaches no devices";
        return false;
    }
    const std::string action = options.arguments.empty() ? "" : options.arguments[0];
    // The word count includes the action: "template list" needs 1 word, "template save office"
    // needs 2. "template list x" is refused as taking no NAME; no words at all fails the action
    // check.
    const size_t wanted = action == "list" ? 1 : 2;
    if (action != "list" && action != "save" && action != "show" && action != "delete") {
        *error = "template needs list, save NAME, show NAME or delete NAME";
        return false;
    }
    if (options.arguments.size() != wanted) {
        *error =
            "template " + action + (wanted == 2 ? " needs exactly one NAME" : " takes no NAME");
        return false;
    }
    return true;
}

// The options each command cannot do without; `sheet` and `check` default to
// every device.
bool CheckCommandNeeds(cli_options* options, std::string* error) {
    // Every command but adapters and template reaches the segment, so needs --simulate or
    // --adapter.
    bool needs_segment = options->command != "adapters" && options->command != "template";
    if (needs_segment && !options->simulate && options->adapter.empty()) {
        *error =
            "name the adapter that faces the devices with --adapter NAME "
            "(see 'plindar-cli adapters'), or use --simulate N";
        return false;
    }
    if (IsApplyCommand(options->command) && options->devices.empty()) {
        *error =
            "name the devices with --devices all, --devices MAC,MAC,..., --devices @FILE or "
            "--devices failed:RECEIPT";
        return false;
    }
    if ((options->command == "send-logo" || options->command == "send-config") &&
        options->file.empty()) {
        *error = options->command + " needs --file FILE";
        return false;
    }
    // Defaulted after the apply-command check, so customize must still name its devices.
    if ((options->command == "sheet" || options->command == "check") && options->devices.empty()) {
        options->devices = "all";
    }
    if ((options->command == "sheet" || options->command == "check") && options->config.empty()) {
        *error = options->command + " needs --config FILE";
        return false;
    }
    if (options->command == "check" && options->sheet.empty()) {
        *error = "check needs --sheet FILE";
        return false;
    }
    // customize must send something: a configuration, a logo or both.
    if (options->command == "customize" && options->config.empty() && options->logo.empty()) {
        *error = "Please choose xml or logo info!";
        return false;
    }
    if (options->command == "customize" && !options->sheet.empty() && options->config.empty()) {
        *error = "--sheet needs --config FILE";
        return false;
    }
    return true;
}

}  // namespace

bool ParseCliOptions(const std::vector<std::string>& args, cli_options* options,
                     std::string* error) {
    std::vector<std::string> words;
    std::vector<const cli_rule*> applied;
    if (!ApplyOptionRules(args, AllOptionRules(), options, &words, error, &applied)) {
        return false;
    }
    // Help and version end parsing before any command checks, so "plindar-cli --help" works
    // without a command.
    if (options->help || options->version) {
        return true;
    }
    // Options are applied first, so the command is whatever word is left first, whatever position
    // it had among the options.
    if (!TakeCommand(words, options, error) || !CheckOptionsBelong(applied, *options, error)) {
        return false;
    }
    if (std::string refused = CheckRunOptions(*options); !refused.empty()) {
        *error = refused;
        return false;
    }
    if (options->command == "template") {
        return CheckTemplateArguments(*options, error) && CheckCommandNeeds(options, error);
    }
    // Only template takes positional arguments; any other word after the command is refused.
    if (!options->arguments.empty()) {
        *error = "unexpected argument '" + options->arguments.front() + "'";
        return false;
    }
    return CheckCommandNeeds(options, error);
}

}  // namespace plindar
