/*
 * Runs the command named by the program's arguments and turns its outcome into an exit code. Four
 * families of commands get the raw arguments first; what they leave is parsed into a variant, and
 * a visitor hands the chosen alternative to its function. Those functions open the database they
 * need, write their result to the given output and return a refusal as an error. Input and output
 * come in as streams, so apart from the terminal handling and the signals the commands are not
 * tied to the process's own.
 */
#include "server/cli/cli.h"

#include "server/accounts/account_rules.h"
#include "server/accounts/accounts_store.h"
#include "server/accounts/credentials.h"
#include "server/api/store_server.h"
#include "server/catalog/catalog_store.h"
#include "server/catalog/seed_catalog.h"
#include "server/cli/command_line.h"
#include "server/cli/feed_commands.h"
#include "server/cli/game_package_commands.h"
#include "server/cli/http_probe.h"
#include "server/cli/patch_commands.h"
#include "server/cli/patch_publish_command.h"
#include "server/cli/serve_options.h"
#include "server/cli/signature_file.h"
#include "server/operations/database_backup.h"
#include "server/releases/release_formats.h"
#include "server/releases/release_store.h"
#include "server/storage/database_schema.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <sstream>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace brambledock::store {

namespace {

// A command's refusal is its Result's error, reported as "brambledock-store: <text>" with
// exit code 1 by run_command_line, which also reports what the layers below throw
// (StoreError) the same way.
using Done = Result<Ok>;

// Reads the password from the first line of standard input; on a terminal, without echo.
Result<std::string> read_password(std::istream& in, std::ostream& err) {
    // The terminal is touched only when the stream really is the process's standard input; a pipe
    // or a string stream is read as it is.
    const bool terminal = &in == &std::cin && ::isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        err << "Password: " << std::flush;
        ::tcgetattr(STDIN_FILENO, &saved);
        // Changes a copy, so that the saved settings can be put back exactly.
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    std::getline(in, password);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The Enter key was not echoed either, so the line break is written here.
        err << "\n";
    }
    // getline stops at the line feed, so input with Windows line endings leaves a carriage return
    // that would become part of the password.
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    // At the end of input the password is empty and is judged by this same check.
    if (auto valid = check_password(password); !valid) {
        return Error("the password on standard input must have at least 8 characters");
    }
    return password;
}

Done serve(ServeCommand command, std::ostream& out) {
    // SIGINT and SIGTERM are taken by one thread, which stops the server; every other
    // thread (the server's workers included) inherits the blocked mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Has to happen before the server and the waiter are created, since a thread takes its mask
    // from its creator. A signal that arrives before sigwait is called stays pending and is not
    // lost.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    auto server = StoreServer::create(std::move(command.settings));
    // The thread refers to the signal set and the server by reference; both stay alive until the
    // join below.
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        server->stop();
    });
    // endl flushes, so a process reading this output sees the address before run() blocks.
    out << "listening on " << server->address() << std::endl;
    server->run();
    // On a signal the waiter calls stop() as well, so the server has to accept being stopped
    // twice.
    server->stop();
    ::kill(::getpid(), SIGTERM); // wakes the waiter if the server ended on its own
    // If the waiter had already taken a signal, the SIGTERM just sent stays pending behind the
    // mask and does not kill the process.
    waiter.join();
    return Ok{};
}

Done seed(const SeedCommand& command, std::ostream& out) {
    auto database = open_store_database(command.database);
    // A single existing game is enough to skip seeding. That counts as success, so running the
    // command again is harmless to the exit code.
    if (const auto count = count_games(database); count > 0) {
        out << "the catalogue already holds " << count << " games; nothing seeded\n";
        return Ok{};
    }
    const auto now = system_clock_seconds();
    // Covers all the games, so they are committed together. create_game opens a WriteTransaction
    // of its own inside this one, so that class has to allow nesting.
    WriteTransaction transaction(database);
    const auto games = seed_games();
    for (const auto& game : games) {
        create_game(database, game, now);
    }
    transaction.commit();
    out << "seeded " << games.size() << " games\n";
    return Ok{};
}

Done add_user(const AddUserCommand& command, std::istream& in, std::ostream& out, std::ostream& err) {
    // The password is read and checked before the database is opened, so a refused one leaves the
    // database alone.
    const auto password = read_password(in, err);
    if (!password) {
        return Error(password.error());
    }
    if (auto valid = check_registration(command.email, command.username, *password); !valid) {
        return Error(valid.error());
    }
    auto database = open_store_database(command.database);
    const auto user =
        create_user(database, command.email, command.username, hash_password(*password),
                    command.admin ? Role::Administrator : Role::Customer, system_clock_seconds());
    // Input that passed the registration rules can still be refused by create_user, whose text is
    // passed on.
    if (!user) {
        return Error(user.error());
    }
    out << "created user " << user->email << (user->is_admin ? " (administrator)" : "") << "\n";
    return Ok{};
}

Done set_admin(const SetAdminCommand& command, std::ostream& out) {
    auto database = open_store_database(command.database);
    // A false result means that no account has this address.
    if (!set_role(database, command.email, command.admin ? Role::Administrator : Role::Customer)) {
        return Error("no user with the address " + command.email);
    }
    out << command.email
        << (command.admin ? " is now an administrator\n" : " is no longer an administrator\n");
    return Ok{};
}

Done set_password(const SetPasswordCommand& command, std::istream& in, std::ostream& out, std::ostream& err) {
    const auto password = read_password(in, err);
    if (!password) {
        return Error(password.error());
    }
    auto database = open_store_database(command.database);
    if (!set_password_hash(database, command.email, hash_password(*password))) {
        return Error("no user with the address " + command.email);
    }
    out << "password of " << command.email << " changed\n";
    return Ok{};
}

Done expire_sessions(const ExpireSessionsCommand& command, std::ostream& out) {
    auto database = open_store_database(command.database);
    const auto closed = close_sessions_of(database, command.email);
    // An unknown address is an error, whereas a user without open sessions is reported as "ended 0
    // session(s)".
    if (!closed) {
        return Error("no user with the address " + command.email);
    }
    out << "ended " << *closed << " session(s) of " << command.email << "\n";
    return Ok{};
}

Done publish(PublishCommand command, std::ostream& out) {
    // Read first, so an unreadable signature file ends the command before the database is opened.
    auto signature = read_signature_file(command.signature_file);
    if (!signature) {
        return Error(signature.error());
    }
    command.release.signature_text = std::move(signature).value();
    const auto now = system_clock_seconds();
    // Without a given date the release is dated with the same instant that publish_release
    // receives below.
    if (!command.date_given) {
        command.release.pub_date = format_rfc3339_utc(now);
    }
    auto database = open_store_database(command.database);
    const auto published = publish_release(
        database, release_folder_for(command.database, command.release_folder), command.release, now);
    if (!published) {
        return Error(published.error());
    }
    out << "published " << published->version << " for " << command.release.platform << " at "
        << release_file_path(published->id, published->file_name) << " (" << published->file_size
        << " bytes)\n";
    return Ok{};
}

// backup and restore: SQLite's own copy, or the command of PostgreSQL's tool to run instead.
Done copy_store(const std::string& database, const std::filesystem::path& file, bool restoring,
                std::ostream& out) {
    // For PostgreSQL nothing is copied: the advice is returned as an error, so the command ends
    // with exit code 1.
    if (is_postgresql_uri(database)) {
        return Error(backup_tool_advice(database, file, restoring));
    }
    const auto copied = restoring ? restore_sqlite(database, file) : back_up_sqlite(database, file);
    out << (restoring ? "restored " : "backed up ") << database << (restoring ? " from " : " to ")
        << file.string() << " (" << copied.bytes << " bytes)\n";
    return Ok{};
}

// Asks until the answer is 200 or the wait is over, twice a second.
Result<ProbeTarget> probe_target(const ProbeCommand& command) {
    // Without serve options the target is the URL, and the trusted certificates file applies in
    // this case. With them, the target is derived from the settings a server would be started
    // with.
    if (command.serve_arguments.empty()) {
        auto target = parse_probe_url(command.url);
        if (target) {
            target->trusted_certificates = command.trusted_file;
        }
        return target;
    }
    const auto settings = parse_serve_options(command.serve_arguments, 0);
    if (!settings) {
        return Error("--serve-options: " + settings.error());
    }
    return readiness_target_of(*settings);
}

Done probe(const ProbeCommand& command, std::ostream& out) {
    const auto target = probe_target(command);
    if (!target) {
        return Error(target.error());
    }
    const auto url = target->url();
    // The steady clock keeps the wait correct when the system time is changed.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(command.wait_seconds);
    while (true) {
        const auto status = probe_status(*target, std::chrono::seconds(2));
        if (status && *status == 200) {
            out << url << ": 200\n";
            return Ok{};
        }
        // Tested after the request, so a wait of 0 seconds still asks once. The error names the
        // last outcome, either a status such as 503 or the reason no status came back.
        if (std::chrono::steady_clock::now() >= give_up) {
            return Error(url + ": " + (status ? std::to_string(*status) : status.error()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

} // namespace

int run_command_line(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                     std::ostream& err) {
    // Each of these four calls returns nothing when the command is not one of its own; the first
    // that returns an exit code ends the run. They must come before parse_command_line, which
    // would otherwise be handed their commands.
    if (const auto done = run_patch_publish_command(arguments, out, err)) {
        return *done;
    }
    if (const auto done = run_game_package_command(arguments, out, err)) {
        return *done;
    }
    if (const auto done = run_feed_command(arguments, out, err)) {
        return *done;
    }
    if (const auto done = run_patch_command(arguments, out, err)) {
        return *done;
    }
    auto command = parse_command_line(arguments);
    if (!command) {
        err << "brambledock-store: " << command.error() << "\n" << usage_text();
        // Exit code 2 marks arguments that could not be understood, as opposed to 1 for a command
        // that failed.
        return 2;
    }
    try {
        // Done ahead of the commands because some of them hash passwords.
        initialise_crypto();
        const auto done = std::visit(
            [&](auto& chosen) -> Done {
                using Chosen = std::decay_t<decltype(chosen)>;
                // The choice is made at compile time because each alternative has its own fields:
                // a branch is compiled only for the type it names.
                if constexpr (std::is_same_v<Chosen, HelpCommand>) {
                    out << usage_text() << game_package_usage_text << patch_publish_usage_text
                        << feed_usage_text << patch_usage_text;
                    return Ok{};
                } else if constexpr (std::is_same_v<Chosen, ServeCommand>) {
                    // Moved because serve takes the command by value and passes its settings on to
                    // the server.
                    return serve(std::move(chosen), out);
                } else if constexpr (std::is_same_v<Chosen, SeedCommand>) {
                    return seed(chosen, out);
                } else if constexpr (std::is_same_v<Chosen, AddUserCommand>) {
                    return add_user(chosen, in, out, err);
                } else if constexpr (std::is_same_v<Chosen, SetAdminCommand>) {
                    return set_admin(chosen, out);
                } else if constexpr (std::is_same_v<Chosen, SetPasswordCommand>) {
                    return set_password(chosen, in, out, err);
                } else if constexpr (std::is_same_v<Chosen, ExpireSessionsCommand>) {
                    return expire_sessions(chosen, out);
                } else if constexpr (std::is_same_v<Chosen, BackupCommand>) {
                    return copy_store(chosen.database, chosen.target, false, out);
                } else if constexpr (std::is_same_v<Chosen, RestoreCommand>) {
                    return copy_store(chosen.database, chosen.source, true, out);
                } else if constexpr (std::is_same_v<Chosen, ProbeCommand>) {
                    return probe(chosen, out);
                } else {
                    // The last branch takes whatever type is left, which is the publish command. A
                    // new command type needs its own branch above, or it ends up here.
                    return publish(std::move(chosen), out);
                }
            },
            command.value());
        if (done) {
            return 0;
        }
        err << "brambledock-store: " << done.error() << "\n";
    } catch (const std::exception& error) { // StoreError from the layers below
        err << "brambledock-store: " << error.what() << "\n";
    }
    // Reached both by a refusal and by an exception, once its text has been written to the error
    // stream.
    return 1;
}

} // namespace brambledock::store
