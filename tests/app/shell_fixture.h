#pragma once
// A course in a scratch folder, played on the headless host: the fixture of the shell tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/form_kiv.h"
#include "flashhost/headless_host.h"
#include "platform/paths.h"
#include "testing/scratch.h"

namespace kiv::testing {

// Bytes of a tiny valid movie: header, background colour, one frame, end.
inline std::string TinyMovie() {
  return std::string("FWS\x06\x1e\x00\x00\x00\x78\x00\x07\xd0\x00\x00\x17\x70\x00\x00\x0c\x01\x00"
                     "\x43\x02\x20\x30\x60\x40\x00\x00\x00",
                     30);
}

// A manifest of count resources whose titles stand in CDATA sections.
inline std::string Manifest(int count) {
  std::string items, resources;
  for (int n = 1; n <= count; ++n) {
    items += "<item identifier=\"I" + std::to_string(n) + "\"><title>T</title></item>";
    resources += "<resource identifier=\"R" + std::to_string(n) +
                 "\"><metadata><lom><general><title><langstring><![CDATA[Lesson " +
                 std::to_string(n) + "]]></langstring></title></general></lom></metadata></resource>";
  }
  return "<?xml version=\"1.0\"?>\n<manifest xmlns:adlcp=\"x\"><organizations><organization>" +
         items + "</organization></organizations><resources>" + resources +
         "</resources></manifest>\n";
}

class ShellFixture : public ::testing::Test {
 public:
  // The course folder of every test: a home movie and SCOs 1 to 3, each with its movie and look.
  void SetUp() override {
    course_ = scratch_ / "course/";
    WriteFile(course_ + "imsmanifest.xml", Manifest(3));
    WriteFile(course_ + "cdrom/cdrom.swf", TinyMovie());
    for (int n = 1; n <= 3; ++n) {
      const std::string folder = course_ + "SCO_000" + std::to_string(n) + "/";
      WriteFile(folder + "kiv.swf", TinyMovie());
      WriteFile(folder + "_look/look.xml", "<look bgcolor=\"#00000" + std::to_string(n) + "\"/>");
    }
    SetProgramFolder(course_);
  }

  // Creates and shows the window.
  void Start() {
    form_ = std::make_unique<TFormKIV>(host_);
    form_->FormCreate();
    form_->FormShow();
  }

  THeadlessPlayer* HomePlayer() { return dynamic_cast<THeadlessPlayer*>(form_->HomePlayer()); }
  THeadlessPlayer* ScoPlayer() { return dynamic_cast<THeadlessPlayer*>(form_->ScoPlayer()); }

  void Home(const std::u16string& command, const std::u16string& args = u"") {
    ASSERT_NE(HomePlayer(), nullptr) << "no home player";
    HomePlayer()->RaiseCommand(command, args);
  }
  void Sco(const std::u16string& command, const std::u16string& args = u"") {
    ASSERT_NE(ScoPlayer(), nullptr) << "no SCO player";
    ScoPlayer()->RaiseCommand(command, args);
  }
  void Tick() { host_.Advance(TFormKIV::TimerSWFInterval); }

  std::u16string Queue() {
    auto& variables = HomePlayer()->Variables();
    auto found = variables.find(u"API._sCommand");
    return found == variables.end() ? u"" : found->second;
  }

  ScratchFolder scratch_;
  ScopedEnv data_home_{"XDG_DATA_HOME", scratch_ / "data"};
  ScopedEnv registry_{"KIV_REGISTRY", scratch_ / "registry.sqlite"};
  ScopedEnv documents_{"XDG_CONFIG_HOME", scratch_ / "config"};
  ScopedEnv home_{"HOME", scratch_ / "home"};
  std::string course_;
  THeadlessHost host_;
  std::unique_ptr<TFormKIV> form_;
};

}  // namespace kiv::testing
