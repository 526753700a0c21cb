// The machine's command line and its settings file kolvane.ini, and the first-start filling of
// the home folder from the installed data.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/machine/machine.h"

namespace platform {

// A bad option or setting: main() prints it and exits with code 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class CommandAction { Run, Help, Version };

// Reads the command line (argv[0] excluded) into Options(): the settings file of the home
// folder first, then the options, which override it; what follows the options (or "--") is
// the program's own parameters. Throws UsageError.
CommandAction ParseCommandLine(const std::vector<std::string>& args);

// Applies the lines of a settings file (key = value, # comments) to Options(); `name` is used
// in error messages. Unknown keys go to Options().extra. Throws UsageError.
void ApplySettingsText(const std::string& text, const std::string& name);

// Sets one machine setting by its long option name (without "--"). Returns false when the
// name is not a machine setting; throws UsageError for a bad value.
bool ApplySetting(const std::string& key, const std::string& value);

// The default home folder: $XDG_DATA_HOME/kolvane, else ~/.local/share/kolvane.
std::string DefaultHome();

// The data this program was shipped with (SUPPORT.DAT, the fonts, the directory, the
// phonebook): the build's data folder when the running program is one of its build tree, else
// the data folder of the installation the program runs from (PREFIX/share/kolvane beside
// PREFIX/bin), else the folder the build was configured to install to, else the build's data
// folder; "" when none exists.
std::string ShippedDataFolder();

// The data folder a new home is filled from: the --data option, else ShippedDataFolder().
std::string DataFolder();

// Creates the home folder and home/VIDEOTEX and copies in every data file not there yet.
// Throws std::runtime_error when the folder cannot be made.
void PrepareHome();

// The text of --help.
std::string UsageText();

}  // namespace platform
