#pragma once
// Plays a course on the headless host along a road (see road.h): the road raises the movies'
// commands, ticks the clock, answers dialogs and checks what the players were given.
#include <iosfwd>
#include <string>
#include <vector>

#include "app/road.h"

namespace kiv {

class TFormKIV;
class THeadlessHost;

// Plays steps against a window that is already shown. Every step, every debug log line, every
// message queued for the home movie and every player started or gone is printed to out as it
// happens.
class TRoadPlayer {
 public:
  TRoadPlayer(THeadlessHost& host, TFormKIV& form, std::ostream& out);

  // When set, a "same FILE" whose FILE does not exist writes what was found into FILE (to make
  // the expected files of a new road; review them before keeping them).
  bool RecordMissing = false;
  ~TRoadPlayer();
  TRoadPlayer(const TRoadPlayer&) = delete;
  TRoadPlayer& operator=(const TRoadPlayer&) = delete;

  // Plays the steps in order. RoadError naming the file and line at the first unmet expectation,
  // or at a step that cannot be played (a command for a player that does not exist, a command
  // after the window was closed).
  void Play(const TRoad& road);

  // Every message queued for the home movie so far, "name;text".
  const std::vector<std::u16string>& HomeMessages() const { return home_messages_; }

 private:
  void PlayStep(const TRoad& road, const TRoadStep& step);
  void Check(const TRoad& road, const TRoadStep& step);
  // Prints a player that appeared or went away since the last step.
  void ReportPlayers();

  THeadlessHost& host_;
  TFormKIV& form_;
  std::ostream& out_;
  std::vector<std::u16string> home_messages_;
  int shown_home_ = 0;  // number of the home player last printed; 0 for none
  int shown_sco_ = 0;
};

struct TRoadRunOptions {
  std::string CourseFolder;  // the program folder
  std::string RoadPath;
  // Where ${WORK} points; empty: a fresh temporary folder, removed at the end.
  std::string WorkFolder;
  // Player code the host must find at start-up; empty: none.
  std::string PlayerCodePath;
  // See TRoadPlayer::RecordMissing.
  bool RecordMissing = false;
};

// The whole program on the headless host: player code, window creation and first showing, then
// the road. Road variables: ${COURSE} (the program folder, with its trailing '/'),
// ${COURSE_ESCAPED} (the same as the home movie's sCdromPath carries it), ${WORK}, ${ROAD} (the
// road's folder). Returns 0 when every step was played, 1 at the first failure (reported on
// err with the road's file and line), 2 when the course or the road cannot be read.
int RunRoad(const TRoadRunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kiv
