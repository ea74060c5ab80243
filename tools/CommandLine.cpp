/*
 * Splits a list of arguments into options and positional words, driven by a table of OptionSpec
 * entries. Each option's value goes to that entry's take function, which stores it and returns an
 * error text or an empty string. Parsing stops at the first error, and options handled before it
 * have already taken effect.
 */
#include "tools/CommandLine.h"

#include "tools/ArgumentNumbers.h"

namespace quillon {
namespace {

const OptionSpec* findOption(const std::vector<OptionSpec>& options, const std::string& name) {
  for (const OptionSpec& option : options) {
    if (name == option.longName || (option.shortName != nullptr && name == option.shortName)) return &option;
  }
  return nullptr;
}

// A negative number such as -0.5 counts as a positional word, and so does a lone "-".
bool looksLikeOption(const std::string& arg) {
  double number = 0;
  return arg.size() > 1 && arg[0] == '-' && !parseNumber(arg, number);
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                             bool stopAtFirstPositional) {
  CommandLine line;
  // Help is searched for first, so it wins over errors elsewhere on the line; after "--" it is an
  // ordinary word.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      line.help = true;
      return line;
    }
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      line.positional.insert(line.positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (!looksLikeOption(arg)) {
      if (stopAtFirstPositional) {
        line.positional.insert(line.positional.end(), args.begin() + static_cast<long>(i), args.end());
        break;
      }
      line.positional.push_back(arg);
      continue;
    }
    std::string name = arg;
    std::string value;
    bool inlineValue = false;
    const std::string::size_type equals = arg.find('=');
    // Only long options are split at "=", and at the first one, so the value may contain more.
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      inlineValue = true;
    }
    const OptionSpec* option = findOption(options, name);
    if (option == nullptr) {
      line.error = "unknown option " + name;
      return line;
    }
    if (!option->takesValue) {
      if (inlineValue) {
        line.error = name + " takes no value";
        return line;
      }
    } else if (!inlineValue) {
      if (i + 1 >= args.size()) {
        line.error = name + " needs a value";
        return line;
      }
      // Takes the next word whatever it looks like, and advances i so that it is not parsed again.
      value = args[++i];
    }
    // Also catches "--name=" and an empty word.
    if (option->takesValue && value.empty()) {
      line.error = name + " needs a value";
      return line;
    }
    line.error = option->take(value);
    if (!line.error.empty()) return line;
  }
  return line;
}

std::string usageErrorText(const std::string& program, const std::string& error) {
  return program + ": " + error + "\nTry '" + program + " --help' for more.\n";
}

}  // namespace quillon
