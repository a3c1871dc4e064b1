/*
 * Turns the argument list into CliOptions, or throws UsageError with a text for the user. Small
 * tables of key and value drive the work: they check what was typed, supply the lists in error
 * messages and part of the help, and let options_asked turn the values back into words for the
 * report. Arguments are read one at a time, first as plain switches and then as options with a
 * value. Rules that involve several options are checked only when all have been read, so their
 * order on the command line does not matter.
 */
#include "cli_options.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "site_assessment_core/assessment.hpp"
#include "site_assessment_report/letter_case.hpp"

namespace site_assessment::cli {

namespace {

// The --network values, in the order the help lists them.
constexpr std::array<std::pair<std::string_view, SpeedtestNetworkChoice>, 3> NETWORKS{{
    {"auto", SpeedtestNetworkChoice::automatic},
    {"speedtest.net", SpeedtestNetworkChoice::speedtest_net},
    {"cloudflare", SpeedtestNetworkChoice::cloudflare},
}};

// The --speedtest values.
constexpr std::array<std::pair<std::string_view, bool>, 2> SPEEDTEST_SWITCH{{
    {"on", true},
    {"off", false},
}};

// The --proxy values.
constexpr std::array<std::pair<std::string_view, SpeedtestRoute>, 2> PROXY_SWITCH{{
    {"env", SpeedtestRoute::environment},
    {"none", SpeedtestRoute::direct},
}};

// Works on any table of pairs whose first member is the key. The separator goes before each key
// but the first, so NETWORKS gives "auto, speedtest.net, cloudflare", or
// "auto|speedtest.net|cloudflare" with "|".
template <typename Table>
std::string key_list(const Table& table, std::string_view separator = ", ") {
    std::string list;
    for (const auto& [key, value] : table) {
        list += (list.empty() ? "" : std::string(separator)) + std::string(key);
    }
    return list;
}

// The keys come from the engine's own table, so a region added there shows up in the messages and
// the help without a change here.
std::string region_list(std::string_view separator = ", ") {
    return key_list(SERVER_OPTIONS, separator);
}
std::string network_list(std::string_view separator = ", ") {
    return key_list(NETWORKS, separator);
}

// The entry of the table whose key is value in any letter case; a value it
// does not list throws UsageError(unknown).
template <typename Table>
const auto& listed(const Table& table, std::string_view value, const std::string& unknown) {
    // Both sides are lowered for the comparison only; the entry returned keeps the table's
    // spelling. It is a reference into the table, which therefore must outlive it.
    const std::string wanted = report::lower_case(value);
    for (const auto& entry : table) {
        if (report::lower_case(entry.first) == wanted) {
            return entry;
        }
    }
    throw UsageError(unknown);
}

// Returns a copy of the entry's second member, for options that need the meaning and not the
// spelling.
template <typename Table>
auto listed_value(const Table& table, std::string_view value, const std::string& unknown) {
    return listed(table, value, unknown).second;
}

// The region's key as SERVER_OPTIONS spells it.
std::string checked_region(std::string_view value) {
    // The table's key is stored instead of the text typed, so "east" becomes EAST and later
    // lookups need not care about letter case.
    return std::string(
        listed(SERVER_OPTIONS, value,
               "unknown region '" + std::string(value) + "' (regions: " + region_list() + ")")
            .first);
}

SpeedtestNetworkChoice checked_network(std::string_view value) {
    return listed_value(
        NETWORKS, value,
        "unknown network '" + std::string(value) + "' (networks: " + network_list() + ")");
}

bool checked_speedtest_switch(std::string_view value) {
    return listed_value(SPEEDTEST_SWITCH, value,
                        "unknown --speedtest value '" + std::string(value) +
                            "' (values: " + key_list(SPEEDTEST_SWITCH) + ")");
}

SpeedtestRoute checked_proxy_switch(std::string_view value) {
    return listed_value(PROXY_SWITCH, value,
                        "unknown --proxy value '" + std::string(value) +
                            "' (values: " + key_list(PROXY_SWITCH) + ")");
}

AddressFamily checked_family(std::string_view value) {
    // There is no word for AddressFamily::any: leaving --ip out is the way to ask for it, and
    // options_asked reports it as absent.
    if (value == "4") {
        return AddressFamily::ipv4;
    }
    if (value == "6") {
        return AddressFamily::ipv6;
    }
    throw UsageError("unknown address family '" + std::string(value) + "' (--ip takes 4 or 6)");
}

// Directory ids are digits; anything else could change the request it goes into.
std::string checked_server_id(std::string_view value) {
    // The test for empty is needed because all_of holds for an empty range, so "--server=" would
    // pass. The id stays text, so leading zeros are kept and a long one cannot overflow.
    if (value.empty() || !std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; })) {
        throw UsageError("unknown server id '" + std::string(value) +
                         "' (--server takes an id that --list-servers shows)");
    }
    return std::string(value);
}

std::string checked_file_name(std::string_view option, std::string_view value) {
    // Reached with "--report=" or with an empty argument from the shell.
    if (value.empty()) {
        throw UsageError(std::string(option) + " needs a file name");
    }
    return std::string(value);
}

// The switches without a value.
bool set_flag(CliOptions& options, std::string_view arg) {
    // Switches must match in full: "--json=1" is none of them, matches no option with a value
    // either, and ends as an unknown option.
    if (arg == "--json") {
        options.json = true;
    } else if (arg == "--help" || arg == "-h") {
        options.help = true;
    } else if (arg == "--version") {
        options.version = true;
    } else if (arg == "--list-servers") {
        options.list_servers = true;
    } else {
        // Not an error yet: parse_arguments goes on to the options that take a value.
        return false;
    }
    return true;
}

// An option that takes a value, as "--name VALUE" or "--name=VALUE".
struct ValueOption {
    std::string_view name;
    std::string missing;  // what the usage error says after the name when the value is missing
    // Checks the value and stores it; a value it does not accept leaves as UsageError.
    std::function<void(CliOptions&, std::string_view)> apply;

    bool names(std::string_view arg) const {
        // The "=" must follow the name directly, so "--report=a.html" matches while "--reports"
        // does not. starts_with is tested first, which also keeps substr within the argument.
        return arg == name || (arg.starts_with(name) && arg.substr(name.size()).starts_with("="));
    }
};

// Built when called, because the texts include lists made from the tables. A new option needs a
// row here and, separately, its lines in usage_text.
std::vector<ValueOption> options_with_values() {
    return {
        {"--region", " needs a value (regions: " + region_list() + ")",
         [](CliOptions& o, std::string_view v) { o.region = checked_region(v); }},
        {"--network", " needs a value (networks: " + network_list() + ")",
         [](CliOptions& o, std::string_view v) { o.run.network = checked_network(v); }},
        {"--ip", " needs a value (4 or 6)",
         [](CliOptions& o, std::string_view v) { o.run.ip = checked_family(v); }},
        {"--speedtest", " needs a value (values: " + key_list(SPEEDTEST_SWITCH) + ")",
         [](CliOptions& o, std::string_view v) { o.run.speedtest = checked_speedtest_switch(v); }},
        {"--proxy", " needs a value (values: " + key_list(PROXY_SWITCH) + ")",
         [](CliOptions& o, std::string_view v) {
             o.run.speedtest_route = checked_proxy_switch(v);
         }},
        {"--server", " needs a value (a server id that --list-servers shows)",
         [](CliOptions& o, std::string_view v) { o.run.speedtest_server = checked_server_id(v); }},
        {"--report", " needs a file name",
         [](CliOptions& o, std::string_view v) {
             o.report_path = checked_file_name("--report", v);
             // Worked out during parsing, so a file name of no known format is refused before
             // anything is measured. It reads the path just stored, so the two lines cannot be
             // swapped.
             o.report_format = report_format_of(*o.report_path);
         }},
        {"--prometheus", " needs a file name",
         [](CliOptions& o, std::string_view v) {
             o.prometheus_path = checked_file_name("--prometheus", v);
         }},
    };
}

// The value of args[i], an option of `option`'s; i moves past a value that follows it.
std::string_view option_value(const ValueOption& option, std::span<const std::string_view> args,
                              std::size_t& i) {
    // The option has already matched, so an argument that differs from the bare name must be the
    // "=" form. The extra 1 skips that sign: for "--ip=4" the name takes four characters and the
    // value starts at index 5.
    if (args[i] != option.name) {
        return args[i].substr(option.name.size() + 1);
    }
    // The name was the last argument, so there is nothing to take; the row's own text tells the
    // user what was expected.
    if (i + 1 == args.size()) {
        throw UsageError(std::string(option.name) + option.missing);
    }
    // The next argument is taken whatever it looks like, so "--region --json" fails with an
    // unknown region "--json". Moving i keeps the caller's loop from reading the value again as an
    // option.
    return args[++i];
}

// Options that contradict each other; --server alone keeps to speedtest.net,
// so that no other network stands in for the server asked for.
void check_together(CliOptions& options) {
    // Read before the network is changed further down, so it reflects what the user asked for.
    const bool on_cloudflare = options.run.network == SpeedtestNetworkChoice::cloudflare;
    if (options.run.speedtest_server && on_cloudflare) {
        throw UsageError(
            "--server goes with --network speedtest.net (Cloudflare's network "
            "chooses its edge itself)");
    }
    if (options.list_servers && on_cloudflare) {
        throw UsageError(
            "--list-servers lists speedtest.net's servers (Cloudflare's network "
            "chooses its edge itself)");
    }
    // These are refused rather than ignored, so that nobody waits for a report that a listing does
    // not make.
    if (options.list_servers && (options.run.speedtest_server || options.json ||
                                 options.report_path || options.prometheus_path)) {
        throw UsageError(
            "--list-servers measures nothing and writes no report: it takes "
            "only --ip and --proxy");
    }
    // Has to come after the check against Cloudflare; set earlier, it would silently overrule an
    // explicit --network cloudflare. With auto it removes the fallback.
    if (options.run.speedtest_server) {
        options.run.network = SpeedtestNetworkChoice::speedtest_net;
    }
    // The metrics are written after the report, so with one shared file they would replace it.
    if (options.report_path && options.prometheus_path &&
        same_file(*options.report_path, *options.prometheus_path)) {
        throw UsageError("--report and --prometheus name the same file " + *options.report_path);
    }
}

}  // namespace

// Arguments are applied from left to right, so when an option with a value is repeated the last
// one stands, though each value is still checked.
CliOptions parse_arguments(std::span<const std::string_view> args) {
    CliOptions options;
    const std::vector<ValueOption> value_options = options_with_values();
    // i also moves inside option_value, which steps over a value given as its own argument.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (set_flag(options, arg)) {
            continue;
        }
        // At most one row can match, since a match needs the whole name followed by the end or by
        // "=". The order of the rows therefore has no effect.
        const auto taken = std::ranges::find_if(
            value_options, [arg](const ValueOption& option) { return option.names(arg); });
        if (taken == value_options.end()) {
            // A leading dash decides the wording: "--foo" is an unknown option, while "foo" is an
            // unexpected argument, as no positional ones are taken.
            throw UsageError((arg.starts_with("-") ? "unknown option '" : "unexpected argument '") +
                             std::string(arg) + "'");
        }
        taken->apply(options, option_value(*taken, args, i));
    }
    // Runs even when --help or --version was given, so contradicting options are reported before
    // either is answered.
    check_together(options);
    return options;
}

report::RunOptions options_asked(const CliOptions& options) {
    const auto key_of = [](const auto& table, const auto& value) {
        // Looks a table up backwards, from value to key. The result is used at once without a test
        // for the end, so each value an option can hold needs a row in its table, and a new enum
        // value must get one too.
        return std::string(std::ranges::find_if(table, [&](const auto& entry) {
                               return entry.second == value;
                           })->first);
    };
    const AssessmentOptions& run = options.run;
    // Stays empty when no family was asked for, so the report can tell that from a choice of 4 or
    // 6.
    std::optional<std::string> ip;
    if (run.ip != AddressFamily::any) {
        ip = run.ip == AddressFamily::ipv4 ? "4" : "6";
    }
    // Filled by position, so the order must follow the members of RunOptions. These are the
    // options as settled by check_together: a run with only --server 123 reports speedtest.net as
    // its network, though the user did not type it.
    return {key_of(NETWORKS, run.network), ip, key_of(SPEEDTEST_SWITCH, run.speedtest),
            key_of(PROXY_SWITCH, run.speedtest_route), run.speedtest_server};
}

std::string usage_text() {
    // Only the region and network lists come from the tables. The other values, the defaults and
    // the exit statuses are written out by hand and must be changed along with the code they
    // describe.
    return "Usage: site-assessment-cli [--region " + region_list("|") +
           "] [--json]\n"
           "                           [--network " +
           network_list("|") +
           "] [--ip 4|6]\n"
           "                           [--speedtest on|off] [--proxy env|none] [--server ID]\n"
           "                           [--report FILE.html|.json] [--prometheus FILE.prom]\n"
           "       site-assessment-cli --list-servers [--ip 4|6] [--proxy env|none]\n"
           "       site-assessment-cli --help | --version\n"
           "\n"
           "Checks from this computer whether the site can use the Orvantis cloud camera\n"
           "service: the region's tunnel gateway (UDP 1194, 1294; TCP 443, 444), DNS of the\n"
           "API host, and a public speed test with a camera-capacity estimate. Words such\n"
           "as regions and networks may be written in any letter case.\n"
           "\n"
           "  --region KEY  tunnel gateway region: " +
           region_list() +
           " (default EAST)\n"
           "  --network NAME\n"
           "                public speed-test network: speedtest.net, cloudflare, or\n"
           "                auto (default): speedtest.net, and Cloudflare if it fails\n"
           "  --ip 4|6      run every check over IPv4 only or IPv6 only (tunnel tests,\n"
           "                DNS count, speed test), e.g. the family the cameras use;\n"
           "                without it, addresses are tried in the resolver's order and\n"
           "                a family the tunnel tests did not reach is probed after\n"
           "                them. A family this computer has no address of ends the run\n"
           "                before it measures (exit status 3)\n"
           "  --speedtest on|off\n"
           "                off skips the speed test and the data it moves (metered\n"
           "                links); the camera estimate is then missing (default on)\n"
           "  --proxy env|none\n"
           "                none: the speed test goes direct even when https_proxy,\n"
           "                HTTPS_PROXY or all_proxy names a proxy, and so measures the\n"
           "                path the cameras' tunnel takes; env (default): through it\n"
           "  --list-servers\n"
           "                print the speedtest.net servers nearest this site (id,\n"
           "                sponsor, name, country, distance) and exit; measures nothing\n"
           "  --server ID   measure against that speedtest.net server only (an id that\n"
           "                --list-servers shows); if it fails, the speed test fails,\n"
           "                with no other server or network instead. Implies\n"
           "                --network speedtest.net\n"
           "  --json        print the report as one JSON document\n"
           "  --report FILE write the report with findings and charts to FILE: .html or\n"
           "                .htm a self-contained web page, .json the JSON document (a\n"
           "                PDF comes from the window); any other name is a usage error\n"
           "  --prometheus FILE\n"
           "                write the results as Prometheus metrics to FILE, for\n"
           "                node_exporter's textfile collector\n"
           "  -h, --help    show this help\n"
           "  --version     show the version\n"
           "\n"
           "Output folders are checked before the run: one that does not exist or cannot\n"
           "be written ends it at once (exit status 3).\n"
           "\n"
           "Exit status: 0 UDP, TCP and DNS passed; 1 one of them failed; 2 usage error\n"
           "(nothing run or written); 3 the assessment could not be completed (also\n"
           "--ip with a family this computer lacks, an output folder that cannot be\n"
           "written, or --list-servers without a list), or a report not written;\n"
           "130 or 143 stopped by Ctrl-C (SIGINT) or SIGTERM, with no file written.\n";
}

}  // namespace site_assessment::cli
