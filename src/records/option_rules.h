// Command lines read against a table of option rules: the one reader behind the
// window's, the command line's and the device simulator's options.
#pragma once

#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace plindar {

// One option of a command line: its name, whether a value follows, and what it
// does to the options (false, with a message or none, when the value is not usable).
template <typename Options>
struct option_rule {
    const char* name;
    bool takes_value;
    // Commands the option belongs to ("" = any command).
    const char* commands;
    std::function<bool(Options*, const std::string&, std::string*)> apply;
};

// The whole text as one finite number of T, nothing before or after it. "nan" and
// "inf" parse as doubles but slip through every range check (a comparison with NaN is
// false), so they are refused here once for every option that takes a number.
template <typename T>
bool ParseNumberText(const std::string& text, T* value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    if (ec != std::errc() || ptr != end || text.empty()) {
        return false;
    }
    if constexpr (std::is_floating_point_v<T>) {
        return std::isfinite(*value);
    }
    return true;
}

// The rule named `name` in `rules`, or null.
template <typename Options>
const option_rule<Options>* FindOptionRule(const std::vector<option_rule<Options>>& rules,
                                           const std::string& name) {
    for (const option_rule<Options>& rule : rules) {
        if (name == rule.name) {
            return &rule;
        }
    }
    return nullptr;
}

// Applies every option of `args` by its rule, in order: a word that starts with '-'
// must name a rule, and takes the next word as its value when the rule says so.
// "-h" is "--help" when the table has it. Other words go to `*words` in order, and
// the rules applied to `*applied` (either may be null). False with a message naming
// the option or value at the first problem.
template <typename Options>
bool ApplyOptionRules(const std::vector<std::string>& args,
                      const std::vector<option_rule<Options>>& rules, Options* options,
                      std::vector<std::string>* words, std::string* error,
                      std::vector<const option_rule<Options>*>* applied = nullptr) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            if (words == nullptr) {
                *error = "unexpected argument '" + arg + "'";
                return false;
            }
            words->push_back(arg);
            continue;
        }
        const option_rule<Options>* rule = FindOptionRule(rules, arg == "-h" ? "--help" : arg);
        if (rule == nullptr) {
            *error = "unknown option '" + arg + "'";
            return false;
        }
        std::string value;
        if (rule->takes_value) {
            if (i + 1 >= args.size()) {
                *error = arg + " needs a value";
                return false;
            }
            value = args[++i];
        }
        error->clear();
        if (!rule->apply(options, value, error)) {
            if (error->empty()) {
                *error = "bad value '" + value + "' for " + arg;
            }
            return false;
        }
        if (applied != nullptr) {
            applied->push_back(rule);
        }
    }
    return true;
}

}  // namespace plindar
