// The "serve" subcommand of the razized program: its options and what it runs.
#include "server/serve_command.h"

#include <string>

#include "exits/command_line.h"
#include "exits/exit_codes.h"

namespace razized {

void addServeOptions(CLI::App& command, ServeOptions& options) {
  command.add_option("--port", options.port, "TCP port to listen on (0: any free port)")
      ->default_val(SERVE_DEFAULT_PORT)
      ->check(wholeNumber("a port", 0, 65535));
  command
      .add_option("--bind", options.bindAddress,
                  "Address to listen on; 0.0.0.0 or :: opens the board to the network")
      ->default_val(std::string("127.0.0.1"));
  command.add_option("--max-nodes", options.maxNodes, "Callers served at once")
      ->default_val(SERVE_DEFAULT_MAX_NODES)
      ->check(wholeNumber("the number of nodes", 1, SERVE_MAX_NODES_LIMIT));
  command
      .add_option("--max-per-address", options.maxPerAddress,
                  "Nodes one caller's address may hold at once; a further call from it gets "
                  "the busy line (0: no limit)")
      ->default_val(SERVE_DEFAULT_MAX_PER_ADDRESS)
      ->check(wholeNumber("the nodes per address", 0, SERVE_MAX_NODES_LIMIT));
  addDoorOptions(command, options.door);
}

CLI::App* addServeCommand(CLI::App& app, ServeOptions& options) {
  CLI::App* serve =
      app.add_subcommand("serve", "Run the door as a small telnet board: one node per caller");
  addServeOptions(*serve, options);
  serve->footer(
      "Each caller gets a node of its own, the lowest free number, in a process of its own; when\n"
      "every node is busy (or the caller's address holds --max-per-address nodes already) a\n"
      "caller is told so and disconnected. A visit lasts --minutes at most (default: 60) and\n"
      "ends after --idle seconds without a key. Without --charset each caller's terminal is\n"
      "asked whether it shows UTF-8; one that does not answer gets CP437.\n"
      "SIGTERM or SIGINT stops the server: every node is ended cleanly, then it exits 0.\n"
      "SIGHUP opens the --log file again by its name (for log rotation); it does not read\n"
      "the config file again.\n"
      "The log (--log, else standard error) says who called, on which node, and how each left.\n"
      "Started by systemd with a listening socket (LISTEN_FDS), it serves that socket and\n"
      "ignores --port and --bind.\n"
      "\n" +
      exitCodesHelp(ProgramCommand::Serve));
  return serve;
}

}  // namespace razized
