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
  const TXmlNodeList stored = StoredRecords(*element);
  for (size_t i = 0; i < Units.size() && i < stored.size(); ++i) {
    Units[i]->ReadFromNode(stored[i], reset);
  }
}

namespace {

// The child elements of parent named name, in order. Elements are found by name, so that a
// comment, an instruction or another tool's text between them shifts none.
TXmlNodeList ChildElements(const TXmlNode* parent, std::string_view name) {
  TXmlNodeList found;
  if (parent) parent->ChildrenByName(name, &found);
  return found;
}

}  // namespace

TXmlNodeList StoredSessions(const TXmlDocument& document) {
  const TXmlNode* tracking = document.Root()->ChildByName("tracking");
  return ChildElements(tracking ? tracking->ChildByName("sessions") : nullptr, "session");
}

TXmlNodeList StoredRecords(const TXmlNode& session) {
  return ChildElements(session.ChildByName("units"), "sco");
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
