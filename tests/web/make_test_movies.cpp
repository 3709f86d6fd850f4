// Writes the courses that the browser tests play (road/, queue/, bench/), each with a manifest of
// one SCO, a home movie and a SCO movie of test_movies.h, and a look colour of #3366CC.
// usage: web_test_movies FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "web/test_movies.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_test_movies FOLDER\n");
    return 2;
  }
  using namespace kiv::web_test;
  try {
    const std::filesystem::path folder(argv[1]);
    WriteTestCourse(folder / "road", RoadHomeMovie(), RoadScoMovie());
    WriteTestCourse(folder / "queue", QueueHomeMovie(40), RoadScoMovie());
    WriteTestCourse(folder / "bench", BenchHomeMovie(200), RoadScoMovie());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "web_test_movies: %s\n", error.what());
    return 1;
  }
  return 0;
}
