#pragma once
// The sub-commands of the kivplayer executable. Each takes its own arguments (without the
// command name) and returns the process exit code. Paths in the arguments mean what they mean to
// the shell: each command makes a relative one absolute where it takes it (FromWorkingFolder),
// since NativePath reads relative paths, as movies give them, against the course folder.
#include <string>
#include <vector>

namespace kiv::cli {

using Arguments = std::vector<std::string>;

int ProbeCommand(const Arguments& args);  // probe FILE...
int XmlCommand(const Arguments& args);    // xml FILE
int SwfInfoCommand(const Arguments& args);  // swf-info FILE...
int RunCommand(const Arguments& args);    // run [COURSE] [--road FILE] [--work FOLDER]
int PrintCommand(const Arguments& args);  // print EXPORT.xml -o OUT.pdf | --printer [NAME]
int PlayCommand(const Arguments& args);   // play [COURSE] [--no-browser]
int MakeDemoCommand(const Arguments& args);  // make-demo FOLDER

// tracking --mode reg|file [--path FOLDER] --id ID --login LOGIN [--summary] [--course FOLDER]
int TrackingCommand(const Arguments& args);
// users --mode reg|file [--path FOLDER] --id ID
int UsersCommand(const Arguments& args);

}  // namespace kiv::cli
