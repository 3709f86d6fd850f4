#pragma once
// A road: a small text script that plays the movies' part on the headless host, one step a line.
// The format is described in README.md ("Roads"). Parsing checks every line before anything is
// played, so a misspelt step is reported with its line number and nothing runs.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace kiv {

// A line that is not a step; the message names the file and line.
class RoadError : public Error {
 public:
  using Error::Error;
};

enum class TRoadTarget { Home, Sco };

enum class TRoadStepKind {
  Command,        // home|sco NAME [ARGUMENT]
  Tick,           // tick [COUNT]
  Wait,           // wait MILLISECONDS
  DialogSave,     // dialog save FILE | dialog save cancel
  DialogPrinter,  // dialog printer NAME | dialog printer cancel
  ButtonHome,     // button home
  SetVariable,    // set home|sco VARIABLE [VALUE]
  Hold,           // hold home|sco loading|ready
  FailRead,       // fail home|sco on|off
  Expect,         // expect SUBJECT MATCH
};

// What an expectation looks at.
enum class TRoadSubject {
  Closed,    // expect closed: the main window was closed
  Open,      // expect open
  Player,    // expect home|sco present|missing
  Movie,     // expect home|sco movie ...: the whole movie address
  Path,      // ... path: the address before "?"
  Param,     // ... param NAME: one start parameter, %XX decoded as code-page bytes
  Variable,  // ... variable NAME
  Property,  // ... bgcolor|quality|scalemode|menu|scriptaccess|visible|number
  Message,   // expect message ...: the last message queued for the home movie ("name;text")
  Log,       // expect log ...: the debug log, lines joined with LF
  File,      // expect file PATH ...: the file's bytes
  Registry,  // expect registry KEY NAME ...: a value of the registry store, as stored
  Current,   // expect current ...: the current SCO number
};

enum class TRoadMatch { Is, Has, Starts, Same, Missing, Present };

struct TRoadStep {
  int Line = 0;
  std::string Source;  // the line as written, for messages
  TRoadStepKind Kind = TRoadStepKind::Command;
  TRoadTarget Target = TRoadTarget::Home;
  std::string Name;  // command, variable, parameter or property name; the file of File; the key
  std::string ValueName;  // the value of Registry
  std::u16string Argument;  // a command's argument, a variable's value
  std::optional<std::string> Answer;  // a dialog's answer; nullopt cancels
  long long Amount = 0;               // tick count or milliseconds
  bool Flag = false;                  // hold loading / fail on
  TRoadSubject Subject = TRoadSubject::Closed;
  TRoadMatch Match = TRoadMatch::Is;
  // What a match compares with (UTF-8); for Same, the file's path. For Movie, Path and Param its
  // variables stand for their folders as the shell puts them into a movie address: each byte of
  // the native path one character of the code page.
  std::string Text;
};

struct TRoad {
  std::string Name;  // as given, for messages
  std::vector<TRoadStep> Steps;
};

// Parses a road: UTF-8 text, every line of it (RoadError naming the first line that is not).
// ${NAME} in a line is replaced from variables, after the line is cut into words, so a value may
// hold spaces. Relative files of "same" are taken from base_folder.
TRoad ParseRoad(std::string_view text, std::string name,
                const std::map<std::string, std::string>& variables,
                const std::string& base_folder);

// The value of a start parameter in a movie address: %XX is one byte of the code page. nullopt
// when the address has no such parameter.
std::optional<std::u16string> MovieParameter(std::u16string_view movie, std::u16string_view name);

}  // namespace kiv
