#pragma once
// The movies of the demo course (examples/demo-course), made with our SWF writer: the home movie
// cdrom/cdrom.swf and one SCO movie SCO_nnnn/kiv.swf per SCO of the course's manifest. They are
// plain interactive screens of 800 by 600 pixels with device fonts, there to drive the player by
// hand:
//   home  shows the course title, takes a login and sets up file tracking for it
//         (SetTrackMode, SetTrackPath, SetTrackingId, SetLogin, LMSLoad, LMSInitialize,
//         GetTracking), shows and empties what arrives in API._sCommand, opens a SCO (GoToSCO n)
//         and quits (sendQuit). Started again with sParam=back and a login, it asks for the
//         tracking again.
//   SCO   shows its start parameters and sends Completed (LMSSetValue of lesson_status, score
//         and session_time), Previous, Next, Home and Print page.
// The movies are uncompressed so that the same writer always gives the same bytes, whatever the
// zlib build: the committed files are compared with what this code writes.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv {

// What the movies show of the course, as UTF-8.
struct DemoCourse {
  std::string title;                    // the first organisation's title
  std::vector<std::string> sco_titles;  // one per resource, in order, as the course reads them
};

// The login button's tracking settings.
inline constexpr std::string_view kDemoTrackPath = "[$MYDOCUMENTS]\\kivplayer-demo";
inline constexpr std::string_view kDemoTrackingId = "demo";

// Reads folder/imsmanifest.xml. Error naming the file when it is missing or lists no resource,
// or when it lists more SCOs than the home movie has room for (six).
DemoCourse ReadDemoCourse(std::string_view folder);

std::string BuildDemoHomeMovie(const DemoCourse& course);
// The movie of SCO number n (1-based).
std::string BuildDemoScoMovie(const DemoCourse& course, int n);

// Every movie of the course: its path relative to the course folder ("cdrom/cdrom.swf",
// "SCO_0001/kiv.swf", ...) and its bytes.
std::vector<std::pair<std::string, std::string>> DemoMovieFiles(const DemoCourse& course);

// Reads the manifest of the course folder and writes its movies there, leaving files that
// already hold the right bytes untouched. Returns the relative paths of the files it wrote.
// IoError naming a file that cannot be written.
std::vector<std::string> WriteDemoMovies(std::string_view folder);

}  // namespace kiv
