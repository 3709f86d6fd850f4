// kivplayer tracking / users: print a learner's stored tracking document, or the stored user
// document, as the LMS runtime finds them in the registry store or under a tracking folder.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "course/parcours.h"
#include "lms/lms_api.h"
#include "lms/stored_text.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "support/xml_document.h"

namespace kiv::cli {
namespace {

struct Options {
  std::string mode;
  std::string path;
  std::string id;
  std::string login;
  std::string course;
  bool summary = false;
};

// Command-line text is the terminal's UTF-8; bytes that are not UTF-8 are read in the code page.
std::u16string ArgumentText(const std::string& bytes) {
  return StoredBytesToWide(bytes);
}

bool ParseOptions(const Arguments& args, bool tracking, Options& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (tracking && arg == "--summary") {
      options.summary = true;
      continue;
    }
    if (i + 1 >= args.size()) return false;
    const std::string& value = args[++i];
    if (arg == "--mode") {
      options.mode = value;
    } else if (arg == "--path") {
      options.path = FromWorkingFolder(value);
    } else if (arg == "--id") {
      options.id = value;
    } else if (tracking && arg == "--login") {
      options.login = value;
    } else if (tracking && arg == "--course") {
      options.course = FromWorkingFolder(value);
    } else {
      return false;
    }
  }
  if (options.mode != "reg" && options.mode != "file") return false;
  return !tracking || !options.login.empty();
}

void Configure(TLMSAPI& api, const Options& options, const char* command) {
  api.TrackMode = ArgumentText(options.mode);
  // A native path rides through the code page unchanged, as the movies' paths do.
  api.TrackPath = AnsiToWide(options.path);
  api.TrackingId = ArgumentText(options.id);
  api.Login = ArgumentText(options.login);
  api.OnLog = [command](const std::string& line) {
    std::fprintf(stderr, "kivplayer %s: %s\n", command, line.c_str());
  };
}

bool Refused(const char* command, const Options& options, const char* what,
             const std::string& value) {
  const std::string reason =
      TLMSAPI::UnsafeNameReason(ArgumentText(value), options.mode == "reg");
  if (reason.empty()) return false;
  std::fprintf(stderr, "kivplayer %s: the %s \"%s\" cannot name a stored place: %s\n", command,
               what, value.c_str(), reason.c_str());
  return true;
}

void Print(std::u16string_view text) {
  std::string bytes = WideToUtf8(text);
  if (!bytes.ends_with('\n')) bytes += "\n";
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

std::string Cell(std::u16string_view text, size_t width) {
  std::string cell = WideToUtf8(text);
  size_t shown = 0;
  for (char c : cell) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (shown < width) cell.append(width - shown, ' ');
  return cell;
}

// The sessions as a table. The records need a course: the one given, else as many untitled SCOs
// as the longest stored session holds.
int PrintSummary(const Options& options, const TXmlDocument& document) {
  TParcours course;
  if (!options.course.empty()) course.LoadManifest(JoinPath(options.course, "imsmanifest.xml"));
  if (course.Count() == 0) {
    size_t longest = 0;
    for (const TXmlNode* session : StoredSessions(document)) {
      longest = std::max(longest, StoredRecords(*session).size());
    }
    for (size_t i = 0; i < longest; ++i) course.AddSCO(std::make_unique<TSCO>());
  }
  TLMSAPI api(&course);
  Configure(api, options, "tracking");
  api.LMSLoad();
  if (api.Sessions.empty()) {
    std::printf("No session stored for %s.\n", options.login.c_str());
    return 0;
  }
  for (const auto& session : api.Sessions) {
    std::printf("Session %d  %s\n", session->Id, WideToUtf8(session->Date).c_str());
    std::printf("  %s%s%s%s%s%s\n", Cell(u"SCO", 6).c_str(), Cell(u"Status", 15).c_str(),
                Cell(u"Score", 7).c_str(), Cell(u"Location", 12).c_str(),
                Cell(u"Session time", 14).c_str(), "Title");
    for (const auto& unit : session->Units) {
      std::printf("  %s%s%s%s%s%s\n", Cell(unit->Id, 6).c_str(),
                  Cell(unit->LessonStatus, 15).c_str(), Cell(unit->Score, 7).c_str(),
                  Cell(unit->LessonLocation, 12).c_str(), Cell(unit->SessionTime, 14).c_str(),
                  unit->SCO ? WideToUtf8(unit->SCO->Title).c_str() : "");
    }
  }
  return 0;
}

}  // namespace

int TrackingCommand(const Arguments& args) {
  Options options;
  if (!ParseOptions(args, true, options)) {
    std::fprintf(stderr,
                 "Usage: kivplayer tracking --mode reg|file [--path FOLDER] --id TRACKINGID "
                 "--login LOGIN [--summary] [--course FOLDER]\n");
    return 2;
  }
  if (Refused("tracking", options, "tracking identifier", options.id) ||
      Refused("tracking", options, "login", options.login)) {
    return 1;
  }
  TParcours course;
  TLMSAPI api(&course);
  Configure(api, options, "tracking");
  const std::u16string text = api.GetUserSessionByName(api.Login, false);
  std::unique_ptr<TXmlDocument> document;
  try {
    document = ParseStoredDocument(WideToUtf8(text));
  } catch (const XmlError& error) {
    std::fprintf(stderr, "kivplayer tracking: the tracking document %s does not parse: %s\n",
                 api.TrackingDocumentName(api.Login).c_str(), error.what());
    return 1;
  }
  if (options.summary) return PrintSummary(options, *document);
  Print(text);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int UsersCommand(const Arguments& args) {
  Options options;
  if (!ParseOptions(args, false, options)) {
    std::fprintf(stderr,
                 "Usage: kivplayer users --mode reg|file [--path FOLDER] --id TRACKINGID\n");
    return 2;
  }
  if (Refused("users", options, "tracking identifier", options.id)) return 1;
  TParcours course;
  TLMSAPI api(&course);
  Configure(api, options, "users");
  const std::u16string text = api.ReadStoredUsers();
  if (text.empty()) {
    std::fprintf(stderr, "kivplayer users: no user document is stored at %s\n",
                 api.UsersDocumentName().c_str());
    return 0;
  }
  try {
    ParseStoredDocument(WideToUtf8(text));
  } catch (const XmlError& error) {
    std::fprintf(stderr, "kivplayer users: the user document %s does not parse: %s\n",
                 api.UsersDocumentName().c_str(), error.what());
    return 1;
  }
  Print(text);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace kiv::cli
