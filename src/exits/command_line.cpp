// The command line's shared wording: --help laid out for 80 columns, numbers checked against a
// rule said in words, and mistakes reported as "razized CMD: ..." with the nearest right name.
#include "exits/command_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "exits/exit_codes.h"

namespace razized {

namespace {

// Width of the column of option names; a longer name puts its description on the next line.
constexpr int NAME_COLUMN = 28;

}  // namespace

// Each line of the text is wrapped by itself and runs of blanks shrink to one space. An empty line
// stays as an empty entry, while an empty text gives no entries at all. Callers that index the
// result must allow for that.
std::vector<std::string> wrapWords(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::istringstream paragraphs(text);
  std::string paragraph;
  while (std::getline(paragraphs, paragraph)) {
    std::istringstream words(paragraph);
    std::string word;
    std::string line;
    while (words >> word) {
      // The 1 is the space that would join the word to the line. With width 5, "aa bb cc" gives
      // "aa bb" (2 + 1 + 2 is not above 5) and then "cc". The test for an empty line lets a word
      // longer than the width through, with no blank line before it.
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        lines.push_back(line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    lines.push_back(line);
  }
  return lines;
}

CLI::Option* addDataOption(CLI::App& app, std::string& dataDir, const std::string& holds,
                           const std::string& note) {
  // The check works on a copy of CLI11's directory validator with its description emptied, because
  // CLI11 would otherwise add that description to the option's type in the help. The existence
  // test itself stays.
  return app
      .add_option("--data", dataDir,
                  "Directory that holds " + holds + " (" + (note.empty() ? "" : note + "; ") +
                      "default: the current directory)")
      ->check(CLI::Validator(CLI::ExistingDirectory).description(""))
      ->type_name("DIR");
}

std::string reflowHelpText(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string out;
  std::string paragraph;
  // Writes out what has been gathered and empties it. It has to run before an indented or empty
  // line is written, and once more after the loop, or the text would come out of order or lose its
  // last paragraph.
  auto endParagraph = [&] {
    if (paragraph.empty()) return;
    for (const std::string& line : wrapWords(paragraph, HELP_WIDTH)) out += line + "\n";
    paragraph.clear();
  };
  for (const std::string& line : lines) {
    // Any line that starts with something other than a space joins the paragraph, so the old line
    // breaks inside it vanish. An empty or indented line ends it and is kept as a line of its own.
    if (!line.empty() && line[0] != ' ') {
      paragraph += (paragraph.empty() ? "" : " ") + line;
      continue;
    }
    endParagraph();
    if (line.size() <= static_cast<size_t>(HELP_WIDTH)) {
      out += line + "\n";
      continue;
    }
    // An indented item: its text goes on under where it began, after the first two spaces
    // that follow the item's name.
    size_t name = line.find_first_not_of(' ');
    // For "  7  text" the name starts at 2, the gap is at 3 and the text begins at column 5, so
    // continued lines are indented by 5 and wrapped to 75. Without a double space the item wraps
    // under its own first letter.
    size_t gap = line.find("  ", name);
    size_t column = gap == std::string::npos ? name : line.find_first_not_of(' ', gap);
    std::vector<std::string> wrapped =
        wrapWords(line.substr(column), static_cast<size_t>(HELP_WIDTH) - column);
    for (size_t i = 0; i < wrapped.size(); ++i) {
      // The first line keeps the item's original beginning, name and spacing included; the others
      // get as many spaces, so the text stays in one column.
      out += (i == 0 ? line.substr(0, column) : std::string(column, ' ')) + wrapped[i] + "\n";
    }
  }
  endParagraph();
  // Every line above was written with a line end. The last one is taken off again when the input
  // had none, so the caller's own ending is kept.
  if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
  return out;
}

namespace {

// "  NAME      description..." with the description wrapped in the column after NAME_COLUMN.
std::string nameAndText(const std::string& name, const std::string& text) {
  std::string out = "  " + name;
  std::vector<std::string> lines = wrapWords(text, HELP_WIDTH - NAME_COLUMN);
  size_t first = 0;
  // "  --data DIR" takes 12 columns, so 16 spaces follow and the description starts after column
  // 28. A name that fills all 28 columns or more leaves first at 0, and the loop below then puts
  // the whole description underneath.
  if (out.size() < NAME_COLUMN && !lines.empty()) {
    out += std::string(NAME_COLUMN - out.size(), ' ') + lines[0];
    first = 1;
  }
  out += "\n";
  for (size_t i = first; i < lines.size(); ++i) {
    // An empty line of the description gets no padding, so the help has no trailing blanks.
    if (!lines[i].empty()) out += std::string(NAME_COLUMN, ' ') + lines[i];
    out += "\n";
  }
  return out;
}

// "A", "A or B", "A, B or C"
std::string inWords(const std::vector<std::string>& names, const char* last) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // The last word goes only before the final name: three names get ", " before the second and "
    // or " before the third, while two names get only " or ".
    if (i > 0) out += i + 1 == names.size() ? std::string(" ") + last + " " : ", ";
    out += names[i];
  }
  return out;
}

template <typename Options>
std::vector<std::string> namesOf(const Options& options) {
  std::vector<std::string> names;
  for (const CLI::Option* option : options) names.push_back(option->get_name());
  return names;
}

// CLI::Formatter calls these overrides while it builds a help page. Options and subcommands both
// go through nameAndText, which keeps their descriptions in the same column.
class HelpLayout : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option* option, bool positional) const override {
    return nameAndText(make_option_name(option, positional) + make_option_opts(option),
                       make_option_desc(option));
  }

  std::string make_option_opts(const CLI::Option* option) const override {
    std::string out;
    // A text set on the option itself replaces both the type name and the "..." that marks an
    // option taking any number of values.
    if (!option->get_option_text().empty()) return " " + option->get_option_text();
    if (option->get_type_size() != 0 && !option->get_type_name().empty()) {
      out += " " + option->get_type_name();
      if (option->get_expected_max() == CLI::detail::expected_max_vector_size) out += " ...";
    }
    return out;
  }

  std::string make_option_desc(const CLI::Option* option) const override {
    std::string out = option->get_description();
    if (!option->get_default_str().empty()) out += " (default: " + option->get_default_str() + ")";
    // The relations are appended after the default, so the order of these steps is the order the
    // reader sees. A required positional argument is not marked here.
    if (option->get_required() && !option->get_positional()) out += "; required";
    if (!option->get_excludes().empty()) {
      out += "; cannot be used with " + inWords(namesOf(option->get_excludes()), "or");
    }
    if (!option->get_needs().empty()) {
      out += "; needs " + inWords(namesOf(option->get_needs()), "and");
    }
    return out;
  }

  std::string make_description(const CLI::App* app) const override {
    std::string out;
    for (const std::string& line : wrapWords(app->get_description(), HELP_WIDTH)) {
      out += line + "\n";
    }
    return out;
  }

  std::string make_footer(const CLI::App* app) const override {
    std::string footer = app->get_footer();
    return footer.empty() ? std::string() : reflowHelpText(footer) + "\n";
  }

  std::string make_subcommand(const CLI::App* command) const override {
    return nameAndText(command->get_name(), command->get_description());
  }
};

// Edits (insert, delete, change, swap two neighbours) that turn `a` into `b`.
size_t editDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the number of edits between the first i characters of a and the first j of b. Row 0
  // and column 0 are plain inserts and deletes, and each later cell needs the cells above and to
  // the left filled first.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // The last two characters are each other's mirror, so the swap costs one edit on top of the
      // distance before the pair. "lsit" is thus 1 away from "list", where two changes would have
      // made it 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string lowered(std::string text) {
  // The cast to unsigned char matters for bytes above 127: a negative char passed to tolower is
  // undefined.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The deepest subcommand given on the command line.
const CLI::App& givenCommand(const CLI::App& app) {
  const CLI::App* command = &app;
  for (;;) {
    // Subcommands without a name are left out because CLI11 keeps option groups as nameless
    // subcommands, and a group is not a command to report. The walk goes down one level at a time
    // until no named one was parsed.
    std::vector<const CLI::App*> given = command->get_subcommands(
        [](const CLI::App* sub) { return sub->parsed() && !sub->get_name().empty(); });
    if (given.empty()) return *command;
    command = given.front();
  }
}

std::string commandPath(const CLI::App& command) {
  std::string path;
  for (const CLI::App* at = &command; at != nullptr; at = at->get_parent()) {
    // The walk goes from the command up to the program, so each name is put in front: "list"
    // becomes "razized list".
    path = at->get_name() + (path.empty() ? "" : " ") + path;
  }
  return path;
}

std::vector<std::string> optionNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    // CLI11 stores names without their dashes. They are put back so that nearestName compares like
    // with like and its answer can be shown as it would be typed.
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

std::vector<std::string> commandNames(const CLI::App& command) {
  std::vector<std::string> names;
  // The empty filter asks for every declared subcommand; the overload without an argument would
  // give only those that were parsed.
  for (const CLI::App* sub : command.get_subcommands({})) {
    if (!sub->get_name().empty()) names.push_back(sub->get_name());
  }
  return names;
}

// The words CLI11 put after "...expected: ", one argument each.
std::vector<std::string> extraArguments(const std::string& message) {
  std::vector<std::string> args;
  size_t colon = message.find(": ");
  std::istringstream words(colon == std::string::npos ? message : message.substr(colon + 2));
  std::string word;
  while (words >> word) args.push_back(word);
  return args;
}

std::string unexpected(const CLI::App& command, const std::string& arg) {
  // A single "-" is not taken for an option and falls through to the command and argument wording.
  if (arg.size() > 1 && arg[0] == '-') {
    // For "--prot=5" only "--prot" is looked up and reported, since the value would add to the
    // edit distance.
    std::string name = arg.substr(0, arg.find('='));
    std::string near = nearestName(name, optionNames(command));
    std::string out = "unknown option " + name;
    if (!near.empty()) out += "; did you mean " + near + "?";
    return out;
  }
  std::vector<std::string> commands = commandNames(command);
  if (!commands.empty()) {
    std::string near = nearestName(arg, commands);
    std::string out = "unknown command \"" + arg + "\"";
    out += near.empty() ? "; the commands are " + inWords(commands, "and")
                        : "; did you mean " + near + "?";
    return out;
  }
  return "unexpected argument \"" + arg + "\"";
}

// CLI11's "X excludes Y" and "X requires Y", said as the help says them.
std::string reworded(std::string message) {
  const std::pair<const char*, const char*> WORDS[] = {
      {" excludes ", " cannot be used with "},
      {" requires ", " needs "},
      {"Could not convert: ", "cannot read "},
      {" not in {", " is not one of {"},
  };
  // Each phrase is replaced at its first occurrence only. The " not in {" entry keeps its brace
  // because the step on the list of names below looks for it.
  for (const auto& [from, to] : WORDS) {
    size_t at = message.find(from);
    if (at != std::string::npos) message.replace(at, std::string(from).size(), to);
  }
  // "--data: 1 required DIR missing": the option was given no value.
  size_t missing = message.find(": 1 required ");
  if (missing != std::string::npos && message.size() > 8 &&
      message.compare(message.size() - 8, 8, " missing") == 0) {
    // 13 is the length of ": 1 required " and 8 that of " missing". In the example above, missing
    // is 6 and the message has 30 characters, so 3 are taken from position 19: "DIR". The message
    // becomes "--data needs a value (DIR)".
    std::string type = message.substr(missing + 13, message.size() - 8 - missing - 13);
    message = message.substr(0, missing) + " needs a value (" + type + ")";
  }
  size_t set = message.find("{");
  // Only a message that ends with the closing brace is rewritten: "x is not one of {a,b,c}"
  // becomes "x is not one of a, b or c".
  if (set != std::string::npos && message.back() == '}') {
    std::string names = message.substr(set + 1, message.size() - set - 2);
    std::vector<std::string> each;
    std::istringstream in(names);
    for (std::string name; std::getline(in, name, ',');) each.push_back(name);
    message = message.substr(0, set) + inWords(each, "or");
  }
  if (!message.empty()) {
    // "The ..." as a clause; a name in capitals ("ID is required") is left as it is.
    bool word = message.size() > 1 && std::islower(static_cast<unsigned char>(message[1]));
    if (word) message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
  }
  return message;
}

}  // namespace

void useHelpLayout(CLI::App& app) {
  auto layout = std::make_shared<HelpLayout>();
  layout->column_width(NAME_COLUMN);
  app.formatter(layout);
}

std::string wholeNumberRule(const std::string& what, long long min, long long max) {
  std::string rule = what + " is a whole number from " + std::to_string(min);
  if (max != NO_UPPER_END) rule += " to " + std::to_string(max);
  return rule;
}

CLI::Validator wholeNumber(const std::string& what, long long min, long long max) {
  std::string rule = wholeNumberRule(what, min, max);
  // CLI11 takes an empty string from a validator as a pass and any other as the error text. The
  // rule is built once and captured by value, because the validator outlives this call.
  return CLI::Validator(
      [min, max, rule](std::string& text) -> std::string {
        // Only digits pass, so a sign, a blank or a decimal point is refused before conversion,
        // and no negative value can be entered whatever min is.
        bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c)) != 0;
        });
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // refuse a good number. With the reset, a value too large for long long is refused even
        // when there is no upper end.
        errno = 0;
        long long value = digits ? std::strtoll(text.c_str(), nullptr, 10) : 0;
        if (!digits || errno == ERANGE || value < min || (max != NO_UPPER_END && value > max)) {
          return text + ": " + rule;
        }
        return std::string();
      },
      "");
}

CLI::Validator decimalNumber(const std::string& what, double min, double max) {
  // A longer rule is cut to 159 characters by snprintf, which still ends the string.
  char rule[160];
  std::snprintf(rule, sizeof rule, "%s is a number from %g to %g", what.c_str(), min, max);
  return CLI::Validator(
      [min, max, rule = std::string(rule)](std::string& text) -> std::string {
        char* end = nullptr;
        errno = 0;
        double value = std::strtod(text.c_str(), &end);
        // The end pointer must have reached the end of the text, so "5s" is refused, as is a value
        // strtod reports as out of range. An exponent such as "1e1" is accepted.
        bool whole = !text.empty() && end != nullptr && *end == '\0' && errno == 0 &&
                     text.find_first_of("xXnN") == std::string::npos;  // no hex, inf or nan
        if (!whole || !(value >= min && value <= max)) return text + ": " + rule;
        return std::string();
      },
      "");
}

std::string nearestName(const std::string& word, const std::vector<std::string>& names) {
  std::string typed = lowered(word);
  size_t dashes = typed.find_first_not_of('-');
  // Leading dashes are not counted, or every long option would be allowed more edits than its
  // letters justify.
  size_t letters = dashes == std::string::npos ? 0 : typed.size() - dashes;
  if (letters == 0) return std::string();
  // A unique name that the word begins: an abbreviation.
  std::vector<std::string> starts;
  for (const std::string& name : names) {
    // The word must have two letters and be shorter than the name. "--ver" gives "--version" if no
    // other name begins that way; with several such names the choice falls to the edit distance
    // below.
    if (letters >= 2 && name.size() > typed.size() && name.compare(0, typed.size(), typed) == 0) {
      starts.push_back(name);
    }
  }
  if (starts.size() == 1) return starts.front();
  // Up to 3 letters allow one edit, 4 to 6 allow two, and longer words three. A looser limit would
  // match short words with almost anything.
  size_t allowed = letters <= 3 ? 1 : letters <= 6 ? 2 : 3;
  std::string best;
  size_t bestDistance = allowed + 1;
  for (const std::string& name : names) {
    size_t distance = editDistance(typed, lowered(name));
    // Starting at allowed + 1 shuts out names that are too far away, and the strict comparison
    // keeps the earliest name when several are equally near.
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

std::string describeMistake(const CLI::App& command, const CLI::ParseError& error) {
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    // CLI11 lists them last first; the first is the mistake (an unknown option's value
    // follows it).
    std::vector<std::string> args = extraArguments(error.what());
    return args.empty() ? reworded(error.what()) : unexpected(command, args.back());
  }
  if (dynamic_cast<const CLI::FileError*>(&error) != nullptr) {
    return "the config file cannot be read: " + reworded(error.what());
  }
  if (dynamic_cast<const CLI::ConfigError*>(&error) != nullptr) {
    std::string message = error.what();
    const std::string UNKNOWN = "INI was not able to parse ";
    // What follows this prefix is the setting's name, so only that part is kept. Other config
    // errors go through reworded.
    if (message.compare(0, UNKNOWN.size(), UNKNOWN) == 0) {
      return "the config file has a setting no option of razized has: " +
             message.substr(UNKNOWN.size());
    }
    return "the config file: " + reworded(message);
  }
  return reworded(error.what());
}

int reportCommandLine(const CLI::App& app, const CLI::ParseError& error, std::FILE* err) {
  // CLI11 throws its help and version requests as parse errors too; their exit code of success is
  // what tells them from mistakes.
  if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    // --help, --help-all or --version: CLI11 prints them on standard output.
    app.exit(error);
    return EXIT_DONE;
  }
  const CLI::App& command = givenCommand(app);
  std::fprintf(err, "%s: %s\n", commandPath(command).c_str(),
               describeMistake(command, error).c_str());
  std::fprintf(err, "(%s --help shows every option)\n", commandPath(command).c_str());
  return EXIT_USAGE;
}

size_t terminalColumns(int fd) {
  // Zero tells a caller that fd is no terminal, which is different from a terminal whose width
  // cannot be read or is reported as 0: that one counts as 80 columns.
  if (!isatty(fd)) return 0;
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace razized
