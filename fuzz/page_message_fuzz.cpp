// Feeds arbitrary bytes to the windowed host as a message of its page: the message is read and
// checked, then handled as the host handles it (a movie's command reaches its player). No input
// may crash, throw or hang; a message is either acted on or dropped with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "flashhost/web_host.h"
#include "flashhost/web_page_message.h"

namespace {

void CheckParse(const std::string& text) {
  const kiv::TWebPageMessage message = kiv::ParseWebPageMessage(text);
  if (message.Problem.empty() && message.Op == kiv::TWebPageOp::None) std::abort();
  if (!message.Problem.empty() && message.Op != kiv::TWebPageOp::None &&
      message.Op != kiv::TWebPageOp::Answer) {
    std::abort();
  }
  if (message.Op == kiv::TWebPageOp::Answer && message.Problem.empty() && message.Request < 1) {
    std::abort();
  }
}

// A host without a server or page (what it sends is dropped) and one player, id 1, playing its
// first movie (generation 1), as the seeds name them.
void Handle(const std::string& text) {
  kiv::TWebHost host(kiv::TWebHostOptions{});
  kiv::TWinControl window{"FormKIV", 400, 300, "", true};
  std::unique_ptr<kiv::TFlashPlayerControl> player = host.CreatePlayer(window, window);
  player->SetMovie(u"/course/kiv.swf?x=1");
  int commands = 0;
  player->OnFSCommand = [&commands](kiv::TFlashPlayerControl&, const std::u16string&,
                                    const std::u16string&) { ++commands; };
  int lines = 0;
  host.OnRefused = [&lines](const std::string&) { ++lines; };
  host.ReceivePageMessage(text);
  host.Post([&host] { host.Terminate(); });
  host.Run();
  if (commands + lines > 1) std::abort();  // one message: one command or one log line at most
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckParse(text);
  Handle(text);
  return 0;
}
