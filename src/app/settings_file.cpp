// The settings file (razized.conf) that every command reads: where it is, and the data
// directory it names shared by every command.
#include "app/settings_file.h"

#include <cstdlib>
#include <string>

namespace razized {

namespace {

constexpr const char* CONFIG_HELP =
    "Settings from this file (\"data = DIR\" for every command, then a [serve] section with "
    "serve's options); an option on the command line wins";

}  // namespace

void readSettingsFile(CLI::App& app) {
  // RAZIZED_CONFIG in place of the installed file, and then it must be there (as a --config
  // FILE must); empty: no file at all.
  const char* named = std::getenv("RAZIZED_CONFIG");
  CLI::Option* config = named == nullptr
                            ? app.set_config("--config", RAZIZED_CONFIG_FILE, CONFIG_HELP)
                            : app.set_config("--config", named, CONFIG_HELP, *named != '\0');
  config->type_name("FILE");
  // A line no option has is a mistake to report (a misspelt name would be lost otherwise).
  app.allow_config_extras(CLI::config_extras_mode::error);
  // Each command takes --config too; CLI11 reads the file named to the program.
  for (CLI::App* command : app.get_subcommands({})) {
    command
        ->add_option_function<std::string>(
            "--config", [config](const std::string& path) { config->add_result(path); },
            CONFIG_HELP)
        ->trigger_on_parse()
        ->configurable(false)
        ->type_name("FILE");
  }
}

void shareDataDirectory(CLI::App& app) {
  CLI::Option* given = app.get_option_no_throw("--data");
  if (given == nullptr || given->count() == 0) return;
  std::string dir = given->as<std::string>();
  for (CLI::App* command : app.get_subcommands()) {  // the ones given
    CLI::Option* own = command->get_option_no_throw("--data");
    if (own == nullptr || own->count() > 0) continue;
    own->add_result(dir);
    own->run_callback();
  }
}

}  // namespace razized
