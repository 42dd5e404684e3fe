// lumivale-cli: talks to the service named by LUMIVALE_SERVICE_URL, LUMIVALE_DOWNLOAD_URL and
// LUMIVALE_CA_FILE, one command per run.
//   lumivale-cli [-debug] [--user EMAIL] COMMAND [ARGUMENTS]
// The password comes from LUMIVALE_PASSWORD or is asked for on the terminal. A failure prints
// its text on standard error and ends with 1 (a refused address or password is said to be one); a
// wrong command line (an unknown option or command, a missing or extra argument, an account
// command without --user), or an argument or a LUMIVALE_PASSWORD that is not valid text (UTF-8),
// ends with 2 before anything is sent.
#include <algorithm>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "tools/cli/commands.h"
#include "tools/cli/password.h"
#include "tools/cli/session.h"
#ifdef LUMIVALE_CLI_IMAGING
#include "engine/graphics/image_services/image_scaler.h"
#endif

namespace {

using lumivale::cli::Command;

struct CommandLine {
    bool debug = false;
    bool help = false;
    std::wstring user;
    std::vector<std::string> words;  // the command and its arguments
    std::vector<int> positions;      // where each word stands among the arguments
};

int Usage(std::ostream& out, int code) {
    out << "usage: lumivale-cli [-debug] [--user EMAIL] COMMAND [ARGUMENTS]\n"
           "commands:\n";
    for (const Command& command : lumivale::cli::Commands()) {
        out << "  " << command.name << (*command.synopsis != '\0' ? " " : "") << command.synopsis
            << "\n";
    }
    out << "The password is read from " << lumivale::cli::kPasswordVariable
        << " or asked for on the terminal.\n"
           "The service is named by LUMIVALE_SERVICE_URL, LUMIVALE_DOWNLOAD_URL and "
           "LUMIVALE_CA_FILE.\n";
    return code;
}

// The words of a synopsis ("JPEG", "[TITLE]").
std::vector<std::string> SynopsisWords(const Command& command) {
    std::istringstream synopsis(command.synopsis);
    std::vector<std::string> words;
    for (std::string word; synopsis >> word;) {
        words.push_back(word);
    }
    return words;
}

// What is wrong with the command's line (its arguments, --user), followed by the usage of that
// command alone; ends with 2.
int CommandMisused(const std::string& problem, const Command& command) {
    std::cerr << problem << "\n"
              << "usage: lumivale-cli [-debug] " << (command.needs_user ? "--user EMAIL " : "")
              << command.name << (*command.synopsis != '\0' ? " " : "") << command.synopsis << "\n";
    return 2;
}

// Why the command cannot run as written, or an empty text: a missing argument is named by its
// synopsis, an account command needs --user.
std::string CommandProblem(const Command& command, std::size_t count, bool has_user) {
    const std::string name = std::string("The command '") + command.name + "'";
    if (count < command.min_args) {
        const std::vector<std::string> words = SynopsisWords(command);
        std::string missing;
        for (std::size_t i = count; i < command.min_args && i < words.size(); ++i) {
            missing += (missing.empty() ? "" : " ") + words[i];
        }
        return name + " needs " + missing + ".";
    }
    if (count > command.max_args) {
        return name + (command.max_args == 0
                           ? std::string(" takes no arguments.")
                           : " takes at most " + std::to_string(command.max_args) +
                                 (command.max_args == 1 ? " argument." : " arguments."));
    }
    if (command.needs_user && !has_user) {
        return name + " needs --user EMAIL, the account it acts as.";
    }
    return {};
}

// Options may stand anywhere before "--"; a lone word or anything after "--" is positional.
// Returns an error text, empty when the line is well-formed.
std::string Parse(int argc, char** argv, CommandLine& line) {
    bool positional_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (positional_only || arg.empty() || arg[0] != '-' || arg == "-") {
            line.words.push_back(arg);
            line.positions.push_back(i);
        } else if (arg == "--") {
            positional_only = true;
        } else if (arg == "-debug" || arg == "--debug") {
            line.debug = true;
        } else if (arg == "-h" || arg == "--help") {
            line.help = true;
        } else if (arg == "--user" && i + 1 < argc) {
            line.user = core::utf8_to_wide(std::string(argv[++i]));
        } else if (arg.rfind("--user=", 0) == 0) {
            line.user = core::utf8_to_wide(arg.substr(7));
        } else if (arg.rfind("--password", 0) == 0) {
            // Never echo the value: it may be the password itself.
            return std::string("The password is never taken from the command line; set ") +
                   lumivale::cli::kPasswordVariable + " or type it when asked.";
        } else {
            return "Unknown option '" + arg + "'.";
        }
    }
    return {};
}

// Names an argument that is not valid text: a command's argument by its synopsis ("the argument
// TEXT"), anything else as the shared parser names it.
std::string InvalidArgument(const CommandLine& line, int argc, char** argv, int position) {
    for (std::size_t word = 0; word < line.positions.size(); ++word) {
        if (line.positions[word] != position) {
            continue;
        }
        if (word == 0) {
            return core::invalid_argument_text("the command");
        }
        const Command* command = lumivale::cli::FindCommand(line.words.front());
        const std::vector<std::string> words =
            command != nullptr ? SynopsisWords(*command) : std::vector<std::string>();
        std::string name = word <= words.size() ? words[word - 1] : std::string();
        name.erase(
            std::remove_if(name.begin(), name.end(), [](char c) { return c == '[' || c == ']'; }),
            name.end());
        if (!name.empty()) {
            return core::invalid_argument_text("the argument " + name);
        }
        break;
    }
    return core::invalid_argument_text(core::argument_name(argc, argv, position));
}

}  // namespace

int main(int argc, char** argv) {
#ifdef LUMIVALE_CLI_IMAGING
    lumivale::imaging::InstallImageScaler();  // uploads send a scaled copy and a thumbnail
#endif
    CommandLine line;
    const std::string problem = Parse(argc, argv, line);
    // Text that cannot be read is refused before anything is sent or changed.
    if (const int bad = core::first_invalid_argument(argc, argv)) {
        std::cerr << InvalidArgument(line, argc, argv, bad) << "\n";
        return 2;
    }
    if (const std::string bad = lumivale::cli::PasswordVariableProblem(); !bad.empty()) {
        std::cerr << bad << "\n";
        return 2;
    }
    if (!problem.empty()) {
        std::cerr << problem << "\n";
        return Usage(std::cerr, 2);
    }
    if (line.help) {
        return Usage(std::cout, 0);
    }
    if (line.words.empty()) {
        return Usage(std::cerr, 2);
    }
    const Command* command = lumivale::cli::FindCommand(line.words.front());
    if (command == nullptr) {
        std::cerr << "Unknown command '" << line.words.front() << "'.\n";
        return Usage(std::cerr, 2);
    }
    if (const std::string misused =
            CommandProblem(*command, line.words.size() - 1, !line.user.empty());
        !misused.empty()) {
        return CommandMisused(misused, *command);
    }

    auto& logger = *core::log::logger::instance();
    logger.set_formatters(core::log::program_line_format(L"cli ["));
    logger.auto_flush = true;
    if (line.debug) {
        core::log::attach_debug_output();
    }
    try {
        lumivale::cli::Arguments args;
        for (std::size_t i = 1; i < line.words.size(); ++i) {
            args.push_back(core::utf8_to_wide(line.words[i]));
        }
        lumivale::cli::Session session(line.user, std::cout);
        command->run(session, args);
        std::cout.flush();
    } catch (const core::http_exception& error) {
        std::cout.flush();
        if (lumivale::cli::IsRefusedCredential(error)) {
            std::cerr << lumivale::cli::RefusedCredentialText(line.user, error) << "\n";
        } else {
            std::cerr << error.what() << "\n";
        }
        return 1;
    } catch (const std::exception& error) {
        std::cout.flush();
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
