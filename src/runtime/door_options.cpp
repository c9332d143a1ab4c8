// The door's shared command-line options: where the list and screens are, who the caller is,
// the charset, the idle limit, the visit's length and the log.
#include "runtime/door_options.h"

#include <cerrno>
#include <cstdlib>

#include "exits/command_line.h"

namespace razized {

namespace {

// Decimal or 0x hexadecimal, the whole text, within 32 bits.
bool parseFlagWord(const std::string& text, uint32_t& value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  int base = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10;
  errno = 0;
  char* end = nullptr;
  unsigned long long parsed = std::strtoull(text.c_str(), &end, base);
  if (errno != 0 || end == text.c_str() || *end != '\0' || parsed > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

}  // namespace

void addDoorOptions(CLI::App& app, DoorOptions& options) {
  addDataOption(app, options.dataDir, "the board list RAZIZED.DAT", "created there when missing");
  app.add_option("--screens", options.screensDir,
                 "Directory of your own screen files RAZIZED, BOARDVWR and BOARDADD (.ANS or "
                 ".ASC); the built-in screens stand in for any that are missing")
      ->check(CLI::Validator(CLI::ExistingDirectory).description(""))
      ->type_name("DIR");
  app.add_option_function<std::string>(
         "--flags",
         [&options](const std::string& text) {
           uint32_t value = 0;
           parseFlagWord(text, value);
           options.flags = value;
         },
         "The caller's flag word, decimal or 0x hex; callers without bit 0x2 are sent "
         "straight back (default: 0x2)")
      ->check(CLI::Validator(
          [](std::string& text) {
            uint32_t value = 0;
            return parseFlagWord(text, value) ? std::string()
                                              : "not a flag word (decimal or 0x hex): " + text;
          },
          ""))
      ->type_name("N");
  app.add_option("--charset", options.charset,
                 "What the caller's terminal shows: cp437 (BBS terminals) or utf8 (default: "
                 "utf8 in a local UTF-8 terminal, else cp437)")
      ->transform(CLI::IsMember({"cp437", "utf8"}, CLI::ignore_case)
                      .description(""))  // any case, kept lower
      ->type_name("cp437|utf8");
  app.add_option("--idle", options.idleSeconds,
                 "Seconds without a key before the caller is sent back (0: no limit; default: 300)")
      ->check(wholeNumber("the idle limit", 0, 86400))
      ->type_name("SECONDS");
  app.add_option("--minutes", options.minutes,
                 "Longest visit in minutes, ended with a notice (0: no limit of its own; "
                 "default: 60 under serve, else the drop file's minutes left; with a drop file, "
                 "the shorter of the two)")
      ->check(wholeNumber("a visit's minutes", 0, MINUTES_MAX))
      ->type_name("N");
  app.add_option("--log", options.logPath,
                 "Log file, appended to (default: razized.log in the data directory; standard "
                 "error under serve, and under systemd with --negotiate). Under a BBS nothing "
                 "goes to standard error, as it may be the caller's screen: a visit that cannot "
                 "start says why in the log")
      ->type_name("FILE");
  app.add_flag("--show-checks", options.showChecks,
               "The info screen says when the board last answered razized check (\"answered 3 "
               "days ago\", \"no answer for 12 days\"), from razized.db");
  app.add_flag("--find", options.find,
               "In the board picker, letters and digits typed jump to the next board whose name "
               "starts with them (2, 4, 6 and 8 still move)");
  app.add_option("--delete", options.deleteRule,
                 "Who may delete a board: all (any caller), own (the caller who added it, as "
                 "razized.db says, and the sysop) or none (the sysop only) (default: all)")
      ->transform(CLI::IsMember({"all", "own", "none"}, CLI::ignore_case).description(""))
      ->type_name("all|own|none");
  app.add_option("--add", options.add,
                 "yes: callers add boards; no: only the sysop does (default: yes)")
      ->transform(CLI::IsMember({"yes", "no"}, CLI::ignore_case).description(""))
      ->type_name("yes|no");
  app.add_option("--sysop", options.sysopName,
                 "The caller of this name (as the drop file gives it, any case) is the sysop, "
                 "who may delete any board and add one with --add no; a local visit is always "
                 "the sysop's")
      ->type_name("NAME");
  app.add_flag("--gateway", options.gateway,
               "The info screen of a telnet or raw board offers \"C: call this board\": the "
               "door connects the caller to it until either hangs up or the caller presses "
               "Ctrl-]; loopback, private and the machine's own addresses and ports 0 to 22 "
               "and 25 are never called");
  app.add_flag("--allow-private", options.allowPrivate,
               "With --gateway: boards on loopback, private, link-local and this machine's "
               "own addresses may be called too (a LAN); the refused ports stay refused");
}

bool parseCharsetOption(const std::string& value, std::optional<Charset>& charset) {
  if (value.empty()) {
    charset.reset();
  } else if (value == "cp437") {
    charset = Charset::Cp437;
  } else if (value == "utf8") {
    charset = Charset::Utf8;
  } else {
    return false;
  }
  return true;
}

SessionConfig sessionConfigFor(const DoorOptions& options) {
  SessionConfig config;
  config.dataDir = options.dataDir;
  config.screensDir = options.screensDir;
  config.flags = options.flags;
  config.idleSeconds = options.idleSeconds;
  config.minutesLeft = options.minutes > 0 ? options.minutes : -1;
  config.logPath = options.logPath;
  config.showChecks = options.showChecks;
  config.rules.find = options.find;
  config.rules.deleteRule = options.deleteRule == "own"    ? DeleteRule::Own
                            : options.deleteRule == "none" ? DeleteRule::None
                                                           : DeleteRule::All;
  config.rules.addOpen = options.add != "no";
  config.rules.sysopName = options.sysopName;
  config.gateway = options.gateway;
  config.allowPrivate = options.allowPrivate;
  parseCharsetOption(options.charset, config.charset);
  return config;
}

int shorterMinutes(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return a < b ? a : b;
}

}  // namespace razized
