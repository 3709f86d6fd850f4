#include "course/parcours.h"

#include "course/integer_text.h"
#include "platform/files.h"
#include "support/text_functions.h"
#include "support/xml_document.h"

namespace kiv {
namespace {

// The mastery score of each item of the first organisation, in order.
std::vector<int32_t> MasteryScores(const TXmlNode& root) {
  std::vector<int32_t> scores;
  const TXmlNode* organizations = root.ChildByName("organizations");
  const TXmlNode* organization =
      organizations ? organizations->ChildByName("organization") : nullptr;
  if (!organization) return scores;
  TXmlNodeList items;
  organization->ChildrenByName("item", &items);
  for (const TXmlNode* item : items) {
    const TXmlNode* score = item->ChildByName("adlcp:masteryscore");
    scores.push_back(score ? TextToInt(score->ValueWide()) : 0);
  }
  return scores;
}

std::u16string ResourceTitle(const TXmlNode& resource) {
  const TXmlNode* node = &resource;
  for (const char* name : {"metadata", "lom", "general", "title", "langstring"}) {
    node = node->ChildByName(name);
    if (!node) return {};
  }
  // Only a child node (a CDATA section) holds the title; plain text is the element's own value.
  const TXmlNode* first = node->Child(0);
  return first ? first->ValueWide() : std::u16string();
}

}  // namespace

void TParcours::LoadManifest(std::string_view path) {
  if (!FileExists(path)) return;
  TXmlRoot root = LoadXmlRoot(path);
  if (root) ReadManifest(*root);
}

void TParcours::ReadManifest(const TXmlNode& root) {
  // Every score is converted before the first SCO is added, so a bad one leaves the course as
  // it was.
  const std::vector<int32_t> scores = MasteryScores(root);
  const TXmlNode* resources = root.ChildByName("resources");
  if (!resources) return;
  TXmlNodeList list;
  resources->ChildrenByName("resource", &list);
  for (size_t i = 0; i < list.size(); ++i) {
    auto sco = std::make_unique<TSCO>();
    sco->MasteryScore = i < scores.size() ? scores[i] : 0;
    sco->Title = ResourceTitle(*list[i]);
    AddSCO(std::move(sco));
  }
}

TSCO* TParcours::SCO(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return SCOs[static_cast<size_t>(index)].get();
}

void TParcours::AddSCO(std::unique_ptr<TSCO> sco) {
  if (sco) SCOs.push_back(std::move(sco));
}

std::u16string FolderName(int n) {
  std::string digits = std::to_string(n);
  std::u16string number(digits.begin(), digits.end());
  return u"SCO_" + PadLeft(number, u"0", 4);
}

}  // namespace kiv
