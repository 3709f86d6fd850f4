#include "lms/session_tracking.h"

#include "course/parcours.h"
#include "lms/stored_text.h"
#include "platform/codepage.h"
#include "support/xml_document.h"

namespace kiv {

TSessionTracking::TSessionTracking(const TParcours* course)
    : Date(CurrentShortDate()), Course(course) {
  if (!course) return;
  Units.reserve(course->SCOs.size());
  for (const auto& sco : course->SCOs) AddUnit(std::make_unique<TSCOTracking>(sco.get(), Date));
}

void TSessionTracking::AddUnit(std::unique_ptr<TSCOTracking> unit) {
  if (!unit) return;
  Units.push_back(std::move(unit));
  Units.back()->Id = Wide(std::to_string(Units.size()));
}

void TSessionTracking::ReadFromNode(const TXmlNode* element, bool reset) {
  if (!element) return;
  Date = Utf8ToWide(element->AttributeByName("date"));
  const TXmlNode* units = element->Child(0);
  if (!units) return;
  for (size_t i = 0; i < Units.size(); ++i) {
    const TXmlNode* stored = units->Child(static_cast<int>(i));
    if (!stored) break;
    Units[i]->ReadFromNode(stored, reset);
  }
}

std::u16string TSessionTracking::ToXml(std::u16string_view indent) const {
  std::u16string out;
  AppendXml(out, indent);
  return out;
}

std::u16string EmptyTrackingText(std::u16string_view login) {
  std::u16string out = u"<!-- tracking vide pour \"";
  out += CommentText(login, false);
  out += u"\" -->\r\n<trackings>\r\n\t<tracking/>\r\n</trackings>";
  return out;
}

}  // namespace kiv
