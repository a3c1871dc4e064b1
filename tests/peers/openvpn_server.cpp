/*
 * Ties an OpenVPN server to an object's lifetime by running a script with start, connect and stop.
 * The constructor makes a directory, has the script start the server with it and keeps the process
 * id the script prints. The later commands name the server by that same directory, so it must last
 * until stop has run. Each script call blocks until the script has ended.
 */
#include "openvpn_server.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "child_process.hpp"

namespace site_assessment::testing {

namespace {

// status is the raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS.
struct CommandOutput {
    int status = 0;
    std::string out;
};

// Runs argv without a shell; stdout is captured, stderr passes through.
CommandOutput run_command(const std::vector<std::string>& argv) {
    const SpawnedProcess process = spawn_with_output(argv);
    CommandOutput output;
    // Read to the end before waiting: a child that fills the pipe would otherwise block on its
    // write and never exit.
    output.out = read_and_close(process.output);
    output.status = wait_for(process.pid);
    return output;
}

// Without a namespace argv comes back as it was.
std::vector<std::string> in_netns(const std::optional<std::string>& netns,
                                  std::vector<std::string> argv) {
    if (netns) {
        argv.insert(argv.begin(), {"ip", "netns", "exec", *netns});
    }
    return argv;
}

}  // namespace

OpenVpnServer::OpenVpnServer(OpenVpnServerOptions options) : options_(options) {
    std::string dir_template =
        (std::filesystem::temp_directory_path() / "openvpn-peer-XXXXXX").string();
    // mkdtemp writes the final name over the X's in this buffer, so the string must be writable.
    if (::mkdtemp(dir_template.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    dir_ = dir_template;
    std::vector<std::string> argv{OPENVPN_SERVER_SCRIPT, "start",
                                  dir_.string(),         options.address,
                                  options.proto,         std::to_string(options.port)};
    if (options.tls_crypt) {
        argv.emplace_back("--tls-crypt");
    } else if (options.tls_auth) {
        argv.emplace_back("--tls-auth");
    }
    const auto output = run_command(in_netns(options.netns, argv));
    if (!WIFEXITED(output.status) || WEXITSTATUS(output.status) != 0) {
        // The destructor does not run for an object whose constructor throws, so the directory is
        // removed here.
        std::filesystem::remove_all(dir_);
        throw std::runtime_error("OpenVPN server did not start on " + options.address + " " +
                                 options.proto + " " + std::to_string(options.port));
    }
    pid_ = static_cast<pid_t>(std::stol(output.out));
}

bool OpenVpnServer::client_connects(const std::string& address, int seconds) const {
    const auto output =
        run_command({OPENVPN_SERVER_SCRIPT, "connect", dir_.string(), address, options_.proto,
                     std::to_string(options_.port), std::to_string(seconds)});
    return WIFEXITED(output.status) && WEXITSTATUS(output.status) == 0;
}

OpenVpnServer::~OpenVpnServer() {
    run_command({OPENVPN_SERVER_SCRIPT, "stop", dir_.string()});
    // The error_code overload keeps a failed removal from throwing, which in a destructor would
    // end the program.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

}  // namespace site_assessment::testing
